#pragma once

class QWidget;

// The version check with its messages, owned by parent: the automatic check
// after the start choices (interactive false: silent unless a new version is
// there, and only when due) and the Help menu's command (interactive true:
// every result is shown). Shows the busy cursor during the transfer.
void checkForNewVersion(QWidget *parent, bool interactive);
