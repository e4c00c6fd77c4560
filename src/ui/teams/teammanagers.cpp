#include "ui/teams/teammanagers.h"

#include "ui/shell/mainwindow.h"
#include "ui/teams/teammembermanager.h"
#include "ui/teams/worshipteammanager.h"

#include <QMdiSubWindow>
#include <QPointer>

void installTeamManagers(TMainForm *mainForm)
{
    QPointer<TMainForm> main(mainForm);
    mainForm->setManagerFactory(ManagerKind::TeamMember, [main](QMdiArea *area) -> QMdiSubWindow * {
        QMdiSubWindow *sub = TTeamMemberManager::create(area);
        auto *form = sub ? qobject_cast<TTeamMemberManager *>(sub->widget()) : nullptr;
        if (form && main) {
            QObject::connect(main, &TMainForm::historyListsHandBackRequested, form,
                &TTeamMemberManager::handBackHistoryLists);
            QObject::connect(
                main, &TMainForm::historyListsReloadRequested, form, &TTeamMemberManager::loadHistoryLists);
        }
        return sub;
    });
    mainForm->setManagerFactory(ManagerKind::WorshipTeam, &TWorshipTeamManager::create);
}
