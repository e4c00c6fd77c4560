/*
 * Tests the song chord and song usage commands against a dataset built fresh for each slot. init
 * writes a small chord table into a separate database in the program folder and then opens a new
 * dataset from the fixture; slots then read that data or add their own rows through run. The chord
 * rows are chosen so that lookup by name, ordering by fret and quoting can be told apart, and the
 * usage rows so that date order and leader names can be.
 */
#include "core/songs/songcommands.h"

#include "core/shell/appglobals.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"

#include "support/datasetfixture.h"

#include <QtTest>

class TestSongCommands : public QObject
{
    Q_OBJECT

private:
    // Rebuilt in init and dropped in cleanup, so no rows carry over from one slot to the next.
    std::unique_ptr<DatasetFixture> m_fx;

    engine::Database *db() { return m_fx->db(); }
    // Fails the slot, with the script text as message, when the script does not run cleanly.
    void run(const QString &script) { QVERIFY2(db()->runScript(script).ok(), qPrintable(script)); }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>(DatasetFixture::Program::Empty);
        // A chord table of our own in the program folder, copied into the dataset.
        engine::Database shipped;
        QVERIFY(shipped.open(m_fx->programFolder()).ok());
        QVERIFY(
            shipped
                .runScript(QStringLiteral(
                    "CREATE TABLE KLChords (UID AUTOINC, CHORD VARCHAR(20), FRET INTEGER, PRIMARY KEY (UID)) "
                    "USER MAJOR VERSION 1 USER MINOR VERSION 0;"
                    "CREATE INDEX Name ON KLChords (CHORD);"
                    "INSERT INTO KLChords (UID, CHORD, FRET) VALUES (10, 'G', 3);"
                    "INSERT INTO KLChords (UID, CHORD, FRET) VALUES (11, 'G', 1);"
                    "INSERT INTO KLChords (UID, CHORD, FRET) VALUES (12, 'D/F#', 2);"
                    "INSERT INTO KLChords (UID, CHORD, FRET) VALUES (13, 'Em', 1)"))
                .ok());
        shipped.close();
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
    }

    void cleanup() { m_fx.reset(); }

    void fillChordNames_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("useH");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("blanks, dashes and dots") << QStringList { ".G-D/F#  Em", " Morning has come" }
                                                 << false << QStringList { "G", "D/F#", "Em" };
        // g and EM repeat G and Em in other case and are dropped, keeping the first spelling,
        // while C.D splits at the dot into C and D.
        QTest::newRow("once, case ignored, first spelling kept") << QStringList { ".Em  G", " words",
            ".g  EM  C.D", ".C" } << false << QStringList { "Em", "G", "C", "D" };
        // Only lines starting with a dot hold chords; lines starting with a blank, a semicolon, a
        // bracket, a letter, or empty lines are skipped.
        QTest::newRow("only chord lines")
            << QStringList { " G C D", ";G", "[G]", "", "G" } << false << QStringList {};
        QTest::newRow("a lone dot") << QStringList { ".", ". - ." } << false << QStringList {};
        // Per the expected list, with H notation the leading H is read as B, so the later B counts
        // as a repeat, while Hm and lowercase h stay as written.
        QTest::newRow("H notation on")
            << QStringList { ".H  Hm  B  h" } << true << QStringList { "B", "Hm", "h" };
        QTest::newRow("H notation off") << QStringList { ".H  B" } << false << QStringList { "H", "B" };
        QTest::newRow("no lines") << QStringList {} << false << QStringList {};
    }
    void fillChordNames()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, useH);
        QFETCH(QStringList, names);
        QCOMPARE(FillChordNames(lines, useH), names);
    }

    void attachTakesTheFirstDiagramByFret()
    {
        // One diagram per name, the one with the lowest fret, chosen through a bound :Chord
        // parameter rather than text pasted into the statement.
        QCOMPARE(FillChordQuery(), QString("SELECT * FROM KLChords WHERE CHORD=:Chord ORDER BY FRET TOP 1"));
        auto chords = dmSongs()->NewSongChordsTable();
        QVERIFY(chords);
        // A name that quotes itself must not break out of the statement.
        auto added
            = AttachChordsByName(m_fx->dm(), **chords, 77, { "G", "D/F#", "Em", "X9", "G' OR '1'='1" });
        QVERIFY2(added, qPrintable(added.message()));
        QCOMPARE(*added, 3);
        auto rows = db()->query("SELECT SongID, ChordID FROM KLSngCrd ORDER BY UID");
        QVERIFY(rows);
        // G maps to UID 11, its fret 1 diagram, not UID 10.
        QCOMPARE(rows->rows, (QList<QVariantList> { { 77, 11 }, { 77, 12 }, { 77, 13 } }));
        // Identifiers come from the record rules, not 0.
        QCOMPARE(
            db()->query("SELECT COUNT(*) FROM KLSngCrd WHERE UID IS NULL OR UID = 0")->rows[0][0].toInt(), 0);
    }

    void usageNewestFirst()
    {
        // Song 7 is in three sets on different dates; set 2 has leader 0, which no member has, and
        // the row for song 8 must not show up.
        run("INSERT INTO KLMember (MEMBERID, FULLNAME) VALUES (5, 'Ann Lee');"
            "INSERT INTO KLSets (SETID, SETDATE, DESCR, LEADERID) VALUES (1, '2024-01-07', 'Epiphany', 5);"
            "INSERT INTO KLSets (SETID, SETDATE, DESCR, LEADERID) VALUES (2, '2024-03-10', 'Lent 4', 0);"
            "INSERT INTO KLSets (SETID, SETDATE, DESCR, LEADERID) VALUES (3, '2023-12-24', 'Christmas Eve', "
            "5);"
            "INSERT INTO KLSetSng (SETSNGID, SETID, LISTPOS, SONGID, PRIKEY) VALUES (1, 1, 1, 7, 'G');"
            "INSERT INTO KLSetSng (SETSNGID, SETID, LISTPOS, SONGID, PRIKEY) VALUES (2, 2, 3, 7, 'A');"
            "INSERT INTO KLSetSng (SETSNGID, SETID, LISTPOS, SONGID, PRIKEY) VALUES (3, 3, 2, 7, 'F');"
            "INSERT INTO KLSetSng (SETSNGID, SETID, LISTPOS, SONGID, PRIKEY) VALUES (4, 2, 1, 8, 'C')");
        auto uses = ReadSongUsage(m_fx->dm(), 7);
        QVERIFY2(uses, qPrintable(uses.message()));
        // Newest set first, each with the key from its set row and the leader's full name, empty
        // when no member matches.
        const QList<SongUsageRow> expected = {
            { QDate(2024, 3, 10), "Lent 4", "A", "" },
            { QDate(2024, 1, 7), "Epiphany", "G", "Ann Lee" },
            { QDate(2023, 12, 24), "Christmas Eve", "F", "Ann Lee" },
        };
        QCOMPARE(*uses, expected);
        QVERIFY(SongUsageQuery().contains(":SongID"));
        // A song in no set gives an empty list, not an error.
        QVERIFY(ReadSongUsage(m_fx->dm(), 99)->isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSongCommands)
#include "tst_songcommands.moc"
