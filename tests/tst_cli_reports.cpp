/*
 * Checks the usage and print commands of klcli. init seeds the dataset with one song that is used
 * in two sets, one counted for usage and one not. init treats an empty result from post() as a
 * failed insert and verifies every insert before any test runs. The tests then check the usage
 * CSV, the text taken from a printed PDF, and the exit codes and messages of refused arguments.
 * They also check that a print whose output folder cannot be made leaves the disk unchanged.
 */
#include "support/clifixture.h"
#include "support/goldens.h"

#include <QtTest>

class TestCliReports : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CliFixture> m_fx;

    // Shortcut for the fixture's post, taking the table and its FIELD=value pairs. Callers treat
    // an empty result as a failed insert.
    QString post(const QStringList &args) { return m_fx->post(args); }

private slots:
    void init()
    {
        m_fx = std::make_unique<CliFixture>();
        QCOMPARE(m_fx->create(), 0);
        const QString song = post({ "KLSongs", "TITLE=Amazing Grace", "AUTHOR=John Newton", "CCLINR=22025" });
        const QString counted = post({ "KLSets", "SETDATE=2026-03-01", "CNTUSAGE=1" });
        const QString uncounted = post({ "KLSets", "SETDATE=2026-03-08", "CNTUSAGE=0" });
        QVERIFY(!song.isEmpty() && !counted.isEmpty() && !uncounted.isEmpty());
        // Both sets get the same song with SINGLE and PROJECTION set. Only the sets' CNTUSAGE
        // differs.
        for (const QString &set : { counted, uncounted })
            QVERIFY(!post({ "KLSetSng", "SETID=" + set, "SONGID=" + song, "SINGLE=1", "PROJECTION=1" })
                         .isEmpty());
    }
    void cleanup() { m_fx.reset(); }

    void usageListsTheSongsItSet()
    {
        const CliRun r = m_fx->cli({ "usage", "--from", "2026-01-01", "--to", "2026-12-31" });
        QCOMPARE(r.exitCode, 0);
        // Only the counted set, dated 2026-03-01, shows in usage: one use, with first and last
        // date both that day.
        QVERIFY2(r.out.endsWith(",Amazing Grace,1,2026-03-01,2026-03-01\r\n"), qPrintable(r.out + r.err));
    }

    void printWritesTheReport()
    {
        const QString out = m_fx->home().path() + "/ccli.pdf";
        const CliRun r = m_fx->cli({ "print", "ccli", "--format", "pdf", "--out", out, "--begin",
            "2026-01-01", "--end", "2026-12-31" });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString pages = PdfText(out);
        // The report line holds the CCLI number, then title and author joined by a slash, then
        // counts. The two 2s match the two set items, each with SINGLE and PROJECTION set, unlike
        // usage's single count.
        QVERIFY2(
            pages.contains(QRegularExpression("22025\\s+Amazing Grace/John Newton\\s+2\\s+2\\s+0\\s+0\\s+0")),
            qPrintable(pages));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad date") << QStringList { "usage", "--from", "2026-13-01", "--to", "2026-12-31" }
                                  << 1 << "\"2026-13-01\" is not a date: give it as yyyy-mm-dd.";
        // Exit code 2 marks a usage error, here a missing --to. Code 1 marks a refused value.
        QTest::newRow("missing period")
            << QStringList { "usage", "--from", "2026-01-01" } << 2 << "usage: klcli usage";
        QTest::newRow("unknown format") << QStringList { "print", "ccli", "--format", "doc", "--out",
            "x.doc" } << 1 << "Unknown format \"doc\": use pdf, rtf, html, xlsx or txt.";
        QTest::newRow("unknown report") << QStringList { "print", "hymns", "--format", "pdf", "--out",
            "x.pdf" } << 1 << "Unknown report \"hymns\"";
        QTest::newRow("bad begin") << QStringList { "print", "ccli", "--format", "pdf", "--out", "x.pdf",
            "--begin", "soon" } << 1
                                   << "\"soon\" is not a date";
        // The message must name the folder that does not exist.
        QTest::newRow("no folder") << QStringList { "print", "ccli", "--format", "txt", "--out",
            "/nonexistent/x.txt" } << 1
                                   << "/nonexistent";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const CliRun r = m_fx->cli(args);
        QCOMPARE(r.exitCode, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // No refusal may leave x.pdf behind in the home folder.
        QVERIFY(!QFileInfo::exists(m_fx->home().path() + "/x.pdf"));
    }

    // A folder that cannot be written (here a file stands where the folder
    // should be) gets no file, and nothing there changes.
    void failedPrintLeavesNoFile()
    {
        const QString dir = m_fx->home().newFolder("out");
        QFile blocker(dir + "/reports");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("earlier");
        blocker.close();
        // The output path runs through reports, which is a file, so the folder cannot be created.
        const CliRun r
            = m_fx->cli({ "print", "ccli", "--format", "txt", "--out", dir + "/reports/ccli.txt" });
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!r.err.isEmpty());
        QVERIFY(blocker.open(QIODevice::ReadOnly));
        QCOMPARE(blocker.readAll(), QByteArray("earlier"));
        // Only the blocker remains in the folder. No temporary or hidden file is left either.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { "reports" });
    }
};

QTEST_GUILESS_MAIN(TestCliReports)
#include "tst_cli_reports.moc"
