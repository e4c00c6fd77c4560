/*
 * Tests copying songs between the current dataset and a separate merge song file. CopySongDown
 * copies a merge song into the current table, and CopySongUp copies a current song into the merge
 * file using a station id range. MergeSongFile::open refuses song tables older than the version it
 * is given, and also files that are not song tables. CopyLyrics fills empty presentation lyrics
 * from the chord lyrics and reports progress. Each test builds a closed merge folder and an open
 * current dataset through DatasetFixture, then opens the merge file through m_merge. cleanup
 * closes m_merge before dropping the fixture.
 */
#include "core/songs/songmerge.h"

#include "core/shell/appglobals.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/songs/notation.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "engine/database.h"
#include "engine/table.h"

#include "support/datasetfixture.h"

#include <QtTest>

using engine::Table;

namespace {

// Journal table that copies write to when journalChanges is on. Only the current dataset gets it.
const char *const kJournal = R"(CREATE TABLE IF NOT EXISTS "KLJournal" ("ID" AUTOINC, "TABLETIME" TIMESTAMP,
  "TABLENAME" VARCHAR(20), "TABLEID" INTEGER, "TABLEACTION" SMALLINT, PRIMARY KEY ("ID") COMPRESS NONE))";

using Values = FieldValues;

const Values kGrace = {
    { "SONGNR", 7 },
    { "TITLE", "Amazing Grace" },
    { "AUTHOR", "John Newton" },
    { "PRIKEY", "G" },
    { "ALTKEY", "F" },
    { "TEMPO", "Slow" },
    { "ACTIVE", false },
    { "SONGBOOK", true },
    { "CCLINR", "22025" },
    { "USER3", "hymn" },
    { "TIMESUSED", 12 },
    { "LASTUSED", QDate(2023, 5, 7) },
    { "INTRODUCED", QDate(2001, 1, 14) },
    { "LYRICS", ".G        C\r\nAmazing grace how sweet\r\n; softly" },
    { "LYRICS2", "Amazing grace" },
};

} // namespace

class TestSongMerge : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_fx = std::make_unique<DatasetFixture>(); }
    void cleanup()
    {
        m_merge.close();
        m_fx.reset();
    }

    void copyDownAddsANewSongWithoutUsage()
    {
        // The merge file holds two songs, the second with SONGNR 0. The current table holds one
        // song, "Abide", with SONGNR 3.
        const QString mergeFolder
            = m_fx->makeClosed("merge", { kGrace, { { "TITLE", "Be Thou My Vision" }, { "SONGNR", 0 } } });
        m_fx->openNew("current", { { { "TITLE", "Abide" }, { "SONGNR", 3 } } });
        QVERIFY(m_fx->dm().RunSQL(kJournal).ok());
        settings().mysql.journalChanges = true;
        settings().general.autoNumberSongs = true;
        // The file named in another case than on disk.
        QVERIFY(QFile::exists(mergeFolder + "/KLSongs.dat"));
        openMerge(mergeFolder + "/klsongs.dat");
        QVERIFY(m_merge.isOpen());
        auto current = *dmSongs()->NewSongsTable();
        QVERIFY(current->first().ok());
        // Taken before the loop to check that each copy leaves the current table on the same
        // record.
        const qint64 before = current->rowId();

        for (const char *title : { "Amazing Grace", "Be Thou My Vision" }) {
            QVERIFY(*m_merge.table()->locate({ "TITLE" }, { QString(title) }));
            const Status s = CopySongDown(*m_merge.table(), *current);
            QVERIFY2(s.ok(), qPrintable(s.message()));
            QCOMPARE(current->rowId(), before); // back on the record it was on
        }

        auto copy = row("TITLE = 'Amazing Grace'");
        // The copies take the next ids of the current table, 2 and 3, after Abide. The journal
        // rows confirm them.
        QCOMPARE(copy.value("SONGID").toInt(), 2);
        // Every field of kGrace is compared except the three usage columns, which must be null.
        // Bools are compared by value and everything else as strings.
        for (const auto &[column, value] : kGrace) {
            const QString name = QLatin1String(column);
            if (name == "TIMESUSED" || name == "LASTUSED" || name == "INTRODUCED")
                QVERIFY2(copy.value(name).isNull(), column);
            else if (value.typeId() == QMetaType::Bool)
                QCOMPARE(copy.value(name).toBool(), value.toBool());
            else
                QCOMPARE(copy.value(name).toString(), value.toString());
        }
        QVERIFY(!copy.value("UPDATED").isNull());
        QCOMPARE(row("TITLE = 'Be Thou My Vision'").value("SONGNR").toInt(), 8);
        // One journal row per copy, with TABLEACTION 0 and the new ids 2 and 3.
        QCOMPARE(m_fx->db()->query("SELECT TABLENAME, TABLEID, TABLEACTION FROM KLJournal ORDER BY ID")->rows,
            (QList<QVariantList> { { "KLSongs", 2LL, 0LL }, { "KLSongs", 3LL, 0LL } }));
        // The merge side is read, never written.
        QCOMPARE(mergeCount(), 2);
    }

    void copyUpTakesTheStationRangeOfTheMergeFolder_data()
    {
        QTest::addColumn<int>("mergeSongs");
        QTest::addColumn<int>("station");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("station 0, empty table") << 0 << 0 << 1LL;
        QTest::newRow("station 0, songs 1 and 2") << 2 << 0 << 3LL;
        // A station's ids start at station × 67108864, so station 2 gives 134217728. Station 0
        // continues after its existing songs: 1 on an empty table, 3 after songs 1 and 2.
        QTest::newRow("station 2, only station 0 songs") << 2 << 2 << 2LL * 67108864;
    }
    void copyUpTakesTheStationRangeOfTheMergeFolder()
    {
        QFETCH(int, mergeSongs);
        QFETCH(int, station);
        QFETCH(qint64, expected);
        QList<Values> songs;
        for (int i = 0; i < mergeSongs; ++i)
            songs.append({ { "TITLE", QStringLiteral("Merge %1").arg(i) } });
        const QString mergeFolder = m_fx->makeClosed("merge", songs);
        m_fx->openNew("current", { kGrace });
        settings().mysql.stationId = station;
        // The merge folder has no journal: nothing may try to write one.
        settings().mysql.journalChanges = true;
        openMerge(mergeFolder + "/KLSongs.dat");
        QVERIFY(m_merge.isOpen());
        auto current = *dmSongs()->NewSongsTable();
        QVERIFY(current->first().ok());
        const QVariant stamp = current->value("UPDATED");
        // The cursor is checked only when the merge table had a current record (rowId not 0).
        const qint64 before = m_merge.table()->rowId();

        const Status s = CopySongUp(*current, *m_merge.table(), station);
        QVERIFY2(s.ok(), qPrintable(s.message()));
        if (before != 0)
            QCOMPARE(m_merge.table()->rowId(), before);
        QCOMPARE(mergeCount(), mergeSongs + 1);
        auto copy = m_merge.database()->query("SELECT * FROM KLSongs WHERE TITLE = 'Amazing Grace'");
        QCOMPARE(copy->size(), 1);
        QCOMPARE(copy->value(0, "SONGID").toLongLong(), expected);
        // The chord lyrics travel unchanged.
        QCOMPARE(copy->value(0, "LYRICS").toString(), kGrace[13].second.toString());
        QCOMPARE(copy->value(0, "UPDATED"), stamp); // no stamp of its own
        // Usage columns are not carried up either.
        QVERIFY(copy->value(0, "TIMESUSED").isNull() && copy->value(0, "LASTUSED").isNull());
    }

    void olderMergeTablesAreRefused_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("opens");
        // The first argument pair is major 3, minor 4. The majors are compared first: 2.9 is
        // refused although its minor is higher, and 4.0 opens although its minor is lower.
        QTest::newRow("same") << 3 << 4 << true;
        QTest::newRow("lower minor") << 3 << 3 << false;
        QTest::newRow("lower major, higher minor") << 2 << 9 << false;
        QTest::newRow("higher minor") << 3 << 5 << true;
        QTest::newRow("higher major, lower minor") << 4 << 0 << true;
    }
    void olderMergeTablesAreRefused()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, opens);
        const QString mergeFolder = m_fx->makeClosed("merge", { kGrace });
        {
            // Scoped so this handle is gone before m_merge opens the same folder.
            engine::Database db;
            QVERIFY(db.open(mergeFolder).ok());
            QVERIFY(db.setUserVersion("KLSongs", major, minor).ok());
        }
        // A refusal must both fail with Refused and leave m_merge closed.
        const Status s = m_merge.open(mergeFolder + "/KLSongs.dat", 3, 4);
        QCOMPARE(s.ok(), opens);
        QCOMPARE(m_merge.isOpen(), opens);
        if (!opens) {
            QCOMPARE(s.error().code, Error::Code::Refused);
            QCOMPARE(s.message(),
                QString("The merge song file cannot be opened because it is a different version "
                        "than the current song file."));
        }
    }

    void otherFilesAreNotOpened()
    {
        const QString mergeFolder = m_fx->makeClosed("merge", { kGrace });
        // KLSets.dat exists in the folder but is not a song table, so it is refused.
        QVERIFY(!m_merge.open(mergeFolder + "/KLSets.dat", 3, 4).ok());
        // A missing file in an empty folder is refused as well, and nothing is left open.
        QVERIFY(!m_merge.open(m_fx->home().newFolder("empty") + "/KLSongs.dat", 3, 4).ok());
        QVERIFY(!m_merge.isOpen());
    }

    void copyLyricsFillsOnlyEmptyPresentationLyrics()
    {
        // Chord lyrics with a "." chord line, a "[Chorus]" heading and a ";" comment line. The
        // derived text must still hold the words.
        const QString chords = ".G     D\r\nMy chains are gone\r\n[Chorus]\r\n;repeat\r\nI've been set free";
        m_fx->openNew("current",
            {
                { { "TITLE", "Derive" }, { "LYRICS", chords } },
                { { "TITLE", "Keep" }, { "LYRICS", chords }, { "LYRICS2", "Mine" } },
                { { "TITLE", "Empty" } },
            });
        const QVariant keptStamp = row("TITLE = 'Keep'").value("UPDATED");
        QList<QPair<int, int>> steps;
        // The callback gets (record done, record total) once per record, all three of them,
        // whether or not a record changes.
        const auto copied = CopyLyrics([&steps](int k, int n) { steps.append({ k, n }); });
        QVERIFY2(copied.ok(), qPrintable(copied.message()));
        // Only "Derive" is filled: "Keep" has its own LYRICS2 and "Empty" has no LYRICS to derive
        // from.
        QCOMPARE(*copied, 1);
        QCOMPARE(steps, (QList<QPair<int, int>> { { 1, 3 }, { 2, 3 }, { 3, 3 } }));
        // Progress rounds to the nearest percent: 1/3 gives 33 and 2/3 (66.7) gives 67.
        QCOMPARE(CopyLyricsPercent(1, 3), 33);
        QCOMPARE(CopyLyricsPercent(2, 3), 67);
        QCOMPARE(CopyLyricsPercent(3, 3), 100);

        QCOMPARE(row("TITLE = 'Derive'").value("LYRICS2").toString(), derivePresentationText(chords));
        QVERIFY(derivePresentationText(chords).contains("My chains are gone"));
        QCOMPARE(row("TITLE = 'Keep'").value("LYRICS2").toString(), QString("Mine"));
        // A record that is skipped is not rewritten, so its UPDATED stamp is unchanged.
        QCOMPARE(row("TITLE = 'Keep'").value("UPDATED"), keptStamp);
        QVERIFY(row("TITLE = 'Empty'").value("LYRICS2").toString().isEmpty());
        // After the run, bulk write is off and no transaction is left open.
        QVERIFY(!m_fx->db()->bulkWrite());
        QCOMPARE(m_fx->db()->transactionDepth(), 0);
    }

    void failedPostsLeaveNoRecord()
    {
        const QString mergeFolder = m_fx->makeClosed("merge", { kGrace });
        m_fx->openNew("current", { { { "TITLE", "Abide" }, { "LYRICS", "Abide with me" } } });
        // Journaling on with a journal that refuses its rows: every post fails after its write.
        QVERIFY(m_fx->db()->exec("CREATE TABLE \"KLJournal\" (\"ID\" AUTOINC, PRIMARY KEY (\"ID\"))").ok());
        settings().mysql.journalChanges = true;
        openMerge(mergeFolder + "/KLSongs.dat");
        QVERIFY(m_merge.isOpen());
        auto current = *dmSongs()->NewSongsTable();
        QVERIFY(current->first().ok());
        const qint64 before = current->rowId();

        // The copy fails after its write because the journal insert fails, and the message names
        // KLJournal.
        const Status down = CopySongDown(*m_merge.table(), *current);
        QVERIFY(!down.ok());
        QVERIFY(down.message().contains("KLJournal", Qt::CaseInsensitive));
        // The failed copy leaves the table browsing the same record with one row, and the SQL
        // count agrees, so the written song is gone.
        QCOMPARE(current->state(), Table::State::Browse);
        QCOMPARE(current->rowId(), before);
        QCOMPARE(current->recordCount(), 1);
        QCOMPARE(m_fx->db()->query("SELECT COUNT(*) FROM KLSongs")->rows[0][0].toInt(), 1);

        current.reset();
        // CopyLyrics also fails on the journal. Abide keeps its empty LYRICS2, and bulk write and
        // the transaction are unwound.
        const auto copied = CopyLyrics();
        QVERIFY(!copied.ok());
        QVERIFY(row("TITLE = 'Abide'").value("LYRICS2").toString().isEmpty());
        QVERIFY(!m_fx->db()->bulkWrite());
        QCOMPARE(m_fx->db()->transactionDepth(), 0);
    }

private:
    // QVERIFY2 returns only from this helper, which is why callers check isOpen again afterwards.
    void openMerge(const QString &path)
    {
        const Status s = m_merge.open(path, 3, 4);
        QVERIFY2(s.ok(), qPrintable(s.message()));
    }
    // Gives the first matching row keyed by upper-cased column name. If the query fails or matches
    // nothing, the map is empty and value() yields an invalid QVariant.
    QVariantMap row(const QString &where)
    {
        auto r = m_fx->db()->query("SELECT * FROM KLSongs WHERE " + where);
        QVariantMap values;
        if (r.ok() && !r->isEmpty())
            for (int c = 0; c < r->columns.size(); ++c)
                values.insert(r->columns[c].toUpper(), r->rows[0][c]);
        return values;
    }
    // Counts through the merge database, checking that the merge side gained or kept songs.
    int mergeCount() { return m_merge.database()->query("SELECT COUNT(*) FROM KLSongs")->rows[0][0].toInt(); }

    std::unique_ptr<DatasetFixture> m_fx;
    MergeSongFile m_merge;
};

QTEST_GUILESS_MAIN(TestSongMerge)
#include "tst_songmerge.moc"
