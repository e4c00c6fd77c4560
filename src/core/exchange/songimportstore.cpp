#include "core/exchange/songimportstore.h"

#include "core/songs/songqueries.h"
#include "core/storage/songtables.h"
#include "engine/database.h"
#include "engine/table.h"

#include <QHash>

#include <cmath>

namespace {

int percent(qsizetype done, qsizetype total)
{
    return total <= 0 ? 100 : static_cast<int>(std::lround(double(done) * 100.0 / double(total)));
}

QString duplicateKey(const QString &title, const QString &author) { return title + QChar(0) + author; }

// A column of the records with its field in each of the two table objects.
struct CopiedColumn
{
    int column = 0;
    engine::Field *appended = nullptr;
    engine::Field *replaced = nullptr;
};

} // namespace

Result<ImportSummary> StoreImportedSongs(
    TdmSongs &songs, const ImportTable &records, DuplicateRule duplicates, const ImportProgress &progress)
{
    // New songs are appended through one table object; a replaced song is
    // reached through a second one kept on a range of just that song, so
    // going to it is one key search.
    auto opened = songs.NewSongsTable();
    if (!opened)
        return opened.error();
    auto openedReplacer = songs.NewSongsTable();
    if (!openedReplacer)
        return openedReplacer.error();
    engine::Table &table = **opened;
    engine::Table &replacer = **openedReplacer;
    engine::Database &db = *table.database();

    engine::Transaction transaction(db);
    KL_TRY(transaction.status());

    // Existing songs by title and author, built once; the first song in
    // primary order wins, as a search from the top would find it.
    QHash<QString, qint64> byName;
    {
        auto existing = SongTitlesAndAuthors(db);
        if (!existing)
            return existing.error();
        byName.reserve(existing->size());
        for (const SongTitleAuthor &song : std::as_const(*existing)) {
            const QString key = duplicateKey(song.title, song.author);
            if (!byName.contains(key))
                byName.insert(key, song.songId);
        }
    }

    const int titleColumn = records.columnIndex(QStringLiteral("TITLE"));
    const int authorColumn = records.columnIndex(QStringLiteral("AUTHOR"));
    // Every column but the identifier and the stamp, which the table's
    // rules keep (a replaced song) or give (a new one).
    QList<CopiedColumn> copied;
    for (qsizetype c = 0; c < records.columns.size(); ++c) {
        const QString &name = records.columns[c].name;
        if (name.compare(QLatin1StringView("SONGID"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1StringView("UPDATED"), Qt::CaseInsensitive) == 0)
            continue;
        engine::Field *f = table.fieldByName(name);
        engine::Field *r = replacer.fieldByName(name);
        if (f && r)
            copied.append({ int(c), f, r });
    }

    ImportSummary summary;
    const qsizetype total = records.rows.size();
    for (qsizetype r = 0; r < total; ++r) {
        if (progress)
            progress(percent(r, total));
        const QVariantList &row = records.rows[r];
        const QString key
            = duplicateKey(row.value(titleColumn).toString(), row.value(authorColumn).toString());
        const qint64 found = byName.value(key, 0);
        if (found != 0 && duplicates == DuplicateRule::Skip) {
            ++summary.skipped;
            summary.songIds.append(0);
            continue;
        }
        const bool replacing = found != 0 && duplicates == DuplicateRule::Replace;
        engine::Table &target = replacing ? replacer : table;
        Status status;
        if (replacing) {
            status = replacer.setRange({ found }, { found });
            if (status.ok())
                status = replacer.edit();
        } else {
            status = table.append();
        }
        for (qsizetype i = 0; i < copied.size() && status.ok(); ++i) {
            const int column = copied[i].column;
            engine::Field *field = replacing ? copied[i].replaced : copied[i].appended;
            QVariant value = row.value(column);
            if (value.isNull() && records.columns[column].nullKeeps)
                continue;
            if (value.isNull() && field->type() == engine::ColumnType::Boolean)
                value = false;
            else if (!replacing && column == titleColumn)
                value = value.toString();
            status = field->setValue(value);
        }
        if (status.ok())
            status = target.post();
        if (!status.ok()) {
            target.cancel();
            return status.error();
        }
        if (replacing) {
            ++summary.replaced;
            summary.songIds.append(found);
        } else {
            ++summary.imported;
            const qint64 songId = table.fieldByName(QStringLiteral("SONGID"))->asInteger();
            summary.songIds.append(songId);
            if (!byName.contains(key))
                byName.insert(key, songId);
        }
    }
    KL_TRY(transaction.commit());
    if (progress)
        progress(100);
    return summary;
}
