#pragma once

#include "core/exchange/exchangesong.h"
#include "engine/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// OpenLyrics song files: one song per XML file. Reading takes versions 0.8
// and 0.9, and the <line> elements of older files (chords as empty <chord/> elements, or in 0.9 around the
// text they belong to, named by "name" or by "root", "structure" and "bass"); writing gives version 0.9.
//
// Verses become "[V1]" style markers (a typed verse name in capitals), <br/>
// breaks lines, chords go over their words by InlineChords, comments inside
// lines become ";" comment lines, verseOrder the roadmap, themes the theme,
// and the song's comments and songbooks lines of the notes.
class OpenLyrics
{
public:
    // Fails with the file's error text when the file cannot be read, with a
    // message when it holds more than MaxExchangeFileBytes (textencoding.h), and
    // with a message naming the file and the line when it is no well-formed
    // OpenLyrics song. Gives one song.
    static Result<QList<ExchangeSong>> read(const QString &path);
    // One song per file, by WriteFileReplacing (filewrite.h).
    static Status write(const QString &path, const ExchangeSong &song);

    // The in-memory halves; name stands for the file in messages, modified is
    // written as modifiedDate.
    static Result<QList<ExchangeSong>> parse(const QByteArray &data, const QString &name);
    static QByteArray format(
        const ExchangeSong &song, const QDateTime &modified = QDateTime::currentDateTime());

    // The verse name written for a section name: "V1" gives "v1", "Chorus"
    // gives "c", a single word of its own ("Coda") stays; a name that is no
    // XML name token ("End 2") gives the empty text.
    static QString verseNameFor(QStringView sectionName);
};
