/*
 * Registers both manager factories with the main window. Only the Team Member Manager goes through
 * the installer that also takes care of its history lists.
 */
#include "ui/teams/teammanagers.h"

#include "ui/framework/managerinstall.h"
#include "ui/shell/mainwindow.h"
#include "ui/teams/teammembermanager.h"
#include "ui/teams/worshipteammanager.h"

void installTeamManagers(TMainForm *mainForm)
{
    installManagerWithHistoryLists(mainForm, ManagerKind::TeamMember, &TTeamMemberManager::create);
    mainForm->setManagerFactory(ManagerKind::WorshipTeam, &TWorshipTeamManager::create);
}
