// Every item model of the windows under QAbstractItemModelTester, driven
// through the windows' own commands: a model that announces a change wrongly
// (rows that appear without an insert, a reset that comes after the rows
// changed, a signal naming rows that are not there) fails the test.

#include "ui/exchange/exchangefiles.h"
#include "ui/exchange/importform.h"
#include "ui/framework/browseform.h"
#include "ui/framework/historycombo.h"
#include "ui/framework/tablemodel.h"
#include "ui/sets/selectteamform.h"
#include "ui/sets/setform.h"
#include "ui/sets/setgrids.h"
#include "ui/shell/shellservices.h"
#include "ui/songs/songform.h"
#include "ui/teams/membershipgrid.h"
#include "ui/teams/worshipteammanager.h"

#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"

#include "support/datasetfixture.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using engine::Table;

class TestItemModels : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DatasetFixture> m_fx;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_testers;
    std::unique_ptr<QMdiArea> m_area;

    engine::Database *db() { return m_fx->db(); }
    void run(const QString &script) { QVERIFY2(db()->runScript(script).ok(), qPrintable(script)); }

    // The tester checks the model now and after every signal it sends.
    void watch(QAbstractItemModel *model)
    {
        QVERIFY(model);
        m_testers.push_back(std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::QtTest));
    }
    static QStringList column(const QAbstractItemModel *m, int c)
    {
        QStringList values;
        for (int r = 0; r < m->rowCount(); ++r)
            values << m->index(r, c).data().toString();
        return values;
    }
    static void pick(TSetForm &f, const QString &title)
    {
        QAbstractItemModel *m = f.songPicker()->model();
        const int c = f.pickerModel()->columnOf("TITLE");
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, c).data().toString() == title)
                f.songPicker()->setCurrentIndex(m->index(r, c));
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_fx->home().path() + "/" + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return f.fileName();
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        m_fx->recorder().confirmAnswer = true;
        shellServices() = ShellServices();
        setManagerHooks() = SetManagerHooks();
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
        // Three songs, two members in one team, two sets: the first with a
        // song and a free-text item, the second empty; a small chord library.
        run("DELETE FROM KLChords;"
            "INSERT INTO KLChords (UID, CHORD, FRET) VALUES (101, 'G', 1);"
            "INSERT INTO KLChords (UID, CHORD, FRET) VALUES (102, 'D/F#', 2);"
            "INSERT INTO KLChords (UID, CHORD, FRET) VALUES (103, 'Em', 1);"
            "INSERT INTO KLSongs (SONGID, TITLE, PRIKEY, ACTIVE, LYRICS) VALUES "
            "(1, 'Amazing', 'G', TRUE, '.G  D/F#' || char(13) || char(10) || ' Words'),"
            "(2, 'Blessed', 'C', TRUE, NULL), (3, 'Come Now', 'D', FALSE, '.Em' || char(13) || char(10) || ' "
            "Come');"
            "INSERT INTO KLMember (MEMBERID, LNAME, FNAME, FULLNAME, PRIROLE, ACTIVE) VALUES "
            "(1, 'Smith', 'Anna', 'Smith, Anna', 'Vocals', TRUE), (2, 'Berg', 'Bob', 'Berg, Bob', 'Drums', "
            "TRUE);"
            "INSERT INTO KLTeam (TEAMID, TEAMNAME) VALUES (1, 'Morning'), (2, 'Evening');"
            "INSERT INTO KLTemMem (TEAMMEMID, TEAMID, MEMBERID) VALUES (1, 1, 1), (2, 1, 2);"
            "INSERT INTO KLSets (SETID, SETDATE, DESCR, CNTUSAGE) VALUES (1, '2026-03-01', 'Easter', TRUE),"
            "(2, '2025-01-05', 'Epiphany', TRUE);"
            "INSERT INTO KLSetSng (SETSNGID, SETID, LISTPOS, SONGID, ISTEXT, THETEXT, PRIKEY) VALUES "
            "(1, 1, 1, 0, TRUE, 'Welcome', NULL), (2, 1, 2, 2, FALSE, 'Blessed', 'C');"
            "INSERT INTO KLSetMem (SETMEMID, SETID, LISTPOS, MEMBERID, ROLE) VALUES (1, 1, 1, 1, 'Vocals')");
    }

    void cleanup()
    {
        // The testers go before the models they watch.
        m_testers.clear();
        m_area.reset();
        setDialogRunner({});
        setExchangeFileChooser({});
        shellServices() = ShellServices();
        setManagerHooks() = SetManagerHooks();
        m_fx.reset();
    }

    // The item grid (shared with the usage grid), the team grid, the song
    // picker and its sorting proxy, through the Set Manager's list commands.
    void setManagerGrids()
    {
        m_area = std::make_unique<QMdiArea>();
        m_area->resize(1100, 760);
        m_area->show();
        QMdiSubWindow *sub = TSetForm::create(m_area.get());
        QVERIFY(sub);
        sub->resize(1000, 700);
        sub->show();
        auto *f = qobject_cast<TSetForm *>(sub->widget());
        QVERIFY(f);
        QAbstractItemModel *items = f->itemGrid()->model();
        QAbstractItemModel *members = f->memberGrid()->model();
        QCOMPARE(f->usageGrid()->model(), items);
        watch(items);
        watch(members);
        watch(f->pickerModel());
        watch(f->songPicker()->model());
        QCOMPARE(column(items, SetItemsModel::Title), (QStringList { "Welcome", "Blessed" }));

        // Adding, editing, moving and deleting items.
        pick(*f, "Amazing");
        f->addPickedSong();
        f->freeTextBox()->setEditText("Offering");
        f->addFreeText();
        QCOMPARE(column(items, SetItemsModel::Title),
            (QStringList { "Welcome", "Blessed", "Amazing", "Offering" }));
        QVERIFY(items->setData(items->index(0, SetItemsModel::Title), "Welcome all"));
        QVERIFY(items->setData(items->index(2, SetItemsModel::Key), "A"));
        QVERIFY(items->setData(items->index(2, SetItemsModel::Print), 2));
        f->itemGrid()->setCurrentIndex(items->index(2, 0));
        f->moveItem(-1);
        std::unique_ptr<QMimeData> dragged(items->mimeData({ items->index(0, 0) }));
        items->dropMimeData(dragged.get(), Qt::MoveAction, -1, -1, items->index(3, 0));
        QCOMPARE(column(items, SetItemsModel::Title),
            (QStringList { "Amazing", "Blessed", "Offering", "Welcome all" }));
        f->itemGrid()->setCurrentIndex(items->index(3, 0));
        f->deleteItem();
        f->itemGrid()->setCurrentIndex(items->index(0, 0));
        f->deleteItem();
        QCOMPARE(column(items, SetItemsModel::Title), (QStringList { "Blessed", "Offering" }));

        // The team: one member added, one team added, reordered, one deleted.
        f->addMember();
        QVERIFY(members->setData(members->index(1, SetMembersModel::MemberName), 2));
        QVERIFY(members->setData(members->index(1, SetMembersModel::Role), "Bass"));
        setDialogRunner([](QDialog *d) {
            auto *select = qobject_cast<TSelectTeamForm *>(d);
            if (!select)
                return int(QDialog::Rejected);
            select->teamBox()->setCurrentIndex(select->teamBox()->findText("Morning"));
            return int(QDialog::Accepted);
        });
        f->addTeam();
        f->dropMember(1, 0);
        f->memberGrid()->setCurrentIndex(members->index(0, 0));
        f->deleteMember();
        QCOMPARE(column(members, SetMembersModel::MemberName), QStringList { "Smith, Anna" });
        f->action("bbPost")->trigger();
        QCOMPARE(f->DataSet()->state(), Table::State::Browse);

        // Another set with other lengths, a cancelled change, and back.
        f->action("bbPrior")->trigger();
        QCOMPARE(items->rowCount(), 0);
        pick(*f, "Come Now");
        f->addPickedSong();
        f->addMember();
        QCOMPARE(items->rowCount(), 1);
        f->action("bbCancel")->trigger();
        QCOMPARE(items->rowCount(), 0);
        QCOMPARE(members->rowCount(), 0);
        f->action("bbNext")->trigger();
        QCOMPARE(column(items, SetItemsModel::Title), (QStringList { "Blessed", "Offering" }));

        // A song deleted elsewhere shows so; the picker follows its filters and sorting.
        auto songs = *dmSongs()->NewSongsTable();
        QVERIFY(*songs->locate({ "TITLE" }, { "Blessed" }));
        QVERIFY(songs->deleteRecord().ok());
        QCOMPARE(items->index(0, SetItemsModel::Title).data().toString(), deletedSongCaption());
        f->setPickerFilter(TSetForm::PickerFilter::Active);
        QCOMPARE(f->songPicker()->model()->rowCount(), 1);
        f->setPickerFilter(TSetForm::PickerFilter::Inactive);
        f->setPickerFilter(TSetForm::PickerFilter::All);
        QCOMPARE(f->songPicker()->model()->rowCount(), 2);
        f->songPicker()->sortByColumn(f->pickerModel()->columnOf("TITLE"), Qt::DescendingOrder);
        f->reloadPicker();
        QCOMPARE(column(f->songPicker()->model(), f->pickerModel()->columnOf("TITLE")),
            (QStringList { "Come Now", "Amazing" }));
    }

    // The Worship Team Manager's membership grid, with the appended row
    // that comes and goes with the memberships table's insert state.
    void membershipGrid()
    {
        TWorshipTeamManager f;
        QVERIFY(f.OpenData());
        f.resize(700, 500);
        f.show();
        TMembershipModel *m = f.membersModel();
        watch(m);
        QCOMPARE(f.teamName()->text(), QString("Evening"));
        QCOMPARE(m->rowCount(), 0);

        // Appending shows a row; a pick stores it; a second append is left empty.
        QVERIFY(f.addMember());
        QCOMPARE(m->rowCount(), 1);
        QVERIFY(m->setData(m->index(0, 0), 1));
        QVERIFY(f.addMember());
        QCOMPARE(m->rowCount(), 2);
        // Another team drops the empty row and shows its own rows.
        f.action("bbNext")->trigger();
        QCOMPARE(m->rowCount(), 2);
        // An edit of a stored row, then a delete from the grid.
        QVERIFY(m->setData(m->index(0, 0), 2));
        f.membersGrid()->setCurrentIndex(m->index(1, 0));
        f.deleteMember();
        QCOMPARE(m->rowCount(), 1);
        f.action("bbPrior")->trigger();
        QCOMPARE(column(m, 0), QStringList { "Smith, Anna" });
        // Deleting the team shows the other one.
        f.action("bbDelete")->trigger();
        QCOMPARE(f.teamName()->text(), QString("Morning"));
        QCOMPARE(m->rowCount(), 1);
    }

    // The Song Manager's two chord grids and its usage grid, through the
    // chord commands and moves between songs.
    void songManagerChordGrids()
    {
        auto f = std::make_unique<TSongForm>();
        QVERIFY(f->OpenData());
        f->resize(820, 600);
        f->show();
        QAbstractItemModel *all = f->allChordsGrid()->model();
        QAbstractItemModel *song = f->songChordsGrid()->model();
        watch(all);
        watch(song);
        watch(f->usageGrid()->model());
        QCOMPARE(all->rowCount(), 3);

        f->action("bbChange")->trigger();
        f->allChordsGrid()->setCurrentIndex(all->index(2, 0));
        f->addChord();
        QCOMPARE(song->rowCount(), 1);
        f->fillChords();
        QCOMPARE(column(song, 0), (QStringList { "G", "D/F#" }));
        f->songChordsGrid()->setCurrentIndex(song->index(0, 0));
        f->deleteChord();
        QCOMPARE(column(song, 0), QStringList { "D/F#" });
        f->action("bbPost")->trigger();
        f->action("bbNext")->trigger();
        QCOMPARE(song->rowCount(), 0);
        f->action("bbInsert")->trigger();
        // Adding a chord stores the new song, which needs a title for that.
        QTest::keyClicks(f->titleEdit(), "New Song");
        f->allChordsGrid()->setCurrentIndex(all->index(0, 0));
        f->addChord();
        QCOMPARE(song->rowCount(), 1);
        f->action("bbCancel")->trigger();
        // A chord added to the library elsewhere appears in the list.
        auto chords = *dmChords()->NewChordsTable();
        QVERIFY(postRecord(*chords, { { "CHORD", "A" } }, "UID"));
        QTRY_COMPARE(all->rowCount(), 4);
        f->action("bbFirst")->trigger();
        QCOMPARE(column(song, 0), QStringList { "D/F#" });
    }

    // A manager's browse grid: the table model and the sorting, filtering
    // proxy over it, in both reading modes, while songs come and go.
    void browseGrid()
    {
        auto f = std::make_unique<TSongForm>();
        QVERIFY(f->OpenData());
        f->show();
        f->browseRecords();
        TBrowseForm *browse = f->BrowseForm();
        QVERIFY(browse);
        watch(browse->tableModel());
        watch(browse->proxyModel());
        QAbstractItemModel *grid = browse->grid()->model();
        QCOMPARE(grid->rowCount(), 3);
        for (bool all : { false, true }) {
            browse->setLoadAllRecords(all);
            browse->grid()->sortByColumn(0, Qt::DescendingOrder);
            browse->quickFilter()->setText("bless");
            QCOMPARE(grid->rowCount(), 1);
            browse->quickFilter()->clear();
            auto songs = *dmSongs()->NewSongsTable();
            const qint64 id = postRecord(*songs, { { "TITLE", "Zion" } }, "SONGID");
            QVERIFY(id);
            QCOMPARE(grid->rowCount(), 4);
            QVERIFY(*songs->locate({ "SONGID" }, { id }));
            QVERIFY(songs->deleteRecord().ok());
            QCOMPARE(grid->rowCount(), 3);
            f->action("bbInsert")->trigger();
            f->action("bbCancel")->trigger();
            QCOMPARE(grid->rowCount(), 3);
        }
        browse->close();
    }

    // The import wizard's temporary table: loaded twice with fewer rows the
    // second time while the grid shows the first load, edited, rows removed.
    void importTable()
    {
        const QString three = writeFile(
            "three.csv", "TITLE,AUTHOR,ACTIVE\r\nAlpha,Lee,TRUE\r\nBeta,Moe,FALSE\r\nGamma,Ng,TRUE\r\n");
        const QString one = writeFile("one.csv", "TITLE,AUTHOR,ACTIVE\r\nDelta,Oz,TRUE\r\n");
        QVERIFY(!three.isEmpty() && !one.isEmpty());
        TImportForm form;
        form.show();
        QAbstractItemModel *m = form.grid()->model();
        watch(m);
        auto load = [&](const QString &file) {
            form.goBack();
            form.goBack();
            form.goBack();
            form.fileBox()->setText(file);
            form.firstLineBox()->setChecked(true);
            form.goNext();
            form.mapAll();
            form.goNext();
            form.importToTemporary();
        };
        load(three);
        QCOMPARE(m->rowCount(), 3);
        int title = -1, active = -1;
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString caption = m->headerData(c, Qt::Horizontal).toString();
            title = caption == "Title" ? c : title;
            active = caption == "Active" ? c : active;
        }
        QVERIFY(title >= 0 && active >= 0);
        QVERIFY(m->setData(m->index(1, title), "Beta 2"));
        QVERIFY(m->setData(m->index(1, active), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(m->index(1, active).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        form.grid()->selectRow(0);
        form.deleteSelectedRows();
        QCOMPARE(column(m, title), (QStringList { "Beta 2", "Gamma" }));
        // The grid stands on the last row and repaints while the next load runs.
        form.grid()->setCurrentIndex(m->index(1, title));
        form.grid()->viewport()->update();
        load(one);
        QCOMPARE(column(m, title), QStringList { "Delta" });
        form.reject();
    }
};

QTEST_MAIN(TestItemModels)
#include "tst_itemmodels.moc"
