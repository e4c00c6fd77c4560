/*
 * Drives the klcli program through a CliFixture against a freshly created dataset, and checks what
 * post, delete, rebuild, open and the help text do to stored records. Each test gets its own
 * fixture in init, whose create() must return 0, and loses it in cleanup, so records never carry
 * over from one test to the next. Results are read back with the fixture's sql(), which returns
 * CSV with CRLF row ends and quotes any field that holds a comma or a line break. The sample test
 * instead calls runCli with an explicit --dataset folder.
 */
#include "support/clifixture.h"

#include <QDir>
#include <QtTest>

class TestCliRecords : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fx = std::make_unique<CliFixture>();
        QCOMPARE(m_fx->create(), 0);
    }
    void cleanup() { m_fx.reset(); }

    void postInsertsAndEditsThroughTheRules()
    {
        // A post without a record number inserts a record and prints the new record's id. The \n
        // in the LYRICS value reaches the table as CR LF, as the next comparison shows.
        const CliRun added = m_fx->cli(
            { QStringLiteral("post"), QStringLiteral("KLSongs"), QStringLiteral("TITLE=Morning Light"),
                QStringLiteral("LYRICS=.G    C\\n Morning light"), QStringLiteral("INTRODUCED=2024-05-01") });
        QCOMPARE(added.exitCode, 0);
        QCOMPARE(added.out, QStringLiteral("1\n"));
        // The insert fills fields that were not given: ACTIVE becomes 1 and SONGBOOK 0. The given
        // INTRODUCED date is stored as it was written.
        QCOMPARE(m_fx->sql(QStringLiteral(
                     "SELECT SONGID, TITLE, ACTIVE, SONGBOOK, INTRODUCED, LYRICS FROM KLSongs")),
            QStringLiteral("SONGID,TITLE,ACTIVE,SONGBOOK,INTRODUCED,LYRICS\r\n1,Morning "
                           "Light,1,0,2024-05-01,\".G    C\r\n Morning light\"\r\n"));
        // UPDATED must be stamped by the insert. An empty value would make the CSV end in an empty
        // row right after the header.
        QVERIFY(!m_fx->sql(QStringLiteral("SELECT UPDATED FROM KLSongs"))
                     .endsWith(QStringLiteral("UPDATED\r\n\r\n")));

        // A number after the table name edits that record and again prints its id. Fields that are
        // not named, such as INTRODUCED, keep their values.
        QCOMPARE(m_fx->cli({ QStringLiteral("post"), QStringLiteral("KLSongs"), QStringLiteral("1"),
                               QStringLiteral("TITLE=Evening Light") })
                     .out,
            QStringLiteral("1\n"));
        QCOMPARE(m_fx->sql(QStringLiteral("SELECT TITLE, INTRODUCED FROM KLSongs")),
            QStringLiteral("TITLE,INTRODUCED\r\nEvening Light,2024-05-01\r\n"));

        // The table name matches regardless of case, so klmember reaches KLMember. FULLNAME is
        // built from LNAME, a comma and a space, then FNAME.
        const CliRun member = m_fx->cli({ QStringLiteral("post"), QStringLiteral("klmember"),
            QStringLiteral("LNAME=Smith"), QStringLiteral("FNAME=Anna") });
        QCOMPARE(member.exitCode, 0);
        QCOMPARE(m_fx->sql(QStringLiteral("SELECT FULLNAME, ACTIVE FROM KLMember")),
            QStringLiteral("FULLNAME,ACTIVE\r\n\"Smith, Anna\",1\r\n"));
    }

    // Each row pairs a command line with a piece of the error text it must print.
    void postRefusesBadInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad date") << QStringList { "post", "KLSongs", "INTRODUCED=31/12/2024" }
                                  << "not a valid value for the field INTRODUCED";
        QTest::newRow("no field") << QStringList { "post", "KLSongs", "NOPE=1" } << "Field NOPE not found";
        QTest::newRow("no table") << QStringList { "post", "KLNothing", "A=1" } << "Unknown table KLNothing";
        QTest::newRow("no record") << QStringList { "post", "KLSongs", "99", "TITLE=x" }
                                   << "No record 99 in KLSongs";
        QTest::newRow("delete missing") << QStringList { "delete", "KLSets", "5" } << "No record 5 in KLSets";
    }
    void postRefusesBadInput()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // Every refusal must exit nonzero and write nothing to standard output. KLSongs must stay
        // empty, so no refused post leaves a row behind.
        const CliRun r = m_fx->cli(args);
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(r.out, QString());
        QCOMPARE(
            m_fx->sql(QStringLiteral("SELECT COUNT(*) AS N FROM KLSongs")), QStringLiteral("N\r\n0\r\n"));
    }

    // In a value \n is a line break and \\ a backslash; a Windows path
    // survives once its backslashes are doubled.
    void postValueEscapes_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored"); // CR and LF shown as <CR> and <LF>
        // The C++ literals double each backslash once more. The CLI receives a\nb here and stores
        // CR LF in place of the \n.
        QTest::newRow("line break") << "a\\nb"
                                    << "a<CR><LF>b";
        QTest::newRow("doubled backslashes") << "C:\\\\songs\\\\new.pdf"
                                             << "C:\\songs\\new.pdf";
        QTest::newRow("escaped backslash before n") << "x\\\\n"
                                                    << "x\\n";
        // A backslash before any other character, or at the very end, is kept as it is.
        QTest::newRow("any other backslash stays") << "\\q\\"
                                                   << "\\q\\";
    }
    void postValueEscapes()
    {
        QFETCH(QString, value);
        QFETCH(QString, stored);
        // The value goes to FILELINK1 of a new song. The query swaps CR and LF for visible
        // markers, so the comparison can show them.
        QCOMPARE(m_fx->cli({ "post", "KLSongs", "TITLE=A", "FILELINK1=" + value }).exitCode, 0);
        QCOMPARE(
            m_fx->sql(
                "SELECT replace(replace(FILELINK1, char(13), '<CR>'), char(10), '<LF>') AS V FROM KLSongs"),
            "V\r\n" + stored + "\r\n");
    }

    void usageExplainsTheEscapes()
    {
        // The help text must state the same escape rule that postValueEscapes checks.
        const CliRun help = runCli({ "--help" });
        QCOMPARE(help.exitCode, 0);
        QVERIFY2(
            help.out.contains("in VALUE, \\n is a line break and \\\\ a backslash"), qPrintable(help.out));
    }

    void deleteCascadesAndRebuildReports()
    {
        // The new set's id is read from standard output without its trailing newline.
        const QString set
            = m_fx->cli({ QStringLiteral("post"), QStringLiteral("KLSets"), QStringLiteral("DESCR=Sunday") })
                  .out.trimmed();
        // Three song items and one member row are tied to the set through SETID.
        for (int pos = 1; pos <= 3; ++pos)
            QCOMPARE(m_fx->cli({ QStringLiteral("post"), QStringLiteral("KLSetSng"),
                                   QStringLiteral("SETID=") + set, QStringLiteral("LISTPOS=%1").arg(pos) })
                         .exitCode,
                0);
        QCOMPARE(
            m_fx->cli({ QStringLiteral("post"), QStringLiteral("KLSetMem"), QStringLiteral("SETID=") + set })
                .exitCode,
            0);
        // Deleting the set must also remove its KLSetSng and KLSetMem rows, so the sum of both
        // counts must be zero.
        QCOMPARE(m_fx->cli({ QStringLiteral("delete"), QStringLiteral("KLSets"), set }).exitCode, 0);
        QCOMPARE(m_fx->sql(QStringLiteral(
                     "SELECT (SELECT COUNT(*) FROM KLSetSng) + (SELECT COUNT(*) FROM KLSetMem) AS N")),
            QStringLiteral("N\r\n0\r\n"));

        // rebuild prints one progress line per step. It starts with Songs, then optimizes tables
        // beginning with KLSongs and ending with KLFilters, giving 20 non-empty lines in all.
        const CliRun rebuilt = m_fx->cli({ QStringLiteral("rebuild") });
        QCOMPARE(rebuilt.exitCode, 0);
        const QStringList lines = rebuilt.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("Rebuilding Songs..."));
        QCOMPARE(lines.value(1), QStringLiteral("Optimizing KLSongs..."));
        QCOMPARE(lines.last(), QStringLiteral("Optimizing KLFilters..."));
        QCOMPARE(lines.size(), 20);
    }

    void sampleDatasetIsCreatedOnFirstOpening()
    {
        // The Sample folder under the default data folder is created empty, and opening it fills
        // it with sample data.
        const QString sample = m_fx->home().defaultDataFolder() + QStringLiteral("Sample");
        QVERIFY(QDir().mkpath(sample));
        const CliRun r = runCli({ QStringLiteral("open"), QStringLiteral("--dataset"), sample });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // count runs a COUNT query on the sample and takes the second CSV line, which is the value
        // below the N header.
        auto count = [&](const char *table) {
            return runCli({ QStringLiteral("sql"), QStringLiteral("--dataset"), sample,
                              QStringLiteral("SELECT COUNT(*) AS N FROM %1").arg(QLatin1String(table)) })
                .out.section(QStringLiteral("\r\n"), 1, 1)
                .toInt();
        };
        QVERIFY(count("KLSongs") >= 25);
        QVERIFY(count("KLMember") >= 10);
        QCOMPARE(count("KLTeam"), 2);
        QVERIFY(count("KLSets") >= 3);
        // There must be more KLSetSng rows than KLSets rows, and more KLSngCrd rows than KLSongs
        // rows.
        QVERIFY(count("KLSetSng") > count("KLSets"));
        QVERIFY(count("KLSngCrd") > count("KLSongs"));
        // Presentation lyrics were derived: no chord lines, no stretch marks.
        const QString derived
            = runCli({ QStringLiteral("sql"), QStringLiteral("--dataset"), sample,
                         QStringLiteral(
                             "SELECT COUNT(*) AS N FROM KLSongs WHERE LYRICS2 IS NULL OR LYRICS2 LIKE '%*%' "
                             "OR LYRICS2 LIKE '.%' OR LYRICS2 LIKE '%' || char(10) || '.%'") })
                  .out;
        // A dot-leading line is caught both at the start of the text (LIKE '.%') and after any LF.
        // A NULL LYRICS2 also counts against the sample.
        QCOMPARE(derived, QStringLiteral("N\r\n0\r\n"));
        // Prints and the projection put the copyright sign before the text:
        // the sample's texts must not bring a second one.
        const QString signed_ = runCli({ QStringLiteral("sql"), QStringLiteral("--dataset"), sample,
                                           QStringLiteral("SELECT COUNT(*) AS N FROM KLSongs WHERE "
                                                          "TRIM(COPYRIGHT) LIKE char(169) || '%'") })
                                    .out;
        QCOMPARE(signed_, QStringLiteral("N\r\n0\r\n"));
        // A second opening does not add the songs again.
        QCOMPARE(runCli({ QStringLiteral("open"), QStringLiteral("--dataset"), sample }).exitCode, 0);
        // The first opening gave at least 25 songs, so doubling them would give at least 50. Fewer
        // than 40 shows the songs were not added twice.
        QVERIFY(count("KLSongs") < 40);
    }

private:
    // Owns the temporary home and dataset. It is replaced for each test.
    std::unique_ptr<CliFixture> m_fx;
};

QTEST_GUILESS_MAIN(TestCliRecords)
#include "tst_cli_records.moc"
