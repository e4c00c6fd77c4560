#pragma once

#include "core/chords/chorddiagram.h"
#include "engine/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// The chord library source (data/chords/chords.txt; its format is described
// at the top of that file) and its expansion into diagrams.

// A fret in a shape: a number, or kNotPlayed.
inline constexpr int kNotPlayed = -100;

struct ChordShape
{
    enum class Kind { Open, Movable };
    Kind kind = Kind::Open;
    QString pattern; // chord name; for a movable shape "*" stands for the root
    int rootString = 0; // movable shapes: string 6 to 3
    std::array<int, 6> frets {}; // string 6 first; absolute (open) or offsets (movable)
    std::array<QChar, 6> fingers {}; // string 6 first; "1" to "4", "T", or null
    int line = 0;
};

struct ChordSource
{
    QString fileName;
    QStringList roots;
    QList<ChordShape> shapes;
    QList<std::pair<QString, QString>> aliases; // quality, the quality it copies
};

// Errors (Error::Code::Invalid) read "file:line: what is wrong".
Result<ChordSource> parseChordSource(const QString &text, const QString &fileName);

// Every diagram the source describes, in table order: grouped by chord name
// (root in the order of the roots line, then quality in the order the file
// first names it, then bass), within a name by starting fret, open shapes
// before movable ones, then in file order. Identical diagrams of one name
// are kept once. Cells of fretted strings hold the finger number ("X" for
// the thumb).
//
// Fails when a diagram does not sound the chord it is named after, or when
// its fingering cannot be played as written (a finger on two frets, a barre
// over an open or silent string, fingers out of order, a stretch of more
// than four frets).
Result<QList<ChordDiagram>> expandChordSource(const ChordSource &source);

// The bass of a slash shape as a note name: the note the interval ("3",
// "b3", "5", "b7") above the root, spelled from the interval, or from the
// sharp or flat row when that spelling would need E#, B#, Cb, Fb or a double
// accidental. Empty when the root or the interval is not understood.
QString spellInterval(const QString &root, const QString &interval);
