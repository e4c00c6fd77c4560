#pragma once

class QApplication;

// The program's start-up and shutdown in the order: program
// values, folders, settings, log, splash window (at least 4000 ms), the
// database and saved-filters modules, the main window, the message loop,
// and after it the log's close. Understands "--sample" (open the Sample
// dataset) and "--dataset DIR" (open DIR); both skip the start choices.
// Gives the exit code of the message loop.
int runCantora(QApplication &app);
