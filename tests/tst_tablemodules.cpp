/*
 * Tests the dataset's table modules: creating a new dataset's tables at their versions, and the
 * defaults and numbering applied when rows are posted. They also cover cascading deletes with
 * journal rows, lookup columns and filters over them, and upgrades of old datasets and single
 * tables. Further slots cover Rebuild Data Files on sound, damaged and foreign files, opening a
 * read-only dataset, and the saved filters table. init makes an empty program folder and places an
 * older chord table there; most slots then call openNew for a fresh dataset. Settings and
 * appGlobals are process-wide, so slots that change them set what they need first.
 */
#include "core/framework/filtercondition.h"
#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "core/storage/maintenance.h"

#include "core/exchange/songexport.h"
#include "engine/database.h"

#include "support/datasetfixture.h"
#include "support/tablefiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>

using engine::Table;

namespace {

// Journal table definition used by slots that need the journal to exist before any change. IF NOT
// EXISTS makes it harmless to run when the table is already there.
const char *const kJournal = R"(CREATE TABLE IF NOT EXISTS "KLJournal" ("ID" AUTOINC, "TABLETIME" TIMESTAMP,
  "TABLENAME" VARCHAR(20), "TABLEID" INTEGER, "TABLEACTION" SMALLINT, PRIMARY KEY ("ID") COMPRESS NONE))";

// Returns an empty string instead of failing when the file can't be opened.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Column names in definition order, which upgradesAnOldDataset compares as is.
QStringList columns(const engine::TableDef &def)
{
    QStringList names;
    for (const engine::ColumnDef &c : def.columns)
        names.append(c.name);
    return names;
}

// Formats the table's user version, e.g. major 3 and minor 4 give "3.4".
QString version(const engine::TableDef &def)
{
    return QStringLiteral("%1.%2").arg(def.userMajor).arg(def.userMinor);
}

// Each check as the definition has it: "COLUMN TYPE" ("ROADMAP VARCHAR(80)")
// or "#INDEX COLUMN,COLUMN"; "missing" where there is no such thing.
QStringList described(const engine::TableDef &def, const QStringList &checks)
{
    QStringList found;
    for (const QString &check : checks) {
        // The text before the first space names the column or the index ("ROADMAP VARCHAR(80)"
        // gives "ROADMAP"). The rest is rebuilt from the definition, so the output equals the
        // input exactly when every check holds.
        const QString name = check.section(QLatin1Char(' '), 0, 0);
        QString shape = QStringLiteral("missing");
        if (name.startsWith(QLatin1Char('#'))) {
            // An index shape is its column names joined by commas, e.g. "#PRIKEY PRIKEY,TITLE". An
            // absent index leaves "missing".
            if (const engine::IndexDef *ix = def.findIndex(name.mid(1)))
                shape = ix->columnNames().join(QLatin1Char(','));
        } else if (const engine::ColumnDef *c = def.column(name)) {
            shape = c->typeText();
        }
        found.append(name + QLatin1Char(' ') + shape);
    }
    return found;
}

// The songs table's columns after the last upgrade step, in name order.
QStringList upgradedSongColumns()
{
    QStringList c { "SONGID", "SONGNR", "TITLE", "AUTHOR", "COPYRIGHT", "FIRSTLINE", "PRIKEY", "ALTKEY",
        "TEMPO", "FOCUS", "THEME", "SCRIPTURE", "ACTIVE", "SONGBOOK", "TIMESIG", "INTRODUCED", "LASTUSED",
        "TIMESUSED", "CCLINR", "USER1", "USER2", "USER3", "USER4", "USER5", "ROADMAP", "OVERMAP", "FILELINK1",
        "FILELINK2", "UPDATED", "LYRICS", "INFO", "LYRICS2", "Background" };
    // Sorted case-insensitively so "Background" lands among the B names. upgradesEachTableVersion
    // sorts the actual columns the same way before comparing.
    c.sort(Qt::CaseInsensitive);
    return c;
}

// Each file of the folder with what it holds and when it was last written.
QMap<QString, QString> folderState(const QString &folder)
{
    // Each entry pairs an MD5 of the file's bytes with its modification time in milliseconds. Two
    // states are equal only if no file was added, removed, rewritten or touched. An unreadable
    // file hashes as empty.
    QMap<QString, QString> state;
    for (const QFileInfo &e : QDir(folder).entryInfoList(QDir::Files)) {
        QFile f(e.absoluteFilePath());
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        state.insert(e.fileName(),
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())
                + QLatin1Char(' ') + QString::number(e.lastModified().toMSecsSinceEpoch()));
    }
    return state;
}

// The filter's view of a table object, as the filter dialog builds it.
QList<FilterField> filterFields(const Table &t)
{
    // Calculated fields are skipped. The key field and lookup source are copied so that a
    // condition on a lookup column can be turned into an expression.
    QList<FilterField> fields;
    for (int i = 0; i < t.fieldCount(); ++i) {
        const engine::Field *f = t.field(i);
        if (f->kind() == engine::Field::Kind::Calculated)
            continue;
        FilterField field(f->name(), f->displayLabel(), f->type());
        field.keyField = f->keyField();
        field.lookup = f->lookupSource();
        fields.append(field);
    }
    return fields;
}

// The values of one field over the rows in view, sorted.
QStringList valuesInView(Table &t, const QString &field)
{
    // Walks from the first row until eof or a failing move. Sorting makes the result independent
    // of the table's current index order.
    QStringList values;
    for (Status s = t.first(); s.ok() && !t.eof(); s = t.next())
        values.append(t.fieldByName(field)->asString());
    values.sort();
    return values;
}

} // namespace

// GUI-less tests of the dataset modules. Each slot gets a fresh fixture from init.
class TestTableModules : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Program::Empty starts from an empty program folder. shipChordTable then adds the
        // old-layout chord table that opening a dataset copies in.
        m_fx = std::make_unique<DatasetFixture>(DatasetFixture::Program::Empty);
        shipChordTable();
    }
    void cleanup() { m_fx.reset(); }

    // Each of the nine tables must exist at the listed user version and have an UPDATED column.
    void newDatasetHasEveryTable()
    {
        openNew();
        engine::Database *db = m_fx->db();
        const QList<QPair<QString, QString>> expected = {
            { "KLSongs", "3.4" },
            { "KLSngCrd", "3.1" },
            { "KLSets", "3.3" },
            { "KLSetSng", "3.4" },
            { "KLSetMem", "3.2" },
            { "KLMember", "1.1" },
            { "KLTeam", "1.1" },
            { "KLTemMem", "1.1" },
            { "KLChords", "1.1" },
        };
        // Each pair holds a table name and its expected "major.minor" version.
        for (const auto &[table, v] : expected) {
            auto def = db->tableDef(table);
            QVERIFY2(def.ok(), qPrintable(table));
            QCOMPARE(version(*def), v);
            QVERIFY2(def->column(QStringLiteral("UPDATED")), qPrintable(table));
        }
        auto songs = *db->tableDef(QStringLiteral("KLSongs"));
        QCOMPARE(songs.columns.last().name, QStringLiteral("Background"));
        // The songs table has 33 columns, with Background last.
        QCOMPARE(songs.columns.size(), 33);
        // A new dataset gets a descending INTRODUCED index. upgradesAnOldDataset expects
        // ascending, as its upgrade defines it.
        QVERIFY(songs.findIndex(QStringLiteral("INTRODUCED"))->columns[0].descending);
        QVERIFY(songs.findIndex(QStringLiteral("AUTHOR"))->nocase);
        QCOMPARE(
            songs.findIndex(QStringLiteral("AUTHOR"))->columnNames(), (QStringList { "AUTHOR", "TITLE" }));
        // The chord table is the shipped one, upgraded: same rows, plain integer identifiers.
        auto chords = *db->tableDef(QStringLiteral("KLChords"));
        QCOMPARE(chords.column(QStringLiteral("UID"))->type, engine::ColumnType::Integer);
        QVERIFY(chords.findIndex(QStringLiteral("CHORD")) && !chords.findIndex(QStringLiteral("Name")));
        // The rows are the two inserted by shipChordTable, now read back as 64-bit integers.
        QCOMPARE(db->query(QStringLiteral("SELECT UID, CHORD FROM KLChords ORDER BY UID"))->rows,
            (QList<QVariantList> { { 1LL, QStringLiteral("G") }, { 5LL, QStringLiteral("Am7") } }));
    }

    void missingChordTableIsFatal()
    {
        // Without the shipped chord file, the copy into a new dataset folder can't happen.
        QFile::remove(m_fx->programFolder() + QStringLiteral("/KLChords.dat"));
        bool terminated = false;
        // The terminate step is replaced by a flag so the test can see that it was requested.
        datasetSteps().terminate = [&] { terminated = true; };
        appGlobals().currentDataset = m_fx->home().newFolder(QStringLiteral("nochords"));
        QVERIFY(!OpenDataset().ok());
        QVERIFY(terminated);
        // The first recorded message starts with the fatal error text.
        QVERIFY(m_fx->recorder().messages.value(0).startsWith(
            QStringLiteral("Fatal Error: Unable to copy chords table to dataset location\n")));
    }

    // Expected SONGNR after posting a new song. With numbering on and 0 given, it is the highest
    // existing number plus one (1, 2, 10 give 11), and 1 for an empty table. A non-zero given
    // number is kept. With numbering off, 0 stays.
    void songRules_data()
    {
        QTest::addColumn<bool>("autoNumber");
        QTest::addColumn<QList<int>>("existing");
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("expected");
        QTest::newRow("next after 1, 2, 10") << true << QList<int> { 1, 2, 10 } << 0 << 11;
        QTest::newRow("empty table") << true << QList<int> {} << 0 << 1;
        QTest::newRow("number given") << true << QList<int> { 1, 2, 10 } << 5 << 5;
        QTest::newRow("numbering off") << false << QList<int> { 1, 2 } << 0 << 0;
    }
    void songRules()
    {
        QFETCH(bool, autoNumber);
        QFETCH(QList<int>, existing);
        QFETCH(int, given);
        QFETCH(int, expected);
        openNew();
        // NewSongsTable returns a status-carrying value; the first * yields the table holder, the
        // second the Table.
        auto songs = dmSongs()->NewSongsTable();
        QVERIFY(songs.ok());
        for (int nr : existing)
            QVERIFY(post(**songs, { { "SONGNR", nr }, { "TITLE", QStringLiteral("Song %1").arg(nr) } }));
        settings().general.autoNumberSongs = autoNumber;
        // With autoMarkNew off, a new song's ACTIVE is expected to be false after append.
        settings().general.autoMarkNew = false;
        QVERIFY((*songs)->append().ok());
        QVERIFY(!(*songs)->fieldByName(QStringLiteral("ACTIVE"))->asBoolean());
        // SONGBOOK has a value as soon as the row is appended, before any is set.
        QVERIFY(!(*songs)->fieldByName(QStringLiteral("SONGBOOK"))->isNull());
        QVERIFY((*songs)->setValue(QStringLiteral("SONGNR"), given).ok());
        QVERIFY((*songs)->post().ok());
        QCOMPARE((*songs)->fieldByName(QStringLiteral("SONGNR"))->asInt(), expected);
        QCOMPARE(
            (*songs)->fieldByName(QStringLiteral("TIMESUSED"))->displayLabel(), QStringLiteral("Times Used"));
        // Field presentation set by the module: a display label for TIMESUSED, and LYRICS hidden.
        QVERIFY(!(*songs)->fieldByName(QStringLiteral("LYRICS"))->visible());
    }

    void deletesCascade_data()
    {
        // The same deletes run with journaling on and off; only the journal counts change.
        QTest::addColumn<bool>("journal");
        QTest::newRow("journaling on") << true;
        QTest::newRow("journaling off") << false;
    }
    void deletesCascade()
    {
        QFETCH(bool, journal);
        openNew();
        // Created explicitly because a new dataset has no journal table (see
        // journalFollowsEveryChangeOrNone).
        QVERIFY(m_fx->dm().RunSQL(QString::fromLatin1(kJournal)).ok());
        settings().mysql.journalChanges = journal;
        engine::Database *db = m_fx->db();
        // Reads the single value of a COUNT(*) query.
        auto count = [db](const QString &sql) { return db->query(sql)->rows[0][0].toInt(); };

        // A song with two chord rows.
        auto songs = *dmSongs()->NewSongsTable();
        auto chords = *dmSongs()->NewSongChordsTable();
        QVERIFY(post(*songs, { { "TITLE", "Abide" } }));
        const qint64 songId = songs->fieldByName(QStringLiteral("SONGID"))->asInteger();
        for (int c : { 1, 5 })
            QVERIFY(post(*chords, { { "SongID", songId }, { "ChordID", c } }));
        // A set with three items and two members, led by a member of a team of four.
        auto members = *dmTeam()->NewMembersTable();
        QList<qint64> memberIds;
        for (const char *name : { "Smith", "Jones", "Lee", "Berg" }) {
            QVERIFY(post(*members, { { "LNAME", name }, { "FNAME", "Ann" } }));
            memberIds << members->fieldByName(QStringLiteral("MEMBERID"))->asInteger();
        }
        auto teams = *dmTeam()->NewTeamsTable();
        auto teamMembers = *dmTeam()->NewTeamMembersTable();
        QVERIFY(post(*teams, { { "TEAMNAME", "Morning" } }));
        const qint64 teamId = teams->fieldByName(QStringLiteral("TEAMID"))->asInteger();
        for (qint64 m : memberIds)
            QVERIFY(post(*teamMembers, { { "TEAMID", teamId }, { "MEMBERID", m } }));
        auto sets = *dmSets()->NewSetsTable();
        auto items = *dmSets()->NewSetSongsTable();
        auto setMembers = *dmSets()->NewSetMembersTable();
        QVERIFY(post(*sets, { { "DESCR", "Sunday" }, { "LEADERID", memberIds[0] } }));
        const qint64 setId = sets->fieldByName(QStringLiteral("SETID"))->asInteger();
        for (int i = 1; i <= 3; ++i)
            QVERIFY(post(*items, { { "SETID", setId }, { "LISTPOS", i }, { "SONGID", songId } }));
        for (int i = 1; i <= 2; ++i)
            QVERIFY(
                post(*setMembers, { { "SETID", setId }, { "LISTPOS", i }, { "MEMBERID", memberIds[i] } }));
        // The journal is emptied after setup so the counts below cover only the deletes.
        QVERIFY(db->exec(QStringLiteral("DELETE FROM KLJournal")).ok());

        // Deleting the song removes its two chord rows. With journaling, that gives 3 entries: the
        // song and both chord rows.
        QVERIFY(songs->deleteRecord().ok());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KLSngCrd")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KLJournal")), journal ? 3 : 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KLSetSng")), 3); // items keep the stale song
        QVERIFY(db->exec(QStringLiteral("DELETE FROM KLJournal")).ok());
        // Deleting the set removes its 3 items and 2 set members. The set plus 3 plus 2 gives 6
        // delete entries, action 2.
        QVERIFY(sets->deleteRecord().ok());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KLSetSng"))
                + count(QStringLiteral("SELECT COUNT(*) FROM KLSetMem")),
            0);
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM KLJournal WHERE TABLEACTION=2")), journal ? 6 : 0);
        QVERIFY(db->exec(QStringLiteral("DELETE FROM KLJournal")).ok());
        QVERIFY(members->deleteRecord().ok()); // memberships stay
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KLTemMem")), 4);
        // Deleting the team removes its 4 memberships, while 3 members remain. Journal entries: 1
        // for the member, plus 1 for the team and 4 for the memberships, giving 1 + 5.
        QVERIFY(teams->deleteRecord().ok());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KLTemMem")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KLMember")), 3);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KLJournal")), journal ? 1 + 5 : 0);
    }

    // Journaling is on for the program, the journal a table of each dataset:
    // a dataset without one gets it on the first change; a journal that
    // refuses its row keeps the change out whole, cascades included.
    void journalFollowsEveryChangeOrNone()
    {
        openNew();
        settings().mysql.journalChanges = true;
        engine::Database *db = m_fx->db();
        // A fresh dataset has no journal. The first change below creates it and writes one entry
        // per posted row, hence 2.
        QVERIFY(!db->tableExists(QStringLiteral("KLJournal")));
        auto songs = *dmSongs()->NewSongsTable();
        auto chords = *dmSongs()->NewSongChordsTable();
        QVERIFY(post(*songs, { { "TITLE", "Abide" } }));
        const qint64 songId = songs->fieldByName(QStringLiteral("SONGID"))->asInteger();
        QVERIFY(post(*chords, { { "SongID", songId }, { "ChordID", 1 } }));
        QCOMPARE(m_fx->count(QStringLiteral("SELECT COUNT(*) FROM KLJournal")), 2);

        // The journal is recreated with only an ID column, so a journal row with table name, id
        // and action can no longer be written.
        QVERIFY(db->exec(QStringLiteral("DROP TABLE KLJournal")).ok());
        QVERIFY(db->exec(QStringLiteral("CREATE TABLE \"KLJournal\" (\"ID\" AUTOINC, PRIMARY KEY (\"ID\"))"))
                    .ok());
        QVERIFY(songs->append().ok());
        QVERIFY(songs->setValue(QStringLiteral("TITLE"), QStringLiteral("Be Thou")).ok());
        // The post fails because its journal row can't be written; cancel discards the pending
        // append.
        QVERIFY(!songs->post().ok());
        songs->cancel();
        // locate returns a status-carrying boolean; value() is true when the song was found.
        QVERIFY(songs->locate({ QStringLiteral("SONGID") }, { songId }).value());
        // The delete is refused too, and its cascade with it: the song and its one chord row are
        // still there.
        QVERIFY(!songs->deleteRecord().ok());
        QCOMPARE(m_fx->songCount(), 1);
        QCOMPARE(m_fx->count(QStringLiteral("SELECT COUNT(*) FROM KLSngCrd")), 1);
        // The setting is global and outlives this slot, so it is switched back off.
        settings().mysql.journalChanges = false;
    }

    void memberAndSetDefaults_data()
    {
        // Rows: last name, first name, and the FULLNAME expected after posting. Both give "last,
        // first", a first name alone gives just that, and neither gives an empty string.
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("full");
        QTest::newRow("both") << "Smith"
                              << "Anna"
                              << "Smith, Anna";
        QTest::newRow("first only") << ""
                                    << "Anna"
                                    << "Anna";
        QTest::newRow("none") << ""
                              << ""
                              << "";
    }
    void memberAndSetDefaults()
    {
        QFETCH(QString, last);
        QFETCH(QString, first);
        QFETCH(QString, full);
        openNew();
        auto members = *dmTeam()->NewMembersTable();
        QVERIFY(members->append().ok());
        // A newly appended member is active.
        QVERIFY(members->fieldByName(QStringLiteral("ACTIVE"))->asBoolean());
        QVERIFY(members->setValue(QStringLiteral("LNAME"), last).ok());
        QVERIFY(members->setValue(QStringLiteral("FNAME"), first).ok());
        QVERIFY(members->post().ok());
        QCOMPARE(members->fieldByName(QStringLiteral("FULLNAME"))->asString(), full);
        auto sets = *dmSets()->NewSetsTable();
        // AddLeaderLookup adds the LEADER field that shows the leader's FULLNAME for LEADERID.
        dmSets()->AddLeaderLookup(*sets);
        QVERIFY(sets->append().ok());
        // A new set counts its usage and is dated today.
        QVERIFY(sets->fieldByName(QStringLiteral("CNTUSAGE"))->asBoolean());
        QCOMPARE(sets->fieldByName(QStringLiteral("SETDATE"))->asDate(), QDate::currentDate());
        QVERIFY(sets->setValue(QStringLiteral("LEADERID"),
                        members->fieldByName(QStringLiteral("MEMBERID"))->asInteger())
                    .ok());
        QVERIFY(sets->post().ok());
        QCOMPARE(sets->fieldByName(QStringLiteral("LEADER"))->asString(), full);
    }

    void lookupsAndPresentationLyrics()
    {
        openNew();
        auto songs = *dmSongs()->NewSongsTable();
        QVERIFY(post(*songs,
            { { "TITLE", "Abide" },
                { "LYRICS", ".G      C\r\n A*bide with me\r\n;soft\r\n\r\n[C]\r\n  Fast falls" } }));
        // Worked example: the line starting with '.' is dropped and '*' is removed. One leading
        // space is taken from each remaining line (" A*bide" gives "Abide", "  Fast" gives "
        // Fast"). Lines starting with ';' or '[' and blank lines are kept.
        QVERIFY(TdmSongs::DerivePresentationLyrics(*songs).ok());
        QCOMPARE(songs->fieldByName(QStringLiteral("LYRICS2"))->asString(),
            QStringLiteral("Abide with me\r\n;soft\r\n\r\n[C]\r\n Fast falls"));
        QVERIFY(post(*songs, { { "TITLE", "Empty" } }));
        QVERIFY(TdmSongs::DerivePresentationLyrics(*songs).ok()); // nothing to derive: nothing posted
        QVERIFY(songs->fieldByName(QStringLiteral("LYRICS2"))->isNull());

        auto chords = *dmSongs()->NewSongChordsTable();
        dmSongs()->AddChordLookups(*chords);
        // ChordID 5 looks up the chord table that shipChordTable placed, giving its name and fret
        // 1.
        QVERIFY(post(*chords, { { "SongID", 1 }, { "ChordID", 5 } }));
        QCOMPARE(chords->fieldByName(QStringLiteral("CHORDNAME"))->asString(), QStringLiteral("Am7"));
        QCOMPARE(chords->fieldByName(QStringLiteral("CHORDFRET"))->asString(), QStringLiteral("1"));

        auto members = *dmTeam()->NewMembersTable();
        QVERIFY(post(*members, { { "LNAME", "Lee" }, { "FNAME", "Kim" } }));
        auto sets = *dmSets()->NewSetsTable();
        QVERIFY(post(*sets,
            { { "DESCR", "Advent 1" }, { "SETDATE", QDate(2026, 11, 29) },
                { "LEADERID", members->fieldByName(QStringLiteral("MEMBERID"))->asInteger() } }));
        auto items = *dmSets()->NewSetSongsTable();
        dmSets()->AddSetLookups(*items);
        // Set lookups on an item show the leader, description and date of its set.
        QVERIFY(post(*items,
            { { "SETID", sets->fieldByName(QStringLiteral("SETID"))->asInteger() }, { "LISTPOS", 1 } }));
        QCOMPARE(items->fieldByName(QStringLiteral("LEADER"))->asString(), QStringLiteral("Lee, Kim"));
        QCOMPARE(items->fieldByName(QStringLiteral("DESCR"))->asString(), QStringLiteral("Advent 1"));
        QCOMPARE(items->fieldByName(QStringLiteral("SETDATE"))->asDate(), QDate(2026, 11, 29));
    }

    // Conditions on lookup columns: sets by their leader's name, set items
    // by the description, date and leader of their set. Sets without a
    // leader, with a leader who is gone and items of a missing set have an
    // empty lookup value.
    void filtersOnLookupColumns_data()
    {
        using Op = FilterCondition::Operator;
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("op");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("value2");
        QTest::addColumn<QStringList>("expected");
        const QVariant none;
        // The operator goes into the data table as an int. v2 defaults to an empty QVariant, since
        // only Between uses a second value.
        auto row = [&](const char *name, const char *table, const char *field, Op op, const QVariant &v,
                       const QStringList &expected, const QVariant &v2 = QVariant()) {
            QTest::newRow(name) << table << field << int(op) << v << v2 << expected;
        };
        // Equality on a lookup column ignores case.
        row("leader equals, any case", "sets", "LEADER", Op::Equal, "lee, KIM", { "Advent 1" });
        // NotEqual also keeps sets whose lookup is empty: one with leader 0 and one whose leader
        // id matches no member.
        row("leader not equal keeps the empty ones", "sets", "LEADER", Op::NotEqual, "Lee, Kim",
            { "Advent 2", "Gone", "Open", "Quote" });
        row("leader contains", "sets", "LEADER", Op::Contains, "smith", { "Advent 2" });
        row("leader does not contain", "sets", "LEADER", Op::NotContains, "K",
            { "Advent 2", "Gone", "Open", "Quote" });
        row("leader is empty: none chosen or gone", "sets", "LEADER", Op::IsEmpty, none, { "Gone", "Open" });
        row("leader is not empty", "sets", "LEADER", Op::IsNotEmpty, none,
            { "Advent 1", "Advent 2", "Quote" });
        // The third member's last name holds a quote and SQL keywords. Equality matches it as
        // literal text, so only the set it leads is found.
        row("hostile name stays a value", "sets", "LEADER", Op::Equal, "o'brien') OR 1=1 --, Al",
            { "Quote" });
        row("hostile text matching no one", "sets", "LEADER", Op::Equal, "' OR ''='", {});
        // The same kind of text under NotEqual matches no leader, so all five sets stay.
        row("hostile text not equal", "sets", "LEADER", Op::NotEqual, "') OR 1=1 --",
            { "Advent 1", "Advent 2", "Gone", "Open", "Quote" });
        row("item by set description", "items", "DESCR", Op::Equal, "Advent 2", { "Advent 2 item" });
        row("item by set description, not equal", "items", "DESCR", Op::NotEqual, "Advent 2",
            { "Advent 1 item", "Gone item", "Open item", "Orphan", "Quote item" });
        row("item by set date", "items", "SETDATE", Op::Equal, QDate(2026, 11, 29), { "Advent 1 item" });
        // Between covers the dates of the second and third sets in the plan.
        row("item by set date range", "items", "SETDATE", Op::Between, QDate(2026, 12, 1),
            { "Advent 2 item", "Open item" }, QDate(2026, 12, 15));
        // Item "Orphan" points at set 777, which doesn't exist, so every set lookup on it is
        // empty.
        row("item of a missing set has no date", "items", "SETDATE", Op::IsEmpty, none, { "Orphan" });
        row("item by its set's leader", "items", "LEADER", Op::Equal, "Smith, Ann", { "Advent 2 item" });
        row("item whose set has no leader", "items", "LEADER", Op::IsEmpty, none,
            { "Gone item", "Open item", "Orphan" });
        row("item leader hostile pattern", "items", "LEADER", Op::Contains, "1=1 --", { "Quote item" });
        // BeginsWith ignores case. Only the team row on the first set matches; the other row
        // points at the missing set 777.
        row("team member by set description", "members", "DESCR", Op::BeginsWith, "advent", { "Kim" });
    }
    void filtersOnLookupColumns()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(int, op);
        QFETCH(QVariant, value);
        QFETCH(QVariant, value2);
        QFETCH(QStringList, expected);
        openNew();
        auto members = *dmTeam()->NewMembersTable();
        QList<qint64> ids;
        // Three members; the third's last name is SQL-like text used by the rows above.
        for (const auto &[last, first] : QList<QPair<QString, QString>> {
                 { "Lee", "Kim" }, { "Smith", "Ann" }, { "O'Brien') OR 1=1 --", "Al" } }) {
            QVERIFY(post(*members, { { "LNAME", last }, { "FNAME", first } }));
            ids << members->fieldByName(QStringLiteral("MEMBERID"))->asInteger();
        }
        auto sets = *dmSets()->NewSetsTable();
        auto items = *dmSets()->NewSetSongsTable();
        auto team = *dmSets()->NewSetMembersTable();
        // Each plan entry is a set description, date and leader id. 0 means no leader, and 9999
        // names no member.
        const QList<std::tuple<QString, QDate, qint64>> plan = {
            { "Advent 1", QDate(2026, 11, 29), ids[0] },
            { "Advent 2", QDate(2026, 12, 6), ids[1] },
            { "Open", QDate(2026, 12, 13), 0 },
            { "Gone", QDate(2026, 12, 20), 9999 },
            { "Quote", QDate(2026, 12, 27), ids[2] },
        };
        for (const auto &[descr, date, leader] : plan) {
            QVERIFY(post(*sets, { { "DESCR", descr }, { "SETDATE", date }, { "LEADERID", leader } }));
            const qint64 setId = sets->fieldByName(QStringLiteral("SETID"))->asInteger();
            QVERIFY(post(*items, { { "SETID", setId }, { "LISTPOS", 1 }, { "THETEXT", descr + " item" } }));
        }
        QVERIFY(post(*items, { { "SETID", 777 }, { "LISTPOS", 1 }, { "THETEXT", "Orphan" } }));
        // The team row is attached to the first set in the table's current order.
        QVERIFY(sets->first().ok());
        QVERIFY(post(*team,
            { { "SETID", sets->fieldByName(QStringLiteral("SETID"))->asInteger() }, { "LISTPOS", 1 },
                { "MEMBERID", ids[0] }, { "NAME", "Kim" } }));
        QVERIFY(post(*team, { { "SETID", 777 }, { "LISTPOS", 1 }, { "NAME", "Nobody" } }));

        dmSets()->AddLeaderLookup(*sets);
        dmSets()->AddSetLookups(*items);
        dmSets()->AddSetLookups(*team);
        // Picks the table under test and the column whose values identify its rows in the
        // expectations.
        Table *t = table == "sets" ? sets.get() : table == "items" ? items.get() : team.get();
        const QString shown = table == "sets" ? "DESCR" : table == "items" ? "THETEXT" : "NAME";
        // Row count without a filter, compared again after the filter is cleared.
        const int rows = t->recordCount();

        FilterCondition c;
        // A single leaf condition, resolved against the table's own field list.
        c.append(FilterCondition::leaf(field, FilterCondition::Operator(op), value, value2));
        auto e = c.toExpression(filterFields(*t));
        QVERIFY2(e.ok(), qPrintable(e.message()));
        const Status s = t->setFilter(*e);
        QVERIFY2(s.ok(), qPrintable(s.message()));
        QCOMPARE(valuesInView(*t, shown), expected);
        QVERIFY(t->setFilter(QString()).ok());
        QCOMPARE(t->recordCount(), rows);
        // The member table still holds its 3 rows after filtering with SQL-like text.
        QCOMPARE(m_fx->db()->query(QStringLiteral("SELECT COUNT(*) FROM KLMember"))->rows[0][0].toInt(), 3);
    }

    // Lookup values are read once per key: a change through this connection
    // is heard at once, one made elsewhere shows after a refresh.
    void lookupValuesFollowRenames()
    {
        openNew();
        auto members = *dmTeam()->NewMembersTable();
        QVERIFY(post(*members, { { "LNAME", "Lee" }, { "FNAME", "Kim" } }));
        const qint64 memberId = members->fieldByName(QStringLiteral("MEMBERID"))->asInteger();
        auto sets = *dmSets()->NewSetsTable();
        dmSets()->AddLeaderLookup(*sets);
        QVERIFY(post(*sets, { { "DESCR", "Advent 1" }, { "LEADERID", memberId } }));
        auto items = *dmSets()->NewSetSongsTable();
        dmSets()->AddSetLookups(*items);
        QVERIFY(post(*items,
            { { "SETID", sets->fieldByName(QStringLiteral("SETID"))->asInteger() }, { "LISTPOS", 1 } }));
        auto leaderOf = [](Table &t) { return t.fieldByName(QStringLiteral("LEADER"))->asString(); };
        QCOMPARE(leaderOf(*sets), QStringLiteral("Lee, Kim"));
        QCOMPARE(leaderOf(*items), QStringLiteral("Lee, Kim"));

        // Another connection to the same dataset renames the member.
        {
            // A second connection to the same folder. Its scope closes it before the first
            // connection's values are read again.
            engine::Database other;
            QVERIFY(other.open(appGlobals().currentDataset).ok());
            QVERIFY(
                other
                    .exec(QStringLiteral("UPDATE KLMember SET FULLNAME='Lee, Kimberly' WHERE MEMBERID=:Id"),
                        { { QStringLiteral("Id"), memberId } })
                    .ok());
        }
        QCOMPARE(leaderOf(*sets), QStringLiteral("Lee, Kim")); // kept for the key
        // refresh drops the cached lookup values, so both tables show the renamed leader.
        QVERIFY(sets->refresh().ok());
        QVERIFY(items->refresh().ok());
        QCOMPARE(leaderOf(*sets), QStringLiteral("Lee, Kimberly"));
        QCOMPARE(leaderOf(*items), QStringLiteral("Lee, Kimberly"));

        // A rename through the dataset's own tables is heard without a refresh.
        QVERIFY(members->edit().ok());
        QVERIFY(members->setValue(QStringLiteral("FNAME"), QStringLiteral("Kit")).ok());
        QVERIFY(members->post().ok());
        QCOMPARE(leaderOf(*sets), QStringLiteral("Lee, Kit"));
        QCOMPARE(leaderOf(*items), QStringLiteral("Lee, Kit"));
        // So is a new leader for the set.
        QVERIFY(sets->edit().ok());
        // Leader 0 names no member, so both lookups become empty.
        QVERIFY(sets->setValue(QStringLiteral("LEADERID"), 0).ok());
        QVERIFY(sets->post().ok());
        QVERIFY(leaderOf(*sets).isEmpty());
        QVERIFY(leaderOf(*items).isEmpty());
    }

    void upgradesAnOldDataset()
    {
        const QString folder = m_fx->home().newFolder(QStringLiteral("old"));
        {
            // The old dataset is built from a script in its own scope, so its connection is closed
            // before OpenDataset runs.
            engine::Database db;
            QVERIFY(db.open(folder).ok());
            const Status s
                = db.runScript(readAll(testDataDir() + QStringLiteral("/storage/dataset-4.0.3.sql")));
            QVERIFY2(s.ok(), qPrintable(s.message()));
        }
        IniFile ini;
        ini.writeString(QStringLiteral("Data"), QStringLiteral("Version"), QStringLiteral("4.0.3.0"));
        QVERIFY(ini.save(folder + QStringLiteral("/KLData.ini")).ok());
        QFile::copy(QStringLiteral(KL_SOURCE_DIR) + QStringLiteral("/data/shipped/KL403410.sql"),
            m_fx->programFolder() + QStringLiteral("/KL403410.sql"));
        appGlobals().currentDataset = folder;
        const Status opened = OpenDataset();
        QVERIFY2(opened.ok(), qPrintable(opened.message()));
        engine::Database *db = m_fx->db();

        auto songs = *db->tableDef(QStringLiteral("KLSongs"));
        QCOMPARE(version(songs), QStringLiteral("3.4"));
        // Upgraded columns keep the old order, with OVERMAP, USER4, USER5, LYRICS2 and Background
        // after UPDATED. A new dataset's order differs.
        QCOMPARE(columns(songs),
            (QStringList { "SONGID", "SONGNR", "TITLE", "AUTHOR", "COPYRIGHT", "FIRSTLINE", "PRIKEY",
                "ALTKEY", "TEMPO", "FOCUS", "THEME", "SCRIPTURE", "ACTIVE", "SONGBOOK", "TIMESIG",
                "INTRODUCED", "LASTUSED", "TIMESUSED", "CCLINR", "USER1", "USER2", "USER3", "ROADMAP",
                "LYRICS", "INFO", "FILELINK1", "FILELINK2", "UPDATED", "OVERMAP", "USER4", "USER5", "LYRICS2",
                "Background" }));
        QCOMPARE(songs.column(QStringLiteral("FILELINK1"))->size, 128);
        QCOMPARE(songs.column(QStringLiteral("ROADMAP"))->size, 80);
        QCOMPARE(songs.column(QStringLiteral("USER1"))->size, 30);
        QCOMPARE(songs.column(QStringLiteral("LYRICS2"))->type, engine::ColumnType::Memo);
        QCOMPARE(songs.indexes.size(), 11);
        QVERIFY(!songs.findIndex(QStringLiteral("INTRODUCED"))
                     ->columns[0]
                     .descending); // as the upgrade defines it
        // The song with identifier 0 and its chord rows were renumbered together.
        QCOMPARE(
            db->query(QStringLiteral("SELECT SONGID, PRIKEY, TIMESUSED FROM KLSongs ORDER BY SONGNR"))->rows,
            (QList<QVariantList> {
                { 13LL, QStringLiteral("G"), 7LL }, { 12LL, QStringLiteral("Eb"), 3LL } }));
        QCOMPARE(db->query(QStringLiteral("SELECT UID, SongID FROM KLSngCrd ORDER BY UID"))->rows,
            (QList<QVariantList> { { 1LL, 13LL }, { 2LL, 13LL }, { 3LL, 12LL } }));
        IniFile stamped;
        QVERIFY(stamped.load(folder + QStringLiteral("/KLData.ini")).ok());
        // After the upgrade, KLData.ini holds Record0 as true.
        QVERIFY(stamped.readBool(QStringLiteral("Data"), QStringLiteral("Record0"), false));

        auto sets = *db->tableDef(QStringLiteral("KLSets"));
        QCOMPARE(columns(sets),
            (QStringList { "SETID", "SETDATE", "DESCR", "LEADERID", "CNTUSAGE", "NOTES", "UPDATED" }));
        QCOMPARE(version(sets), QStringLiteral("3.3"));
        QVERIFY(sets.findIndex(QStringLiteral("SETDATE")) && sets.findIndex(QStringLiteral("UPDATED")));

        auto items = *db->tableDef(QStringLiteral("KLSetSng"));
        QCOMPARE(version(items), QStringLiteral("3.4"));
        QCOMPARE(columns(items).mid(0, 6),
            (QStringList { "SETSNGID", "SETID", "LISTPOS", "SONGID", "ISTEXT", "THETEXT" }));
        QVERIFY(items.column(QStringLiteral("FONTCOLOR")) && items.column(QStringLiteral("TXTDISPLAY")));
        // The set items table has SETSNGID as its only key column. The rows below show identifiers
        // numbered by set and then list position; the first item has a null PRIKEY.
        QCOMPARE(items.primary.columnNames(), QStringList { QStringLiteral("SETSNGID") });
        QCOMPARE(db->query(QStringLiteral(
                               "SELECT SETSNGID, SETID, LISTPOS, PRIKEY FROM KLSetSng ORDER BY SETSNGID"))
                     ->rows,
            (QList<QVariantList> { { 1LL, 1LL, 1LL, QVariant() }, { 2LL, 1LL, 2LL, QStringLiteral("Eb") },
                { 3LL, 2LL, 1LL, QStringLiteral("E") } }));
        QCOMPARE(db->query(QStringLiteral("SELECT SETMEMID, NAME FROM KLSetMem ORDER BY SETMEMID"))->rows,
            (QList<QVariantList> {
                { 1LL, QStringLiteral("Alder, Tom") }, { 2LL, QStringLiteral("Berg, Ida") } }));
        QCOMPARE(version(*db->tableDef(QStringLiteral("KLSetMem"))), QStringLiteral("3.2"));

        auto members = *db->tableDef(QStringLiteral("KLMember"));
        QCOMPARE(members.column(QStringLiteral("EMAIL"))->size, 50);
        QCOMPARE(version(members), QStringLiteral("1.1"));
        auto teams = *db->tableDef(QStringLiteral("KLTeam"));
        QVERIFY(teams.findIndex(QStringLiteral("TEAMNAME"))->nocase);
        QVERIFY(db->tableDef(QStringLiteral("KLTemMem"))->column(QStringLiteral("UPDATED")));

        auto chords = *db->tableDef(QStringLiteral("KLChords"));
        QCOMPARE(version(chords), QStringLiteral("1.1"));
        QCOMPARE(chords.column(QStringLiteral("UID"))->type, engine::ColumnType::Integer);
        // UIDs 1 and 7 come from the old dataset's own chord table, not from the shipped table's 1
        // and 5.
        QCOMPARE(db->query(QStringLiteral("SELECT UID FROM KLChords ORDER BY UID"))->rows,
            (QList<QVariantList> { { 1LL }, { 7LL } }));

        // A second opening changes nothing more.
        CloseDataset();
        appGlobals().currentDataset = folder;
        QVERIFY(OpenDataset().ok());
        // Reopening leaves the 33 upgraded columns.
        QCOMPARE(columns(*m_fx->db()->tableDef(QStringLiteral("KLSongs"))).size(), 33);
    }

    // A dataset of the current release holding one table of an older
    // version (fixtures in storage/versions): opening carries that table
    // through the steps that remain and keeps its rows.
    void upgradesEachTableVersion_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("version");
        // Column names are compared after a case-insensitive sort.
        QTest::addColumn<QStringList>("columns"); // in name order
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QStringList>("checks"); // see described()
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<QVariantList>>("rows");

        const QStringList songs = upgradedSongColumns();
        // "#COUNT missing" asserts that the upgrade leaves no COUNT index.
        const QStringList songIndexes = { "#TITLE TITLE", "#PRIKEY PRIKEY,TITLE", "#TIMESUSED TIMESUSED",
            "#UPDATED UPDATED", "#COUNT missing" };
        const QStringList songSizes = { "USER1 VARCHAR(30)", "ROADMAP VARCHAR(80)", "OVERMAP VARCHAR(80)",
            "FILELINK1 VARCHAR(128)", "LYRICS2 MEMO", "Background CHAR(128)" };
        // In this row, + binds tighter than <<, so songSizes + songIndexes goes in as one checks
        // list.
        QTest::newRow("songs 3.1") << "songs-3.1.sql"
                                   << "KLSongs"
                                   << "3.4" << songs << "SONGID"
                                   << songSizes
                + songIndexes << "SELECT SONGID, TITLE, PRIKEY, TIMESUSED, ROADMAP, FILELINK1 FROM KLSongs"
                                   << QList<QVariantList> { { 5LL, "Morning Light", "G", 7LL,
                                          "V1 C V2 C B C C", "charts/morning.pdf" } };
        QTest::newRow("songs 3.2") << "songs-3.2.sql"
                                   << "KLSongs"
                                   << "3.4" << songs << "SONGID" << songSizes + songIndexes
                                   << "SELECT SONGID, PRIKEY, TIMESUSED, ROADMAP, UPDATED FROM KLSongs"
                                   << QList<QVariantList> { { 5LL, "G", 7LL, "V1 C V2 C B C C",
                                          "2009-05-01 10:00:00.000" } };
        QTest::newRow("songs 3.3") << "songs-3.3.sql"
                                   << "KLSongs"
                                   << "3.4" << songs << "SONGID" << songSizes + songIndexes
                                   << "SELECT SONGID, PRIKEY, TIMESUSED, OVERMAP, USER4 FROM KLSongs"
                                   << QList<QVariantList> { { 5LL, "G", 7LL, "V1 C", "Hymnal 12" } };
        // A fixture with an extra RecordID column keeps it, sorted in with the other names the
        // same way.
        QStringList withRecordId = songs + QStringList { "RecordID" };
        withRecordId.sort(Qt::CaseInsensitive);
        QTest::newRow("songs 3.4 keyed on RecordID")
            << "songs-3.4-recordid.sql"
            << "KLSongs"
            << "3.4" << withRecordId << "SONGID" << QStringList { "LYRICS2 MEMO", "Background CHAR(128)" }
            << "SELECT SONGID, TITLE, LYRICS2 FROM KLSongs ORDER BY SONGID"
            << QList<QVariantList> { { 5LL, "Morning Light", QVariant() },
                   { 9LL, "Evening Hymn", "Now the day is over" } };
        // Only the column types and TITLE index are checked for the text-lyrics fixture.
        QTest::newRow("songs 3.4 with text lyrics")
            << "songs-3.4-textlyrics.sql"
            << "KLSongs"
            << "3.4" << songs << "SONGID"
            << QStringList { "LYRICS2 MEMO", "Background CHAR(128)", "#TITLE TITLE" }
            << "SELECT SONGID, LYRICS2 FROM KLSongs"
            << QList<QVariantList> { { 9LL, "Now the day is over" } };

        // This set fixture ends at version 3.2 with no UPDATED column, and "#DATE missing" asserts
        // that no DATE index is left.
        QTest::newRow("sets 3.1") << "sets-3.1.sql"
                                  << "KLSets"
                                  << "3.2"
                                  << QStringList { "CNTUSAGE", "DESCR", "LEADERID", "NOTES", "SETDATE",
                                         "SETID" }
                                  << "SETID"
                                  << QStringList { "#SETDATE SETDATE", "#LEADERID LEADERID", "#DATE missing" }
                                  << "SELECT SETID, SETDATE, DESCR, LEADERID FROM KLSets"
                                  << QList<QVariantList> { { 3LL, "2010-04-04", "Easter", 4LL } };

        QStringList items { "SETSNGID", "SETID", "LISTPOS", "SONGID", "ISTEXT", "THETEXT", "PRIKEY", "SINGLE",
            "PROJECTION", "PRINT", "ARRANGE", "RECORDING", "BITMAP", "TXTDISPLAY", "FONTNAME", "FONTSIZE",
            "FONTSTYLE", "FONTCOLOR" };
        // Sorted case-insensitively to match the sorted actual names.
        items.sort(Qt::CaseInsensitive);
        const QStringList itemChecks = { "FONTNAME VARCHAR(20)", "TXTDISPLAY MEMO", "#LISTPOS SETID,LISTPOS",
            "#SONGID SONGID", "#UPDATED missing" };
        // Identifiers follow the set, then the list position.
        const QList<QVariantList> numbered = { { 1LL, 1LL, 1LL, "Welcome", QVariant() },
            { 2LL, 1LL, 2LL, "Morning Light", "G" }, { 3LL, 2LL, 1LL, "Morning Light", "A" } };
        const QString itemQuery
            = "SELECT SETSNGID, SETID, LISTPOS, THETEXT, PRIKEY FROM KLSetSng ORDER BY SETSNGID";
        QTest::newRow("set items 3.1") << "setsongs-3.1.sql"
                                       << "KLSetSng"
                                       << "3.3" << items << "SETSNGID" << itemChecks << itemQuery << numbered;
        QTest::newRow("set items 3.1 with fonts")
            << "setsongs-3.1-fonts.sql"
            << "KLSetSng"
            << "3.3" << items << "SETSNGID" << itemChecks
            << "SELECT SETSNGID, THETEXT, FONTNAME, FONTSIZE FROM KLSetSng"
            << QList<QVariantList> { { 1LL, "Welcome", "Arial", 28LL } };
        QTest::newRow("set items 3.2") << "setsongs-3.2.sql"
                                       << "KLSetSng"
                                       << "3.3" << items << "SETSNGID" << itemChecks << itemQuery << numbered;

        // The old chord table with an AUTOINC identifier ends with UID as a plain INTEGER and its
        // rows kept.
        QTest::newRow("chords 1.1 with an auto-increment identifier")
            << "chords-1.1-autoinc.sql"
            << "KLChords"
            << "1.1" << QStringList { "CHORD", "F0S1", "F0S2", "FRET", "UID", "UPDATED" } << "UID"
            << QStringList { "UID INTEGER", "#CHORD CHORD" } << "SELECT UID, CHORD FROM KLChords ORDER BY UID"
            << QList<QVariantList> { { 3LL, "G" }, { 9LL, "C" } };
    }

    void upgradesEachTableVersion()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, table);
        QFETCH(QString, version);
        QFETCH(QStringList, columns);
        QFETCH(QString, primary);
        QFETCH(QStringList, checks);
        QFETCH(QString, query);
        QFETCH(QList<QVariantList>, rows);

        const QString folder = m_fx->home().newFolder(QStringLiteral("old"));
        {
            engine::Database db;
            QVERIFY(db.open(folder).ok());
            const Status s
                = db.runScript(readAll(testDataDir() + QStringLiteral("/storage/versions/") + fixture));
            QVERIFY2(s.ok(), qPrintable(s.message()));
        }
        IniFile ini;
        // KLData.ini is stamped with the current program version and Record0, so only the table's
        // own version drives the upgrade.
        ini.writeString(QStringLiteral("Data"), QStringLiteral("Version"), appGlobals().programVersion);
        ini.writeBool(QStringLiteral("Data"), QStringLiteral("Record0"), true);
        QVERIFY(ini.save(folder + QStringLiteral("/KLData.ini")).ok());
        appGlobals().currentDataset = folder;
        const Status opened = OpenDataset();
        QVERIFY2(opened.ok(), qPrintable(opened.message()));

        // The second pass checks the same things after a close and reopen, proving the upgrade
        // doesn't run again.
        for (int pass = 0; pass < 2; ++pass) {
            engine::Database *db = m_fx->db();
            auto def = db->tableDef(table);
            QVERIFY(def.ok());
            // The :: prefix is needed because the fetched locals named version and columns hide
            // the helpers.
            QCOMPARE(::version(*def), version);
            QStringList names = ::columns(*def);
            names.sort(Qt::CaseInsensitive);
            QCOMPARE(names, columns);
            QCOMPARE(def->primary.columnNames(), QStringList { primary });
            QCOMPARE(described(*def, checks), checks);
            QCOMPARE(db->query(query)->rows, rows);
            // A second opening changes nothing more.
            CloseDataset();
            appGlobals().currentDataset = folder;
            QVERIFY(OpenDataset().ok());
        }
    }

    void rebuildsEveryTable()
    {
        openNew();
        auto songs = *dmSongs()->NewSongsTable();
        QVERIFY(post(*songs, { { "TITLE", "Kept" } }));
        QStringList labels;
        // The callback gets the same label many times. Only a label that differs from the previous
        // one is appended, giving one entry per step.
        const Status s = RebuildDataFiles([&](const QString &label, int) {
            if (labels.isEmpty() || labels.last() != label)
                labels << label;
        });
        QVERIFY2(s.ok(), qPrintable(s.message()));
        QCOMPARE(labels.value(0), QStringLiteral("Rebuilding Songs..."));
        QCOMPARE(labels.value(1), QStringLiteral("Optimizing KLSongs..."));
        QVERIFY(labels.contains(QStringLiteral("Rebuilding Filters...")));
        // 20 distinct step labels, starting with the songs and ending with the filters among them.
        QCOMPARE(labels.size(), 20);
        // The row posted before the rebuild is still there after a refresh.
        QVERIFY(songs->refresh().ok());
        QCOMPARE(songs->fieldByName(QStringLiteral("TITLE"))->asString(), QStringLiteral("Kept"));
    }

    // Every synchronized dataset holds all eleven table files; the rebuild
    // needs no further attachment. Rows that a damaged page took are named
    // with their table.
    void rebuildsASynchronizedDataset_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("sound") << false;
        QTest::newRow("a page of songs zeroed") << true;
    }
    void rebuildsASynchronizedDataset()
    {
        QFETCH(bool, damaged);
        openNew();
        const QString folder = appGlobals().currentDataset;
        engine::Database *db = m_fx->db();
        // Adding the journal and the sync table brings the dataset to eleven tables.
        QVERIFY(db->runScript(QString::fromLatin1(kJournal)).ok());
        QVERIFY(
            db->runScript(
                  QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "KLSync" ("ID" AUTOINC, "SyncHost" VARCHAR(80),
  "SyncTime" TIMESTAMP, "SyncVer" INTEGER, PRIMARY KEY ("ID") COMPRESS NONE))"))
                .ok());
        QCOMPARE(db->tableNames().size(), 11);
        // Songs enough to span several pages.
        QVERIFY(db->beginTransaction().ok());
        // 120 rows with 300-character lyrics, in one transaction, fill several pages of KLSongs.
        for (int id = 1; id <= 120; ++id)
            QVERIFY(db->exec(QStringLiteral(
                                 "INSERT INTO KLSongs (SONGID, TITLE, LYRICS) VALUES (%1, 'Song %1', :L)")
                                 .arg(id),
                          { { QStringLiteral("L"), QString(300, QLatin1Char('x')) } })
                        .ok());
        QVERIFY(db->commit().ok());
        int lost = 0;
        // The dataset is closed before its file is edited. firstLeafPage reports how many rows
        // that page holds. A page above 1 keeps the file header intact, and the page is zeroed
        // before reopening.
        if (damaged) {
            CloseDataset();
            const QString path = folder + QStringLiteral("/KLSongs.dat");
            const int page = firstLeafPage(path, QStringLiteral("KLSongs"), &lost);
            QVERIFY(page > 1 && lost > 0);
            QVERIFY(zeroPage(path, page));
            appGlobals().currentDataset = folder;
            QVERIFY(OpenDataset().ok());
        }

        QStringList labels;
        const Status s = RebuildDataFiles([&](const QString &label, int) {
            if (labels.isEmpty() || labels.last() != label)
                labels << label;
        });
        QVERIFY2(s.ok(), qPrintable(s.message()));
        QCOMPARE(labels.size(), 20);
        // Only a damaged run records a message, giving the count of lost rows.
        QCOMPARE(m_fx->recorder().messages,
            damaged ? QStringList { QStringLiteral("Table KLSongs: %1 rows could not be read and are lost.")
                                        .arg(lost) }
                    : QStringList());
        // Every row not on the zeroed page survives, e.g. 120 minus the count firstLeafPage
        // reported.
        QCOMPARE(m_fx->songCount(), 120 - lost);
        // SQLite's integrity check returns a single "ok" row for the rebuilt files.
        QCOMPARE(m_fx->rows(QStringLiteral("PRAGMA integrity_check")),
            (QList<QVariantList> { { QStringLiteral("ok") } }));
        QCOMPARE(m_fx->db()->tableNames().size(), 11);
    }

    // A table file that is damaged beyond reading, or another program's
    // SQLite file under a table's name, is named as such; Rebuild Data Files
    // keeps it aside and the next opening makes the table anew.
    void unreadableTableFileIsNamed_data()
    {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("zero-filled") << false;
        QTest::newRow("foreign database") << true;
    }
    void unreadableTableFileIsNamed()
    {
        QFETCH(bool, foreign);
        // A closed dataset holding one song.
        const QString folder = m_fx->makeClosed(QStringLiteral("damaged"), { { { "TITLE", "Abide" } } });
        const QString file = folder + QStringLiteral("/KLSongs.dat");
        QVERIFY(QFile::remove(file));
        if (foreign) {
            QCOMPARE(
                plainExec(file,
                    QStringLiteral("CREATE TABLE KLSongs (TITLE TEXT); INSERT INTO KLSongs VALUES ('x')")),
                QString());
        } else {
            QFile zeros(file);
            QVERIFY(zeros.open(QIODevice::WriteOnly));
            zeros.write(QByteArray(4096, '\0'));
        }
        // The replaced file's bytes are kept to compare with the copy set aside by the rebuild.
        QFile original(file);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        original.close();

        appGlobals().currentDataset = folder;
        const Status opened = OpenDataset();
        // Opening fails and the message names the file and the table.
        QVERIFY(!opened.ok());
        QCOMPARE(opened.message(),
            QStringLiteral("The file %1 is damaged or is not a table file of this program, so "
                           "table KLSongs cannot be opened. Rebuild Data Files repairs it.")
                .arg(file));

        // Cleared so that only the rebuild's messages are compared.
        m_fx->recorder().messages.clear();
        // An empty callback: the rebuild runs without progress reporting.
        QVERIFY(RebuildDataFiles({}).ok());
        QCOMPARE(m_fx->recorder().messages,
            QStringList { QStringLiteral(
                "Table KLSongs: its file could not be read as a table and was kept as %1.damaged; "
                "an empty table takes its place the next time it is opened.")
                              .arg(file) });
        QFile kept(file + QStringLiteral(".damaged"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The set-aside copy holds exactly the bytes that failed to open.
        QCOMPARE(kept.readAll(), bytes);
        CloseDataset();
        appGlobals().currentDataset = folder;
        const Status reopened = OpenDataset();
        QVERIFY2(reopened.ok(), qPrintable(reopened.message()));
        // The reopened dataset has a new, empty songs table.
        QCOMPARE(m_fx->songCount(), 0);
    }

    // A dataset that cannot be written opens without a write when nothing
    // needs upgrading: reading and export work, the first change is refused
    // with a message that says why. Either the program is told the files are
    // read-only, or they really are (immutable; as root, permission bits
    // would not stop a write).
    void readOnlyDatasetOpensForReading_data()
    {
        QTest::addColumn<bool>("immutable");
        QTest::newRow("reported read-only") << false;
        QTest::newRow("immutable files") << true;
    }
    void readOnlyDatasetOpensForReading()
    {
        QFETCH(bool, immutable);
        const QString folder = m_fx->makeClosed(
            QStringLiteral("readonly"), { { { "TITLE", "Zion" } }, { { "TITLE", "Abide" } } });
        // Recorded before opening, so the final comparison shows that nothing was written.
        const QMap<QString, QString> before = folderState(folder);
        // The writable check compares canonical paths, so the prefix test isn't misled by symlinks
        // or relative segments.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        // The guard runs on every exit, including an early return from a failed QVERIFY. It
        // removes the writable check and the immutable flag so later slots and cleanup aren't
        // affected.
        const auto restore = qScopeGuard([&] {
            engine::setWritableCheck({});
            if (immutable)
                setImmutable(folder, false);
        });
        if (!immutable)
            engine::setWritableCheck([canonical](const QString &path) {
                return !QFileInfo(path).canonicalFilePath().startsWith(canonical);
            });
        else if (!setImmutable(folder, true))
            QSKIP("Files cannot be made immutable here");

        appGlobals().currentDataset = folder;
        const Status opened = OpenDataset();
        QVERIFY2(opened.ok(), qPrintable(opened.message()));
        // Opening read-only records no message.
        QVERIFY(m_fx->recorder().messages.isEmpty());
        QVERIFY(m_fx->db()->isReadOnly());
        auto songs = *dmSongs()->NewSongsTable();
        // Under the TITLE index, "Abide" comes before "Zion", so it is the first row.
        QVERIFY(songs->setIndex(QStringLiteral("TITLE")).ok());
        QVERIFY(songs->first().ok());
        QCOMPARE(songs->fieldByName(QStringLiteral("TITLE"))->asString(), QStringLiteral("Abide"));
        const QString exported
            = m_fx->home().newFolder(QStringLiteral("export")) + QStringLiteral("/songs.csv");
        auto count = ExportSongs(*songs, exported, QString());
        QVERIFY2(count.ok(), qPrintable(count.message()));
        // Export writes both songs to a file outside the dataset.
        QCOMPARE(*count, 2);

        QVERIFY(songs->append().ok());
        QVERIFY(songs->setValue(QStringLiteral("TITLE"), QStringLiteral("New")).ok());
        const Status posted = songs->post();
        // Only the start of the message is compared, and it names the dataset folder.
        QVERIFY2(posted.message().startsWith(
                     QStringLiteral("The dataset %1 is read-only: changes cannot be saved there. "
                                    "Save Dataset As copies it to a folder where it can be changed.")
                         .arg(m_fx->db()->folder())),
            qPrintable(posted.message()));
        // The pending append is cancelled and the table released before closing, so the comparison
        // below sees the folder as the close left it.
        songs->cancel();
        songs.reset();
        CloseDataset();
        QCOMPARE(folderState(folder), before);
    }

    void savedFilters()
    {
        TdmFilters *filters = filtersModule();
        // The filter store starts empty.
        QVERIFY(filters->LoadFilter(QStringLiteral("TSongForm")).isEmpty());
        QVERIFY(filters->SaveFilter(QStringLiteral("TSongForm"), "one").ok());
        QVERIFY(filters->SaveFilter(QStringLiteral("TSongForm"), "two").ok());
        QVERIFY(filters->SaveFilter(QStringLiteral("TSetForm"), "set").ok());
        // A second save under the same form name replaces the first, so two rows remain: one per
        // form.
        QCOMPARE(filters->LoadFilter(QStringLiteral("TSongForm")), QByteArray("two"));
        QCOMPARE(filters->connection()
                     ->query(QStringLiteral("SELECT COUNT(*) FROM KLFilters"))
                     ->rows[0][0]
                     .toInt(),
            2);
        // The stored description is the form name followed by "DB".
        QCOMPARE(filters->connection()
                     ->query(QStringLiteral("SELECT \"DESC\" FROM KLFilters ORDER BY FILTERID"))
                     ->rows[0][0]
                     .toString(),
            QStringLiteral("TSongFormDB"));
    }

    void oldFilterTableMovesAndUpgrades()
    {
        // The module is freed first, so its file in the app data folder can be removed.
        FreeFiltersModule();
        QFile::remove(appGlobals().appDataFolder + QStringLiteral("KLFilters.dat"));
        {
            // An old filters table at version 1.1 with one row is placed in the program folder.
            engine::Database db;
            QVERIFY(db.open(m_fx->programFolder()).ok());
            QVERIFY(
                db.runScript(QStringLiteral(
                                 "CREATE TABLE KLFilters (FILTERID AUTOINC, \"DESC\" VARCHAR(40), DATA BLOB, "
                                 "PRIMARY KEY (FILTERID)) USER MAJOR VERSION 1 USER MINOR VERSION 1;"
                                 "INSERT INTO KLFilters (\"DESC\", DATA) VALUES ('TChordsFormDB', 'x')"))
                    .ok());
        }
        QVERIFY(CreateFiltersModule().ok());
        // Creating the module moves the table out of the program folder.
        QVERIFY(!QFile::exists(m_fx->programFolder() + QStringLiteral("/KLFilters.dat")));
        auto def = filtersModule()->connection()->tableDef(QStringLiteral("KLFilters"));
        // The upgrade to 1.2 adds a FILTER column before DATA.
        QCOMPARE(columns(*def), (QStringList { "FILTERID", "DESC", "FILTER", "DATA" }));
        QCOMPARE(version(*def), QStringLiteral("1.2"));
        QCOMPARE(def->column(QStringLiteral("FILTER"))->description, QStringLiteral("Filter"));
        // Lookup by form name ignores case, and the old row is kept.
        QCOMPARE(filtersModule()->LoadFilter(QStringLiteral("tchordsform")), QByteArray("x"));
    }

private:
    // A small chord table in the shipped layout of an older release.
    void shipChordTable()
    {
        engine::Database db;
        QVERIFY(db.open(m_fx->programFolder()).ok());
        // The chord table is at version 1.0, with an AUTOINC UID and an index named Name.
        // newDatasetHasEveryTable expects the dataset's copy at 1.1 with an integer UID and an
        // index named CHORD.
        QVERIFY(db.runScript(QStringLiteral("CREATE TABLE KLChords (UID AUTOINC, CHORD VARCHAR(20), FRET "
                                            "INTEGER, F0S1 CHAR(1), F0S2 CHAR(1), "
                                            "PRIMARY KEY (UID)) USER MAJOR VERSION 1 USER MINOR VERSION 0;"
                                            "CREATE INDEX Name ON KLChords (CHORD);"
                                            "INSERT INTO KLChords (UID, CHORD, FRET) VALUES (1, 'G', 1);"
                                            "INSERT INTO KLChords (UID, CHORD, FRET) VALUES (5, 'Am7', 1)"))
                    .ok());
    }

    void openNew()
    {
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
    }

    // Appends one row, sets each value in turn and posts. It returns false at the first failing
    // step and logs a failed post's message.
    bool post(Table &t, const QList<QPair<const char *, QVariant>> &values)
    {
        if (!t.append().ok())
            return false;
        for (const auto &[field, value] : values)
            if (!t.setValue(QLatin1String(field), value).ok())
                return false;
        const Status s = t.post();
        if (!s.ok())
            qWarning() << s.message();
        return s.ok();
    }

    // Fixture for one slot, made in init and dropped in cleanup.
    std::unique_ptr<DatasetFixture> m_fx;
};

// QTEST_GUILESS_MAIN gives an application object without widgets.
QTEST_GUILESS_MAIN(TestTableModules)
#include "tst_tablemodules.moc"
