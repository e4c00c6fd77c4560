#pragma once

#include "core/exchange/exchangesong.h"
#include "engine/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// OpenSong song files: one XML song per file, usually without an extension,
// known by their root element <song> (without a namespace, which sets them
// apart from OpenLyrics).
//
// Reading keeps title, author, copyright, ccli, key, tempo, time_sig (or
// timesig), theme and presentation; hymn_number, capo, aka, key_line, the
// user fields and other elements are skipped. The lyrics are nearly the
// program's notation already; what differs is mended:
// - lines that start with a digit belong to that verse of the section above
//   them: "[V]" with lines "1..." and "2..." becomes "[V1]" and "[V2]", each
//   with the section's chord lines, unnumbered lyric lines and empty lines,
//   its own numbered lines (the digit turned into the lyric line's blank),
//   and the comments only in the first; numbered lines before any section
//   marker make sections "V1", "V2" ...;
// - "|" and "||" (line and column breaks on the screen) are dropped from
//   lyric lines, the chord line just above moved to keep its chords over the
//   same words; a line of nothing but breaks is left out;
// - a lyric line (as ClassifyLine judges it, so also an unclosed "[V1")
//   that does not start with a blank gets one.
// Author names are split at "&", ";" and "|" and kept as "/"-separated
// names; themes are split at ";" and joined with "; "; presentation
// entries (separated by blanks or commas) become the roadmap, so a roadmap
// entry with a blank in it comes back as two entries.
//
// Writing gives one file per song, UTF-8 XML: the fields above (author
// names joined with " & "), the roadmap as presentation ("V1,C" -> "V1 C")
// and the lyrics as stored, but with stretch marks "*" turned into blanks so
// every chord stays over its column, and a leading blank put in front of a
// lyric line that lacks one. Characters XML cannot carry (control
// characters other than tab and line breaks) are left out.
class OpenSong
{
public:
    // Fails with the file's error text when the file cannot be read, with a
    // message when it holds more than MaxExchangeFileBytes (textencoding.h), and
    // with a message naming the file and the line when it is not well-formed
    // XML or its root element is not an OpenSong <song>.
    static Result<QList<ExchangeSong>> read(const QString &path);
    // Writes songs.first() by WriteFileReplacing (filewrite.h); one song per
    // file, so an empty list is refused and a longer one takes the first.
    static Status write(const QString &path, const QList<ExchangeSong> &songs);

    // The in-memory halves. name stands for the file in messages. Bytes
    // starting with a UTF-16 byte-order mark go to the XML reader as they
    // are; any other bytes are decoded as decodeText does.
    static Result<QList<ExchangeSong>> parse(const QByteArray &bytes, const QString &name);
    static QByteArray format(const ExchangeSong &song);

    // Whether bytes hold XML whose root element is an OpenSong <song>.
    static bool recognizes(const QByteArray &bytes);

    // OpenSong lyrics (the text of <lyrics>) in the program's notation.
    static QStringList lyricsFromOpenSong(QStringView text);
};
