#include "core/exchange/backuparchive.h"

#include "core/shell/appglobals.h"
#include "core/shell/filewrite.h"
#include "core/shell/helpers.h"
#include "core/shell/inifile.h"
#include "core/shell/inifileupdate.h"
#include "core/shell/log.h"
#include "core/shell/messages.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetfiles.h"
#include "engine/database.h"
#include "engine/filereplace.h"
#include "engine/schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

const QLatin1String kIndexName("backup.ini");
const QLatin1String kDataSection("Data");
const QLatin1String kLocalSection("Local");
const QLatin1String kSharedSection("Shared");
// backup.ini lists a few dozen names; anything near this is not ours.
constexpr quint64 kIndexLimit = 1 << 20;
// A settings or version file is a few kilobytes.
constexpr quint64 kIniLimit = 16 << 20;

struct ZipDiscard
{
    void operator()(zip_t *za) const
    {
        if (za)
            zip_discard(za);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString zipErrorText(zip_t *za) { return QString::fromLocal8Bit(zip_strerror(za)); }

Error damagedArchive(const QString &path)
{
    return Error(Error::Code::Invalid,
        QStringLiteral("The backup file ") + path + QStringLiteral(" is not a valid zip file or is damaged"));
}

QString sizeText(quint64 bytes)
{
    return bytes >= (1 << 20) ? QStringLiteral("%1 MB").arg(bytes >> 20)
                              : QStringLiteral("%1 KB").arg(bytes >> 10);
}

Error refusedArchive(const QString &path, const QString &why)
{
    return Error(Error::Code::Refused,
        QStringLiteral("The backup file ") + path + QStringLiteral(" cannot be restored: ") + why
            + QStringLiteral(". Nothing was restored."));
}

// Hands libzip's fraction to the caller as whole percentages, each once.
struct ProgressState
{
    const BackupArchive::Progress *callback = nullptr;
    int last = -1;

    void report(int percent)
    {
        percent = qBound(0, percent, 100);
        if (percent > last && callback && *callback) {
            last = percent;
            (*callback)(percent);
        }
    }
};

void onZipProgress(zip_t *, double fraction, void *state)
{
    static_cast<ProgressState *>(state)->report(int(fraction * 100.0));
}

bool isTableFile(const QString &path) { return path.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive); }

// Hidden files a backup into folder leaves while it runs (the archive under
// its temporary name, libzip's own temporary file, the copies of the
// tables): ".KL" + 12 digits + ".zip." + anything.
bool isBackupLeftover(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.%1\\d{12}\\.zip\\..+$")
                                                .arg(QRegularExpression::escape(appGlobals().productPrefix)));
    return pattern.match(name).hasMatch();
}

// Removes what a killed backup left in folder. Only while no other backup
// writes there: it holds a shared lock on the folder for as long as it runs.
void removeBackupLeftovers(const QString &folder, engine::FolderLock &lock)
{
    if (!lock.tryLockExclusive(folder))
        return;
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
        if (!isBackupLeftover(e.fileName()))
            continue;
        if (e.isDir() && !e.isSymLink())
            QDir(e.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(e.absoluteFilePath());
    }
}

Status writeArchive(const QString &archivePath, const BackupArchive::Contents &contents,
    const BackupArchive::Progress &progress)
{
    QStringList files;
    IniFile index;
    const auto bareNames = [](const QStringList &paths) {
        QStringList names;
        for (const QString &path : paths)
            names.append(QFileInfo(path).fileName());
        return names;
    };
    if (contents.includeData) {
        files += contents.dataFiles;
        index.writeList(kDataSection, bareNames(contents.dataFiles));
    }
    if (contents.includeSettings) {
        files += contents.settingsFiles;
        index.writeList(kLocalSection, bareNames(contents.settingsFiles));
    }
    // backup.ini goes into the archive from memory: no file of it is left
    // in the settings folder whatever happens.
    const QByteArray indexText = index.toText().toUtf8();

    // libzip reads the files only when the archive is closed; a missing one
    // would then fail without its name.
    for (const QString &file : files) {
        if (!QFileInfo(file).isFile())
            return Error(Error::Code::NotFound,
                QStringLiteral("The file ") + file + QStringLiteral(" does not exist"));
    }

    const QFileInfo archiveInfo(archivePath);
    engine::FolderLock folderLock;
    removeBackupLeftovers(archiveInfo.absolutePath(), folderLock);
    (void)folderLock.lockShared(archiveInfo.absolutePath());

    // Tables go in as SQLite copies them: a consistent file even while a
    // write is under way or a killed one left its journal behind.
    std::unique_ptr<QTemporaryDir> copies;
    QStringList sources = files;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (!isTableFile(sources.at(i)))
            continue;
        if (!copies) {
            copies = std::make_unique<QTemporaryDir>(archiveInfo.absoluteDir().filePath(
                QLatin1Char('.') + archiveInfo.fileName() + QStringLiteral(".tables-XXXXXX")));
            if (!copies->isValid())
                return Error(Error::Code::File,
                    QStringLiteral("Unable to write the backup file ") + archivePath + QStringLiteral(": ")
                        + copies->errorString());
        }
        const QString copy = copies->filePath(QString::number(i) + QStringLiteral(".dat"));
        KL_TRY(engine::copyTableFile(sources.at(i), copy));
        sources[i] = copy;
    }

    ProgressState state { &progress };
    // The name is the program's own, so a link standing there is refused
    // rather than followed; the archive keeps the settings file, which holds
    // the mail password, so it is readable by its owner only.
    KL_TRY(WriteFileReplacing(
        archivePath,
        [&](const QString &partPath) -> Status {
            const auto failed = [&](const QString &why) {
                return Error(Error::Code::File,
                    QStringLiteral("Unable to write the backup file ") + archivePath + QStringLiteral(": ")
                        + why);
            };
            int errorCode = 0;
            ZipPtr za(
                zip_open(QFile::encodeName(partPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode));
            if (!za)
                return failed(zipErrorText(errorCode));
            const auto add = [&](const QString &name, zip_source_t *source, const QString &what) -> Status {
                if (!source)
                    return failed(what + QStringLiteral(": ") + zipErrorText(za.get()));
                if (zip_file_add(za.get(), name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
                    zip_source_free(source);
                    return failed(what + QStringLiteral(": ") + zipErrorText(za.get()));
                }
                return Status();
            };
            for (qsizetype i = 0; i < files.size(); ++i)
                KL_TRY(add(QFileInfo(files.at(i)).fileName(),
                    zip_source_file(za.get(), QFile::encodeName(sources.at(i)).constData(), 0, 0),
                    files.at(i)));
            KL_TRY(add(kIndexName,
                zip_source_buffer(za.get(), indexText.constData(), zip_uint64_t(indexText.size()), 0),
                kIndexName));
            zip_register_progress_callback_with_state(za.get(), 0.01, onZipProgress, nullptr, &state);
            if (zip_close(za.get()) != 0)
                return failed(zipErrorText(za.get()));
            (void)za.release();
            return Status();
        },
        LinkRule::Refuse, QFile::ReadOwner | QFile::WriteOwner));
    state.report(100);
    return Status();
}

quint16 le16(const QByteArray &b, qint64 at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 le32(const QByteArray &b, qint64 at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint64 le64(const QByteArray &b, qint64 at) { return qFromLittleEndian<quint64>(b.constData() + at); }

// The entry names exactly as the central directory stores them. libzip
// shows a NUL inside a name as a blank, which would hide it from the check.
Result<QList<QByteArray>> storedNames(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error(Error::Code::File,
            QStringLiteral("Unable to open the backup file ") + path + QStringLiteral(": ")
                + file.errorString());
    const qint64 size = file.size();
    const qint64 tailSize = qMin<qint64>(size, 22 + 0xFFFF);
    if (tailSize < 22 || !file.seek(size - tailSize))
        return damagedArchive(path);
    const QByteArray tail = file.read(tailSize);
    qint64 end = -1;
    for (qint64 i = tail.size() - 22; i >= 0 && end < 0; --i) {
        if (le32(tail, i) == 0x06054b50)
            end = i;
    }
    if (end < 0)
        return damagedArchive(path);
    quint64 count = le16(tail, end + 10);
    quint64 dirSize = le32(tail, end + 12);
    quint64 dirOffset = le32(tail, end + 16);
    // A Zip64 locator just before the end record: the Zip64 record holds
    // the true values, also where the end record's are not marked as
    // overflowing (some tools write both).
    const bool zip64 = end >= 20 && le32(tail, end - 20) == 0x07064b50;
    if (zip64 || count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF) {
        if (!zip64)
            return damagedArchive(path);
        const quint64 recordAt = le64(tail, end - 20 + 8);
        if (recordAt > quint64(size) || !file.seek(qint64(recordAt)))
            return damagedArchive(path);
        const QByteArray record = file.read(56);
        if (record.size() < 56 || le32(record, 0) != 0x06064b50)
            return damagedArchive(path);
        count = le64(record, 32);
        dirSize = le64(record, 40);
        dirOffset = le64(record, 48);
    } else {
        // Data in front of the archive (a self-extractor) shifts every offset.
        const qint64 endAt = size - tailSize + end;
        if (qint64(dirOffset + dirSize) > endAt)
            return damagedArchive(path);
        dirOffset += quint64(endAt - qint64(dirOffset + dirSize));
    }
    if (dirOffset > quint64(size) || dirSize > quint64(size) - dirOffset || !file.seek(qint64(dirOffset)))
        return damagedArchive(path);
    const QByteArray dir = file.read(qint64(dirSize));
    QList<QByteArray> names;
    qint64 at = 0;
    for (quint64 i = 0; i < count; ++i) {
        if (at + 46 > dir.size() || le32(dir, at) != 0x02014b50)
            return damagedArchive(path);
        const qint64 nameLength = le16(dir, at + 28);
        const qint64 next = at + 46 + nameLength + le16(dir, at + 30) + le16(dir, at + 32);
        if (next > dir.size())
            return damagedArchive(path);
        names.append(dir.mid(at + 46, nameLength));
        at = next;
    }
    return names;
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String(".."))
        && !name.contains(QChar(0));
}

// One archive open for reading, with its entry names checked.
struct OpenArchive
{
    ZipPtr za;
    QStringList names;
};

Result<OpenArchive> openArchive(const QString &path, bool checkNames)
{
    int errorCode = 0;
    OpenArchive archive;
    archive.za.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &errorCode));
    if (!archive.za)
        return Error(Error::Code::File,
            QStringLiteral("Unable to open the backup file ") + path + QStringLiteral(": ")
                + zipErrorText(errorCode));
    const zip_int64_t count = zip_get_num_entries(archive.za.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(archive.za.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name)
            return damagedArchive(path);
        archive.names.append(QString::fromUtf8(name));
    }
    if (!checkNames)
        return archive;

    auto stored = storedNames(path);
    if (!stored.ok())
        return stored.error();
    if (stored->size() != archive.names.size())
        return damagedArchive(path);
    for (qsizetype i = 0; i < archive.names.size(); ++i) {
        if (!isPlainFileName(archive.names.at(i)) || stored->at(i).contains('\0'))
            return refusedArchive(path,
                QStringLiteral("its entry \"") + archive.names.at(i)
                    + QStringLiteral("\" is not a plain file name"));
    }
    return archive;
}

// Writes one entry as the file path, counting what it writes against the
// limit: extraction stops as soon as the limit is passed, whatever the
// entry declared.
Status extractEntry(zip_t *za, zip_uint64_t index, const QString &name, const QString &path,
    ProgressState &progress, quint64 &done, quint64 total, quint64 limit, const QString &archivePath)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Error(Error::Code::File,
            QStringLiteral("Unable to write ") + path + QStringLiteral(": ") + file.errorString());
    zip_file_t *entry = zip_fopen_index(za, index, 0);
    if (!entry)
        return Error(Error::Code::File,
            QStringLiteral("Unable to read ") + name + QStringLiteral(" from the backup file: ")
                + zipErrorText(za));
    std::vector<char> buffer(1 << 16);
    zip_int64_t got = 0;
    while ((got = zip_fread(entry, buffer.data(), buffer.size())) > 0) {
        done += quint64(got);
        if (done > limit) {
            zip_fclose(entry);
            return refusedArchive(archivePath,
                QStringLiteral("its files are larger than a dataset can be (more than %1)")
                    .arg(sizeText(limit)));
        }
        if (file.write(buffer.data(), got) != got) {
            zip_fclose(entry);
            return Error(Error::Code::File,
                QStringLiteral("Unable to write ") + path + QStringLiteral(": ") + file.errorString());
        }
        progress.report(total ? int(qMin(done, total) * 100 / total) : 100);
    }
    if (got < 0) {
        // Also a damaged entry: libzip checks the CRC at the end.
        const QString why = QString::fromLocal8Bit(zip_file_strerror(entry));
        zip_fclose(entry);
        return Error(Error::Code::File,
            QStringLiteral("Unable to read ") + name + QStringLiteral(" from the backup file: ") + why);
    }
    zip_fclose(entry);
    if (!file.flush() || ::fsync(file.handle()) != 0)
        return Error(Error::Code::File,
            QStringLiteral("Unable to write ") + path + QStringLiteral(": ") + file.errorString());
    return Status();
}

// Which entry goes into which folder, in archive order.
struct Step
{
    zip_uint64_t index;
    QString folder;
    bool data;
};

QSet<QString> foldedSet(const QStringList &list)
{
    QSet<QString> set;
    set.reserve(list.size());
    for (const QString &item : list)
        set.insert(item.toCaseFolded());
    return set;
}

// The entries a restore takes: without an index every entry goes to the
// data folder; with one, the listed entries of the chosen groups.
std::vector<Step> planSteps(const QStringList &names, bool hasIndex, const QStringList &dataList,
    const QStringList &localList, const BackupArchive::RestoreOptions &options, const QString &settingsFolder)
{
    std::vector<Step> plan;
    const QSet<QString> data = foldedSet(dataList);
    const QSet<QString> local = foldedSet(localList);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!hasIndex) {
            if (options.restoreData && names.at(i) != kIndexName)
                plan.push_back({ zip_uint64_t(i), options.dataFolder, true });
            continue;
        }
        if (options.restoreData && data.contains(names.at(i).toCaseFolded()))
            plan.push_back({ zip_uint64_t(i), options.dataFolder, true });
    }
    if (hasIndex && options.restoreSettings) {
        for (qsizetype i = 0; i < names.size(); ++i)
            if (local.contains(names.at(i).toCaseFolded()))
                plan.push_back({ zip_uint64_t(i), settingsFolder, false });
    }
    return plan;
}

Status checkRestoreOptions(const BackupArchive::RestoreOptions &options)
{
    if (options.archivePath.isEmpty())
        return Error(Error::Code::Refused, QStringLiteral("You must specify a backup file name"));
    if (!QFileInfo(options.archivePath).isFile())
        return Error(Error::Code::NotFound, QStringLiteral("The backup file specified does not exist"));
    if (options.restoreData && options.dataFolder.trimmed().isEmpty())
        return Error(Error::Code::Refused,
            QStringLiteral("You must specify the location to restore the data files to"));
    return Status();
}

// Opens every table file of folder with the engine, as the dataset opening
// does, and runs SQLite's full integrity check on it (indexes included).
// Gives the first file that fails.
Status checkTableFiles(const QString &archivePath, const QString &folder, const QStringList &names)
{
    QStringList tables;
    for (const QString &name : names)
        if (isTableFile(name))
            tables.append(name);
    if (tables.isEmpty())
        return Status();
    const auto failed = [&](const QString &name, const QString &why) {
        return Error(Error::Code::Invalid,
            QStringLiteral("The backup file ") + archivePath
                + QStringLiteral(" cannot be restored: its file ") + name
                + QStringLiteral(" is not a usable table file (") + why
                + QStringLiteral("). Nothing was restored."));
    };
    engine::Database db;
    if (Status s = db.open(folder); !s.ok())
        return failed(tables.first(), s.message());
    for (const QString &name : std::as_const(tables)) {
        auto schema = db.attach(QFileInfo(name).completeBaseName());
        if (!schema.ok())
            return failed(name, schema.message());
        auto rows = db.query(QStringLiteral("PRAGMA %1.integrity_check").arg(engine::quoteIdent(*schema)));
        if (!rows.ok())
            return failed(name, rows.message());
        QStringList problems;
        for (const QVariantList &row : std::as_const(rows->rows))
            problems.append(row.value(0).toString());
        if (problems != QStringList { QStringLiteral("ok") })
            return failed(name, problems.mid(0, 3).join(QLatin1String("; ")));
    }
    db.close();
    return Status();
}

// backup.ini's lists, read from the archive in memory; a larger entry than
// kIndexLimit (declared or read) is refused. Only the three sections the
// program reads are kept, so that an index of many sections costs nothing.
struct Index
{
    bool present = false;
    QStringList data;
    QStringList local;
};

Result<Index> readIndex(zip_t *za, const QStringList &names, const QString &archivePath)
{
    Index index;
    const qsizetype at = names.indexOf(kIndexName);
    if (at < 0)
        return index;
    index.present = true;
    const auto tooLarge = [&] {
        return refusedArchive(
            archivePath, QStringLiteral("its backup.ini is larger than %1").arg(sizeText(kIndexLimit)));
    };
    zip_stat_t st;
    if (zip_stat_index(za, zip_uint64_t(at), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)
        && st.size > kIndexLimit)
        return tooLarge();
    zip_file_t *entry = zip_fopen_index(za, zip_uint64_t(at), 0);
    if (!entry)
        return damagedArchive(archivePath);
    QByteArray text;
    std::vector<char> buffer(1 << 14);
    zip_int64_t got = 0;
    while ((got = zip_fread(entry, buffer.data(), buffer.size())) > 0) {
        text.append(buffer.data(), got);
        if (quint64(text.size()) > kIndexLimit) {
            zip_fclose(entry);
            return tooLarge();
        }
    }
    zip_fclose(entry);
    if (got < 0)
        return damagedArchive(archivePath);
    QString kept;
    bool keep = false;
    const QString whole = QString::fromUtf8(text);
    for (QStringView line : QStringView(whole).split(QLatin1Char('\n'))) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            const QStringView name = trimmed.mid(1, trimmed.indexOf(QLatin1Char(']')) - 1).trimmed();
            keep = name.compare(kDataSection, Qt::CaseInsensitive) == 0
                || name.compare(kLocalSection, Qt::CaseInsensitive) == 0
                || name.compare(kSharedSection, Qt::CaseInsensitive) == 0;
        }
        if (keep) {
            kept += trimmed;
            kept += QLatin1Char('\n');
        }
    }
    IniFile ini;
    ini.parse(kept);
    index.data = ini.readList(kDataSection);
    index.local = ini.readList(kLocalSection) + ini.readList(kSharedSection);
    return index;
}

// Refuses, before anything is written, an archive whose chosen entries
// are not all files this program writes into that folder, would replace a
// folder, or are larger than a dataset can be.
Status checkPlan(zip_t *za, const QStringList &names, const std::vector<Step> &plan, bool hasIndex,
    const BackupArchive::RestoreOptions &options, quint64 &total)
{
    total = 0;
    // Without an index, an archive holding none of the program's files is
    // no backup of it, whatever it holds.
    if (!hasIndex && std::none_of(names.begin(), names.end(), [](const QString &name) {
            return IsDatasetFileName(name) || IsLocalFileName(name);
        }))
        return refusedArchive(options.archivePath, QStringLiteral("it is not a backup made by this program"));
    for (const Step &step : plan) {
        const QString &name = names.at(qsizetype(step.index));
        // An older archive put every entry into the dataset folder.
        const bool known = step.data ? IsDatasetFileName(name) || (!hasIndex && IsLocalFileName(name))
                                     : IsLocalFileName(name);
        if (!known)
            return refusedArchive(options.archivePath,
                QStringLiteral("its entry \"") + name
                    + QStringLiteral("\" is not a file this program writes"));
        const QString target = pathNoCase(step.folder, name);
        struct stat st;
        if (::lstat(QFile::encodeName(target).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return refusedArchive(options.archivePath,
                QStringLiteral("its entry \"") + name + QStringLiteral("\" would replace the folder ")
                    + target);
        zip_stat_t zs;
        if (zip_stat_index(za, step.index, 0, &zs) != 0 || !(zs.valid & ZIP_STAT_SIZE))
            return damagedArchive(options.archivePath);
        const quint64 limit = isTableFile(name) ? options.sizeLimit : kIniLimit;
        if (zs.size > limit || zs.size > options.sizeLimit - qMin(total, options.sizeLimit))
            return refusedArchive(options.archivePath,
                QStringLiteral("its files are larger than a dataset can be (more than %1)")
                    .arg(sizeText(isTableFile(name) ? options.sizeLimit : kIniLimit)));
        total += zs.size;
    }
    return Status();
}

// A backup.ini left in the settings folder by an interrupted run of an
// earlier version, in whatever case.
void removeStaleIndex(const QString &settingsFolder)
{
    if (const QString stale = findFileNoCase(settingsFolder, kIndexName); !stale.isEmpty())
        QFile::remove(stale);
}

} // namespace

QString BackupArchive::archiveName(const QDateTime &when)
{
    return appGlobals().productPrefix + when.toString(QStringLiteral("yyMMddhhmmss"))
        + QStringLiteral(".zip");
}

Status BackupArchive::write(const QString &archivePath, const Contents &contents, const Progress &progress)
{
    const QString folder = appGlobals().appDataFolder;
    if (!folder.isEmpty())
        removeStaleIndex(folder);
    return writeArchive(archivePath, contents, progress);
}

Result<QString> BackupArchive::backupToFolder(
    const QString &folder, const Contents &contents, const Progress &progress)
{
    if (folder.trimmed().isEmpty())
        return Error(Error::Code::Refused, QStringLiteral("You must specify a backup destination"));
    if (!QFileInfo(folder).isDir())
        return Error(Error::Code::NotFound,
            QStringLiteral("The backup destination ") + folder + QStringLiteral(" does not exist"));
    const QString path = QDir(folder).filePath(archiveName(QDateTime::currentDateTime()));
    KL_TRY(write(path, contents, progress));
    return path;
}

Result<QStringList> BackupArchive::entryNames(const QString &archivePath)
{
    auto archive = openArchive(archivePath, false);
    if (!archive.ok())
        return archive.error();
    return archive->names;
}

bool BackupArchive::hasIndex(const QString &archivePath)
{
    if (!QFileInfo(archivePath).isFile())
        return false;
    auto names = entryNames(archivePath);
    return names.ok() && names->contains(kIndexName, Qt::CaseSensitive);
}

Result<BackupArchive::Restored> BackupArchive::restore(
    const RestoreOptions &options, const Progress &progress)
{
    KL_TRY(checkRestoreOptions(options));
    const QString settingsFolder
        = options.settingsFolder.isEmpty() ? appGlobals().appDataFolder : options.settingsFolder;

    auto opened = openArchive(options.archivePath, true);
    if (!opened.ok())
        return opened.error();
    zip_t *za = opened->za.get();
    const QStringList &names = opened->names;

    Restored restored;
    ProgressState state { &progress };
    removeStaleIndex(settingsFolder);
    auto index = readIndex(za, names, options.archivePath);
    if (!index.ok())
        return index.error();
    restored.hasIndex = index->present;

    if (restored.hasIndex) {
        if (options.restoreData)
            LogMessage(QStringLiteral("Restoring data file to ") + options.dataFolder);
        if (options.restoreSettings)
            LogMessage(QStringLiteral("Restoring settings to ") + settingsFolder);
    }
    const std::vector<Step> plan
        = planSteps(names, restored.hasIndex, index->data, index->local, options, settingsFolder);
    quint64 total = 0;
    KL_TRY(checkPlan(za, names, plan, restored.hasIndex, options, total));
    if (!restored.hasIndex && !plan.empty() && !findFileNoCase(options.dataFolder, names.first()).isEmpty()
        && !ConfirmYesNo(
            QStringLiteral("There appears to be data files in the folder to which you are restoring. "
                           "Restoring will overwrite the data files that are there. "
                           "Are you sure you want to do this?")))
        return Error(Error::Code::Cancelled, QString());
    if (plan.empty()) {
        restored.information = QStringLiteral("No files were restored");
        return restored;
    }

    // Everything is extracted and checked before the first file is put in
    // place, and the files are then put in place all together: a damaged
    // archive, a file that is not a table, or a kill at any moment leaves
    // both folders wholly as they were or wholly restored.
    engine::FileReplacement replacement;
    QList<engine::FileReplacement::Swap> swaps;
    QMap<QString, QStringList> stagedNames; // by staging folder
    quint64 done = 0;
    for (const Step &step : plan) {
        auto staging = replacement.stagingFolder(step.folder);
        if (!staging.ok())
            return staging.error();
        const QString &name = names.at(qsizetype(step.index));
        // Staged under the name the target has, in whatever case.
        const QString target = pathNoCase(step.folder, name);
        const QString stagedName = QFileInfo(target).fileName();
        KL_TRY(extractEntry(za, step.index, name, QDir(*staging).filePath(stagedName), state, done, total,
            options.sizeLimit, options.archivePath));
        if (!stagedNames[*staging].contains(stagedName)) {
            // An entry named twice is put in place once; the later copy stands.
            stagedNames[*staging].append(stagedName);
            swaps.append({ step.folder, stagedName });
            (step.data ? restored.dataFiles : restored.settingsFiles).append(target);
        }
    }
    for (auto it = stagedNames.cbegin(); it != stagedNames.cend(); ++it)
        KL_TRY(checkTableFiles(options.archivePath, it.key(), it.value()));
    // Settings files are put in place under the lock their writers hold from
    // reading to writing, so a save at the same moment cannot put back what
    // it read before the restore.
    IniFileLock settingsLock;
    if (std::any_of(plan.begin(), plan.end(), [](const Step &step) { return !step.data; }))
        KL_TRY(settingsLock.lock(settingsFolder));
    KL_TRY(replacement.commit(swaps));
    state.report(100);
    return restored;
}

Result<QStringList> BackupArchive::targets(const RestoreOptions &options)
{
    KL_TRY(checkRestoreOptions(options));
    const QString settingsFolder
        = options.settingsFolder.isEmpty() ? appGlobals().appDataFolder : options.settingsFolder;
    auto opened = openArchive(options.archivePath, true);
    if (!opened.ok())
        return opened.error();
    const QStringList &names = opened->names;
    auto index = readIndex(opened->za.get(), names, options.archivePath);
    if (!index.ok())
        return index.error();
    const std::vector<Step> plan
        = planSteps(names, index->present, index->data, index->local, options, settingsFolder);
    quint64 total = 0;
    KL_TRY(checkPlan(opened->za.get(), names, plan, index->present, options, total));
    QStringList paths;
    QSet<QString> seen;
    for (const Step &step : plan) {
        const QString path = pathNoCase(step.folder, names.at(qsizetype(step.index)));
        if (!seen.contains(path)) {
            seen.insert(path);
            paths.append(path);
        }
    }
    return paths;
}

Status SilentBackup(const QString &archivePath, const QStringList &localFiles, const QStringList &dataFiles)
{
    const QString folder = QFileInfo(archivePath).absolutePath();
    if (!QDir().mkpath(folder))
        return Error(Error::Code::File, QStringLiteral("Unable to create ") + folder);
    BackupArchive::Contents contents;
    contents.includeData = true;
    contents.dataFiles = dataFiles;
    contents.includeSettings = true;
    contents.settingsFiles = localFiles;
    return BackupArchive::write(archivePath, contents);
}

void InstallSilentBackup()
{
    datasetSteps().silentBackup = &SilentBackup;
    if (const QString folder = appGlobals().appDataFolder; !folder.isEmpty())
        removeStaleIndex(folder);
}
