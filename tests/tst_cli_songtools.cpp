#include "support/testsupport.h"

#include <QtTest>

class TestCliSongTools : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_folder = m_home->newFolder("church");
        QCOMPARE(runCli({"open", "--dataset", m_folder}).exitCode, 0);
    }
    void cleanup() { m_home.reset(); }

    void copyLyricsCountsTheSongsItFilled()
    {
        QCOMPARE(cli({"post", "KLSongs", "TITLE=Filled", "LYRICS=.G    C\\nMorning light"}).exitCode, 0);
        QCOMPARE(cli({"post", "KLSongs", "TITLE=Kept", "LYRICS=.G\\nEvening", "LYRICS2=Mine"}).exitCode, 0);
        QCOMPARE(cli({"post", "KLSongs", "TITLE=Empty"}).exitCode, 0);

        const CliRun first = cli({"copy-lyrics"});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.out, QString("1\n"));
        QCOMPARE(sql("SELECT TITLE, LYRICS2 FROM KLSongs ORDER BY TITLE"),
                 QString("TITLE,LYRICS2\r\nEmpty,\r\nFilled,Morning light\r\nKept,Mine\r\n"));
        // Nothing is left to fill the second time.
        QCOMPARE(cli({"copy-lyrics"}).out, QString("0\n"));
    }

    void copyLyricsRefusesExtraArguments()
    {
        const CliRun r = cli({"copy-lyrics", "now"});
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains("usage: klcli copy-lyrics"), qPrintable(r.err));
    }

private:
    CliRun cli(QStringList args)
    {
        args.insert(1, "--dataset");
        args.insert(2, m_folder);
        return runCli(args);
    }
    QString sql(const QString &statement) { return runCli({"sql", "--dataset", m_folder, statement}).out; }

    std::unique_ptr<TestHome> m_home;
    QString m_folder;
};

QTEST_GUILESS_MAIN(TestCliSongTools)
#include "tst_cli_songtools.moc"
