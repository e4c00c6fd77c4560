#pragma once

#include "core/spell/spellchecker.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <memory>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

// The "Spelling" dialog: walks the words of one memo from the start to the
// end and stops at each word the checker does not know. Changes go into the
// memo's document through text cursors, so the memo's textChanged fires for
// each. The memo must outlive the dialog.
//
// Use: start() moves to the first unknown word (false when there is none);
// then run the dialog modally. It is accepted when the walk reaches the end
// of the text and rejected by "Cancel"/"Close", which leaves the rest of the
// text as it is. Changes already made stay in the memo either way.
class TSpellDialog : public QDialog
{
    Q_OBJECT

public:
    TSpellDialog(QPlainTextEdit *memo, std::shared_ptr<SpellChecker> checker, QWidget *parent = nullptr);
    ~TSpellDialog() override;

    bool start();
    // True once the walk has reached the end of the text.
    bool finished() const { return m_finished; }
    // The unknown word shown; empty when none is.
    QString currentWord() const { return m_current.word; }

    QLineEdit *changeToEdit() const { return m_changeTo; }
    QListWidget *suggestionList() const { return m_suggestions; }

private:
    void onIgnore();
    void onIgnoreAll();
    void onAdd();
    void onChange();
    void onChangeAll();
    void onSuggestionChosen();

    // Moves to the next unknown word at or after m_position, applying the
    // "Change All" replacements on the way; false at the end of the text.
    bool findNext();
    void advance();
    void showCurrent();
    // Replaces the text at [position, position + length) in the memo;
    // gives the length of the new text.
    int replaceText(int position, int length, const QString &text);
    void markChanged();

    QPointer<QPlainTextEdit> m_memo;
    std::shared_ptr<SpellChecker> m_checker;
    SpellToken m_current;
    int m_position = 0;
    bool m_finished = false;
    QHash<QString, QString> m_changeAll;

    QTextEdit *m_context = nullptr;
    QLineEdit *m_changeTo = nullptr;
    QListWidget *m_suggestions = nullptr;
    QPushButton *m_ignore = nullptr;
    QPushButton *m_ignoreAll = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_change = nullptr;
    QPushButton *m_changeAllButton = nullptr;
    QPushButton *m_cancel = nullptr;
};
