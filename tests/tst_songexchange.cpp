/*
 * Tests moving songs in and out of the songs table: the CSV import session, the export to the same
 * format, the text filter used by that export, and the chord file. An import session runs in
 * steps: setSongColumns and setFileName, then enterMapping reads the header into source fields,
 * map, mapAll, mapByName and clear tie those to destination columns, loadTemporary converts the
 * rows into an in-memory ImportTable (step 3), and importIntoSongs stores that table under a
 * duplicate rule (step 4). importFile runs steps 3 and 4 together, and StoreImportedSongs is the
 * storing step alone. Each slot gets a new dataset from init, and its files go into the fixture's
 * home folder.
 */
#include "core/exchange/chordfile.h"
#include "core/exchange/crdimport.h"
#include "core/exchange/songexport.h"
#include "core/exchange/songimport.h"
#include "core/exchange/songimportstore.h"
#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"

#include "support/datasetfixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestSongExchange : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DatasetFixture> m_fx;

    engine::Database *db() { return m_fx->db(); }
    // Runs a query on the fixture's dataset and returns its rows as lists of values.
    QList<QVariantList> rows(const QString &sql) { return m_fx->rows(sql); }
    int songCount() { return m_fx->songCount(); }

    // Returns the path written, or an empty string when the file cannot be opened for writing.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_fx->home().path() + "/" + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(bytes);
        return path;
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        // An unreadable file reads as empty bytes rather than failing the slot.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A session over the songs table, at the mapping step of the file.
    std::unique_ptr<SongImport> session(const QString &path, bool firstLineNames = true)
    {
        auto s = std::make_unique<SongImport>();
        auto songs = dmSongs()->NewSongsTable();
        // The destination columns come from a fresh songs table and are set before enterMapping
        // reads the file.
        s->setSongColumns(**songs);
        s->setFileName(path);
        s->setFirstLineHasNames(firstLineNames);
        const Status entered = s->enterMapping();
        // A failed entry is only logged, so slots that expect failure inspect the session
        // afterwards.
        if (!entered.ok())
            qWarning() << entered.message();
        return s;
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
    }

    void cleanup() { m_fx.reset(); }

    void destinationColumnsComeFromTheSongsTable()
    {
        auto s = session(writeFile("a.csv", "TITLE\r\n"));
        const QStringList &dest = s->destFields();
        // The destination list leaves out SONGID and UPDATED, so a file cannot set a song's
        // identifier or stamp.
        QVERIFY(!dest.contains("SONGID") && !dest.contains("UPDATED"));
        QCOMPARE(dest.first(), QString("SONGNR"));
        QCOMPARE(dest.last(), QString("Background"));
        // 31 fields, from SONGNR to Background in table order.
        QCOMPARE(dest.size(), 31);
        auto typeOf = [&](const char *column) { return s->destTypes().value(dest.indexOf(column)); };
        auto labelOf = [&](const char *column) { return s->destDisplay().value(dest.indexOf(column)); };
        QCOMPARE(typeOf("TITLE"), QString("String"));
        QCOMPARE(typeOf("SONGNR"), QString("Integer"));
        QCOMPARE(typeOf("ACTIVE"), QString("Boolean"));
        QCOMPARE(typeOf("INTRODUCED"), QString("Date"));
        QCOMPARE(typeOf("LYRICS"), QString("Memo"));
        // A column whose kind the session does not know is reported as Unknown.
        QCOMPARE(typeOf("Background"), QString("Unknown"));
        QCOMPARE(labelOf("SONGNR"), QString("Song #"));
        QCOMPARE(labelOf("LYRICS"), QString("Lyrics/Chords"));
        // The temporary table keeps every column with its visibility.
        const ImportTable &t = s->temporary();
        // Two more than the destination list, since the temporary table also keeps columns the
        // mapping cannot target.
        QCOMPARE(t.columns.size(), 33);
        // LYRICS is kept in the table but not visible, while TITLE is visible.
        QVERIFY(!t.columns[t.columnIndex("LYRICS")].visible);
        QVERIFY(t.columns[t.columnIndex("TITLE")].visible);
    }

    void mapAllComparesNamesExactly_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QStringList>("mapped");
        QTest::newRow("exact names") << QByteArray("TITLE,AUTHOR,LYRICS\r\n")
                                     << QStringList { "TITLE", "AUTHOR", "LYRICS" };
        // Names are compared case-sensitively, so Title and Author stay unmapped.
        QTest::newRow("other case") << QByteArray("Title,Author\r\n") << QStringList { "", "" };
        // SONGID is not a destination, so it stays unmapped even though the songs table has that
        // column.
        QTest::newRow("identifier") << QByteArray("SONGID,TITLE,Nope\r\n") << QStringList { "", "TITLE", "" };
    }
    void mapAllComparesNamesExactly()
    {
        QFETCH(QByteArray, header);
        QFETCH(QStringList, mapped);
        auto s = session(writeFile("h.csv", header));
        s->mapAll();
        QCOMPARE(s->mappedFields(), mapped);
        // The display list holds the label of each mapped column, so a mapped TITLE shows as Title
        // and an unmapped field as empty.
        QCOMPARE(s->mappedDisplay().value(0), mapped[0].isEmpty() ? QString() : QString("Title"));
    }

    void mapClearAndTheKeepRule()
    {
        const QString first = writeFile("first.csv", "A,B,C\r\n1,2,3\r\n");
        const QString other = writeFile("other.csv", "X,Y,Z\r\n");
        auto s = session(first);
        // map takes a source field index and a destination index taken from destFields.
        s->map(0, int(s->destFields().indexOf("TITLE")));
        s->map(2, int(s->destFields().indexOf("LYRICS")));
        QCOMPARE(s->mappedFields(), (QStringList { "TITLE", "", "LYRICS" }));
        QCOMPARE(s->mappedDisplay(), (QStringList { "Title", "", "Lyrics/Chords" }));
        // clear undoes only source field 0; LYRICS on field 2 stays.
        s->clear(0);
        QCOMPARE(s->mappedFields(), (QStringList { "", "", "LYRICS" }));

        // The same file again (also a name typed over it) keeps the mapping.
        QVERIFY(s->enterMapping().ok());
        QCOMPARE(s->mappedFields(), (QStringList { "", "", "LYRICS" }));
        // other.csv also has three fields, so a typed name keeps the mapping.
        s->setFileName(other);
        QVERIFY(s->enterMapping().ok());
        QCOMPARE(s->mappedFields(), (QStringList { "", "", "LYRICS" }));
        // A file chosen in the dialog drops it.
        s->setFileName(first, true);
        QVERIFY(s->enterMapping().ok());
        QCOMPARE(s->mappedFields(), (QStringList { "", "", "" }));
        // So does a file with another number of fields.
        s->map(1, 0);
        // Two fields against three: the mapping is resized to two empty entries.
        s->setFileName(writeFile("two.csv", "A,B\r\n"));
        QVERIFY(s->enterMapping().ok());
        QCOMPARE(s->mappedFields(), (QStringList { "", "" }));
        s->mapAll();
        // clearAll after mapAll leaves every entry empty again.
        s->clearAll();
        QCOMPARE(s->mappedFields(), (QStringList { "", "" }));

        // A file that cannot be read: its message, empty lists.
        s->setFileName(m_fx->home().path() + "/missing.csv");
        const Status missing = s->enterMapping();
        QVERIFY(!missing.ok());
        QVERIFY(!missing.message().isEmpty());
        // After the failure the session holds no source fields.
        QVERIFY(s->sourceFields().isEmpty());
    }

    void temporaryTableReadsTheFixture()
    {
        auto s = session(testDataDir() + "/exchange/songs-1252.csv");
        QCOMPARE(s->sourceFields(), (QStringList { "TITLE", "AUTHOR", "LYRICS", "ACTIVE", "INTRODUCED" }));
        s->mapAll();
        int last = -1;
        QList<int> steps;
        // The callback receives a percentage after each step of reading.
        QVERIFY(s->loadTemporary([&](int p) {
                     steps << p;
                     last = p;
                 }).ok());
        // Progress ends at exactly 100 and, by the next check, never goes back.
        QCOMPARE(last, 100);
        QVERIFY(std::is_sorted(steps.begin(), steps.end()));
        const ImportTable &t = s->temporary();
        QCOMPARE(t.rows.size(), 3);
        auto value = [&](int row, const char *column) { return t.rows[row][t.columnIndex(column)]; };
        QCOMPARE(value(0, "TITLE").toString(), QString::fromUtf8("Café Song"));
        QCOMPARE(value(0, "AUTHOR").toString(), QString("Doe, Jane"));
        QCOMPARE(value(0, "LYRICS").toString(), QString("Line one \r\nLine two \r\nLine three"));
        // ACTIVE and INTRODUCED are converted to bool and QDate by their column types, not left as
        // text.
        QCOMPARE(value(0, "ACTIVE"), QVariant(true));
        QCOMPARE(value(0, "INTRODUCED"), QVariant(QDate(2008, 12, 31)));
        // A value with a doubled quote is taken whole.
        QCOMPARE(value(1, "TITLE").toString(), QString("\"Say \"\"Amen\"\"\""));
        QCOMPARE(value(1, "ACTIVE"), QVariant(false));
        // An empty date field becomes null rather than an invalid date.
        QVERIFY(value(1, "INTRODUCED").isNull());
        // Fewer values than fields: only those columns.
        QCOMPARE(value(2, "AUTHOR").toString(), QString("Lee"));
        // Columns past the last value on the line are null.
        QVERIFY(value(2, "LYRICS").isNull() && value(2, "ACTIVE").isNull());
    }

    void firstLineIsASongUnlessItHoldsNames()
    {
        const QString path = writeFile("plain.csv", "First,Alpha\r\nSecond,Beta\r\n");
        // With false the first line is data, so both lines become rows.
        auto s = session(path, false);
        // With no names in the first line the mapping is done by field index.
        s->map(0, int(s->destFields().indexOf("TITLE")));
        QVERIFY(s->loadTemporary().ok());
        QCOMPARE(s->temporary().rows.size(), 2);
        QCOMPARE(s->temporary().rows[0][s->temporary().columnIndex("TITLE")].toString(), QString("First"));
        // Text longer than its column is cut to the column's size.
        auto longer = session(writeFile("long.csv", "TITLE\r\n" + QByteArray(70, 'x') + "\r\n"));
        longer->mapAll();
        QVERIFY(longer->loadTemporary().ok());
        // TITLE holds 50 characters, so the 70 x's are cut to 50.
        QCOMPARE(longer->temporary().rows[0][longer->temporary().columnIndex("TITLE")].toString().size(), 50);
    }

    void conversionErrorStopsStepThree_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<QString>("message");
        QTest::newRow("date") << QByteArray("C,12/31/2024,5,Y")
                              << "Line 3, column INTRODUCED: '12/31/2024' is not a valid date";
        QTest::newRow("integer") << QByteArray("C,2024-01-01,five,Y")
                                 << "Line 3, column TIMESUSED: 'five' is not a valid integer value";
        QTest::newRow("boolean") << QByteArray("C,2024-01-01,5,yes")
                                 << "Line 3, column ACTIVE: 'yes' is not a valid boolean value";
    }
    void conversionErrorStopsStepThree()
    {
        QFETCH(QByteArray, bad);
        QFETCH(QString, message);
        // One good row before the bad line and one after it, so the test can see where reading
        // stopped.
        auto s = session(writeFile(
            "bad.csv", "TITLE,INTRODUCED,TIMESUSED,ACTIVE\r\nA,2024-01-01,1,1\r\n" + bad + "\r\nD,,,0\r\n"));
        s->mapAll();
        const Status st = s->loadTemporary();
        QVERIFY(!st.ok());
        QCOMPARE(st.message(), message);
        // Only the row before the bad line is kept; the row after it is never read.
        QCOMPARE(s->temporary().rows.size(), 1);
        // The step still counts as loaded, holding the rows read before the error.
        QVERIFY(s->temporaryLoaded());
    }

    void stepFourNeedsStepThree()
    {
        auto s = session(writeFile("x.csv", "TITLE\r\nA\r\n"));
        // loadTemporary was never called, so step 3 is not done.
        auto r = s->importIntoSongs(*dmSongs());
        QVERIFY(!r.ok());
        QCOMPARE(r.message(), QString("You must first complete Step 3!"));
        QCOMPARE(songCount(), 0);
    }

    // Without a field for the title every song would be stored untitled, and
    // with "replace" the songs of one author would collapse into one.
    void stepsNeedAFieldForTheTitle()
    {
        auto s = session(writeFile("t.csv", "TITLE,AUTHOR\r\nA,Lee\r\nB,Lee\r\n"));
        // mapByName takes the source name, then the destination name, and reports whether the
        // mapping was made.
        QVERIFY(s->mapByName("AUTHOR", "AUTHOR"));
        const QString refusal
            = "No field of the file is mapped to the song title (TITLE). Map one before importing.";
        QCOMPARE(s->loadTemporary().message(), refusal);
        // The refusal leaves step 3 not done and the table empty.
        QVERIFY(!s->temporaryLoaded());
        QVERIFY(s->temporary().rows.isEmpty());

        // Mapped at step 3 and taken away before step 4.
        QVERIFY(s->mapByName("TITLE", "TITLE"));
        QVERIFY(s->loadTemporary().ok());
        // Field 0 is TITLE here, so clearing it removes the title mapping after step 3.
        s->clear(0);
        QCOMPARE(s->importIntoSongs(*dmSongs()).message(), refusal);
        QCOMPARE(songCount(), 0);
    }

    void duplicates_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<int>("songs");
        QTest::addColumn<QString>("copyright"); // of the song with the old identifier
        QTest::addColumn<QList<int>>("summary"); // imported, replaced, skipped
        QTest::newRow("replace") << 0 << 2 << QString() << QList<int> { 1, 1, 0 };
        // Allow adds Grace by Lee again as a third song and leaves the old one as it was.
        QTest::newRow("allow") << 1 << 3 << QString("Old House") << QList<int> { 2, 0, 0 };
        // Skip leaves the old song and counts the matching row as skipped; the lowercase grace row
        // still goes in.
        QTest::newRow("skip") << 2 << 2 << QString("Old House") << QList<int> { 1, 0, 1 };
    }
    void duplicates()
    {
        QFETCH(int, rule);
        QFETCH(int, songs);
        QFETCH(QString, copyright);
        QFETCH(QList<int>, summary);
        const qint64 old = postSong(
            { { "TITLE", "Grace" }, { "AUTHOR", "Lee" }, { "COPYRIGHT", "Old House" }, { "LYRICS", "old" } });
        // A non-zero identifier shows that the song was stored.
        QVERIFY(old != 0);
        // The second row differs only in case: not a duplicate.
        auto s = session(writeFile("d.csv", "TITLE,AUTHOR,LYRICS\r\nGrace,Lee,new\r\ngrace,Lee,other\r\n"));
        s->mapAll();
        QVERIFY(s->loadTemporary().ok());
        // The rule numbers follow DuplicateRule: 0 replace, 1 allow, 2 skip.
        s->setDuplicates(static_cast<DuplicateRule>(rule));
        QList<int> progress;
        auto r = s->importIntoSongs(*dmSongs(), [&](int p) { progress << p; });
        QVERIFY2(r.ok(), qPrintable(r.message()));
        QCOMPARE((QList<int> { r->imported, r->replaced, r->skipped }), summary);
        QCOMPARE(progress.last(), 100);
        QCOMPARE(songCount(), songs);
        // The old song is looked up by its identifier, so replace is seen to update it in place
        // rather than delete it and add a new one.
        const auto kept = rows(QString("SELECT COPYRIGHT, LYRICS FROM KLSongs WHERE SONGID=%1").arg(old));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0][0].toString(), copyright);
        QCOMPARE(kept[0][1].toString(), QString(rule == 0 ? "new" : "old"));
        // New songs got identifiers, stamps and the boolean columns of the row.
        const auto added = rows("SELECT SONGID, UPDATED, ACTIVE, SONGBOOK FROM KLSongs WHERE TITLE='grace'");
        QCOMPARE(added.size(), 1);
        // A new identifier larger than the old one, given by the songs table, not taken from the
        // file.
        QVERIFY(added[0][0].toLongLong() > old);
        QVERIFY(!added[0][1].toString().isEmpty());
        // ACTIVE and SONGBOOK are not in the file, so the new song gets 0 in both.
        QCOMPARE(added[0][2].toInt(), 0);
        QCOMPARE(added[0][3].toInt(), 0);
    }

    void rowsRepeatedInTheFileMeetTheirEarlierCopy()
    {
        auto s = session(writeFile("twice.csv", "TITLE,AUTHOR,LYRICS\r\nHymn,Ann,one\r\nHymn,Ann,two\r\n"));
        s->mapAll();
        QVERIFY(s->loadTemporary().ok());
        s->setDuplicates(DuplicateRule::Replace);
        auto r = s->importIntoSongs(*dmSongs());
        QVERIFY(r.ok());
        // Both rows are Hymn by Ann, so with replace the second overwrites the song the first one
        // just stored.
        QCOMPARE(songCount(), 1);
        QCOMPARE(rows("SELECT LYRICS FROM KLSongs")[0][0].toString(), QString("two"));
    }

    // Steps 3 and 4 in one, the file read as it is stored: the same songs,
    // and a line its column cannot take leaves every song as it was.
    void importFileReadsAndStoresInOneGo_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QList<QVariantList>>("stored"); // TITLE, LYRICS, SONGNR by TITLE
        // The quoted lyrics span two file lines, the empty line adds no song, and the second Hymn
        // replaces the first; Grace has no author in the file and replaces the stored Grace.
        QTest::newRow("stored") << QByteArray("Grace,\"new\r\nlines\",5\r\n\r\nHymn,one,\r\nHymn,two,7\r\n")
                                << QString()
                                << QList<QVariantList> { { "Grace", "new\r\nlines", 5 },
                                       { "Hymn", "two", 7 } };
        QTest::newRow("refused line") << QByteArray("Grace,new,5\r\nHymn,\"one\r\n\",x\r\n")
                                      << QString("Line 4, column SONGNR: 'x' is not a valid integer value")
                                      << QList<QVariantList> { { "Grace", "old", QVariant() } };
    }
    void importFileReadsAndStoresInOneGo()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QList<QVariantList>, stored);
        QVERIFY(postSong({ { "TITLE", "Grace" }, { "LYRICS", "old" } }) != 0);
        auto s = session(writeFile("one-go.csv", "TITLE,LYRICS,SONGNR\r\n" + body));
        s->mapAll();
        QVERIFY(s->mapByName("TITLE", "TITLE"));
        s->setDuplicates(DuplicateRule::Replace);
        QList<int> progress;
        auto r = s->importFile(*dmSongs(), [&](int p) { progress << p; });
        // A success is compared as an empty message, so both rows share one check.
        QCOMPARE(r.ok() ? QString() : r.message(), message);
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        // Progress reaches 100 only when the import succeeds.
        QVERIFY(!message.isEmpty() || progress.last() == 100);
        // The temporary table is left empty after importFile, whether it succeeded or not.
        QVERIFY(s->temporary().rows.isEmpty());
        // Without an author every row meets the song of the same title.
        QCOMPARE(rows("SELECT TITLE, LYRICS, SONGNR FROM KLSongs ORDER BY TITLE"), stored);
    }

    // The storing step takes plain records (no file, no session): a row the
    // songs table refuses undoes every row stored and replaced before it.
    void storingIsAllOrNothing()
    {
        const qint64 old = postSong({ { "TITLE", "Grace" }, { "AUTHOR", "Lee" }, { "LYRICS", "old" } });
        QVERIFY(old != 0);
        // Records built by hand; every column is VarChar except SONGNR, switched to Integer below,
        // so the last row's text in it is refused.
        ImportTable records;
        for (const char *name : { "TITLE", "AUTHOR", "LYRICS", "SONGNR" })
            records.columns.append({ name, engine::ColumnType::VarChar, 0, name, true });
        records.columns[3].type = engine::ColumnType::Integer;
        records.rows = {
            { "Grace", "Lee", "new", 7 },
            { "Hymn", "Ann", "one", 8 },
            { "Psalm", "Bob", "two", "not a number" },
        };
        QList<int> progress;
        auto r
            = StoreImportedSongs(*dmSongs(), records, DuplicateRule::Replace, [&](int p) { progress << p; });
        QVERIFY(!r.ok());
        // The refused row stops the run before 100 is reported.
        QVERIFY(!progress.contains(100));
        // Only the old song remains, with its old lyrics, so the rows for Grace and Hymn stored
        // before the refused row were undone.
        QCOMPARE(rows("SELECT SONGID, LYRICS FROM KLSongs"), (QList<QVariantList> { { old, "old" } }));

        records.rows.removeLast();
        // The progress callback is optional.
        r = StoreImportedSongs(*dmSongs(), records, DuplicateRule::Replace);
        QVERIFY2(r.ok(), qPrintable(r.message()));
        // Grace by Lee replaces the old song and Hymn is new: one imported, one replaced.
        QCOMPARE((QList<int> { r->imported, r->replaced, r->skipped }), (QList<int> { 1, 1, 0 }));
        QCOMPARE(rows("SELECT TITLE, LYRICS, SONGNR FROM KLSongs ORDER BY SONGID"),
            (QList<QVariantList> { { "Grace", "new", 7LL }, { "Hymn", "one", 8LL } }));
    }

    void songRulesSeeEveryImportedSong()
    {
        // The identifier rule, the journal and the song number read each
        // new song back; rows without a title and titles differing only in
        // case must not be mistaken for one another.
        QVERIFY(m_fx->dm()
                    .RunSQL(R"(CREATE TABLE IF NOT EXISTS "KLJournal" ("ID" AUTOINC, "TABLETIME" TIMESTAMP,
  "TABLENAME" VARCHAR(20), "TABLEID" INTEGER, "TABLEACTION" SMALLINT, PRIMARY KEY ("ID") COMPRESS NONE))")
                    .ok());
        // settings() is shared by the whole process; both switches are turned on so the import
        // writes journal rows and numbers songs.
        settings().mysql.journalChanges = true;
        settings().general.autoNumberSongs = true;
        const qint64 old = postSong({ { "TITLE", "Psalm" }, { "AUTHOR", "Ann" } });
        // The journal is emptied after the old song is posted, so only rows written by the import
        // are compared.
        QVERIFY(db()->exec("DELETE FROM KLJournal").ok());
        // Two untitled rows by Ann and Bob, PSALM differs by case and so is new, and Psalm by Ann
        // replaces the old song.
        auto s = session(writeFile("j.csv", "TITLE,AUTHOR\r\n,Ann\r\n,Bob\r\nPSALM,Ann\r\nPsalm,Ann\r\n"));
        s->mapAll();
        QVERIFY(s->loadTemporary().ok());
        auto r = s->importIntoSongs(*dmSongs());
        QVERIFY2(r.ok(), qPrintable(r.message()));
        QCOMPARE((QList<int> { r->imported, r->replaced, r->skipped }), (QList<int> { 3, 1, 0 }));
        // Journaling is turned off again, since the settings outlive this slot.
        settings().mysql.journalChanges = false;
        const auto songs = rows("SELECT SONGID, TITLE, AUTHOR, SONGNR FROM KLSongs ORDER BY SONGID");
        QCOMPARE(songs.size(), 4);
        QList<QVariantList> expected;
        for (const QVariantList &song : songs)
            if (song[0].toLongLong() != old)
                expected.append({ song[0], 0LL });
        expected.append({ old, 1LL });
        QCOMPARE(rows("SELECT TABLEID, TABLEACTION FROM KLJournal WHERE TABLENAME='KLSongs' ORDER BY "
                      "TABLEACTION, TABLEID"),
            expected);
        // The second song by identifier is the first untitled row, and the third is Bob's, so the
        // untitled rows stayed apart.
        QCOMPARE(songs[1][1].toString(), QString());
        QCOMPARE(songs[2][2].toString(), QString("Bob"));
        QStringList numbers;
        for (const QVariantList &song : songs)
            numbers << song[3].toString();
        // The replaced song lost its number (unmapped) and got the next one.
        QCOMPARE(numbers, (QStringList { "5", "2", "3", "4" }));
    }

    void settingsRoundTrip()
    {
        auto s = session(writeFile("set.csv", "A,TITLE,C\r\n"));
        s->mapAll();
        // Skip is written as Duplicates=2 in the file.
        s->setDuplicates(DuplicateRule::Skip);
        const QString ini = m_fx->home().path() + "/KLImport.ini";
        QVERIFY(s->saveSettings(ini).ok());
        const QString text = QString::fromUtf8(readFile(ini));
        QVERIFY(text.contains("[Import]"));
        QVERIFY(text.contains("ImportFile=" + s->fileName()));
        QVERIFY(text.contains("Duplicates=2"));
        // Either line ending is accepted, so the check does not depend on how the ini writer ends
        // lines.
        QVERIFY(text.contains("[MappedFields]\r\nCount=3\r\n0=\r\n1=TITLE\r\n2=\r\n")
            || text.contains("[MappedFields]\nCount=3\n0=\n1=TITLE\n2=\n"));
        for (const char *section :
            { "[SourceFields]", "[MappedDisplay]", "[DestFields]", "[DestTypes]", "[DestDisplay]" })
            QVERIFY2(text.contains(section), section);

        // A fresh session, with the songs table's columns set first as in session, reads
        // everything back.
        SongImport again;
        auto songs = dmSongs()->NewSongsTable();
        again.setSongColumns(**songs);
        QVERIFY(again.loadSettings(ini).ok());
        QCOMPARE(again.fileName(), s->fileName());
        QCOMPARE(again.duplicates(), DuplicateRule::Skip);
        QCOMPARE(again.mappedFields(), s->mappedFields());
        QCOMPARE(again.mappedDisplay(), s->mappedDisplay());
        QCOMPARE(again.destTypes(), s->destTypes());
        // Entering the mapping step with the same file keeps the mapping.
        QVERIFY(again.enterMapping().ok());
        // The file name read from the ini matches the one used before, so entering the mapping
        // step keeps the saved mapping.
        QCOMPARE(again.mappedFields(), (QStringList { "", "TITLE", "" }));
        QCOMPARE(SongImport::settingsPath(), appGlobals().appDataFolder + "KLImport.ini");
    }

    void exportWritesTheFileFormat()
    {
        postSong({ { "TITLE", "Say \"Amen\"" }, { "AUTHOR", "Lee" }, { "LYRICS", "A\r\nB" },
            { "ACTIVE", true }, { "INTRODUCED", QDate(2024, 5, 1) }, { "SONGNR", 7 } });
        const QString path = m_fx->home().path() + "/out.csv";
        // A default FilterCondition selects every song; the result is the number of songs written.
        auto n = ExportSongs(*dmSongs(), path, FilterCondition());
        QVERIFY2(n.ok(), qPrintable(n.message()));
        QCOMPARE(*n, 1);
        const QString text = QString::fromUtf8(readFile(path));
        const QString header = text.section("\r\n", 0, 0);
        // The header lists the columns in table order without SONGID and UPDATED, the same set as
        // destFields.
        QVERIFY(header.startsWith("SONGNR,TITLE,AUTHOR,COPYRIGHT,"));
        QVERIFY(header.endsWith(",FILELINK2,LYRICS,INFO,LYRICS2,Background"));
        QVERIFY(!header.contains("SONGID") && !header.contains("UPDATED"));
        const QString line = text.section("\r\n", 1);
        // Every value is quoted, inner quotes are doubled, and the song number is written as
        // quoted text.
        QVERIFY(line.startsWith("\"7\",\"Say \"\"Amen\"\"\",\"Lee\",\"\","));
        // Booleans are written as Y and N, dates as yyyy-MM-dd.
        QVERIFY(line.contains(",\"Y\",\"N\",\"\",\"2024-05-01\",\"\","));
        // The CR inside the lyrics is written as a blank, so only LF stays inside the quoted value
        // and CR LF marks the end of the record.
        QVERIFY(line.contains(",\"A \nB\",\"\",\"\",\"\"\r\n"));
        QVERIFY(line.endsWith("\"\"\r\n"));

        // Read back by the import: lyrics lines 'A ' and 'B', quotes whole, booleans.
        auto s = session(path);
        s->mapAll();
        QVERIFY(s->loadTemporary().ok());
        const ImportTable &t = s->temporary();
        QCOMPARE(t.rows.size(), 1);
        // The LF inside the value is read back as CR LF and the blank stays, giving "A \r\nB".
        QCOMPARE(t.rows[0][t.columnIndex("LYRICS")].toString(), QString("A \r\nB"));
        // Reading does not undo doubled quotes, so the title keeps every quote mark the export
        // wrote.
        QCOMPARE(t.rows[0][t.columnIndex("TITLE")].toString(), QString("\"Say \"\"Amen\"\"\""));
        QCOMPARE(t.rows[0][t.columnIndex("ACTIVE")], QVariant(true));
        QCOMPARE(t.rows[0][t.columnIndex("SONGBOOK")], QVariant(false));
        QCOMPARE(t.rows[0][t.columnIndex("SONGNR")], QVariant(7));
        QCOMPARE(t.rows[0][t.columnIndex("INTRODUCED")], QVariant(QDate(2024, 5, 1)));
    }

    void roundTripKeepsEverySong()
    {
        // The lyrics hold a comma and a trailing line break, and the other fields are set away
        // from their defaults, to see them survive export and import.
        postSong({ { "TITLE", "One" }, { "AUTHOR", "Ann" }, { "LYRICS", ".G  C\r\n Line, with comma\r\n" },
            { "TIMESUSED", 3 }, { "LASTUSED", QDate(2023, 2, 3) }, { "ACTIVE", false }, { "USER2", "x" } });
        postSong({ { "TITLE", "Two" }, { "AUTHOR", "Bob" }, { "INFO", "plain" }, { "SONGBOOK", true } });
        const QString path = m_fx->home().path() + "/round.csv";
        QVERIFY(ExportSongs(*dmSongs(), path, FilterCondition()).ok());
        // Every song is deleted, so the import is the only source of the rows checked below.
        QVERIFY(db()->exec("DELETE FROM KLSongs").ok());
        auto s = session(path);
        // The export header names all 31 destination fields, so mapAll maps every one.
        QCOMPARE(s->mapAll(), 31);
        QVERIFY(s->loadTemporary().ok());
        QVERIFY(s->importIntoSongs(*dmSongs()).ok());
        const auto back = rows("SELECT TITLE, AUTHOR, LYRICS, TIMESUSED, LASTUSED, ACTIVE, USER2, INFO, "
                               "SONGBOOK FROM KLSongs ORDER BY TITLE");
        QCOMPARE(back.size(), 2);
        // CR is written as a blank; the line breaks come back as CR LF.
        QCOMPARE(back[0][2].toString(), QString(".G  C \r\n Line, with comma \r\n"));
        QCOMPARE(back[0][3].toInt(), 3);
        QCOMPARE(back[0][4].toString(), QString("2023-02-03"));
        QCOMPARE(back[0][5].toInt(), 0);
        QCOMPARE(back[0][6].toString(), QString("x"));
        QCOMPARE(back[1][7].toString(), QString("plain"));
        // Two sorts after One by title, so its values are in the second row.
        QCOMPARE(back[1][8].toInt(), 1);
    }

    void exportFilterAndFailures()
    {
        postSong({ { "TITLE", "On" }, { "ACTIVE", true } });
        postSong({ { "TITLE", "Off" }, { "ACTIVE", false } });
        auto songs = dmSongs()->NewSongsTable();
        const QList<FilterField> fields = SongFilterFields(**songs);
        // The filter names the column by its label, Active.
        auto active = FilterConditionFromText("Active = true", fields);
        QVERIFY2(active.ok(), qPrintable(active.message()));
        const QString path = m_fx->home().path() + "/f.csv";
        QCOMPARE(*ExportSongs(*dmSongs(), path, *active), 1);
        QVERIFY(QString::fromUtf8(readFile(path)).contains("\"On\""));
        QVERIFY(!QString::fromUtf8(readFile(path)).contains("\"Off\""));
        // No song passes: the header alone.
        auto none = FilterConditionFromText("TITLE = 'nothing'", fields);
        QCOMPARE(*ExportSongs(*dmSongs(), path, *none), 0);
        // With no song passing, only the header line is written, ending with one CR LF.
        QCOMPARE(QString::fromUtf8(readFile(path)).count("\r\n"), 1);

        auto empty = ExportSongs(*dmSongs(), "  ", FilterCondition());
        // A name of blanks is refused with a message.
        QCOMPARE(empty.message(), QString("Please specify a filename"));
        // A file that cannot be written: a message, nothing changed.
        const QByteArray before = readFile(path);
        auto failed = ExportSongs(*dmSongs(), m_fx->home().path() + "/no/such/folder.csv", FilterCondition());
        QVERIFY(!failed.ok());
        QVERIFY(!failed.message().isEmpty());
        // A folder given as the file name fails as well.
        QVERIFY(!ExportSongs(*dmSongs(), m_fx->home().path(), FilterCondition()).ok());
        // The failed exports leave the earlier file unchanged.
        QCOMPARE(readFile(path), before);
    }

    void filterText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result"); // the expression, or the message
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("label with blank") << "Last Used >= 2024-01-01"
                                          << "ok";
        // A doubled apostrophe inside a quoted value stands for one apostrophe.
        QTest::newRow("or of ands") << "TITLE contains 'a''b' and Key = G or Active = false"
                                    << "ok";
        QTest::newRow("between") << "Times Used is between 1 and 5"
                                 << "ok";
        QTest::newRow("is empty") << "AUTHOR is empty"
                                  << "ok";
        QTest::newRow("unknown column") << "Colour = red"
                                        << "The filter cannot be read: there is no column 'Colour'";
        QTest::newRow("no operator") << "TITLE grace"
                                     << "The filter cannot be read: no operator follows 'TITLE grace'";
        QTest::newRow("open quote") << "TITLE = 'grace"
                                    << "The filter cannot be read: a quoted value has no closing quote";
        QTest::newRow("dangling and") << "TITLE = a and"
                                      << "The filter cannot be read: a condition is missing at the end";
        // Text given for the integer column Song # is refused by the value check.
        QTest::newRow("bad value") << "Song # = 'x; DROP TABLE KLSongs'"
                                   << "not a valid value";
        // LYRICS is not among the filter fields, so the name is not found.
        QTest::newRow("hidden column") << "LYRICS contains a"
                                       << "The filter cannot be read: there is no column 'LYRICS'";
    }
    void filterText()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        auto songs = dmSongs()->NewSongsTable();
        const QList<FilterField> fields = SongFilterFields(**songs);
        auto condition = FilterConditionFromText(text, fields);
        // A parse error is carried into the same Result, so both branches below check one value.
        Result<QString> expression
            = condition.ok() ? condition->toExpression(fields) : Result<QString>(condition.error());
        if (result.isEmpty() || result == "ok") {
            QVERIFY2(expression.ok(), qPrintable(expression.message()));
            // Only the empty text gives an empty expression.
            QCOMPARE(expression->isEmpty(), result.isEmpty());
            // Each accepted expression must also be accepted by the songs table's filter.
            QVERIFY((*songs)->setFilter(*expression).ok());
        } else {
            QVERIFY(!expression.ok());
            QVERIFY2(expression.message().contains(result), qPrintable(expression.message()));
        }
    }

    void chordFileSongsGoThroughTheSongRules()
    {
        // With autoMarkNew off, the song below is expected with ACTIVE and SONGBOOK at 0.
        settings().general.autoMarkNew = false;
        auto song = ChordFile::read(testDataDir() + "/exchange/morning-1252.crd");
        QVERIFY(song.ok());
        // The chord file song goes into the songs table like an imported one, so it gets an
        // identifier and an UPDATED stamp.
        auto id = ImportChordFileSong(*dmSongs(), *song);
        QVERIFY2(id.ok(), qPrintable(id.message()));
        QVERIFY(*id > 0);
        const auto r = rows(QString(
            "SELECT TITLE, AUTHOR, COPYRIGHT, LYRICS, ACTIVE, SONGBOOK, UPDATED FROM KLSongs WHERE SONGID=%1")
                                .arg(*id));
        QCOMPARE(r[0][0].toString(), QString("Morning Song"));
        QCOMPARE(r[0][1].toString(), QString("Smith, John"));
        QCOMPARE(r[0][2].toString(), QString(" Hymn House"));
        // The lyrics begin with an empty line before the first chord line.
        QVERIFY(r[0][3].toString().startsWith("\r\n.G       C    G\r\n Morning has come again\r\n"));
        QCOMPARE(r[0][4].toInt(), 0);
        QCOMPARE(r[0][5].toInt(), 0);
        QVERIFY(!r[0][6].toString().isEmpty());

        const QString out = m_fx->home().path() + "/back.crd";
        QVERIFY(ExportChordFileSong(*dmSongs(), *id, out).ok());
        QVERIFY(readFile(out).startsWith(
            "Title:Morning Song\r\nAuthor:Smith, John\r\nCopyright: Hymn House\r\n\r\n.G       C    G\r\n"));
        const Status missing = ExportChordFileSong(*dmSongs(), 999, out);
        // An unknown identifier gives a message naming the identifier and the table.
        QCOMPARE(missing.message(), QString("No record 999 in KLSongs"));
    }
};

QTEST_GUILESS_MAIN(TestSongExchange)
#include "tst_songexchange.moc"
