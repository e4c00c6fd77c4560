#include "core/exchange/backuparchive.h"

#include "core/shell/appglobals.h"
#include "core/shell/filewrite.h"
#include "core/shell/helpers.h"
#include "core/shell/inifile.h"
#include "core/shell/inifileupdate.h"
#include "core/shell/log.h"
#include "core/shell/messages.h"
#include "core/storage/dataset.h"
#include "engine/database.h"
#include "engine/schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtEndian>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>
#include <zip.h>

namespace {

const QLatin1String kIndexName("backup.ini");
const QLatin1String kDataSection("Data");
const QLatin1String kLocalSection("Local");
const QLatin1String kSharedSection("Shared");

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

// Replaces target by source in one step. rename() swaps the directory entry
// itself, so a symbolic link standing at target is replaced, never followed.
Status renameOver(const QString &source, const QString &target)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(source).toStdString()),
        std::filesystem::path(QFile::encodeName(target).toStdString()), ec);
    if (ec)
        return Error(Error::Code::File,
            QStringLiteral("Unable to write ") + target + QStringLiteral(": ")
                + QString::fromLocal8Bit(ec.message().c_str()));
    return Status();
}

Status writeArchive(const QString &archivePath, const QString &indexPath,
    const BackupArchive::Contents &contents, const BackupArchive::Progress &progress)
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
    if (Status s = index.save(indexPath); !s.ok())
        return Error(Error::Code::File,
            QStringLiteral("Unable to write ") + indexPath + QStringLiteral(": ") + s.message());
    files.append(indexPath);

    // libzip reads the files only when the archive is closed; a missing one
    // would then fail without its name.
    for (const QString &file : files) {
        if (!QFileInfo(file).isFile())
            return Error(Error::Code::NotFound,
                QStringLiteral("The file ") + file + QStringLiteral(" does not exist"));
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
            for (const QString &file : files) {
                zip_source_t *source = zip_source_file(za.get(), QFile::encodeName(file).constData(), 0, 0);
                if (!source)
                    return failed(file + QStringLiteral(": ") + zipErrorText(za.get()));
                const QByteArray name = QFileInfo(file).fileName().toUtf8();
                if (zip_file_add(za.get(), name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
                    zip_source_free(source);
                    return failed(file + QStringLiteral(": ") + zipErrorText(za.get()));
                }
            }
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
    if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF) {
        if (end < 20 || le32(tail, end - 20) != 0x07064b50)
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
            return Error(Error::Code::Refused,
                QStringLiteral("The backup file ") + path
                    + QStringLiteral(" cannot be restored: its entry \"") + archive.names.at(i)
                    + QStringLiteral("\" is not a plain file name. Nothing was restored."));
    }
    return archive;
}

// Writes one entry into folder, over an existing file of that name in any
// letter case, through a temporary file beside it.
Status extractEntry(zip_t *za, zip_uint64_t index, const QString &name, const QString &folder,
    ProgressState &progress, quint64 &done, quint64 total, QString *writtenPath = nullptr)
{
    const QString target = pathNoCase(folder, name);
    QTemporaryFile temp(QDir(folder).filePath(QLatin1Char('.') + name + QStringLiteral(".XXXXXX")));
    if (!temp.open())
        return Error(Error::Code::File,
            QStringLiteral("Unable to write ") + target + QStringLiteral(": ") + temp.errorString());
    zip_file_t *entry = zip_fopen_index(za, index, 0);
    if (!entry)
        return Error(Error::Code::File,
            QStringLiteral("Unable to read ") + name + QStringLiteral(" from the backup file: ")
                + zipErrorText(za));
    std::vector<char> buffer(1 << 16);
    zip_int64_t got = 0;
    while ((got = zip_fread(entry, buffer.data(), buffer.size())) > 0) {
        if (temp.write(buffer.data(), got) != got) {
            zip_fclose(entry);
            return Error(Error::Code::File,
                QStringLiteral("Unable to write ") + target + QStringLiteral(": ") + temp.errorString());
        }
        done += quint64(got);
        progress.report(total ? int(done * 100 / total) : 100);
    }
    if (got < 0) {
        // Also a damaged entry: libzip checks the CRC at the end.
        const QString why = QString::fromLocal8Bit(zip_file_strerror(entry));
        zip_fclose(entry);
        return Error(Error::Code::File,
            QStringLiteral("Unable to read ") + name + QStringLiteral(" from the backup file: ") + why);
    }
    zip_fclose(entry);
    if (!temp.flush() || ::fsync(temp.handle()) != 0)
        return Error(Error::Code::File,
            QStringLiteral("Unable to write ") + target + QStringLiteral(": ") + temp.errorString());
    temp.close();
    KL_TRY(renameOver(temp.fileName(), target));
    temp.setAutoRemove(false);
    if (writtenPath)
        *writtenPath = target;
    return Status();
}

bool containsNoCase(const QStringList &list, const QString &name)
{
    return list.contains(name, Qt::CaseInsensitive);
}

// Which entry goes into which folder, in archive order.
struct Step
{
    zip_uint64_t index;
    QString folder;
    bool data;
};

// The entries a restore takes: without an index every entry goes to the
// data folder; with one, the listed entries of the chosen groups.
std::vector<Step> planSteps(const QStringList &names, bool hasIndex, const QStringList &dataList,
    const QStringList &localList, const BackupArchive::RestoreOptions &options, const QString &settingsFolder)
{
    std::vector<Step> plan;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!hasIndex) {
            if (options.restoreData)
                plan.push_back({ zip_uint64_t(i), options.dataFolder, true });
            continue;
        }
        if (options.restoreData && containsNoCase(dataList, names.at(i)))
            plan.push_back({ zip_uint64_t(i), options.dataFolder, true });
    }
    if (hasIndex && options.restoreSettings) {
        for (qsizetype i = 0; i < names.size(); ++i)
            if (containsNoCase(localList, names.at(i)))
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

// A folder for the extracted files beside the one they are restored into:
// on the same file system, so putting them in place is a rename each.
struct Staging
{
    QString target;
    std::unique_ptr<QTemporaryDir> dir;
};

Result<QString> stagingFor(std::vector<Staging> &stagings, const QString &target)
{
    for (const Staging &s : stagings)
        if (s.target == target)
            return s.dir->path();
    if (!QDir().mkpath(target))
        return Error(Error::Code::File, QStringLiteral("Unable to create ") + target);
    const QFileInfo folder(QDir::cleanPath(QFileInfo(target).absoluteFilePath()));
    auto dir = std::make_unique<QTemporaryDir>(
        QDir(folder.absolutePath())
            .filePath(QLatin1Char('.') + folder.fileName() + QStringLiteral(".restore-XXXXXX")));
    // A folder whose parent cannot be written (the root of a drive) keeps
    // its own: it is still the same file system, and the engine reads only
    // the files of a dataset folder, not its sub-folders.
    if (!dir->isValid())
        dir = std::make_unique<QTemporaryDir>(
            QDir(folder.absoluteFilePath()).filePath(QStringLiteral(".restore-XXXXXX")));
    if (!dir->isValid())
        return Error(Error::Code::File,
            QStringLiteral("Unable to create a folder for the restore beside ") + target
                + QStringLiteral(": ") + dir->errorString());
    const QString path = dir->path();
    stagings.push_back({ target, std::move(dir) });
    return path;
}

// Opens every table file of folder with the engine, as the dataset opening
// does, and runs SQLite's quick check on it. Gives the first file that fails.
Status checkTableFiles(const QString &archivePath, const QString &folder, const QStringList &names)
{
    QStringList tables;
    for (const QString &name : names)
        if (name.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive))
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
        auto rows = db.query(QStringLiteral("PRAGMA %1.quick_check").arg(engine::quoteIdent(*schema)));
        if (!rows.ok())
            return failed(name, rows.message());
        QStringList problems;
        for (const QVariantList &row : std::as_const(rows->rows))
            problems.append(row.value(0).toString());
        if (problems != QStringList { QStringLiteral("ok") })
            return failed(name, problems.join(QLatin1String("; ")));
    }
    db.close();
    return Status();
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
    if (folder.isEmpty())
        return Error(Error::Code::NotFound, QStringLiteral("The application data folder is not known"));
    const QString indexPath = QDir(folder).filePath(kIndexName);
    Status s = writeArchive(archivePath, indexPath, contents, progress);
    QFile::remove(indexPath);
    return s;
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

    std::vector<Step> plan;
    Restored restored;
    ProgressState state { &progress };
    quint64 done = 0;

    // A backup.ini left there by an interrupted run, in whatever case.
    if (const QString stale = findFileNoCase(settingsFolder, kIndexName); !stale.isEmpty())
        QFile::remove(stale);
    QString indexPath;
    const qsizetype indexEntry = names.indexOf(kIndexName);
    if (indexEntry >= 0) {
        if (!QDir().mkpath(settingsFolder))
            return Error(Error::Code::File, QStringLiteral("Unable to create ") + settingsFolder);
        ProgressState silent;
        KL_TRY(extractEntry(
            za, zip_uint64_t(indexEntry), kIndexName, settingsFolder, silent, done, 0, &indexPath));
        restored.hasIndex = true;
    }

    if (!restored.hasIndex) {
        if (options.restoreData) {
            if (!names.isEmpty() && !findFileNoCase(options.dataFolder, names.first()).isEmpty()
                && !ConfirmYesNo(
                    QStringLiteral("There appears to be data files in the folder to which you are restoring. "
                                   "Restoring will overwrite the data files that are there. "
                                   "Are you sure you want to do this?")))
                return Error(Error::Code::Cancelled, QString());
            plan = planSteps(names, false, {}, {}, options, settingsFolder);
        }
    } else {
        IniFile index;
        const Status loaded = index.load(indexPath);
        QFile::remove(indexPath);
        if (!loaded.ok())
            return loaded.error();
        const QStringList dataList = index.readList(kDataSection);
        const QStringList localList = index.readList(kLocalSection) + index.readList(kSharedSection);
        if (options.restoreData)
            LogMessage(QStringLiteral("Restoring data file to ") + options.dataFolder);
        if (options.restoreSettings)
            LogMessage(QStringLiteral("Restoring settings to ") + settingsFolder);
        plan = planSteps(names, true, dataList, localList, options, settingsFolder);
    }

    quint64 total = 0;
    done = 0;
    for (const Step &step : plan) {
        zip_stat_t st;
        if (zip_stat_index(za, step.index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            total += st.size;
    }
    // Everything is extracted and checked before the first file is put in
    // place: a damaged archive or a file that is not a table leaves both
    // folders as they were.
    std::vector<Staging> stagings;
    std::vector<QString> staged(plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        auto folder = stagingFor(stagings, plan[i].folder);
        if (!folder.ok())
            return folder.error();
        KL_TRY(extractEntry(
            za, plan[i].index, names.at(qsizetype(plan[i].index)), *folder, state, done, total, &staged[i]));
    }
    for (const Staging &s : stagings) {
        QStringList inFolder;
        for (std::size_t i = 0; i < plan.size(); ++i)
            if (plan[i].folder == s.target)
                inFolder.append(names.at(qsizetype(plan[i].index)));
        KL_TRY(checkTableFiles(options.archivePath, s.dir->path(), inFolder));
    }
    // Settings files are put in place under the lock their writers hold from
    // reading to writing, so a save at the same moment cannot put back what
    // it read before the restore.
    IniFileLock settingsLock;
    if (std::any_of(plan.begin(), plan.end(), [](const Step &step) { return !step.data; }))
        KL_TRY(settingsLock.lock(settingsFolder));
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const QString target = pathNoCase(plan[i].folder, names.at(qsizetype(plan[i].index)));
        // An entry named twice was staged once; the later copy stands.
        if (!QFileInfo::exists(staged[i]))
            continue;
        KL_TRY(renameOver(staged[i], target));
        (plan[i].data ? restored.dataFiles : restored.settingsFiles).append(target);
    }
    if (plan.empty())
        restored.information = QStringLiteral("No files were restored");
    else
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
    const qsizetype indexEntry = names.indexOf(kIndexName);
    IniFile index;
    if (indexEntry >= 0) {
        zip_file_t *entry = zip_fopen_index(opened->za.get(), zip_uint64_t(indexEntry), 0);
        if (!entry)
            return damagedArchive(options.archivePath);
        QByteArray text;
        std::vector<char> buffer(1 << 14);
        zip_int64_t got = 0;
        while ((got = zip_fread(entry, buffer.data(), buffer.size())) > 0)
            text.append(buffer.data(), got);
        zip_fclose(entry);
        if (got < 0)
            return damagedArchive(options.archivePath);
        index.parse(QString::fromUtf8(text));
    }
    const std::vector<Step> plan = planSteps(names, indexEntry >= 0, index.readList(kDataSection),
        index.readList(kLocalSection) + index.readList(kSharedSection), options, settingsFolder);
    QStringList paths;
    for (const Step &step : plan) {
        const QString path = pathNoCase(step.folder, names.at(qsizetype(step.index)));
        if (!paths.contains(path))
            paths.append(path);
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

void InstallSilentBackup() { datasetSteps().silentBackup = &SilentBackup; }
