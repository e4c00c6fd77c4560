#pragma once

#include "core/shell/inifile.h"

#include <QString>

namespace reports {

class ReportCanvas;

// Where each chord of a chord line stands: its text and its offset in inches
// from the left edge of the column. A chord that starts at character i of the
// chord text (counted from 0) stands over character i of the lyric, so its
// offset is the width of the lyric's first i characters in lyricFont; a
// lyric shorter than the chord text is widened with "C" characters first.
// The chords are those placeChords takes (at most MaxChordsPerLine).
struct PrintedChord
{
    QString chord;
    double offset = 0;
};
QList<PrintedChord> PlaceChords(
    ReportCanvas &canvas, const QString &chords, const QString &lyric, const TFontSetup &lyricFont);

// Prints the chords of one chord line (its text after the ".") over the lyric
// line printed next, in chordFont on the current baseline, then a new line.
// lyric is the text as it will be printed, in lyricFont.
void PrintChordLine(ReportCanvas &canvas, const QString &chords, const QString &lyric,
    const TFontSetup &lyricFont, const TFontSetup &chordFont);

} // namespace reports
