/*
 * Builds the application's main window: an MDI area that hosts manager sub-windows, surrounded by
 * menus, a tool bar, a navigation dock and a status bar, all sharing one QAction per Command.
 * Whether each action is enabled is decided in one place, UpdateCommands, from four things:
 * whether a dataset is open, whether child windows exist, per-command availability, and the shell
 * service hooks. Paste is the exception and is polled by a one-second timer. The window installs
 * callbacks into the shared DatasetSteps object so dataset code can close and reopen managers and
 * refresh commands; the destructor clears them again. Commands that replace or change the dataset
 * first settle unsaved manager edits and then close the managers. On first show, a queued onStart
 * runs the start choices.
 */
#include "ui/shell/mainwindow.h"

#include "core/shell/appglobals.h"
#include "core/shell/log.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/maintenance.h"
#include "ui/framework/accesskeys.h"
#include "ui/framework/vfbaseentry2.h"
#include "ui/present/mediaplayer.h"
#include "ui/present/presentation.h"
#include "ui/present/presentsetupform.h"
#include "ui/reports/listreportforms.h"
#include "ui/reports/pagesetupform.h"
#include "ui/reports/reportwindows.h"
#include "ui/reports/songprinting.h"
#include "ui/teams/emailform.h"
#include "ui/shell/commandicons.h"
#include "ui/shell/newdatasetform.h"
#include "ui/shell/opendatasetform.h"
#include "ui/shell/rebuildform.h"
#include "ui/shell/savedatasetform.h"
#include "ui/shell/shellservices.h"
#include "ui/shell/splashform.h"
#include "ui/shell/startchoicesform.h"
#include "ui/shell/windowplacement.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Turns a Command into the index used for m_actions, m_available and m_handlers; UpdateCommands
// loops up to Command::Count with it.
constexpr int idx(Command c) { return static_cast<int>(c); }

// Status bar text that UpdateCommands shows while no dataset is open.
const QString kNoDataset = QStringLiteral("<< No Dataset Opened >>");

// The order in which managers are closed and reopened.
constexpr ManagerKind kManagerOrder[] = { ManagerKind::Song, ManagerKind::Set, ManagerKind::TeamMember,
    ManagerKind::WorshipTeam, ManagerKind::Chord };

// Maps a manager kind to its View command. It is used to connect triggers, to pick the window
// icon, and for the factory check in commandAvailable. A value outside the listed kinds falls
// through to SongManager.
Command managerCommand(ManagerKind kind)
{
    switch (kind) {
    case ManagerKind::Song:
        return Command::SongManager;
    case ManagerKind::Set:
        return Command::SetManager;
    case ManagerKind::TeamMember:
        return Command::TeamMemberManager;
    case ManagerKind::Chord:
        return Command::ChordManager;
    case ManagerKind::WorshipTeam:
        return Command::WorshipTeamManager;
    }
    return Command::SongManager;
}

// Returns a reference into the settings, so callers can both write the remembered-open flag
// (CloseManagers) and read it (ReopenManagers).
bool &rememberedFlag(ManagerKind kind)
{
    Settings::Managers &m = settings().managers;
    switch (kind) {
    case ManagerKind::Song:
        return m.song;
    case ManagerKind::Set:
        return m.set;
    case ManagerKind::TeamMember:
        return m.teamMember;
    case ManagerKind::Chord:
        return m.chord;
    case ManagerKind::WorshipTeam:
        return m.worshipTeam;
    }
    return m.song;
}

// Commands that need an open dataset (UpdateCommands).
constexpr Command kDatasetCommands[] = { Command::CloseDataset, Command::CalculateUsage,
    Command::RebuildDataFiles, Command::ImportSongs, Command::ExportSongs, Command::Backup, Command::Restore,
    Command::MergeSongs, Command::SynchronizeOnline, Command::SaveDatasetAs };
// Manager and media commands also need an open dataset; UpdateCommands treats this list like
// kDatasetCommands.
constexpr Command kViewCommands[] = { Command::SongManager, Command::SetManager, Command::TeamMemberManager,
    Command::WorshipTeamManager, Command::ChordManager, Command::PowerPointViewer, Command::MediaPlayer,
    Command::DvdPlayer, Command::VideoPresentationSettings };
// Reports need an open dataset as well; their whole menu is also disabled while none is open.
constexpr Command kReportCommands[]
    = { Command::SongReports, Command::Songbook, Command::WorshipTeamReports, Command::CcliReport };
// These actions are shown or hidden by the showMediaViewers setting. They also sit in
// kViewCommands, so when shown they still need an open dataset to be enabled.
constexpr Command kMediaCommands[] = { Command::PowerPointViewer, Command::MediaPlayer, Command::DvdPlayer,
    Command::VideoPresentationSettings };

// Linear scan; each list holds at most ten commands.
template <typename List> bool contains(const List &list, Command c)
{
    for (Command x : list)
        if (x == c)
            return true;
    return false;
}

} // namespace

// Builds the window in a fixed order. Actions come first because menus, tool bar and navigation
// links look them up through commandAction, and the links copy icons and enabled state from them.
// The status bar comes last: its label is what lets UpdateCommands run.
TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(appGlobals().productName);
    setAttribute(Qt::WA_QuitOnClose, true);

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The empty area behind the child windows uses the palette's dark brush.
    m_mdi->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(m_mdi);

    createActions();
    createMenus();
    createToolBar();
    createNavigationBar();
    createStatusBar();

    // Creation steps: the synchronization library, then the
    // navigation bar by its setting; the placement keeper; activation watch.
    if (shellServices().loadSyncLibrary)
        shellServices().loadSyncLibrary();
    // setChecked emits toggled when the state changes. The handler connected in createActions then
    // applies the same visibility and writes the same setting back.
    const bool showNav = !settings().general.hideNavigationBar;
    m_navBar->setVisible(showNav);
    commandAction(Command::NavigationBar)->setChecked(showNav);

    // Falls back to a 1280 x 800 area when the window has no screen yet.
    const QRect avail = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    // Wide enough on a 1366 x 768 screen for a manager's whole tool bar
    // beside the navigation bar.
    const QSize size(qMin(1400, avail.width() * 96 / 100), qMin(900, avail.height() * 92 / 100));
    // Example: with 1366 x 728 available, the width is min(1400, 1366*96/100 = 1311) and the
    // height is min(900, 728*92/100 = 669) in integer arithmetic. The 1311 x 669 window is then
    // centred.
    resize(size);
    move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
    // Restoring runs after the default size and position are set, so whatever it restores is
    // applied over them.
    m_placement = new TWindowPlacement(this, QStringLiteral("MainWindow"));
    m_placement->restore();

    // UpdateCommands skips Paste. This timer recomputes it every 1000 ms from the clipboard and
    // the child count.
    m_pasteTimer = new QTimer(this);
    m_pasteTimer->setInterval(1000);
    connect(m_pasteTimer, &QTimer::timeout, this, &TMainForm::updatePasteCommand);
    m_pasteTimer->start();

    // Installed only once every bar and the status label exist, so a callback from dataset code
    // can safely reach UpdateCommands.
    installDatasetSteps();
    startWatchingActivation();
    // First real command update; every earlier call returned early at the m_datasetLabel guard.
    UpdateCommands();
    updatePasteCommand();
}

// Stops the activation watch first, so focus changes during teardown do not run UpdateCommands. It
// then clears the DatasetSteps callbacks, which capture this and would otherwise call into a
// destroyed window.
TMainForm::~TMainForm()
{
    stopWatchingActivation();
    DatasetSteps &steps = datasetSteps();
    steps.closeManagers = nullptr;
    steps.reopenManagers = nullptr;
    steps.updateCommands = nullptr;
}

// The three lambdas capture this; they stay valid only until the destructor resets them to
// nullptr.
void TMainForm::installDatasetSteps()
{
    DatasetSteps &steps = datasetSteps();
    steps.closeManagers = [this] { CloseManagers(); };
    steps.reopenManagers = [this] { ReopenManagers(); };
    steps.updateCommands = [this] { UpdateCommands(); };
}

// Keeps the connection handles so closeEvent and the destructor can cut exactly these two.
// focusWindowChanged also covers switching between top-level windows, which subWindowActivated
// does not report.
void TMainForm::startWatchingActivation()
{
    m_activationWatch.append(
        connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] { UpdateCommands(); }));
    m_activationWatch.append(
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { UpdateCommands(); }));
}

// Clearing the list makes a second call, as from closeEvent followed by the destructor, a no-op.
void TMainForm::stopWatchingActivation()
{
    for (const QMetaObject::Connection &c : std::as_const(m_activationWatch))
        disconnect(c);
    m_activationWatch.clear();
}

// --- Actions, menus and bars -------------------------------------------

QAction *TMainForm::addCommand(Command command, const QString &caption)
{
    // The window owns the action, which is stored at the command's index. ImportSongs is not made
    // here; createMenus stores the submenu's own action at that index.
    auto *action = new QAction(caption, this);
    m_actions[idx(command)] = action;
    return action;
}

// Creates every action with its caption, then adds shortcuts, icons and short tool bar texts. It
// marks the commands the window handles itself as available and connects their triggers. Commands
// connected here but never marked available, such as Contents or Diagnostics, become enabled only
// through serviceAvailable.
void TMainForm::createActions()
{
    struct Entry
    {
        Command command;
        const char *caption;
    };
    const Entry entries[] = {
        { Command::NewDataset, "&New Dataset..." },
        { Command::OpenDataset, "&Open Dataset..." },
        { Command::SaveDatasetAs, "&Save Dataset As..." },
        { Command::CloseDataset, "&Close Dataset" },
        { Command::CalculateUsage, "Calculate &Usage..." },
        { Command::CopyLyrics, "Copy &Lyrics..." },
        { Command::MergeSongs, "&Merge Songs..." },
        { Command::ImportTextCsv, "Text/CSV..." },
        { Command::ImportCrdFiles, "&CRD Files..." },
        { Command::ImportSongFiles, "&Song Files (ChordPro, OpenLyrics, OpenSong, SongSelect)..." },
        { Command::ExportSongs, "&Export Songs..." },
        { Command::SynchronizeOnline, "S&ynchronize Online..." },
        { Command::RebuildDataFiles, "Rebuild &Data Files..." },
        { Command::Backup, "&Backup..." },
        { Command::Restore, "&Restore..." },
        { Command::Exit, "E&xit" },
        { Command::Cut, "Cu&t" },
        { Command::Copy, "&Copy" },
        { Command::Paste, "&Paste" },
        { Command::SongManager, "&Song Manager..." },
        { Command::SetManager, "Set &Manager..." },
        { Command::TeamMemberManager, "&Team Member Manager..." },
        { Command::WorshipTeamManager, "&Worship Team Manager..." },
        { Command::ChordManager, "&Chord Manager..." },
        { Command::NavigationBar, "Navigation Bar" },
        { Command::PowerPointViewer, "PowerPoint Viewer..." },
        { Command::MediaPlayer, "Media Player..." },
        { Command::DvdPlayer, "DVD Player..." },
        { Command::VideoPresentationSettings, "Video Presentation Settings..." },
        { Command::SongReports, "Song &Reports..." },
        { Command::Songbook, "&Songbook..." },
        { Command::WorshipTeamReports, "&Worship Team Reports..." },
        { Command::CcliReport, "&CCLI Report..." },
        { Command::GeneralSetup, "&General Setup..." },
        { Command::PageSetup, "&Page Setup..." },
        { Command::PrinterSetup, "Printer &Setup..." },
        { Command::SelectionLists, "Selection &Lists..." },
        { Command::PresentationSetup, "Presen&tation Setup..." },
        { Command::Cascade, "&Cascade" },
        { Command::CloseWindow, "C&lose" },
        { Command::Contents, "&Contents..." },
        { Command::Tutorial, "&Tutorial" },
        { Command::Support, "&Support" },
        { Command::SubmitSupportTicket, "Sub&mit Support Ticket" },
        { Command::CantoraOnTheWeb, "&Cantora on the Web" },
        { Command::CheckForNewVersion, "Check for &New Version" },
        { Command::Diagnostics, "&Diagnostics..." },
        { Command::About, "&About..." },
    };
    // The captions are plain Latin-1 literals, hence fromLatin1.
    for (const Entry &e : entries)
        addCommand(e.command, QString::fromLatin1(e.caption));
    // The Import Songs sub-menu's own item is made with the menu.

    commandAction(Command::SongManager)->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    // Shift+F1 to Shift+F5 open the managers in kManagerOrder, except that the Team command comes
    // before Chord.
    commandAction(Command::SetManager)->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F2));
    commandAction(Command::TeamMemberManager)->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    commandAction(Command::WorshipTeamManager)->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F4));
    commandAction(Command::ChordManager)->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    // Checkable so its toggled signal can carry the navigation bar's visibility.
    commandAction(Command::NavigationBar)->setCheckable(true);

    commandAction(Command::NewDataset)->setIcon(commandIcon(CommandIcon::NewDataset));
    commandAction(Command::OpenDataset)->setIcon(commandIcon(CommandIcon::OpenDataset));
    commandAction(Command::Cut)->setIcon(commandIcon(CommandIcon::Cut));
    commandAction(Command::Copy)->setIcon(commandIcon(CommandIcon::Copy));
    commandAction(Command::Paste)->setIcon(commandIcon(CommandIcon::Paste));
    commandAction(Command::SongManager)->setIcon(commandIcon(CommandIcon::Songs));
    commandAction(Command::SetManager)->setIcon(commandIcon(CommandIcon::Sets));
    commandAction(Command::TeamMemberManager)->setIcon(commandIcon(CommandIcon::Members));
    commandAction(Command::WorshipTeamManager)->setIcon(commandIcon(CommandIcon::Teams));
    commandAction(Command::ChordManager)->setIcon(commandIcon(CommandIcon::Chords));
    commandAction(Command::Contents)->setIcon(commandIcon(CommandIcon::Help));
    // Short tool bar labels; the menus keep the full captions.
    const std::pair<Command, const char *> iconTexts[] = { { Command::NewDataset, "New" },
        { Command::OpenDataset, "Open" }, { Command::Cut, "Cut" }, { Command::Copy, "Copy" },
        { Command::Paste, "Paste" }, { Command::SongManager, "Songs" }, { Command::SetManager, "Sets" },
        { Command::TeamMemberManager, "Members" }, { Command::WorshipTeamManager, "Teams" },
        { Command::ChordManager, "Chords" }, { Command::Contents, "Help" } };
    // iconText is what the tool bar shows under each icon.
    for (const auto &[command, text] : iconTexts)
        commandAction(command)->setIconText(QString::fromLatin1(text));

    // Commands the main window carries out itself are available from the start.
    for (Command c : { Command::NewDataset, Command::OpenDataset, Command::SaveDatasetAs,
             Command::CloseDataset, Command::ImportSongs, Command::RebuildDataFiles, Command::Exit,
             Command::Cut, Command::Copy, Command::Paste, Command::NavigationBar, Command::Cascade,
             Command::CloseWindow, Command::SubmitSupportTicket, Command::CantoraOnTheWeb, Command::About,
             Command::CalculateUsage, Command::CcliReport, Command::PageSetup })
        m_available[idx(c)] = true;

    // Connects a command's triggered signal with this as context, so the connection ends with the
    // window. These connections are separate from m_handlers and are not touched by
    // setCommandHandler.
    auto on = [this](Command c, auto slot) { connect(commandAction(c), &QAction::triggered, this, slot); };
    on(Command::NewDataset, [this] { newDatasetCommand(); });
    on(Command::OpenDataset, [this] { openDatasetCommand(); });
    on(Command::SaveDatasetAs, [this] { saveDatasetAsCommand(); });
    on(Command::CloseDataset, [this] { closeDatasetCommand(); });
    on(Command::RebuildDataFiles, [this] { rebuildDataFilesCommand(); });
    // Enabled only through serviceAvailable, and shown only while the sync library reports itself
    // loaded.
    on(Command::SynchronizeOnline, [this] { runSyncCommand(); });
    // Exit goes through close(), so closeEvent's edit settling and dataset closing still apply.
    on(Command::Exit, [this] { close(); });
    // Each edit command passes the slot signature to look for and the standard key sequence to
    // fall back on.
    on(Command::Cut, [this] { sendEditCommand("cut()", QKeySequence::Cut); });
    on(Command::Copy, [this] { sendEditCommand("copy()", QKeySequence::Copy); });
    on(Command::Paste, [this] { sendEditCommand("paste()", QKeySequence::Paste); });
    // kind is captured by value, so each connection opens its own manager.
    for (ManagerKind kind : kManagerOrder)
        on(managerCommand(kind), [this, kind] { showManager(kind); });
    // Uses toggled rather than triggered, so the constructor's setChecked also applies visibility
    // and the setting.
    connect(commandAction(Command::NavigationBar), &QAction::toggled, this, [this](bool checked) {
        m_navBar->setVisible(checked);
        settings().general.hideNavigationBar = !checked;
    });
    on(Command::GeneralSetup, [this] { runGeneralSetup(); });
    // These run after every action exists. Any setCommandHandler or setCommandAvailable call made
    // from them changes the flags but updates nothing yet, because of the guard in UpdateCommands.
    InstallSongPrinting();
    InstallPresentation();
    InstallEmailWindow();
    InstallMediaPlayers(*this);
    InstallPresentationSetup(*this);
    m_available[idx(Command::Songbook)] = true;
    // Songbook is marked available just above, apart from the early list, and prints with this
    // window as parent.
    on(Command::Songbook, [this] { PrintSongbook(this); });
    on(Command::CalculateUsage, [this] {
        // A modal form on the stack: exec blocks, and the form is destroyed when the lambda
        // returns.
        TUsageForm form(this);
        form.exec();
    });
    on(Command::PageSetup, [this] { ShowPageSetup(-1, this); });
    on(Command::CcliReport, [this] {
        TCCLIReportForm report(this);
        report.RunReport();
    });
    for (Command c : { Command::SongReports, Command::WorshipTeamReports })
        m_available[idx(c)] = true;
    on(Command::SongReports, [this] {
        TSongReportForm form(this);
        form.exec();
    });
    on(Command::WorshipTeamReports, [this] {
        TTeamReportForm form(this);
        form.exec();
    });
    on(Command::SelectionLists, [this] { runSelectionLists(); });
    on(Command::Cascade, [this] { cascadeChildren(); });
    // Does nothing when no sub-window is current.
    on(Command::CloseWindow, [this] {
        if (QMdiSubWindow *w = m_mdi->currentSubWindow())
            w->close();
    });
    // Checks the hook again at trigger time; serviceAvailable only governs the enabled state.
    on(Command::Contents, [this] {
        if (shellServices().showHelpContents)
            shellServices().showHelpContents(this);
    });
    on(Command::Tutorial, [this] { showShellHelp(50, this); });
    on(Command::Support, [this] { showShellHelp(40, this); });
    // The argument is a settings key that webAddress resolves to the page to open.
    on(Command::SubmitSupportTicket, [this] { openWebPage(QStringLiteral("SupportURL")); });
    on(Command::CantoraOnTheWeb, [this] { openWebPage(QStringLiteral("HomeURL")); });
    on(Command::CheckForNewVersion, [this] {
        if (shellServices().checkForNewVersion)
            shellServices().checkForNewVersion(this, true);
    });
    on(Command::Diagnostics, [this] { runDiagnostics(); });
    on(Command::About, [this] { aboutCommand(); });
}

// Builds the menu bar from the shared actions, so each menu item follows its action's enabled and
// visible state without further code.
void TMainForm::createMenus()
{
    auto add = [this](QMenu *menu, std::initializer_list<Command> commands) {
        for (Command c : commands)
            menu->addAction(commandAction(c));
    };
    QMenuBar *bar = menuBar();

    QMenu *file = bar->addMenu(mainMenuTitle(MainMenu::File));
    add(file, { Command::NewDataset, Command::OpenDataset, Command::SaveDatasetAs, Command::CloseDataset });
    file->addSeparator();
    add(file, { Command::CalculateUsage, Command::CopyLyrics, Command::MergeSongs });
    m_importMenu = file->addMenu(QStringLiteral("&Import Songs"));
    // Storing the submenu's menuAction under ImportSongs lets UpdateCommands enable or grey the
    // whole Import Songs submenu like any other command.
    m_actions[idx(Command::ImportSongs)] = m_importMenu->menuAction();
    add(m_importMenu, { Command::ImportTextCsv, Command::ImportCrdFiles, Command::ImportSongFiles });
    add(file, { Command::ExportSongs, Command::SynchronizeOnline });
    file->addSeparator();
    add(file, { Command::RebuildDataFiles, Command::Backup, Command::Restore });
    file->addSeparator();
    add(file, { Command::Exit });

    QMenu *edit = bar->addMenu(mainMenuTitle(MainMenu::Edit));
    add(edit, { Command::Cut, Command::Copy, Command::Paste });

    m_viewMenu = bar->addMenu(mainMenuTitle(MainMenu::View));
    add(m_viewMenu,
        { Command::SongManager, Command::SetManager, Command::TeamMemberManager, Command::WorshipTeamManager,
            Command::ChordManager });
    m_viewMenu->addSeparator();
    add(m_viewMenu, { Command::NavigationBar });
    // This separator belongs to the media group and is hidden with it.
    QAction *mediaSeparator = m_viewMenu->addSeparator();
    // UpdateCommands finds this separator by its object name.
    mediaSeparator->setObjectName(QStringLiteral("mediaSeparator"));
    add(m_viewMenu,
        { Command::PowerPointViewer, Command::MediaPlayer, Command::DvdPlayer,
            Command::VideoPresentationSettings });

    m_reportsMenu = bar->addMenu(mainMenuTitle(MainMenu::Reports));
    add(m_reportsMenu,
        { Command::SongReports, Command::Songbook, Command::WorshipTeamReports, Command::CcliReport });

    QMenu *setup = bar->addMenu(mainMenuTitle(MainMenu::Setup));
    add(setup,
        { Command::GeneralSetup, Command::PageSetup, Command::PrinterSetup, Command::SelectionLists,
            Command::PresentationSetup });

    m_windowMenu = bar->addMenu(mainMenuTitle(MainMenu::Window));
    add(m_windowMenu, { Command::Cascade, Command::CloseWindow });
    m_windowMenu->addSeparator();
    // The list of open windows is rebuilt each time the Window menu opens, below this separator.
    connect(m_windowMenu, &QMenu::aboutToShow, this, &TMainForm::fillWindowList);

    QMenu *help = bar->addMenu(mainMenuTitle(MainMenu::Help));
    add(help, { Command::Contents, Command::Tutorial, Command::Support });
    help->addSeparator();
    add(help, { Command::SubmitSupportTicket, Command::CantoraOnTheWeb });
    help->addSeparator();
    add(help, { Command::CheckForNewVersion, Command::Diagnostics, Command::About });
}

void TMainForm::createToolBar()
{
    // Holds the same actions as the menus, so enabling follows UpdateCommands. It is fixed in
    // place and has no context menu to hide it.
    QToolBar *tools = addToolBar(QStringLiteral("Standard"));
    tools->setObjectName(QStringLiteral("toolBar"));
    tools->setMovable(false);
    tools->setFloatable(false);
    tools->setIconSize(QSize(24, 24));
    tools->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tools->setContextMenuPolicy(Qt::PreventContextMenu);
    auto add = [&](std::initializer_list<Command> commands) {
        for (Command c : commands)
            tools->addAction(commandAction(c));
    };
    add({ Command::NewDataset, Command::OpenDataset });
    tools->addSeparator();
    add({ Command::Cut, Command::Copy, Command::Paste });
    tools->addSeparator();
    add({ Command::SongManager, Command::SetManager, Command::TeamMemberManager, Command::WorshipTeamManager,
        Command::ChordManager });
    tools->addSeparator();
    add({ Command::Contents });
}

// Builds a dock with no movable, floatable or closable features. Its empty title-bar widget hides
// the title, so only the Navigation Bar command shows or hides it. The panel holds one link button
// per manager command.
void TMainForm::createNavigationBar()
{
    m_navBar = new QDockWidget(this);
    m_navBar->setObjectName(QStringLiteral("navigationBar"));
    m_navBar->setWindowTitle(QStringLiteral("Navigation Bar"));
    m_navBar->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_navBar->setTitleBarWidget(new QWidget(m_navBar));

    auto *panel = new QFrame(m_navBar);
    panel->setObjectName(QStringLiteral("navigationPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Plain);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    // The panel's background takes the palette's Base colour, and the header uses the Button
    // colour.
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    panel->setPalette(pal);

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto *header = new QLabel(QStringLiteral("Managers"), panel);
    header->setObjectName(QStringLiteral("navigationGroup"));
    QFont headerFont = header->font();
    headerFont.setBold(true);
    header->setFont(headerFont);
    header->setContentsMargins(10, 6, 10, 6);
    header->setAutoFillBackground(true);
    QPalette headerPal = header->palette();
    headerPal.setColor(QPalette::Window, pal.color(QPalette::Button));
    header->setPalette(headerPal);
    layout->addWidget(header);
    layout->addSpacing(4);

    const std::pair<Command, const char *> links[] = { { Command::SongManager, "Worship Songs" },
        { Command::SetManager, "Worship Sets" }, { Command::TeamMemberManager, "Team Members" },
        { Command::WorshipTeamManager, "Worship Teams" }, { Command::ChordManager, "Guitar Chords" } };
    for (const auto &[command, text] : links) {
        QAction *action = commandAction(command);
        auto *link = new QToolButton(panel);
        link->setObjectName(QStringLiteral("link:") + QString::fromLatin1(text));
        link->setText(QString::fromLatin1(text));
        link->setIcon(action->icon());
        link->setIconSize(QSize(24, 24));
        link->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        link->setAutoRaise(true);
        link->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        link->setCursor(Qt::PointingHandCursor);
        // The initial state is copied once; the changed connection below keeps it in step from
        // then on.
        link->setEnabled(action->isEnabled());
        // The link is another face of the command's action.
        connect(link, &QToolButton::clicked, action, &QAction::trigger);
        // QAction::changed fires on enable changes too. With link as context, the connection ends
        // when the link is destroyed.
        connect(action, &QAction::changed, link, [link, action] { link->setEnabled(action->isEnabled()); });
        layout->addWidget(link);
    }
    layout->addStretch(1);
    panel->setMinimumWidth(170);
    m_navBar->setWidget(panel);
    addDockWidget(Qt::LeftDockWidgetArea, m_navBar);
}

// The flat button opens the dataset folder; the label shows the dataset path or kNoDataset and can
// be selected with the mouse. Creating m_datasetLabel here is what lets UpdateCommands proceed.
void TMainForm::createStatusBar()
{
    auto *box = new QWidget(this);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(6);
    m_datasetButton = new QPushButton(QStringLiteral("Current Dataset:"), box);
    m_datasetButton->setObjectName(QStringLiteral("datasetButton"));
    m_datasetButton->setFlat(true);
    m_datasetButton->setCursor(Qt::PointingHandCursor);
    m_datasetButton->setToolTip(QStringLiteral("Open the dataset folder"));
    m_datasetLabel = new QLabel(box);
    m_datasetLabel->setObjectName(QStringLiteral("datasetLabel"));
    m_datasetLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_datasetButton);
    layout->addWidget(m_datasetLabel, 1);
    statusBar()->addWidget(box, 1);
    connect(m_datasetButton, &QPushButton::clicked, this, &TMainForm::openDatasetFolder);
}

// --- Command availability ------------------------------------------------

QAction *TMainForm::commandAction(Command command) const { return m_actions[idx(command)]; }

// Keeps at most one handler per command. A new handler disconnects the previous one, and a null
// handler only clears. Availability is overwritten with whether a connection now exists. Example:
// clearing the handler of a command marked available in createActions makes it unavailable.
void TMainForm::setCommandHandler(Command command, std::function<void()> handler)
{
    QMetaObject::Connection &c = m_handlers[idx(command)];
    if (c)
        disconnect(c);
    c = {};
    if (handler)
        c = connect(commandAction(command), &QAction::triggered, this, [h = std::move(handler)] { h(); });
    m_available[idx(command)] = static_cast<bool>(c);
    UpdateCommands();
}

// Sets the flag directly and refreshes every command's state.
void TMainForm::setCommandAvailable(Command command, bool available)
{
    m_available[idx(command)] = available;
    UpdateCommands();
}

// Reports availability that comes from shell hooks instead of m_available. Most commands need only
// their hook to be set. SynchronizeOnline also needs both hooks present and syncLibraryLoaded() to
// return true. Any other command gets false.
bool TMainForm::serviceAvailable(Command command) const
{
    const ShellServices &s = shellServices();
    switch (command) {
    case Command::SynchronizeOnline:
        return s.syncLibraryLoaded && s.displayMySQLSetup && s.syncLibraryLoaded();
    case Command::GeneralSetup:
        return static_cast<bool>(s.execGeneralSetup);
    case Command::SelectionLists:
        return static_cast<bool>(s.execSelectionLists);
    case Command::Diagnostics:
        return static_cast<bool>(s.execDiagnostics);
    case Command::CheckForNewVersion:
        return static_cast<bool>(s.checkForNewVersion);
    case Command::Contents:
        return static_cast<bool>(s.showHelpContents);
    case Command::Tutorial:
    case Command::Support:
        return static_cast<bool>(s.showHelpTopic);
    default:
        return false;
    }
}

// A manager command counts as available once its kind has a factory. Otherwise, and for every
// other command, the m_available flag or serviceAvailable decides. UpdateCommands then combines
// this with the dataset and child-window rule.
bool TMainForm::commandAvailable(Command command) const
{
    if (command == Command::SongManager || command == Command::SetManager
        || command == Command::TeamMemberManager || command == Command::WorshipTeamManager
        || command == Command::ChordManager) {
        for (ManagerKind kind : kManagerOrder)
            if (managerCommand(kind) == command && slot(kind).factory)
                return true;
    }
    return m_available[idx(command)] || serviceAvailable(command);
}

bool TMainForm::hasChildren() const { return !m_mdi->subWindowList().isEmpty(); }

// Example: with no dataset open, SongReports is available but its rule is false, so it is
// disabled. Cut is disabled while there are no child windows. About has no rule and stays enabled
// while available.
void TMainForm::UpdateCommands()
{
    // Commands installed while the window builds its actions update nothing
    // yet: the constructor's last step does, once menus and status bar exist.
    if (!m_datasetLabel)
        return;
    // One pass over every command except Paste, which updatePasteCommand owns.
    const bool open = datasetState().open;
    const bool children = hasChildren();
    for (int i = 0; i < idx(Command::Count); ++i) {
        const auto command = static_cast<Command>(i);
        if (command == Command::Paste)
            continue; // the timer's rule
        bool rule = true;
        if (contains(kDatasetCommands, command) || contains(kViewCommands, command)
            || contains(kReportCommands, command))
            rule = open;
        else if (command == Command::Cut || command == Command::Copy || command == Command::Cascade
            || command == Command::CloseWindow)
            rule = children;
        // Enabled only when both the rule and availability hold.
        commandAction(command)->setEnabled(rule && commandAvailable(command));
    }
    // The View and Reports menus as a whole also follow the open dataset.
    m_viewMenu->menuAction()->setEnabled(open);
    m_reportsMenu->menuAction()->setEnabled(open);

    // Visibility is separate from enabling: the sync command disappears entirely while the library
    // is not loaded.
    const bool syncLoaded = shellServices().syncLibraryLoaded && shellServices().syncLibraryLoaded();
    commandAction(Command::SynchronizeOnline)->setVisible(syncLoaded);
    const bool media = settings().general.showMediaViewers;
    for (Command c : kMediaCommands)
        commandAction(c)->setVisible(media);
    for (QAction *a : m_viewMenu->actions())
        if (a->objectName() == QLatin1String("mediaSeparator"))
            a->setVisible(media);

    // Shows the current dataset path while a dataset is open, otherwise the placeholder.
    m_datasetLabel->setText(open ? appGlobals().currentDataset : kNoDataset);
}

// Paste needs a child window, text on the clipboard and availability. It runs from the timer and
// once from the constructor.
void TMainForm::updatePasteCommand()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    const bool text = data && data->hasText();
    commandAction(Command::Paste)->setEnabled(hasChildren() && text && commandAvailable(Command::Paste));
}

// Sends an edit command to the focused widget. When the widget declares the slot, it is invoked by
// name with the two-character "()" removed, e.g. "copy()" becomes "copy". Otherwise a press and a
// release of the platform's first binding for the standard key are sent. With no focus widget,
// nothing happens.
void TMainForm::sendEditCommand(const char *slot, const QKeySequence &keys)
{
    QWidget *target = QApplication::focusWidget();
    if (!target)
        return;
    if (target->metaObject()->indexOfMethod(slot) >= 0) {
        const QByteArray name = QByteArray(slot).chopped(2);
        QMetaObject::invokeMethod(target, name.constData());
        return;
    }
    // Controls without the slot get the keystroke the platform uses.
    const QKeyCombination combo = keys[0];
    QKeyEvent press(QEvent::KeyPress, combo.key(), combo.keyboardModifiers());
    QKeyEvent release(QEvent::KeyRelease, combo.key(), combo.keyboardModifiers());
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// Drops the previous list entries and adds one checkable entry per sub-window, in creation order,
// with the current one checked. The old actions are removed from the menu and deleted later.
void TMainForm::fillWindowList()
{
    for (QAction *a : std::as_const(m_windowListActions)) {
        m_windowMenu->removeAction(a);
        a->deleteLater();
    }
    m_windowListActions.clear();
    QMdiSubWindow *current = m_mdi->currentSubWindow();
    const QList<QMdiSubWindow *> windows = m_mdi->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow *w : windows) {
        auto *a = new QAction(w->windowTitle(), m_windowMenu);
        a->setCheckable(true);
        a->setChecked(w == current);
        // A guarded pointer, so an entry whose window closed after the menu was filled does
        // nothing.
        QPointer<QMdiSubWindow> target(w);
        connect(a, &QAction::triggered, this, [this, target] {
            if (!target)
                return;
            if (target->isMinimized())
                target->showNormal();
            target->show();
            m_mdi->setActiveSubWindow(target);
        });
        m_windowMenu->addAction(a);
        m_windowListActions.append(a);
    }
}

// Cascades the visible, non-minimized sub-windows from the top-left corner, each offset by the
// title bar height plus 4. The active window is placed last so it ends on top and active. Each
// window keeps its size, shrunk to the remaining room but never below its minimum size hint.
// Example: with step 26, an area 400 wide and a minimum width of 360, the third window at offset
// 52 would need 412, so it restarts at 0.
void TMainForm::cascadeChildren()
{
    QMdiSubWindow *active = m_mdi->activeSubWindow() ? m_mdi->activeSubWindow() : m_mdi->currentSubWindow();
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *w : m_mdi->subWindowList(QMdiArea::StackingOrder))
        if (w->isVisible() && !w->isMinimized() && w != active)
            windows.append(w);
    if (active && active->isVisible() && !active->isMinimized())
        windows.append(active);
    if (windows.isEmpty())
        return;
    const QSize area = m_mdi->viewport()->size();
    const int step
        = windows.first()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.first()) + 4;
    int offset = 0;
    for (QMdiSubWindow *w : std::as_const(windows)) {
        if (w->isMaximized())
            w->showNormal();
        if (offset > 0
            && (offset + w->minimumSizeHint().width() > area.width()
                || offset + w->minimumSizeHint().height() > area.height()))
            offset = 0;
        const QSize room(area.width() - offset, area.height() - offset);
        const QSize size = w->size().boundedTo(room).expandedTo(w->minimumSizeHint());
        w->setGeometry(QRect(QPoint(offset, offset), size));
        w->raise();
        offset += step;
    }
    if (active)
        m_mdi->setActiveSubWindow(active);
}

// --- Managers -------------------------------------------------------------

TMainForm::ManagerSlot &TMainForm::slot(ManagerKind kind) { return m_managers[static_cast<int>(kind) - 1]; }

// Kind N maps to entry N-1, so the kinds start at 1; ReopenManagers treats 0 as no manager.
const TMainForm::ManagerSlot &TMainForm::slot(ManagerKind kind) const
{
    return m_managers[static_cast<int>(kind) - 1];
}

// Installing a factory is what makes the matching manager command available, as checked in
// commandAvailable.
void TMainForm::setManagerFactory(ManagerKind kind, ManagerFactory factory)
{
    slot(kind).factory = std::move(factory);
    UpdateCommands();
}

QMdiSubWindow *TMainForm::managerWindow(ManagerKind kind) const { return slot(kind).window; }

// Records a window made elsewhere as the manager of this kind.
void TMainForm::registerManager(ManagerKind kind, QMdiSubWindow *window)
{
    slot(kind).window = window;
    UpdateCommands();
}

// Creates the manager on first request through its factory, which receives the MDI area. The
// window is added to the area unless the factory already did so. It returns nullptr when there is
// no factory or the factory yields none. Every call then shows, restores, activates and raises the
// window.
QMdiSubWindow *TMainForm::showManager(ManagerKind kind)
{
    ManagerSlot &s = slot(kind);
    if (!s.window) {
        if (!s.factory)
            return nullptr;
        s.window = s.factory(m_mdi);
        if (!s.window)
            return nullptr;
        if (!m_mdi->subWindowList().contains(s.window))
            m_mdi->addSubWindow(s.window);
        // The title bar shows the manager's own picture, not the toolkit's logo.
        s.window->setWindowIcon(commandAction(managerCommand(kind))->icon());
        // Whatever ends the window, the commands follow the child count.
        connect(s.window, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, [this] { UpdateCommands(); }); });
    }
    s.window->show();
    if (s.window->isMinimized())
        s.window->showNormal();
    m_mdi->setActiveSubWindow(s.window);
    s.window->raise();
    UpdateCommands();
    return s.window;
}

// Asks each manager with an unsettled edit, in kManagerOrder, to settle it, bringing that manager
// to the front first. The first refusal returns false and leaves that manager in front. This lets
// callers cancel closing, switching or saving. When all edits settle, the earlier current window
// is activated again.
bool TMainForm::settleManagerEdits()
{
    // The manager asking shows in front; the active one stays remembered.
    QPointer<QMdiSubWindow> active = m_mdi->currentSubWindow();
    for (ManagerKind kind : kManagerOrder) {
        QMdiSubWindow *w = slot(kind).window;
        auto *manager = w ? qobject_cast<TVFBaseEntry2 *>(w->widget()) : nullptr;
        if (!manager || !manager->hasUnsettledEdit())
            continue;
        m_mdi->setActiveSubWindow(w);
        if (!manager->settleEditForClose(true))
            return false;
    }
    if (active)
        m_mdi->setActiveSubWindow(active);
    return true;
}

// Closes every manager window and waits until all are gone. Before closing, it records which
// managers were open and which one was current, for ReopenManagers. The run counter lets
// runDatasetSwitch tell whether an operation closed the old dataset.
void TMainForm::CloseManagers()
{
    ++m_closeManagersRuns;
    // Where the closing cannot be called off (the dataset is closing), an
    // edit is still stored or discarded at the user's word, never dropped.
    for (ManagerKind kind : kManagerOrder) {
        QMdiSubWindow *w = slot(kind).window;
        if (auto *manager = w ? qobject_cast<TVFBaseEntry2 *>(w->widget()) : nullptr)
            manager->settleEditForClose(false);
    }
    Settings::Managers &remembered = settings().managers;
    QMdiSubWindow *active = m_mdi->currentSubWindow();
    if (!active) {
        // 0 records that no sub-window was current; a current manager stores its kind, from 1
        // upwards.
        remembered.active = 0;
    } else {
        for (ManagerKind kind : kManagerOrder)
            if (slot(kind).window == active)
                remembered.active = static_cast<int>(kind);
    }
    for (ManagerKind kind : kManagerOrder)
        rememberedFlag(kind) = !slot(kind).window.isNull();

    for (ManagerKind kind : kManagerOrder) {
        QMdiSubWindow *w = slot(kind).window;
        if (!w)
            continue;
        // With WA_DeleteOnClose, a successful close also deletes the window, which nulls its slot.
        w->setAttribute(Qt::WA_DeleteOnClose);
        // A manager that will not close cannot outlive its tables.
        if (!w->close())
            w->deleteLater();
    }
    auto anyOpen = [this] {
        for (const ManagerSlot &s : m_managers)
            if (s.window)
                return true;
        return false;
    };
    // Pumps events, forcing deferred deletes on each pass, until every slot's window pointer has
    // become null. Only then is the dataset's data released behind the managers.
    while (anyOpen()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    UpdateCommands();
}

// Reopens each manager whose remembered flag is set, in kManagerOrder, under a wait cursor. It
// then brings the remembered current manager to the front when that value is a kind from 1 to 5
// whose window exists.
void TMainForm::ReopenManagers()
{
    const Settings::Managers remembered = settings().managers;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    for (ManagerKind kind : kManagerOrder)
        if (rememberedFlag(kind))
            showManager(kind);
    if (remembered.active >= 1 && remembered.active <= 5)
        if (QMdiSubWindow *front = slot(static_cast<ManagerKind>(remembered.active)).window) {
            m_mdi->setActiveSubWindow(front);
            front->raise();
        }
    QGuiApplication::restoreOverrideCursor();
    UpdateCommands();
}

// --- Start and close ------------------------------------------------------

void TMainForm::showEvent(QShowEvent *event)
{
    // The start work runs only on the first show.
    QMainWindow::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // Holding Shift at the first show sets skipReopenManagers in the dataset state.
    datasetState().skipReopenManagers = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    // The start message: handled once the window is on screen.
    QMetaObject::invokeMethod(this, &TMainForm::onStart, Qt::QueuedConnection);
}

// Either opens the current dataset directly or asks through the start choices. The version check
// is skipped when the choice closed the program, since closeEvent has then set m_closing.
void TMainForm::onStart()
{
    if (m_startOptions.skipStartChoices)
        carryOutStartChoice(TStartChoicesForm::OpenCurrent);
    else
        runStartChoices();
    if (m_closing)
        return;
    if (shellServices().checkForNewVersion)
        shellServices().checkForNewVersion(this, false);
}

// With the setting off, the current dataset opens without the form. Otherwise the setting is
// stored as the inverse of the form's don't-show-again box.
void TMainForm::runStartChoices()
{
    Settings::General &general = settings().general;
    if (!general.showStartChoices) {
        carryOutStartChoice(TStartChoicesForm::OpenCurrent);
        return;
    }
    TStartChoicesForm form(appGlobals().currentDataset, general.showStartChoices, this);
    execDialog(&form);
    general.showStartChoices = !form.dontShowAgain();
    carryOutStartChoice(form.choice());
}

// OpenCurrent does nothing when no dataset is set. OpenSample points the current dataset at the
// sample folder and creates it (mkpath also succeeds if it exists) before opening. OpenOther
// clears the current dataset before showing the open dialog. Any other value is ignored.
void TMainForm::carryOutStartChoice(int choice)
{
    AppGlobals &g = appGlobals();
    switch (choice) {
    case TStartChoicesForm::OpenCurrent:
        if (!g.currentDataset.isEmpty())
            (void)OpenDataset();
        break;
    case TStartChoicesForm::OpenSample:
        g.currentDataset = WithoutTrailingDelimiter(SampleDatasetFolder());
        QDir().mkpath(g.currentDataset);
        (void)OpenDataset();
        break;
    case TStartChoicesForm::OpenOther:
        g.currentDataset.clear();
        openDatasetCommand();
        break;
    case TStartChoicesForm::CloseProgram:
        close();
        break;
    default:
        break;
    }
}

// A refused edit ignores the event, leaving everything open. Otherwise m_closing is set before the
// dataset closes, and the placement is saved. The activation watch and the timer are then stopped
// so no command updates run during shutdown.
void TMainForm::closeEvent(QCloseEvent *event)
{
    // A manager edit the user wants to keep keeps the program open.
    if (!settleManagerEdits()) {
        event->ignore();
        return;
    }
    m_closing = true;
    CloseDataset();
    m_placement->save();
    stopWatchingActivation();
    m_pasteTimer->stop();
    event->accept();
}

// --- Dataset commands -----------------------------------------------------

Status TMainForm::runDatasetSwitch(const std::function<Status()> &operation)
{
    // Keeping an edit cancels the switch with a Cancelled error and no message.
    if (!settleManagerEdits())
        return Error(Error::Code::Cancelled, QString());
    // Example: if the operation fails before closing anything, the counter is unchanged and its
    // error is returned as is. If it fails after CloseManagers ran, only a File error is shown
    // here, and success is returned because the old dataset is already gone.
    const int before = m_closeManagersRuns;
    Status s = operation();
    if (s.ok() || m_closeManagersRuns == before)
        return s;
    // The old dataset was closed: the opening has reported its errors,
    // except a folder that could not be made.
    if (s.error().code == Error::Code::File)
        showError(s.message());
    return Status();
}

void TMainForm::newDatasetCommand()
{
    TNewDataSetForm form(
        appGlobals().currentDataset,
        [this](const QString &root, const QString &name) {
            // [&] captures root and name by reference, which holds because the operation runs
            // inside this call.
            return runDatasetSwitch([&] { return NewDataset(root, name); });
        },
        this);
    execDialog(&form);
}

void TMainForm::openDatasetCommand()
{
    const AppGlobals &g = appGlobals();
    // The dialog starts at the open dataset, or at the previous one when none is open.
    const QString start = datasetState().open ? g.currentDataset : g.previousDataset;
    TOpenDataSetForm form(
        start,
        [this](const QString &folder) { return runDatasetSwitch([&] { return OpenDatasetFolder(folder); }); },
        this);
    execDialog(&form);
}

void TMainForm::saveDatasetAsCommand()
{
    // Managers are closed before the copy is made. After an accepted dialog, the dataset is closed
    // and the copy in the chosen folder is opened as the current dataset.
    if (!settleManagerEdits())
        return;
    CloseManagers();
    TSaveDatasetForm form(
        appGlobals().currentDataset, [](const QString &folder) { return CopyDatasetTo(folder); }, this);
    if (execDialog(&form) != QDialog::Accepted)
        return;
    CloseDataset();
    appGlobals().currentDataset = form.folder();
    (void)OpenDataset();
}

void TMainForm::closeDatasetCommand()
{
    // The dataset closes only when every manager edit has settled.
    if (settleManagerEdits())
        CloseDataset();
}

void TMainForm::rebuildDataFilesCommand()
{
    if (!settleManagerEdits())
        return;
    CloseManagers();
    // The progress form lives while RebuildDataFiles reports to it. It is destroyed before any
    // message box so the progress window is gone when the result appears.
    auto form = std::make_unique<TRebuildForm>(this);
    const Status s
        = RebuildDataFiles([&form](const QString &label, int percent) { form->setProgress(label, percent); });
    form.reset();
    if (!s.ok())
        showError(s.message());
    else
        showInformation(QStringLiteral("The data files have been rebuilt."));
}

void TMainForm::openDatasetFolder()
{
    const QString folder = appGlobals().currentDataset;
    // The same error is shown when no dataset is open, the path is empty or not a directory, or
    // the desktop cannot open it.
    if (!datasetState().open || folder.isEmpty() || !QFileInfo(folder).isDir()
        || !QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        showError(QStringLiteral("Cannot find dataset folder!"));
}

void TMainForm::openWebPage(const QString &settingKey)
{
    if (!openWebAddress(webAddress(settingKey)))
        showError(QStringLiteral("No web browser installed!"));
}

void TMainForm::aboutCommand()
{
    // The splash form doubles as the About box, shown modally.
    TSplashForm about(this);
    about.setModal(true);
    execDialog(&about);
}

// --- Commands over the shell services --------------------------------------

void TMainForm::runSyncCommand()
{
    const ShellServices &s = shellServices();
    // Needs the setup hook and settled edits; managers are then closed before the setup runs.
    if (!s.displayMySQLSetup || !settleManagerEdits())
        return;
    CloseManagers();
    // Settings are written so the setup sees them, and reloaded afterwards to pick up its changes.
    // A write failure is only logged.
    if (Status st = SaveSettings(); !st.ok())
        LogError(QStringLiteral("Writing INI file"), st.message());
    s.displayMySQLSetup(this, appGlobals().settingsPath);
    // The library works on the dataset through a connection of its own and
    // may have made KLSync and KLJournal there.
    if (TdmDatabase *db = TdmDatabase::instance(); db && db->IsConnected())
        (void)db->connection()->rescan();
    LoadSettings();
    UpdateCommands();
}

void TMainForm::runGeneralSetup()
{
    if (!shellServices().execGeneralSetup)
        return;
    // Commands are refreshed only when the setup reports success. Open manager windows get a
    // notice, since they keep their old state.
    if (!shellServices().execGeneralSetup(this))
        return;
    // The media commands follow their setting at once.
    UpdateCommands();
    if (hasChildren())
        showInformation(
            QStringLiteral("You may need to close and reopen manager windows for changes to take effect"));
}

void TMainForm::runSelectionLists()
{
    if (!shellServices().execSelectionLists)
        return;
    // The two signals bracket the dialog, letting listeners hand the history lists back before
    // editing and reload them afterwards.
    emit historyListsHandBackRequested();
    shellServices().execSelectionLists(this);
    emit historyListsReloadRequested();
}

void TMainForm::runDiagnostics()
{
    if (!shellServices().execDiagnostics)
        return;
    // Same bracketing as the sync command: save settings before the diagnostics run, then reload
    // them and refresh commands.
    if (Status st = SaveSettings(); !st.ok())
        LogError(QStringLiteral("Writing INI file"), st.message());
    shellServices().execDiagnostics(this);
    LoadSettings();
    UpdateCommands();
}
