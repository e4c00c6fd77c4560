#include "engine/filereplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

    const QLatin1String kJournalName(".replace-journal");
    const QLatin1String kOldFolder("old");
    const char *const kSideSuffixes[] = { "-journal", "-wal", "-shm" };

    std::function<void(int)> &stepHook()
    {
        static std::function<void(int)> hook;
        return hook;
    }

    QByteArray encoded(const QString &path) { return QFile::encodeName(path); }

    bool existsNoFollow(const QString &path)
    {
        struct stat st;
        return ::lstat(encoded(path).constData(), &st) == 0;
    }

    QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

    Error fileError(const QString &what, const QString &path)
    {
        return Error(Error::Code::File,
            what + QLatin1Char(' ') + QDir::toNativeSeparators(path) + QStringLiteral(": ") + errnoText());
    }

    void syncFolder(const QString &folder)
    {
        const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            (void)::fsync(fd);
            ::close(fd);
        }
    }

    // rename(2) replaces the directory entry itself: a link standing at to is
    // replaced, never followed.
    Status renameStep(int &step, const QString &from, const QString &to)
    {
        if (stepHook())
            stepHook()(++step);
        if (::rename(encoded(from).constData(), encoded(to).constData()) != 0)
            return fileError(
                QStringLiteral("Unable to rename ") + QDir::toNativeSeparators(from) + QStringLiteral(" to"),
                to);
        return Status();
    }

    QString cleanAbsolute(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

    // The folder a staging folder serves, from its name alone; empty when the
    // name is not one stagingFolder makes.
    QString servedFolder(const QString &staging)
    {
        static const QRegularExpression beside(QStringLiteral("^\\.(.+)\\.restore-[A-Za-z0-9]{6}$"));
        static const QRegularExpression inside(QStringLiteral("^\\.restore-[A-Za-z0-9]{6}$"));
        const QFileInfo info(cleanAbsolute(staging));
        const QString name = info.fileName();
        if (inside.match(name).hasMatch())
            return info.absolutePath();
        if (const auto m = beside.match(name); m.hasMatch())
            return QDir(info.absolutePath()).filePath(m.captured(1));
        return QString();
    }

    QStringList stagingFoldersOf(const QString &folder)
    {
        const QString clean = cleanAbsolute(folder);
        const QFileInfo info(clean);
        QStringList found;
        // Matched by servedFolder rather than a name filter, which would take
        // brackets in a folder's name for wildcards.
        const auto collect = [&](const QString &in) {
            const QFileInfoList entries = QDir(in).entryInfoList({ QStringLiteral(".*") },
                QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
            for (const QFileInfo &e : entries)
                if (servedFolder(e.absoluteFilePath()) == clean)
                    found.append(e.absoluteFilePath());
        };
        if (!info.fileName().isEmpty())
            collect(info.absolutePath());
        collect(clean);
        return found;
    }

    struct Journal
    {
        QStringList stagings; // the first holds the journal that counts
        struct Entry
        {
            int staging;
            QString name;
        };
        QList<Entry> swaps;
    };

    QByteArray journalText(const Journal &journal)
    {
        QJsonArray stagings;
        for (const QString &s : journal.stagings)
            stagings.append(s);
        QJsonArray swaps;
        for (const Journal::Entry &e : journal.swaps)
            swaps.append(
                QJsonObject { { QStringLiteral("staging"), e.staging }, { QStringLiteral("name"), e.name } });
        return QJsonDocument(
            QJsonObject { { QStringLiteral("stagings"), stagings }, { QStringLiteral("swaps"), swaps } })
            .toJson(QJsonDocument::Compact);
    }

    bool isPlainName(const QString &name)
    {
        return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
            && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && name != kJournalName
            && name != kOldFolder;
    }

    // A journal as read back: only staging folders of the program's own naming
    // and plain names, so that a planted file cannot move anything else.
    std::optional<Journal> readJournal(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
            return std::nullopt;
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        Journal journal;
        for (const QJsonValue &v : root.value(QStringLiteral("stagings")).toArray()) {
            const QString s = cleanAbsolute(v.toString());
            if (v.toString().isEmpty() || servedFolder(s).isEmpty())
                return std::nullopt;
            journal.stagings.append(s);
        }
        for (const QJsonValue &v : root.value(QStringLiteral("swaps")).toArray()) {
            const QJsonObject o = v.toObject();
            const int staging = o.value(QStringLiteral("staging")).toInt(-1);
            const QString name = o.value(QStringLiteral("name")).toString();
            if (staging < 0 || staging >= journal.stagings.size() || !isPlainName(name))
                return std::nullopt;
            journal.swaps.append({ staging, name });
        }
        if (journal.stagings.isEmpty())
            return std::nullopt;
        return journal;
    }

    Status writeJournal(int &step, const QString &staging, const QByteArray &text)
    {
        const QString path = QDir(staging).filePath(kJournalName);
        const QString part = path + QStringLiteral(".part");
        QFile file(part);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()
            || !file.flush() || ::fsync(file.handle()) != 0)
            return Error(Error::Code::File,
                QStringLiteral("Unable to write ") + QDir::toNativeSeparators(part) + QStringLiteral(": ")
                    + file.errorString());
        file.close();
        KL_TRY(renameStep(step, part, path));
        syncFolder(staging);
        return Status();
    }

    // One swap, done so that repeating it after a kill at any point finishes it.
    Status carryOut(int &step, const QString &staging, const QString &name)
    {
        const QString folder = servedFolder(staging);
        const QString staged = QDir(staging).filePath(name);
        if (!existsNoFollow(staged))
            return Status(); // already in place
        const QString target = QDir(folder).filePath(name);
        const QString oldFolder = QDir(staging).filePath(kOldFolder);
        if (!QDir().mkpath(oldFolder))
            return fileError(QStringLiteral("Unable to create"), oldFolder);
        const QString old = QDir(oldFolder).filePath(name);
        if (existsNoFollow(target) && !existsNoFollow(old))
            KL_TRY(renameStep(step, target, old));
        for (const char *suffix : kSideSuffixes) {
            const QString side = target + QLatin1String(suffix);
            if (existsNoFollow(side))
                KL_TRY(renameStep(step, side, old + QLatin1String(suffix)));
        }
        return renameStep(step, staged, target);
    }

    // Carries out a journal whose commit point (the journal in its first
    // staging folder) exists, then removes it and every staging folder.
    Status finish(int &step, const Journal &journal)
    {
        for (const Journal::Entry &e : journal.swaps)
            KL_TRY(carryOut(step, journal.stagings.at(e.staging), e.name));
        for (const QString &s : journal.stagings) {
            syncFolder(servedFolder(s));
            syncFolder(s);
        }
        if (stepHook())
            stepHook()(++step);
        const QString commitPoint = QDir(journal.stagings.first()).filePath(kJournalName);
        if (!QFile::remove(commitPoint) && existsNoFollow(commitPoint))
            return fileError(QStringLiteral("Unable to remove"), commitPoint);
        syncFolder(journal.stagings.first());
        for (const QString &s : journal.stagings)
            QDir(s).removeRecursively();
        return Status();
    }

    bool committed(const Journal &journal)
    {
        return existsNoFollow(QDir(journal.stagings.first()).filePath(kJournalName));
    }

} // namespace

FolderLock::~FolderLock() { release(); }

bool FolderLock::open(const QString &folder)
{
    if (m_fd < 0)
        m_fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return m_fd >= 0;
}

bool FolderLock::tryLockExclusive(const QString &folder)
{
    if (!open(folder))
        return false;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        release();
        return false;
    }
    return true;
}

bool FolderLock::lockShared(const QString &folder)
{
    if (!open(folder))
        return false;
    int rc = 0;
    while ((rc = ::flock(m_fd, LOCK_SH)) != 0 && errno == EINTR) { }
    if (rc != 0)
        release();
    return rc == 0;
}

void FolderLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

struct FileReplacement::Folder
{
    QString target;
    std::unique_ptr<QTemporaryDir> staging;
    FolderLock lock;
};

FileReplacement::FileReplacement() = default;

FileReplacement::~FileReplacement()
{
    // Locks go last: until the staging folders are gone nobody may take
    // them for litter of a killed run.
    for (auto &f : m_folders)
        if (f->staging && !m_committed)
            f->staging->remove();
}

Result<QString> FileReplacement::stagingFolder(const QString &targetFolder)
{
    const QString target = cleanAbsolute(targetFolder);
    for (const auto &f : m_folders)
        if (f->target == target)
            return f->staging->path();
    if (!QDir().mkpath(target))
        return Error(
            Error::Code::File, QStringLiteral("Unable to create ") + QDir::toNativeSeparators(target));
    // A replacement killed earlier is finished (or its litter removed)
    // before this one starts.
    KL_TRY(FinishInterruptedReplacement(target));
    auto folder = std::make_unique<Folder>();
    folder->target = target;
    if (!folder->lock.tryLockExclusive(target))
        return Error(Error::Code::Refused,
            QStringLiteral("Another restore into ") + QDir::toNativeSeparators(target)
                + QStringLiteral(" is running; try again when it has finished"));
    const QFileInfo info(target);
    folder->staging = std::make_unique<QTemporaryDir>(
        QDir(info.absolutePath())
            .filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".restore-XXXXXX")));
    // A folder whose parent cannot be written (the root of a drive) keeps
    // its own: still the same file system, and tables are read only from a
    // dataset folder's files, not its sub-folders.
    if (!folder->staging->isValid() || info.fileName().isEmpty())
        folder->staging
            = std::make_unique<QTemporaryDir>(QDir(target).filePath(QStringLiteral(".restore-XXXXXX")));
    if (!folder->staging->isValid())
        return Error(Error::Code::File,
            QStringLiteral("Unable to create a folder for the restore beside ")
                + QDir::toNativeSeparators(target) + QStringLiteral(": ") + folder->staging->errorString());
    // Once its journal is written a staging folder must outlive a failed
    // commit: the destructor decides, not QTemporaryDir.
    folder->staging->setAutoRemove(false);
    const QString path = cleanAbsolute(folder->staging->path());
    m_folders.push_back(std::move(folder));
    return path;
}

Status FileReplacement::commit(const QList<Swap> &swaps)
{
    Journal journal;
    for (const auto &f : m_folders)
        journal.stagings.append(cleanAbsolute(f->staging->path()));
    for (const Swap &swap : swaps) {
        const QString target = cleanAbsolute(swap.folder);
        int index = -1;
        for (int i = 0; i < int(m_folders.size()); ++i)
            if (m_folders[std::size_t(i)]->target == target)
                index = i;
        if (index < 0 || !isPlainName(swap.name)
            || !existsNoFollow(QDir(m_folders[std::size_t(index)]->staging->path()).filePath(swap.name)))
            return Error(Error::Code::Invalid, QStringLiteral("Nothing was staged for ") + swap.name);
        // Found now, a target that cannot be replaced changes nothing; found
        // half-way, it would stop every later opening.
        struct stat st;
        const QString path = QDir(target).filePath(swap.name);
        if (::lstat(encoded(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return Error(Error::Code::Refused,
                QDir::toNativeSeparators(path)
                    + QStringLiteral(" is a folder, not a file; nothing was replaced"));
        journal.swaps.append({ index, swap.name });
    }
    if (journal.stagings.isEmpty())
        return Status();
    for (const QString &s : journal.stagings)
        syncFolder(s);
    int step = 0;
    const QByteArray text = journalText(journal);
    // The journal in the first staging folder is the commit point; the
    // copies in the others, written before it, let a later start from any
    // of the folders find it.
    for (qsizetype i = journal.stagings.size() - 1; i >= 0; --i)
        KL_TRY(writeJournal(step, journal.stagings.at(i), text));
    m_committed = true;
    return finish(step, journal);
}

Status FinishInterruptedReplacement(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return Status();
    const QStringList stagings = stagingFoldersOf(folder);
    if (stagings.isEmpty())
        return Status();
    FolderLock lock;
    if (!lock.tryLockExclusive(cleanAbsolute(folder)))
        return Status(); // a replacement is running; it finishes itself
    for (const QString &staging : stagings) {
        if (!QFileInfo(staging).isDir())
            continue; // finished with an earlier journal
        const QString journalPath = QDir(staging).filePath(kJournalName);
        const auto journal = existsNoFollow(journalPath) ? readJournal(journalPath) : std::nullopt;
        if (!journal || !journal->stagings.contains(staging) || !committed(*journal)) {
            QDir(staging).removeRecursively();
            continue;
        }
        // The other folders of the replacement must not be in use either.
        std::vector<std::unique_ptr<FolderLock>> others;
        bool free = true;
        for (const QString &s : journal->stagings) {
            const QString served = servedFolder(s);
            if (served == cleanAbsolute(folder))
                continue;
            others.push_back(std::make_unique<FolderLock>());
            free = free && others.back()->tryLockExclusive(served);
        }
        if (!free)
            continue;
        int step = 0;
        if (Status s = finish(step, *journal); !s.ok())
            return Error(Error::Code::File,
                QStringLiteral("A restore into %1 was interrupted and could not be finished: %2")
                    .arg(QDir::toNativeSeparators(cleanAbsolute(folder)), s.message()));
    }
    return Status();
}

void setReplacementStepHook(std::function<void(int step)> hook) { stepHook() = std::move(hook); }

} // namespace engine
