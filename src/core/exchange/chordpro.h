#pragma once

#include "core/exchange/exchangesong.h"
#include "engine/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

// ChordPro song files (.cho, .chopro, .pro, and .crd files written this way):
// "{directive: value}" lines and lyrics with chords inside square brackets.
//
// One file holds one song or several separated by {new_song}. Reading turns
// the lyrics into the program's notation (InlineChords), the sections into
// "[V1]" style markers, comments and directives the program has no field for
// into ";" comment lines, and {define} diagrams that fit into ChordDiagrams.
// Files are read as UTF-8 when valid, else as Windows-1252, and written as
// UTF-8.
class ChordPro
{
public:
    // Fails with the file's error text when the file cannot be read, and
    // with a message when it holds more than MaxExchangeFileBytes (textencoding.h).
    // Every text is some ChordPro, so the content never fails.
    static Result<QList<ExchangeSong>> read(const QString &path);
    // One file for all songs, by WriteFileReplacing (filewrite.h).
    static Status write(const QString &path, const QList<ExchangeSong> &songs);

    // The in-memory halves of read and write. Songs with neither a field nor
    // a line are not returned.
    static QList<ExchangeSong> parse(QStringView text);
    static QByteArray format(const QList<ExchangeSong> &songs);

    // Whether a text is ChordPro rather than a plain chord sheet: some line
    // is a "{directive}" or holds a bracketed chord (starting with A to G)
    // with words on the same line.
    static bool looksLikeChordPro(QStringView text);

    // The program's section name for a ChordPro section label ("Verse 2"
    // gives "V2", "Chorus" gives "C"; an unknown label is kept), and the
    // label written for a section name ("V2" gives "Verse 2").
    static QString sectionNameForLabel(QStringView label);
    static QString labelForSectionName(QStringView name);
};
