/*
 * Reads the song and chord library tables with one statement per call and turns the rows into
 * plain values; an engine failure is handed back as its error with nothing else returned. Values
 * are bound by name, except the column list of PickerSongs and the numeric SONGID list of
 * SongTitles, which are formatted into the statement text. Chord diagrams are rebuilt from
 * KLChords rows by one shared helper, so the lookups by song, by UID and by equality all read a
 * row the same way.
 */
#include "core/songs/songqueries.h"

#include "core/storage/databasemodule.h"

Result<engine::QueryResult> PickerSongs(
    engine::Database &db, const QStringList &columns, SongActivity activity)
{
    QString sql = QStringLiteral("select %1 from KLSongs").arg(columns.join(QStringLiteral(", ")));
    // SongActivity::All matches neither branch and adds no filter, so every song is listed.
    if (activity == SongActivity::Active)
        sql += QStringLiteral(" where Active=true");
    else if (activity == SongActivity::Inactive)
        sql += QStringLiteral(" where Active=false");
    sql += QStringLiteral(" order by Title");
    return db.query(sql);
}

Result<QHash<qint64, QString>> SongTitles(engine::Database &db, const QList<qint64> &songIds)
{
    QHash<qint64, QString> titles;
    if (songIds.isEmpty())
        return titles;
    QStringList ids;
    // A SONGID repeated in songIds only repeats in the IN list; each matching song still gives one
    // row, so the hash holds one entry per found song.
    for (qint64 id : songIds)
        ids << QString::number(id);
    // The identifiers are numbers formatted here, never text from outside.
    auto found = db.query(QStringLiteral("SELECT SONGID, TITLE FROM KLSongs WHERE SONGID IN (%1)")
                              .arg(ids.join(QLatin1Char(','))));
    if (!found)
        return found.error();
    // Entries are keyed by the SONGID each row carries, so identifiers with no row never get one.
    for (const QVariantList &row : std::as_const(found->rows))
        titles.insert(row.value(0).toLongLong(), row.value(1).toString());
    return titles;
}

Result<bool> SongExists(engine::Database &db, qint64 songId)
{
    auto found = db.query(QStringLiteral("SELECT COUNT(*) FROM KLSongs WHERE SONGID = :SongID"),
        { { QStringLiteral("SongID"), songId } });
    if (!found)
        return found.error();
    // COUNT(*) gives a single row; an empty result is read as no song rather than as an error.
    return !found->isEmpty() && found->rows.first().value(0).toInt() != 0;
}

Result<std::unique_ptr<Query>> OpenSongsWithPresentationLyrics(TdmDatabase &database)
{
    return database.OpenQuery(
        QStringLiteral("select SongID, Title, Author from KLSongs where (Lyrics2 <> '') order by Title"));
}

Result<QList<SongTitleAuthor>> SongTitlesAndAuthors(engine::Database &db)
{
    auto found = db.query(QStringLiteral("SELECT SONGID, TITLE, AUTHOR FROM KLSongs ORDER BY SONGID"));
    if (!found)
        return found.error();
    QList<SongTitleAuthor> songs;
    songs.reserve(found->size());
    for (const QVariantList &row : std::as_const(found->rows))
        songs.append({ row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toString() });
    return songs;
}

Result<QList<SongTitleLyrics>> SongTitlesAndLyrics(engine::Database &db)
{
    auto found
        = db.query(QStringLiteral("SELECT SONGID, TITLE, AUTHOR, LYRICS FROM KLSongs ORDER BY SONGID"));
    if (!found)
        return found.error();
    QList<SongTitleLyrics> songs;
    songs.reserve(found->size());
    for (const QVariantList &row : std::as_const(found->rows))
        songs.append({ row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toString(),
            row.value(3).toString() });
    return songs;
}

namespace {

// A diagram from a row of a query over KLChords' columns.
ChordDiagram diagramOfRow(const engine::QueryResult &found, int row)
{
    // Cells are read in ChordDiagram::columnNames() order, the order fromStored receives them in;
    // CHORD and FRET are passed to it separately.
    QStringList values;
    for (const QString &column : ChordDiagram::columnNames())
        values.append(found.value(row, column).toString());
    return ChordDiagram::fromStored(found.value(row, QStringLiteral("CHORD")).toString(),
        found.value(row, QStringLiteral("FRET")).toInt(), values);
}

} // namespace

Result<QList<ChordDiagram>> SongChordDiagrams(engine::Database &db, qint64 songId)
{
    // One statement per song: an export walks every song.
    auto found = db.query(QStringLiteral("SELECT C.* FROM KLSngCrd L JOIN KLChords C ON C.UID = L.ChordID "
                                         "WHERE L.SongID=:SongID ORDER BY L.UID"),
        { { QStringLiteral("SongID"), songId } });
    if (!found)
        return found.error();
    QList<ChordDiagram> diagrams;
    // The inner join leaves out links whose ChordID has no KLChords row, and ordering by the
    // link's UID keeps the order in which the links were made.
    for (int r = 0; r < found->size(); ++r)
        diagrams.append(diagramOfRow(*found, r));
    return diagrams;
}

Result<qint64> ChordDiagramUid(engine::Database &db, const ChordDiagram &diagram)
{
    // Chord name and fret narrow the rows in the statement; the stored cells are compared below,
    // row by row in UID order, so the lowest UID among equal diagrams is the one returned.
    auto found
        = db.query(QStringLiteral("SELECT * FROM KLChords WHERE CHORD=:Chord AND FRET=:Fret ORDER BY UID"),
            { { QStringLiteral("Chord"), diagram.chord }, { QStringLiteral("Fret"), diagram.fret } });
    if (!found)
        return found.error();
    // Both sides go through storedValues(), the candidate after a round trip through diagramOfRow,
    // so they are compared in the same form.
    const QStringList wanted = diagram.storedValues();
    for (int r = 0; r < found->size(); ++r)
        if (diagramOfRow(*found, r).storedValues() == wanted)
            return found->value(r, QStringLiteral("UID")).toLongLong();
    // 0 also covers rows that share the chord and fret but differ in some stored cell.
    return qint64(0);
}

Result<bool> SongChordLinked(engine::Database &db, qint64 songId, qint64 chordId)
{
    auto found
        = db.query(QStringLiteral("SELECT COUNT(*) FROM KLSngCrd WHERE SongID=:SongID AND ChordID=:ChordID"),
            { { QStringLiteral("SongID"), songId }, { QStringLiteral("ChordID"), chordId } });
    if (!found)
        return found.error();
    return !found->isEmpty() && found->rows.first().value(0).toInt() != 0;
}

Result<std::optional<ChordDiagram>> ChordDiagramByUid(engine::Database &db, qint64 uid)
{
    auto found = db.query(
        QStringLiteral("SELECT * FROM KLChords WHERE UID=:UID"), { { QStringLiteral("UID"), uid } });
    if (!found)
        return found.error();
    // A UID picks at most one row; no row is a successful nullopt, not an error.
    if (found->isEmpty())
        return std::optional<ChordDiagram>();
    return std::optional<ChordDiagram>(diagramOfRow(*found, 0));
}
