#pragma once

#include "core/exchange/exchangesong.h"
#include "core/exchange/songfiles.h"
#include "engine/result.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace engine {
class Table;
}

// The current song of a songs table object as the exchange formats carry
// it, with the chord library's diagrams linked to the song.
Result<ExchangeSong> ExchangeSongFrom(engine::Table &songs);

// A file name for a song title: characters no file system takes, control
// characters and leading dots left out, at most 120 characters; "Song"
// when nothing is left.
QString SongFileBaseName(const QString &title);

// What an export wrote.
struct SongFileExportResult
{
    int songs = 0;
    QStringList files;
};

using SongFileExportProgress = std::function<void(int percent)>;

// Writes the songs of the table object that pass filterExpression (every
// song when empty), in primary order, to song files of format:
// - intoOneFile (ChordPro only): target is the file all songs go into;
// - otherwise target is a folder (made when missing) that gets one file per
//   song, named after its title with the format's suffix; a name an earlier
//   song of the same export took gets " (2)", " (3)"...; a file of that
//   name from before is replaced.
// Each file is written whole through a temporary file. Refused: an empty
// target ("Please specify a filename" / "Please specify a folder"), the
// chord file format (it has its own export), intoOneFile for another
// format. A failure stops the export with the file's message; the files
// written before it stay.
Result<SongFileExportResult> ExportSongFiles(engine::Table &songs, const QString &filterExpression,
    SongFileFormat format, const QString &target, bool intoOneFile = false,
    const SongFileExportProgress &progress = {});
