#pragma once

class TMainForm;

// Connects "Copy Lyrics" and "Merge Songs" of the main window: each closes
// the manager windows (remembering which were open), runs its window
// modally and then opens again the managers that were open.
void installSongTools(TMainForm *mainForm);
