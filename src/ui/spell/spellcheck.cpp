#include "ui/spell/spellcheck.h"

#include <QPlainTextEdit>

bool SpellCheckMemo(QPlainTextEdit *memo, QWidget *parent)
{
    Q_UNUSED(parent);
    if (memo)
        memo->setFocus();
    return true;
}
