#pragma once

class TMainForm;

// Makes the main window's Team Member Manager and Worship Team Manager
// commands create these windows. The Team Member Manager hands its history
// boxes back around the Selection Lists dialog and reloads them after it.
void installTeamManagers(TMainForm *mainForm);
