#pragma once

#include "core/exchange/exchangesong.h"
#include "engine/result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The song file formats the import reads and the export writes, besides
// delimited text: one song or several per file, read into ExchangeSongs.
enum class SongFileFormat { ChordFile, ChordPro, OpenLyrics, OpenSong, SongSelect };

struct SongFileFormatInfo
{
    SongFileFormat format;
    QString name; // klcli's word: "crd", "chordpro", "openlyrics", "opensong", "songselect"
    QString label; // as the windows show it
    // Lower case, without the dot, the one written first; OpenSong's songs
    // have none, which the empty entry stands for.
    QStringList suffixes;
    bool writable = true; // the chord file has its own export
};

// In the order the windows offer them.
const QList<SongFileFormatInfo> &SongFileFormats();
const SongFileFormatInfo &SongFileFormatInfoOf(SongFileFormat format);
std::optional<SongFileFormat> SongFileFormatNamed(QStringView name);

// Reads one file in format. A ".crd" file is read as ChordPro or as a chord
// file by its content whichever of the two was chosen; any other file chosen
// as ChordPro must look like ChordPro. A file that is not of the format, is
// damaged, cannot be read or is too large fails with a message naming the
// file (and the line, where the reader knows it). Songs without a title get
// the file's name without its suffix.
Result<QList<ExchangeSong>> ReadSongFile(SongFileFormat format, const QString &path);

// The files to read for the files and folders a user chose: a file as it
// stands; a folder's files, those of its subfolders too, that carry one of
// the format's suffixes (any case), hidden ones left out, each folder in
// name order. A name that is neither is kept, so reading it reports it.
// Every file once, in the order met.
QStringList SongFilesToRead(SongFileFormat format, const QStringList &paths);
