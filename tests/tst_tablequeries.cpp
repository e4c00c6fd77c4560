/*
 * Tests the named read queries that the windows, klcli and the tests share, against a dataset
 * built fresh for each test function. QtTest calls init before each slot and cleanup after it, so
 * every slot starts from a new fixture and empty id hashes. The addSongs and addPeopleAndSets
 * helpers post the rows that each test needs and record the ids the engine assigns. Expectations
 * can then name rows by title or by full name instead of by raw id.
 */
#include "core/framework/fieldvalues.h"
#include "core/sets/setitems.h"
#include "core/songs/songqueries.h"
#include "core/storage/databasemodule.h"
#include "core/storage/datasetmodules.h"
#include "core/storage/query.h"
#include "core/teams/teamqueries.h"
#include "engine/table.h"

#include "support/datasetfixture.h"

#include <QtTest>

// The named read operations the windows, klcli and the tests share, on a
// small dataset whose rows differ in just what each query tells apart:
// activity, empty and missing values, letter case in the sort order.
class TestTableQueries : public QObject
{
    Q_OBJECT

private:
    // Owned fixture: init creates it and cleanup destroys it, so db() and m_fx->dm() are only
    // usable inside a test slot.
    std::unique_ptr<DatasetFixture> m_fx;
    QHash<QString, qint64> m_songs; // SONGID by title
    QHash<QString, qint64> m_members; // MEMBERID by full name
    // Ids of the two posted sets in insertion order: m_sets[0] has a leader and m_sets[1] has
    // none.
    QList<qint64> m_sets;

    engine::Database &db() { return *m_fx->db(); }

    void addSongs()
    {
        // Each song lists TITLE first. Doxology has neither AUTHOR nor LYRICS2, while Amazing
        // Grace has an empty LYRICS2, so the two ways of lacking a value both appear. The
        // lowercase "newton" tests sort order by letter case.
        const QList<FieldValues> songs = {
            { { "TITLE", "Come Thou Fount" }, { "AUTHOR", "Robinson" }, { "ACTIVE", true },
                { "LYRICS2", "Come" } },
            { { "TITLE", "Amazing Grace" }, { "AUTHOR", "newton" }, { "ACTIVE", true }, { "LYRICS2", "" } },
            { { "TITLE", "Be Thou My Vision" }, { "AUTHOR", "Byrne" }, { "ACTIVE", false },
                { "LYRICS2", "Be thou" } },
            { { "TITLE", "Doxology" }, { "ACTIVE", false } },
        };
        for (const FieldValues &song : songs) {
            const qint64 id = postSong(song);
            // A zero id is taken as a failed post.
            QVERIFY(id != 0);
            // song.first() is the TITLE pair, so the hash is keyed by title.
            m_songs.insert(song.first().second.toString(), id);
        }
    }

    // Members (one without a name, two of the same name, one inactive), and
    // two sets of which only the first has a leader.
    void addPeopleAndSets()
    {
        auto members = *dmTeam()->NewMembersTable();
        const QList<std::tuple<const char *, const char *, bool>> people = {
            { "Smith", "Ann", true },
            { "lee", "kim", true },
            { "Adams", "Cy", false },
            { "Smith", "Ann", true },
            { "", "", true },
        };
        for (const auto &[last, first, active] : people) {
            const qint64 id = postRecord(
                *members, { { "LNAME", last }, { "FNAME", first }, { "ACTIVE", active } }, "MEMBERID");
            QVERIFY(id != 0);
            // Both "Smith, Ann" rows map to the same key, so the second insert overwrites the
            // first and the hash keeps the later Smith's id.
            m_members.insert(TdmTeam::FullName(QString::fromUtf8(last), QString::fromUtf8(first)), id);
        }
        auto sets = *dmSets()->NewSetsTable();
        // The leader is whichever Smith id the hash kept, which is the second one posted.
        m_sets << postRecord(
            *sets, { { "DESCR", "Advent 1" }, { "LEADERID", m_members.value("Smith, Ann") } }, "SETID");
        m_sets << postRecord(*sets, { { "DESCR", "Advent 2" } }, "SETID");
        QVERIFY(!m_sets.contains(0));
        auto items = *dmSets()->NewSetSongsTable();
        // Each set gets one item at LISTPOS 1 with no song, so that items can reach their set's
        // description and leader through the lookups in fieldValues.
        for (qint64 set : std::as_const(m_sets))
            QVERIFY(postRecord(*items, { { "SETID", set }, { "LISTPOS", 1 } }, "SETSNGID"));
    }

    // Keeps row order, so comparing the result checks the query's sort as well as its contents.
    QStringList titlesOf(const engine::QueryResult &rows)
    {
        QStringList titles;
        for (int r = 0; r < rows.size(); ++r)
            titles << rows.value(r, "TITLE").toString();
        return titles;
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
        // Ids from the previous dataset mean nothing in the new one, so the hashes are cleared.
        m_songs.clear();
        m_members.clear();
        m_sets.clear();
    }
    void cleanup() { m_fx.reset(); }

    void pickerSongs_data()
    {
        QTest::addColumn<int>("activity");
        QTest::addColumn<QStringList>("titles");
        // Expected titles are in ascending title order for every activity filter.
        QTest::newRow("all") << int(SongActivity::All)
                             << QStringList { "Amazing Grace", "Be Thou My Vision", "Come Thou Fount",
                                    "Doxology" };
        QTest::newRow("active") << int(SongActivity::Active)
                                << QStringList { "Amazing Grace", "Come Thou Fount" };
        QTest::newRow("inactive") << int(SongActivity::Inactive)
                                  << QStringList { "Be Thou My Vision", "Doxology" };
    }
    void pickerSongs()
    {
        QFETCH(int, activity);
        QFETCH(QStringList, titles);
        addSongs();
        auto rows = PickerSongs(db(), { "SONGID", "TITLE", "AUTHOR" }, SongActivity(activity));
        QVERIFY2(rows.ok(), qPrintable(rows.message()));
        // The result's columns come back exactly as requested and in the same order.
        QCOMPARE(rows->columns, (QStringList { "SONGID", "TITLE", "AUTHOR" }));
        QCOMPARE(titlesOf(*rows), titles);
        // Each row's SONGID must be the id posted for that title, so titles and ids are not mixed
        // between rows.
        for (int r = 0; r < rows->size(); ++r)
            QCOMPARE(rows->value(r, "SONGID").toLongLong(), m_songs.value(titles[r]));
        // A column the table does not have is the engine's error, not an empty list.
        QVERIFY(!PickerSongs(db(), { "SONGID", "NOSUCHCOLUMN" }, SongActivity(activity)).ok());
    }

    void songsByIdentifier()
    {
        addSongs();
        const qint64 grace = m_songs.value("Amazing Grace");
        // With only four songs posted, an id 1000 past one of them is taken as belonging to no
        // song.
        const qint64 gone = grace + 1000;
        auto titles = SongTitles(db(), { grace, gone, m_songs.value("Doxology") });
        QVERIFY(titles.ok());
        // An unknown id is left out of the hash rather than causing an error.
        QCOMPARE(*titles,
            (QHash<qint64, QString> {
                { grace, "Amazing Grace" }, { m_songs.value("Doxology"), "Doxology" } }));
        QVERIFY(SongTitles(db(), {})->isEmpty());
        // Each valueOr default is the opposite of the expected value, so a failed query fails the
        // comparison instead of passing silently.
        QCOMPARE(SongExists(db(), grace).valueOr(false), true);
        QCOMPARE(SongExists(db(), gone).valueOr(true), false);

        // Title and author of every song in identifier order, a missing author empty.
        auto all = SongTitlesAndAuthors(db());
        QVERIFY(all.ok());
        QStringList seen;
        qint64 last = 0;
        for (const SongTitleAuthor &song : std::as_const(*all)) {
            // Identifiers must strictly increase, which proves identifier order.
            QVERIFY(song.songId > last);
            last = song.songId;
            seen << song.title + "/" + song.author;
        }
        // Identifier order matches posting order, so Come Thou Fount comes first. The absent
        // author of Doxology appears as an empty string after the slash.
        QCOMPARE(seen,
            (QStringList { "Come Thou Fount/Robinson", "Amazing Grace/newton", "Be Thou My Vision/Byrne",
                "Doxology/" }));
    }

    // Only songs with presentation lyrics, by title; empty and missing
    // lyrics alike are left out.
    void songsWithPresentationLyrics()
    {
        addSongs();
        auto query = OpenSongsWithPresentationLyrics(m_fx->dm());
        QVERIFY2(query.ok(), qPrintable(query.message()));
        QStringList found;
        // Walks the cursor until eof. The query's column names are mixed case: Title, Author,
        // SongID.
        for (Query &q = **query; !q.eof(); q.next())
            found << q.value("Title").toString() + "/" + q.value("Author").toString() + "/"
                    + QString::number(
                        q.value("SongID").toLongLong() == m_songs.value(q.value("Title").toString()));
        // Amazing Grace (empty lyrics) and Doxology (no lyrics) are both missing, and the rest are
        // sorted by title.
        QCOMPARE(found, (QStringList { "Be Thou My Vision/Byrne/1", "Come Thou Fount/Robinson/1" }));
    }

    void chordDiagramByUid()
    {
        const QStringList columns = ChordDiagram::columnNames();
        // No chords are posted, so the new dataset must already hold KLChords rows. The row with
        // the highest UID is read.
        const auto stored = m_fx->rows("SELECT UID, CHORD, FRET, " + columns.join(", ")
            + " FROM KLChords "
              "ORDER BY UID DESC");
        QVERIFY(!stored.isEmpty());
        const QVariantList &row = stored.first();
        // Row layout is UID, CHORD, FRET, then one stored value per column name, starting at index
        // 3.
        auto diagram = ChordDiagramByUid(db(), row[0].toLongLong());
        QVERIFY2(diagram.ok(), qPrintable(diagram.message()));
        QVERIFY(diagram->has_value());
        QCOMPARE((*diagram)->chord, row[1].toString());
        QCOMPARE((*diagram)->fret, row[2].toInt());
        QStringList values;
        for (int i = 0; i < columns.size(); ++i)
            values << row[3 + i].toString();
        QCOMPARE((*diagram)->storedValues(), values);

        // One past the highest UID matches no row, which gives a successful result holding an
        // empty optional.
        auto none = ChordDiagramByUid(db(), row[0].toLongLong() + 1);
        QVERIFY(none.ok());
        QVERIFY(!none->has_value());
    }

    void peopleLists()
    {
        addPeopleAndSets();
        // Active members by full name; the nameless one sorts first.
        auto active = ActiveMembers(db());
        QVERIFY(active.ok());
        QStringList names;
        for (const NamedId &m : std::as_const(*active))
            names << m.name;
        // The four active members are the two Smiths, lee kim and the nameless one. Adams is
        // inactive.
        QCOMPARE(names.size(), 4);
        QVERIFY(!names.contains("Adams, Cy"));
        QCOMPARE(names.count("Smith, Ann"), 2);
        QCOMPARE(active->first().name, QString());

        auto all = MemberNames(db());
        QVERIFY(all.ok());
        // All five members appear, inactive Adams included. The hash is keyed by id, so both
        // Smiths appear.
        QCOMPARE(all->size(), 5);
        QCOMPARE(all->value(m_members.value("Adams, Cy")), QString("Adams, Cy"));

        auto teams = *dmTeam()->NewTeamsTable();
        const qint64 youth = postRecord(*teams, { { "TEAMNAME", "Youth" } }, "TEAMID");
        const qint64 choir = postRecord(*teams, { { "TEAMNAME", "Choir" } }, "TEAMID");
        auto byName = TeamsByName(db());
        QVERIFY(byName.ok());
        // Sorted by name, so Choir comes before Youth even though it was posted second.
        QCOMPARE(*byName, (QList<NamedId> { { choir, "Choir" }, { youth, "Youth" } }));
    }

    // Removing a team's memberships leaves every other team's alone.
    void teamMembershipsGoWithTheirTeamOnly()
    {
        addPeopleAndSets();
        auto teams = *dmTeam()->NewTeamsTable();
        const qint64 youth = postRecord(*teams, { { "TEAMNAME", "Youth" } }, "TEAMID");
        const qint64 choir = postRecord(*teams, { { "TEAMNAME", "Choir" } }, "TEAMID");
        auto memberships = *dmTeam()->NewTeamMembersTable();
        // Choir gets two memberships and Youth gets one.
        for (const auto &[team, member] : QList<QPair<qint64, QString>> {
                 { choir, "lee, kim" }, { choir, "Adams, Cy" }, { youth, "lee, kim" } })
            QVERIFY(postRecord(
                *memberships, { { "TEAMID", team }, { "MEMBERID", m_members.value(member) } }, "TEAMMEMID"));
        auto removed = dmTeam()->DeleteTeamMemberships(choir);
        QVERIFY(removed.ok());
        // The result is the number of rows deleted.
        QCOMPARE(*removed, qint64(2));
        // Only Youth's membership remains.
        QCOMPARE(m_fx->rows("SELECT TEAMID FROM KLTemMem"), (QList<QVariantList> { { youth } }));
        // Deleting again is not an error: it removes zero rows, and the -1 default would show a
        // failure.
        QCOMPARE(dmTeam()->DeleteTeamMemberships(choir).valueOr(-1), qint64(0));
    }

    void setExists()
    {
        addPeopleAndSets();
        // m_sets[1] is the set without a leader, so a set exists whether or not it has one.
        QCOMPARE(SetExists(db(), m_sets[1]).valueOr(false), true);
        QCOMPARE(SetExists(db(), m_sets[1] + 1000).valueOr(true), false);
    }

    // The choice lists of the Find and Filter dialogs.
    void fieldValues_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("values");
        // Doxology's missing author is left out. "newton" falls between Byrne and Robinson because
        // the order ignores case.
        QTest::newRow("authors: no empty, case-insensitive order")
            << "songs"
            << "AUTHOR"
            << "" << QStringList { "Byrne", "newton", "Robinson" };
        // The filter keeps the two active songs, so Byrne is gone.
        QTest::newRow("authors within the filter") << "songs"
                                                   << "AUTHOR"
                                                   << "ACTIVE = true" << QStringList { "newton", "Robinson" };
        QTest::newRow("filter matching nothing") << "songs"
                                                 << "AUTHOR"
                                                 << "TITLE = 'Nothing'" << QStringList {};
        QTest::newRow("set descriptions") << "sets"
                                          << "DESCR"
                                          << "" << QStringList { "Advent 1", "Advent 2" };
        // The lookup lists each member name once, including inactive Adams, even though "Smith,
        // Ann" occurs twice. The nameless member is left out.
        QTest::newRow("leader lookup: every member name once, empty left out")
            << "sets"
            << "LEADER"
            << "" << QStringList { "Adams, Cy", "lee, kim", "Smith, Ann" };
        // Only Advent 1 has a leader, so only that name is reached through the items.
        QTest::newRow("item's leader through its set: only the leaders")
            << "items"
            << "LEADER"
            << "" << QStringList { "Smith, Ann" };
        QTest::newRow("item's set description") << "items"
                                                << "DESCR"
                                                << "" << QStringList { "Advent 1", "Advent 2" };
    }
    void fieldValues()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, filter);
        QFETCH(QStringList, values);
        addSongs();
        addPeopleAndSets();
        // Any table name other than "songs" or "sets" opens the set songs table.
        auto opened = table == "songs" ? dmSongs()->NewSongsTable()
            : table == "sets"          ? dmSets()->NewSetsTable()
                                       : dmSets()->NewSetSongsTable();
        QVERIFY(opened.ok());
        engine::Table &t = **opened;
        // The lookups must be added before fieldByName, because LEADER and the items' DESCR exist
        // only as lookup fields.
        if (table == "sets")
            dmSets()->AddLeaderLookup(t);
        else if (table == "items")
            dmSets()->AddSetLookups(t);
        // An empty filter string must be accepted and means no filter.
        QVERIFY(t.setFilter(filter).ok());
        const engine::Field *f = t.fieldByName(field);
        QVERIFY(f);
        // Lookup fields take their values from the lookup's source, while plain fields take the
        // distinct values of their own column.
        auto found = f->kind() == engine::Field::Kind::Lookup ? LookupFieldValues(t, *f)
                                                              : DistinctColumnValues(t, *f);
        QVERIFY2(found.ok(), qPrintable(found.message()));
        QCOMPARE(*found, values);
    }
};

QTEST_GUILESS_MAIN(TestTableQueries)
#include "tst_tablequeries.moc"
