/*
 * Qt Test suite for the record-manager framework that the program's managers share. TTestForm is a
 * small manager over the chord table that records every framework hook it receives.
 * TestManagerFramework opens it against a fresh dataset for each test, then drives toolbar
 * actions, keys and dialogs and checks the table, the stored rows and the hook log. Every test
 * starts from init(), which creates a new DatasetFixture seeded with chords A to E and installs
 * handlers: messages go to m_messages, confirmations are answered from m_answer, and each test
 * installs its own dialog runner to stand in for a user. The later tests open the real main window
 * with all five shipped managers to check whole-window behaviour, and cleanup() removes the
 * handlers again.
 */
#include "ui/framework/accesskeys.h"
#include "ui/framework/browseform.h"
#include "ui/framework/findform.h"
#include "ui/framework/searchform.h"
#include "ui/framework/tablemodel.h"
#include "ui/framework/vfbaseentry2.h"
#include "ui/chords/chordsform.h"
#include "ui/sets/setform.h"
#include "ui/songs/songform.h"
#include "ui/teams/teammembermanager.h"
#include "ui/teams/worshipteammanager.h"
#include "ui/framework/vffilterdialog.h"
#include "ui/framework/filtereditor.h"

#include "core/framework/filtercondition.h"
#include "core/shell/appglobals.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"
#include "core/storage/sampledataset.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellservices.h"
#include "ui/teams/teammanagers.h"

#include "support/datasetfixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <memory>

using engine::Table;

// A manager over the chord table that records what the framework asks of it.
class TTestForm : public TVFBaseEntry2
{
public:
    // Selects how many sort captions IndexCaption reports: CHORD and UPDATED, only CHORD, or none.
    // sortListFollowsIndexCaptions uses this to check the sort list's count and whether it is
    // enabled.
    enum class Captions { Two, One, None };

    explicit TTestForm(Captions captions = Captions::Two)
        : m_captions(captions)
    {
        setWindowTitle("Test Manager");
        setDefaultIndex("CHORD");
        setHelpTopic(260);
        // The factory's result wrapper is dereferenced to reach its table, and ownership of that
        // table moves into the form as its data set.
        auto table = dmChords()->NewChordsTable();
        setDataSet(std::move(*table));
        name = new QLineEdit(this);
        name->setObjectName("name");
        setCentralWidget(name);
        // Binds the edit to the CHORD field, so the tests can read name->text() to see whether the
        // controls follow the cursor.
        bindLineEdit(name, "CHORD");
    }

    // An empty caption leaves an index out of the sort list. With Captions::One, "CHORD" gives
    // "Chord Name" while "UPDATED" falls through to the last return, so the list holds one item.
    QString IndexCaption(const QString &index) const override
    {
        if (m_captions == Captions::None)
            return QString();
        if (index == "CHORD")
            return "Chord Name";
        if (index == "UPDATED" && m_captions == Captions::Two)
            return "Updated";
        return QString();
    }
    // Logs the call, then refuses with the message the tests later expect, both in m_messages and
    // inside the close-time question.
    Status BeforePostRecord() override
    {
        calls << "BeforePost";
        return refusePost ? Status(Error(Error::Code::Refused, "A chord needs a name")) : Status();
    }
    Status AfterPostRecord() override
    {
        calls << "AfterPost";
        return Status();
    }
    // The delete hooks only log, so the tests can check that neither runs when the delete prompt
    // is answered No.
    void BeforeDeleteRecord() override { calls << "BeforeDelete"; }
    void AfterDeleteRecord() override { calls << "AfterDelete"; }
    // Keeps the grid the framework passes in, so browseWindowSharesTheCursor can check that it is
    // the browse window's own grid.
    void SetupBrowseGrid(QTableView *grid) override { setupGrid = grid; }
    // Each call gives a new chords table, separate from the form's data set.
    std::unique_ptr<Table> NewReaderTable() override { return std::move(*dmChords()->NewChordsTable()); }

    // Public so the tests can type into the bound field and read it back.
    QLineEdit *name = nullptr;
    // Hook names in call order, appended by the overrides above.
    QStringList calls;
    // When set, BeforePostRecord fails and the post is refused.
    bool refusePost = false;
    QTableView *setupGrid = nullptr;

private:
    Captions m_captions;
};

// Each test sees one TTestForm, or the full main window, over a dataset built by init(). The
// members hold what the installed handlers collected.
class TestManagerFramework : public QObject
{
    Q_OBJECT

private:
    // Recreated by init() and destroyed by cleanup(), so no test sees another test's rows.
    std::unique_ptr<DatasetFixture> m_fx;
    // Text of every message the framework shows, in order; filled by the handler that init()
    // installs.
    QStringList m_messages;
    // Answer the confirm handler gives; tests set it to false to decline a prompt.
    bool m_answer = true;
    // Text of every confirmation the framework asked for.
    QStringList m_asked;

    engine::Database *db() { return m_fx->db(); }

    // Reads KLChords directly through the database, not through a form, so it shows what was
    // really stored. The where text is pasted in before ORDER BY, so it must be empty or a
    // complete clause such as "WHERE CHORD LIKE 'A%'".
    QStringList chordNames(const QString &where = QString())
    {
        auto r = db()->query("SELECT CHORD FROM KLChords " + where + " ORDER BY CHORD");
        QStringList names;
        for (const QVariantList &row : r->rows)
            names << row[0].toString();
        return names;
    }

    // Replaces every chord with the given names, in list order, through a new chords table. A
    // failing QVERIFY here returns only from this helper, but the failure is still recorded for
    // the running test.
    void fill(const QStringList &names)
    {
        QVERIFY(db()->exec("DELETE FROM KLChords").ok());
        auto t = dmChords()->NewChordsTable();
        QVERIFY(t.ok());
        for (const QString &n : names) {
            QVERIFY((*t)->append().ok());
            QVERIFY((*t)->setValue("CHORD", n).ok());
            QVERIFY((*t)->post().ok());
        }
    }

    // Turning off WA_DeleteOnClose keeps a closed form alive under the unique_ptr. The lambda is
    // needed because QVERIFY expands to a bare return, which does not compile in a function that
    // returns a value.
    std::unique_ptr<TTestForm> openForm(TTestForm::Captions captions = TTestForm::Captions::Two)
    {
        auto form = std::make_unique<TTestForm>(captions);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        [&] { QVERIFY(form->OpenData()); }();
        form->show();
        return form;
    }

    // The CHORD value at the data set's cursor, independent of what the bound edit shows.
    static QString current(TVFBaseEntry2 &f) { return f.DataSet()->value("CHORD").toString(); }
    // Looks the action up by object name and expects it to exist.
    static bool enabled(TVFBaseEntry2 &f, const char *name) { return f.action(name)->isEnabled(); }

    // The program's main window over the Sample dataset with all five
    // managers open in it, shown and active.
    std::unique_ptr<TMainForm> openAllManagers(QList<TVFBaseEntry2 *> *managers)
    {
        // The window starts as the program does: it opens the current
        // dataset again, without asking.
        settings().general.showStartChoices = false;
        // Created after the start-choices setting is cleared, so its startup reopens the dataset
        // directly.
        auto main = std::make_unique<TMainForm>();
        installSongManager(main.get());
        installSetManager(main.get());
        installTeamManagers(main.get());
        installChordManager(main.get());
        main->resize(1100, 760);
        main->show();
        // Waits until the window is active before loading, so later focus and shortcut checks have
        // an active window to go to.
        [&] { QVERIFY(QTest::qWaitForWindowActive(main.get())); }();
        QApplication::processEvents();
        // The Sample dataset is read from the source tree through KL_SOURCE_DIR, not from an
        // installed copy.
        const Status loaded = LoadSampleDataset(QStringLiteral(KL_SOURCE_DIR) + "/data/shipped/Sample.json");
        [&] { QVERIFY2(loaded.ok(), qPrintable(loaded.message())); }();
        // The order of this list sets the order of managers;
        // commandsWithoutAnActionStayOffAfterASearch relies on managers[1] being the Set Manager.
        for (ManagerKind kind : { ManagerKind::Song, ManagerKind::Set, ManagerKind::TeamMember,
                 ManagerKind::WorshipTeam, ManagerKind::Chord }) {
            QMdiSubWindow *sub = main->showManager(kind);
            [&] { QVERIFY(sub); }();
            // A missing sub-window has already failed the QVERIFY above, but that lambda's return
            // does not leave this function, so the null case is skipped here.
            if (sub)
                managers->append(qobject_cast<TVFBaseEntry2 *>(sub->widget()));
        }
        return main;
    }
    // The managers whose record is being edited or inserted, or whose Post
    // is lit.
    static QStringList editingManagers(const QList<TVFBaseEntry2 *> &managers)
    {
        // A lit Post counts as editing even while the table still reports Browse. Window titles
        // are returned so a failure names the manager.
        QStringList editing;
        for (TVFBaseEntry2 *m : managers)
            if (m->DataSet()->state() != Table::State::Browse || m->action("bbPost")->isEnabled())
                editing << m->windowTitle();
        return editing;
    }
    static QMdiSubWindow *subWindowOf(TVFBaseEntry2 *manager)
    {
        // Relies on the manager being the direct widget of its MDI sub-window; for any other
        // parent the cast gives null.
        return qobject_cast<QMdiSubWindow *>(manager->parentWidget());
    }
    static void clickTab(QTabWidget *pages, int index)
    {
        // Clicks the tab at its centre rather than calling setCurrentIndex, so the page change
        // goes through mouse handling as a user's click would.
        QTabBar *bar = pages->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    static QString sheetOf(const QString &file)
    {
        // Uses the external unzip tool to print the first worksheet's XML from the workbook. If
        // unzip is missing, fails or runs past 10 seconds, the result is empty and the caller's
        // contains checks fail.
        QProcess unzip;
        unzip.start("unzip", { "-p", file, "xl/worksheets/sheet1.xml" });
        unzip.waitForFinished(10000);
        return QString::fromUtf8(unzip.readAllStandardOutput());
    }

private slots:
    void init()
    {
        // A fresh fixture for every test; the handlers below capture this, so they must be removed
        // in cleanup before the object goes away.
        m_fx = std::make_unique<DatasetFixture>();
        m_messages.clear();
        m_asked.clear();
        m_answer = true;
        setMessageHandler([this](MessageKind, const QString &text) { m_messages << text; });
        setConfirmHandler([this](const QString &text) {
            m_asked << text;
            return m_answer;
        });
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
        // Navigation, sort and post checks below count on exactly these five names, in this order,
        // as the starting rows.
        fill({ "A", "B", "C", "D", "E" });
    }

    // Removes the dialog runner first, because many runners capture a test's locals by reference
    // and those locals no longer exist once the test returns.
    void cleanup()
    {
        setDialogRunner({});
        m_fx.reset();
        setMessageHandler({});
        setConfirmHandler({});
    }

    // One row per toolbar action: its object name, the expected text and the expected tooltip.
    // Each row is named after the object name, so a failure shows which action.
    void toolBarItemsHaveTheirCaptionsAndHints_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        const char *rows[][3] = {
            { "bbFirst", "First", "Display first record" },
            { "bbPrior", "Prior", "Display previous record" },
            { "bbNext", "Next", "Display next record" },
            { "bbLast", "Last", "Display last record" },
            { "bbInsert", "Insert", "Add a new record" },
            { "bbCopy", "Copy", "Add a new record by starting with a copy of the current record" },
            { "bbChange", "Change", "Change current record" },
            { "bbDelete", "Delete", "Delete current record" },
            { "bbPost", "Post", "Save changes to current record" },
            { "bbCancel", "Cancel", "Cancel changes to current record" },
            { "bbFind", "Find", "Find a record based on current sort order" },
            { "bbSearch", "Search", "Search for record" },
            { "bbFilter", "Filter", "Filter records" },
            { "bbBrowse", "Browse", "Browse all records" },
            { "bbPrint", "Print", "Print" },
            { "bbHelp", "Contents", "Help" },
            { "bbEmail", "E-mail", "E-mail" },
        };
        for (const auto &r : rows)
            QTest::newRow(r[0]) << r[0] << r[1] << r[2];
    }
    // Every row also checks the sort list's tooltip, since the form is opened again for each row.
    void toolBarItemsHaveTheirCaptionsAndHints()
    {
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        auto form = openForm();
        QAction *a = form->action(item);
        QVERIFY(a);
        QCOMPARE(a->text(), caption);
        QCOMPARE(a->toolTip(), hint);
        QCOMPARE(form->indexSelect()->toolTip(), QString("Sort"));
    }

    // With Captions::Two, the sort list shows the two captions in index order and starts on the
    // default index, CHORD.
    void sortListFollowsIndexCaptions()
    {
        auto form = openForm();
        QComboBox *sort = form->indexSelect();
        QCOMPARE(sort->count(), 2);
        QCOMPARE(sort->itemText(0), QString("Chord Name"));
        QCOMPARE(sort->itemText(1), QString("Updated"));
        QCOMPARE(sort->currentText(), QString("Chord Name"));
        QVERIFY(sort->isEnabled());
        // Choosing "Updated" switches the table's order.
        sort->activated(1);
        QCOMPARE(form->DataSet()->indexName(), QString("UPDATED"));
        // activated is QComboBox's signal; emitting it runs the form's handler as a user's pick
        // would, without changing currentIndex.
        sort->activated(0);
        QCOMPARE(form->DataSet()->indexName(), QString("CHORD"));

        // One caption leaves a single entry and the list disabled, since there is nothing to
        // switch to; no captions leaves it empty.
        auto one = openForm(TTestForm::Captions::One);
        QCOMPARE(one->indexSelect()->count(), 1);
        QVERIFY(!one->indexSelect()->isEnabled());
        auto none = openForm(TTestForm::Captions::None);
        QCOMPARE(none->indexSelect()->count(), 0);
    }

    // The form opens on the first of A to E, so First and Prior start disabled while Next and Last
    // are enabled.
    void navigationButtonsAndKeys()
    {
        auto form = openForm();
        QCOMPARE(current(*form), QString("A"));
        QVERIFY(!enabled(*form, "bbFirst") && !enabled(*form, "bbPrior"));
        QVERIFY(enabled(*form, "bbNext") && enabled(*form, "bbLast"));
        // Keys reach the window even while a control has the focus.
        form->name->setFocus();
        // The key is sent to the line edit, not the window, which shows that the window's
        // shortcuts work while a field has the focus.
        QTest::keyClick(form->name, Qt::Key_End, Qt::AltModifier);
        QCOMPARE(current(*form), QString("E"));
        QVERIFY(enabled(*form, "bbFirst") && enabled(*form, "bbPrior"));
        QVERIFY(!enabled(*form, "bbNext") && !enabled(*form, "bbLast"));
        // Three different bindings for Prior, each moving one record: E to D, D to C, C to B.
        QTest::keyClick(form->name, Qt::Key_P, Qt::ControlModifier);
        QTest::keyClick(form->name, Qt::Key_PageUp, Qt::ControlModifier);
        QTest::keyClick(form->name, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(current(*form), QString("B"));
        // Three bindings for Next, moving B to C, C to D and D to E.
        QTest::keyClick(form->name, Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(form->name, Qt::Key_PageDown, Qt::ControlModifier);
        QTest::keyClick(form->name, Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(current(*form), QString("E"));
        QTest::keyClick(form->name, Qt::Key_Home, Qt::AltModifier);
        QCOMPARE(current(*form), QString("A"));
        // The bound edit shows the record the cursor moved to, both after a key and after a
        // triggered action.
        QCOMPARE(form->name->text(), QString("A"));
        form->action("bbLast")->trigger();
        QCOMPARE(form->name->text(), QString("E"));
    }

    void typingAndTheChangeButton_data()
    {
        // True turns on the showChangeButton setting, so that editing needs Change first.
        QTest::addColumn<bool>("showChange");
        QTest::newRow("typing starts an edit") << false;
        QTest::newRow("Change first") << true;
    }
    void typingAndTheChangeButton()
    {
        QFETCH(bool, showChange);
        // Set before the form opens, since the Change button's enabled state is checked right
        // after opening.
        settings().general.showChangeButton = showChange;
        auto form = openForm();
        QCOMPARE(enabled(*form, "bbChange"), showChange);
        QVERIFY(!enabled(*form, "bbPost") && !enabled(*form, "bbCancel") && enabled(*form, "bbInsert"));
        form->name->setFocus();
        // Types "m" after the existing "A". Without the Change button this starts an edit and
        // gives "Am"; with it, the key is ignored.
        QTest::keyClicks(form->name, "m");
        if (showChange) {
            // Typing does nothing until Change is pressed.
            QCOMPARE(form->DataSet()->state(), Table::State::Browse);
            QCOMPARE(form->name->text(), QString("A"));
            // Ctrl+Shift+C is Change. The edit's text cursor is then moved to the end, so the
            // second "m" also gives "Am".
            QTest::keyClick(form->name, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(form->DataSet()->state(), Table::State::Edit);
            QVERIFY(!enabled(*form, "bbChange"));
            form->name->end(false);
            QTest::keyClicks(form->name, "m");
        }
        QCOMPARE(form->DataSet()->state(), Table::State::Edit);
        QVERIFY(enabled(*form, "bbPost") && enabled(*form, "bbCancel") && !enabled(*form, "bbInsert"));
        QVERIFY(!enabled(*form, "bbChange"));
        // F10 posts the record: "A" becomes "Am", the sort order puts it first, and the hook log
        // shows exactly one BeforePost followed by one AfterPost.
        QTest::keyClick(form->name, Qt::Key_F10);
        QCOMPARE(form->DataSet()->state(), Table::State::Browse);
        QCOMPARE(chordNames(), (QStringList { "Am", "B", "C", "D", "E" }));
        QCOMPARE(enabled(*form, "bbChange"), showChange);
        QCOMPARE(form->calls, (QStringList { "BeforePost", "AfterPost" }));
    }

    void insertCancelAndDelete()
    {
        auto form = openForm();
        // Ctrl+A inserts a new record, so the bound edit clears.
        QTest::keyClick(form->name, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(form->DataSet()->state(), Table::State::Insert);
        QCOMPARE(form->name->text(), QString());
        QTest::keyClicks(form->name, "G7");
        // Escape cancels the insert: the cursor returns to A and the row count stays at 5.
        QTest::keyClick(form->name, Qt::Key_Escape);
        QCOMPARE(form->DataSet()->state(), Table::State::Browse);
        QCOMPARE(form->name->text(), QString("A"));
        QCOMPARE(chordNames().size(), 5);

        form->action("bbInsert")->trigger();
        QTest::keyClicks(form->name, "G7");
        // Once posted, G7 is stored after E in name order, and the cursor stays on the new record.
        form->action("bbPost")->trigger();
        QCOMPARE(chordNames(), (QStringList { "A", "B", "C", "D", "E", "G7" }));
        QCOMPARE(current(*form), QString("G7"));

        // The prompt, answered No: nothing happens.
        m_answer = false;
        // Ctrl+D asks for confirmation through the confirm handler. A No answer leaves all six
        // rows and runs neither delete hook.
        QTest::keyClick(form->name, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(m_asked, QStringList { "Delete this record?" });
        QCOMPARE(chordNames().size(), 6);
        QVERIFY(!form->calls.contains("BeforeDelete"));
        m_answer = true;
        // With a Yes answer, the current record, G7, is deleted.
        form->action("bbDelete")->trigger();
        QCOMPARE(chordNames(), (QStringList { "A", "B", "C", "D", "E" }));
        // Taking the log from the first BeforeDelete onward skips the earlier post entries, then
        // checks that only the two delete hooks follow.
        QCOMPARE(form->calls.mid(form->calls.indexOf("BeforeDelete")),
            (QStringList { "BeforeDelete", "AfterDelete" }));
    }

    void refusedPostKeepsTheEditAndTheWindow()
    {
        auto form = openForm();
        // Typing "x" onto "A" starts an edit that would give "Ax".
        QTest::keyClicks(form->name, "x");
        form->refusePost = true;
        // The refused post shows the hook's message once and leaves the table in Edit.
        form->action("bbPost")->trigger();
        QCOMPARE(m_messages, QStringList { "A chord needs a name" });
        QCOMPARE(form->DataSet()->state(), Table::State::Edit);
        // Closing tries to post: refused, so the user is asked; Cancel keeps
        // the window open in edit state.
        QStringList questions;
        int answer = QMessageBox::Cancel;
        // Stands in for the modal question: it records the box text and answers with whatever
        // answer holds at that moment.
        setDialogRunner([&questions, &answer](QDialog *d) {
            auto *box = qobject_cast<QMessageBox *>(d);
            questions << (box ? box->text() : QString());
            return answer;
        });
        // close() returns false when the close is refused, and the form stays visible with its
        // edit.
        QVERIFY(!form->close());
        QCOMPARE(questions,
            QStringList {
                "The changes to the current record cannot be saved as they stand:\n\nA chord needs a name" });
        QVERIFY(form->isVisible());
        QCOMPARE(form->DataSet()->state(), Table::State::Edit);
        // Save while the post is still refused: said, and the window stays.
        answer = QMessageBox::Save;
        // Save still fails while the hook refuses, so the refusal message is shown again and the
        // window stays open.
        QVERIFY(!form->close());
        QCOMPARE(m_messages.last(), QString("A chord needs a name"));
        QCOMPARE(form->DataSet()->state(), Table::State::Edit);
        // Closing with an edit that can be saved posts it without asking.
        form->refusePost = false;
        // Now the post goes through on close with no further question, since questions stays at 2,
        // and no confirm prompt is raised.
        QVERIFY(form->close());
        QCOMPARE(questions.size(), 2);
        QVERIFY(m_asked.isEmpty());
        QCOMPARE(chordNames(), (QStringList { "Ax", "B", "C", "D", "E" }));
    }

    // Discard at the question drops the edit and lets the window close.
    void discardAtCloseDropsTheEdit()
    {
        auto form = openForm();
        QTest::keyClicks(form->name, "y");
        form->refusePost = true;
        // Every dialog is answered Discard, so the refused edit is dropped instead of posted.
        setDialogRunner([](QDialog *) { return int(QMessageBox::Discard); });
        QVERIFY(form->close());
        QCOMPARE(form->DataSet()->state(), Table::State::Browse);
        QCOMPARE(chordNames(), (QStringList { "A", "B", "C", "D", "E" }));
    }

    void browseWindowSharesTheCursor()
    {
        auto form = openForm();
        // Ctrl+B opens the browse window over the form's data set.
        QTest::keyClick(form->name, Qt::Key_B, Qt::ControlModifier);
        TBrowseForm *browse = form->BrowseForm();
        QVERIFY(browse);
        QCOMPARE(form->setupGrid, browse->grid());
        QCOMPARE(browse->windowTitle(), QString("Test Manager"));
        // The browse window opens with load-all on.
        QVERIFY(browse->loadAllRecords());
        QTableView *grid = browse->grid();
        // Only visible columns, with their labels.
        QCOMPARE(grid->model()->columnCount(), 2);
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QString("Chord"));
        QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QString("Fret"));
        QCOMPARE(grid->currentIndex().row(), 0);
        // Moving in the manager moves the grid, and the other way round.
        form->action("bbLast")->trigger();
        QCOMPARE(grid->currentIndex().data().toString(), QString("E"));
        // Choosing the third row in the grid moves the manager to C, and the bound edit follows.
        grid->setCurrentIndex(grid->model()->index(2, 0));
        QCOMPARE(current(*form), QString("C"));
        QCOMPARE(form->name->text(), QString("C"));
        // Read-only grid that selects whole rows.
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        // Double-click closes it; the manager stays on that record.
        grid->setCurrentIndex(grid->model()->index(3, 0));
        // doubleClicked is emitted directly, as a double-click on row 3 (D) would.
        grid->doubleClicked(grid->model()->index(3, 0));
        // Polled because the browse window goes away only after further events are processed.
        QTRY_VERIFY(!form->BrowseForm());
        QCOMPARE(current(*form), QString("D"));
    }

    void loadAllRecordsDrivesNavigation()
    {
        auto form = openForm();
        // Opens the browse window without a key.
        form->browseRecords();
        TBrowseForm *browse = form->BrowseForm();
        // Sorted by the grid, descending: Next follows the grid.
        browse->grid()->sortByColumn(0, Qt::DescendingOrder);
        form->action("bbFirst")->trigger();
        QCOMPARE(current(*form), QString("E"));
        QVERIFY(!enabled(*form, "bbPrior"));
        form->action("bbNext")->trigger();
        QCOMPARE(current(*form), QString("D"));
        form->action("bbLast")->trigger();
        QCOMPARE(current(*form), QString("A"));
        QVERIFY(!enabled(*form, "bbNext"));
        // Its hint shows whole.
        QLineEdit *quick = browse->quickFilter();
        // The quick-filter box is wider than its placeholder text.
        QVERIFY(quick->width() > quick->fontMetrics().horizontalAdvance(quick->placeholderText()));
        // The grid's quick filter narrows what the buttons walk through.
        browse->quickFilter()->setText("b");
        QCOMPARE(browse->proxyModel()->rowCount(), 1);
        form->action("bbFirst")->trigger();
        QCOMPARE(current(*form), QString("B"));
        QVERIFY(!enabled(*form, "bbNext") && !enabled(*form, "bbPrior"));
        browse->quickFilter()->clear();
        // Button up: the table's index order again.
        browse->setLoadAllRecords(false);
        form->action("bbFirst")->trigger();
        QCOMPARE(current(*form), QString("A"));
        form->action("bbNext")->trigger();
        QCOMPARE(current(*form), QString("B"));
        QCOMPARE(browse->grid()->currentIndex().data().toString(), QString("B"));
    }

    void columnLayoutIsKeptAndReset()
    {
        auto form = openForm();
        form->browseRecords();
        QHeaderView *header = form->BrowseForm()->grid()->horizontalHeader();
        // Moves Fret in front of Chord and widens it to 211, so both the order and the width can
        // be checked after reopening.
        header->moveSection(1, 0);
        header->resizeSection(1, 211);
        form->BrowseForm()->close();
        QTRY_VERIFY(!form->BrowseForm());

        form->browseRecords();
        header = form->BrowseForm()->grid()->horizontalHeader();
        // The reopened grid restores the saved layout: visual position 0 holds logical column 1,
        // Fret, at 211.
        QCOMPARE(header->logicalIndex(0), 1);
        QCOMPARE(header->sectionSize(1), 211);
        // btnReset restores the default order at once, and a browse window opened later also
        // starts with the default order.
        form->BrowseForm()->action("btnReset")->trigger();
        QCOMPARE(header->logicalIndex(0), 0);
        form->BrowseForm()->close();
        form->browseRecords();
        QCOMPARE(form->BrowseForm()->grid()->horizontalHeader()->logicalIndex(0), 0);
    }

    void columnChooserHidesColumns()
    {
        auto form = openForm();
        form->browseRecords();
        // Stands in for the column chooser: it unchecks only Fret in the "columns" list, checks
        // all the others and accepts.
        setDialogRunner([](QDialog *d) {
            auto *list = d->findChild<QListWidget *>("columns");
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setCheckState(list->item(i)->text() == "Fret" ? Qt::Unchecked : Qt::Checked);
            return int(QDialog::Accepted);
        });
        form->BrowseForm()->action("btnCustomize")->trigger();
        QHeaderView *header = form->BrowseForm()->grid()->horizontalHeader();
        // Section 1 is Fret, so it is hidden while Chord stays shown.
        QVERIFY(header->isSectionHidden(1));
        QVERIFY(!header->isSectionHidden(0));
    }

    void allowBrowseEditEditsTheRecord()
    {
        // With allowBrowseEdit on, the grid accepts edits instead of being read-only.
        settings().general.allowBrowseEdit = true;
        auto form = openForm();
        form->browseRecords();
        QTableView *grid = form->BrowseForm()->grid();
        QVERIFY(grid->editTriggers() != QAbstractItemView::NoEditTriggers);
        // Editing row 1 (B) through the model starts an edit on the manager's table.
        QVERIFY(grid->model()->setData(grid->model()->index(1, 0), "Bb"));
        QCOMPARE(form->DataSet()->state(), Table::State::Edit);
        QCOMPARE(form->name->text(), QString("B")); // controls follow on the next refresh
        // Leaving the row posts it.
        grid->setCurrentIndex(grid->model()->index(3, 0));
        QCOMPARE(chordNames(), (QStringList { "A", "Bb", "C", "D", "E" }));
        // Insert key in the grid appends a record shown as the last row.
        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(form->DataSet()->state(), Table::State::Insert);
        QCOMPARE(grid->model()->rowCount(), 6);
        QVERIFY(grid->model()->setData(grid->model()->index(5, 0), "F"));
        form->bbPostClick();
        QCOMPARE(chordNames(), (QStringList { "A", "Bb", "C", "D", "E", "F" }));
    }

    void modelPassesTheTesterAndReadsOnDemand()
    {
        QStringList many;
        // 300 zero-padded names such as C007 for i = 7, so name order matches number order and the
        // last row is C299.
        for (int i = 0; i < 300; ++i)
            many << QString("C%1").arg(i, 3, 10, QChar('0'));
        fill(many);
        auto form = openForm();
        // Runs once reading on demand and once loading every row; each pass builds its own model
        // over the form's data set.
        for (bool all : { false, true }) {
            // The factory gives the model new chords tables of its own, apart from the form's data
            // set.
            TTableModel model(form->DataSet(), [] { return std::move(*dmChords()->NewChordsTable()); });
            model.setLoadAll(all);
            // The tester checks the model's consistency for as long as it lives in this block, and
            // reports any problem as a QtTest failure.
            QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
            QCOMPARE(model.rowCount(), 300);
            QCOMPARE(model.index(299, 0).data().toString(), QString("C299"));
            if (!all)
                QVERIFY2(model.rowsRead() < 300, "on demand, rows are read in blocks");
            else
                QCOMPARE(model.rowsRead(), 300);
            // A change through another table object reaches the model.
            auto other = dmChords()->NewChordsTable();
            // Deletes C000 through an unrelated table object; the model must then report 299 rows.
            QVERIFY(*(*other)->locate({ "CHORD" }, { "C000" }));
            QVERIFY((*other)->deleteRecord().ok());
            QCOMPARE(model.rowCount(), 299);
            // Restores all 300 rows, so the next pass starts from the same data.
            fill(many);
        }
    }

    void exportWritesTheGrid()
    {
        auto form = openForm();
        form->browseRecords();
        TBrowseForm *browse = form->BrowseForm();
        // Sorted descending, so the export must write E before A if it follows the grid.
        browse->grid()->sortByColumn(0, Qt::DescendingOrder);
        const QString file = m_fx->home().path() + "/out.xlsx";
        QStringList filters;
        QString suffix;
        // Stands in for the save dialog: it records the offered filters and default suffix, then
        // picks the file in the fixture's home folder.
        setDialogRunner([&](QDialog *d) {
            auto *dialog = qobject_cast<QFileDialog *>(d);
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            dialog->selectFile(file);
            return int(QDialog::Accepted);
        });
        browse->action("bbExportXLS")->trigger();
        QCOMPARE(browse->action("bbExportXLS")->text(), QString("Save to &XLS"));
        QCOMPARE(filters, QStringList { "Excel Workbook (*.xlsx)" });
        QCOMPARE(suffix, QString("xlsx"));
        const QString sheet = sheetOf(file);
        QVERIFY(sheet.contains("Chord") && sheet.contains("Fret"));
        // Checks the row order by where each cell's text falls in the sheet XML, which needs the
        // cell text to be written there.
        QVERIFY(sheet.indexOf(">E<") < sheet.indexOf(">A<"));
        QVERIFY(browse->action("btnPrint")->isEnabled());
    }

    void findByTheSortKey()
    {
        // Am and Am7 share a leading part, which the prefix checks below rely on.
        fill({ "Am", "Am7", "B", "Bm", "C" });
        auto form = openForm();
        form->action("bbLast")->trigger();
        // Find opens over the form's table on the current record, C: the value list holds all five
        // keys and starts on C.
        TFindForm find(*form->DataSet());
        QVERIFY(!find.usesDateEditor());
        QCOMPARE(find.valueList()->currentText(), QString("C"));
        QCOMPARE(find.valueList()->count(), 5);
        find.valueList()->setCurrentText("Bm");
        QVERIFY(find.applyFind());
        QCOMPARE(current(*form), QString("Bm"));
        // A leading part finds the first record that starts with it; case as typed.
        find.valueList()->setCurrentText("Am");
        QVERIFY(find.applyFind());
        QCOMPARE(current(*form), QString("Am"));
        // Matching is case-sensitive, so "bm" finds nothing and the cursor stays on Am.
        find.valueList()->setCurrentText("bm");
        QVERIFY(!find.applyFind());
        QCOMPARE(current(*form), QString("Am"));
        // Through the key, with the dialog answered OK.
        setDialogRunner([](QDialog *d) {
            d->findChild<QComboBox *>("valueList")->setCurrentText("C");
            return int(QDialog::Accepted);
        });
        // Ctrl+F opens Find through the dialog runner, which picks C and accepts. C is the last
        // record, so Next goes off.
        QTest::keyClick(form->name, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(current(*form), QString("C"));
        QVERIFY(!enabled(*form, "bbNext"));
    }

    void findOnADateIndexUsesADateEditor()
    {
        // A sets table whose index is a date, for the date-editor path of Find.
        auto sets = dmSets()->NewSetsTable();
        QVERIFY(sets.ok());
        Table &t = **sets;
        for (const QDate &d : { QDate(2024, 1, 7), QDate(2024, 1, 14), QDate(2024, 1, 21) }) {
            QVERIFY(t.append().ok());
            QVERIFY(t.setValue("SETDATE", d).ok());
            QVERIFY(t.post().ok());
        }
        QVERIFY(t.setIndex("SETDATE").ok());
        // Record number 2 is the set of Jan 14, which Find shows as its starting date.
        QVERIFY(t.setRecNo(2).ok());
        TFindForm find(t);
        QVERIFY(find.usesDateEditor());
        QCOMPARE(find.dateEditor()->date(), QDate(2024, 1, 14));
        // Jan 15 matches no set exactly; Find lands on Jan 21, the next date on or after the one
        // entered.
        find.dateEditor()->setDate(QDate(2024, 1, 15));
        find.applyFind();
        QCOMPARE(t.fieldByName("SETDATE")->asDate(), QDate(2024, 1, 21));

        // Dates read as the date boxes show them, in Find and in the browse
        // grid alike; the grid still edits and sorts them as dates.
        QCOMPARE(find.dateEditor()->text(), QString("2024-01-15"));
        // The model uses the same table; the shown text is ISO-formatted, while EditRole still
        // gives a QDate.
        TTableModel model(&t, [] { return std::move(*dmSets()->NewSetsTable()); });
        const int column = model.columnOf("SETDATE");
        QVERIFY(column >= 0);
        QCOMPARE(model.index(0, column).data().toString(), QString("2024-01-07"));
        QCOMPARE(model.index(0, column).data(Qt::EditRole).toDate(), QDate(2024, 1, 7));
    }

    void labelsWithAccessKeysShowWhole()
    {
        // The five shipped managers, each opened standalone without the main window.
        std::vector<std::unique_ptr<TVFBaseEntry2>> forms;
        forms.push_back(std::make_unique<TSongForm>());
        forms.push_back(std::make_unique<TSetForm>());
        forms.push_back(std::make_unique<TTeamMemberManager>());
        forms.push_back(std::make_unique<TWorshipTeamManager>());
        forms.push_back(std::make_unique<TChordsForm>());
        for (const auto &f : forms) {
            f->setAttribute(Qt::WA_DeleteOnClose, false);
            QVERIFY(f->OpenData());
            f->show();
            for (QLabel *label : f->findChildren<QLabel *>()) {
                const QString text = label->text();
                const qsizetype key = text.indexOf('&');
                // Only visible labels with a buddy and an & followed by a character have an access
                // key to measure.
                if (!label->buddy() || !label->isVisible() || key < 0 || key + 1 >= text.size())
                    continue;
                // The access key is drawn apart from the text around it.
                const QFontMetrics fm = label->fontMetrics();
                // Width of the text without the &. For "&Name" at key 0: the advance of "" plus
                // "N" plus "ame".
                const int needed = fm.horizontalAdvance(text.left(key))
                    + fm.horizontalAdvance(text.mid(key + 1, 1)) + fm.horizontalAdvance(text.mid(key + 2));
                QVERIFY2(label->contentsRect().width() >= needed, qPrintable(f->windowTitle() + ": " + text));
            }
        }
    }

    void enterOnTheCompletionListFindsAtOnce()
    {
        fill({ "Am", "Am7", "B", "Bm", "C", "Cmaj7" });
        auto form = openForm();
        QString completion;
        int result = -1;
        // Installs a runner that runs the dialog itself, with exec, after queuing the typing onto
        // the dialog's own event loop, so that the keys arrive while the dialog is open.
        auto typeAndEnter = [&](const QString &typed) {
            setDialogRunner([&, typed](QDialog *d) {
                QTimer::singleShot(0, d, [&, d, typed] {
                    // The box has the focus as the dialog opens (the offscreen
                    // platform does not activate dialogs by itself).
                    QApplication::setActiveWindow(d);
                    QLineEdit *edit = d->findChild<QComboBox *>("valueList")->lineEdit();
                    edit->setFocus();
                    edit->selectAll();
                    QTest::keyClicks(edit, typed);
                    // After typing, the completed tail is left selected: "Cm" is completed to
                    // "Cmaj7", leaving "aj7" selected.
                    completion = edit->selectedText();
                    QTest::keyClick(edit, Qt::Key_Return);
                    // A dialog still open after one Enter fails the test.
                    QTimer::singleShot(300, d, [d] { d->reject(); });
                });
                result = d->exec();
                return result;
            });
            // Clicks the toolbar button for Find, the way a user opens it.
            QTest::mouseClick(form->toolBar()->widgetForAction(form->action("bbFind")), Qt::LeftButton);
        };
        // The box completes "Cm" to "Cmaj7"; one Enter takes it and finds.
        typeAndEnter("Cm");
        QCOMPARE(completion, QString("aj7"));
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(current(*form), QString("Cmaj7"));
        // Without a completion one Enter finds, as before.
        typeAndEnter("Bm");
        // "Bm" is a whole key that no other name extends, so nothing is selected.
        QCOMPARE(completion, QString());
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(current(*form), QString("Bm"));
    }

    void searchFindsWrapsAndReports()
    {
        fill({ "Am", "C", "Cmaj7", "G" });
        auto form = openForm();
        // showFor opens the search window for this form and makes the form its owner.
        TSearchForm *search = TSearchForm::showFor(form.get());
        QCOMPARE(search->owner(), form.get());
        QCOMPARE(search->windowTitle(), QString("Search"));
        // Lower-case "c" matches C and Cmaj7, so search ignores case, unlike Find. Am and G do not
        // match.
        search->searchText()->setText("c");
        search->findFirst();
        QCOMPARE(current(*form), QString("C"));
        search->findNext();
        QCOMPARE(current(*form), QString("Cmaj7"));
        // Past the last match the scan goes round to the first one.
        search->findNext();
        QCOMPARE(current(*form), QString("C"));
        QVERIFY(m_messages.isEmpty());
        search->searchText()->setText("zzz");
        // With no match, the message is shown once and the cursor stays on C.
        search->findFirst();
        QCOMPARE(m_messages, QStringList { "No record found" });
        QCOMPARE(current(*form), QString("C"));
        // The text is remembered for the next window.
        search->close();
        // Polled because the instance clears only after the close is processed.
        QTRY_VERIFY(!TSearchForm::instance());
        QCOMPARE(TSearchForm::showFor(form.get())->searchText()->text(), QString("zzz"));
        TSearchForm::instance()->close();
    }

    // What a user does before typing anything: open every manager, maximize
    // and restore it, go from one to another and back, click every page and
    // every control. None of it may start an edit.
    void lookingAroundStartsNoEdit()
    {
        QList<TVFBaseEntry2 *> managers;
        auto main = openAllManagers(&managers);
        // All five kinds in openAllManagers gave a manager.
        QCOMPARE(managers.size(), 5);
        QCOMPARE(editingManagers(managers), QStringList());
        QMdiArea *area = main->mdiArea();
        for (TVFBaseEntry2 *manager : std::as_const(managers)) {
            QMdiSubWindow *sub = subWindowOf(manager);
            area->setActiveSubWindow(sub);
            // Each manager in turn is activated and maximized, with events processed so focus and
            // show handlers run before the check.
            sub->showMaximized();
            QApplication::processEvents();
            QVERIFY2(editingManagers(managers).isEmpty(), qPrintable(manager->windowTitle() + " maximized"));
            // Every other manager is activated and then this one again, which moves focus in and
            // out of it.
            for (TVFBaseEntry2 *other : std::as_const(managers)) {
                area->setActiveSubWindow(subWindowOf(other));
                area->setActiveSubWindow(sub);
                QApplication::processEvents();
            }
            QVERIFY2(editingManagers(managers).isEmpty(), qPrintable(manager->windowTitle() + " switched"));
            const QList<QTabWidget *> tabs = manager->findChildren<QTabWidget *>();
            for (QTabWidget *pages : tabs) {
                // Clicks the tabs from last to first, so each tab widget ends on its first page.
                for (int i = pages->count() - 1; i >= 0; --i) {
                    clickTab(pages, i);
                    QCOMPARE(pages->currentIndex(), i);
                    // Into every control the page shows, as a user clicking
                    // around (the focus enters and leaves each one).
                    for (QWidget *w : manager->findChildren<QWidget *>())
                        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
                            && !w->focusProxy())
                            w->setFocus(Qt::MouseFocusReason);
                    // Activates another manager, the last one when this one is first, then this
                    // one again, so focus leaves the page and comes back.
                    area->setActiveSubWindow(
                        subWindowOf(managers.first() == manager ? managers.last() : managers.first()));
                    area->setActiveSubWindow(sub);
                    QApplication::processEvents();
                    QVERIFY2(editingManagers(managers).isEmpty(),
                        qPrintable(manager->windowTitle() + " page " + pages->tabText(i)));
                }
            }
            // Restores the window to a normal size before going on to the next manager.
            sub->showNormal();
            sub->resize(700, 520);
            QApplication::processEvents();
            QVERIFY2(editingManagers(managers).isEmpty(), qPrintable(manager->windowTitle() + " restored"));
        }
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
        main->close();
    }

    // Alt with a main-menu title's key opens that menu from wherever the
    // focus is in any manager, on any of its pages; no label of a manager
    // takes such a key, and every label has a key of its own.
    void mainMenuKeysOpenTheMenusFromEveryManager()
    {
        QList<TVFBaseEntry2 *> managers;
        auto main = openAllManagers(&managers);
        QCOMPARE(managers.size(), 5);
        QString menuKeys;
        QList<QMenu *> menus;
        // Collects the access key of each main-menu title in menu-bar order; items without a menu
        // are skipped.
        for (QAction *a : main->menuBar()->actions()) {
            if (!a->menu())
                continue;
            menuKeys += accessKey(a->text());
            menus << a->menu();
        }
        QCOMPARE(menuKeys, QString("FEVRSWH"));
        // The framework's list of main-menu keys must match the menu bar.
        QCOMPARE(menuKeys, mainMenuAccessKeys());
        QMdiArea *area = main->mdiArea();
        for (TVFBaseEntry2 *manager : std::as_const(managers)) {
            area->setActiveSubWindow(subWindowOf(manager));
            QTabWidget *pages = manager->findChild<QTabWidget *>();
            // A manager without a tab widget gets one pass, over its only page.
            for (int page = 0; page < (pages ? pages->count() : 1); ++page) {
                if (pages)
                    clickTab(pages, page);
                const QString where
                    = manager->windowTitle() + (pages ? " " + pages->tabText(page) : QString());
                // The keys of every control on screen with this page.
                for (QWidget *w : manager->findChildren<QWidget *>()) {
                    if (!w->isVisible())
                        continue;
                    QString caption;
                    // Labels with a buddy must have an access key; buttons and group boxes may
                    // have none, but any key they have must not clash with a menu key.
                    if (auto *label = qobject_cast<QLabel *>(w); label && label->buddy()) {
                        caption = label->text();
                        QVERIFY2(!accessKey(caption).isNull(), qPrintable(where + ": " + caption));
                    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
                        caption = button->text();
                    } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
                        caption = group->title();
                    }
                    const QChar key = accessKey(caption);
                    QVERIFY2(key.isNull() || !menuKeys.contains(key), qPrintable(where + ": " + caption));
                }
                QLineEdit *field = nullptr;
                // Takes the first visible, enabled line edit as the place the focus starts from.
                for (QLineEdit *edit : manager->findChildren<QLineEdit *>())
                    if (!field && edit->isVisible() && edit->isEnabled())
                        field = edit;
                QVERIFY(field);
                for (int m = 0; m < menus.size(); ++m) {
                    field->setFocus(Qt::TabFocusReason);
                    QCOMPARE(QApplication::focusWidget(), field);
                    // Sends Alt with the lower-case letter of each menu key to the field, and
                    // expects that menu to open.
                    QTest::keyClick(field, menuKeys.at(m).toLower().toLatin1(), Qt::AltModifier);
                    QVERIFY2(menus[m]->isVisible(), qPrintable(where + ": Alt+" + menuKeys.at(m)));
                    QTest::keyClick(menus[m], Qt::Key_Escape);
                    QTRY_VERIFY(!menus[m]->isVisible());
                    // Leaves the menu bar with no active title before the next key is tried.
                    main->menuBar()->setActiveAction(nullptr);
                }
            }
        }
        // Opening menus over the managers must not start an edit or show any message.
        QCOMPARE(editingManagers(managers), QStringList());
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
        main->close();
    }

    // A command without an action stays off whatever the window went
    // through; Search disables the window while it scans.
    void commandsWithoutAnActionStayOffAfterASearch()
    {
        QList<TVFBaseEntry2 *> managers;
        auto main = openAllManagers(&managers);
        QCOMPARE(managers.size(), 5);
        for (TVFBaseEntry2 *manager : std::as_const(managers)) {
            main->mdiArea()->setActiveSubWindow(subWindowOf(manager));
            // Clicks each manager's Search button; the search window opens as a single shared
            // instance.
            QTest::mouseClick(
                manager->toolBar()->widgetForAction(manager->action("bbSearch")), Qt::LeftButton);
            TSearchForm *search = TSearchForm::instance();
            QVERIFY(search);
            // The last search's text is shown again: it is typed over.
            search->searchText()->selectAll();
            QTest::keyClicks(search->searchText(), "a");
            QTest::mouseClick(search->findFirstButton(), Qt::LeftButton);
            search->close();
            QTRY_VERIFY(!TSearchForm::instance());
            QStringList lit;
            // Collects which of the four commands are enabled on this manager's toolbar.
            for (QAction *a : manager->toolBar()->actions())
                if (a->isEnabled()
                    && QStringList { "bbPrint", "bbPresent", "bbEmail", "bbCopy" }.contains(a->objectName()))
                    lit << a->objectName();
            // Print is on where a report stands behind it: a shown song, a
            // shown set (the main window routes the set prints); Present
            // where the main window routes it to the presentation.
            static const QHash<QString, QStringList> expected = {
                { "Song Manager", { "bbPresent", "bbPrint" } },
                { "Set Manager", { "bbCopy", "bbPresent", "bbPrint" } },
            };
            // Sorted so the comparison does not depend on toolbar order. A manager missing from
            // expected gets an empty list, meaning none of the four may be lit.
            lit.sort();
            QCOMPARE(lit.join(','), expected.value(manager->windowTitle()).join(','));
        }
        // The Set Manager's Print follows its print window.
        auto *sets = managers[1];
        QCOMPARE(sets->windowTitle(), QString("Set Manager"));
        // Installing a print hook is enough for UpdateButtons to light Print on the Set Manager.
        setManagerHooks().print = [](QWidget *, SetPrintKind, qint64) {};
        sets->UpdateButtons();
        QVERIFY(sets->action("bbPrint")->isEnabled());
        // Clearing the hooks turns Print off again and leaves the defaults for later tests.
        setManagerHooks() = SetManagerHooks();
        sets->UpdateButtons();
        QVERIFY(!sets->action("bbPrint")->isEnabled());
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
        main->close();
    }

    void filterDialogSavesAndApplies()
    {
        fill({ "Am", "C", "Cmaj7", "G" });
        auto form = openForm();
        TVFFilterDialog *dialog = form->FilterDialog();
        QVERIFY(dialog);
        dialog->setTable(form->DataSet());
        // The filter dialog lists the table's two visible fields, Chord first.
        QCOMPARE(dialog->fields().size(), 2);
        QCOMPARE(dialog->fields()[0].label, QString("Chord"));
        dialog->setFilterName("MergeRemote");
        QCOMPARE(form->DataSet()->filter(), QString());
        // OK stores the condition under the name + "DB" and filters the table.
        const FilterCondition condition = FilterCondition::group(FilterCondition::Join::And,
            { FilterCondition::leaf("CHORD", FilterCondition::Operator::BeginsWith, "C") });
        // Stands in for the user: it sets the condition in the builder, accepts and returns the
        // dialog's result.
        setDialogRunner([&](QDialog *d) {
            static_cast<TVFFilterDialog *>(d)->builder()->setCondition(condition);
            d->accept();
            return d->result();
        });
        QVERIFY(dialog->execute());
        QCOMPARE(form->DataSet()->recordCount(), 2);
        // The saved row's DESC is the filter name with "DB" appended, while LoadFilter takes the
        // bare name and gives back JSON equal to the condition.
        auto stored = filtersModule()->connection()->query("SELECT \"DESC\" FROM KLFilters");
        QCOMPARE(stored->rows.size(), 1);
        QCOMPARE(stored->rows[0][0].toString(), QString("MergeRemoteDB"));
        QCOMPARE(*FilterCondition::fromJson(filtersModule()->LoadFilter("MergeRemote")), condition);

        // Another name keeps its own filter; the first comes back when named again.
        TVFFilterDialog other;
        other.setTable(form->DataSet());
        other.setFilterName("MergeLocal");
        QCOMPARE(form->DataSet()->recordCount(), 4);
        QVERIFY(other.builder()->condition().isEmpty());
        other.setFilterName("MergeRemote");
        QCOMPARE(form->DataSet()->recordCount(), 2);
        QCOMPARE(other.builder()->condition(), condition);

        // A stored filter that cannot be read starts the builder empty.
        QVERIFY(filtersModule()->SaveFilter("Broken", "{not json").ok());
        other.setFilterName("Broken");
        QVERIFY(other.builder()->condition().isEmpty());
        QCOMPARE(form->DataSet()->recordCount(), 4);
    }

    // A lookup column is offered with the values it can take, and a
    // condition on it filters by the looked-up value.
    void filterDialogOffersLookupColumns()
    {
        // Four members, the last with both names empty; their MEMBERID values are kept for the
        // leader links.
        auto members = *dmTeam()->NewMembersTable();
        QList<qint64> ids;
        for (const auto &[last, first] : QList<QPair<QString, QString>> {
                 { "Smith", "ann" }, { "Lee", "Kim" }, { "brown", "Bo" }, { "", "" } }) {
            QVERIFY(members->append().ok());
            QVERIFY(members->setValue("LNAME", last).ok());
            QVERIFY(members->setValue("FNAME", first).ok());
            QVERIFY(members->post().ok());
            ids << members->value("MEMBERID").toLongLong();
        }
        // AddLeaderLookup gives the sets table a LEADER field looked up from LEADERID. The three
        // sets link to Lee, to Smith and to 0, which matches no member.
        auto sets = *dmSets()->NewSetsTable();
        dmSets()->AddLeaderLookup(*sets);
        for (const qint64 leader : { ids[1], ids[0], Q_INT64_C(0) }) {
            QVERIFY(sets->append().ok());
            QVERIFY(sets->setValue("LEADERID", leader).ok());
            QVERIFY(sets->post().ok());
        }

        TVFFilterDialog dialog;
        dialog.setTable(sets.get());
        const QList<FilterField> fields = dialog.fields();
        const auto leader = std::find_if(
            fields.begin(), fields.end(), [](const FilterField &f) { return f.name == "LEADER"; });
        QVERIFY(leader != fields.end());
        // Lookup values are "last, first" and sorted without regard to case, so "brown, Bo" comes
        // first. The member with empty names is not offered, nor is the raw LEADERID field.
        QCOMPARE(leader->lookupValues, (QStringList { "brown, Bo", "Lee, Kim", "Smith, ann" }));
        QVERIFY(std::none_of(
            fields.begin(), fields.end(), [](const FilterField &f) { return f.name == "LEADERID"; }));

        dialog.setFilterName("Sets");
        dialog.builder()->setCondition(FilterCondition::group(FilterCondition::Join::And,
            { FilterCondition::leaf("LEADER", FilterCondition::Operator::Equal, "Lee, Kim") }));
        // The condition's value editor is a combo holding the three lookup values, set to the
        // chosen leader.
        auto *combo = dialog.builder()->findChild<QComboBox *>("value");
        QVERIFY(combo);
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QString("brown, Bo"));
        QCOMPARE(combo->currentText(), QString("Lee, Kim"));
        // Filtering on "Lee, Kim" keeps only the set linked to ids[1].
        QVERIFY(dialog.applyFilter().ok());
        QCOMPARE(sets->recordCount(), 1);
        QCOMPARE(sets->value("LEADER").toString(), QString("Lee, Kim"));
        // Choosing another name in the drop-down filters by it.
        combo->setCurrentIndex(2);
        QVERIFY(dialog.applyFilter().ok());
        QCOMPARE(sets->recordCount(), 1);
        QCOMPARE(sets->value("LEADERID").toLongLong(), ids[0]);
    }

    void filterTextCannotChangeTheStatement()
    {
        auto form = openForm();
        TVFFilterDialog *dialog = form->FilterDialog();
        dialog->setTable(form->DataSet());
        dialog->setFilterName("Test");
        // The value holds quotes and OR clauses; it must be compared as one literal CHORD value.
        dialog->builder()->setCondition(FilterCondition::group(FilterCondition::Join::And,
            { FilterCondition::leaf("CHORD", FilterCondition::Operator::Equal, "x') OR 1=1 OR ('") }));
        // No chord has that name, so no record matches, and all five stored rows remain.
        QVERIFY(dialog->applyFilter().ok());
        QCOMPARE(form->DataSet()->recordCount(), 0);
        QCOMPARE(chordNames().size(), 5);
    }
};

// QTEST_MAIN creates the application and runs every private slot as a test; the .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestManagerFramework)
#include "tst_managerframework.moc"
