/*
 * Installs three core handlers: messages and Yes/No questions become message boxes captioned with
 * the product name, and busy states push or pop the wait cursor.
 */
#include "ui/shell/uimessages.h"

#include "core/shell/appglobals.h"
#include "core/shell/messages.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>

void installMessageBoxes(QWidget *parent)
{
    // A guarded pointer: once the owner is destroyed, later boxes get no parent instead of a
    // dangling one.
    QPointer<QWidget> owner(parent);
    setMessageHandler([owner](MessageKind kind, const QString &text) {
        const QString caption = appGlobals().productName;
        switch (kind) {
        case MessageKind::Error:
            QMessageBox::critical(owner, caption, text);
            break;
        case MessageKind::Warning:
            QMessageBox::warning(owner, caption, text);
            break;
        case MessageKind::Information:
            QMessageBox::information(owner, caption, text);
            break;
        }
    });
    setConfirmHandler([owner](const QString &text) {
        return QMessageBox::question(
                   owner, appGlobals().productName, text, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    });
    setBusyHandler([](bool busy) {
        // Override cursors stack, so each busy true needs one busy false to restore the cursor.
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    });
}
