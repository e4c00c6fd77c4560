#pragma once

#include "core/exchange/chordfile.h"
#include "engine/result.h"

class TdmSongs;

namespace engine {
class Table;
}

// Songs to and from chord files, through the songs table's own rules.

// Appends a song with TITLE, AUTHOR, COPYRIGHT and LYRICS (the lines joined
// with CR LF) through a songs table object, so its identifier, stamp,
// journal row, new-song defaults and song number come from the table's
// rules. Gives the new song's SONGID; an engine error adds nothing.
Result<qint64> ImportChordFileSong(TdmSongs &songs, const ChordFileSong &song);

// The current song of a songs table object as a chord file carries it: the
// header values and the stored LYRICS lines as they stand.
ChordFileSong ChordFileSongFrom(const engine::Table &songs);

// Writes the song with identifier songId to a chord file (through a
// temporary file). Fails with NotFound when there is no such song.
Status ExportChordFileSong(TdmSongs &songs, qint64 songId, const QString &path);
