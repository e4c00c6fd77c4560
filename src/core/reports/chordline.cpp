#include "core/reports/chordline.h"

#include "core/reports/reportcanvas.h"

namespace reports {

QList<PlacedChord> PlaceChords(
    ReportCanvas &canvas, const QString &chords, const QString &lyric, const TFontSetup &lyricFont)
{
    QString measured = lyric;
    if (measured.size() < chords.size())
        measured = measured.leftJustified(chords.size(), QLatin1Char('C'));
    canvas.setFont(lyricFont);
    QList<PlacedChord> placed;
    const qsizetype n = chords.size();
    for (qsizetype i = 0; i < n && placed.size() < kMaxChordsPerLine;) {
        if (chords.at(i) == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        qsizetype end = chords.indexOf(QLatin1Char(' '), i);
        if (end < 0)
            end = n;
        placed.append({ chords.sliced(i, end - i), canvas.textWidth(measured.left(i)) });
        i = end;
    }
    return placed;
}

void PrintChordLine(ReportCanvas &canvas, const QString &chords, const QString &lyric,
    const TFontSetup &lyricFont, const TFontSetup &chordFont)
{
    const QList<PlacedChord> placed = PlaceChords(canvas, chords, lyric, lyricFont);
    canvas.setFont(chordFont);
    const double left = canvas.columnLeft();
    for (const PlacedChord &chord : placed)
        canvas.printLeft(chord.chord, left + chord.offset);
    canvas.newLine();
}

} // namespace reports
