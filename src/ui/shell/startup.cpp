#include "ui/shell/startup.h"

#include "core/shell/synclibrary.h"
#include "ui/chords/chordsform.h"
#include "ui/exchange/exchangecommands.h"
#include "ui/shell/backupforms.h"
#include "ui/sets/setform.h"
#include "ui/songs/songform.h"
#include "ui/songs/songtools.h"
#include "ui/teams/teammanagers.h"
#include "ui/shell/diagnosticsdialog.h"
#include "ui/shell/generalsetup.h"
#include "ui/shell/helpwindow.h"
#include "ui/shell/selectionlists.h"
#include "ui/shell/versioncheckui.h"

#include "core/shell/appglobals.h"
#include "core/shell/installlayout.h"
#include "core/shell/log.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellservices.h"
#include "ui/shell/splashform.h"
#include "ui/shell/uimessages.h"

#include <QApplication>
#include <QDir>

#include <cstdlib>
#include <memory>

namespace {

// "--sample" and "--dataset DIR" choose the dataset to open and skip the
// start choices (scripts and tests use them). A relative DIR is taken from
// startFolder; a refused one is shown and the start goes on without it.
StartOptions applyCommandLine(const QStringList &args, const QString &startFolder)
{
    StartOptions options;
    AppGlobals &g = appGlobals();
    if (args.contains(QStringLiteral("--sample"))) {
        g.currentDataset = WithoutTrailingDelimiter(SampleDatasetFolder());
        QDir().mkpath(g.currentDataset);
        options.skipStartChoices = true;
    }
    const qsizetype datasetArg = args.indexOf(QStringLiteral("--dataset"));
    if (datasetArg > 0 && datasetArg + 1 < args.size()) {
        auto folder = DatasetFolderFromArgument(args[datasetArg + 1], startFolder);
        if (folder) {
            g.currentDataset = *folder;
            options.skipStartChoices = true;
        } else {
            showError(folder.message());
        }
    }
    return options;
}

// The services that other windows of the shell supply, connected in one place.
void connectShellServices()
{
    ShellServices &services = shellServices();
    services.showHelpTopic = [](int topic, QWidget *parent) { showHelpTopic(topic, parent); };
    services.showHelpContents = [](QWidget *parent) { showHelpContents(parent); };
    services.checkForNewVersion
        = [](QWidget *parent, bool interactive) { checkForNewVersion(parent, interactive); };
    services.loadSyncLibrary = [] { return LoadSyncLibrary(); };
    services.syncLibraryLoaded = [] { return syncLibraryLoaded(); };
    services.displayMySQLSetup = [](QWidget *parent, const QString &iniPath) {
        callDisplayMySQLSetup(reinterpret_cast<void *>(parent ? parent->window()->winId() : 0), iniPath);
    };
    services.execGeneralSetup = [](QWidget *parent) { return showGeneralSetupDialog(parent); };
    services.execSelectionLists = [](QWidget *parent) { showSelectionListsDialog(parent); };
    services.execDiagnostics = [](QWidget *parent) { showDiagnosticsDialog(parent); };
}

} // namespace

int runCantora(QApplication &app)
{
    // Step 1 makes the program folder the current one; a relative folder on
    // the command line means the one the program was started in.
    const QString startFolder = QDir::currentPath();
    // Steps 1-4: program values, folders, settings, log.
    InitProgramValues(ProgramFolderFor(QCoreApplication::applicationDirPath()));
    InitFolders(QStringLiteral("Cantora"), QStringLiteral("KL.INI"));
    installMessageBoxes(nullptr);
    LoadSettings();
    OpenLog();
    // Step 5: the application's title is its name, set with the program
    // values. No display name: the platform would append it to every window
    // title, doubling it in the main window's ("Cantora - [Set Manager] -
    // Cantora") while a manager is maximized.
    connectShellServices();
    const StartOptions options = applyCommandLine(app.arguments(), startFolder);

    // Step 6: the splash window.
    auto splash = std::make_unique<TSplashForm>();
    splash->showSplash();

    // Step 7: the database and saved-filters modules, then the main window.
    TdmDatabase database;
    InstallDatasetModules();
    if (Status s = CreateFiltersModule(); !s.ok())
        LogError(QStringLiteral("Opening the saved filters"), s.message());
    datasetSteps().terminate = [] { std::exit(1); };
    auto mainForm = std::make_unique<TMainForm>();
    installChordManager(mainForm.get());
    installSongManager(mainForm.get());
    installSongTools(mainForm.get());
    installTeamManagers(mainForm.get());
    installSetManager(mainForm.get());
    installSongExchange(mainForm.get());
    installBackupCommands(mainForm.get());
    mainForm->setStartOptions(options);
    installMessageBoxes(mainForm.get());
    // However the message loop ends, the dataset is closed and the settings
    // written (closing the main window does it first).
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        if (datasetState().open)
            CloseDataset();
    });

    // Step 8: the splash goes no earlier than 4000 ms after it came.
    splash->hideSplash();
    splash.reset();

    // Step 9: the message loop; the main window's first showing posts the
    // start message (start choices, opening, version check).
    mainForm->show();
    const int rc = app.exec();

    mainForm.reset();
    FreeFiltersModule();
    installMessageBoxes(nullptr);
    // Step 10.
    CloseLog();
    return rc;
}
