#pragma once

class TMainForm;

// Connects the main window's "Text/CSV...", "&CRD Files..." and "&Export
// Songs..." commands to the import wizard, the chord-file import window and
// the export window, each shown modally over the main window. The commands
// need an open dataset; the main window's command rules enable them.
void installSongExchange(TMainForm *mainForm);
