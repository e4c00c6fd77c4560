#pragma once

#include "core/reports/songprint.h"

namespace reports {

// The lead sheet: one song per page group for the musicians, chords over the
// words in columns, and at the foot of every page of the song its roadmap,
// notes and chord diagrams as the page settings ask. In a set every song is
// printed in its item's key.
class LeadSheetLayout : public SongPrintLayout
{
public:
    LeadSheetLayout(
        const Settings::LeadSheets &setup, const Settings::General &general, std::vector<PrintSong> songs);

    void header(ReportCanvas &canvas) override;
    bool printPage(ReportCanvas &canvas) override;

protected:
    QStringList songLines(const PrintSong &song) const override;
    bool printsSomething(const QString &line) const override;

private:
    // Room kept at the foot of the page for the blocks below.
    double footRoom(ReportCanvas &canvas) const;
    void printFootBlocks(ReportCanvas &canvas);
    // A lyric line (at lyricIndex, or -1) wider than the column is broken at
    // a blank into lines that fit, the chords of the chord line above it (at
    // chordIndex, or -1) going with the words they stand over; chords that
    // run past the column go on in a chord line of their own after the words.
    void breakWideLine(ReportCanvas &canvas, qsizetype chordIndex, qsizetype lyricIndex);

    Settings::LeadSheets m_setup;
    bool m_useHChord = false;
};

// The diagram of one chord with its name centred above it on baseline y0,
// the grid of 0.5 inch square starting one line lower at x0, and the
// starting fret left of the grid when it is not 1.
void PrintChordChart(ReportCanvas &canvas, const ChordDiagram &chart, double x0, double y0);

} // namespace reports
