/*
 * Writes imported song rows into the songs table inside one engine transaction, choosing for each
 * row whether to append a new song, edit a stored one or skip it, by a title-and-author key. begin
 * opens two songs table objects and the transaction, builds the key map of stored songs and
 * matches the rows' columns to fields. store must follow a successful begin and handles one row,
 * and commit ends the transaction and returns the summary. All of these share one State holding
 * the tables, the transaction, the key map and the running summary. StoreImportedSongs drives the
 * three calls over a whole ImportTable and reports progress.
 */
#include "core/exchange/songimportstore.h"

#include "core/songs/songqueries.h"
#include "core/storage/songtables.h"
#include "engine/database.h"
#include "engine/table.h"

#include <QHash>

#include <optional>

#include <cmath>

namespace {

// Rounds done/total to the nearest whole percent, e.g. 1 of 3 gives lround(33.33) = 33 and 2 of 3
// gives 67; a zero or negative total counts as finished.
int percent(qsizetype done, qsizetype total)
{
    return total <= 0 ? 100 : static_cast<int>(std::lround(double(done) * 100.0 / double(total)));
}

// The NUL between the parts keeps ("ab", "c") and ("a", "bc") apart; the comparison stays
// case-sensitive.
QString duplicateKey(const QString &title, const QString &author) { return title + QChar(0) + author; }

// A column of the records with its field in each of the two table objects.
struct CopiedColumn
{
    int column = 0;
    engine::Field *appended = nullptr;
    engine::Field *replaced = nullptr;
    // When set, a null value in this column is not written, so a replaced song keeps its stored
    // value and a new one its table default.
    bool nullKeeps = false;
};

} // namespace

// Exists only between a successful begin and the end of the store; the transaction is optional so
// a failed row or commit can end it early, after which store and commit refuse.
struct ImportedSongStore::State
{
    std::unique_ptr<engine::Table> table;
    std::unique_ptr<engine::Table> replacer;
    std::optional<engine::Transaction> transaction;
    QHash<QString, qint64> byName;
    int titleColumn = -1;
    int authorColumn = -1;
    QList<CopiedColumn> copied;
    engine::Field *songId = nullptr;
    ImportSummary summary;
};

ImportedSongStore::ImportedSongStore(TdmSongs &songs, DuplicateRule duplicates)
    : m_songs(songs)
    , m_duplicates(duplicates)
{
}

ImportedSongStore::~ImportedSongStore()
{
    // The transaction rolls back (when not committed) before the tables go.
    if (m_state)
        m_state->transaction.reset();
}

Status ImportedSongStore::begin(const QList<ImportColumn> &columns)
{
    // Dropping the state first ends any earlier import's transaction before a new one opens; if
    // begin then fails, m_state stays empty and store refuses.
    m_state.reset();
    auto state = std::make_unique<State>();
    // New songs are appended through one table object; a replaced song is
    // reached through a second one kept on a range of just that song, so
    // going to it is one key search.
    auto opened = m_songs.NewSongsTable();
    if (!opened)
        return opened.error();
    auto openedReplacer = m_songs.NewSongsTable();
    if (!openedReplacer)
        return openedReplacer.error();
    state->table = std::move(*opened);
    state->replacer = std::move(*openedReplacer);
    engine::Database &db = *state->table->database();
    state->transaction.emplace(db, engine::Transaction::Kind::Whole);
    KL_TRY(state->transaction->status());

    // Existing songs by title and author, built once; the first song in
    // primary order wins, as a search from the top would find it.
    {
        auto existing = SongTitlesAndAuthors(db);
        if (!existing)
            return existing.error();
        state->byName.reserve(existing->size());
        for (const SongTitleAuthor &song : std::as_const(*existing)) {
            const QString key = duplicateKey(song.title, song.author);
            // Only the first song for a key is kept, so duplicates among stored songs resolve to
            // the earliest one.
            if (!state->byName.contains(key))
                state->byName.insert(key, song.songId);
        }
    }

    for (qsizetype c = 0; c < columns.size(); ++c) {
        const QString &name = columns[c].name;
        // Only the first TITLE and AUTHOR columns count; without one the index stays -1,
        // row.value(-1) gives an invalid QVariant, and that part of the key is empty.
        if (name.compare(QLatin1StringView("TITLE"), Qt::CaseInsensitive) == 0 && state->titleColumn < 0)
            state->titleColumn = int(c);
        if (name.compare(QLatin1StringView("AUTHOR"), Qt::CaseInsensitive) == 0 && state->authorColumn < 0)
            state->authorColumn = int(c);
        // Every column but the identifier and the stamp, which the table's
        // rules keep (a replaced song) or give (a new one).
        if (name.compare(QLatin1StringView("SONGID"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1StringView("UPDATED"), Qt::CaseInsensitive) == 0)
            continue;
        engine::Field *f = state->table->fieldByName(name);
        engine::Field *r = state->replacer->fieldByName(name);
        // A column without a field in both table objects is not copied at all.
        if (f && r)
            state->copied.append({ int(c), f, r, columns[c].nullKeeps });
    }
    // Without a SONGID field, new songs are recorded with id 0 in the summary.
    state->songId = state->table->fieldByName(QStringLiteral("SONGID"));
    m_state = std::move(state);
    return Status();
}

Status ImportedSongStore::store(const QVariantList &row)
{
    if (!m_state || !m_state->transaction)
        return Error(Error::Code::Engine, QStringLiteral("The import has not begun"));
    State &st = *m_state;
    const QString key
        = duplicateKey(row.value(st.titleColumn).toString(), row.value(st.authorColumn).toString());
    // 0 stands for no stored song with this key.
    const qint64 found = st.byName.value(key, 0);
    if (found != 0 && m_duplicates == DuplicateRule::Skip) {
        ++st.summary.skipped;
        // A skipped row still adds an id of 0, so songIds keeps one entry per row in row order.
        st.summary.songIds.append(0);
        return Status();
    }
    // DuplicateRule::Allow falls through to appending, like a row with no match.
    const bool replacing = found != 0 && m_duplicates == DuplicateRule::Replace;
    engine::Table &target = replacing ? *st.replacer : *st.table;
    Status status;
    if (replacing) {
        // Narrowing the range to the one key makes the following edit act on the found song.
        status = st.replacer->setRange({ found }, { found });
        if (status.ok())
            status = st.replacer->edit();
    } else {
        status = st.table->append();
    }
    for (qsizetype i = 0; i < st.copied.size() && status.ok(); ++i) {
        const int column = st.copied[i].column;
        engine::Field *field = replacing ? st.copied[i].replaced : st.copied[i].appended;
        QVariant value = row.value(column);
        if (value.isNull() && st.copied[i].nullKeeps)
            continue;
        // A null boolean is written as false rather than left null.
        if (value.isNull() && field->type() == engine::ColumnType::Boolean)
            value = false;
        else if (!replacing && column == st.titleColumn)
            value = value.toString();
        status = field->setValue(value);
    }
    if (status.ok())
        status = target.post();
    // Cancelling drops the half-filled record, and resetting the transaction ends the import, so
    // later store and commit calls fail with "has not begun".
    if (!status.ok()) {
        target.cancel();
        // Nothing of the import stays.
        st.transaction.reset();
        return status.error();
    }
    if (replacing) {
        ++st.summary.replaced;
        st.summary.songIds.append(found);
    } else {
        ++st.summary.imported;
        const qint64 songId = st.songId ? st.songId->asInteger() : 0;
        st.summary.songIds.append(songId);
        // A newly added song joins the map, so later rows of the same import match it; an existing
        // entry is never overwritten.
        if (!st.byName.contains(key))
            st.byName.insert(key, songId);
    }
    return Status();
}

Result<ImportSummary> ImportedSongStore::commit()
{
    if (!m_state || !m_state->transaction)
        return Error(Error::Code::Engine, QStringLiteral("The import has not begun"));
    // The transaction is ended whether or not the commit succeeded, so a second commit is refused.
    const Status committed = m_state->transaction->commit();
    m_state->transaction.reset();
    if (!committed.ok())
        return committed.error();
    return m_state->summary;
}

Result<ImportSummary> StoreImportedSongs(
    TdmSongs &songs, const ImportTable &records, DuplicateRule duplicates, const ImportProgress &progress)
{
    ImportedSongStore store(songs, duplicates);
    KL_TRY(store.begin(records.columns));
    const qsizetype total = records.rows.size();
    for (qsizetype r = 0; r < total; ++r) {
        // Progress is reported before each row, so it starts at 0 and reaches 100 only after a
        // successful commit.
        if (progress)
            progress(percent(r, total));
        // An early return leaves the store uncommitted; its destructor then ends the transaction.
        KL_TRY(store.store(records.rows[r]));
    }
    auto summary = store.commit();
    if (summary && progress)
        progress(100);
    return summary;
}
