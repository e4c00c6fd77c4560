// klcrashtest [TRIALS] [--seed N]: kills klcli at random moments (and a
// restore at each of its steps) while it writes, and checks what each kill
// left (see tests/support/crashtrials.h).
// Prints the kills per kind and every failure; exits non-zero on any.
#include "support/crashtrials.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    CrashTrials::Options options;
    const qsizetype seedAt = args.indexOf(QStringLiteral("--seed"));
    if (seedAt >= 0 && seedAt + 1 < args.size()) {
        options.seed = args.at(seedAt + 1).toUInt();
        args.remove(seedAt, 2);
    }
    bool number = args.isEmpty();
    const int trials = args.isEmpty() ? 200 : args.first().toInt(&number);
    if (!number || trials <= 0 || args.size() > 1) {
        err << "usage: klcrashtest [TRIALS] [--seed N]" << Qt::endl;
        return 2;
    }

    // HOME and the XDG folders point into a temporary folder for the run.
    TestHome home;
    CrashTrials crash(home.path(), options);
    out << "seed " << crash.seed() << ", preparing..." << Qt::endl;
    if (Status s = crash.prepare(); !s.ok()) {
        err << "preparing failed: " << s.message() << Qt::endl;
        return 1;
    }
    for (int k = 0; k < CrashTrials::kKinds; ++k) {
        const auto kind = CrashTrials::Kind(k);
        out << "  " << CrashTrials::kindName(kind) << " takes " << crash.duration(kind) << " ms unkilled"
            << Qt::endl;
    }
    crash.run(trials, [&](const QString &failure) { out << "FAILURE " << failure << Qt::endl; });

    int kills = 0;
    for (int k = 0; k < CrashTrials::kKinds; ++k) {
        const auto kind = CrashTrials::Kind(k);
        const CrashTrials::Tally &t = crash.tally(kind);
        kills += t.kills;
        out << CrashTrials::kindName(kind) << ": " << t.trials << " trials, " << t.kills << " kills, "
            << t.completed << " finished before the kill";
        if (kind == CrashTrials::Kind::Restore || kind == CrashTrials::Kind::RestoreAtStep)
            out << "; afterwards " << t.restored << " wholly restored, " << t.unchanged
                << " wholly as they were";
        if (kind == CrashTrials::Kind::RestoreAtStep)
            out << "; " << crash.restoreSteps() << " steps per restore";
        if (kind == CrashTrials::Kind::BackupHotJournal)
            out << "; " << t.hotJournals << " backups of a table with a hot journal";
        out << Qt::endl;
    }
    const CrashTrials::SettingsFigures &settings = crash.settingsFigures();
    out << "settings: " << settings.checked << " checked after the runs, " << settings.lost << " lost"
        << Qt::endl;
    out << trials << " trials, " << kills << " kills, " << crash.failures().size() << " failures" << Qt::endl;
    if (!crash.failures().isEmpty()) {
        // The failed trials' folders stay for a look.
        home.keep();
        out << "the failed trials' folders are under " << home.path() << Qt::endl;
    }
    return crash.failures().isEmpty() ? 0 : 1;
}
