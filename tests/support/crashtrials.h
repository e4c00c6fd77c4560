#pragma once

#include "engine/result.h"

#include <QMap>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <functional>

// Kills klcli with SIGKILL at random moments while it writes to a dataset
// (and a restore at each step of putting its files in place, in turn), then
// checks what the kill left: the dataset opens, every table file passes
// SQLite's integrity check (klcli check, on the engine's own connection),
// and the write is all there or not there at all. Used by
// tst_crashsafety (a few kills) and by scripts/crashtest (klcrashtest).
//
// Everything happens in a private home (HOME and the XDG folders of the
// calling process, which the caller points at a temporary folder): a base
// dataset is made once, and each trial works on a fresh copy of it.
class CrashTrials
{
public:
    // The writes that are killed.
    enum class Kind : int {
        Import = 0, // klcli import-csv of many songs: 0 or all of them are added
        Rebuild = 1, // klcli rebuild: every table keeps exactly its rows
        SetSave = 2, // klcli post of a set: the set and its journal row together or neither
        // klcli restore (data and settings) of a backup of the base dataset
        // over a changed copy: every table restored or every table as it was.
        Restore = 3, // killed at a random moment
        RestoreAtStep = 4, // killed at each step of putting the files in place, in turn
        // An import killed at random, then klcli backup and a restore of
        // that archive into a new folder: the archive holds the import whole
        // or not at all, also when the kill left a hot journal.
        BackupHotJournal = 5,
        // klcli import-csv and klcli restore --settings at once, either one
        // killed: KL.INI stays whole and keeps every setting a finished run wrote
        Settings = 6,
    };
    static constexpr int kKinds = 7;
    static QString kindName(Kind kind);

    struct Options
    {
        int baseSongs = 2000; // songs of the base dataset (what the rebuild rewrites)
        int importSongs = 20000; // rows of the file the import reads
        quint32 seed = 0; // 0: a random one (reported by seed())
    };

    struct Tally
    {
        int trials = 0;
        int kills = 0; // killed while still running
        int completed = 0; // ended before the kill came
        int restored = 0; // restores: the archive's tables found after the kill
        int unchanged = 0; // restores: the tables as they were
        int hotJournals = 0; // backups: kills that left a hot journal to back up
    };

    CrashTrials(const QString &workFolder, const Options &options);

    // Makes the base dataset and times one whole run of each write, so that
    // kills fall anywhere from the start of klcli to its end.
    Status prepare();
    // One trial of kind: copy, start, kill at a random moment, check. A
    // failure gives the reason and keeps the trial's folder for a look.
    Status trial(Kind kind);
    // trials trials, the kinds taken in turn; say receives one line per
    // failure as it happens.
    void run(int trials, const std::function<void(const QString &)> &say = {});

    quint32 seed() const { return m_seed; }
    const Tally &tally(Kind kind) const { return m_tallies[int(kind)]; }
    const QStringList &failures() const { return m_failures; }
    // Milliseconds one whole run of kind took in prepare().
    qint64 duration(Kind kind) const { return m_durations[int(kind)]; }
    // The steps of one restore at which RestoreAtStep kills (0 until known).
    int restoreSteps() const { return m_steps; }

    // What the Settings trials checked: settings a finished run wrote that
    // had to be in KL.INI afterwards, and those that were not.
    struct SettingsFigures
    {
        int checked = 0;
        int lost = 0;
    };
    const SettingsFigures &settingsFigures() const { return m_settingsFigures; }

private:
    struct Counts
    {
        int songs = -1;
        int sets = -1;
        int journal = -1;
    };

    Result<Counts> counts(const QString &folder) const;
    // Every row of every table file of folder, as klcli sql prints them,
    // sorted, one text per table.
    Result<QMap<QString, QString>> contents(const QString &folder) const;
    QStringList command(Kind kind, const QString &folder) const;
    // A fresh copy of the base dataset (or of from) in to.
    Status copyBase(const QString &to, const QString &from = QString()) const;
    Status check(Kind kind, const QString &folder, bool killed);
    Status checkRestore(Kind kind, const QString &folder, bool killed);
    Status backupAndRestore(const QString &folder, bool killed);
    QStringList restoreCommand(const QString &folder) const;

    // The Settings kind: a home of its own per trial (XDG_DATA_HOME), so the
    // other kinds' settings stay as prepared.
    Status prepareSettings();
    QProcessEnvironment settingsEnvironment(const QString &home) const;
    QString settingsFile(const QString &home) const;
    Status copySettingsHome(const QString &to) const;
    Status settingsTrial(const QString &folder, Tally &tally, const QString &where);
    struct SettingsRun
    {
        bool importKilled = false;
        bool restoreKilled = false;
        bool importEndedFirst = false; // before the restore started
    };
    Status checkSettings(const QString &home, const QString &dataset, const SettingsRun &run);

    QString m_work;
    QString m_base;
    QString m_importFile;
    Options m_options;
    quint32 m_seed = 0;
    QRandomGenerator m_random;
    Counts m_baseCounts;
    QMap<QString, QString> m_baseContents;
    QString m_changed; // the base with a set and a song more: what a restore replaces
    QMap<QString, QString> m_changedContents;
    QString m_archive; // a backup of the base dataset and the settings
    int m_nextStep = 1; // the step the next RestoreAtStep trial is killed at
    int m_steps = 0; // the steps of one restore, once a trial has passed them all
    QString m_filtersContents;
    qint64 m_durations[kKinds] = {};
    Tally m_tallies[kKinds];
    QString m_settingsHome; // the settings every trial starts from
    QString m_settingsArchive; // a settings backup of other values
    QString m_settingsDataset; // the dataset both settings files name
    SettingsFigures m_settingsFigures;
    QStringList m_failures;
    int m_next = 0;
};
