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

    // What a restore does. dataFolder receives the dataset's files (it is
    // created when missing; an empty one is refused when data files are to
    // be restored); settingsFolder (empty: the application data folder) the
    // settings files and, for the time of the restore, backup.ini.
    struct RestoreOptions
    {
        QString archivePath;
        bool restoreData = true;
        QString dataFolder;
        bool restoreSettings = false;
        QString settingsFolder;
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
    // files, then backup.ini. backup.ini is made in the application data
    // folder and deleted afterwards, also after a failure. The archive is
    // written by WriteFileReplacing (filewrite.h) under a temporary name and
    // renamed at the end, so a failure leaves no archive (and any earlier
    // file of that name unchanged); anything but an ordinary file at
    // archivePath, a symbolic link included, is refused.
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

    // Restores from an archive. Every entry name is checked before anything
    // is written: one with a folder part, an absolute name, "..", a
    // backslash or a NUL refuses the whole archive. The chosen entries are
    // first extracted into a temporary folder beside each target folder and
    // every table file (".dat") among them is opened with the engine and
    // checked; only when all of them pass are they renamed over the old
    // files. A damaged archive or a file that is not a table therefore
    // leaves the target folders as they were, and the message names the
    // file. An archive without
    // backup.ini asks through ConfirmYesNo before overwriting; answering No
    // gives Error::Code::Cancelled with an empty message.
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

// Installs SilentBackup as the dataset opening's silentBackup step; called
// once at start-up.
void InstallSilentBackup();
