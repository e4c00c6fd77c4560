/*
 * Exercises the main shell window and its dialogs with Qt Test: menus, toolbar, navigation bar,
 * command enabling, the child-window area, the dataset commands, start choices, the splash and
 * saved window placement. Before each test, init builds a fresh home folder, program folder,
 * settings, message recorder, database module and main form, and cleanup releases them in reverse,
 * so global state does not carry from one test to the next. Modal dialogs never block: the
 * function given to setDialogRunner answers each one, either rejecting it or driving its controls
 * and returning its result. MessageRecorder collects the texts that would be shown to the user.
 * Manager windows come from factories installed per test; they build standIn sub-windows and log
 * how many were created and in what order they were destroyed.
 */
#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "ui/shell/folderedit.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/newdatasetform.h"
#include "ui/shell/opendatasetform.h"
#include "ui/shell/savedatasetform.h"
#include "ui/shell/shellservices.h"
#include "ui/shell/splashform.h"
#include "ui/shell/startchoicesform.h"
#include "ui/shell/windowplacement.h"

#include "support/testsupport.h"
#include "support/uitest.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QGroupBox>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

// Receives the addresses QDesktopServices would open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to open, in arrival order; tests compare the whole list at once, so both
    // count and order are checked.
    QList<QUrl> urls;
public slots:
    // Must be a slot with exactly this name, because QDesktopServices::setUrlHandler is given the
    // method name "open" and invokes it by name.
    void open(const QUrl &url) { urls.append(url); }
};

namespace {

// One menu as text: captions separated by ", ", "|" for a separator, the
// shortcut in brackets, a sub-menu's items in braces.
QString menuText(const QMenu *menu)
{
    // One entry per action; joining them afterwards means an empty menu yields an empty string.
    QStringList items;
    // Walks the actions in menu order, so comparing the string also checks their order; a
    // separator becomes "|" and skips every other marker.
    for (const QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            items << QStringLiteral("|");
            continue;
        }
        // Captions keep their ampersands, so mnemonics are checked along with the words.
        QString item = a->text();
        // For example, an action captioned "&Song Manager..." with Shift+F1 becomes "&Song
        // Manager... (Shift+F1)"; actions without a shortcut get no brackets.
        if (!a->shortcut().isEmpty())
            item += QStringLiteral(" (") + a->shortcut().toString() + QStringLiteral(")");
        // Checkable actions are marked, which is how "Navigation Bar [check]" shows up in the View
        // row.
        if (a->isCheckable())
            item += QStringLiteral(" [check]");
        // Recurses into a sub-menu, so "&Import Songs" is followed by its own items in braces,
        // joined with the same ", " separator.
        if (a->menu())
            item += QStringLiteral(" {") + menuText(a->menu()) + QStringLiteral("}");
        items << item;
    }
    return items.join(QStringLiteral(", "));
}

// Looks up a menu-bar menu by its exact caption, ampersand included, and takes the first match.
QMenu *topMenu(TMainForm &form, const QString &caption)
{
    for (QAction *a : form.menuBar()->actions())
        if (a->text() == caption)
            return a->menu();
    // No caption matched; only the data-driven menu test checks for this, the other callers
    // dereference the result directly.
    return nullptr;
}

// A stand-in for a manager window.
QMdiSubWindow *standIn(QMdiArea *area, const QString &caption)
{
    // The content is a QLineEdit so the cut, copy and paste commands have a real text control to
    // act on.
    auto *w = new QMdiSubWindow;
    w->setWidget(new QLineEdit);
    w->setWindowTitle(caption);
    // Deleted when closed, so closing it shrinks the area's sub-window list and emits destroyed,
    // which the close-order log in installStandInFactories depends on.
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Added to the area but not shown; callers call show when the window has to count as open for
    // the commands.
    area->addSubWindow(w);
    return w;
}

} // namespace

// Qt Test runs every private slot below as a test, calling init before and cleanup after each one;
// slots ending in _data supply rows to the test of the same name.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A new home for each test; the native settings path is pointed under it so QSettings
        // writes from the form land in this home's config folder.
        m_home = std::make_unique<TestHome>();
        QSettings::setPath(
            QSettings::NativeFormat, QSettings::UserScope, m_home->path() + QStringLiteral("/config"));
        // The program folder gets a copy of the shipped defaults.ini; the web-page test reads its
        // addresses from this copy and deletes it to check the case without an address.
        m_program = m_home->newFolder(QStringLiteral("program"));
        QFile::copy(QStringLiteral(KL_SOURCE_DIR) + QStringLiteral("/data/shipped/defaults.ini"),
            m_program + QStringLiteral("/defaults.ini"));
        // Program values come from the copied folder, then folders and settings are set up, all
        // before the form below is built from them.
        InitProgramValues(m_program);
        InitFolders(QStringLiteral("Cantora"), QStringLiteral("KL.INI"));
        LoadSettings();
        // Messages are recorded instead of shown; a new recorder means each test starts from an
        // empty list.
        m_recorder = std::make_unique<MessageRecorder>();
        // Global dataset steps, state and shell services are reset so hooks and flags installed by
        // one test do not reach the next.
        datasetSteps() = DatasetSteps();
        datasetState().skipReopenManagers = false;
        shellServices() = ShellServices();
        // Showing the main window runs its start: no questions, no dataset,
        // unless a test asks for them.
        setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
        // With start choices off and no current dataset, showing the form opens nothing unless a
        // test sets these first.
        settings().general.showStartChoices = false;
        appGlobals().currentDataset.clear();
        m_created.clear();
        m_closeOrder.clear();
        // The database module is created before the form and, in cleanup, destroyed only after the
        // form and the dataset are closed.
        m_dm = std::make_unique<TdmDatabase>();
        // Built last, after settings and globals are in place, because the form applies saved
        // settings such as the window placement when constructed.
        m_form = std::make_unique<TMainForm>();
    }
    void cleanup()
    {
        // Closing first lets the form's close handling run, for example writing its placement,
        // while settings and the home folder still exist.
        if (m_form)
            m_form->close();
        m_form.reset();
        // The dataset is closed after the form is gone, then the database module is released.
        CloseDataset();
        m_dm.reset();
        // An empty runner removes the test's dialog answers.
        setDialogRunner({});
        shellServices() = ShellServices();
        m_recorder.reset();
        datasetSteps() = DatasetSteps();
        // The home goes last, after everything that might still write into it.
        m_home.reset();
    }

    void menusHaveTheirCaptionsShortcutsAndSeparators_data()
    {
        // Each row pairs a menu-bar caption with the menuText string expected for it; the rows
        // cover all seven menus.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("items");
        QTest::newRow("File")
            << "&File"
            << "&New Dataset..., &Open Dataset..., &Save Dataset As..., &Close Dataset, |, "
               "Calculate &Usage..., Copy &Lyrics..., &Merge Songs..., "
               "&Import Songs {Text/CSV..., &CRD Files..., &Song Files (ChordPro, OpenLyrics, OpenSong, "
               "SongSelect)...}, "
               "&Export Songs..., "
               "S&ynchronize Online..., |, Rebuild &Data Files..., &Backup..., &Restore..., |, E&xit";
        QTest::newRow("Edit") << "&Edit"
                              << "Cu&t, &Copy, &Paste";
        QTest::newRow("View")
            << "&View"
            << "&Song Manager... (Shift+F1), Set &Manager... (Shift+F2), "
               "&Team Member Manager... (Shift+F3), &Worship Team Manager... (Shift+F4), "
               "&Chord Manager... (Shift+F5), |, Navigation Bar [check], |, PowerPoint Viewer..., "
               "Media Player..., DVD Player..., Video Presentation Settings...";
        QTest::newRow("Reports")
            << "&Reports"
            << "Song &Reports..., &Songbook..., &Worship Team Reports..., &CCLI Report...";
        QTest::newRow("Setup")
            << "&Setup"
            << "&General Setup..., &Page Setup..., Printer &Setup..., Selection &Lists..., "
               "Presen&tation Setup...";
        QTest::newRow("Window") << "&Window"
                                << "&Cascade, C&lose, |";
        QTest::newRow("Help")
            << "&Help"
            << "&Contents..., &Tutorial, &Support, |, Sub&mit Support Ticket, &Cantora on the Web, |, "
               "Check for &New Version, &Diagnostics..., &About...";
    }
    // Data-driven: runs once per row of the _data slot above.
    void menusHaveTheirCaptionsShortcutsAndSeparators()
    {
        QFETCH(QString, menu);
        QFETCH(QString, items);
        QMenu *m = topMenu(*m_form, menu);
        // Reports the caption when topMenu finds nothing, instead of crashing on a null menu.
        QVERIFY2(m, qPrintable(menu));
        QCOMPARE(menuText(m), items);
    }

    void menuBarOrderAndCaption()
    {
        // Captions in menu-bar order, compared as a whole list, plus the window title.
        QStringList titles;
        for (QAction *a : m_form->menuBar()->actions())
            titles << a->text();
        QCOMPARE(
            titles, QStringList({ "&File", "&Edit", "&View", "&Reports", "&Setup", "&Window", "&Help" }));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Cantora"));
    }

    void toolBarGroupsAndNavigationBar()
    {
        // The toolbar is found by object name; its actions are listed with "|" for separators.
        auto *tools = m_form->findChild<QToolBar *>(QStringLiteral("toolBar"));
        QVERIFY(tools);
        QStringList order;
        for (QAction *a : tools->actions())
            order << (a->isSeparator() ? QStringLiteral("|") : a->text());
        QCOMPARE(order.join(QStringLiteral(", ")),
            QStringLiteral("&New Dataset..., &Open Dataset..., |, Cu&t, &Copy, &Paste, |, &Song Manager..., "
                           "Set &Manager..., &Team Member Manager..., &Worship Team Manager..., "
                           "&Chord Manager..., |, &Contents..."));
        // The toolbar holds the same QAction objects as the menus, so enabling or hiding a command
        // changes both places at once.
        QVERIFY(tools->actions().contains(m_form->commandAction(Command::NewDataset)));

        // The navigation bar docks on the left, has a heading label named navigationGroup and one
        // tool button per manager, listed in child order.
        QCOMPARE(m_form->dockWidgetArea(m_form->navigationBar()), Qt::LeftDockWidgetArea);
        auto *group = m_form->navigationBar()->findChild<QLabel *>(QStringLiteral("navigationGroup"));
        QVERIFY(group);
        QCOMPARE(group->text(), QStringLiteral("Managers"));
        QStringList links;
        for (QToolButton *b : m_form->navigationBar()->findChildren<QToolButton *>())
            links << b->text();
        QCOMPARE(links,
            QStringList(
                { "Worship Songs", "Worship Sets", "Team Members", "Worship Teams", "Guitar Chords" }));
    }

    void navigationBarToggleWritesTheSetting()
    {
        // Shown first, because isVisible is false for every child of a hidden window.
        m_form->show();
        QAction *nav = m_form->commandAction(Command::NavigationBar);
        QVERIFY(nav->isChecked());
        QVERIFY(m_form->navigationBar()->isVisible());
        // Each trigger flips the bar's visibility and writes hideNavigationBar immediately,
        // without waiting for the window to close.
        nav->trigger();
        QVERIFY(!m_form->navigationBar()->isVisible());
        QVERIFY(settings().general.hideNavigationBar);
        nav->trigger();
        QVERIFY(m_form->navigationBar()->isVisible());
        QVERIFY(!settings().general.hideNavigationBar);
    }

    void hiddenNavigationBarSettingIsApplied()
    {
        // The old form is destroyed before the setting changes, so the new form reads the hidden
        // state when it is built and shown.
        m_form.reset();
        settings().general.hideNavigationBar = true;
        m_form = std::make_unique<TMainForm>();
        m_form->show();
        QVERIFY(!m_form->navigationBar()->isVisible());
        QVERIFY(!m_form->commandAction(Command::NavigationBar)->isChecked());
    }

    void updateCommandsWithoutDataset()
    {
        // Reads the enabled state of a command's action; used for every command check in this
        // test.
        auto on = [this](Command c) { return m_form->commandAction(c)->isEnabled(); };
        // With no dataset the label shows the no-dataset text and the button its fixed caption.
        QCOMPARE(m_form->datasetLabel()->text(), QStringLiteral("<< No Dataset Opened >>"));
        QCOMPARE(m_form->datasetButton()->text(), QStringLiteral("Current Dataset:"));
        // The View and Reports menus are disabled as whole menus, while Setup and Help stay
        // enabled.
        QVERIFY(!topMenu(*m_form, "&View")->menuAction()->isEnabled());
        QVERIFY(!topMenu(*m_form, "&Reports")->menuAction()->isEnabled());
        // QVERIFY2 names the failing command by its caption.
        for (Command c : { Command::CloseDataset, Command::SaveDatasetAs, Command::RebuildDataFiles,
                 Command::ImportSongs, Command::SongManager, Command::Cut, Command::Copy, Command::Paste,
                 Command::Cascade, Command::CloseWindow })
            QVERIFY2(!on(c), qPrintable(m_form->commandAction(c)->text()));
        for (Command c : { Command::NewDataset, Command::OpenDataset, Command::Exit, Command::About,
                 Command::SubmitSupportTicket, Command::CantoraOnTheWeb })
            QVERIFY2(on(c), qPrintable(m_form->commandAction(c)->text()));
        QVERIFY(topMenu(*m_form, "&Setup")->menuAction()->isEnabled());
        QVERIFY(topMenu(*m_form, "&Help")->menuAction()->isEnabled());
    }

    void updateCommandsWithDataset()
    {
        // openDatasetIn sets the current dataset, which the label then shows.
        openDatasetIn(QStringLiteral("ds"));
        auto on = [this](Command c) { return m_form->commandAction(c)->isEnabled(); };
        QCOMPARE(m_form->datasetLabel()->text(), appGlobals().currentDataset);
        QVERIFY(topMenu(*m_form, "&View")->menuAction()->isEnabled());
        QVERIFY(topMenu(*m_form, "&Reports")->menuAction()->isEnabled());
        for (Command c : { Command::CloseDataset, Command::SaveDatasetAs, Command::RebuildDataFiles,
                 Command::ImportSongs, Command::CalculateUsage, Command::CcliReport, Command::SongReports,
                 Command::WorshipTeamReports })
            QVERIFY2(on(c), qPrintable(m_form->commandAction(c)->text()));
        // Commands that are not connected yet stay disabled.
        for (Command c : { Command::Backup, Command::Restore, Command::MergeSongs, Command::ExportSongs,
                 Command::SongManager, Command::CopyLyrics, Command::GeneralSetup, Command::Diagnostics,
                 Command::Contents, Command::Tutorial })
            QVERIFY2(!on(c), qPrintable(m_form->commandAction(c)->text()));
        // No child window yet.
        QVERIFY(!on(Command::Cut) && !on(Command::Cascade) && !on(Command::CloseWindow));
        // Adding a child alone changes nothing until UpdateCommands runs, which the test calls by
        // hand.
        standIn(m_form->mdiArea(), QStringLiteral("One"))->show();
        m_form->UpdateCommands();
        QVERIFY(on(Command::Cut) && on(Command::Copy) && on(Command::Cascade) && on(Command::CloseWindow));

        // Connecting a command makes it available; with the dataset closed it is off again.
        int runs = 0;
        // Installing a handler enables the command while a dataset is open, and triggering runs it
        // exactly once.
        m_form->setCommandHandler(Command::Backup, [&runs] { ++runs; });
        QVERIFY(on(Command::Backup));
        m_form->commandAction(Command::Backup)->trigger();
        QCOMPARE(runs, 1);
        // Closing through the command disables handler-backed and report commands again and brings
        // back the no-dataset label.
        m_form->commandAction(Command::CloseDataset)->trigger();
        QVERIFY(!datasetState().open);
        QVERIFY(!on(Command::Backup) && !on(Command::SongReports));
        QCOMPARE(m_form->datasetLabel()->text(), QStringLiteral("<< No Dataset Opened >>"));
    }

    void serviceHooksEnableTheirCommands()
    {
        // General Setup stays disabled and Synchronize Online hidden until their shell service
        // hooks are installed.
        QVERIFY(!m_form->commandAction(Command::GeneralSetup)->isEnabled());
        QVERIFY(!m_form->commandAction(Command::SynchronizeOnline)->isVisible());
        int setups = 0;
        shellServices().execGeneralSetup = [&setups](QWidget *) {
            ++setups;
            return true;
        };
        // Synchronize Online becomes visible once syncLibraryLoaded reports true;
        // displayMySQLSetup is installed alongside it.
        shellServices().syncLibraryLoaded = [] { return true; };
        shellServices().displayMySQLSetup = [](QWidget *, const QString &) {};
        // Hooks are read when UpdateCommands runs, so it is called after installing them.
        m_form->UpdateCommands();
        QVERIFY(m_form->commandAction(Command::GeneralSetup)->isEnabled());
        QVERIFY(m_form->commandAction(Command::SynchronizeOnline)->isVisible());
        // General Setup with a child window open reminds the user.
        standIn(m_form->mdiArea(), QStringLiteral("Child"))->show();
        // The hook runs once and returns true, and with a child window open exactly one reminder
        // message is recorded.
        m_form->commandAction(Command::GeneralSetup)->trigger();
        QCOMPARE(setups, 1);
        QCOMPARE(m_recorder->messages,
            QStringList({ "You may need to close and reopen manager windows for changes to take effect" }));
    }

    void mediaItemsFollowTheSetting()
    {
        // Media items are hidden while showMediaViewers is off, its starting value here.
        QVERIFY(!m_form->commandAction(Command::MediaPlayer)->isVisible());
        settings().general.showMediaViewers = true;
        m_form->UpdateCommands();
        for (Command c : { Command::PowerPointViewer, Command::MediaPlayer, Command::DvdPlayer,
                 Command::VideoPresentationSettings })
            QVERIFY(m_form->commandAction(c)->isVisible());

        // Switched off in General Setup: hidden as soon as it closes with OK.
        shellServices().execGeneralSetup = [](QWidget *) {
            // The hook changes the setting itself and returns true, as an OK in the dialog would;
            // the form re-applies visibility right after it returns.
            settings().general.showMediaViewers = false;
            return true;
        };
        // Refreshed so General Setup is enabled with the new hook before it is triggered.
        m_form->UpdateCommands();
        m_form->commandAction(Command::GeneralSetup)->trigger();
        QVERIFY(!m_form->commandAction(Command::MediaPlayer)->isVisible());
    }

    void pasteFollowsClipboardAndChildWindows()
    {
        // The clipboard has text, yet Paste stays off: it needs both clipboard text and an open
        // child window.
        QGuiApplication::clipboard()->setText(QStringLiteral("copied words"));
        QAction *paste = m_form->commandAction(Command::Paste);
        // updatePasteCommand checks at once rather than waiting for the timer.
        m_form->updatePasteCommand();
        QVERIFY(!paste->isEnabled()); // no child window
        standIn(m_form->mdiArea(), QStringLiteral("Child"))->show();
        // The 1-second timer notices by itself.
        QTRY_VERIFY_WITH_TIMEOUT(paste->isEnabled(), 2500);
        // Clearing the clipboard turns Paste off again even though the child is still open.
        QGuiApplication::clipboard()->clear();
        QTRY_VERIFY_WITH_TIMEOUT(!paste->isEnabled(), 2500);
    }

    void cutCopyPasteGoToTheFocusedControl()
    {
        openDatasetIn(QStringLiteral("ds"));
        m_form->show();
        // The window has to be exposed before it can be made active and give focus to a child
        // control.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QMdiSubWindow *child = standIn(m_form->mdiArea(), QStringLiteral("Child"));
        child->show();
        auto *edit = qobject_cast<QLineEdit *>(child->widget());
        edit->setText(QStringLiteral("Amazing Grace"));
        // Focus only reaches the line edit inside an active window; QTRY_COMPARE waits because
        // focus changes arrive through events.
        QApplication::setActiveWindow(m_form.get());
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        edit->selectAll();
        // Refreshed after the selection so Cut and Copy are enabled before they are triggered.
        m_form->UpdateCommands();
        // The commands act on the focused control: Copy puts "Amazing Grace" on the clipboard, Cut
        // empties the edit, and Paste puts the text back.
        m_form->commandAction(Command::Copy)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Amazing Grace"));
        m_form->commandAction(Command::Cut)->trigger();
        QCOMPARE(edit->text(), QString());
        // Paste is re-checked directly because the timer may not have run since Cut filled the
        // clipboard.
        m_form->updatePasteCommand();
        m_form->commandAction(Command::Paste)->trigger();
        QCOMPARE(edit->text(), QStringLiteral("Amazing Grace"));
    }

    void windowListShowsChildrenWithTheActiveChecked()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QApplication::setActiveWindow(m_form.get());
        QMdiSubWindow *a = standIn(m_form->mdiArea(), QStringLiteral("Songs"));
        QMdiSubWindow *b = standIn(m_form->mdiArea(), QStringLiteral("Sets"));
        a->show();
        b->show();
        // Sets is made active, so only the second entry should be checked; entries follow the
        // area's window order, with Songs first.
        m_form->mdiArea()->setActiveSubWindow(b);
        m_form->fillWindowList();
        QList<QAction *> list = m_form->windowListActions();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0]->text(), QStringLiteral("Songs"));
        QCOMPARE(list[1]->text(), QStringLiteral("Sets"));
        QVERIFY(!list[0]->isChecked());
        QVERIFY(list[1]->isChecked());
        // Triggering an entry activates its window.
        list[0]->trigger();
        QCOMPARE(m_form->mdiArea()->currentSubWindow(), a);
        // Filled again when the menu opens: no duplicates, the new active checked.
        emit m_form->windowMenu()->aboutToShow();
        list = m_form->windowListActions();
        QCOMPARE(list.size(), 2);
        QVERIFY(list[0]->isChecked());
        QVERIFY(m_form->windowMenu()->actions().contains(list[0]));
        // Close (Window menu) closes the active child.
        m_form->UpdateCommands();
        // Close acts on the active child, Songs after the trigger above; QTRY waits until its
        // removal shows in the list.
        m_form->commandAction(Command::CloseWindow)->trigger();
        QTRY_COMPARE(m_form->mdiArea()->subWindowList().size(), 1);
        // Cascade with a single child left must still run.
        m_form->commandAction(Command::Cascade)->trigger();
    }

    void cascadeShowsEveryTitleBar()
    {
        // Factories are installed first so showManager builds standIn windows.
        installStandInFactories();
        openDatasetIn(QStringLiteral("ds"));
        // Three children of 600 by 420 inside a 1000 by 700 window cannot sit side by side, so
        // cascading has to overlap them while leaving each title bar reachable.
        m_form->resize(1000, 700);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QApplication::setActiveWindow(m_form.get());
        QList<QMdiSubWindow *> windows;
        for (ManagerKind kind : { ManagerKind::Song, ManagerKind::Set, ManagerKind::TeamMember }) {
            // showManager returns the sub-window it created for that kind.
            QMdiSubWindow *w = m_form->showManager(kind);
            QVERIFY(w);
            // The manager's own picture in its title bar, not the toolkit's logo.
            QCOMPARE(w->windowIcon().cacheKey(),
                m_form
                    ->commandAction(kind == ManagerKind::Song ? Command::SongManager
                            : kind == ManagerKind::Set        ? Command::SetManager
                                                              : Command::TeamMemberManager)
                    ->icon()
                    .cacheKey());
            // The minimum size stops cascading from shrinking the windows to make room.
            w->setMinimumSize(560, 380);
            w->resize(600, 420);
            windows.append(w);
        }
        // The first one is active and in front, over the two others.
        m_form->mdiArea()->setActiveSubWindow(windows.first());
        // raise puts the first window on top of the stacking order as well as making it active.
        windows.first()->raise();
        m_form->commandAction(Command::Cascade)->trigger();
        QWidget *viewport = m_form->mdiArea()->viewport();
        // Each window's top-left must be inside the viewport, and a point at half its width, 6
        // pixels below its top, must belong to that window; a window stacked over that strip would
        // be hit instead.
        for (QMdiSubWindow *w : std::as_const(windows)) {
            const QRect r = w->geometry();
            QVERIFY(viewport->rect().contains(r.topLeft()));
            // A point on the title bar belongs to the window itself.
            QWidget *hit = viewport->childAt(r.topLeft() + QPoint(r.width() / 2, 6));
            // childAt returns the deepest widget at that point, so the loop climbs to the nearest
            // QMdiSubWindow.
            while (hit && !qobject_cast<QMdiSubWindow *>(hit))
                hit = hit->parentWidget();
            QCOMPARE(hit, w);
        }
        // After cascading, the first window is still current and last in StackingOrder, which is
        // the topmost position.
        QCOMPARE(m_form->mdiArea()->currentSubWindow(), windows.first());
        QCOMPARE(m_form->mdiArea()->subWindowList(QMdiArea::StackingOrder).last(), windows.first());
    }

    void closeAndReopenManagers()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QApplication::setActiveWindow(m_form.get());
        installStandInFactories();
        openDatasetIn(QStringLiteral("ds"));
        QVERIFY(m_form->commandAction(Command::SongManager)->isEnabled());
        // Song and then Set managers are opened; the second Song trigger below creates no new
        // window.
        m_form->commandAction(Command::SongManager)->trigger();
        m_form->commandAction(Command::SetManager)->trigger();
        // Choosing it twice leaves one, brought to the front.
        m_form->commandAction(Command::SongManager)->trigger();
        QCOMPARE(m_created.value(QStringLiteral("Song")), 1);
        QCOMPARE(m_form->mdiArea()->currentSubWindow(), m_form->managerWindow(ManagerKind::Song));
        // Set is activated again so it is in front when the dataset closes.
        m_form->commandAction(Command::SetManager)->trigger();

        // Closing the dataset closes every manager and records which were open and which was
        // active.
        CloseDataset();
        QVERIFY(!m_form->managerWindow(ManagerKind::Song));
        QVERIFY(!m_form->managerWindow(ManagerKind::Set));
        QVERIFY(m_form->mdiArea()->subWindowList().isEmpty());
        const Settings::Managers &m = settings().managers;
        QVERIFY(m.song && m.set && !m.teamMember && !m.worshipTeam && !m.chord);
        // Active 2 is the Set Manager, the same code as the Set row in closeManagersCodes.
        QCOMPARE(m.active, 2);
        // Written to KL.INI by the close.
        IniFile ini;
        // The record is also written to the settings file at settingsPath, so it survives a
        // restart.
        QVERIFY(ini.load(appGlobals().settingsPath).ok());
        QCOMPARE(ini.readInteger("Managers", "Active", -1), 2);
        QVERIFY(ini.readBool("Managers", "Song", false));

        // Opening again (as the next start does) reopens both, the Set Manager in front.
        appGlobals().currentDataset = m_home->path() + QStringLiteral("/ds");
        QVERIFY(OpenDataset().ok());
        QVERIFY(m_form->managerWindow(ManagerKind::Song));
        QVERIFY(m_form->managerWindow(ManagerKind::Set));
        QCOMPARE(m_form->mdiArea()->currentSubWindow(), m_form->managerWindow(ManagerKind::Set));
        // A count of 2 shows the reopen built a new Song window through the factory.
        QCOMPARE(m_created.value(QStringLiteral("Song")), 2);
    }

    void closeManagersCodes_data()
    {
        // Each row names the window active at close and the code expected afterwards: 1 to 5 for
        // the five managers, the preset 4 kept when another child is active, and 0 when no child
        // is open.
        QTest::addColumn<QString>("front");
        QTest::addColumn<int>("code");
        QTest::newRow("Song") << "Song" << 1;
        QTest::newRow("Set") << "Set" << 2;
        QTest::newRow("Team Member") << "TeamMember" << 3;
        QTest::newRow("Chord") << "Chord" << 4;
        QTest::newRow("Worship Team") << "WorshipTeam" << 5;
        QTest::newRow("other child keeps the code") << "Other" << 4;
        QTest::newRow("no child") << "" << 0;
    }
    void closeManagersCodes()
    {
        QFETCH(QString, front);
        QFETCH(int, code);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QApplication::setActiveWindow(m_form.get());
        installStandInFactories();
        openDatasetIn(QStringLiteral("ds"));
        // Preset to 4 so the Other row can show that the value is left unchanged.
        settings().managers.active = 4;
        const std::pair<QString, ManagerKind> kinds[] = { { "Song", ManagerKind::Song },
            { "Set", ManagerKind::Set }, { "TeamMember", ManagerKind::TeamMember },
            { "Chord", ManagerKind::Chord }, { "WorshipTeam", ManagerKind::WorshipTeam } };
        if (!front.isEmpty()) {
            // All five managers are opened in array order, then a non-manager child, so the active
            // window is chosen explicitly below.
            for (const auto &[name, kind] : kinds)
                m_form->showManager(kind);
            QMdiSubWindow *other = standIn(m_form->mdiArea(), QStringLiteral("Report"));
            other->show();
            for (const auto &[name, kind] : kinds)
                if (name == front)
                    m_form->mdiArea()->setActiveSubWindow(m_form->managerWindow(kind));
            if (front == QLatin1String("Other"))
                m_form->mdiArea()->setActiveSubWindow(other);
        }
        // CloseManagers closes every manager and sets the active code from the window that was
        // active.
        m_form->CloseManagers();
        QCOMPARE(settings().managers.active, code);
        for (const auto &[name, kind] : kinds)
            QVERIFY(!m_form->managerWindow(kind));
        if (!front.isEmpty()) {
            // The closing order is Song, Set, Team Member, Worship Team, Chord.
            QCOMPARE(m_closeOrder, QStringList({ "Song", "Set", "TeamMember", "WorshipTeam", "Chord" }));
            // Managers that were open are recorded as open after the close.
            QVERIFY(settings().managers.song && settings().managers.chord && settings().managers.worshipTeam);
        }
    }

    void shiftFlagSkipsReopening()
    {
        installStandInFactories();
        settings().managers.song = true;
        // Song is remembered as open and active, code 1.
        settings().managers.active = 1;
        // With the flag set, opening the dataset leaves the remembered manager closed.
        datasetState().skipReopenManagers = true;
        openDatasetIn(QStringLiteral("ds"));
        QVERIFY(datasetState().open);
        QVERIFY(!m_form->managerWindow(ManagerKind::Song));
        // Without the flag the remembered manager comes back.
        CloseDataset();
        // Set again so the reopen below does not depend on what CloseDataset recorded with no
        // manager open.
        settings().managers.song = true;
        datasetState().skipReopenManagers = false;
        appGlobals().currentDataset = m_home->path() + QStringLiteral("/ds");
        QVERIFY(OpenDataset().ok());
        QVERIFY(m_form->managerWindow(ManagerKind::Song));
    }

    void firstShowingRecordsShiftAndStarts()
    {
        // Start choices switched off: the current dataset opens directly.
        settings().general.showStartChoices = false;
        // newFolder gives an empty folder, which opens as a dataset just as openDatasetIn relies
        // on.
        appGlobals().currentDataset = m_home->newFolder(QStringLiteral("start"));
        // Set beforehand, so a false value afterwards proves the first showing overwrote it.
        datasetState().skipReopenManagers = true;
        m_form->show();
        // QTRY waits because the dataset opens through the event loop after show returns.
        QTRY_VERIFY(datasetState().open);
        QVERIFY(!datasetState().skipReopenManagers); // Shift is not down in the test
        // The path is kept as given, without a trailing delimiter.
        QCOMPARE(appGlobals().currentDataset, m_home->path() + QStringLiteral("/start"));
    }

    void startChoicesDialogTexts()
    {
        // A true second argument leaves dontShowAgain unchecked and false checks it, so the box
        // shows the inverse of the setting.
        TStartChoicesForm form(QStringLiteral("/data/church"), true);
        QCOMPARE(form.windowTitle(), QStringLiteral("Cantora"));
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("productName"))->text(), QStringLiteral("Cantora"));
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("currentFolder"))->text(),
            QStringLiteral("/data/church"));
        QStringList radios;
        // Radio buttons in child order; choice 0 is the first, which is preselected.
        for (QRadioButton *r : form.findChildren<QRadioButton *>())
            radios << r->text();
        QCOMPARE(radios,
            QStringList({ "Open the current dataset", "Open the Sample dataset",
                "Open a dataset in another location", "Close the program" }));
        // The group box title keeps its trailing space.
        QCOMPARE(form.findChild<QGroupBox *>()->title(), QStringLiteral("Would you like to "));
        QCOMPARE(form.choice(), 0);
        QVERIFY(!form.dontShowAgain());
        QCOMPARE(form.helpButton()->text(), QStringLiteral("&Help"));
        QVERIFY(!form.helpButton()->isEnabled()); // no help window yet
        TStartChoicesForm off(QStringLiteral("/x"), false);
        QVERIFY(off.dontShowAgain());

        int topic = -1;
        // The hook is read when a form is built: the form above stays disabled, while one built
        // now enables Help and passes topic 60.
        shellServices().showHelpTopic = [&topic](int t, QWidget *) { topic = t; };
        TStartChoicesForm withHelp(QStringLiteral("/x"), true);
        QVERIFY(withHelp.helpButton()->isEnabled());
        withHelp.helpButton()->click();
        QCOMPARE(topic, 60);
    }

    void startChoicesAreCarriedOut_data()
    {
        // Each of the four choices gets a row; only the sample row ticks the "don't show again"
        // box.
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("dontShow");
        QTest::newRow("0 current") << 0 << false;
        QTest::newRow("1 sample") << 1 << true;
        QTest::newRow("2 other") << 2 << false;
        QTest::newRow("3 close") << 3 << false;
    }
    void startChoicesAreCarriedOut()
    {
        QFETCH(int, choice);
        QFETCH(bool, dontShow);
        const QString current = m_home->newFolder(QStringLiteral("current"));
        const QString other = m_home->newFolder(QStringLiteral("other"));
        appGlobals().currentDataset = current;
        // Start choices on, so runStartChoices shows the dialog and acts on its answer.
        settings().general.showStartChoices = true;
        QString openDialogStart;
        // The runner picks the row's choice on the start dialog and, for choice 2, records where
        // the open dialog starts, then opens other.
        setDialogRunner([&](QDialog *d) {
            if (auto *start = qobject_cast<TStartChoicesForm *>(d)) {
                start->setChoice(choice);
                start->setDontShowAgain(dontShow);
                return int(QDialog::Accepted);
            }
            if (auto *open = qobject_cast<TOpenDataSetForm *>(d)) {
                openDialogStart = open->folderEdit()->folder();
                open->folderEdit()->setFolder(other);
                open->okButton()->click();
                // The result after clicking OK is Accepted only if the folder passed the dialog's
                // check.
                return open->result();
            }
            return int(QDialog::Rejected);
        });
        m_form->show();
        m_form->runStartChoices();
        // showStartChoices is stored as the inverse of the box that was ticked.
        QCOMPARE(settings().general.showStartChoices, !dontShow);
        switch (choice) {
        case 0:
            QVERIFY(datasetState().open);
            QCOMPARE(appGlobals().currentDataset, current);
            break;
        case 1:
            QVERIFY(datasetState().open);
            // The sample choice opens the sample folder, stored without its trailing delimiter.
            QCOMPARE(appGlobals().currentDataset, WithoutTrailingDelimiter(SampleDatasetFolder()));
            break;
        case 2:
            QCOMPARE(openDialogStart, QString()); // cleared; none closed before
            QVERIFY(datasetState().open);
            QCOMPARE(appGlobals().currentDataset, other);
            break;
        case 3:
            // Closing the program leaves no dataset, hides the form and still writes the settings
            // file.
            QVERIFY(!datasetState().open);
            QVERIFY(!m_form->isVisible());
            QVERIFY(QFile::exists(appGlobals().settingsPath));
            break;
        }
    }

    void newDatasetDialog()
    {
        // An empty callback is enough to build the form and read its controls.
        TNewDataSetForm form(QStringLiteral("/start"), {});
        QCOMPARE(form.windowTitle(), QStringLiteral("New Dataset"));
        QCOMPARE(form.rootEdit()->folder(), QStringLiteral("/start"));
        QStringList buttons;
        for (QPushButton *b : form.findChildren<QPushButton *>())
            buttons << b->text();
        // Sorted, since findChildren order need not match the layout.
        buttons.sort();
        QCOMPARE(buttons, QStringList({ "Cancel", "Help", "OK" }));
        QStringList labels;
        for (QLabel *l : form.findChildren<QLabel *>())
            labels << l->text();
        QVERIFY(labels.contains("Root Folder") && labels.contains("New Folder Name"));
    }

    void newDatasetCommandChecksAndCreates()
    {
        // The root exists, but the first attempt below points at a missing subfolder.
        const QString root = m_home->newFolder(QStringLiteral("root"));
        int shown = 0;
        setDialogRunner([&](QDialog *d) {
            auto *form = qobject_cast<TNewDataSetForm *>(d);
            if (!form)
                return int(QDialog::Rejected);
            ++shown;
            // A missing root makes OK show "Root folder does not exist" and keeps the dialog open,
            // so its result is not Accepted.
            form->rootEdit()->setFolder(root + QStringLiteral("/missing"));
            form->nameEdit()->setText(QStringLiteral("Church"));
            form->okButton()->click();
            if (form->result() == QDialog::Accepted)
                return int(QDialog::Accepted); // should have stayed open
            // With a trailing slash the dataset still ends up at root/Church, so the delimiter is
            // not doubled.
            form->rootEdit()->setFolder(root + QStringLiteral("/"));
            form->okButton()->click();
            return form->result();
        });
        m_form->commandAction(Command::NewDataset)->trigger();
        // Shown once: after the error the same dialog stays open rather than a new one appearing.
        QCOMPARE(shown, 1);
        QCOMPARE(m_recorder->messages, QStringList({ "Root folder does not exist" }));
        QVERIFY(datasetState().open);
        QCOMPARE(appGlobals().currentDataset, root + QStringLiteral("/Church"));
        // The new dataset folder gets its KLData.ini.
        QVERIFY(QFile::exists(root + QStringLiteral("/Church/KLData.ini")));
    }

    void openDatasetCommandChecksAndOpens()
    {
        // "first" is open, so the open dialog starts from its path.
        const QString before = openDatasetIn(QStringLiteral("first"));
        const QString target = m_home->newFolder(QStringLiteral("second"));
        QString startFolder;
        bool stayedOpen = false;
        setDialogRunner([&](QDialog *d) {
            auto *form = qobject_cast<TOpenDataSetForm *>(d);
            if (!form)
                return int(QDialog::Rejected);
            startFolder = form->folderEdit()->folder();
            // The default button fills in the program's default data folder without trailing
            // delimiter; on a mismatch the runner rejects and the later checks fail.
            form->defaultButton()->click();
            const QString programDefault = form->folderEdit()->folder();
            if (programDefault != WithoutTrailingDelimiter(appGlobals().defaultDataFolder))
                return int(QDialog::Rejected);
            // A folder that does not exist gives "Folder does not exist" and keeps the dialog
            // open.
            form->folderEdit()->setFolder(m_home->path() + QStringLiteral("/nowhere"));
            form->okButton()->click();
            stayedOpen = form->result() != QDialog::Accepted;
            form->folderEdit()->setFolder(target);
            form->okButton()->click();
            return form->result();
        });
        m_form->commandAction(Command::OpenDataset)->trigger();
        QCOMPARE(startFolder, before);
        QVERIFY(stayedOpen);
        QCOMPARE(m_recorder->messages, QStringList({ "Folder does not exist" }));
        QVERIFY(datasetState().open);
        QCOMPARE(appGlobals().currentDataset, target);
        // Opening another dataset remembers the one it replaced.
        QCOMPARE(appGlobals().previousDataset, before);
        // With none open the field starts with the previous dataset.
        CloseDataset();
        setDialogRunner([&](QDialog *d) {
            // Only the open dialog is expected at this point, so the cast is unchecked.
            startFolder = static_cast<TOpenDataSetForm *>(d)->folderEdit()->folder();
            return int(QDialog::Rejected);
        });
        // With no dataset open, the field starts from previousDataset, which is now target.
        m_form->openDatasetCommand();
        QCOMPARE(startFolder, target);
    }

    void saveDatasetAsChecksAndSwitches()
    {
        const QString source = openDatasetIn(QStringLiteral("source"));
        const QString occupied = m_home->newFolder(QStringLiteral("occupied"));
        // An empty KLSongs.dat is enough for the folder to count as holding dataset files.
        QFile songs(occupied + QStringLiteral("/KLSongs.dat"));
        QVERIFY(songs.open(QIODevice::WriteOnly));
        songs.close();
        const QString target = m_home->path() + QStringLiteral("/copy");
        QStringList steps;
        setDialogRunner([&](QDialog *d) {
            auto *form = qobject_cast<TSaveDatasetForm *>(d);
            if (!form)
                return int(QDialog::Rejected);
            // Records the title and the starting folder, which is the current dataset.
            steps << form->windowTitle() << form->folder();
            form->okButton()->click(); // same folder
            // Result 0 while the dialog is still open: OK on the current folder was refused.
            steps << QString::number(form->result());
            form->folderEdit()->setFolder(occupied);
            // The confirmation for the occupied folder is answered No, so the dialog stays open
            // again.
            m_recorder->confirmAnswer = false;
            form->okButton()->click(); // asks; No keeps it open
            steps << QString::number(form->result());
            form->folderEdit()->setFolder(target);
            form->okButton()->click();
            return form->result();
        });
        m_form->commandAction(Command::SaveDatasetAs)->trigger();
        QCOMPARE(steps, QStringList({ "Save Dataset As", source, "0", "0" }));
        QCOMPARE(m_recorder->messages,
            QStringList({ "You cannot save the dataset to the same folder as the current dataset",
                "There appears to be dataset files in the selected folder.\n"
                "Are you sure you want to save here?" }));
        // Saving switches to the new copy, which gets its own KLData.ini.
        QVERIFY(datasetState().open);
        QCOMPARE(appGlobals().currentDataset, target);
        QVERIFY(QFile::exists(target + QStringLiteral("/KLData.ini")));
    }

    void datasetDialogHelpOpensTopic105()
    {
        int topic = -1;
        shellServices().showHelpTopic = [&topic](int t, QWidget *) { topic = t; };
        // Empty folders and callbacks suffice; each dataset form's Help button passes topic 105.
        TOpenDataSetForm open(QString(), {});
        QVERIFY(open.helpButton()->isEnabled());
        open.helpButton()->click();
        QCOMPARE(topic, 105);
        topic = -1;
        TSaveDatasetForm save(QString(), {});
        save.helpButton()->click();
        QCOMPARE(topic, 105);
        topic = -1;
        TNewDataSetForm created(QString(), {});
        created.helpButton()->click();
        QCOMPARE(topic, 105);
    }

    void copyFailureClosesTheDialogAsCancelled()
    {
        // The copy callback returns an error Status, so OK shows its message, rejects the dialog
        // and hides it.
        TSaveDatasetForm form(QStringLiteral("/a"), [](const QString &) {
            return Status(Error(Error::Code::File, QStringLiteral("Unable to save dataset to new location")));
        });
        form.show();
        form.okButton()->click();
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(!form.isVisible());
        QCOMPARE(m_recorder->messages, QStringList({ "Unable to save dataset to new location" }));
    }

    void rebuildRunsWithItsWindow()
    {
        installStandInFactories();
        openDatasetIn(QStringLiteral("ds"));
        m_form->showManager(ManagerKind::Song);
        // Rebuilding closes the open manager first and does not reopen it afterwards.
        m_form->commandAction(Command::RebuildDataFiles)->trigger();
        QVERIFY(!m_form->managerWindow(ManagerKind::Song)); // closed first, not reopened
        // The rebuild window carries the object name TRebuildForm; finding none means it was
        // deleted after the run.
        QVERIFY(m_form->findChildren<QDialog *>(QStringLiteral("TRebuildForm")).isEmpty()); // freed
        // The user is told that it is done.
        QCOMPARE(m_recorder->messages, QStringList({ "The data files have been rebuilt." }));
        m_recorder->messages.clear();
        // Without a dataset the error is shown and the window is freed too.
        CloseDataset();
        // Called directly because the Rebuild action is disabled without a dataset, as
        // updateCommandsWithoutDataset checks.
        m_form->rebuildDataFilesCommand();
        QCOMPARE(m_recorder->messages, QStringList({ "No dataset is open" }));
        QVERIFY(m_form->findChildren<QDialog *>(QStringLiteral("TRebuildForm")).isEmpty());
    }

    void listReportCommandsOpenModalWindows_data()
    {
        // The command is stored as an int in the row and cast back to Command when triggered.
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("window");
        QTest::newRow("songs") << int(Command::SongReports) << "TSongReportForm";
        QTest::newRow("team") << int(Command::WorshipTeamReports) << "TTeamReportForm";
    }
    void listReportCommandsOpenModalWindows()
    {
        QFETCH(int, command);
        QFETCH(QString, window);
        openDatasetIn(QStringLiteral("ds"));
        QString seen;
        // The callback receives the next modal window, checks its name and parent, and closes it
        // so the trigger can return.
        onNextModal([&seen, this](QWidget *modal) {
            seen = modal->objectName();
            QCOMPARE(modal->parentWidget(), m_form.get());
            modal->close();
        });
        m_form->commandAction(Command(command))->trigger();
        QCOMPARE(seen, window);
    }

    void datasetFolderButton()
    {
        UrlRecorder recorder;
        // File URLs go to the recorder's open slot instead of the desktop.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
        // With no dataset, clicking only shows the message and opens nothing.
        m_form->datasetButton()->click();
        QCOMPARE(m_recorder->messages, QStringList({ "Cannot find dataset folder!" }));
        const QString folder = openDatasetIn(QStringLiteral("ds"));
        m_form->datasetButton()->click();
        // Unset before comparing, so a failing check cannot leave the handler installed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(recorder.urls, QList<QUrl>({ QUrl::fromLocalFile(folder) }));
    }

    void webPagesOpenFromDefaults()
    {
        UrlRecorder recorder;
        // Both commands open addresses read from the copied defaults file, recorded in trigger
        // order.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
        m_form->commandAction(Command::SubmitSupportTicket)->trigger();
        m_form->commandAction(Command::CantoraOnTheWeb)->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(recorder.urls,
            QList<QUrl>({ QUrl(QStringLiteral("https://www.cantora.example/support/")),
                QUrl(QStringLiteral("https://www.cantora.example/")) }));
        QVERIFY(m_recorder->messages.isEmpty());
        // No address: the browser message.
        QFile::remove(m_program + QStringLiteral("/defaults.ini"));
        m_form->commandAction(Command::CantoraOnTheWeb)->trigger();
        QCOMPARE(m_recorder->messages, QStringList({ "No web browser installed!" }));
    }

    void aboutShowsTheSplashModally()
    {
        bool seen = false;
        // The runner checks that the About command shows a modal splash parented to the form with
        // the program version.
        setDialogRunner([&](QDialog *d) {
            auto *splash = qobject_cast<TSplashForm *>(d);
            seen = splash && splash->isModal() && splash->parentWidget() == m_form.get()
                && splash->versionText() == QStringLiteral("Version ") + appGlobals().programVersion;
            return int(QDialog::Accepted);
        });
        m_form->commandAction(Command::About)->trigger();
        QVERIFY(seen);
    }

    void splashStaysAtLeastFourSecondsFakeClock()
    {
        // An injected clock: the first function reads the time and the second sleeps.
        qint64 now = 10'000;
        qint64 slept = 0;
        TSplashForm splash;
        splash.setClock([&now] { return now; },
            [&](qint64 ms) {
                // A sleep may end early; the splash must wait again.
                const qint64 step = qMax<qint64>(1, ms / 2);
                now += step;
                slept += step;
            });
        QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        splash.showSplash();
        // shownAt takes its time from the injected clock.
        QCOMPARE(splash.shownAt(), 10'000);
        now += 1'500; // the main window was ready sooner
        // Shown at 10,000 and hidden at 11,500, so hideSplash keeps sleeping until now is at least
        // 14,000, four seconds after shownAt.
        splash.hideSplash();
        QVERIFY(now >= 14'000);
        QVERIFY(!splash.isVisible());
        // Only sleeps moved the clock after 11,500, so the total slept equals now minus 11,500.
        QCOMPARE(slept, now - 11'500);
        // Already past the minimum: no wait at all.
        splash.showSplash();
        // 5,000 ms after showing is already past the four seconds.
        now += 5'000;
        const qint64 before = slept;
        splash.hideSplash();
        QCOMPARE(slept, before);
    }

    void splashStaysAtLeastFourSecondsRealClock()
    {
        // Without setClock the splash uses real time, so showing and hiding at once still takes
        // four seconds.
        TSplashForm splash;
        QElapsedTimer timer;
        timer.start();
        splash.showSplash();
        splash.hideSplash();
        QVERIFY2(timer.elapsed() >= 4000, qPrintable(QString::number(timer.elapsed())));
    }

    void splashPictureHasNameAndVersion()
    {
        // drawPicture is static and builds the picture from a name and a version text.
        const QPixmap picture
            = TSplashForm::drawPicture(QStringLiteral("Cantora"), QStringLiteral("Version 4.6.2.1"));
        QVERIFY(picture.width() >= 400 && picture.height() >= 250);
        TSplashForm splash;
        // The splash is sized to the same dimensions as the picture.
        QCOMPARE(splash.size(), picture.size());
        QCOMPARE(splash.versionText(), QStringLiteral("Version ") + appGlobals().programVersion);
    }

    void placementKeeperRoundTrip()
    {
        QSettings::setPath(
            QSettings::NativeFormat, QSettings::UserScope, m_home->path() + QStringLiteral("/config"));
        {
            QWidget w;
            // Given with the registry key prefix, key() returns the name without it; later keepers
            // use the plain name.
            TWindowPlacement keeper(&w, appGlobals().registryKey + QStringLiteral("TestWindow"));
            QCOMPARE(keeper.key(), QStringLiteral("TestWindow"));
            w.setGeometry(120, 80, 640, 420);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // Saved while the window is shown, so the exposed geometry is what gets written.
            keeper.save();
        }
        // Reads the same QSettings store the keeper writes to, under the TestWindow group.
        QSettings store(QStringLiteral("Orvando Technologies"), QStringLiteral("Cantora"));
        store.beginGroup(QStringLiteral("TestWindow"));
        // A suffix of the primary screen size, such as "(1920x1080)", marks entries that apply to
        // that screen size only.
        const QString suffix = QStringLiteral("(%1x%2)")
                                   .arg(QGuiApplication::primaryScreen()->size().width())
                                   .arg(QGuiApplication::primaryScreen()->size().height());
        // NormPos is left, top, right, bottom: 120 + 640 = 760 and 80 + 420 = 500.
        QCOMPARE(store.value("NormPos").toString(), QStringLiteral("120,80,760,500"));
        QCOMPARE(store.value("NormPos" + suffix).toString(), QStringLiteral("120,80,760,500"));
        QCOMPARE(store.value("MinMaxPos" + suffix).toString(), QStringLiteral("-1,-1,-1,-1"));
        QCOMPARE(store.value("ShowCmd").toString(), QStringLiteral("1"));
        QCOMPARE(store.value("Flags").toString(), QStringLiteral("0"));
        // The stored pixel density must be a positive number.
        QVERIFY(store.value("PixelsPerInch").toString().toInt() > 0);
        // The per-screen value wins over the plain one.
        store.setValue("NormPos", QStringLiteral("1,1,101,101"));
        // The changed ShowCmd makes restore maximize the window, as checked below.
        store.setValue("ShowCmd", QStringLiteral("3"));
        store.endGroup();
        store.sync();
        {
            QWidget w;
            TWindowPlacement keeper(&w, QStringLiteral("TestWindow"));
            keeper.setActive(false);
            QVERIFY(keeper.restore());
            QCOMPARE(w.geometry(), QRect(120, 80, 640, 420));
            QVERIFY(w.windowState().testFlag(Qt::WindowMaximized));
        }
        // Another pixel density: nothing is applied.
        store.beginGroup(QStringLiteral("TestWindow"));
        // A density of 1 does not match the screen, so restore returns false and leaves the
        // geometry as set.
        store.setValue("PixelsPerInch", QStringLiteral("1"));
        store.endGroup();
        store.sync();
        {
            QWidget w;
            w.setGeometry(5, 5, 300, 200);
            TWindowPlacement keeper(&w, QStringLiteral("TestWindow"));
            keeper.setActive(false);
            QVERIFY(!keeper.restore());
            QCOMPARE(w.geometry(), QRect(5, 5, 300, 200));
        }
        // Nothing stored: nothing applied.
        QWidget fresh;
        // A key that was never saved: restore reports false.
        TWindowPlacement none(&fresh, QStringLiteral("NeverSaved"));
        none.setActive(false);
        QVERIFY(!none.restore());
    }

    void mainWindowSavesItsPlacementOnClose()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // Geometry is set after showing, and close saves it: 40 + 900 = 940 and 30 + 600 = 630.
        m_form->setGeometry(40, 30, 900, 600);
        m_form->close();
        QSettings store(QStringLiteral("Orvando Technologies"), QStringLiteral("Cantora"));
        QCOMPARE(store.value("MainWindow/NormPos").toString(), QStringLiteral("40,30,940,630"));
        m_form.reset();
        // A new form applies the saved placement when constructed.
        m_form = std::make_unique<TMainForm>();
        QCOMPARE(m_form->geometry(), QRect(40, 30, 900, 600));
    }

private:
    // Opens a fresh dataset in folder name of the test home; gives its path.
    QString openDatasetIn(const QString &name)
    {
        // newFolder then OpenDatasetFolder; a failure only warns, so the test goes on and its own
        // checks report it.
        const QString folder = m_home->newFolder(name);
        const Status s = OpenDatasetFolder(folder);
        if (!s.ok())
            qWarning() << s.message();
        return folder;
    }

    void installStandInFactories()
    {
        // The same name and kind pairs as in closeManagersCodes; the names are the keys of
        // m_created and m_closeOrder.
        const std::pair<QString, ManagerKind> kinds[] = { { "Song", ManagerKind::Song },
            { "Set", ManagerKind::Set }, { "TeamMember", ManagerKind::TeamMember },
            { "Chord", ManagerKind::Chord }, { "WorshipTeam", ManagerKind::WorshipTeam } };
        for (const auto &[name, kind] : kinds) {
            // Copied into a plain variable so the lambda can capture it by value.
            const QString n = name;
            m_form->setManagerFactory(kind, [this, n](QMdiArea *area) {
                // Counts each creation per kind, so tests can tell a reuse from a new window.
                m_created[n] += 1;
                QMdiSubWindow *w = standIn(area, n + QStringLiteral(" Manager"));
                // The name is appended when the window is destroyed, which gives the closing
                // order; this as context drops the connection if the test object goes away first.
                connect(w, &QObject::destroyed, this, [this, n] { m_closeOrder << n; });
                return w;
            });
        }
    }

    // Owns the temporary home for one test, released last in cleanup.
    std::unique_ptr<TestHome> m_home;
    // The database module, alive from before the form is built until after it is gone.
    std::unique_ptr<TdmDatabase> m_dm;
    // The main form under test, rebuilt by some tests to check what it reads at construction.
    std::unique_ptr<TMainForm> m_form;
    // Path of the program folder that holds the copied defaults.ini.
    QString m_program;
    std::unique_ptr<MessageRecorder> m_recorder;
    // Windows created per manager name; cleared in init.
    QMap<QString, int> m_created;
    // Manager names in the order their windows were destroyed; cleared in init.
    QStringList m_closeOrder;
};

// QTEST_MAIN creates the application and runs every test; the moc include is needed because the
// Q_OBJECT classes are declared in this file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
