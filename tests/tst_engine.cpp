#include "engine/database.h"
#include "engine/dialect.h"
#include "engine/table.h"

#include "support/tablefiles.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace engine;

namespace {

// The table options follow the closing parenthesis. Several tests create KLSongs from this text,
// and its SONGID primary key is what makes the duplicate insert in failedScriptChangesNothing
// clash.
const char *const kSongsCreate = R"(CREATE TABLE "KLSongs" (
  "SONGID" INTEGER, "SONGNR" INTEGER, "TITLE" VARCHAR(50), "PRIKEY" CHAR(3),
  "ACTIVE" BOOLEAN, "INTRODUCED" DATE, "UPDATED" TIMESTAMP, "LYRICS" MEMO,
  PRIMARY KEY ("SONGID") COMPRESS NONE
) INDEX PAGE SIZE 4096 BLOB BLOCK SIZE 512 USER MAJOR VERSION 3 USER MINOR VERSION 4)";

// Returns an empty array when the file cannot be opened, so a missing file compares as empty.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the order of def.columns, so the upgrade test can check where renamed and added columns
// end up.
QStringList columnNames(const TableDef &def)
{
    QStringList names;
    for (const ColumnDef &c : def.columns)
        names.append(c.name);
    return names;
}

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row. Later calls to m_db->open on
    // the same path reconnect to the same folder.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_db = std::make_unique<Database>();
        QVERIFY(m_db->open(m_dir->path()).ok());
    }
    // The database goes first, while the folder it uses still exists; resetting the folder removes
    // it.
    void cleanup()
    {
        m_db.reset();
        m_dir.reset();
    }

    void translatesTop_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // The TOP count moves to the end of the statement as LIMIT. Text inside quotes is left
        // alone, and a statement without TOP comes back unchanged, double spaces included.
        QTest::newRow("at end") << "SELECT ID FROM T WHERE (ID >= 0) ORDER BY ID DESC TOP 1"
                                << "SELECT ID FROM T WHERE (ID >= 0) ORDER BY ID DESC LIMIT 1";
        QTest::newRow("after select") << "SELECT TOP 5 * FROM T ORDER BY X"
                                      << "SELECT * FROM T ORDER BY X LIMIT 5";
        QTest::newRow("in a string") << "SELECT 'TOP 1' FROM T"
                                     << "SELECT 'TOP 1' FROM T";
        QTest::newRow("none") << "DELETE FROM  KLSetMem  WHERE (SETID=3)"
                              << "DELETE FROM  KLSetMem  WHERE (SETID=3)";
        // The trailing comment is dropped, so LIMIT ends the statement rather than being swallowed
        // by the comment.
        QTest::newRow("before a trailing comment") << "SELECT TOP 3 ID FROM T -- newest"
                                                   << "SELECT ID FROM T LIMIT 3";
    }
    void translatesTop()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        auto r = translateTop(sql);
        QVERIFY(r.ok());
        QCOMPARE(*r, expected);
    }

    // Dates and stamps in their stored text read and write as Qt's format
    // strings give them, odd texts included.
    void storedDatesMatchTheFormats_data()
    {
        QTest::addColumn<QString>("text");
        // The list includes texts Qt refuses: 2021-02-29 is not a leap day, and there are month
        // 13, a leading blank, a one-digit month, no dashes and the empty text. The helpers must
        // give the same null date for these.
        for (const char *t : { "2020-02-29", "2021-02-29", "0999-01-01", "9999-12-31", "0000-01-01",
                 "2020-13-01", " 2020-01-01", "2020-1-01", "20200101", "abcd-ef-gh", "2020-01-0x", "" })
            QTest::newRow(t) << QString::fromLatin1(t);
    }
    void storedDatesMatchTheFormats()
    {
        QFETCH(QString, text);
        const QString format = QStringLiteral("yyyy-MM-dd");
        const QDate date = dateFromText(text);
        QCOMPARE(date, QDate::fromString(text, format));
        QCOMPARE(dateText(date), date.toString(format));
        const QTime time(7, 5, 9, 42);
        // The stamp is at +01:00, and timestampText is expected to write it in UTC with
        // milliseconds. So 2020-02-29 07:05:09.042 is written as "2020-02-29 06:05:09.042".
        const QDateTime stamp(date, time, Qt::OffsetFromUTC, 3600);
        QCOMPARE(timestampText(stamp), stamp.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
    }
    void storedDatesOutsideFourDigitYears()
    {
        // The years 10000, -5 and 1 do not fit four digits; the text must still match what Qt's
        // format gives. The stamp is already UTC, so no conversion is involved.
        for (const QDate d : { QDate(10000, 1, 2), QDate(-5, 3, 4), QDate(1, 1, 1) }) {
            QCOMPARE(dateText(d), d.toString(QStringLiteral("yyyy-MM-dd")));
            const QDateTime stamp(d, QTime(23, 59, 59, 999), Qt::UTC);
            QCOMPARE(timestampText(stamp), stamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
        }
    }

    void splitsScripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected");
        // Semicolons inside single quotes, double quotes and comments do not split the script.
        // Comments are removed, and the empty statement between ";;" is dropped.
        QTest::newRow("strings and comments")
            << "INSERT INTO T VALUES ('a;b', \"c;d\"); -- e;\nSELECT 1;;"
            << QStringList { "INSERT INTO T VALUES ('a;b', \"c;d\")", "SELECT 1" };
        // The comment is replaced by a space, so the two words stay apart.
        QTest::newRow("comment between words") << "SELECT/*x*/1" << QStringList { "SELECT 1" };
        QTest::newRow("semicolon in a bracketed name")
            << "SELECT [a;b] FROM T;SELECT 2" << QStringList { "SELECT [a;b] FROM T", "SELECT 2" };
    }
    void splitsScripts()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, expected);
        QCOMPARE(splitStatements(script), expected);
    }

    void rejectsWhatItCannotRun_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("unknown alter clause") << "ALTER TABLE KLSongs RENAME TO X";
        QTest::newRow("unknown type") << "CREATE TABLE T (A WIBBLE)";
        QTest::newRow("unterminated") << "SELECT 'abc FROM T";
        QTest::newRow("bad compress") << "CREATE INDEX X ON T (A) COMPRESS MAYBE";
    }
    void rejectsWhatItCannotRun()
    {
        QFETCH(QString, sql);
        // Creating T first means the statements that name it fail for their own reason and not
        // because the table is missing.
        QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE T (A INTEGER, PRIMARY KEY (A))")).ok());
        auto r = m_db->exec(sql);
        QVERIFY(!r.ok());
        // The error message must quote the statement, at least its first ten characters.
        QVERIFY2(r.message().contains(sql.left(10)), qPrintable(r.message()));
    }

    void createsTablesAndVersions()
    {
        const QString journal = QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "KLJournal" (
  "ID" AUTOINC,
  "TABLETIME" TIMESTAMP,
  "TABLENAME" VARCHAR(20),
  "TABLEID" INTEGER,
  "TABLEACTION" SMALLINT,
PRIMARY KEY ("ID") COMPRESS NONE);)");
        QVERIFY(m_db->runScript(journal).ok());
        // The second run succeeds only because of IF NOT EXISTS.
        QVERIFY(m_db->runScript(journal).ok()); // IF NOT EXISTS
        QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("KLJournal.dat"))));
        // The column names are given in mixed case and still match TABLENAME and the others. The
        // stamp is given as text.
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO KLJournal (TableName,TableID,TableAction,TableTime) "
                                          "VALUES ('KLSongs',5,0,'2024-01-02 03:04:05')"))
                    .ok());
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO KLJournal (TableName,TableID,TableAction,TableTime) "
                                          "VALUES ('KLSongs',6,2,'2024-01-02 03:04:06')"))
                    .ok());
        // :TableName and :SyncTime are bound from the map by name. Both rows are later than
        // 2024-01-01, but only the second has action 2.
        auto rows = m_db->query(QStringLiteral("SELECT * FROM KLJournal WHERE (TABLENAME=:TableName) AND "
                                               "(TABLEACTION=2) AND (TABLETIME > :SyncTime)"),
            { { QStringLiteral("TableName"), QStringLiteral("KLSongs") },
                { QStringLiteral("SyncTime"), QStringLiteral("2024-01-01") } });
        QVERIFY2(rows.ok(), qPrintable(rows.message()));
        QCOMPARE(rows->size(), 1);
        QCOMPARE(rows->value(0, QStringLiteral("ID")).toInt(), 2); // auto-increment

        QVERIFY(m_db->exec(QStringLiteral("ALTER TABLE KLJournal USER MAJOR VERSION 2 USER MINOR VERSION 7"))
                    .ok());
        // The lookup by name ignores case.
        auto def = m_db->tableDef(QStringLiteral("kljournal"));
        QVERIFY(def.ok());
        QCOMPARE(def->userMajor, 2);
        QCOMPARE(def->userMinor, 7);
        QCOMPARE(def->column(QStringLiteral("ID"))->type, ColumnType::AutoInc);
        QCOMPARE(*m_db->formatVersion(QStringLiteral("KLJournal")), QStringLiteral("4.00"));

        // Reconnecting finds the table again, whatever the case of its name.
        QVERIFY(m_db->open(m_dir->path()).ok());
        QVERIFY(m_db->tableExists(QStringLiteral("KLJOURNAL")));
        QCOMPARE(m_db->query(QStringLiteral("SELECT COUNT(*) FROM kljournal"))->rows[0][0].toInt(), 2);
    }

    void upgradesThroughAlterSteps()
    {
        // USER1 is VARCHAR(20), and the 23-character value inserted next is longer.
        QVERIFY(m_db->exec(QStringLiteral(R"(CREATE TABLE KLSongs ("RecordID" INTEGER, "SONGID" INTEGER,
            "TITLE" VARCHAR(50), "KEY" VARCHAR(3), "COUNT" INTEGER, "USER1" VARCHAR(20), "ROADMAP" VARCHAR(20),
            "LYRICS2" VARCHAR(200), PRIMARY KEY ("RecordID")) USER MAJOR VERSION 3 USER MINOR VERSION 0)"))
                    .ok());
        QVERIFY(m_db->exec(QStringLiteral(
                               "INSERT INTO KLSongs (RecordID,SONGID,TITLE,\"KEY\",\"COUNT\",USER1,ROADMAP) "
                               "VALUES (1,10,'Abide','G',4,'a very long user value!','V1 C')"))
                    .ok());
        // The step changes two sizes, adds a column and sets the version to 3.1.
        const QString step1 = QStringLiteral(R"(ALTER TABLE KLSongs
  REDEFINE USER1 VARCHAR(10),
  REDEFINE ROADMAP VARCHAR(30),
  ADD FILELINK1 VARCHAR(80),
  USER MAJOR VERSION 3 USER MINOR VERSION 1 NOBACKUP;)");
        QVERIFY(m_db->runScript(step1).ok());
        // Indexes are dropped between the two steps. The two indexes counted at the end are
        // therefore only those the second script creates.
        QVERIFY(m_db->dropAllIndexes(QStringLiteral("KLSongs")).ok());
        // Every IF EXISTS and IF NOT EXISTS clause that finds nothing to do is skipped without
        // failing: NOTHERE is absent, TITLE already exists and KLSongs.Name is no index. KEY and
        // COUNT are renamed to PRIKEY and TIMESUSED and keep their data.
        const QString step3 = QStringLiteral(R"(ALTER TABLE KLSongs
  REDEFINE IF EXISTS KEY PRIKEY,
  ADD IF NOT EXISTS OVERMAP VARCHAR(80),
  REDEFINE IF EXISTS "COUNT" TIMESUSED,
  REDEFINE IF EXISTS NOTHERE OTHER,
  ADD IF NOT EXISTS TITLE VARCHAR(50),
  ADD PRIMARY KEY ("SONGID") COMPRESS NONE
  USER MAJOR VERSION 3 USER MINOR VERSION 4 NOBACKUP;
CREATE NOCASE INDEX IF NOT EXISTS "TITLE" ON "KLSongs" ("TITLE") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "TIMESUSED" ON "KLSongs" ("TIMESUSED" DESC) COMPRESS DUPBYTE;
DROP INDEX IF EXISTS KLSongs.Name;
ALTER TABLE KLSongs REDEFINE LYRICS2 MEMO, DROP RecordID;
ALTER TABLE KLSongs ADD IF NOT EXISTS Background char(128))");
        Status s = m_db->runScript(step3);
        QVERIFY2(s.ok(), qPrintable(s.message()));
        auto def = m_db->tableDef(QStringLiteral("KLSongs"));
        // Renamed columns keep their places, added columns go to the end in the order they were
        // added, and RecordID is gone.
        QCOMPARE(columnNames(*def),
            (QStringList { "SONGID", "TITLE", "PRIKEY", "TIMESUSED", "USER1", "ROADMAP", "LYRICS2",
                "FILELINK1", "OVERMAP", "Background" }));
        QCOMPARE(def->userMinor, 4);
        QCOMPARE(def->column(QStringLiteral("LYRICS2"))->type, ColumnType::Memo);
        QCOMPARE(def->column(QStringLiteral("Background"))->size, 128);
        QVERIFY(def->hasPrimary);
        QCOMPARE(def->primary.columnNames(), QStringList { QStringLiteral("SONGID") });
        QCOMPARE(def->indexes.size(), 2);
        QVERIFY(def->findIndex(QStringLiteral("title"))->nocase);
        auto row = m_db->query(QStringLiteral("SELECT SONGID, PRIKEY, TIMESUSED, USER1 FROM KLSongs"));
        // Integers come back as qint64. USER1 now holds its first ten characters, because it was
        // redefined as VARCHAR(10).
        QCOMPARE(
            row->rows[0], (QVariantList { 10LL, QStringLiteral("G"), 4LL, QStringLiteral("a very lon") }));
    }

    void failedScriptChangesNothing()
    {
        QVERIFY(m_db->exec(QString::fromLatin1(kSongsCreate)).ok());
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO KLSongs (SONGID,TITLE) VALUES (1,'One')")).ok());
        // The third insert repeats SONGID 1. The script as a whole is undone, so neither the
        // earlier insert nor the added column survives.
        Status s = m_db->runScript(QStringLiteral("INSERT INTO KLSongs (SONGID,TITLE) VALUES (2,'Two');"
                                                  "ALTER TABLE KLSongs ADD NEWCOL VARCHAR(5);"
                                                  "INSERT INTO KLSongs (SONGID,TITLE) VALUES (1,'Clash')"));
        QVERIFY(!s.ok());
        QCOMPARE(m_db->query(QStringLiteral("SELECT COUNT(*) FROM KLSongs"))->rows[0][0].toInt(), 1);
        QVERIFY(!m_db->tableDef(QStringLiteral("KLSongs"))->column(QStringLiteral("NEWCOL")));
    }

    void tableCursorNavigatesIndexes()
    {
        QVERIFY(m_db->exec(QString::fromLatin1(kSongsCreate)).ok());
        QVERIFY(m_db->exec(QStringLiteral("CREATE NOCASE INDEX TITLE ON KLSongs (TITLE)")).ok());
        QVERIFY(m_db->exec(QStringLiteral("CREATE INDEX INTRODUCED ON KLSongs (INTRODUCED DESC)")).ok());
        Table t(m_db.get(), QStringLiteral("KLSongs"));
        QVERIFY(t.open().ok());
        // An empty table is at both its end and its start.
        QVERIFY(t.isEmpty());
        QVERIFY(t.eof() && t.bof());
        const QList<std::tuple<int, QString, QString>> rows = {
            { 3, QStringLiteral("amazing"), QStringLiteral("2020-01-05") },
            { 1, QStringLiteral("Blessed"), QString() },
            { 2, QStringLiteral("Élan"), QStringLiteral("2021-03-01") },
            { 4, QStringLiteral("Zion"), QStringLiteral("2019-07-07") },
        };
        for (const auto &[id, title, date] : rows) {
            QVERIFY(t.append().ok());
            QVERIFY(t.setValue(QStringLiteral("SONGID"), id).ok());
            QVERIFY(t.setValue(QStringLiteral("TITLE"), title).ok());
            QVERIFY(t.setValue(QStringLiteral("INTRODUCED"),
                         date.isEmpty() ? QVariant() : QVariant(QDate::fromString(date, Qt::ISODate)))
                        .ok());
            QVERIFY(t.setValue(QStringLiteral("ACTIVE"), true).ok());
            QVERIFY(t.post().ok());
        }
        // Each walk starts from first(), so it follows the current index, filter and range. It
        // stops on a failed move or at the end.
        auto walk = [&t] {
            QStringList seen;
            for (Status s = t.first(); s.ok() && !t.eof(); s = t.next())
                seen.append(t.fieldByName(QStringLiteral("TITLE"))->asString());
            return seen;
        };
        // In SONGID order: 1 Blessed, 2 Élan, 3 amazing, 4 Zion.
        QCOMPARE(walk(), (QStringList { "Blessed", "Élan", "amazing", "Zion" })); // primary
        QVERIFY(t.setIndex(QStringLiteral("TITLE")).ok());
        // The NOCASE index ignores case and sorts É with E, between Blessed and Zion.
        QCOMPARE(walk(), (QStringList { "amazing", "Blessed", "Élan", "Zion" }));
        QVERIFY(t.setIndex(QStringLiteral("INTRODUCED")).ok());
        // Descending INTRODUCED order gives 2021 Élan, 2020 amazing and 2019 Zion, with the
        // undated Blessed last.
        QCOMPARE(walk(), (QStringList { "Élan", "amazing", "Zion", "Blessed" })); // descending, empty last

        QVERIFY(t.setIndex(QStringLiteral("TITLE")).ok());
        // The first title not below "c" in the TITLE index is Élan, the third record. recNo counts
        // from 1 in the current order.
        QVERIFY(t.findNearest({ QStringLiteral("c") }).ok());
        QCOMPARE(t.fieldByName(QStringLiteral("TITLE"))->asString(), QStringLiteral("Élan"));
        QCOMPARE(t.recNo(), 3);
        // With both flags set, "ZI" finds Zion, whose text starts with different case.
        auto found = t.locate({ QStringLiteral("TITLE") }, { QStringLiteral("ZI") }, true, true);
        QVERIFY(found.ok() && *found);
        QCOMPARE(t.fieldByName(QStringLiteral("SONGID"))->asInt(), 4);
        QVERIFY(t.fieldByName(QStringLiteral("ACTIVE"))->asBoolean());
        QCOMPARE(t.fieldByName(QStringLiteral("INTRODUCED"))->asDate(), QDate(2019, 7, 7));

        QVERIFY(t.setFilter(QStringLiteral("INTRODUCED >= '2020-01-01'")).ok());
        // Only amazing (2020-01-05) and Élan (2021-03-01) pass, and they are listed in the TITLE
        // order still in force.
        QCOMPARE(walk(), (QStringList { "amazing", "Élan" }));
        QVERIFY(!t.setFilter(QStringLiteral("NOSUCHCOLUMN = 1")).ok());
        // A refused filter leaves the previous filter in force.
        QCOMPARE(t.filter(), QStringLiteral("INTRODUCED >= '2020-01-01'"));
        QVERIFY(t.setFilter(QString()).ok());

        // "PrimaryKey" names the primary index. The range is inclusive, so SONGIDs 2 and 3 give
        // two records.
        QVERIFY(t.setIndex(QStringLiteral("PrimaryKey")).ok());
        QVERIFY(t.setRange({ 2 }, { 3 }).ok());
        QCOMPARE(t.recordCount(), 2);
        t.cancelRange();
        QCOMPARE(t.recordCount(), 4);

        // Deleting moves to the next record; edits move the record in the order.
        QVERIFY(t.setRecNo(2).ok());
        QVERIFY(t.deleteRecord().ok());
        QCOMPARE(t.fieldByName(QStringLiteral("SONGID"))->asInt(), 3);
        QVERIFY(t.edit().ok());
        QVERIFY(t.setValue(QStringLiteral("SONGID"), 9).ok());
        QVERIFY(t.post().ok());
        // The order is now 1, 4, 9, so the edited record has moved to position 3.
        QCOMPARE(t.recNo(), 3);
        QVERIFY(!t.setValue(QStringLiteral("TITLE"), QStringLiteral("x")).ok()); // not editing
        QVERIFY(t.edit().ok());
        // Impossible date text is refused while editing, and cancel drops the pending edit.
        QVERIFY(!t.setValue(QStringLiteral("INTRODUCED"), QStringLiteral("31/02/2020")).ok());
        t.cancel();
    }

    void hooksAndOtherCursorsSeeChanges()
    {
        QVERIFY(m_db->exec(QString::fromLatin1(kSongsCreate)).ok());
        Table a(m_db.get(), QStringLiteral("KLSongs"));
        Table b(m_db.get(), QStringLiteral("KLSongs"));
        QStringList calls;
        // Hooks run in this order: the new-record hook at append, the before-post hook on every
        // post attempt and the after-post hook only after a post succeeds. Returning a failed
        // Status from the before-post hook stops the post and hands its message to the caller.
        a.addOnNewRecord([&](Table &t) {
            calls << "new";
            return t.setValue(QStringLiteral("ACTIVE"), true);
        });
        a.addBeforePost([&](Table &t) {
            calls << "before";
            if (t.fieldByName(QStringLiteral("TITLE"))->asString().isEmpty())
                return Status(Error(Error::Code::Refused, QStringLiteral("no title")));
            return t.setValue(QStringLiteral("UPDATED"), QDateTime::currentDateTimeUtc());
        });
        a.addAfterPost([&](Table &) {
            calls << "after";
            return Status();
        });
        QVERIFY(a.open().ok());
        QVERIFY(b.open().ok());
        // The spy watches b, which made no change itself, so the signal shows b heard of a's post.
        QSignalSpy changed(&b, &Table::tableDataChanged);
        QVERIFY(a.append().ok());
        QVERIFY(a.setValue(QStringLiteral("SONGID"), 7).ok());
        QCOMPARE(a.post().message(), QStringLiteral("no title"));
        QCOMPARE(a.state(), Table::State::Insert); // the failed post leaves the record being inserted
        QVERIFY(a.setValue(QStringLiteral("TITLE"), QStringLiteral("Seven")).ok());
        QVERIFY(a.post().ok());
        // "before" appears twice because the refused post also ran it.
        QCOMPARE(calls, (QStringList { "new", "before", "before", "after" }));
        QVERIFY(changed.count() >= 1);
        QCOMPARE(b.recordCount(), 1);
        QCOMPARE(b.fieldByName(QStringLiteral("TITLE"))->asString(), QStringLiteral("Seven"));
        QVERIFY(b.fieldByName(QStringLiteral("UPDATED"))->asDateTime().isValid());
        // The change made by the statement shows through b without b being reopened or moved.
        QVERIFY(m_db->exec(QStringLiteral("UPDATE KLSongs SET TITLE='Renamed'")).ok());
        QCOMPARE(b.fieldByName(QStringLiteral("TITLE"))->asString(), QStringLiteral("Renamed"));

        // The lookup field computes its value from the current SONGID, so 7 gives 14.
        auto lookup = b.addLookupField(QStringLiteral("DOUBLED"), ColumnType::Integer, 0,
            QStringLiteral("SONGID"), [](const QVariant &k) { return QVariant(k.toInt() * 2); });
        QCOMPARE(lookup->asInt(), 14);
    }

    // A rule reading a new record back gets that record, also when it lies
    // outside the table object's range; moving rebuilds the order.
    void afterPostReadsThePostedRecord()
    {
        QVERIFY(m_db->exec(QString::fromLatin1(kSongsCreate)).ok());
        Table t(m_db.get(), QStringLiteral("KLSongs"));
        QString seen;
        t.addAfterPost([&](Table &table) {
            seen = table.fieldByName(QStringLiteral("TITLE"))->asString();
            return Status();
        });
        QVERIFY(t.open().ok());
        for (int id : { 1, 2 }) {
            QVERIFY(t.append().ok());
            QVERIFY(t.setValue(QStringLiteral("SONGID"), id).ok());
            QVERIFY(t.setValue(QStringLiteral("TITLE"), QStringLiteral("Song %1").arg(id)).ok());
            QVERIFY(t.post().ok());
            QCOMPARE(seen, QStringLiteral("Song %1").arg(id));
        }
        // The range holds only SONGID 1. The record posted next, SONGID 5, lies outside it, yet
        // the after-post hook must still read it.
        QVERIFY(t.setRange({ 1 }, { 1 }).ok());
        QVERIFY(t.append().ok());
        QVERIFY(t.setValue(QStringLiteral("SONGID"), 5).ok());
        QVERIFY(t.setValue(QStringLiteral("TITLE"), QStringLiteral("Outside")).ok());
        QVERIFY(t.post().ok());
        QCOMPARE(seen, QStringLiteral("Outside"));
        // Moving rebuilds the view within the range, so it again holds one record, Song 1.
        QVERIFY(t.first().ok());
        QCOMPARE(t.recordCount(), 1);
        QCOMPARE(t.fieldByName(QStringLiteral("TITLE"))->asString(), QStringLiteral("Song 1"));
    }

    // A walk under a held read sees what single reads see: changes made
    // along the way through the walking object, another object or a
    // statement, backwards as forwards. A post during the hold is in the
    // file at once, and other connections write again when it ends.
    void heldReadsSeeWhatSingleReadsSee()
    {
        QVERIFY(m_db->exec(QString::fromLatin1(kSongsCreate)).ok());
        Table t(m_db.get(), QStringLiteral("KLSongs"));
        Table other(m_db.get(), QStringLiteral("KLSongs"));
        QVERIFY(t.open().ok() && other.open().ok());
        // Bulk write keeps the 300 posts in one transaction until it is turned off.
        QVERIFY(m_db->setBulkWrite(true).ok());
        for (int i = 1; i <= 300; ++i) {
            QVERIFY(t.append().ok());
            QVERIFY(t.setValue(QStringLiteral("SONGID"), i).ok());
            QVERIFY(t.setValue(QStringLiteral("LYRICS"), QStringLiteral("v%1").arg(i)).ok());
            QVERIFY(t.post().ok());
        }
        QVERIFY(m_db->setBulkWrite(false).ok());
        // A second connection to the same folder checks what has reached the file.
        Database second;
        QVERIFY(second.open(m_dir->path()).ok());
        const auto stored = [&](qint64 id) {
            return m_db->query(QStringLiteral("SELECT LYRICS FROM KLSongs WHERE SONGID=%1").arg(id))
                ->rows.value(0)
                .value(0)
                .toString();
        };
        {
            // The read is held until the end of this block.
            ReadTransaction hold(m_db.get());
            int seen = 0;
            for (Status s = t.first(); s.ok() && !t.eof(); s = t.next()) {
                const qint64 id = t.value(QStringLiteral("SONGID")).toLongLong();
                QCOMPARE(t.value(QStringLiteral("LYRICS")).toString(), stored(id));
                if (id == 10) {
                    QVERIFY(t.edit().ok());
                    QVERIFY(t.setValue(QStringLiteral("LYRICS"), QStringLiteral("posted")).ok());
                    QVERIFY(t.post().ok());
                    // The post made under the hold is already visible through the other
                    // connection.
                    QCOMPARE(second.query(QStringLiteral("SELECT LYRICS FROM KLSongs WHERE SONGID=10"))
                                 ->rows[0][0]
                                 .toString(),
                        QStringLiteral("posted"));
                }
                if (id == 20) {
                    // SONGID 30 is changed through another Table before the walk reaches it, and
                    // SONGID 50 by a statement at id 40. The check in each pass then proves that
                    // the walk sees both.
                    QVERIFY(other.locate({ QStringLiteral("SONGID") }, { 30 }).value());
                    QVERIFY(other.edit().ok());
                    QVERIFY(other.setValue(QStringLiteral("LYRICS"), QStringLiteral("other")).ok());
                    QVERIFY(other.post().ok());
                }
                if (id == 40)
                    QVERIFY(
                        m_db->exec(QStringLiteral("UPDATE KLSongs SET LYRICS='statement' WHERE SONGID=50"))
                            .ok());
                ++seen;
            }
            QCOMPARE(seen, 300);
            QCOMPARE(stored(30), QStringLiteral("other"));
            QCOMPARE(stored(50), QStringLiteral("statement"));
            // The walk back is checked the same way as the walk forward.
            for (Status s = t.last(); s.ok() && !t.bof(); s = t.prior())
                QCOMPARE(t.value(QStringLiteral("LYRICS")).toString(),
                    stored(t.value(QStringLiteral("SONGID")).toLongLong()));
        }
        // Once the hold has ended, the other connection can write again. The result is the number
        // of rows changed.
        QCOMPARE(*second.exec(QStringLiteral("UPDATE KLSongs SET LYRICS='later' WHERE SONGID=1")), 1);
        QVERIFY(t.first().ok());
        QCOMPARE(t.value(QStringLiteral("LYRICS")).toString(), QStringLiteral("later"));
    }

    void bulkWriteIsOneTransaction()
    {
        QVERIFY(m_db->exec(QString::fromLatin1(kSongsCreate)).ok());
        Table t(m_db.get(), QStringLiteral("KLSongs"));
        QVERIFY(t.open().ok());
        QVERIFY(m_db->setBulkWrite(true).ok());
        for (int i = 1; i <= 50; ++i) {
            QVERIFY(t.append().ok());
            QVERIFY(t.setValue(QStringLiteral("SONGID"), i).ok());
            QVERIFY(t.post().ok());
        }
        // Bulk write keeps one transaction open across all 50 posts.
        QCOMPARE(m_db->transactionDepth(), 1);
        m_db->rollback(); // as a crash before the commit would
        // The Status returned here is not checked, since the transaction is already gone.
        m_db->setBulkWrite(false).ok();
        QCOMPARE(t.recordCount(), 0);
        QVERIFY(m_db->setBulkWrite(true).ok());
        // The one row is posted inside a bulk write, and turning bulk write off returns the depth
        // to 0.
        QVERIFY(t.append().ok() && t.setValue(QStringLiteral("SONGID"), 1).ok() && t.post().ok());
        QVERIFY(m_db->setBulkWrite(false).ok());
        QCOMPARE(m_db->transactionDepth(), 0);
        Database other;
        QVERIFY(other.open(m_dir->path()).ok());
        QCOMPARE(other.query(QStringLiteral("SELECT COUNT(*) FROM KLSongs"))->rows[0][0].toInt(), 1);
    }

    void holdsMoreTablesThanTheAttachLimit()
    {
        for (int i = 0; i < 13; ++i)
            QVERIFY(
                m_db->exec(QStringLiteral("CREATE TABLE T%1 (ID INTEGER, PRIMARY KEY (ID))").arg(i)).ok());
        // Opening again makes the connection start with all 13 files already on disk.
        QVERIFY(m_db->open(m_dir->path()).ok());
        for (int i = 0; i < 13; ++i)
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO T%1 (ID) VALUES (%1)").arg(i)).ok());
        auto r = m_db->query(QStringLiteral("SELECT T0.ID, T12.ID FROM T0, T12"));
        QVERIFY2(r.ok(), qPrintable(r.message()));
        // A single query joins the first and the thirteenth table file.
        QCOMPARE(r->rows[0], (QVariantList { 0LL, 12LL }));
    }

    void repairsAndOptimizes()
    {
        QVERIFY(m_db->exec(QString::fromLatin1(kSongsCreate)).ok());
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO KLSongs (SONGID,TITLE) VALUES (1,'One')")).ok());
        QList<int> progress;
        // Progress values are collected, and the last one reported must be 100.
        QVERIFY(m_db->repairTable(QStringLiteral("KLSongs"), true, [&](int p) { progress << p; }).ok());
        QVERIFY(m_db->optimizeTable(QStringLiteral("KLSongs")).ok());
        QCOMPARE(progress.last(), 100);
        // With IF EXISTS, tables that are absent are skipped without failing; without it the same
        // table is an error.
        QVERIFY(m_db->exec(QStringLiteral("REPAIR TABLE IF EXISTS KLJournal FORCEINDEXREBUILD")).ok());
        QVERIFY(m_db->exec(QStringLiteral("OPTIMIZE TABLE IF EXISTS KLSync NOBACKUP")).ok());
        QVERIFY(!m_db->exec(QStringLiteral("REPAIR TABLE KLJournal")).ok());
        QCOMPARE(m_db->query(QStringLiteral("SELECT TITLE FROM KLSongs"))->rows[0][0].toString(),
            QStringLiteral("One"));
    }

    // A page of the file is lost as a failing disk loses it. The rebuild keeps
    // every row it can read, in a new file with every index built anew, and
    // counts the rows it could not read.
    void rebuildsADamagedFile_data()
    {
        QTest::addColumn<bool>("indexPage");
        QTest::newRow("index page zeroed") << true;
        QTest::newRow("table page zeroed") << false;
    }
    void rebuildsADamagedFile()
    {
        QFETCH(bool, indexPage);
        QVERIFY(m_db->exec(QString::fromLatin1(kSongsCreate)).ok());
        QVERIFY(m_db->exec(QStringLiteral("CREATE NOCASE INDEX TITLE ON KLSongs (TITLE)")).ok());
        // Rows enough for the table to span several pages.
        const QString lyrics(300, QLatin1Char('x'));
        QVERIFY(m_db->beginTransaction().ok());
        for (int id = 1; id <= 120; ++id)
            QVERIFY(m_db->exec(QStringLiteral(
                                   "INSERT INTO KLSongs (SONGID, TITLE, LYRICS) VALUES (%1, 'Song %1', :L)")
                                   .arg(id),
                            { { QStringLiteral("L"), lyrics } })
                        .ok());
        QVERIFY(m_db->commit().ok());
        const QString path = m_db->tableFilePath(QStringLiteral("KLSongs"));
        // The file is closed before the helpers change it directly.
        m_db->close();
        int lost = 0;
        // Either the root page of the TITLE index is picked, or the first leaf page of the table,
        // whose row count goes into lost.
        const int page = indexPage ? rootPage(path, QStringLiteral("ix$TITLE"))
                                   : firstLeafPage(path, QStringLiteral("KLSongs"), &lost);
        // Page 1 is never zeroed, and losing a table page must lose rows.
        QVERIFY(page > 1);
        QVERIFY(indexPage || lost > 0);
        QVERIFY(zeroPage(path, page));

        QVERIFY(m_db->open(m_dir->path()).ok());
        // rowsLost must equal the rows on the zeroed table page, and 0 when only an index page was
        // lost.
        auto report = m_db->repairTable(QStringLiteral("KLSongs"), false);
        QVERIFY2(report.ok(), qPrintable(report.message()));
        QVERIFY(report->rebuilt);
        QCOMPARE(report->rowsLost, qint64(lost));
        auto rows = m_db->query(QStringLiteral("SELECT SONGID, TITLE, LYRICS FROM KLSongs ORDER BY SONGID"));
        QVERIFY2(rows.ok(), qPrintable(rows.message()));
        // Every row that survives has its data intact.
        QCOMPARE(rows->size(), 120 - lost);
        for (const QVariantList &row : std::as_const(rows->rows)) {
            QCOMPARE(row[1].toString(), QStringLiteral("Song %1").arg(row[0].toInt()));
            QCOMPARE(row[2].toString(), lyrics);
        }
        QCOMPARE(m_db->query(QStringLiteral("PRAGMA integrity_check"))->rows,
            (QList<QVariantList> { { QStringLiteral("ok") } }));
        // The NOCASE index on TITLE is built anew.
        QCOMPARE(m_db->tableDef(QStringLiteral("KLSongs"))->indexes.size(), 1);
        // The new file took the old one's place; nothing is left beside it.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList { QStringLiteral("KLSongs.dat") });
        // A second repair of the sound file finds nothing to rebuild.
        QVERIFY(!m_db->repairTable(QStringLiteral("KLSongs"), false)->rebuilt);
    }

    // Earlier releases built case-insensitive indexes as NOCASE, which
    // SQLite's own tools read in their ASCII order.
    void upgradesNoCaseIndexes()
    {
        QVERIFY(m_db->exec(QString::fromLatin1(kSongsCreate)).ok());
        QVERIFY(m_db->exec(QStringLiteral("CREATE NOCASE INDEX TITLE ON KLSongs (TITLE)")).ok());
        // Each SONGID is the character code of its title: b is 98, A is 65 and c is 99.
        for (const char *title : { "b", "A", "c" })
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO KLSongs (SONGID, TITLE) VALUES (%1, '%2')")
                                   .arg(int(title[0]))
                                   .arg(QLatin1String(title)))
                        .ok());
        const QString path = m_db->tableFilePath(QStringLiteral("KLSongs"));
        m_db->close();
        // Built as an earlier release did (ASCII titles sort alike either way).
        QCOMPARE(
            plainExec(path,
                QStringLiteral(
                    R"(DROP INDEX "ix$TITLE"; CREATE INDEX "ix$TITLE" ON "KLSongs" ("TITLE" COLLATE NOCASE))")),
            QString());

        QVERIFY(m_db->open(m_dir->path()).ok());
        // Opening the database replaced the index's collation with KLNOCASE.
        QVERIFY(plainValue(path, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'ix$TITLE'"))
                    .contains(QStringLiteral("COLLATE KLNOCASE")));
        Table t(m_db.get(), QStringLiteral("KLSongs"));
        QVERIFY(t.open().ok());
        QVERIFY(t.setIndex(QStringLiteral("TITLE")).ok());
        QStringList seen;
        for (Status s = t.first(); s.ok() && !t.eof(); s = t.next())
            seen.append(t.fieldByName(QStringLiteral("TITLE"))->asString());
        // The order ignores case: A, b, c.
        QCOMPARE(seen, (QStringList { "A", "b", "c" }));
        QCOMPARE(m_db->query(QStringLiteral("PRAGMA integrity_check"))->rows,
            (QList<QVariantList> { { QStringLiteral("ok") } }));
        // Another program's SQLite now refuses the index rather than misreading
        // it or writing it in another order.
        QCOMPARE(plainValue(path, QStringLiteral("PRAGMA integrity_check")),
            QStringLiteral("error: no such collation sequence: KLNOCASE"));
        QCOMPARE(plainExec(path, QStringLiteral("INSERT INTO KLSongs (SONGID, TITLE) VALUES (9, 'z')")),
            QStringLiteral("no such collation sequence: KLNOCASE"));
    }

    // Eleven table files fill main and every attachment SQLite allows.
    void elevenTablesLeaveRoomForMaintenance()
    {
        // Each table gets a NOCASE index and one row.
        for (int i = 0; i < 11; ++i)
            QVERIFY(m_db->runScript(QStringLiteral(
                                        "CREATE TABLE T%1 (ID INTEGER, NAME VARCHAR(20), PRIMARY KEY (ID));"
                                        "CREATE NOCASE INDEX NAME ON T%1 (NAME);"
                                        "INSERT INTO T%1 (ID, NAME) VALUES (%1, 'n%1')")
                                        .arg(i))
                        .ok());
        // The connection is reopened with all eleven files on disk. Every table is then repaired
        // and optimized in turn.
        QVERIFY(m_db->open(m_dir->path()).ok());
        for (int i = 0; i < 11; ++i) {
            const QString table = QStringLiteral("T%1").arg(i);
            auto repaired = m_db->repairTable(table, true);
            QVERIFY2(repaired.ok(), qPrintable(repaired.message()));
            const Status optimized = m_db->optimizeTable(table);
            QVERIFY2(optimized.ok(), qPrintable(optimized.message()));
        }
        {
            // A transaction that has written to two of them makes a twelfth
            // table and restructures another.
            Transaction tx(*m_db);
            QVERIFY(tx.status().ok());
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO T0 (ID, NAME) VALUES (100, 'x')")).ok());
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO T10 (ID, NAME) VALUES (100, 'x')")).ok());
            auto created = m_db->exec(QStringLiteral("CREATE TABLE T11 (ID INTEGER, PRIMARY KEY (ID))"));
            QVERIFY2(created.ok(), qPrintable(created.message()));
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO T11 (ID) VALUES (11)")).ok());
            auto altered = m_db->exec(QStringLiteral("ALTER TABLE T5 ADD EXTRA INTEGER"));
            QVERIFY2(altered.ok(), qPrintable(altered.message()));
            QVERIFY(tx.commit().ok());
        }
        QVERIFY(m_db->open(m_dir->path()).ok());
        auto r = m_db->query(
            QStringLiteral("SELECT (SELECT COUNT(*) FROM T0), (SELECT COUNT(*) FROM T10), "
                           "(SELECT ID FROM T11), (SELECT COUNT(*) FROM T5 WHERE EXTRA IS NULL)"));
        QVERIFY2(r.ok(), qPrintable(r.message()));
        // T0 and T10 each hold their first row and the inserted one, T11 holds its row, and the
        // one row of T5 has EXTRA null.
        QCOMPARE(r->rows[0], (QVariantList { 2LL, 2LL, 11LL, 1LL }));
    }

    // A folder that cannot be written opens for reading; every change is
    // refused with a message that says so, and no file changes.
    void readOnlyFolderRefusesChanges_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("insert") << "INSERT INTO KLSongs (SONGID, TITLE) VALUES (2, 'Two')";
        QTest::newRow("new column") << "ALTER TABLE KLSongs ADD EXTRA INTEGER";
        QTest::newRow("new version") << "ALTER TABLE KLSongs USER MAJOR VERSION 4";
        QTest::newRow("new index") << "CREATE INDEX PRIKEY ON KLSongs (PRIKEY)";
        QTest::newRow("new table") << "CREATE TABLE KLTeam (TEAMID INTEGER, PRIMARY KEY (TEAMID))";
        QTest::newRow("drop table") << "DROP TABLE KLSongs";
        QTest::newRow("optimize") << "OPTIMIZE TABLE KLSongs";
    }
    void readOnlyFolderRefusesChanges()
    {
        QFETCH(QString, sql);
        QVERIFY(m_db->exec(QString::fromLatin1(kSongsCreate)).ok());
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO KLSongs (SONGID, TITLE) VALUES (1, 'One')")).ok());
        const QString path = m_db->tableFilePath(QStringLiteral("KLSongs"));
        m_db->close();
        const QByteArray before = fileBytes(path);
        // Every folder is reported as not writable. The scope guard restores the default check
        // even when a QVERIFY below returns early.
        setWritableCheck([](const QString &) { return false; });
        const auto restore = qScopeGuard([] { setWritableCheck({}); });

        QVERIFY(m_db->open(m_dir->path()).ok());
        // The folder still opens, but read-only, and queries work.
        QVERIFY(m_db->isReadOnly());
        QCOMPARE(m_db->query(QStringLiteral("SELECT TITLE FROM KLSongs"))->rows[0][0].toString(),
            QStringLiteral("One"));
        auto r = m_db->exec(sql);
        QVERIFY(!r.ok());
        // The message names the folder path.
        QCOMPARE(r.message(),
            QStringLiteral("The dataset %1 is read-only: changes cannot be saved there. Save Dataset As "
                           "copies it to a folder where it can be changed.")
                .arg(m_dir->path()));
        // No file was added beside the table file, and its bytes are unchanged.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList { QStringLiteral("KLSongs.dat") });
        QCOMPARE(fileBytes(path), before);
    }

private:
    // Both members are recreated by init for each test and released by cleanup, the database
    // before the folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
};

// Runs the tests with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
