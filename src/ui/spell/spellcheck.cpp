/*
 * Runs the spell-check dialog over a memo and reports false only when the dictionary cannot be
 * opened. A null memo counts as success.
 */
#include "ui/spell/spellcheck.h"

#include "core/shell/messages.h"
#include "core/spell/spellchecker.h"
#include "ui/shell/shellservices.h"
#include "ui/spell/spelldialog.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextCursor>

bool SpellCheckMemo(QPlainTextEdit *memo, QWidget *parent)
{
    if (!memo)
        return true;
    auto checker = SpellChecker::open();
    if (!checker) {
        showError(QCoreApplication::translate("SpellCheck", "The spelling dictionary could not be loaded: %1")
                      .arg(checker.message()));
        memo->setFocus();
        return false;
    }

    // This stays true when start() declines, so the completion message then shows without any
    // dialog.
    bool complete = true;
    {
        // The dialog lives in its own block so it is destroyed before the cursor is reset.
        TSpellDialog dialog(memo, *checker, parent ? parent : memo->window());
        if (dialog.start()) {
            execDialog(&dialog);
            complete = dialog.finished();
        }
    }
    // The dialog leaves the last word it asked about selected; typing into
    // the memo must not replace it.
    QTextCursor cursor = memo->textCursor();
    cursor.clearSelection();
    memo->setTextCursor(cursor);
    if (complete)
        showInformation(QCoreApplication::translate("SpellCheck", "The spelling check is complete."));
    memo->setFocus();
    return true;
}
