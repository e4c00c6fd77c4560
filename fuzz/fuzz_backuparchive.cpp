// Backup archives from outside: listing the entries, looking for the index,
// and a full restore of data and settings into folders deep inside a private
// folder. Whatever the archive holds, nothing may land anywhere but directly
// in those two folders.

#include "fuzzsupport.h"

#include "core/exchange/backuparchive.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>
#include <zip.h>

namespace {

// libzip unpacks an entry beyond its declared size, and bzip2 packs a run
// of one byte very tightly: so a few dozen bytes can ask for gigabytes. No
// file may grow beyond kMaxFileSize, and archives with more than kMaxEntries
// entries are only listed, so one restore writes at most their product.
constexpr rlim_t kMaxFileSize = 16 * 1024 * 1024;
constexpr zip_int64_t kMaxEntries = 16;

struct Places
{
    QString archive;
    QString restoreRoot;
    QString data;
    QString settings;
};

// The restore folders sit ten levels down, so an entry that climbed out of
// them with ".." would still land inside the private folder and be seen.
const Places &places()
{
    static const Places p = [] {
        Places p;
        const QString root = fuzz::privateFolder();
        const QString deep = root + QStringLiteral("/1/2/3/4/5/6/7/8");
        p.archive = deep + QStringLiteral("/in.zip");
        p.restoreRoot = deep + QStringLiteral("/restore");
        p.data = p.restoreRoot + QStringLiteral("/data");
        p.settings = p.restoreRoot + QStringLiteral("/settings");
        QDir().mkpath(deep);
        return p;
    }();
    return p;
}

zip_int64_t entryCount(const QString &path)
{
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!za)
        return 0;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    zip_discard(za);
    return count;
}

void checkNothingStrayed(const QString &context)
{
    const Places &p = places();
    const QString root = fuzz::privateFolder();
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString parent = info.absolutePath();
        if (info.isDir() && !info.isSymLink()
            && (p.restoreRoot.startsWith(path + QLatin1Char('/')) || path == p.restoreRoot || path == p.data
                || path == p.settings))
            continue;
        if (path == p.archive)
            continue;
        if ((parent == p.data || parent == p.settings) && info.isFile() && !info.isSymLink())
            continue;
        fuzz::fail("a restore wrote outside its folders", path + QLatin1Char('\n') + context);
    }
}

void writeInput(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fuzz::fail("cannot write the input file", path);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    fuzz::startApplication(*argv);
    // A write beyond the limit fails instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit { kMaxFileSize, kMaxFileSize };
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        fuzz::fail("cannot limit the file size");
    (void)places();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Places &p = places();
    writeInput(p.archive, fuzz::bytes(data, size));

    auto names = BackupArchive::entryNames(p.archive);
    (void)BackupArchive::hasIndex(p.archive);

    if (entryCount(p.archive) <= kMaxEntries) {
        BackupArchive::RestoreOptions options;
        options.archivePath = p.archive;
        options.restoreData = true;
        options.dataFolder = p.data;
        options.restoreSettings = true;
        options.settingsFolder = p.settings;
        auto restored = BackupArchive::restore(options);
        const QString context = names ? names->join(QLatin1Char('|')) : names.message();
        checkNothingStrayed(context);
        if (restored) {
            for (const QString &file : restored->dataFiles + restored->settingsFiles) {
                const QString parent = QFileInfo(file).absolutePath();
                if (parent != p.data && parent != p.settings)
                    fuzz::fail(
                        "a restore reports a file outside its folders", file + QLatin1Char('\n') + context);
            }
        }
    }
    QDir(p.restoreRoot).removeRecursively();
    return 0;
}
