/*
 * Tests copy-lyrics, which fills LYRICS2 for songs that have LYRICS but no LYRICS2, prints how
 * many songs it filled, and refuses extra arguments.
 */
#include "support/clifixture.h"

#include <QtTest>

class TestCliSongTools : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fx = std::make_unique<CliFixture>();
        QCOMPARE(m_fx->create(), 0);
    }
    void cleanup() { m_fx.reset(); }

    void copyLyricsCountsTheSongsItFilled()
    {
        QCOMPARE(
            m_fx->cli({ "post", "KLSongs", "TITLE=Filled", "LYRICS=.G    C\\nMorning light" }).exitCode, 0);
        QCOMPARE(
            m_fx->cli({ "post", "KLSongs", "TITLE=Kept", "LYRICS=.G\\nEvening", "LYRICS2=Mine" }).exitCode,
            0);
        QCOMPARE(m_fx->cli({ "post", "KLSongs", "TITLE=Empty" }).exitCode, 0);

        const CliRun first = m_fx->cli({ "copy-lyrics" });
        QCOMPARE(first.exitCode, 0);
        // Only Filled counts: Kept already has LYRICS2 and Empty has no LYRICS. The copy drops the
        // dot-leading chord line.
        QCOMPARE(first.out, QString("1\n"));
        QCOMPARE(m_fx->sql("SELECT TITLE, LYRICS2 FROM KLSongs ORDER BY TITLE"),
            QString("TITLE,LYRICS2\r\nEmpty,\r\nFilled,Morning light\r\nKept,Mine\r\n"));
        // Nothing is left to fill the second time.
        QCOMPARE(m_fx->cli({ "copy-lyrics" }).out, QString("0\n"));
    }

    void copyLyricsRefusesExtraArguments()
    {
        const CliRun r = m_fx->cli({ "copy-lyrics", "now" });
        // Any extra argument is refused with the command's usage line.
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains("usage: klcli copy-lyrics"), qPrintable(r.err));
    }

private:
    std::unique_ptr<CliFixture> m_fx;
};

QTEST_GUILESS_MAIN(TestCliSongTools)
#include "tst_cli_songtools.moc"
