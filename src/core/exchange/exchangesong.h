#pragma once

#include "core/chords/chorddiagram.h"

#include <QList>
#include <QString>
#include <QStringList>

// A song as the exchange formats (ChordPro, OpenLyrics, OpenSong, SongSelect)
// carry it, in the program's own terms: the lyrics in the program's notation
// ("." chord lines over lyric lines that start with a blank, "[Name]"
// section markers, ";" comment lines), the other fields as the songs table
// stores them. A field a format cannot hold stays empty.
struct ExchangeSong
{
    QString title; // TITLE
    QString author; // AUTHOR: names as stored ("Last, First/Last, First")
    QString copyright; // COPYRIGHT
    QString ccliNumber; // CCLINR
    QString key; // PRIKEY
    QString tempo; // TEMPO
    QString timeSignature; // TIMESIG
    QString theme; // THEME; several joined with "; "
    QString roadmap; // ROADMAP: section names joined with ","
    QString notes; // INFO
    QStringList lyrics; // LYRICS, one entry per line
    QList<ChordDiagram> chords; // diagrams the file defines, when they fit

    bool operator==(const ExchangeSong &) const = default;
};
