/*
 * Merges setting changes into an INI file and keeps processes from overwriting each other.
 * UpdateIniFile loads the file and runs the change callback. Only when the text then differs does
 * it take an IniFileLock on the file's folder, load again, rerun the callback and save.
 * ApplyIniChanges turns a before/after pair into writes and deletes on a third IniFile, and
 * AddMissingIniKeys only fills gaps. The lock is a flock on a lock file, held through a descriptor
 * that unlock or the destructor closes.
 */
#include "core/shell/inifileupdate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The keys of a section with their values, by folded name.
QHash<QString, QString> valuesOf(const IniFile &ini, const QString &section)
{
    // Keys are stored case-folded, so "Size" in one form matches "size" in the other, and the
    // lookups below compare without regard to case.
    QHash<QString, QString> values;
    for (const QString &key : ini.keys(section))
        values.insert(key.toCaseFolded(), ini.readString(section, key));
    return values;
}

} // namespace

void ApplyIniChanges(
    IniFile &file, const IniFile &before, const IniFile &after, const QStringList &listSections)
{
    for (const QString &section : after.sections()) {
        if (listSections.contains(section, Qt::CaseInsensitive)) {
            const QStringList items = after.readList(section);
            // A list section is written when it is new or when any item or the item order differs;
            // otherwise the file's current list stays.
            if (!before.sectionExists(section) || before.readList(section) != items)
                file.writeList(section, items);
            continue;
        }
        const QHash<QString, QString> old = valuesOf(before, section);
        for (const QString &key : after.keys(section)) {
            const QString value = after.readString(section, key);
            const auto was = old.constFind(key.toCaseFolded());
            // Only a key that is missing from before, or whose value changed, is written, so an
            // untouched key keeps another process's value.
            if (was == old.cend() || *was != value)
                file.writeString(section, key, value);
        }
    }
    // The second pass removes what after dropped: whole sections first, then single keys.
    for (const QString &section : before.sections()) {
        if (!after.sectionExists(section)) {
            file.eraseSection(section);
            continue;
        }
        // List sections were already replaced whole in the first pass, so their keys are not
        // deleted one by one.
        if (listSections.contains(section, Qt::CaseInsensitive))
            continue;
        const QHash<QString, QString> kept = valuesOf(after, section);
        for (const QString &key : before.keys(section))
            if (!kept.contains(key.toCaseFolded()))
                file.deleteKey(section, key);
    }
}

void AddMissingIniKeys(IniFile &file, const IniFile &other)
{
    for (const QString &section : other.sections()) {
        for (const QString &key : other.keys(section))
            if (!file.valueExists(section, key))
                file.writeString(section, key, other.readString(section, key));
    }
}

IniFileLock::~IniFileLock() { unlock(); }

Status IniFileLock::lock(const QString &folder, int waitMs)
{
    unlock();
    const QString path = QDir(folder).filePath(QStringLiteral(".settings.lock"));
    const QByteArray name = QFile::encodeName(path);
    const auto failed = [&path](int error) {
        return Error(Error::Code::File,
            QStringLiteral("Unable to lock ") + path + QStringLiteral(": ")
                + QString::fromLocal8Bit(std::strerror(error)));
    };
    // Never through a link: the lock file is the program's own.
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // When the lock file cannot be opened for writing, it is opened read-only instead; flock works
    // on such a descriptor too.
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return failed(errno);
    const QDeadlineTimer deadline(waitMs);
    // The lock is tried without blocking and polled every 10 ms; with the default 10000 ms that is
    // about a thousand tries before giving up.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // An interrupted call is retried at once, without checking the deadline.
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK) {
            ::close(fd);
            return failed(error);
        }
        if (deadline.hasExpired()) {
            ::close(fd);
            return Error(Error::Code::File,
                QStringLiteral("The settings in %1 are being written by another copy of the program. "
                               "Try again in a moment.")
                    .arg(QDir::toNativeSeparators(folder)));
        }
        QThread::msleep(10);
    }
    // The descriptor is kept only on success, and closing it is what releases the lock.
    m_fd = fd;
    return {};
}

void IniFileLock::unlock()
{
    if (m_fd < 0)
        return;
    // Closing drops the lock.
    ::close(m_fd);
    // -1 marks the object as unlocked, so a second unlock, or the destructor after unlock, does
    // nothing.
    m_fd = -1;
}

Status UpdateIniFile(const QString &path, const std::function<Status(IniFile &)> &change, bool ownerOnly)
{
    // A change that changes nothing needs neither the lock nor a write, so a
    // file on read-only media is read without a fuss.
    IniFile ini;
    KL_TRY(ini.load(path));
    QString before = ini.toText();
    KL_TRY(change(ini));
    // Returning here skips the lock entirely when the callback left the text as it was.
    if (ini.toText() == before)
        return {};

    IniFileLock lock;
    KL_TRY(lock.lock(QFileInfo(path).absolutePath()));
    // Read again under the lock: what another process wrote since is kept.
    KL_TRY(ini.load(path));
    // The baseline is taken again from the fresh load, so the comparison below judges the change
    // against the file's present content.
    before = ini.toText();
    KL_TRY(change(ini));
    if (ini.toText() == before)
        return {};
    return ini.save(path, ownerOnly);
}
