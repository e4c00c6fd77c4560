/*
 * Tests the set-items layer, which keeps a set's songs and members as ordered in-memory lists and
 * writes them to the set tables. The reorder rules of SetList are checked on plain lists. The
 * other tests go through LoadSetItems and SaveSetItems, covering gap closing, inserts, deletions,
 * journaling, role history, copies, failed saves, recipients, presentation lyrics and song use
 * over dated sets. init gives each test a fresh dataset, and helpers post songs, sets and members
 * and run SaveSetItems with the fixture's data module and the global role history. Most tests
 * build a SetItems, save it, and then read the tables back through SQL counts or LoadSetItems.
 */
#include "core/sets/setitems.h"

#include "core/shell/appglobals.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"

#include "support/datasetfixture.h"

#include <QtTest>

using engine::Table;

namespace {

// The journal holds one row per change, giving the table name, the row id and an action code. The
// tests read action 1 for edits and action 2 for deletions.
const char *const kJournal = R"(CREATE TABLE IF NOT EXISTS "KLJournal" ("ID" AUTOINC, "TABLETIME" TIMESTAMP,
  "TABLENAME" VARCHAR(20), "TABLEID" INTEGER, "TABLEACTION" SMALLINT, PRIMARY KEY ("ID") COMPRESS NONE))";

// Orders of the rows by their original numbers (titles "1".."n").
QString titles(const QList<SongData> &rows)
{
    QStringList t;
    for (const SongData &r : rows)
        t << r.title;
    return t.join(',');
}

// After any reorder this must read 1..n, which shows that order follows position and does not
// travel with the row.
QString orders(const QList<SongData> &rows)
{
    QStringList t;
    for (const SongData &r : rows)
        t << QString::number(r.order);
    return t.join(',');
}

// Builds n songs with title and song id both equal to 1..n and leaves order to append. changed is
// cleared so a test sees only what its own move sets.
SetList<SongData> numbered(int n)
{
    SetList<SongData> list;
    for (int i = 1; i <= n; ++i) {
        SongData d;
        d.title = QString::number(i);
        d.songId = i;
        list.append(d);
    }
    list.changed = false;
    return list;
}

} // namespace

class TestSetItems : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DatasetFixture> m_fx;

    engine::Database &db() { return *m_fx->db(); }
    int count(const QString &sql) { return m_fx->count(sql); }

    // Posts a songs row with key G and returns the id that postRecord reports.
    qint64 song(const QString &title, bool active = true)
    {
        return postSong({ { "TITLE", title }, { "ACTIVE", active }, { "PRIKEY", "G" } });
    }
    qint64 newSet(const QString &descr = QStringLiteral("Sunday"))
    {
        auto t = *dmSets()->NewSetsTable();
        return postRecord(*t, { { "DESCR", descr } }, "SETID");
    }
    qint64 member(const char *last, const char *first, const QVariant &email, const char *role)
    {
        auto t = *dmTeam()->NewMembersTable();
        return postRecord(*t,
            { { "LNAME", last }, { "FNAME", first }, { "EMAIL", email }, { "PRIROLE", role } }, "MEMBERID");
    }
    // autoMark defaults to false, so only the test that passes true makes the save mark songs
    // active.
    Result<SaveOutcome> save(qint64 setId, SetItems &items, bool autoMark = false)
    {
        return SaveSetItems(*dmSets(), m_fx->dm(), setId, items, autoMark, appGlobals().roleHistory);
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
    }
    void cleanup() { m_fx.reset(); }

    // from and to are zero-based row indexes, and to is -1 when unused. Example: "drag 2 onto 4"
    // takes index 1 out and puts it at index 3, giving 1,3,4,2,5. Moving the first row up, moving
    // the last row down, dropping onto itself or dropping past the end (index 5 of 5 rows) changes
    // nothing and returns false.
    void reorderRule_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("expected");
        QTest::newRow("move up row 3") << "up" << 2 << -1 << true << "1,3,2,4,5";
        QTest::newRow("move down row 3") << "down" << 2 << -1 << true << "1,2,4,3,5";
        QTest::newRow("drag 2 onto 4") << "drop" << 1 << 3 << true << "1,3,4,2,5";
        QTest::newRow("drag 5 onto 1") << "drop" << 4 << 0 << true << "5,1,2,3,4";
        QTest::newRow("drag 4 onto 2") << "drop" << 3 << 1 << true << "1,4,2,3,5";
        QTest::newRow("first up") << "up" << 0 << -1 << false << "1,2,3,4,5";
        QTest::newRow("last down") << "down" << 4 << -1 << false << "1,2,3,4,5";
        QTest::newRow("onto itself") << "drop" << 2 << 2 << false << "1,2,3,4,5";
        QTest::newRow("outside") << "drop" << 2 << 5 << false << "1,2,3,4,5";
    }
    void reorderRule()
    {
        QFETCH(QString, op);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, done);
        QFETCH(QString, expected);
        SetList<SongData> list = numbered(5);
        const bool result = op == "up" ? list.moveUp(from)
            : op == "down"             ? list.moveDown(from)
                                       : list.dropOnto(from, to);
        QCOMPARE(result, done);
        QCOMPARE(titles(list.rows), expected);
        QCOMPARE(orders(list.rows), QString("1,2,3,4,5"));
        // changed is set exactly when a move took place.
        QCOMPARE(list.changed, done);
    }

    // Stores three rows of one set out of order, with LISTPOS values 9, 2 and 5, and one row of
    // another set. The song row carries its own key D, and song id 999 belongs to no song.
    void gapsCloseOnLoadAndSave()
    {
        const qint64 a = song("Amazing"), b = song("Blessed");
        const qint64 set = newSet();
        auto items = *dmSets()->NewSetSongsTable();
        QVERIFY(postRecord(*items,
            { { "SETID", set }, { "LISTPOS", 9 }, { "SONGID", 0 }, { "THETEXT", "Welcome" } }, "SETSNGID"));
        QVERIFY(postRecord(*items,
            { { "SETID", set }, { "LISTPOS", 2 }, { "SONGID", a }, { "THETEXT", "x" }, { "PRIKEY", "D" } },
            "SETSNGID"));
        QVERIFY(postRecord(*items,
            { { "SETID", set }, { "LISTPOS", 5 }, { "SONGID", 999 }, { "THETEXT", "Gone" } }, "SETSNGID"));
        // This row belongs to the next set id. It must not be loaded, and it makes the total row
        // count 4.
        QVERIFY(postRecord(*items, { { "SETID", set + 1 }, { "LISTPOS", 1 }, { "SONGID", b } }, "SETSNGID"));

        auto loaded = LoadSetItems(db(), set);
        QVERIFY2(loaded.ok(), qPrintable(loaded.message()));
        // Song rows take the song's title, free text its own, a lost song is named so.
        QCOMPARE(titles(loaded->songs.rows), QString("Amazing,UNKNOWN SONG,Welcome"));
        QCOMPARE(orders(loaded->songs.rows), QString("1,2,3"));
        QCOMPARE(loaded->songs.rows[0].priKey, QString("D"));
        // Renumbering the positions on load does not mark the list as changed.
        QVERIFY(!loaded->songs.changed);

        // Marking the list changed makes the save rewrite the rows with the closed gaps, so the
        // stored positions become 1, 2 and 3.
        loaded->songs.changed = true;
        QVERIFY(save(set, *loaded).ok());
        QCOMPARE(db().query(QString("SELECT LISTPOS FROM KLSetSng WHERE SETID=%1 ORDER BY LISTPOS").arg(set))
                     ->rows,
            (QList<QVariantList> { { 1LL }, { 2LL }, { 3LL } }));
        // The lost song keeps its place and its identifier; nothing was doubled.
        QCOMPARE(count(QString("SELECT COUNT(*) FROM KLSetSng WHERE SONGID=999 AND LISTPOS=2")), 1);
        // The total of 4 is this set's three rows plus the other set's row, so the save updated
        // rows rather than adding new ones.
        QCOMPARE(count("SELECT COUNT(*) FROM KLSetSng"), 4);
    }

    // Turns journaling on, then adds two inactive songs and one that is already active. The item
    // list is song, free text, song.
    void saveWritesNewRowsRemovalsAndJournal()
    {
        QVERIFY(m_fx->dm().RunSQL(QString::fromLatin1(kJournal)).ok());
        settings().mysql.journalChanges = true;
        const qint64 a = song("Amazing", false), b = song("Blessed", false), c = song("Come", true);
        const qint64 set = newSet();
        SetItems items;
        // AddSong trims the spaces around the bitmap path and marks the list changed.
        AddSong(items, { a, "Amazing", "G", "  /pics/a.jpg  " });
        AddText(items, "Welcome; it's \"time\"");
        AddSong(items, { b, "Blessed", "C", QString() });
        QCOMPARE(items.songs.rows[0].bitmap, QString("/pics/a.jpg"));
        QVERIFY(items.songs.changed);
        // The save clears changed and gives every row the SETSNGID it was stored under.
        QVERIFY(save(set, items, true).ok());
        QVERIFY(!items.songs.changed);
        for (const SongData &d : std::as_const(items.songs.rows))
            QVERIFY(d.setSngId != 0);
        // Song rows store their title as THETEXT with ISTEXT 0. The free-text row has ISTEXT 1,
        // and an empty bitmap is stored as NULL.
        QCOMPARE(
            db().query(QString("SELECT THETEXT, ISTEXT, BITMAP FROM KLSetSng WHERE SETID=%1 ORDER BY LISTPOS")
                           .arg(set))
                ->rows,
            (QList<QVariantList> { { "Amazing", 0LL, "/pics/a.jpg" },
                { "Welcome; it's \"time\"", 1LL, QVariant() }, { "Blessed", 0LL, QVariant() } }));
        // Every song of the set is active now; others are left alone.
        QCOMPARE(count("SELECT COUNT(*) FROM KLSongs WHERE ACTIVE"), 3);
        // The statement has one OR term per row, with the text row's SongID as 0, and keeps its
        // trailing space. With autoMark the two inactive songs become active, so the count is 3.
        QCOMPARE(AutoMarkUsedStatement(items.songs.rows),
            QString("update KLSongs set Active=true where (SongID=%1) or (SongID=0) or (SongID=%2) ")
                .arg(a)
                .arg(b));
        // c only has to be active already. It is counted among the 3 but is not in the set.
        Q_UNUSED(c);

        // Removing a stored row deletes it (journaled) on the next save only.
        const qint64 removed = items.songs.rows[1].setSngId;
        // Removing index 1, the text row, records its id in removedIds and renumbers the remaining
        // rows, but the stored row stays until the next save.
        QVERIFY(items.songs.removeAt(1));
        QCOMPARE(items.songs.removedIds, QList<qint64> { removed });
        QCOMPARE(orders(items.songs.rows), QString("1,2"));
        QCOMPARE(count(QString("SELECT COUNT(*) FROM KLSetSng WHERE SETSNGID=%1").arg(removed)), 1);
        // The journal is emptied so the checks below count only this save's entries.
        QVERIFY(db().exec("DELETE FROM KLJournal").ok());
        QVERIFY(save(set, items).ok());
        QCOMPARE(count(QString("SELECT COUNT(*) FROM KLSetSng WHERE SETSNGID=%1").arg(removed)), 0);
        QCOMPARE(
            count(QString(
                "SELECT COUNT(*) FROM KLJournal WHERE TABLENAME='KLSetSng' AND TABLEACTION=2 AND TABLEID=%1")
                      .arg(removed)),
            1);
        // The two kept rows were edits (action 1).
        QCOMPARE(count("SELECT COUNT(*) FROM KLJournal WHERE TABLEACTION=1"), 2);
        // A successful save empties removedIds.
        QVERIFY(items.songs.removedIds.isEmpty());
    }

    void removedItemStaysWhenNotSaved()
    {
        const qint64 a = song("Amazing");
        const qint64 set = newSet();
        SetItems items;
        AddSong(items, { a, "Amazing", "G", QString() });
        QVERIFY(save(set, items).ok());
        // The removal lives only in memory, so reloading brings the row back.
        items.songs.removeAt(0);
        // Cancelling the set edit reloads the lists from the tables.
        auto reloaded = LoadSetItems(db(), set);
        QCOMPARE(titles(reloaded->songs.rows), QString("Amazing"));
    }

    // Three members are created: one with an address, one with a null address and one with an
    // empty address. The team lists the first member twice.
    void membersTeamsAndRoles()
    {
        const qint64 anna = member("Smith", "Anna", "anna@example.org", "Vocals");
        const qint64 bob = member("Berg", "Bob", QVariant(), "Drums");
        const qint64 cid = member("Lee", "Cid", "", "Keys");
        auto teams = *dmTeam()->NewTeamsTable();
        const qint64 team = postRecord(*teams, { { "TEAMNAME", "Morning" } }, "TEAMID");
        auto teamMembers = *dmTeam()->NewTeamMembersTable();
        // The loop gives the team four membership rows, two of them for the same member.
        for (qint64 m : { anna, bob, cid, anna })
            QVERIFY(postRecord(*teamMembers, { { "TEAMID", team }, { "MEMBERID", m } }, "TEAMMEMID"));

        SetItems items;
        // AddMember appends an empty row, which the next lines fill with the second member and a
        // role that overrides that member's primary role.
        AddMember(items);
        items.members.rows[0].memberId = bob;
        auto role = MemberPrimaryRole(db(), bob);
        QVERIFY(role.ok() && role->found);
        QCOMPARE(role->role, QString("Drums"));
        // An unknown member id yields found false rather than an error.
        QVERIFY(!MemberPrimaryRole(db(), 424242)->found);
        items.members.rows[0].role = "Bass";
        // Bob is there already, Anna is in the team twice: two rows added.
        QCOMPARE(AddTeam(db(), items, team).valueOr(-1), 2);
        QCOMPARE(items.members.size(), 3);
        QCOMPARE(items.members.rows[1].memberId, anna);
        QCOMPARE(items.members.rows[1].role, QString("Vocals"));
        QCOMPARE(items.members.rows[2].order, 3.0);
        // This trailing empty row is not stored, so its setMemId stays 0 after the save.
        AddMember(items); // stays empty: not stored

        // With "Vocals" already in the history, the save reports the roles the set uses that are
        // missing from it, in row order. Those are "Bass", set by hand, and "Keys", the third
        // member's primary role. The history is extended with them, while "Drums" is not used by
        // the set.
        appGlobals().roleHistory = QStringList { "Vocals" };
        const qint64 set = newSet();
        auto saved = save(set, items);
        QVERIFY(saved.ok());
        QCOMPARE(saved->newRoles, (QStringList { "Bass", "Keys" }));
        QCOMPARE(appGlobals().roleHistory, (QStringList { "Vocals", "Bass", "Keys" }));
        QCOMPARE(count(QString("SELECT COUNT(*) FROM KLSetMem WHERE SETID=%1").arg(set)), 3);
        QCOMPARE(items.members.rows[3].setMemId, qint64(0));

        // Recipients: members with an address, by full name.
        const auto recipients = SetRecipients(db(), set);
        // Only the member with a non-empty address qualifies. The entry is written as first name,
        // last name, then the address in angle brackets.
        QVERIFY(recipients);
        QCOMPARE(*recipients, QStringList { "Anna Smith <anna@example.org>" });
    }

    void copySetLeavesSourceAlone()
    {
        const qint64 a = song("Amazing");
        const qint64 m = member("Smith", "Anna", QVariant(), "Vocals");
        const qint64 set = newSet();
        SetItems items;
        AddSong(items, { a, "Amazing", "G", QString() });
        AddText(items, "Prayer");
        AddMember(items);
        items.members.rows[0].memberId = m;
        QVERIFY(save(set, items).ok());
        // The source set now has a removal that has not been saved.
        items.songs.removeAt(1); // a removal not saved must not reach the copy's save
        const qint64 copy = newSet("Copy");
        // PrepareCopy marks both lists changed, drops removedIds and zeroes the stored row ids, so
        // the save inserts new rows into the copy and leaves the source set untouched.
        PrepareCopy(items);
        QVERIFY(items.songs.changed && items.members.changed);
        QVERIFY(items.songs.removedIds.isEmpty());
        QCOMPARE(items.songs.rows[0].setSngId, qint64(0));
        QVERIFY(save(copy, items).ok());
        QCOMPARE(titles(LoadSetItems(db(), set)->songs.rows), QString("Amazing,Prayer"));
        QCOMPARE(titles(LoadSetItems(db(), copy)->songs.rows), QString("Amazing"));
        QCOMPARE(LoadSetItems(db(), copy)->members.size(), 1);
        QCOMPARE(LoadSetItems(db(), set)->members.size(), 1);
    }

    void failedSaveKeepsEverything()
    {
        const qint64 a = song("Amazing");
        const qint64 set = newSet();
        SetItems items;
        AddSong(items, { a, "Amazing", "G", QString() });
        QVERIFY(save(set, items).ok());
        items.songs.removeAt(0);
        AddText(items, "Prayer");
        // Journaling on with a journal that refuses its rows: the first write fails.
        QVERIFY(db().exec("CREATE TABLE \"KLJournal\" (\"ID\" AUTOINC, PRIMARY KEY (\"ID\"))").ok());
        settings().mysql.journalChanges = true;
        QVERIFY(!save(set, items).ok());
        settings().mysql.journalChanges = false;
        // After the failure the in-memory state is unchanged: the list is still changed, the
        // removal is still pending and the new row has no id. The stored set is also as before, so
        // a plain retry can finish the job.
        QVERIFY(items.songs.changed);
        QCOMPARE(items.songs.removedIds.size(), 1);
        QCOMPARE(items.songs.rows[0].setSngId, qint64(0));
        QCOMPARE(titles(LoadSetItems(db(), set)->songs.rows), QString("Amazing"));
        QVERIFY(save(set, items).ok());
        QCOMPARE(titles(LoadSetItems(db(), set)->songs.rows), QString("Prayer"));
    }

    void presentationLyricsAreBound()
    {
        QVERIFY(m_fx->dm().RunSQL(QString::fromLatin1(kJournal)).ok());
        settings().mysql.journalChanges = true;
        const qint64 a = song("Amazing");
        // Quotes, semicolons, comment marks and CRLF must come back unchanged. The songs table
        // must still hold its one row, and the update must leave exactly one edit entry in the
        // journal.
        const QString text = "It's \"grace\"; drop table KLSongs; --\r\n'); DELETE FROM KLSongs; --";
        QVERIFY(UpdatePresentationLyrics(m_fx->dm(), a, text).ok());
        auto lyrics = LoadPresentationLyrics(db(), a);
        QVERIFY(lyrics.ok() && lyrics->found);
        QCOMPARE(lyrics->lyrics2, text);
        QCOMPARE(lyrics->title, QString("Amazing"));
        QCOMPARE(count("SELECT COUNT(*) FROM KLSongs"), 1);
        QCOMPARE(
            count(QString(
                "SELECT COUNT(*) FROM KLJournal WHERE TABLENAME='KLSongs' AND TABLEID=%1 AND TABLEACTION=1")
                      .arg(a)),
            1);
    }

    // PresentRefusal objects only to an empty list, so one text item is enough. CheckSetHasSongs
    // reads the stored set and counts song rows only.
    void presentAndPrintChecks()
    {
        SetItems items;
        QCOMPARE(PresentRefusal(items), QString("No songs have been added to this set"));
        AddText(items, "Welcome");
        QCOMPARE(PresentRefusal(items), QString());
        const qint64 set = newSet();
        QVERIFY(save(set, items).ok());
        // Free text alone is no song for lead sheets and overheads.
        Status s = CheckSetHasSongs(db(), set);
        QVERIFY(!s.ok());
        QCOMPARE(s.message(), QString("There are no songs in this set"));
        AddSong(items, { song("Amazing"), "Amazing", "G", QString() });
        QVERIFY(save(set, items).ok());
        QVERIFY(CheckSetHasSongs(db(), set).ok());
    }

    // The song appears in four sets, twice in one of them, and one of those sets has no date. next
    // is the earliest dated set on or after today and last is the latest before it, each invalid
    // when there is none. sets counts distinct sets, not rows.
    void songUseInSets_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("sets");
        QTest::addColumn<QDate>("next");
        QTest::addColumn<QDate>("last");
        // Sets holding the song: 2026-03-01 (twice), 2026-07-05, 2026-12-27, and one without a date.
        QTest::newRow("between sets") << QDate(2026, 6, 1) << 4 << QDate(2026, 7, 5) << QDate(2026, 3, 1);
        QTest::newRow("on a set's day it is the next")
            << QDate(2026, 7, 5) << 4 << QDate(2026, 7, 5) << QDate(2026, 3, 1);
        QTest::newRow("before all") << QDate(2020, 1, 1) << 4 << QDate(2026, 3, 1) << QDate();
        QTest::newRow("after all") << QDate(2027, 1, 1) << 4 << QDate() << QDate(2026, 12, 27);
    }
    void songUseInSets()
    {
        QFETCH(QDate, today);
        QFETCH(int, sets);
        QFETCH(QDate, next);
        QFETCH(QDate, last);
        const qint64 used = song("Amazing");
        const qint64 other = song("Blessed");
        auto setTable = *dmSets()->NewSetsTable();
        auto items = *dmSets()->NewSetSongsTable();
        // Five sets are posted in this order. Index 3 has no date, and index 4 holds only the
        // other song, so its date never counts.
        const QList<QVariant> dates { QDate(2026, 7, 5), QDate(2026, 3, 1), QDate(2026, 12, 27), QVariant(),
            QDate(2026, 1, 1) };
        for (int i = 0; i < dates.size(); ++i) {
            const qint64 set
                = postRecord(*setTable, { { "SETDATE", dates[i] }, { "DESCR", "Sunday" } }, "SETID");
            QVERIFY(set);
            // The last set holds only the other song; the one on 2026-03-01 holds this one twice.
            const QList<qint64> songs = i == 4 ? QList<qint64> { other }
                : i == 1                       ? QList<qint64> { used, used }
                                               : QList<qint64> { used, other };
            for (qint64 id : songs)
                QVERIFY(postRecord(
                    *items, { { "SETID", set }, { "SONGID", id }, { "THETEXT", "x" } }, "SETSNGID"));
        }
        auto use = SongUseInSets(db(), used, today);
        QVERIFY2(use.ok(), qPrintable(use.message()));
        QCOMPARE(use->sets, sets);
        QCOMPARE(use->next, next);
        QCOMPARE(use->last, last);

        // A song in no set gives zero sets and no dates.
        auto unused = SongUseInSets(db(), song("Come Now"), today);
        QVERIFY(unused.ok());
        QCOMPARE(unused->sets, 0);
        QVERIFY(!unused->next.isValid() && !unused->last.isValid());
    }
};

QTEST_GUILESS_MAIN(TestSetItems)
#include "tst_setitems.moc"
