#pragma once

#include "core/shell/inifile.h"

#include "engine/result.h"

#include <QString>
#include <QStringList>

#include <functional>

// Settings files written by several processes at once (the program, klcli,
// a restore): each writer changes only what it means to change, on what the
// file holds at that moment.

// Carries into file what changed from before to after, two forms of one
// run's settings: a key whose value differs, or that before lacks, is
// written; a key or section that after lacks is removed. Keys that did not
// change keep whatever file holds, so a value another program wrote
// meanwhile stays. The list sections named in listSections (IniFile::readList)
// are taken whole from after when they differ at all, so a list never mixes
// the items of two runs.
void ApplyIniChanges(
    IniFile &file, const IniFile &before, const IniFile &after, const QStringList &listSections = {});
// Adds to file every key and section of other that it lacks; keys file
// holds stay as they are.
void AddMissingIniKeys(IniFile &file, const IniFile &other);

// An exclusive lock on the settings files of one folder (a lock file
// beside them), held from reading a settings file to writing it back, so
// that two processes changing the file at once each keep the other's
// change. The system drops the lock when its holder ends, also when it is
// killed. Released by the destructor.
class IniFileLock
{
public:
    IniFileLock() = default;
    ~IniFileLock();
    IniFileLock(const IniFileLock &) = delete;
    IniFileLock &operator=(const IniFileLock &) = delete;

    // Waits up to waitMs for another holder to finish; then, or when the
    // lock file cannot be made, an Error::File saying why.
    Status lock(const QString &folder, int waitMs = 10000);
    void unlock();
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Reads the file at path, lets change edit the content and writes it back,
// all under the lock of its folder, so that what another process wrote
// before is kept. change must depend on the content alone: it may run twice,
// first on a read without the lock, which is all when it changes nothing
// (content left as it was is not written). A file that cannot be read, an
// error from change or a failed write leaves the file as it was.
// ownerOnly: mode 0600.
Status UpdateIniFile(
    const QString &path, const std::function<Status(IniFile &)> &change, bool ownerOnly = true);
