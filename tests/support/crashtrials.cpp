/*
 * Drives kill trials of klcli writes against copies of one prepared dataset. prepare() must run
 * first: it builds a base dataset with change journaling on, a changed copy, backup archives and
 * settings files, and runs each kind once unkilled to time it and to prove the write completes.
 * trial() then copies the base (or the changed copy), runs one kind's klcli command, kills it at a
 * random moment or at a numbered restore step, and check() requires the dataset to open, pass
 * integrity checks and hold all or none of the write. run() rotates through the kinds, counting
 * outcomes in per-kind tallies and collecting failure messages; the Settings kind runs an import
 * and a settings restore at once under a private home.
 */
#include "support/crashtrials.h"

#include "support/testsupport.h"

#include "core/shell/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Every check reports through this, so each failure is a Fatal error carrying the message text.
Error failed(const QString &why) { return Error(Error::Code::Fatal, why); }

// The shared folder holding KL.INI and the saved filters dataset; settingsFile builds the same
// relative path under a private home for the Settings kind.
QString appDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Orvando Technologies/Cantora");
}

// A file of songs as the text import reads it: names in the first line,
// lyrics over several lines inside quotes.
Status writeSongFile(const QString &path, int songs, const QString &prefix)
{
    // The header names the three columns that --first-line-names maps; lines end in CRLF.
    QByteArray text = "TITLE,AUTHOR,LYRICS\r\n";
    // Song i is titled "prefix i" and its author cycles over 50 names, e.g. song 73 gets "Author
    // 23".
    for (int i = 0; i < songs; ++i)
        text += QStringLiteral(
            "\"%1 %2\",\"Author %3\",\".G    C\r\n Line one of song %2\r\n Line two, a little longer, "
            "for the file to weigh something\r\n Line three\"\r\n")
                    .arg(prefix)
                    .arg(i)
                    .arg(i % 50)
                    .toUtf8();
    QFile file(path);
    // A short write fails as well as a failed open, so a half-written file never feeds an import.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return failed(QStringLiteral("cannot write %1").arg(path));
    return Status();
}

QString describe(const CliRun &run)
{
    // Exit code, then standard output and standard error run together, trimmed; used in every
    // failure message about a klcli run.
    return QStringLiteral("exit %1: %2%3").arg(run.exitCode).arg(run.out, run.err).trimmed();
}

bool isRestore(CrashTrials::Kind kind)
{
    // Both restore kinds start from the changed copy and are judged by checkRestore.
    return kind == CrashTrials::Kind::Restore || kind == CrashTrials::Kind::RestoreAtStep;
}

QString klcliPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/klcli"); }

// The values the two settings files of the Settings kind differ in.
const QString kChurchBefore = QStringLiteral("Before");
const QString kChurchRestored = QStringLiteral("Restored");
// The section both settings files write into; its Restored key tells the restored file from the
// other.
const QString kTrial = QStringLiteral("Trial");

} // namespace

// Used in failure messages; a value outside the enum gives an empty name.
QString CrashTrials::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Import:
        return QStringLiteral("import-csv");
    case Kind::Rebuild:
        return QStringLiteral("rebuild");
    case Kind::SetSave:
        return QStringLiteral("set save (post)");
    case Kind::Restore:
        return QStringLiteral("restore");
    case Kind::RestoreAtStep:
        return QStringLiteral("restore, killed at each step");
    case Kind::BackupHotJournal:
        return QStringLiteral("backup after a killed import");
    case Kind::Settings:
        return QStringLiteral("settings by import and restore at once");
    }
    return QString();
}

// A given seed is reused; otherwise a random one with the low bit set, so it is odd and never
// zero, and a reported seed fed back as options.seed repeats the same delays and victims.
CrashTrials::CrashTrials(const QString &workFolder, const Options &options)
    : m_work(workFolder)
    , m_options(options)
    , m_seed(options.seed != 0 ? options.seed : (QRandomGenerator::system()->generate() | 1u))
    , m_random(m_seed)
{
}

// The klcli arguments for one kind on one folder. BackupHotJournal kills the same import and
// differs only in check; Settings gives an empty list because settingsTrial starts its own two
// processes.
QStringList CrashTrials::command(Kind kind, const QString &folder) const
{
    switch (kind) {
    case Kind::Import:
        return { QStringLiteral("import-csv"), QStringLiteral("--dataset"), folder, m_importFile,
            QStringLiteral("--first-line-names"), QStringLiteral("--map-all"), QStringLiteral("--duplicates"),
            QStringLiteral("allow") };
    case Kind::Rebuild:
        return { QStringLiteral("rebuild"), QStringLiteral("--dataset"), folder };
    case Kind::SetSave:
        // Posts one KLSets row; NOTES carries a backslash and "n" as text, not a line break.
        return { QStringLiteral("post"), QStringLiteral("--dataset"), folder, QStringLiteral("KLSets"),
            QStringLiteral("DESCR=Killed Sunday"), QStringLiteral("SETDATE=2024-05-05"),
            QStringLiteral("NOTES=first\\nsecond") };
    case Kind::Restore:
    case Kind::RestoreAtStep:
        return restoreCommand(folder);
    case Kind::BackupHotJournal:
        return command(Kind::Import, folder);
    case Kind::Settings:
        break; // two commands at once: see settingsTrial
    }
    return {};
}

QStringList CrashTrials::restoreCommand(const QString &folder) const
{
    return { QStringLiteral("restore"), QStringLiteral("--dataset"), folder, m_archive,
        QStringLiteral("--data"), QStringLiteral("--settings"), QStringLiteral("--yes") };
}

// One query with three subselects; the second CRLF line of the output, after the header, holds the
// values, e.g. "12,2,14" gives 12 songs, 2 sets, 14 journal rows. A failed run or any column count
// but three is an error.
Result<CrashTrials::Counts> CrashTrials::counts(const QString &folder) const
{
    const CliRun run = runCli({ QStringLiteral("sql"), QStringLiteral("--dataset"), folder,
        QStringLiteral("SELECT (SELECT COUNT(*) FROM KLSongs) AS S, (SELECT COUNT(*) FROM KLSets) "
                       "AS T, (SELECT COUNT(*) FROM KLJournal) AS J") });
    const QStringList values = run.out.section(QStringLiteral("\r\n"), 1, 1).split(QLatin1Char(','));
    if (run.exitCode != 0 || values.size() != 3)
        return failed(QStringLiteral("counting rows in %1: %2").arg(folder, describe(run)));
    return Counts { values[0].toInt(), values[1].toInt(), values[2].toInt() };
}

// Maps each table, named by its .dat file, to all its query output lines sorted, so two datasets
// compare table by table regardless of row order.
Result<QMap<QString, QString>> CrashTrials::contents(const QString &folder) const
{
    QMap<QString, QString> tables;
    for (const QFileInfo &file : QDir(folder).entryInfoList({ QStringLiteral("*.dat") }, QDir::Files)) {
        const QString table = file.completeBaseName();
        const CliRun run = runCli({ QStringLiteral("sql"), QStringLiteral("--dataset"), folder,
            QStringLiteral("SELECT * FROM %1").arg(table) });
        if (run.exitCode != 0)
            return failed(QStringLiteral("reading %1 in %2: %3").arg(table, folder, describe(run)));
        // A rebuild may renumber the hidden row order; the rows themselves count.
        QStringList lines = run.out.split(QStringLiteral("\r\n"));
        lines.sort();
        tables.insert(table, lines.join(QLatin1Char('\n')));
    }
    return tables;
}

// The target is wiped first so files from an earlier trial never mix in; only top-level files,
// hidden ones included, are copied. An empty from means the base dataset.
Status CrashTrials::copyBase(const QString &to, const QString &from) const
{
    QDir(to).removeRecursively();
    if (!QDir().mkpath(to))
        return failed(QStringLiteral("cannot make %1").arg(to));
    for (const QFileInfo &file :
        QDir(from.isEmpty() ? m_base : from).entryInfoList(QDir::Files | QDir::Hidden))
        if (!QFile::copy(file.filePath(), to + QLatin1Char('/') + file.fileName()))
            return failed(QStringLiteral("cannot copy %1 to %2").arg(file.filePath(), to));
    return Status();
}

// Builds everything the trials compare against; trial() relies on the folders, counts, contents,
// archives and durations set here.
Status CrashTrials::prepare()
{
    m_base = m_work + QStringLiteral("/base");
    m_importFile = m_work + QStringLiteral("/import.csv");
    QDir().mkpath(m_base);
    CliRun run = runCli({ QStringLiteral("open"), QStringLiteral("--dataset"), m_base });
    if (run.exitCode != 0)
        return failed(QStringLiteral("making the base dataset: %1").arg(describe(run)));
    // With the journal on, every write has a second table to keep in step.
    run = runCli({ QStringLiteral("sql"), QStringLiteral("--dataset"), m_base,
        QStringLiteral("CREATE TABLE IF NOT EXISTS \"KLJournal\" (\"ID\" AUTOINC, \"TABLETIME\" TIMESTAMP, "
                       "\"TABLENAME\" VARCHAR(20), \"TABLEID\" INTEGER, \"TABLEACTION\" SMALLINT, "
                       "PRIMARY KEY (\"ID\") COMPRESS NONE)") });
    if (run.exitCode != 0)
        return failed(QStringLiteral("making the change journal: %1").arg(describe(run)));
    // Journaling is switched on in the shared KL.INI, so every later klcli write in the base and
    // trial copies also adds KLJournal rows.
    const QString settings = appDataFolder() + QStringLiteral("/KL.INI");
    IniFile ini;
    KL_TRY(ini.load(settings));
    ini.writeBool(QStringLiteral("MySQL"), QStringLiteral("JournalChanges"), true);
    KL_TRY(ini.save(settings, true));

    const QString baseFile = m_work + QStringLiteral("/base.csv");
    KL_TRY(writeSongFile(baseFile, m_options.baseSongs, QStringLiteral("Base song")));
    KL_TRY(writeSongFile(m_importFile, m_options.importSongs, QStringLiteral("Imported song")));
    run = runCli({ QStringLiteral("import-csv"), QStringLiteral("--dataset"), m_base, baseFile,
        QStringLiteral("--first-line-names"), QStringLiteral("--map-all") });
    if (run.exitCode != 0)
        return failed(QStringLiteral("filling the base dataset: %1").arg(describe(run)));
    // Two sets so KLSets is not empty and a set save has rows to sit beside.
    for (const char *set : { "DESCR=Easter", "DESCR=Advent" }) {
        run = runCli({ QStringLiteral("post"), QStringLiteral("--dataset"), m_base, QStringLiteral("KLSets"),
            QLatin1String(set) });
        if (run.exitCode != 0)
            return failed(QStringLiteral("filling the base dataset: %1").arg(describe(run)));
    }

    // The counts check subtracts from; a trial's new rows are measured against these.
    auto baseCounts = counts(m_base);
    if (!baseCounts)
        return baseCounts.error();
    m_baseCounts = *baseCounts;
    // Without journal rows the journal-count checks of import and set save would prove nothing.
    if (m_baseCounts.journal <= 0)
        return failed(QStringLiteral("the base dataset has no journal rows; journaling did not start"));
    auto baseContents = contents(m_base);
    if (!baseContents)
        return baseContents.error();
    m_baseContents = *baseContents;
    // A snapshot of KLFilters in the settings folder; restores and rebuilds must leave these rows
    // as they are.
    auto filters = contents(appDataFolder());
    if (!filters)
        return filters.error();
    m_filtersContents = filters->value(QStringLiteral("KLFilters"));

    // What the restores put back: a backup of the base with the settings;
    // what they replace: the base with a set and a song more.
    const QString archives = m_work + QStringLiteral("/archives");
    QDir().mkpath(archives);
    // The trimmed standard output of backup is taken as the archive path.
    run = runCli({ QStringLiteral("backup"), QStringLiteral("--dataset"), m_base, QStringLiteral("--dest"),
        archives, QStringLiteral("--data"), QStringLiteral("--settings") });
    if (run.exitCode != 0)
        return failed(QStringLiteral("backing up the base dataset: %1").arg(describe(run)));
    m_archive = run.out.trimmed();
    // The changed copy has one set and one song more than the base, so a restore over it shows
    // whether it replaced every table or only some.
    m_changed = m_work + QStringLiteral("/changed");
    KL_TRY(copyBase(m_changed));
    for (const QStringList &post :
        { QStringList { QStringLiteral("KLSets"), QStringLiteral("DESCR=Changed Sunday") },
            QStringList { QStringLiteral("KLSongs"), QStringLiteral("TITLE=Changed song") } }) {
        run = runCli(QStringList { QStringLiteral("post"), QStringLiteral("--dataset"), m_changed } + post);
        if (run.exitCode != 0)
            return failed(QStringLiteral("changing the copy to restore over: %1").arg(describe(run)));
    }
    auto changedContents = contents(m_changed);
    if (!changedContents)
        return changedContents.error();
    m_changedContents = *changedContents;

    // One whole run of each kind: how long a kill may wait, and a check
    // that the write does its whole work when nobody kills it.
    for (int k = 0; k < kKinds; ++k) {
        const Kind kind = Kind(k);
        if (kind == Kind::Settings) {
            KL_TRY(prepareSettings());
            continue;
        }
        // The dataset sits in its own subfolder so restore staging lands inside whole-k and the
        // whole tree goes at once.
        const QString folder = m_work + QStringLiteral("/whole-%1/dataset").arg(k);
        KL_TRY(copyBase(folder, isRestore(kind) ? m_changed : QString()));
        QElapsedTimer timer;
        timer.start();
        run = runCli(command(kind, folder));
        // This duration bounds the random kill delay that trial() draws for the kind.
        m_durations[k] = timer.elapsed();
        if (run.exitCode != 0)
            return failed(QStringLiteral("%1 without a kill: %2").arg(kindName(kind), describe(run)));
        // Checked as unkilled, so the write must show its full effect, e.g. every imported song.
        if (Status s = check(kind, folder, false); !s.ok())
            return failed(QStringLiteral("%1 without a kill: %2").arg(kindName(kind), s.message()));
        QDir(folder + QStringLiteral("/..")).removeRecursively();
    }
    // checkRestore counted the unkilled restores above as restored; reset so the restore tallies
    // cover only real trials.
    m_tallies[int(Kind::Restore)] = m_tallies[int(Kind::RestoreAtStep)] = Tally();
    return Status();
}

// A restore must leave the exact base contents, or, only when killed, the exact changed contents;
// any other result fails with each table labelled as restored, as it was, same in both or neither.
// Then no staging folder may remain and KLFilters must pass its check unchanged.
Status CrashTrials::checkRestore(Kind kind, const QString &folder, bool killed)
{
    auto now = contents(folder);
    if (!now)
        return now.error();
    Tally &tally = m_tallies[int(kind)];
    // QMap equality compares every table name and its sorted rows.
    if (*now == m_baseContents) {
        ++tally.restored;
    } else if (*now == m_changedContents && killed) {
        ++tally.unchanged;
    } else {
        QStringList tables;
        for (auto it = now->cbegin(); it != now->cend(); ++it)
            tables.append(it.key()
                + (it.value() == m_baseContents.value(it.key())
                        ? (it.value() == m_changedContents.value(it.key()) ? QStringLiteral(" (same in both)")
                                                                           : QStringLiteral(" restored"))
                        : it.value() == m_changedContents.value(it.key()) ? QStringLiteral(" as it was")
                                                                          : QStringLiteral(" neither")));
        return failed(
            QStringLiteral("mixed tables after the restore: %1").arg(tables.join(QStringLiteral(", "))));
    }
    // No staging folder of the restore is left, beside the dataset or the
    // settings.
    for (const QString &in : { folder + QStringLiteral("/.."), appDataFolder() + QStringLiteral("/..") }) {
        const QStringList left = QDir(in).entryList(
            { QStringLiteral(".*restore-*") }, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (!left.isEmpty())
            return failed(QStringLiteral("left behind in %1: %2").arg(in, left.join(QStringLiteral(", "))));
    }
    const CliRun run = runCli({ QStringLiteral("check"), QStringLiteral("--dataset"), appDataFolder() });
    if (run.exitCode != 0)
        return failed(QStringLiteral("integrity check of the saved filters: %1").arg(describe(run)));
    auto filters = contents(appDataFolder());
    if (!filters)
        return filters.error();
    if (filters->value(QStringLiteral("KLFilters")) != m_filtersContents)
        return failed(QStringLiteral("the restore changed the rows of KLFilters"));
    return Status();
}

// Backs up a killed import's dataset as left, restores that backup into a fresh folder and
// requires the result to hold all or none of the import.
Status CrashTrials::backupAndRestore(const QString &folder, bool killed)
{
    // Before anything opens the dataset (which would roll the journal back).
    if (!QDir(folder).entryList({ QStringLiteral("*-journal") }, QDir::Files).isEmpty())
        ++m_tallies[int(Kind::BackupHotJournal)].hotJournals;
    // Both folders are siblings of the dataset inside the trial folder, so the trial's cleanup
    // also removes them if this returns early.
    const QString dest = folder + QStringLiteral("-backup");
    const QString target = folder + QStringLiteral("-restored");
    QDir().mkpath(dest);
    QDir().mkpath(target);
    CliRun run = runCli({ QStringLiteral("backup"), QStringLiteral("--dataset"), folder,
        QStringLiteral("--dest"), dest, QStringLiteral("--data") });
    if (run.exitCode != 0)
        return failed(QStringLiteral("backup after the kill: %1").arg(describe(run)));
    // The backup's trimmed standard output is the archive it just wrote.
    run = runCli({ QStringLiteral("restore"), QStringLiteral("--dataset"), target, run.out.trimmed(),
        QStringLiteral("--data"), QStringLiteral("--yes") });
    if (run.exitCode != 0)
        return failed(
            QStringLiteral("the backup made after the kill does not restore: %1").arg(describe(run)));
    // Checked as Import, not BackupHotJournal, so check does not call back into this method.
    if (Status s = check(Kind::Import, target, killed); !s.ok())
        return failed(QStringLiteral("the restored backup: %1").arg(s.message()));
    QDir(dest).removeRecursively();
    QDir(target).removeRecursively();
    return Status();
}

// The backup of BackupHotJournal runs first, before open can roll a leftover journal back; then
// open, integrity check, row counts and the kind's own rule.
Status CrashTrials::check(Kind kind, const QString &folder, bool killed)
{
    if (kind == Kind::BackupHotJournal)
        KL_TRY(backupAndRestore(folder, killed));
    CliRun run = runCli({ QStringLiteral("open"), QStringLiteral("--dataset"), folder });
    if (run.exitCode != 0)
        return failed(QStringLiteral("the dataset does not open: %1").arg(describe(run)));
    run = runCli({ QStringLiteral("check"), QStringLiteral("--dataset"), folder });
    if (run.exitCode != 0)
        return failed(QStringLiteral("integrity check: %1").arg(describe(run)));
    auto after = counts(folder);
    if (!after)
        return after.error();
    // Differences over the base counts, e.g. base 12 songs and now 212 gives 200 new songs.
    const int songs = after->songs - m_baseCounts.songs;
    const int sets = after->sets - m_baseCounts.sets;
    const int journal = after->journal - m_baseCounts.journal;
    const QString found
        = QStringLiteral("%1 new songs, %2 new sets, %3 new journal rows").arg(songs).arg(sets).arg(journal);

    switch (kind) {
    case Kind::Restore:
    case Kind::RestoreAtStep:
        return checkRestore(kind, folder, killed);
    case Kind::Import:
    case Kind::BackupHotJournal: {
        const int all = m_options.importSongs;
        // All or nothing: no new sets, songs either 0 or all, one journal row per new song, and
        // all songs when unkilled. With 200 songs, 0/0/0 or 200/0/200 pass; 120 songs, or 200
        // songs with 199 journal rows, fail.
        if (sets != 0 || (songs != 0 && songs != all) || journal != songs || (!killed && songs != all))
            return failed(QStringLiteral("import of %1 songs left %2").arg(all).arg(found));
        break;
    }
    case Kind::SetSave:
        // The same rule for one set: zero or one new set, one journal row per set, and the set
        // present when unkilled.
        if (songs != 0 || (sets != 0 && sets != 1) || journal != sets || (!killed && sets != 1))
            return failed(QStringLiteral("set save left %1").arg(found));
        break;
    case Kind::Settings:
        break;
    // Every base table keeps its sorted rows and no table file is added or lost; the filters
    // dataset outside must stay as well.
    case Kind::Rebuild: {
        auto now = contents(folder);
        if (!now)
            return now.error();
        for (auto it = m_baseContents.cbegin(); it != m_baseContents.cend(); ++it)
            if (now->value(it.key()) != it.value())
                return failed(QStringLiteral("rebuild changed the rows of %1").arg(it.key()));
        if (now->size() != m_baseContents.size())
            return failed(QStringLiteral("rebuild left %1 table files, not %2")
                              .arg(now->size())
                              .arg(m_baseContents.size()));
        // The saved filters live beside the settings, outside the dataset.
        run = runCli({ QStringLiteral("check"), QStringLiteral("--dataset"), appDataFolder() });
        if (run.exitCode != 0)
            return failed(QStringLiteral("integrity check of the saved filters: %1").arg(describe(run)));
        auto filters = contents(appDataFolder());
        if (!filters)
            return filters.error();
        if (filters->value(QStringLiteral("KLFilters")) != m_filtersContents)
            return failed(QStringLiteral("rebuild changed the rows of KLFilters"));
        break;
    }
    }
    return Status();
}

// The trial number is one more than all trials so far, so each trial gets its own folder.
Status CrashTrials::trial(Kind kind)
{
    int number = 1;
    for (const Tally &t : m_tallies)
        number += t.trials;
    // A folder of its own per trial: the restore stages beside it.
    const QString folder = m_work + QStringLiteral("/trial-%1/dataset").arg(number);
    KL_TRY(copyBase(folder, isRestore(kind) ? m_changed : QString()));
    Tally &tally = m_tallies[int(kind)];
    ++tally.trials;
    if (kind == Kind::Settings) {
        KL_TRY(settingsTrial(folder, tally,
            QStringLiteral("%1, trial %2 (%3, seed %4)")
                .arg(kindName(kind))
                .arg(number)
                .arg(folder)
                .arg(m_seed)));
        QDir(folder).removeRecursively();
        return Status();
    }

    QProcess p;
    p.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/klcli"));
    p.setArguments(command(kind, folder));
    // The restore step to die at, handed to klcli in KLCLI_RESTORE_KILL_AT for RestoreAtStep.
    const int step = m_nextStep;
    if (kind == Kind::RestoreAtStep) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KLCLI_RESTORE_KILL_AT"), QString::number(step));
        p.setProcessEnvironment(env);
    }
    p.start();
    if (!p.waitForStarted())
        return failed(QStringLiteral("klcli does not start: %1").arg(p.errorString()));
    // A delay drawn from 0 to the timed duration inclusive, e.g. 350 ms gives 0..350;
    // RestoreAtStep waits without limit, leaving the kill to the step. A run that ends before the
    // delay is not killed.
    const int delay
        = kind == Kind::RestoreAtStep ? -1 : int(m_random.bounded(quint32(m_durations[int(kind)]) + 1));
    bool killed = false;
    if (!p.waitForFinished(delay)) {
        p.kill(); // SIGKILL: no handler runs, nothing is flushed or rolled back
        p.waitForFinished(-1);
    }
    // Judged by the exit status, not by whether kill was sent, so a step kill inside klcli also
    // counts as killed.
    killed = p.exitStatus() == QProcess::CrashExit;
    // A killed run means the step was reached, so the next trial tries one step further; a clean
    // end means the step lay past the last, e.g. step 6 ending cleanly records 5 steps.
    if (kind == Kind::RestoreAtStep) {
        // Past the last step the restore ends by itself; start again at 1.
        if (killed) {
            ++m_nextStep;
        } else {
            m_steps = step - 1;
            m_nextStep = 1;
        }
    }
    const QString when = kind == Kind::RestoreAtStep ? QStringLiteral("killed at step %1").arg(step)
                                                     : QStringLiteral("killed after %1 ms").arg(delay);
    const QString where = QStringLiteral("%1, trial %2 (%3, %4, seed %5)")
                              .arg(kindName(kind))
                              .arg(number)
                              .arg(folder, when)
                              .arg(m_seed);
    // An unkilled run must also have exited with code 0.
    if (killed) {
        ++tally.kills;
    } else {
        ++tally.completed;
        if (p.exitCode() != 0)
            return failed(QStringLiteral("%1: klcli failed without a kill: %2")
                              .arg(where, QString::fromUtf8(p.readAllStandardError()).trimmed()));
    }
    if (Status s = check(kind, folder, killed); !s.ok())
        return failed(QStringLiteral("%1: %2").arg(where, s.message()));
    // Removes the trial folder with any restore staging in it.
    QDir(folder + QStringLiteral("/..")).removeRecursively();
    return Status();
}

// Kinds rotate through m_next across calls; a failing trial is recorded and reported through say,
// when given, and the remaining trials still run.
void CrashTrials::run(int trials, const std::function<void(const QString &)> &say)
{
    for (int i = 0; i < trials; ++i) {
        const Kind kind = Kind(m_next++ % kKinds);
        if (Status s = trial(kind); !s.ok()) {
            m_failures.append(s.message());
            if (say)
                say(s.message());
        }
    }
}

// XDG_DATA_HOME points klcli's generic data folder at home, so it reads and writes
// settingsFile(home) instead of the shared KL.INI.
QProcessEnvironment CrashTrials::settingsEnvironment(const QString &home) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home);
    return environment;
}

QString CrashTrials::settingsFile(const QString &home) const
{
    return home + QStringLiteral("/Orvando Technologies/Cantora/KL.INI");
}

// Gives a home its own copy of the prepared KL.INI, wiping the home first.
Status CrashTrials::copySettingsHome(const QString &to) const
{
    QDir(to).removeRecursively();
    const QString file = settingsFile(to);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !QFile::copy(settingsFile(m_settingsHome), file))
        return failed(QStringLiteral("cannot copy the settings to %1").arg(to));
    return Status();
}

// Makes the two KL.INI files the Settings kind switches between: the first run writes every key,
// then one file gets ChurchName Before, the other ChurchName Restored and Restored=1, and the
// latter is backed up. Then one unkilled restore is timed and checked.
Status CrashTrials::prepareSettings()
{
    // A first run writes every key; then the two files get values of their own.
    m_settingsDataset = m_work + QStringLiteral("/settings-dataset");
    m_settingsHome = m_work + QStringLiteral("/settings-home");
    QDir().mkpath(m_settingsDataset);
    CliRun run = runCliWith({ settingsEnvironment(m_settingsHome), QString() },
        { QStringLiteral("open"), QStringLiteral("--dataset"), m_settingsDataset });
    if (run.exitCode != 0)
        return failed(QStringLiteral("making the settings file: %1").arg(describe(run)));
    // Both files get Marker=kept, so a trial must keep it whichever file wins.
    const auto edit = [this](const QString &home, const QString &church, bool restored) -> Status {
        IniFile ini;
        KL_TRY(ini.load(settingsFile(home)));
        ini.writeString(QStringLiteral("General"), QStringLiteral("ChurchName"), church);
        ini.writeString(kTrial, QStringLiteral("Marker"), QStringLiteral("kept"));
        if (restored)
            ini.writeString(kTrial, QStringLiteral("Restored"), QStringLiteral("1"));
        return ini.save(settingsFile(home), true);
    };
    KL_TRY(edit(m_settingsHome, kChurchBefore, false));

    const QString archiveHome = m_work + QStringLiteral("/settings-archive-home");
    KL_TRY(copySettingsHome(archiveHome));
    KL_TRY(edit(archiveHome, kChurchRestored, true));
    const QString archives = m_work + QStringLiteral("/settings-archive");
    QDir().mkpath(archives);
    run = runCliWith({ settingsEnvironment(archiveHome), QString() },
        { QStringLiteral("backup"), QStringLiteral("--dest"), archives, QStringLiteral("--settings") });
    // The archive path comes from standard output and must name an existing file.
    m_settingsArchive = run.out.trimmed();
    if (run.exitCode != 0 || !QFileInfo(m_settingsArchive).isFile())
        return failed(QStringLiteral("making the settings backup: %1").arg(describe(run)));

    // The restore alone, timed, and checked as a trial without kills.
    const QString dataset = m_work + QStringLiteral("/settings-whole");
    const QString home = dataset + QStringLiteral("-home");
    KL_TRY(copySettingsHome(home));
    QElapsedTimer timer;
    timer.start();
    run = runCliWith({ settingsEnvironment(home), QString() },
        { QStringLiteral("restore"), m_settingsArchive, QStringLiteral("--settings"),
            QStringLiteral("--yes") });
    m_durations[int(Kind::Settings)] = timer.elapsed();
    if (run.exitCode != 0)
        return failed(QStringLiteral("restore of the settings without a kill: %1").arg(describe(run)));
    // A default SettingsRun counts as nothing killed and no import, so the restore's values are
    // expected.
    if (Status s = checkSettings(home, dataset, SettingsRun()); !s.ok())
        return failed(QStringLiteral("restore of the settings without a kill: %1").arg(s.message()));
    QDir(home).removeRecursively();
    return Status();
}

// Starts an import, starts the settings restore at a random moment of it, and kills the import,
// the restore or neither; KL.INI must then be one whole file with every value a finished run
// wrote.
Status CrashTrials::settingsTrial(const QString &folder, Tally &tally, const QString &where)
{
    const QString home = folder + QStringLiteral("-home");
    KL_TRY(copySettingsHome(home));
    QProcess importer;
    QProcess restorer;
    for (QProcess *p : { &importer, &restorer }) {
        p->setProgram(klcliPath());
        p->setProcessEnvironment(settingsEnvironment(home));
    }
    importer.setArguments(command(Kind::Import, folder));
    restorer.setArguments({ QStringLiteral("restore"), m_settingsArchive, QStringLiteral("--settings"),
        QStringLiteral("--yes") });

    // The restore starts while the import runs; then one of them, or
    // neither, is killed at a random moment of its run.
    const qint64 importTime = m_durations[int(Kind::Import)];
    const qint64 restoreTime = m_durations[int(Kind::Settings)];
    const qint64 restoreAt = m_random.bounded(quint32(importTime) + 1);
    const quint32 victim = m_random.bounded(3u); // 0 the import, 1 the restore, 2 none
    // The import's kill falls within its timed run; the restore's falls within its run counted
    // from its start. With no victim killAt goes unused, since killSent starts true.
    const qint64 killAt = victim == 0 ? qint64(m_random.bounded(quint32(importTime) + 1))
                                      : restoreAt + m_random.bounded(quint32(restoreTime) + 1);
    const QString at
        = QStringLiteral("%1, restore after %2 ms, %3")
              .arg(where)
              .arg(restoreAt)
              .arg(victim == 2 ? QStringLiteral("no kill")
                               : QStringLiteral("%1 killed after %2 ms")
                                     .arg(victim == 0 ? QStringLiteral("import") : QStringLiteral("restore"))
                                     .arg(killAt));
    SettingsRun run;
    importer.start();
    if (!importer.waitForStarted())
        return failed(QStringLiteral("klcli does not start: %1").arg(importer.errorString()));
    QElapsedTimer clock;
    clock.start();
    bool restoreStarted = false;
    bool killSent = victim == 2;
    // Polls in 1 ms waits until the restore has started and both processes have stopped, so start
    // and kill times follow the clock.
    while (!restoreStarted || importer.state() != QProcess::NotRunning
        || restorer.state() != QProcess::NotRunning) {
        const qint64 now = clock.elapsed();
        if (!restoreStarted && now >= restoreAt) {
            // Recorded at the restore's start; checkSettings expects CurrentDataset only when the
            // import had already finished by then.
            run.importEndedFirst = importer.state() == QProcess::NotRunning;
            restorer.start();
            if (!restorer.waitForStarted())
                return failed(QStringLiteral("klcli does not start: %1").arg(restorer.errorString()));
            restoreStarted = true;
        }
        if (!killSent && now >= killAt) {
            QProcess &p = victim == 0 ? importer : restorer;
            // A process that already ended is not killed, so it later counts as finished.
            if (p.state() != QProcess::NotRunning)
                p.kill();
            killSent = true;
        }
        importer.waitForFinished(1);
        if (restoreStarted)
            restorer.waitForFinished(1);
    }
    run.importKilled = importer.exitStatus() == QProcess::CrashExit;
    run.restoreKilled = restorer.exitStatus() == QProcess::CrashExit;
    if (run.importKilled || run.restoreKilled)
        ++tally.kills;
    else
        ++tally.completed;
    // Each unkilled process must have exited 0; its first argument names the failing command.
    const std::pair<QProcess *, bool> ends[]
        = { { &importer, run.importKilled }, { &restorer, run.restoreKilled } };
    for (const auto &[p, killed] : ends)
        if (!killed && p->exitCode() != 0)
            return failed(QStringLiteral("%1: klcli %2 failed without a kill: %3")
                              .arg(at, p->arguments().constFirst(),
                                  QString::fromUtf8(p->readAllStandardError()).trimmed()));
    if (Status s = checkSettings(home, folder, run); !s.ok())
        return failed(QStringLiteral("%1: %2").arg(at, s.message()));
    QDir(home).removeRecursively();
    return Status();
}

// Counts every expected value in m_settingsFigures.checked and every missing one in lost, failing
// on the first kind of damage found.
Status CrashTrials::checkSettings(const QString &home, const QString &dataset, const SettingsRun &run)
{
    const QString path = settingsFile(home);
    if (!QFileInfo(path).isFile())
        return failed(QStringLiteral("KL.INI is gone"));
    IniFile ini;
    KL_TRY(ini.load(path));
    IniFile start;
    KL_TRY(start.load(settingsFile(m_settingsHome)));
    const QString general = QStringLiteral("General");
    const QString church = ini.readString(general, QStringLiteral("ChurchName"));
    const bool restoredFile = ini.readString(kTrial, QStringLiteral("Restored")) == QStringLiteral("1");

    // A whole file, one of the two, never a mix of both.
    for (const QString &section : start.sections())
        if (!ini.sectionExists(section))
            return failed(QStringLiteral("KL.INI lacks its section [%1]").arg(section));
    // ChurchName must be one of the two values and Restored=1 exactly when it is Restored;
    // ChurchName=Before with Restored=1 is a mix.
    if ((church != kChurchBefore && church != kChurchRestored) || restoredFile != (church == kChurchRestored))
        return failed(QStringLiteral("KL.INI mixes the two files: ChurchName=%1, Restored=%2")
                          .arg(church, restoredFile ? QStringLiteral("1") : QStringLiteral("0")));

    // Every setting a finished run wrote, and no later run changed.
    struct Expected
    {
        QString section, key, value;
    };
    QList<Expected> expected { { kTrial, QStringLiteral("Marker"), QStringLiteral("kept") } };
    // An unkilled restore's values must all be present, including the archive it restored from.
    if (!run.restoreKilled)
        expected += { { general, QStringLiteral("ChurchName"), kChurchRestored },
            { kTrial, QStringLiteral("Restored"), QStringLiteral("1") },
            { QStringLiteral("Backup"), QStringLiteral("RestoreName"), m_settingsArchive } };
    // Ended before the restore began: the restore read its dataset folder
    // and writes it back.
    if (run.importEndedFirst && !run.importKilled && !run.restoreKilled)
        expected += { general, QStringLiteral("CurrentDataset"), dataset };
    QStringList lost;
    for (const Expected &e : std::as_const(expected)) {
        ++m_settingsFigures.checked;
        const QString now = ini.readString(e.section, e.key);
        if (now != e.value)
            lost << QStringLiteral("[%1] %2=%3, not %4").arg(e.section, e.key, now, e.value);
    }
    // CurrentDataset may name this trial's folder or the folder the prepared file was made with,
    // nothing else.
    const QString current = ini.readString(general, QStringLiteral("CurrentDataset"));
    if (current != dataset && current != m_settingsDataset)
        lost << QStringLiteral("[General] CurrentDataset=%1, a folder neither run chose").arg(current);
    m_settingsFigures.lost += int(lost.size());
    if (!lost.isEmpty())
        return failed(QStringLiteral("settings lost: %1").arg(lost.join(QStringLiteral("; "))));
    return Status();
}
