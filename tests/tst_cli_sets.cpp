/*
 * Tests the set-items command, which lists a set's KLSetSng rows as CSV. itemsInTheirOrder stores
 * three items out of order and with gaps: a real song, an unknown song id and a text-only row. It
 * then checks the listing. refusals checks the exit codes and messages for bad arguments, and that
 * nothing reaches standard output.
 */
#include "support/clifixture.h"

#include <QtTest>

class TestCliSets : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CliFixture> m_fx;

    QString post(const QStringList &args) { return m_fx->post(args); }

private slots:
    void init()
    {
        m_fx = std::make_unique<CliFixture>();
        QCOMPARE(m_fx->create(), 0);
    }
    void cleanup() { m_fx.reset(); }

    void itemsInTheirOrder()
    {
        const QString song = post({ "KLSongs", "TITLE=Amazing, \"Grace\"", "PRIKEY=G" });
        const QString set = post({ "KLSets", "DESCR=Sunday" });
        QVERIFY(!song.isEmpty() && !set.isEmpty());
        // SONGID 0 with THETEXT gives a text item, and its text becomes the title.
        QVERIFY(!post({ "KLSetSng", "SETID=" + set, "LISTPOS=7", "SONGID=0", "THETEXT=Welcome" }).isEmpty());
        // The item's own PRIKEY and text differ from the song's. The listing must show the item's
        // key A but the song's title.
        QVERIFY(!post({ "KLSetSng", "SETID=" + set, "LISTPOS=3", "SONGID=" + song, "THETEXT=old title",
                          "PRIKEY=A", "SINGLE=1", "PROJECTION=2", "PRINT=3", "ARRANGE=4", "RECORDING=5" })
                     .isEmpty());
        // 4711 matches no song, so the title comes out as UNKNOWN SONG.
        QVERIFY(!post({ "KLSetSng", "SETID=" + set, "LISTPOS=5", "SONGID=4711" }).isEmpty());

        const CliRun r = m_fx->cli({ "set-items", set });
        QCOMPARE(r.exitCode, 0);
        // Rows are sorted by LISTPOS 3, 5, 7 and renumbered 1 to 3. The title with a comma is
        // quoted, and its inner quotes are doubled.
        QCOMPARE(r.out,
            QString("LISTPOS,SONGID,TITLE,PRIKEY,SINGLE,PROJECTION,PRINT,ARRANGE,RECORDING\r\n"
                    "1,%1,\"Amazing, \"\"Grace\"\"\",A,1,2,3,4,5\r\n"
                    "2,4711,UNKNOWN SONG,,0,0,0,0,0\r\n"
                    "3,0,Welcome,,0,0,0,0,0\r\n")
                .arg(song));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no set") << QStringList { "set-items", "99" } << 1 << "No record 99 in KLSets";
        // A non-numeric or missing set id is a usage error (code 2). A set that does not exist is
        // a refusal (code 1).
        QTest::newRow("not a number") << QStringList { "set-items", "x" } << 2 << "usage: klcli set-items";
        QTest::newRow("missing") << QStringList { "set-items" } << 2 << "usage: klcli set-items";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const CliRun r = m_fx->cli(args);
        QCOMPARE(r.exitCode, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(r.out, QString());
    }
};

QTEST_GUILESS_MAIN(TestCliSets)
#include "tst_cli_sets.moc"
