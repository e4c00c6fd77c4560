#pragma once

#include "core/chords/chorddiagram.h"
#include "engine/database.h"
#include "engine/result.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Query;
class TdmDatabase;

// Reading the song tables for the windows, klcli and the tests alike: each
// operation is one statement with its values bound, and an engine error
// comes back with the engine's text.

// Which songs a list offers by their ACTIVE flag.
enum class SongActivity : int { All = 0, Active = 1, Inactive = 2 };

// The Set Manager's song picker: the given KLSongs columns of the songs of
// that activity, ordered by title. columns are the program's own column
// names (never typed text); they go into the statement as they stand.
Result<engine::QueryResult> PickerSongs(
    engine::Database &db, const QStringList &columns, SongActivity activity);

// TITLE by SONGID for those of songIds that still exist; a gone song has
// no entry. No identifiers, no query.
Result<QHash<qint64, QString>> SongTitles(engine::Database &db, const QList<qint64> &songIds);

// Whether a song with that SONGID exists.
Result<bool> SongExists(engine::Database &db, qint64 songId);

// The Find Song list: SongID, Title and Author of the songs whose
// presentation lyrics are not empty, ordered by title, opened with its first
// row current. The caller owns the query.
Result<std::unique_ptr<Query>> OpenSongsWithPresentationLyrics(TdmDatabase &database);

// A song's title and author with its SONGID, for finding duplicates.
struct SongTitleAuthor
{
    qint64 songId = 0;
    QString title;
    QString author;
};
// Every song in SONGID order.
Result<QList<SongTitleAuthor>> SongTitlesAndAuthors(engine::Database &db);

// A song's title, author and lyrics with its SONGID, for finding songs
// that look alike.
struct SongTitleLyrics
{
    qint64 songId = 0;
    QString title;
    QString author;
    QString lyrics;
};
// Every song in SONGID order.
Result<QList<SongTitleLyrics>> SongTitlesAndLyrics(engine::Database &db);

// The chord library's diagrams linked to a song, in the order they were
// linked; a link to a diagram that is gone is passed over.
Result<QList<ChordDiagram>> SongChordDiagrams(engine::Database &db, qint64 songId);

// The UID of the chord library's diagram equal to diagram (name, starting
// fret and stored cells), or 0 when there is none.
Result<qint64> ChordDiagramUid(engine::Database &db, const ChordDiagram &diagram);

// Whether the song's chords already hold the diagram with that UID.
Result<bool> SongChordLinked(engine::Database &db, qint64 songId, qint64 chordId);

// The chord library's diagram with that UID; nullopt when there is none.
Result<std::optional<ChordDiagram>> ChordDiagramByUid(engine::Database &db, qint64 uid);
