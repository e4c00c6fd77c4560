#pragma once

#include "ui/shell/mainwindow.h"

// Makes create the main window's factory for kind. Every window it makes
// (a TVFBaseEntry2) follows the main window's requests to hand its history
// lists back and to reload them, as long as both are alive.
void installManagerWithHistoryLists(TMainForm *mainForm, ManagerKind kind, TMainForm::ManagerFactory create);
