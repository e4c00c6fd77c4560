/*
 * Qt Test suite that drives the set manager form (TSetForm) against a fresh dataset for each test
 * and checks both what the form shows and the rows stored in KLSets, KLSetSng and KLSetMem. init
 * builds the dataset: songs, members, a team, two sets, and two items on the newer set; each test
 * then opens the form through openManager or the main window. Tests act only through buttons,
 * actions, models and keys. They answer dialogs through setDialogRunner and the fixture's
 * recorder. cleanup resets every global hook and setting a test may change, so no test leaks into
 * the next.
 */
#include "ui/sets/setform.h"

#include "ui/framework/datebox.h"
#include "ui/framework/historycombo.h"
#include "ui/sets/selectteamform.h"
#include "ui/sets/setgrids.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellservices.h"
#include "ui/songs/lyricform.h"
#include "ui/songs/songform.h"
#include "ui/teams/teammail.h"

#include "core/shell/appglobals.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"

#include "support/datasetfixture.h"
#include "support/uitest.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QFontDialog>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

using engine::Table;

// Each slot runs between init and cleanup, so every test starts from the same seven records and
// the same unhooked globals.
class TestSetForm : public QObject
{
    Q_OBJECT

private:
    // Owns the temporary dataset; cleanup destroys it last, after the form that reads it.
    std::unique_ptr<DatasetFixture> m_fx;
    // Record ids returned by postRecord in init; tests compare form values and stored rows against
    // them.
    qint64 m_amazing = 0, m_blessed = 0, m_come = 0;
    qint64 m_anna = 0, m_bob = 0, m_team = 0;
    // m_newSet has the later SETDATE and two items, so the form opens on it; m_oldSet has no items
    // and no leader.
    qint64 m_oldSet = 0, m_newSet = 0;

    // Thin forwards to the fixture so test bodies can run SQL directly against the dataset.
    engine::Database &db() { return *m_fx->db(); }
    int count(const QString &sql) { return m_fx->count(sql); }
    QList<QVariantList> rows(const QString &sql) { return m_fx->rows(sql); }

    // A form opened and shown, as the main window makes it.
    std::unique_ptr<QMdiArea> m_area;
    // The returned form is owned through m_area, which cleanup resets before the fixture goes.
    TSetForm *openForm() { return openManager<TSetForm>(m_area); }
    // Reads the form's in-memory item list in list order, so it reflects unposted edits, not what
    // is stored.
    static QStringList titles(const TSetForm &f)
    {
        QStringList t;
        for (const SongData &d : f.items().songs.rows)
            t << d.title;
        return t;
    }
    // Picks the song with this title in the picker.
    static void pick(TSetForm &f, const QString &title)
    {
        // The title column is looked up by field name because its position in the picker model is
        // not fixed.
        QAbstractItemModel *m = f.songPicker()->model();
        const int column = f.pickerModel()->columnOf("TITLE");
        // Every row is scanned; if no title matches the current index stays as it was, and with
        // duplicates the last match wins.
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, column).data().toString() == title)
                f.songPicker()->setCurrentIndex(m->index(r, column));
    }

private slots:
    // A new fixture and dataset for each test; the settings path is moved under the fixture's home
    // so QSettings writes stay out of the user's real configuration.
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_fx->home().path() + "/config");
        // Every confirmation the form raises is answered yes unless a test changes this.
        m_fx->recorder().confirmAnswer = true;
        // Replaces any service or hook left over, so forms start with the defaults.
        shellServices() = ShellServices();
        setManagerHooks() = SetManagerHooks();
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));

        auto songs = *dmSongs()->NewSongsTable();
        // Come Now is the only inactive song; the picker filter test counts on one inactive and
        // two active songs.
        m_come = postRecord(
            *songs, { { "TITLE", "Come Now" }, { "ACTIVE", false }, { "PRIKEY", "D" } }, "SONGID");
        // Amazing carries a key and a background so adding it shows that an item copies both from
        // the song.
        m_amazing = postRecord(*songs,
            { { "TITLE", "Amazing" }, { "PRIKEY", "G" }, { "Background", "/pics/sky.jpg" } }, "SONGID");
        m_blessed = postRecord(*songs, { { "TITLE", "Blessed" }, { "PRIKEY", "C" } }, "SONGID");
        auto members = *dmTeam()->NewMembersTable();
        m_anna = postRecord(
            *members, { { "LNAME", "Smith" }, { "FNAME", "Anna" }, { "PRIROLE", "Vocals" } }, "MEMBERID");
        m_bob = postRecord(
            *members, { { "LNAME", "Berg" }, { "FNAME", "Bob" }, { "PRIROLE", "Drums" } }, "MEMBERID");
        auto teams = *dmTeam()->NewTeamsTable();
        m_team = postRecord(*teams, { { "TEAMNAME", "Morning" } }, "TEAMID");
        auto teamMembers = *dmTeam()->NewTeamMembersTable();
        // Both members belong to the team; the Add Team test relies on one of them already being
        // in the set.
        for (qint64 m : { m_anna, m_bob })
            QVERIFY(postRecord(*teamMembers, { { "TEAMID", m_team }, { "MEMBERID", m } }, "TEAMMEMID"));
        auto sets = *dmSets()->NewSetsTable();
        // The newer set has a leader, so the leader box and the copy test have a value to show.
        m_newSet = postRecord(*sets,
            { { "SETDATE", QDate(2026, 3, 1) }, { "DESCR", "Easter" }, { "LEADERID", m_anna } }, "SETID");
        m_oldSet = postRecord(*sets, { { "SETDATE", QDate(2025, 1, 5) }, { "DESCR", "Epiphany" } }, "SETID");
        auto items = *dmSets()->NewSetSongsTable();
        // Items are posted with LISTPOS 4 and then 2, out of order, so the form must sort by
        // LISTPOS: Welcome first, then Blessed.
        QVERIFY(postRecord(*items,
            { { "SETID", m_newSet }, { "LISTPOS", 4 }, { "SONGID", m_blessed }, { "PRIKEY", "D" } },
            "SETSNGID"));
        // SONGID 0 with THETEXT makes this a free-text item rather than a song.
        QVERIFY(postRecord(*items,
            { { "SETID", m_newSet }, { "LISTPOS", 2 }, { "SONGID", 0 }, { "THETEXT", "Welcome" } },
            "SETSNGID"));
    }

    // The area goes first so the form closes while the dataset is still open; the hooks and the
    // change-button setting are reset because they are global.
    void cleanup()
    {
        m_area.reset();
        setDialogRunner({});
        shellServices() = ShellServices();
        setManagerHooks() = SetManagerHooks();
        settings().general.showChangeButton = false;
        m_fx.reset();
    }

    // The opening state: the latest set by date, its description, leader and sorted items, the
    // first tab, and the toolbar order.
    void opensOnTheLatestSet()
    {
        // Set before opening, because the picker reads the user label for its USER1 header when it
        // is built.
        settings().general.userLabels[0] = "Hymnal";
        TSetForm *f = openForm();
        QVERIFY(f);
        QCOMPARE(f->windowTitle(), QString("Set Manager"));
        QCOMPARE(f->ReportName(), QString("Set Report"));
        QCOMPARE(f->HelpTopic(), 130);
        QCOMPARE(f->DataSet()->indexName(), QString("SETDATE"));
        QCOMPARE(f->indexSelect()->currentText(), QString("Date"));
        QCOMPARE(f->DataSet()->value("SETID").toLongLong(), m_newSet);
        QCOMPARE(f->descriptionBox()->currentText(), QString("Easter"));
        QCOMPARE(f->leaderBox()->currentText(), QString("Smith, Anna"));
        QCOMPARE(titles(*f), (QStringList { "Welcome", "Blessed" }));
        QCOMPARE(f->pages()->currentIndex(), 0);
        QStringList pages;
        for (int i = 0; i < f->pages()->count(); ++i)
            pages << f->pages()->tabText(i);
        QCOMPARE(pages, (QStringList { "Song Selection", "Worship Team", "Copyright Usage", "Set Notes" }));
        // Present and Print wait for their windows; Copy works.
        QVERIFY(!f->presentAction()->isEnabled());
        QVERIFY(!f->action("bbPrint")->isEnabled());
        QVERIFY(f->action("bbCopy")->isEnabled());
        QStringList shown;
        for (QAction *a : f->toolBar()->actions())
            shown << (a->isSeparator() ? QString("|") : a->objectName());
        // Only runs of names are checked, so separators and other actions around them may change
        // freely.
        QVERIFY2(shown.join(' ').contains("bbInsert bbCopy bbChange bbDelete"), qPrintable(shown.join(' ')));
        QVERIFY2(shown.join(' ').contains("bbPresent bbPrint bbHelp"), qPrintable(shown.join(' ')));
        // The picker: songs by title, captions of the song table and the user labels.
        QAbstractItemModel *picker = f->songPicker()->model();
        const int title = f->pickerModel()->columnOf("TITLE");
        // All three songs appear, the inactive one too, because the filter starts on All; Amazing
        // sorts first by title.
        QCOMPARE(picker->rowCount(), 3);
        QCOMPARE(picker->index(0, title).data().toString(), QString("Amazing"));
        QCOMPARE(picker->headerData(title, Qt::Horizontal).toString(), QString("Title"));
        QCOMPARE(picker->headerData(f->pickerModel()->columnOf("USER1"), Qt::Horizontal).toString(),
            QString("Hymnal"));
        // No column exists for USER4, so columnOf returns -1.
        QCOMPARE(f->pickerModel()->columnOf("USER4"), -1);
        // Typing into the picker searches incrementally: "bl" lands on Blessed.
        QTest::keyClicks(f->songPicker(), "bl");
        QCOMPARE(f->pickedSongId(), m_blessed);
        QVERIFY(f->splitter()->widget(0)->minimumHeight() >= 125);
    }

    // Builds up the item list by every route, edits cells, reorders, removes, then posts and
    // checks the stored rows.
    void addingItemsAndPosting()
    {
        TSetForm *f = openForm();
        QVERIFY(f);
        // The UPDATED stamp is read before any edit so the end of the test can show that posting
        // changed it.
        const QString stamp
            = rows(QString("SELECT UPDATED FROM KLSets WHERE SETID=%1").arg(m_newSet))[0][0].toString();
        pick(*f, "Amazing");
        f->button("btnAddSong")->click();
        // Adding an item puts the set record into Edit, so the set must be posted or cancelled
        // afterwards.
        QCOMPARE(f->DataSet()->state(), Table::State::Edit);
        f->freeTextBox()->setEditText("Offering");
        f->button("btnAddText")->click();
        // The free text just added goes to the front of the box's history.
        QCOMPARE(f->freeTextBox()->history().value(0), QString("Offering"));
        pick(*f, "Come Now");
        // Return in the picker adds the picked song the same way the Add Song button does.
        QTest::keyClick(f->songPicker(), Qt::Key_Return);
        QCOMPARE(titles(*f), (QStringList { "Welcome", "Blessed", "Amazing", "Offering", "Come Now" }));
        // Row 2 is Amazing; its key and background come from the song record posted in init.
        const SongData &amazing = f->items().songs.rows[2];
        QCOMPARE(amazing.priKey, QString("G"));
        QCOMPARE(amazing.bitmap, QString("/pics/sky.jpg"));

        // Free-text rows: own colour, title editable, no key; song rows the reverse.
        QAbstractItemModel *m = f->itemGrid()->model();
        // Free-text rows get their own background with black text; song rows have no background
        // role at all.
        QCOMPARE(m->index(0, SetItemsModel::Title).data(Qt::BackgroundRole).value<QColor>(),
            QColor(0xC0, 0xDC, 0xC0));
        QCOMPARE(
            m->index(0, SetItemsModel::Title).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
        QVERIFY(!m->index(1, SetItemsModel::Title).data(Qt::BackgroundRole).isValid());
        // Title is editable only on free-text rows and Key only on song rows, as the four checks
        // pair them.
        QVERIFY(m->flags(m->index(0, SetItemsModel::Title)) & Qt::ItemIsEditable);
        QVERIFY(!(m->flags(m->index(0, SetItemsModel::Key)) & Qt::ItemIsEditable));
        QVERIFY(!(m->flags(m->index(1, SetItemsModel::Title)) & Qt::ItemIsEditable));
        QVERIFY(m->flags(m->index(1, SetItemsModel::Key)) & Qt::ItemIsEditable);
        QVERIFY(m->setData(m->index(0, SetItemsModel::Title), "Welcome all"));
        QVERIFY(m->setData(m->index(2, SetItemsModel::Key), "A"));
        // The usage grid shows the same rows with a read-only title.
        QVERIFY(f->usageGrid()->isColumnHidden(SetItemsModel::Key));
        QVERIFY(!f->usageGrid()->itemDelegate()->createEditor(
            f->usageGrid()->viewport(), QStyleOptionViewItem(), m->index(0, SetItemsModel::Title)));
        // The Print value set here reaches the stored row as 3.
        QVERIFY(m->setData(m->index(2, SetItemsModel::Print), 3));

        // Reorder and remove: the third row moves up, then the last row goes.
        f->itemGrid()->setCurrentIndex(m->index(2, 0));
        f->button("btnMoveUp")->click();
        QCOMPARE(titles(*f), (QStringList { "Welcome all", "Amazing", "Blessed", "Offering", "Come Now" }));
        // A drag of the first row onto the fourth, as the grid hands it to the model.
        std::unique_ptr<QMimeData> dragged(m->mimeData({ m->index(0, 0) }));
        // A drop onto the dragged row itself is refused.
        QVERIFY(!m->canDropMimeData(dragged.get(), Qt::MoveAction, -1, -1, m->index(0, 0)));
        // The drop onto row 3 returns false yet still reorders: Welcome all goes after Offering
        // and before Come Now.
        QVERIFY(m->dropMimeData(dragged.get(), Qt::MoveAction, -1, -1, m->index(3, 0)) == false);
        QCOMPARE(titles(*f), (QStringList { "Amazing", "Blessed", "Offering", "Welcome all", "Come Now" }));
        f->itemGrid()->setCurrentIndex(m->index(4, 0));
        f->button("btnDeleteSong")->click();
        // After the last row is deleted the current row moves to the new last row, 3.
        QCOMPARE(f->itemGrid()->currentIndex().row(), 3);

        f->action("bbPost")->trigger();
        QCOMPARE(f->DataSet()->state(), Table::State::Browse);
        // Posting renumbers LISTPOS from 1 in list order. Blessed keeps its item key D, free-text
        // rows store a null key, and Print 3 is kept.
        QCOMPARE(rows(QString(
                     "SELECT LISTPOS, THETEXT, PRIKEY, PRINT FROM KLSetSng WHERE SETID=%1 ORDER BY LISTPOS")
                          .arg(m_newSet)),
            (QList<QVariantList> { { 1LL, "Amazing", "A", 3LL }, { 2LL, "Blessed", "D", 0LL },
                { 3LL, "Offering", QVariant(), 0LL }, { 4LL, "Welcome all", QVariant(), 0LL } }));
        QCOMPARE(rows(QString("SELECT SETDATE FROM KLSets WHERE SETID=%1").arg(m_newSet))[0][0].toString(),
            QString("2026-03-01"));
        QVERIFY(rows(QString("SELECT UPDATED FROM KLSets WHERE SETID=%1").arg(m_newSet))[0][0].toString()
            != stamp);
        QCOMPARE(titles(*f).size(), 4);
        // Posting also gives each new item its SETSNGID.
        QVERIFY(f->items().songs.rows[2].setSngId != 0);
    }

    // Cancel throws away unposted list edits and reloads the stored items.
    void cancelKeepsStoredItems()
    {
        TSetForm *f = openForm();
        QVERIFY(f);
        f->itemGrid()->setCurrentIndex(f->itemGrid()->model()->index(0, 0));
        f->button("btnDeleteSong")->click();
        QCOMPARE(titles(*f), QStringList { "Blessed" });
        f->action("bbCancel")->trigger();
        QCOMPARE(titles(*f), (QStringList { "Welcome", "Blessed" }));
        // The delete never reached the database: both init items are still stored.
        QCOMPARE(count("SELECT COUNT(*) FROM KLSetSng"), 2);
        // Another set shows its own (empty) lists; a new set starts empty.
        f->action("bbFirst")->trigger();
        QCOMPARE(f->DataSet()->value("SETID").toLongLong(), m_oldSet);
        QVERIFY(f->items().songs.isEmpty());
        f->action("bbLast")->trigger();
        // Insert from the last set starts with an empty list and puts the focus in the date box.
        f->action("bbInsert")->trigger();
        QVERIFY(f->items().songs.isEmpty());
        QWidget *focus = f->window()->focusWidget();
        QVERIFY(focus == f->dateEdit() || f->dateEdit()->isAncestorOf(focus));
    }

    // Each row gives whether a new set is inserted or the shown date is edited, the text typed,
    // and the date expected back in the box and the table.
    void typedSetDateIsStoredAsTyped_data()
    {
        QTest::addColumn<bool>("insert");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("new set") << true << "2026-12-27"
                                 << "2026-12-27";
        QTest::newRow("new set, digits") << true << "20261227"
                                         << "2026-12-27";
        QTest::newRow("over the shown date") << false << "2026-12-27"
                                             << "2026-12-27";
        // Day and month are both twelve or less here, so a swap of the two would go unnoticed
        // without a check.
        QTest::newRow("over the shown date, day below twelve") << false << "2026-11-09"
                                                               << "2026-11-09";
    }
    void typedSetDateIsStoredAsTyped()
    {
        QFETCH(bool, insert);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        TSetForm *f = openForm();
        QVERIFY(f);
        // Focus checks only hold once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(f->window()));
        if (insert) {
            f->action("bbInsert")->trigger();
            QVERIFY(f->dateEdit()->lineEdit()->hasFocus());
        } else {
            QCOMPARE(f->dateEdit()->text(), QString("2026-03-01"));
            // The label's Alt+D puts the focus into the box.
            QTest::keyClick(f, Qt::Key_D, Qt::AltModifier);
            QVERIFY(f->dateEdit()->lineEdit()->hasFocus());
        }
        QTest::keyClicks(f->dateEdit()->lineEdit(), typed);
        // Typing alone puts the record into Insert or Edit, so the later post has something to
        // save.
        QCOMPARE(f->DataSet()->state(), insert ? Table::State::Insert : Table::State::Edit);
        f->action("bbPost")->trigger();
        // No message may appear, either while the date is posted or when the box shows it again.
        QVERIFY2(m_fx->recorder().messages.isEmpty(), qPrintable(m_fx->recorder().messages.join('\n')));
        QCOMPARE(f->DataSet()->state(), Table::State::Browse);
        QCOMPARE(f->dateEdit()->text(), stored);
        const qint64 id = f->DataSet()->value("SETID").toLongLong();
        QCOMPARE(rows("SELECT SETDATE FROM KLSets WHERE SETID = " + QString::number(id)),
            (QList<QVariantList> { { stored } }));
        QVERIFY2(m_fx->recorder().messages.isEmpty(), qPrintable(m_fx->recorder().messages.join('\n')));
    }

    // One row adds a later set that uses Blessed, the other leaves Blessed in the newer set only.
    void deletingAUsedSongAsksAndEveryViewFollows_data()
    {
        QTest::addColumn<bool>("setAhead");
        QTest::newRow("a set lies ahead") << true;
        QTest::newRow("no set ahead") << false;
    }
    void deletingAUsedSongAsksAndEveryViewFollows()
    {
        QFETCH(bool, setAhead);
        // A week after today, so the extra set always counts as the next one ahead.
        const QDate ahead = QDate::currentDate().addDays(7);
        if (setAhead) {
            auto sets = *dmSets()->NewSetsTable();
            const qint64 next = postRecord(*sets, { { "SETDATE", ahead }, { "DESCR", "Advent" } }, "SETID");
            auto items = *dmSets()->NewSetSongsTable();
            QVERIFY(postRecord(
                *items, { { "SETID", next }, { "LISTPOS", 1 }, { "SONGID", m_blessed } }, "SETSNGID"));
        }
        TSetForm *f = openForm();
        QVERIFY(f);
        QVERIFY(titles(*f).contains("Blessed"));
        const int titleColumn = f->pickerModel()->columnOf("TITLE");
        // Reads the picker model live each time, so it shows the picker's state after every
        // change.
        const auto pickerTitles = [f, titleColumn] {
            QStringList t;
            for (int r = 0; r < f->pickerModel()->rowCount(); ++r)
                t << f->pickerModel()->index(r, titleColumn).data().toString();
            return t;
        };
        QVERIFY(pickerTitles().contains("Blessed"));

        // The song form deletes the song while the set form stays open in the same area; both must
        // agree afterwards.
        QMdiSubWindow *sub = TSongForm::create(m_area.get());
        QVERIFY(sub);
        auto *songs = qobject_cast<TSongForm *>(sub->widget());
        QVERIFY(songs->DataSet()->locate({ "TITLE" }, { "Blessed" }).value());
        // The song form asks before deleting a song that sets use; the recorder answers yes.
        m_fx->recorder().confirmAnswer = true;
        songs->action("bbDelete")->trigger();
        // With a set ahead the question counts two sets and names the next date; otherwise it
        // counts one set and names the last date.
        const QString question = setAhead
            ? QString("This song is used in 2 sets, the next on %1. Delete it anyway?")
                  .arg(ahead.toString("yyyy-MM-dd"))
            : QString("This song is used in 1 set, the last on 2026-03-01. Delete it anyway?");
        QCOMPARE(m_fx->recorder().messages, QStringList { question });
        QCOMPARE(count(QString("SELECT COUNT(*) FROM KLSongs WHERE SONGID = %1").arg(m_blessed)), 0);

        // The open Set Manager no longer offers it, and its item says plainly that the song is gone.
        QVERIFY(!pickerTitles().contains("Blessed"));
        // The item still refers to the deleted song id; only its display changes.
        int row = -1;
        for (int r = 0; r < f->items().songs.size(); ++r)
            if (f->items().songs.rows[r].songId == m_blessed)
                row = r;
        QVERIFY(row >= 0);
        const QModelIndex cell = f->itemGrid()->model()->index(row, SetItemsModel::Title);
        // The title cell reads "(deleted song)" in dark red, and the set record is not put into
        // Edit.
        QCOMPARE(cell.data().toString(), QString("(deleted song)"));
        QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkRed));
        QCOMPARE(f->DataSet()->state(), Table::State::Browse);

        // A song added elsewhere is offered at once.
        auto table = *dmSongs()->NewSongsTable();
        QVERIFY(postRecord(*table, { { "TITLE", "Zion" } }, "SONGID"));
        QVERIFY(pickerTitles().contains("Zion"));
    }

    // With no sets at all, the first item added creates a new set record.
    void firstItemStartsASet()
    {
        QVERIFY(db().exec("DELETE FROM KLSets").ok());
        QVERIFY(db().exec("DELETE FROM KLSetSng").ok());
        TSetForm *f = openForm();
        QVERIFY(f);
        QVERIFY(f->items().songs.isEmpty());
        pick(*f, "Amazing");
        f->button("btnAddSong")->click();
        // The state is Insert, not Edit, because there is no current set to change.
        QCOMPARE(f->DataSet()->state(), Table::State::Insert);
        QCOMPARE(titles(*f), QStringList { "Amazing" });
        f->action("bbPost")->trigger();
        QCOMPARE(count("SELECT COUNT(*) FROM KLSets"), 1);
        // The comparison yields 1 only when the one item points at the one set.
        QCOMPARE(rows("SELECT S.SETID = I.SETID, I.THETEXT FROM KLSets S, KLSetSng I"),
            (QList<QVariantList> { { 1LL, "Amazing" } }));
    }

    // With the change button shown, the lists start locked until Change is pressed.
    void showChangeButtonLocksTheLists()
    {
        settings().general.showChangeButton = true;
        TSetForm *f = openForm();
        QVERIFY(f);
        QVERIFY(f->listsLocked());
        for (QPushButton *b : f->listButtons())
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QAbstractItemModel *m = f->itemGrid()->model();
        QVERIFY(!(m->flags(m->index(1, SetItemsModel::Key)) & Qt::ItemIsEditable));
        QVERIFY(!f->memberGrid()->dragEnabled());
        pick(*f, "Amazing");
        // While locked, each of these calls does nothing: no song, no member, no drop, and no Edit
        // state.
        f->addPickedSong();
        f->addMember();
        QVERIFY(!f->dropItem(0, 1));
        QCOMPARE(titles(*f).size(), 2);
        QVERIFY(f->items().members.isEmpty());
        QCOMPARE(f->DataSet()->state(), Table::State::Browse);

        // Change unlocks the lists, enables every list button and makes the song-row key editable
        // again.
        f->action("bbChange")->trigger();
        QVERIFY(!f->listsLocked());
        for (QPushButton *b : f->listButtons())
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(m->flags(m->index(1, SetItemsModel::Key)) & Qt::ItemIsEditable);
        f->button("btnAddSong")->click();
        QCOMPARE(titles(*f).size(), 3);
    }

    // Member rows: role from the chosen member, Add Team without duplicates, empty rows dropped,
    // stored order, role history, and e-mail recipients during printing.
    void teamMembersAndRoles()
    {
        // Seeded so that adding the role Drums after posting shows up as a second history entry.
        appGlobals().roleHistory = QStringList { "Vocals" };
        TSetForm *f = openForm();
        QVERIFY(f);
        f->button("btnAddMember")->click();
        QAbstractItemModel *m = f->memberGrid()->model();
        QCOMPARE(m->rowCount(), 1);
        // The role typed here is replaced when a member is chosen below.
        m->setData(m->index(0, SetMembersModel::Role), "Guitar");
        // Choosing the member puts in the member's primary role.
        QVERIFY(m->setData(m->index(0, SetMembersModel::MemberName), m_bob));
        QCOMPARE(m->index(0, SetMembersModel::MemberName).data().toString(), QString("Berg, Bob"));
        QCOMPARE(m->index(0, SetMembersModel::Role).data().toString(), QString("Drums"));

        // Add Team: Anna joins, Bob is there already.
        QString caption;
        // The runner stands in for the dialog's exec: it picks the team and accepts, and rejects
        // any other dialog.
        setDialogRunner([&](QDialog *d) {
            caption = d->windowTitle();
            auto *select = qobject_cast<TSelectTeamForm *>(d);
            if (!select)
                return int(QDialog::Rejected);
            select->teamBox()->setCurrentIndex(select->teamBox()->findText("Morning"));
            return int(QDialog::Accepted);
        });
        f->button("btnAddTeam")->click();
        QCOMPARE(caption, QString("Add Worship Team"));
        // Only one row is added: m_bob is already in the list, so only m_anna joins, with her
        // primary role.
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->index(1, SetMembersModel::MemberName).data().toString(), QString("Smith, Anna"));
        QCOMPARE(m->index(1, SetMembersModel::Role).data().toString(), QString("Vocals"));
        // This row never gets a member and is not stored when posting.
        f->button("btnAddMember")->click(); // left empty: not stored
        f->memberGrid()->setCurrentIndex(m->index(1, 0));
        // Moves m_anna above m_bob, which the stored LISTPOS order confirms.
        f->button("btnMemberUp")->click();
        f->action("bbPost")->trigger();
        QCOMPARE(rows(QString("SELECT LISTPOS, MEMBERID, ROLE FROM KLSetMem WHERE SETID=%1 ORDER BY LISTPOS")
                          .arg(m_newSet)),
            (QList<QVariantList> { { 1LL, m_anna, "Vocals" }, { 2LL, m_bob, "Drums" } }));
        QCOMPARE(appGlobals().roleHistory, (QStringList { "Vocals", "Drums" }));

        // Printing proposes the team with addresses to that print's e-mail,
        // and to nothing after it.
        QVERIFY(db().exec(QString("UPDATE KLMember SET EMAIL='bob@example.org' WHERE MEMBERID=%1").arg(m_bob))
                    .ok());
        qint64 printed = 0;
        QStringList proposed;
        // The hook stands in for printing; it records which set is printed and the recipients
        // proposed while the print runs.
        setManagerHooks().print = [&](QWidget *, SetPrintKind, qint64 setId) {
            printed = setId;
            proposed = printRecipients();
        };
        f->printSet(SetPrintKind::SetList);
        QCOMPARE(printed, m_newSet);
        QCOMPARE(proposed, QStringList { "Bob Berg <bob@example.org>" });
        // Once the print returns, no recipients remain proposed.
        QVERIFY(printRecipients().isEmpty());
    }

    // Drop-down lists of members show seven entries when opened, both in the leader box and in the
    // team grid.
    void memberListsOpenWithSevenRows()
    {
        auto members = *dmTeam()->NewMembersTable();
        for (int i = 0; i < 10; ++i)
            QVERIFY(postRecord(
                *members, { { "LNAME", QString("Member%1").arg(i) }, { "FNAME", "Ann" } }, "MEMBERID"));
        TSetForm *f = openForm();
        QVERIFY(f);
        auto *leader = f->findChild<QComboBox *>("Leader");
        QVERIFY(leader);
        // Ten added members plus the two from init make twelve, and the empty entry makes
        // thirteen.
        QCOMPARE(leader->count(), 13); // the empty entry and twelve members
        QCOMPARE(entriesShownWhenOpened(leader), 7);

        // The name column of the team grid, opened from the keyboard.
        f->button("btnAddMember")->click();
        // F2 opens the editor of the current cell, which is the new row's name column; the editor
        // is a combo box inside the grid.
        QTest::keyClick(f->memberGrid(), Qt::Key_F2);
        auto *name = f->memberGrid()->findChild<QComboBox *>();
        QVERIFY(name);
        QCOMPARE(name->count(), 13);
        QCOMPARE(entriesShownWhenOpened(name), 7);
    }

    // Copy starts an insert with the current set's fields and items; posting stores a new set and
    // leaves the source untouched.
    void copySetAndPresentChecks()
    {
        TSetForm *f = openForm();
        QVERIFY(f);
        f->action("bbCopy")->trigger();
        QCOMPARE(f->DataSet()->state(), Table::State::Insert);
        QCOMPARE(f->descriptionBox()->currentText(), QString("Easter"));
        QCOMPARE(titles(*f), (QStringList { "Welcome", "Blessed" }));
        f->action("bbPost")->trigger();
        const qint64 copy = f->DataSet()->value("SETID").toLongLong();
        QVERIFY(copy != m_newSet);
        QCOMPARE(rows(QString("SELECT SETDATE, DESCR, LEADERID FROM KLSets WHERE SETID=%1").arg(copy)),
            (QList<QVariantList> { { "2026-03-01", "Easter", m_anna } }));
        QCOMPARE(count(QString("SELECT COUNT(*) FROM KLSetSng WHERE SETID=%1").arg(copy)), 2);
        QCOMPARE(count(QString("SELECT COUNT(*) FROM KLSetSng WHERE SETID=%1").arg(m_newSet)), 2);

        // Present refuses an empty set; lead sheets refuse a set without songs.
        f->action("bbFirst")->trigger();
        // Steps forward from the first set until the set without items is current.
        while (f->DataSet()->value("SETID").toLongLong() != m_oldSet)
            f->action("bbNext")->trigger();
        bool presented = false;
        // Both hooks set the same flag, so any call to either fails the test.
        setManagerHooks().present = [&](QWidget *, qint64) { presented = true; };
        setManagerHooks().print = [&](QWidget *, SetPrintKind, qint64) { presented = true; };
        f->presentSet();
        f->printSet(SetPrintKind::LeadSheets);
        QVERIFY(!presented);
        // Both refusals speak, in call order: present first, then lead sheets.
        QCOMPARE(m_fx->recorder().messages,
            (QStringList { "No songs have been added to this set", "There are no songs in this set" }));
    }

    // Picker filters, refresh on songs posted elsewhere, the picker and item menus, and the lyric
    // dialog.
    void pickerFilterAndSongPosts()
    {
        TSetForm *f = openForm();
        QVERIFY(f);
        QVERIFY(f->pickerFilterAction(TSetForm::PickerFilter::All)->isChecked());
        f->pickerFilterAction(TSetForm::PickerFilter::Inactive)->trigger();
        // Inactive leaves only Come Now; Active leaves the other two.
        QCOMPARE(f->songPicker()->model()->rowCount(), 1);
        f->pickerFilterAction(TSetForm::PickerFilter::Active)->trigger();
        QCOMPARE(f->songPicker()->model()->rowCount(), 2);
        QVERIFY(f->pickerFilterAction(TSetForm::PickerFilter::Active)->isChecked());
        // A song posted elsewhere brings back all songs, the new one among them.
        auto songs = *dmSongs()->NewSongsTable();
        // A new song posted elsewhere switches the filter back to All, so it shows even though it
        // is inactive: four rows.
        QVERIFY(postRecord(*songs, { { "TITLE", "Doxology" }, { "ACTIVE", false } }, "SONGID"));
        QCOMPARE(f->songPicker()->model()->rowCount(), 4);
        QVERIFY(f->pickerFilterAction(TSetForm::PickerFilter::All)->isChecked());
        QVERIFY(!f->pickerMenu()->actions().isEmpty());
        // The text, with its double space, is pinned exactly as the menu builds it.
        QCOMPARE(f->pickerMenu()->actions().value(1)->text(), QString("&View/Edit Presentation  Lyrics"));

        // The item menu names what it edits; lyrics go in verbatim.
        QAbstractItemModel *m = f->itemGrid()->model();
        f->itemGrid()->setCurrentIndex(m->index(0, 0));
        // On the free-text row the first item action edits display text and the second is
        // disabled.
        QCOMPARE(f->itemMenu()->actions().value(0)->text(), QString("&View/Edit Display Text"));
        QVERIFY(!f->itemMenu()->actions().value(1)->isEnabled());
        // With a viewSongInManager service installed, the second action is enabled on a song row.
        shellServices().viewSongInManager = [](qint64) {};
        f->itemGrid()->setCurrentIndex(m->index(1, 0));
        QCOMPARE(f->itemMenu()->actions().value(0)->text(), QString("&View/Edit Presentation Lyrics"));
        QVERIFY(f->itemMenu()->actions().value(1)->isEnabled());
        // Quotes, a semicolon, dashes and CR LF: the stored lyrics must match this text byte for
        // byte.
        const QString text = "It's \"here\"; --\r\nline two";
        QString caption;
        setDialogRunner([&](QDialog *d) {
            caption = d->windowTitle();
            qobject_cast<TLyricForm *>(d)->setLyrics(text);
            return int(QDialog::Accepted);
        });
        f->itemMenu()->actions().value(0)->trigger();
        // The dialog caption is the song title, and Accept writes the lyrics into the song's
        // LYRICS2 field.
        QCOMPARE(caption, QString("Blessed"));
        QCOMPARE(rows(QString("SELECT LYRICS2 FROM KLSongs WHERE SONGID=%1").arg(m_blessed))[0][0].toString(),
            text);
        // On a free-text row the dialog edits the item's display text.
        f->itemGrid()->setCurrentIndex(m->index(0, 0));
        f->itemMenu()->actions().value(0)->trigger();
        QCOMPARE(caption, QString("Welcome"));
        // On the free-text row the same dialog is titled with the item text and writes into the
        // item, marking the list changed.
        QCOMPARE(f->items().songs.rows[0].display, text);
        QVERIFY(f->items().songs.changed);
    }

    // Background and font cells: paste, clear with confirmation, and the font and colour dialogs.
    void backgroundAndFontCells()
    {
        TSetForm *f = openForm();
        QVERIFY(f);
        // Only the first line of the clipboard is pasted into the background cell.
        QApplication::clipboard()->setText("/pics/clip.png\nignored");
        // A window's Paste shortcut does not take Ctrl+V from the grid.
        QAction windowPaste(m_area.get());
        windowPaste.setShortcut(QKeySequence::Paste);
        m_area->addAction(&windowPaste);
        QSignalSpy windowPasted(&windowPaste, &QAction::triggered);
        m_area->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_area.get()));
        QAbstractItemModel *m = f->itemGrid()->model();
        f->itemGrid()->setCurrentIndex(m->index(1, SetItemsModel::Background));
        QTest::keyClick(f->itemGrid(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f->items().songs.rows[1].bitmap, QString("/pics/clip.png"));
        QCOMPARE(windowPasted.count(), 0);
        f->clearBackground(1);
        // Clearing asks first; the recorder answers yes, so the bitmap is emptied.
        QCOMPARE(m_fx->recorder().messages.value(0), QString("Are you sure you want to clear this entry?"));
        QCOMPARE(f->items().songs.rows[1].bitmap, QString());

        // Answers the font dialog with a 30-point italic underlined font and the colour dialog
        // with a fixed colour; both are accepted.
        setDialogRunner([](QDialog *d) {
            if (auto *fonts = qobject_cast<QFontDialog *>(d)) {
                QFont font("Liberation Serif", 30);
                font.setItalic(true);
                font.setUnderline(true);
                fonts->setCurrentFont(font);
            } else if (auto *colors = qobject_cast<QColorDialog *>(d)) {
                colors->setCurrentColor(QColor(0x11, 0x22, 0x33));
            }
            return int(QDialog::Accepted);
        });
        f->chooseFont(1);
        const SongData &d = f->items().songs.rows[1];
        QCOMPARE(d.fontSize, 30);
        // Italic counts 2 and underline 4, so the stored style is 6.
        QCOMPARE(d.fontStyle, 2 | 4);
        // Red 0x11, green 0x22 and blue 0x33 are stored with red in the low byte: 0x332211.
        QCOMPARE(d.fontColor, 0x332211);
        // The font cell shows the name, a comma and the size.
        QCOMPARE(m->index(1, SetItemsModel::Font).data().toString(), d.fontName + ", 30");
        f->clearFont(1);
        QCOMPARE(m->index(1, SetItemsModel::Font).data().toString(), QString());
        // Clearing the font also resets the colour to 0.
        QCOMPARE(f->items().songs.rows[1].fontColor, 0);
    }

    // The sort list offers the leader's order beside the date.
    void sortByWorshipLeader()
    {
        // A third set led by m_bob, so the leader order has all three cases: no leader, m_anna and
        // m_bob.
        auto sets = *dmSets()->NewSetsTable();
        QVERIFY(postRecord(*sets,
            { { "SETDATE", QDate(2024, 6, 2) }, { "DESCR", "Pentecost" }, { "LEADERID", m_bob } }, "SETID"));
        TSetForm *f = openForm();
        QVERIFY(f);
        QStringList offered;
        for (int i = 0; i < f->indexSelect()->count(); ++i)
            offered << f->indexSelect()->itemText(i);
        QCOMPARE(offered, (QStringList { "Date", "Worship Leader" }));
        f->indexSelect()->setCurrentIndex(1);
        // Emitted by hand because setCurrentIndex alone does not emit activated, and the form
        // changes the index on activated.
        emit f->indexSelect()->activated(1);
        QCOMPARE(f->DataSet()->indexName().toUpper(), QString("LEADERID"));
        QStringList order;
        f->moveRecord(TVFBaseEntry2::Move::First);
        for (int i = 0; i < 3; ++i) {
            order << f->descriptionBox()->currentText();
            f->moveRecord(TVFBaseEntry2::Move::Next);
        }
        // No leader first, then by the leader's member number (Anna before Bob).
        QCOMPARE(order, (QStringList { "Epiphany", "Easter", "Pentecost" }));
    }

    // Closing the program with a set edit that cannot be posted (an item
    // added, a date that is no date) asks; nothing is lost without a word.
    void closingWithAnEditThatCannotBePosted_data()
    {
        // Each row gives the answer to the single question, whether the main window then closes,
        // and how many items of the newer set end up stored.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("storedItems");
        QTest::newRow("Cancel keeps the program and the edit") << int(QMessageBox::Cancel) << false << 2;
        QTest::newRow("Discard drops the edit") << int(QMessageBox::Discard) << true << 2;
        // Save stores the added item but keeps the stored date, since the typed one is no date.
        QTest::newRow("Save keeps the item and the stored date") << int(QMessageBox::Save) << true << 3;
    }
    void closingWithAnEditThatCannotBePosted()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(int, storedItems);
        const QString folder = appGlobals().currentDataset;
        // A whole main window, so closing goes through the program's own close path and not just
        // the form's.
        auto main = std::make_unique<TMainForm>();
        installSetManager(main.get());
        QMdiSubWindow *sub = main->showManager(ManagerKind::Set);
        QVERIFY(sub);
        auto *f = qobject_cast<TSetForm *>(sub->widget());
        pick(*f, "Amazing");
        f->button("btnAddSong")->click();
        // Pasted whole, so no valid date passes on the way.
        f->dateEdit()->lineEdit()->setText("2026-02-30");
        QVERIFY(!f->dateEdit()->hasValidText());
        QStringList asked;
        // The runner records the caption and text of each message box and returns this row's
        // answer; any other dialog is rejected.
        setDialogRunner([&asked, answer](QDialog *d) {
            auto *box = qobject_cast<QMessageBox *>(d);
            if (!box)
                return int(QDialog::Rejected);
            asked << box->windowTitle() + ": " + box->text();
            return answer;
        });
        QCOMPARE(main->close(), closes);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].startsWith("Set Manager: The changes to the current record cannot be saved"),
            qPrintable(asked[0]));
        QVERIFY2(asked[0].contains("2026-02-30"), qPrintable(asked[0]));
        // After Cancel the window, the Edit state, the added item and the bad date all stay as
        // they were.
        if (!closes) {
            QCOMPARE(main->managerWindow(ManagerKind::Set), sub);
            QCOMPARE(f->DataSet()->state(), Table::State::Edit);
            QCOMPARE(titles(*f), (QStringList { "Welcome", "Blessed", "Amazing" }));
            QCOMPARE(f->dateEdit()->text(), QString("2026-02-30"));
            // The user corrects the date: the next closing saves without
            // asking, and says so.
            f->dateEdit()->lineEdit()->selectAll();
            QTest::keyClicks(f->dateEdit()->lineEdit(), "2026-03-08");
            // With a valid date the record posts on close, with no question, and the status bar
            // reports it.
            QVERIFY(main->close());
            QCOMPARE(asked.size(), 1);
            QVERIFY2(main->statusBar()->currentMessage().contains("saved"),
                qPrintable(main->statusBar()->currentMessage()));
            storedItems = 3;
        }
        // The main window is destroyed and the dataset reopened, so the counts below read what was
        // really stored.
        main.reset();
        appGlobals().currentDataset = folder;
        QVERIFY(OpenDataset().ok());
        QCOMPARE(count(QString("SELECT COUNT(*) FROM KLSetSng WHERE SETID=%1").arg(m_newSet)), storedItems);
        QCOMPARE(rows(QString("SELECT SETDATE FROM KLSets WHERE SETID=%1").arg(m_newSet))[0][0].toString(),
            QString(closes ? "2026-03-01" : "2026-03-08"));
    }

    // The set manager on the main window: the command, a single window, the free-text and
    // description histories, and what closing keeps.
    void installedOnTheMainWindow()
    {
        appGlobals().setTextHistory = QStringList { "Prayer" };
        TMainForm main;
        installSetManager(&main);
        QVERIFY(main.commandAvailable(Command::SetManager));
        QMdiSubWindow *sub = main.showManager(ManagerKind::Set);
        QVERIFY(sub);
        // A second showManager returns the same sub-window rather than opening another.
        QCOMPARE(main.showManager(ManagerKind::Set), sub);
        auto *f = qobject_cast<TSetForm *>(sub->widget());
        QVERIFY(f);
        QCOMPARE(f->freeTextBox()->history(), QStringList { "Prayer" });
        // New entries go to the front, so the form's history becomes Benediction, then Prayer.
        f->freeTextBox()->addToHistory("Benediction");

        QStringList handedBack;
        // The hook first sees the form's history handed back into the globals, then replaces the
        // global lists so the form must reload them.
        shellServices().execSelectionLists = [&](QWidget *) {
            handedBack = appGlobals().setTextHistory;
            appGlobals().setTextHistory = QStringList { "Edited" };
            appGlobals().setDescHistory = QStringList { "Morning" };
        };
        main.UpdateCommands();
        main.commandAction(Command::SelectionLists)->trigger();
        QCOMPARE(handedBack, (QStringList { "Benediction", "Prayer" }));
        QCOMPARE(f->freeTextBox()->history(), QStringList { "Edited" });
        QCOMPARE(f->descriptionBox()->history(), QStringList { "Morning" });
        // Reloading the description history leaves the current description as it was.
        QCOMPARE(f->descriptionBox()->currentText(), QString("Easter"));

        // Closing keeps the lists and the pane height in the settings.
        f->splitter()->setSizes({ 180, 300 });
        const int paneHeight = f->splitter()->sizes().first();
        QVERIFY(paneHeight >= 125);
        // Cleared before closing, so the value found afterwards can only have been written by the
        // closing form.
        appGlobals().setTextHistory.clear();
        sub->close();
        // Retried because the sub-window may be destroyed after close returns.
        QTRY_VERIFY(!main.managerWindow(ManagerKind::Set));
        QCOMPARE(appGlobals().setTextHistory, QStringList { "Edited" });
        QCOMPARE(settings().setManager.splitterHeight, paneHeight);
        main.close();
    }
};

// Builds the application and runs each private slot in turn, with init and cleanup around each
// one.
QTEST_MAIN(TestSetForm)
#include "tst_setform.moc"
