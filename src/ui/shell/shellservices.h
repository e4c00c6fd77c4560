#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

// Services of the application shell that other windows supply (help window,
// version check, setup dialogs, diagnostics, synchronization library). The
// main window and the dialogs call them through these hooks; an empty hook
// means the service is not there yet, and the command or help button that
// needs it stays disabled. Start-up fills them (see startup.cpp).
struct ShellServices
{
    // Help pages by topic number; the contents page.
    std::function<void(int topic, QWidget *parent)> showHelpTopic;
    std::function<void(QWidget *parent)> showHelpContents;
    // The version check; interactive false is the automatic one.
    std::function<void(QWidget *parent, bool interactive)> checkForNewVersion;
    // The synchronization library: loading it (at main window creation),
    // whether it is loaded, and its setup window.
    std::function<bool()> loadSyncLibrary;
    std::function<bool()> syncLibraryLoaded;
    std::function<void(QWidget *parent, const QString &iniPath)> displayMySQLSetup;
    // Modal setup and diagnostics dialogs. execGeneralSetup gives true when
    // the dialog ended with OK.
    std::function<bool(QWidget *parent)> execGeneralSetup;
    std::function<void(QWidget *parent)> execSelectionLists;
    std::function<void(QWidget *parent)> execDiagnostics;
    // Brings the Song Manager to the front (or opens it) on the song with
    // this identifier; set once the Song Manager is installed.
    std::function<void(qint64 songId)> viewSongInManager;
};

ShellServices &shellServices();

// Shows help topic for parent when the help service is there.
void showShellHelp(int topic, QWidget *parent);
bool shellHelpAvailable();

// Runs a modal dialog and gives its result code. Tests install a runner
// that answers instead of the user; an empty runner restores exec().
using DialogRunner = std::function<int(QDialog *dialog)>;
void setDialogRunner(DialogRunner runner);
int execDialog(QDialog *dialog);

// The value of key in section Web of defaults.ini in the program folder
// ("SupportURL", "HomeURL", ...); empty when missing.
QString webAddress(const QString &key);
// Opens address in the user's browser; false when it cannot be opened.
bool openWebAddress(const QString &address);
