/*
 * installAutoCaps gives a line edit an event filter, parented to the edit itself. The filter
 * swallows a lower-case printable ASCII key press when the caret starts a word, and sends an
 * upper-case, Shift-modified copy of it to the same box.
 */
#include "ui/framework/autocaps.h"

#include "core/shell/settings.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

class AutoCapsFilter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !settings().general.autoCaps)
            return false;
        auto *edit = qobject_cast<QLineEdit *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        const QString typed = key->text();
        // Only single printable ASCII characters are handled; multi-character input and control
        // keys pass through untouched.
        if (!edit || edit->isReadOnly() || typed.size() != 1 || typed.at(0).unicode() < 32
            || typed.at(0).unicode() > 127)
            return false;
        const QString upper = typed.toUpper();
        // Characters that are already upper case, or have no case such as digits and punctuation,
        // pass through.
        if (upper == typed)
            return false;
        const QString text = edit->text();
        const int caret = edit->cursorPosition();
        const bool capital = text.isEmpty() || (caret > 0 && text.at(caret - 1) == QLatin1Char(' '))
            || (edit->hasSelectedText() && edit->selectedText() == text);
        if (!capital)
            return false;
        // Re-sent as the capital, so the box's own typing (undo, signals) runs.
        QKeyEvent capitalKey(
            QEvent::KeyPress, key->key(), key->modifiers() | Qt::ShiftModifier, upper, key->isAutoRepeat());
        // sendEvent delivers at once and passes through this filter again. Its text is already
        // upper case, so the check above lets it through and no loop forms.
        QCoreApplication::sendEvent(edit, &capitalKey);
        return true;
    }
};

} // namespace

void installAutoCaps(QLineEdit *edit) { edit->installEventFilter(new AutoCapsFilter(edit)); }
