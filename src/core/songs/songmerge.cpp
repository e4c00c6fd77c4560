/*
 * Opens a second song file for merging and copies songs between it and the current file.
 * MergeSongFile owns the merge database and a TITLE-indexed table on it; newReader makes further
 * tables on the same database. CopySongUp and CopySongDown go through appendCopy, which wraps
 * append, column copy, an optional step before posting and the post in one transaction, then
 * returns the target to its former record. CopyPresentationLyrics walks the songs under bulk
 * write, deriving presentation lyrics where a song has none.
 */
#include "core/songs/songmerge.h"

#include "core/shell/helpers.h"
#include "core/storage/databasemodule.h"
#include "core/storage/datasetmodules.h"
#include "core/storage/query.h"
#include "engine/database.h"
#include "engine/table.h"

#include <QFileInfo>

#include <cmath>

namespace {

const QString kSongs = QStringLiteral("KLSongs");
const QString kSongFileName = QStringLiteral("klsongs.dat");
// Each station owns 2^26 = 67,108,864 song identifiers.
constexpr qint64 kStationRange = qint64(1) << 26;

// The identifier and usage figures are not copied, so the copy gets its own SONGID and its own
// counters; names are compared in upper case.
bool isLeftOut(const QString &column)
{
    const QString upper = column.toUpper();
    return upper == QLatin1String("TIMESUSED") || upper == QLatin1String("SONGID")
        || upper == QLatin1String("LASTUSED") || upper == QLatin1String("INTRODUCED");
}

// Back to the record the table was on before an append; its first when it
// had none or the record has gone.
void returnTo(engine::Table &table, qint64 rowid)
{
    // A rowid of 0 means the table had no current record.
    if (rowid == 0 || !table.gotoRowId(rowid).ok())
        (void)table.first();
}

// Appends a copy of from's current song to target and posts it in one
// transaction of target's connection, so that a failure in any rule after
// the write (the journal row) takes the new record away again.
Status appendCopy(const engine::Table &from, engine::Table &target, const std::function<Status()> &beforePost)
{
    engine::Database *db = target.database();
    if (!db)
        return Error(Error::Code::Engine, QStringLiteral("Table %1 is not open").arg(target.tableName()));
    const qint64 remembered = target.rowId();
    Status s;
    {
        engine::Transaction transaction(*db); // rolls back unless committed
        KL_TRY(transaction.status());
        s = target.append();
        if (s.ok())
            s = CopySongColumns(from, target);
        if (s.ok() && beforePost)
            s = beforePost();
        if (s.ok())
            s = target.post();
        if (s.ok())
            s = transaction.commit();
        // Cancelling drops the pending insert; the transaction going out of scope rolls back
        // anything written without commit.
        if (!s.ok())
            target.cancel();
    }
    returnTo(target, remembered);
    return s;
}

bool hasRecord(engine::Table &table) { return table.isOpen() && !table.isEmpty(); }

} // namespace

MergeSongFile::MergeSongFile() = default;

MergeSongFile::~MergeSongFile() { close(); }

QString MergeSongFile::versionMessage()
{
    return QStringLiteral(
        "The merge song file cannot be opened because it is a different version than the current song file.");
}

Status MergeSongFile::open(const QString &filePath, int currentMajor, int currentMinor)
{
    // Closing first means a failed open leaves the object closed, not still on the previous file.
    close();
    const QFileInfo info(filePath);
    // Only a file named klsongs.dat, in any case, is accepted; the folder may be any.
    if (info.fileName().compare(kSongFileName, Qt::CaseInsensitive) != 0)
        return Error(
            Error::Code::Invalid, QStringLiteral("%1 is not a song file (KLSongs.dat)").arg(filePath));
    // The name on disk may be spelled in another case than the one given.
    const QString found = findFileNoCase(info.absolutePath(), info.fileName());
    if (found.isEmpty() || !QFileInfo(found).isFile())
        return Error(Error::Code::NotFound, QStringLiteral("Cannot open file \"%1\"").arg(filePath));
    auto db = std::make_unique<engine::Database>();
    KL_TRY(db->open(info.absolutePath()));
    auto def = db->tableDef(kSongs);
    if (!def)
        return def.error();
    // A merge file older than the current one is refused; an equal or newer one is opened.
    if (IsOlderSongTable(def->userMajor, def->userMinor, currentMajor, currentMinor))
        return Error(Error::Code::Refused, versionMessage());
    auto table = std::make_unique<engine::Table>(db.get(), kSongs);
    KL_TRY(table->open());
    KL_TRY(table->setIndex(QStringLiteral("TITLE")));
    // Members are set only after every step succeeded.
    m_path = QFileInfo(found).absoluteFilePath();
    m_db = std::move(db);
    m_table = std::move(table);
    return Status();
}

void MergeSongFile::close()
{
    // The table goes before the database it points into.
    m_table.reset();
    m_db.reset();
    m_path.clear();
}

bool MergeSongFile::isOpen() const { return m_table && m_table->isOpen(); }

std::unique_ptr<engine::Table> MergeSongFile::newReader() const
{
    if (!isOpen())
        return nullptr;
    // Each reader is a separate table on the shared database and keeps a raw pointer to it, so it
    // must not be used after close().
    auto reader = std::make_unique<engine::Table>(m_db.get(), kSongs);
    if (!reader->open().ok())
        return nullptr;
    return reader;
}

bool IsOlderSongTable(int major, int minor, int currentMajor, int currentMinor)
{
    // Example: 4.5 against current 4.6 is older; 5.0 against 4.6 is not.
    return major < currentMajor || (major == currentMajor && minor < currentMinor);
}

Result<qint32> NextMergeSongID(engine::Database &mergeDb, int stationId)
{
    auto low = StationRangeStart(stationId);
    if (!low)
        return low.error();
    // The next identifier is the highest in the station's range plus one. Example: low 67,108,864
    // with a highest of 67,108,900 gives 67,108,901; an empty range starts at low, or at 1 when
    // low is 0.
    const qint64 high = *low + kStationRange;
    Query q(&mergeDb,
        QStringLiteral(
            "SELECT SongID FROM KLSongs WHERE (SongID >= %1) AND (SongID < %2) ORDER BY SongID DESC TOP 1")
            .arg(*low)
            .arg(high));
    KL_TRY(q.open());
    if (!q.eof())
        return static_cast<qint32>(q.value(QStringLiteral("SongID")).toLongLong() + 1);
    return static_cast<qint32>(*low == 0 ? 1 : *low);
}

Status CopySongColumns(const engine::Table &from, engine::Table &to)
{
    for (int i = 0; i < from.fieldCount(); ++i) {
        const engine::Field *source = from.field(i);
        // Only data fields not left out are copied, matched by name; a column missing in the
        // target is skipped, so files with different column sets copy what they share.
        if (source->kind() != engine::Field::Kind::Data || isLeftOut(source->name()))
            continue;
        engine::Field *target = to.fieldByName(source->name());
        if (!target || target->kind() != engine::Field::Kind::Data)
            continue;
        KL_TRY(target->setValue(source->value()));
    }
    return Status();
}

Status CopySongUp(engine::Table &current, engine::Table &merge, int stationId)
{
    if (!hasRecord(current))
        return Status();
    // SONGID is not copied, so a new one from the merge file's station range is set inside the
    // transaction, before the post.
    return appendCopy(current, merge, [&merge, stationId]() -> Status {
        auto id = NextMergeSongID(*merge.database(), stationId);
        if (!id)
            return id.status();
        return merge.setValue(QStringLiteral("SONGID"), *id);
    });
}

Status CopySongDown(engine::Table &merge, engine::Table &current)
{
    if (!hasRecord(merge))
        return Status();
    return appendCopy(merge, current, {});
}

int CopyLyricsPercent(int k, int n)
{
    // n <= 0 counts as done. Example: 1 of 3 gives 33, 2 of 3 gives 67.
    if (n <= 0)
        return 100;
    return static_cast<int>(std::lround(100.0 * k / n));
}

Result<int> CopyPresentationLyrics(engine::Table &songs, const CopyLyricsProgress &progress)
{
    engine::Database *db = songs.database();
    if (!db || !songs.isOpen())
        return Error(Error::Code::Engine, QStringLiteral("No dataset is open"));
    // The order is taken once: posting a song must not move the walk.
    auto ids = songs.rowIds();
    if (!ids)
        return ids.error();
    const int n = static_cast<int>(ids->size());
    // Bulk write is switched off again before returning on every path after this; a failure of the
    // walk is reported before a failure to flush.
    KL_TRY(db->setBulkWrite(true));
    int derived = 0;
    Status failed;
    for (int k = 1; k <= n && failed.ok(); ++k) {
        // k is 1-based and reported before its song is handled.
        if (progress)
            progress(k, n);
        failed = songs.gotoRowId((*ids)[static_cast<size_t>(k - 1)]);
        if (!failed.ok())
            break;
        // Songs that already have LYRICS2, or have no LYRICS to derive from, are left alone.
        if (!songs.fieldByName(QStringLiteral("LYRICS2"))->asString().isEmpty()
            || songs.fieldByName(QStringLiteral("LYRICS"))->asString().isEmpty())
            continue;
        // A song's write and its rules are one unit: a failure leaves nothing of it.
        failed = TdmSongs::DerivePresentationLyrics(songs);
        if (!failed.ok()) {
            songs.cancel();
            break;
        }
        ++derived;
    }
    const Status flushed = db->setBulkWrite(false);
    if (!failed.ok())
        return failed.error();
    if (!flushed.ok())
        return flushed.error();
    return derived;
}

Result<int> CopyLyrics(const CopyLyricsProgress &progress)
{
    TdmSongs *module = dmSongs();
    if (!module)
        return Error(Error::Code::Engine, QStringLiteral("No dataset is open"));
    // The walk runs over a new songs table of its own.
    auto songs = module->NewSongsTable();
    if (!songs)
        return songs.error();
    return CopyPresentationLyrics(**songs, progress);
}
