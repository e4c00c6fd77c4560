/*
 * Places chord symbols over a lyric by measuring lyric prefixes in the lyric's font, then prints
 * them on one line in the chord font.
 */
#include "core/reports/chordline.h"

#include "core/reports/reportcanvas.h"
#include "core/songs/notation.h"

namespace reports {

QList<PrintedChord> PlaceChords(
    ReportCanvas &canvas, const QString &chords, const QString &lyric, const TFontSetup &lyricFont)
{
    QString measured = lyric;
    // The padding lets chords past the end of the lyric still get growing offsets, with "C" as the
    // filler whose width is measured.
    if (measured.size() < chords.size())
        measured = measured.leftJustified(chords.size(), QLatin1Char('C'));
    canvas.setFont(lyricFont);
    QList<PrintedChord> placed;
    // placeChords takes a whole chord line, so the leading "." is put back.
    for (const PlacedChord &chord : placeChords(QLatin1Char('.') + chords))
        placed.append({ chord.chord, canvas.textWidth(measured.left(chord.position)) });
    return placed;
}

void PrintChordLine(ReportCanvas &canvas, const QString &chords, const QString &lyric,
    const TFontSetup &lyricFont, const TFontSetup &chordFont)
{
    const QList<PrintedChord> placed = PlaceChords(canvas, chords, lyric, lyricFont);
    canvas.setFont(chordFont);
    const double left = canvas.columnLeft();
    for (const PrintedChord &chord : placed)
        canvas.printLeft(chord.chord, left + chord.offset);
    canvas.newLine();
}

} // namespace reports
