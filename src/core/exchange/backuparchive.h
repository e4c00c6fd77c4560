#pragma once

#include "engine/result.h"

#include <QString>
#include <QStringList>

#include <functional>

class QDateTime;

// Backup archives: one flat zip file (every entry under its bare file name)
// holding the dataset's files, the program's settings files and, last, the
// index "backup.ini" whose sections "Data" and "Local" (older archives also
// "Shared") list which entry goes where.
//
// Nothing here shows a window or touches settings(): the callers pass in
// what the user chose and store it afterwards. Errors come back with the
// message the windows show as it stands.
class BackupArchive
{
public:
    // Overall percentage, 0 to 100, rising.
    using Progress = std::function<void(int percent)>;

    // What a backup takes. A group that is not included gets no section in
    // backup.ini; an included group with no files gets "Count=0". Paths are
    // full paths of existing files.
    struct Contents
    {
        bool includeData = true;
        QStringList dataFiles;
        bool includeSettings = false;
        QStringList settingsFiles;
    };

    // The most a restore writes by default, all files together: far more
    // than a dataset and its settings take, far less than a disk holds.
    static constexpr quint64 kSizeLimit = quint64(1) << 30;

    // What a restore does. dataFolder receives the dataset's files (it is
    // created when missing; an empty one is refused when data files are to
    // be restored); settingsFolder (empty: the application data folder) the
    // settings files.
    struct RestoreOptions
    {
        QString archivePath;
        bool restoreData = true;
        QString dataFolder;
        bool restoreSettings = false;
        QString settingsFolder;
        quint64 sizeLimit = kSizeLimit;
    };

    struct Restored
    {
        bool hasIndex = false; // the archive has backup.ini (the newer layout)
        QStringList dataFiles; // full paths written, in archive order
        QStringList settingsFiles;
        // Set when nothing was restored: the window shows it as information.
        QString information;

        bool settingsRestored() const { return hasIndex && !settingsFiles.isEmpty(); }
    };

    // "KL" + yyMMddhhmmss + ".zip".
    static QString archiveName(const QDateTime &when);

    // Writes the archive to archivePath: the data files, then the settings
    // files, then backup.ini (made in memory). Table files (".dat") are
    // copied through SQLite first, so the archive holds a consistent table
    // even while a write is under way or a killed one left its journal. The
    // archive is written by WriteFileReplacing (filewrite.h) under a
    // temporary name and renamed at the end, so a failure leaves no archive
    // (and any earlier file of that name unchanged); anything but an
    // ordinary file at archivePath, a symbolic link included, is refused.
    // What a killed backup left in the archive's folder is removed first.
    static Status write(const QString &archivePath, const Contents &contents, const Progress &progress = {});

    // The backup command without its window: refuses an empty or missing
    // folder, then writes archiveName(now) into it. Returns the archive path.
    static Result<QString> backupToFolder(
        const QString &folder, const Contents &contents, const Progress &progress = {});

    // The entry names in archive order (as stored, not checked).
    static Result<QStringList> entryNames(const QString &archivePath);
    // Whether the archive exists and has an entry named exactly "backup.ini";
    // only then can program settings be restored from it.
    static bool hasIndex(const QString &archivePath);

    // Restores from an archive. Everything is checked before anything is
    // written: an entry name with a folder part, an absolute name, "..", a
    // backslash or a NUL, a chosen entry that is not a file this program
    // writes into that folder (see IsDatasetFileName, IsLocalFileName), one
    // that would replace a folder, sizes past options.sizeLimit (declared or
    // found while extracting), and an archive without backup.ini that holds
    // none of the program's files, each refuse the whole archive. The chosen
    // entries are extracted into a staging folder beside each target folder
    // and every table file among them passes SQLite's integrity check; then
    // engine::FileReplacement puts them all in place at once (stale SQLite
    // journals of the replaced tables are moved aside), so a failure or a
    // kill leaves both folders wholly as they were or wholly restored. An
    // archive without backup.ini asks through ConfirmYesNo before
    // overwriting; answering No gives Error::Code::Cancelled with an empty
    // message.
    static Result<Restored> restore(const RestoreOptions &options, const Progress &progress = {});

    // The full paths restore would write with these options (existing
    // files in whatever case they have), in archive order; nothing is
    // written. Refuses what restore refuses before it starts.
    static Result<QStringList> targets(const RestoreOptions &options);
};

// The silent backup made before an older dataset is upgraded: both groups,
// into archivePath (its folder is created when missing). Never asks or shows
// anything; the caller logs a failure.
Status SilentBackup(const QString &archivePath, const QStringList &localFiles, const QStringList &dataFiles);

// Installs SilentBackup as the dataset opening's silentBackup step, and
// removes a backup.ini an interrupted run of an earlier version left in the
// application data folder; called once at start-up.
void InstallSilentBackup();
