/*
 * Wraps a manager factory so that every window it returns whose widget is a TVFBaseEntry2 is
 * connected to the main window's hand-back and reload requests for history lists. The main window
 * is held through a QPointer, so a factory call made after the main window is gone returns the
 * window without those connections.
 */
#include "ui/framework/managerinstall.h"

#include "ui/framework/vfbaseentry2.h"

#include <QMdiSubWindow>
#include <QPointer>

void installManagerWithHistoryLists(TMainForm *mainForm, ManagerKind kind, TMainForm::ManagerFactory create)
{
    QPointer<TMainForm> main(mainForm);
    mainForm->setManagerFactory(kind, [main, create = std::move(create)](QMdiArea *area) -> QMdiSubWindow * {
        QMdiSubWindow *sub = create(area);
        auto *form = sub ? qobject_cast<TVFBaseEntry2 *>(sub->widget()) : nullptr;
        if (form && main) {
            QObject::connect(
                main, &TMainForm::historyListsHandBackRequested, form, &TVFBaseEntry2::handBackHistoryLists);
            QObject::connect(
                main, &TMainForm::historyListsReloadRequested, form, &TVFBaseEntry2::reloadHistoryLists);
        }
        return sub;
    });
}
