#pragma once

#include "core/exchange/exchangesong.h"
#include "core/exchange/songfiles.h"
#include "core/exchange/songimport.h"
#include "engine/result.h"

#include <QList>
#include <QString>
#include <QStringList>

class TdmChords;
class TdmSongs;

namespace engine {
class Database;
class Table;
}

// A file the import could not take, with the reason in the user's words.
struct RefusedSongFile
{
    QString path;
    QString message;
};

// A song of the import that looks like another one without being its
// duplicate by title and author: the same title once case, punctuation,
// blanks and accents are set aside, or the same first lyric line.
struct NearDuplicate
{
    enum class Reason { Title, FirstLine };
    int row = -1; // in the temporary table
    qint64 songId = 0; // the stored song it resembles; 0 when it is an earlier row
    int earlierRow = -1; // the earlier row it resembles, when songId is 0
    QString otherTitle;
    Reason reason = Reason::Title;
};

// The comparison key of a title or a lyric line for the near-duplicate
// check: letters and digits only, accents dropped, case folded.
QString NearDuplicateKey(QStringView text);
// The first lyric line of lyrics in the program's notation, stretch marks
// removed and trimmed; empty when there is none.
QString FirstLyricLine(const QStringList &lyrics);

// The song file import's session: reads song files of one format into the
// temporary table the import window shows (the songs table's columns and
// one row per song), finds near duplicates, and stores the rows with the
// text import's duplicate rules and chord diagrams the files define.
class SongFileImport
{
public:
    // The temporary table's columns from a songs table object, and the
    // hidden column that carries each song's chord diagrams.
    void setSongColumns(const engine::Table &songs);
    const ImportTable &temporary() const { return m_temporary; }
    ImportTable &temporary() { return m_temporary; }

    SongFileFormat format() const { return m_format; }
    void setFormat(SongFileFormat format) { m_format = format; }

    // Empties the temporary table and reads every file SongFilesToRead
    // gives for paths: each song of a good file becomes a row, a refused
    // file adds nothing and is listed. progress runs over the files.
    void load(const QStringList &paths, const ImportProgress &progress = {});
    bool loaded() const { return m_loaded; }
    const QList<RefusedSongFile> &refused() const { return m_refused; }
    // The file a row came from.
    QString rowFile(int row) const;
    int filesRead() const { return m_filesRead; }

    // A row for a song, its fields converted and cut as the text import
    // does, FIRSTLINE and the presentation lyrics derived when the song
    // gives none, and every other column empty (keeping its value).
    QVariantList rowFor(const ExchangeSong &song) const;

    // The rows that look like a stored song or an earlier row without being
    // a duplicate by TITLE and AUTHOR (which the duplicate rules handle),
    // in row order, one entry per row.
    Result<QList<NearDuplicate>> nearDuplicates(engine::Database &db) const;

    // Leaves the given rows out (those the user did not want).
    void removeRows(QList<int> rows);

    // The hidden columns of the temporary table: the file a row came from
    // and the song's chord diagrams (a QList<ChordDiagram>).
    static const QString FileColumn;
    static const QString DiagramsColumn;

    // Stores every row by StoreImportedSongs with the rule, then adds each
    // song's chord diagrams to the chord library of chords (a diagram
    // already there is used as it stands; none without chords) and to the
    // song's chords, all in one transaction: on failure nothing is stored.
    Result<ImportSummary> store(
        TdmSongs &songs, TdmChords *chords, DuplicateRule duplicates, const ImportProgress &progress = {});

private:
    ImportTable m_temporary;
    QList<RefusedSongFile> m_refused;
    SongFileFormat m_format = SongFileFormat::ChordPro;
    int m_filesRead = 0;
    bool m_loaded = false;
};
