#pragma once

#include "engine/result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace engine {

// Replaces files in one or more folders so that, also when the process is
// killed half-way, either every file is replaced or none is.
//
// The new files are first made in a staging folder beside each target
// folder (same file system; see stagingFolder). commit() then writes a small
// journal naming the swaps and renames the files in place; a commit cut short
// is finished by FinishInterruptedReplacement, which every Database::open and
// the reading of the settings run before they read anything. SQLite's side
// files of a replaced file ("-journal", "-wal", "-shm") are moved aside with
// the old file, so a stale journal is never played into the new one.
//
// While an object lives it holds a lock on each target folder, so that two
// replacements of one folder cannot run at once and no other process takes
// its staging folder for litter. What was staged is removed by the
// destructor unless committed.
class FileReplacement
{
    Q_DISABLE_COPY(FileReplacement)
public:
    FileReplacement();
    ~FileReplacement();

    // The staging folder of targetFolder (made, and the target folder
    // created and locked, at the first call): ".NAME.restore-XXXXXX" beside
    // it, or ".restore-XXXXXX" inside it when its parent cannot be written.
    // Files staged there under a name are what commit() puts in place.
    Result<QString> stagingFolder(const QString &targetFolder);

    struct Swap
    {
        QString folder; // a folder given to stagingFolder
        QString name; // the staged file's name, and the target's
    };
    // Puts the staged files in place, in the order given. A failure before
    // the journal is written changes nothing; one after it leaves the
    // replacement to be finished by the next FinishInterruptedReplacement.
    Status commit(const QList<Swap> &swaps);

private:
    struct Folder;
    std::vector<std::unique_ptr<Folder>> m_folders;
    bool m_committed = false;
};

// A lock on a folder (flock(2) on the folder itself), released by
// release(), the destructor, or the end of the process however it ends.
class FolderLock
{
    Q_DISABLE_COPY(FolderLock)
public:
    FolderLock() = default;
    ~FolderLock();
    // Takes the exclusive lock without waiting; false when another holds
    // any lock on the folder (also another FolderLock of this process).
    bool tryLockExclusive(const QString &folder);
    // Waits for a shared lock (a held exclusive one turns shared).
    bool lockShared(const QString &folder);
    void release();

private:
    bool open(const QString &folder);
    int m_fd = -1;
};

// Finishes a replacement in folder that a killed process left between its
// journal and its end, and removes staging folders of replacements that
// never reached their journal. Does nothing while another replacement of
// the folder is running. Fails only when a journal cannot be carried out;
// the message says so.
Status FinishInterruptedReplacement(const QString &folder);

// Writes a consistent copy of the table file source to dest (a new file)
// through SQLite's online backup: a transaction another connection has
// under way, or one a killed process left in a hot journal, is not in the
// copy (the journal is rolled back first, as any opening does). The copy
// stands alone, with no journal of its own.
Status copyTableFile(const QString &source, const QString &dest);

// For crash trials only: called with 1, 2, ... before each step of a commit
// that a kill may separate (every rename, every journal written or removed).
void setReplacementStepHook(std::function<void(int step)> hook);

} // namespace engine
