#include "core/shell/filewrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// More links than this on the way to one file is a loop, as the kernel counts.
constexpr int kMaxLinks = 40;

Error cannotWrite(const QString &path, const QString &why)
{
    return Error(Error::Code::File, QStringLiteral("Cannot write file \"%1\": %2").arg(path, why));
}

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

QString kindText(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("something special");
}

// The path a link points to, relative targets taken from the link's folder.
Result<QString> readLink(const QString &link)
{
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buffer.data(), size_t(buffer.size()));
    if (n < 0)
        return cannotWrite(link, systemError(errno));
    if (n >= buffer.size())
        return cannotWrite(link, QStringLiteral("the symbolic link's target is too long"));
    const QString target = QFile::decodeName(buffer.left(n));
    return QFileInfo(link).absoluteDir().absoluteFilePath(target);
}

// How a message names what stands at current, reached from path.
QString shownAs(const QString &path, const QString &current)
{
    return current == QFileInfo(path).absoluteFilePath()
        ? QStringLiteral("it is")
        : QStringLiteral("it leads to \"%1\", which is").arg(current);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file the running user may not write. The superuser may write any file,
// so for it a file is read-only when nobody may write it.
bool isReadOnly(const QString &path, const struct stat &info)
{
    if (::geteuid() == 0)
        return (info.st_mode & 0222) == 0;
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) != 0;
}

QMutex &protectionMutex()
{
    static QMutex mutex;
    return mutex;
}

QStringList &protectedFolders()
{
    static QStringList folders;
    return folders;
}

// A name the table engine takes for a table file, or SQLite for one's journal.
bool isTableFileName(const QString &name)
{
    for (const char *suffix : { ".dat", ".dat-journal", ".dat-wal", ".dat-shm" })
        if (name.endsWith(QLatin1StringView(suffix), Qt::CaseInsensitive))
            return true;
    return false;
}

// Folders are compared as the file system sees them, so another spelling
// of the path or a link to the folder is the same folder.
bool isInProtectedFolder(const QString &target)
{
    const QFileInfo info(target);
    if (!isTableFileName(info.fileName()))
        return false;
    struct stat folder;
    if (::stat(QFile::encodeName(info.absolutePath()).constData(), &folder) != 0)
        return false;
    QMutexLocker lock(&protectionMutex());
    for (const QString &path : std::as_const(protectedFolders())) {
        struct stat other;
        if (::stat(QFile::encodeName(path).constData(), &other) == 0 && sameFile(folder, other))
            return true;
    }
    return false;
}

// The temporary file of a write is PREFIX + six letters or digits.
constexpr int kSuffixLength = 6;
constexpr char kSuffixLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// A leftover unchanged for this long, and not locked, belongs to no running write.
constexpr qint64 kStaleSeconds = 60;

QByteArray temporaryPrefix(const QFileInfo &target)
{
    return QFile::encodeName(QLatin1Char('.') + target.fileName().left(100) + QLatin1Char('.'));
}

bool isTemporaryName(const char *name, const QByteArray &prefix)
{
    if (std::strncmp(name, prefix.constData(), size_t(prefix.size())) != 0)
        return false;
    const char *suffix = name + prefix.size();
    if (std::strlen(suffix) != kSuffixLength)
        return false;
    for (const char *c = suffix; *c; ++c)
        if (!std::strchr(kSuffixLetters, *c))
            return false;
    return true;
}

// Removes what killed writes to the same target left in folder (see the
// header for which files count). Anything in doubt is left alone.
void removeLeftovers(const QString &folder, const QByteArray &prefix)
{
    const QByteArray folderName = QFile::encodeName(folder);
    DIR *dir = ::opendir(folderName.constData());
    if (!dir)
        return;
    QList<QByteArray> candidates;
    while (const dirent *entry = ::readdir(dir))
        if (isTemporaryName(entry->d_name, prefix))
            candidates.append(folderName + '/' + entry->d_name);
    ::closedir(dir);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QByteArray &path : std::as_const(candidates)) {
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        struct stat atPath;
        const bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
            && now - qint64(info.st_mtime) >= kStaleSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        // Still the file examined, not one put there since.
        if (stale && ::lstat(path.constData(), &atPath) == 0 && sameFile(info, atPath))
            ::unlink(path.constData());
        ::close(fd);
    }
}

// The temporary file of one write, locked while the write runs so that a
// write to the same target in another process never takes it for a
// leftover. Removed again unless kept.
class LockedTemporary
{
public:
    LockedTemporary() = default;
    ~LockedTemporary()
    {
        if (m_fd < 0)
            return;
        if (!m_kept)
            ::unlink(m_name.constData());
        ::close(m_fd);
    }
    Q_DISABLE_COPY(LockedTemporary)

    Status create(const QString &folder, const QByteArray &prefix)
    {
        const QByteArray folderName = QFile::encodeName(folder) + '/';
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray name = folderName + prefix;
            for (int i = 0; i < kSuffixLength; ++i)
                name += kSuffixLetters[QRandomGenerator::system()->bounded(int(sizeof kSuffixLetters) - 1)];
            const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                return Error(Error::Code::File, systemError(errno));
            }
            m_fd = fd;
            m_name = name;
            // Another write's clean-up may have taken the new file for a
            // leftover before the lock: then it is gone, and a new name is tried.
            if (::flock(fd, LOCK_EX) == 0 && isLockedAtThePath())
                return Status();
            ::close(fd);
            m_fd = -1;
        }
        return Error(Error::Code::File, QStringLiteral("no temporary file could be made beside it"));
    }

    // A producer may have put a new file at the path (a library that writes
    // its own temporary file and renames it): the lock moves to that one.
    Status relock()
    {
        if (isLockedAtThePath())
            return Status();
        if (!lockWhatIsAtThePath())
            return Error(Error::Code::File, systemError(errno));
        return Status();
    }

    int handle() const { return m_fd; }
    const QByteArray &name() const { return m_name; }
    QString path() const { return QFile::decodeName(m_name); }
    void keep() { m_kept = true; }

private:
    bool isLockedAtThePath() const
    {
        struct stat locked;
        struct stat there;
        return ::fstat(m_fd, &locked) == 0 && ::lstat(m_name.constData(), &there) == 0
            && sameFile(locked, there);
    }

    bool lockWhatIsAtThePath()
    {
        const int fd = ::open(m_name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        // Blocking: another write's clean-up holds a lock only for a moment.
        if (::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            return false;
        }
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
        return true;
    }

    QByteArray m_name;
    int m_fd = -1;
    bool m_kept = false;
};

} // namespace

Result<QString> ResolveWriteTarget(const QString &path, LinkRule links)
{
    if (path.trimmed().isEmpty())
        return Error(Error::Code::File, QStringLiteral("No file name given"));
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0;; ++hops) {
        struct stat info;
        if (::lstat(QFile::encodeName(current).constData(), &info) != 0) {
            const int code = errno;
            if (code != ENOENT)
                return cannotWrite(path, systemError(code));
            const QString folder = QFileInfo(current).absolutePath();
            if (!QFileInfo(folder).isDir())
                return cannotWrite(path, QStringLiteral("the folder \"%1\" does not exist").arg(folder));
            break;
        }
        if (S_ISREG(info.st_mode)) {
            if (isReadOnly(current, info))
                return cannotWrite(path, QStringLiteral("%1 read-only").arg(shownAs(path, current)));
            break;
        }
        const QString shown = shownAs(path, current);
        if (!S_ISLNK(info.st_mode))
            return cannotWrite(
                path, QStringLiteral("%1 %2, not an ordinary file").arg(shown, kindText(info.st_mode)));
        if (links == LinkRule::Refuse)
            return cannotWrite(path, QStringLiteral("%1 a symbolic link, not an ordinary file").arg(shown));
        if (info.st_uid != ::geteuid() && info.st_uid != 0)
            return cannotWrite(
                path, QStringLiteral("%1 a symbolic link belonging to another user").arg(shown));
        if (hops >= kMaxLinks)
            return cannotWrite(path, QStringLiteral("too many symbolic links"));
        auto next = readLink(current);
        if (!next)
            return next.error();
        current = *next;
    }
    if (isInProtectedFolder(current))
        return cannotWrite(path, QStringLiteral("the open dataset keeps its tables under such names there"));
    return current;
}

void ProtectTableFolder(const QString &folder)
{
    QMutexLocker lock(&protectionMutex());
    protectedFolders().append(QFileInfo(folder).absoluteFilePath());
}

void UnprotectTableFolder(const QString &folder)
{
    QMutexLocker lock(&protectionMutex());
    protectedFolders().removeOne(QFileInfo(folder).absoluteFilePath());
}

Status WriteFileReplacing(
    const QString &path, const FileProducer &produce, LinkRule links, QFileDevice::Permissions permissions)
{
    auto target = ResolveWriteTarget(path, links);
    if (!target)
        return target.error();
    const QByteArray targetName = QFile::encodeName(*target);
    struct stat old;
    const bool replacing = ::stat(targetName.constData(), &old) == 0;

    // Beside the target, so the rename stays on one file system and replaces
    // the old file in one step.
    const QFileInfo info(*target);
    const QByteArray prefix = temporaryPrefix(info);
    removeLeftovers(info.absolutePath(), prefix);
    LockedTemporary temp;
    if (Status made = temp.create(info.absolutePath(), prefix); !made.ok())
        return cannotWrite(path, made.message());
    const QString tempPath = temp.path();
    const QByteArray &tempName = temp.name();

    KL_TRY(produce(tempPath));
    if (Status s = temp.relock(); !s.ok())
        return cannotWrite(path, s.message());
    bool modeSet = false;
    if (permissions)
        modeSet = QFile::setPermissions(tempPath, permissions);
    else
        modeSet = ::chmod(tempName.constData(), replacing ? (old.st_mode & 07777) : 0644) == 0;
    if (!modeSet)
        return cannotWrite(path, systemError(errno));
    if (replacing && ::geteuid() == 0 && old.st_uid != 0
        && ::chown(tempName.constData(), old.st_uid, old.st_gid) != 0)
        return cannotWrite(path, systemError(errno));
    if (::fsync(temp.handle()) != 0)
        return cannotWrite(path, systemError(errno));
    if (::rename(tempName.constData(), targetName.constData()) != 0)
        return cannotWrite(path, systemError(errno));
    temp.keep();
    return Status();
}

Status WriteFileReplacing(
    const QString &path, const QByteArray &bytes, LinkRule links, QFileDevice::Permissions permissions)
{
    return WriteFileReplacing(
        path,
        [&](const QString &temporaryPath) -> Status {
            QFile file(temporaryPath);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
                || !file.flush())
                return cannotWrite(path, file.errorString());
            return Status();
        },
        links, permissions);
}

Status CopyFileReplacing(const QString &from, const QString &path, LinkRule links)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return Error(
            Error::Code::File, QStringLiteral("Cannot read file \"%1\": %2").arg(from, in.errorString()));
    return WriteFileReplacing(
        path,
        [&](const QString &temporaryPath) -> Status {
            QFile out(temporaryPath);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return cannotWrite(path, out.errorString());
            while (!in.atEnd()) {
                const QByteArray chunk = in.read(1 << 20);
                if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
                    return Error(Error::Code::File,
                        QStringLiteral("Cannot read file \"%1\": %2").arg(from, in.errorString()));
                if (out.write(chunk) != chunk.size())
                    return cannotWrite(path, out.errorString());
            }
            if (!out.flush())
                return cannotWrite(path, out.errorString());
            return Status();
        },
        links);
}
