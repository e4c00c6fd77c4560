#pragma once

#include <QString>

// The online synchronization library (libKLMySQL.so). It is installed only
// with the online edition, whose support files (the folder "KLOE" and the
// file "kloe.chm") sit in the program folder; without them it is never
// looked for. It is loaded by its full path in the program folder only, and
// stays loaded until the process ends.

// Loads the library when the support files are there and resolves its
// entry DisplayMySQLSetup. True when both succeeded; a library without that
// entry counts as not loaded. Nothing is reported either way (the reason is
// logged). Call again to retry; the earlier state is cleared first.
bool LoadSyncLibrary();

// True after a successful LoadSyncLibrary.
bool syncLibraryLoaded();

// The library file looked for: program folder + "libKLMySQL.so".
QString syncLibraryPath();

// Calls the library's DisplayMySQLSetup with the application window's
// native handle and the full path of the settings file (passed as UTF-8,
// valid only during the call). Does nothing when the library is not loaded.
// Blocks while the library's window is shown.
void callDisplayMySQLSetup(void *windowHandle, const QString &iniPath);
