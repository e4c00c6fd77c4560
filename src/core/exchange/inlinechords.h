#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// One chord written inside the words: it belongs to the character at
// position (0-based) of the words; position == words.size() puts it after
// the last character.
struct InlineChord
{
    int position = 0;
    QString chord;

    bool operator==(const InlineChord &) const = default;
};

// A line of words with its chords inside, as ChordPro and OpenLyrics write
// it. chords are in order of position.
struct InlineLine
{
    QString words;
    QList<InlineChord> chords;

    bool operator==(const InlineLine &) const = default;
};

// The one conversion between inline chords and the program's notation (a
// "." chord line over a lyric line that starts with a blank).
namespace InlineChords {

// The notation lines of one inline line: a chord line (when there are
// chords) followed by the lyric line (when the words are not all blank).
// Each chord stands over the character it belongs to; a chord that would
// touch or overlap the one before moves right just far enough to keep one
// blank between them. The words are never changed, except that blanks at
// their end are dropped (they cannot be seen). A line without chords and
// without words gives one empty line.
QStringList toNotation(const InlineLine &line);

// The inline form of a chord line (with its ".", or empty for none) over a
// lyric line (whose one leading blank is dropped): each chord goes before the
// lyric character under its column; the words are padded with blanks when a
// chord stands past their end. toNotation gives the same columns back.
InlineLine fromNotation(QStringView chordLine, QStringView lyricLine);

// ChordPro's "[G]Amazing [D]grace": every "[...]" that closes on the line is
// a chord; an unclosed "[" is a word character.
InlineLine parseBracketed(QStringView text);
QString formatBracketed(const InlineLine &line);

} // namespace InlineChords
