#include "support/crashtrials.h"
#include "support/testsupport.h"

#include <QtTest>

// A short run of the crash trials (scripts/crashtest runs hundreds): klcli
// is killed with SIGKILL while it imports, rebuilds and saves a set, and
// every kill must leave a dataset that opens, passes the integrity check
// and holds the whole write or none of it.
class TestCrashSafety : public QObject
{
    Q_OBJECT

private slots:
    void killsLeaveAllOrNothing()
    {
        TestHome home;
        CrashTrials::Options options;
        options.baseSongs = 300;
        options.importSongs = 3000;
        CrashTrials crash(home.path(), options);
        const Status prepared = crash.prepare();
        QVERIFY2(prepared.ok(), qPrintable(prepared.message()));

        // Until about ten kills have happened; a kill that comes after the
        // write has ended counts as a trial, not a kill.
        int kills = 0;
        for (int round = 0; round < 8 && kills < 10; ++round) {
            crash.run(CrashTrials::kKinds);
            kills = 0;
            for (int k = 0; k < CrashTrials::kKinds; ++k)
                kills += crash.tally(CrashTrials::Kind(k)).kills;
        }
        if (!crash.failures().isEmpty())
            home.keep();
        QVERIFY2(crash.failures().isEmpty(), qPrintable(crash.failures().join(QLatin1Char('\n'))));
        QVERIFY2(
            kills >= 10, qPrintable(QStringLiteral("only %1 kills (seed %2)").arg(kills).arg(crash.seed())));
    }
};

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"
