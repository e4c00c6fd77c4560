#include "core/shell/filewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

Status syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error(Error::Code::File, systemError(errno));
    const int rc = ::fsync(fd);
    const int code = errno;
    ::close(fd);
    if (rc != 0)
        return Error(Error::Code::File, systemError(code));
    return Status();
}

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
            return current;
        }
        if (S_ISREG(info.st_mode))
            return current;
        const QString shown = current == QFileInfo(path).absoluteFilePath()
            ? QStringLiteral("it is")
            : QStringLiteral("it leads to \"%1\", which is").arg(current);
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
    // the old file in one step. A long name is cut so the template still fits.
    const QFileInfo info(*target);
    QTemporaryFile temp(info.absoluteDir().filePath(
        QLatin1Char('.') + info.fileName().left(100) + QStringLiteral(".XXXXXX")));
    if (!temp.open())
        return cannotWrite(path, temp.errorString());
    const QString tempPath = temp.fileName();
    temp.close();
    const QByteArray tempName = QFile::encodeName(tempPath);

    KL_TRY(produce(tempPath));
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
    if (Status s = syncFile(tempPath); !s.ok())
        return cannotWrite(path, s.message());
    if (::rename(tempName.constData(), targetName.constData()) != 0)
        return cannotWrite(path, systemError(errno));
    temp.setAutoRemove(false);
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
