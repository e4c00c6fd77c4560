#pragma once

#include "engine/result.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>

class QAction;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPushButton;
class QTimer;
class TWindowPlacement;

// Every command of the main window. Menu item, tool bar button
// and navigation link of one command share one QAction.
enum class Command {
    NewDataset,
    OpenDataset,
    SaveDatasetAs,
    CloseDataset,
    CalculateUsage,
    CopyLyrics,
    MergeSongs,
    ImportSongs,
    ImportTextCsv,
    ImportCrdFiles,
    ImportSongFiles,
    ExportSongs,
    SynchronizeOnline,
    RebuildDataFiles,
    Backup,
    Restore,
    Exit,
    Cut,
    Copy,
    Paste,
    SongManager,
    SetManager,
    TeamMemberManager,
    WorshipTeamManager,
    ChordManager,
    NavigationBar,
    PowerPointViewer,
    MediaPlayer,
    DvdPlayer,
    VideoPresentationSettings,
    SongReports,
    Songbook,
    WorshipTeamReports,
    CcliReport,
    GeneralSetup,
    PageSetup,
    PrinterSetup,
    SelectionLists,
    PresentationSetup,
    Cascade,
    CloseWindow,
    Contents,
    Tutorial,
    Support,
    SubmitSupportTicket,
    CantoraOnTheWeb,
    CheckForNewVersion,
    Diagnostics,
    About,
    Count
};

// The five manager kinds, numbered by the active-manager code of the
// settings section Managers.
enum class ManagerKind { Song = 1, Set = 2, TeamMember = 3, Chord = 4, WorshipTeam = 5 };

// How the program was started: --sample and --dataset skip the start
// choices and open the dataset in the current dataset folder.
struct StartOptions
{
    bool skipStartChoices = false;
};

// The program's main window: an MDI frame with the menus, the
// tool bar, the navigation bar and the status bar; it carries out the
// commands, enables them (UpdateCommands), keeps the manager windows'
// bookkeeping (CloseManagers, ReopenManagers) and installs both into the
// dataset steps of the core. Creating it needs appGlobals() and settings()
// loaded; there is one per run.
//
// Commands that are not connected yet are in the menus but stay disabled
// until their window or command connects them with setCommandHandler(). The shell services of shellservices.h
// (help, version check, setup dialogs, diagnostics, synchronization library) make their commands available
// once their hook is set.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    // Creates a manager window inside area (a QMdiSubWindow added to it, its
    // open operation done), or gives nullptr when it cannot. The main window
    // shows it and keeps the reference, which clears when the window is gone.
    using ManagerFactory = std::function<QMdiSubWindow *(QMdiArea *area)>;

    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    void setStartOptions(const StartOptions &options) { m_startOptions = options; }

    QAction *commandAction(Command command) const;
    // Connects the command's action to handler and makes it available;
    // an empty handler disconnects it and makes it unavailable.
    void setCommandHandler(Command command, std::function<void()> handler);
    void setCommandAvailable(Command command, bool available);
    bool commandAvailable(Command command) const;

    QMdiArea *mdiArea() const { return m_mdi; }
    QDockWidget *navigationBar() const { return m_navBar; }
    QPushButton *datasetButton() const { return m_datasetButton; }
    QLabel *datasetLabel() const { return m_datasetLabel; }
    QMenu *windowMenu() const { return m_windowMenu; }
    TWindowPlacement *placement() const { return m_placement; }

    // The manager registry. A factory makes the command of its kind
    // available; registerManager records a window created another way.
    void setManagerFactory(ManagerKind kind, ManagerFactory factory);
    QMdiSubWindow *managerWindow(ManagerKind kind) const;
    void registerManager(ManagerKind kind, QMdiSubWindow *window);
    // The manager commands: bring the open one to the front, or create it.
    QMdiSubWindow *showManager(ManagerKind kind);

    // Bookkeeping, installed as datasetSteps().closeManagers and
    // reopenManagers. CloseManagers waits, handling events, until all five
    // manager references are empty.
    void CloseManagers();
    void ReopenManagers();
    // Settles the open managers' edits before they close (one manager at a
    // time, as TVFBaseEntry2::settleEditForClose does). False, with the
    // refusing manager brought to the front, when the user kept an edit:
    // the caller then closes nothing.
    bool settleManagerEdits();
    // The enabling rules and the status bar text; installed as
    // datasetSteps().updateCommands.
    void UpdateCommands();
    // The timer's rule: Paste is enabled when a child window exists and the
    // clipboard holds text.
    void updatePasteCommand();
    // Fills the list of open windows (done when the Window menu opens).
    void fillWindowList();
    // Cascade (Window menu): the children step down and right by a title
    // bar's height, the active one last and in front, each raised over the
    // one before, so that every title bar shows; each keeps its size as far
    // as the area allows.
    void cascadeChildren();
    QList<QAction *> windowListActions() const { return m_windowListActions; }

    // The start message's work: the start choices (or, when skipped or
    // switched off, opening the current dataset), then the automatic version
    // check.
    void onStart();
    void runStartChoices();
    void carryOutStartChoice(int choice);

    // The commands the main window carries out itself.
    void newDatasetCommand();
    void openDatasetCommand();
    void saveDatasetAsCommand();
    void closeDatasetCommand();
    void rebuildDataFilesCommand();
    void openDatasetFolder();
    void aboutCommand();
    void openWebPage(const QString &settingKey);

signals:
    // Around the Selection Lists dialog: the open Song, Set and Team Member
    // managers hand their history boxes back to the shared lists, and
    // reload them afterwards.
    void historyListsHandBackRequested();
    void historyListsReloadRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct ManagerSlot
    {
        QPointer<QMdiSubWindow> window;
        ManagerFactory factory;
    };

    void createActions();
    void createMenus();
    void createToolBar();
    void createNavigationBar();
    void createStatusBar();
    QAction *addCommand(Command command, const QString &caption);
    void sendEditCommand(const char *slot, const QKeySequence &keys);
    void installDatasetSteps();
    void startWatchingActivation();
    void stopWatchingActivation();
    bool hasChildren() const;
    bool serviceAvailable(Command command) const;
    void runSyncCommand();
    void runGeneralSetup();
    void runSelectionLists();
    void runDiagnostics();
    // Runs a dataset switch for a dialog: a refusal before the old dataset
    // was closed comes back (the dialog stays open); after that point the
    // opening has shown its own messages and the dialog closes.
    Status runDatasetSwitch(const std::function<Status()> &operation);
    ManagerSlot &slot(ManagerKind kind);
    const ManagerSlot &slot(ManagerKind kind) const;

    std::array<QAction *, static_cast<int>(Command::Count)> m_actions {};
    std::array<bool, static_cast<int>(Command::Count)> m_available {};
    std::array<QMetaObject::Connection, static_cast<int>(Command::Count)> m_handlers {};
    std::array<ManagerSlot, 5> m_managers;

    QMdiArea *m_mdi = nullptr;
    QDockWidget *m_navBar = nullptr;
    QPushButton *m_datasetButton = nullptr;
    QLabel *m_datasetLabel = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_reportsMenu = nullptr;
    QMenu *m_windowMenu = nullptr;
    QMenu *m_importMenu = nullptr;
    QList<QAction *> m_windowListActions;
    QTimer *m_pasteTimer = nullptr;
    TWindowPlacement *m_placement = nullptr;
    QList<QMetaObject::Connection> m_activationWatch;
    StartOptions m_startOptions;
    int m_closeManagersRuns = 0;
    bool m_started = false;
    bool m_closing = false;
};
