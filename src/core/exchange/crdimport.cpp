/*
 * Moves single songs between chord files and the songs table. Import appends one record through a
 * TdmSongs table object. ChordFileSongFrom reads the current record back into a ChordFileSong, and
 * export positions on a SONGID and writes that record with ChordFile::write.
 */
#include "core/exchange/crdimport.h"

#include "core/songs/notation.h"
#include "core/storage/songtables.h"
#include "engine/table.h"

Result<qint64> ImportChordFileSong(TdmSongs &songs, const ChordFileSong &song)
{
    auto opened = songs.NewSongsTable();
    if (!opened)
        return opened.error();
    engine::Table &table = **opened;
    // Each step runs only while the previous one succeeded, and the first failure cancels the
    // pending append.
    Status s = table.append();
    if (s.ok())
        s = table.setValue(QStringLiteral("TITLE"), song.title);
    if (s.ok())
        s = table.setValue(QStringLiteral("AUTHOR"), song.author);
    if (s.ok())
        s = table.setValue(QStringLiteral("COPYRIGHT"), song.copyright);
    if (s.ok())
        s = table.setValue(QStringLiteral("LYRICS"), joinLines(song.lines));
    if (s.ok())
        s = table.post();
    if (!s.ok()) {
        table.cancel();
        return s.error();
    }
    // SONGID is read after post, from the record just posted.
    return table.fieldByName(QStringLiteral("SONGID"))->asInteger();
}

ChordFileSong ChordFileSongFrom(const engine::Table &songs)
{
    ChordFileSong song;
    song.title = songs.fieldByName(QStringLiteral("TITLE"))->asString();
    song.author = songs.fieldByName(QStringLiteral("AUTHOR"))->asString();
    song.copyright = songs.fieldByName(QStringLiteral("COPYRIGHT"))->asString();
    song.lines = splitLines(songs.fieldByName(QStringLiteral("LYRICS"))->asString());
    return song;
}

Status ExportChordFileSong(TdmSongs &songs, qint64 songId, const QString &path)
{
    auto opened = songs.NewSongsTable();
    if (!opened)
        return opened.status();
    engine::Table &table = **opened;
    // A range from songId to songId followed by first leaves eof set when no such song exists.
    KL_TRY(table.setRange({ songId }, { songId }));
    KL_TRY(table.first());
    if (table.eof())
        return Error(Error::Code::NotFound, QStringLiteral("No record %1 in KLSongs").arg(songId));
    return ChordFile::write(path, ChordFileSongFrom(table));
}
