#pragma once

#include "core/chords/chorddiagram.h"
#include "core/reports/reportcanvas.h"
#include "core/shell/settings.h"
#include "engine/result.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace engine {
class Database;
}

// What the lead sheet and the overhead share: the song records they print,
// read from the dataset, and a layout printing one song after the other,
// each starting on a new page with its own page count, under a title block
// and above a credits footer.

namespace reports {

// One song as the lead sheet and the overhead print it.
struct PrintSong
{
    qint64 songId = 0;
    QString title;
    int songNr = 0;
    QString lyrics;
    QString lyrics2;
    QString key;
    QString roadmap;
    QString overmap;
    QString author;
    QString copyright;
    QString info;
    // The key the set item asks for; empty outside a set. The lyrics are
    // printed in it when both keys are given and differ.
    QString setKey;
    // The diagrams of the chords linked to the song, in link order (a link
    // naming no chord is left out). In a set printed in another key, the
    // diagrams of the transposed chords, where the chord table has them.
    std::vector<ChordDiagram> charts;
};

QString noSongWithNumberMessage(qint64 songId);
QString noSetWithNumberMessage(qint64 setId);

// One song with its chord diagrams; Error::Code::NotFound with
// noSongWithNumberMessage when there is no such song.
Result<PrintSong> LoadPrintSong(engine::Database &db, qint64 songId);

// The songs of a set's song items in list order, each with its item's key.
// An item whose song no longer exists is skipped with a line in the log.
// Error::Code::NotFound with noSetWithNumberMessage for an unknown set;
// Error::Code::Refused with noSongsInSetMessage() when no song is left.
Result<std::vector<PrintSong>> LoadSetPrintSongs(engine::Database &db, qint64 setId, bool useHChord);

// The options the title block and the footer take from a page settings
// record, with the room kept below the body for the footer.
struct SongPrintStyle
{
    TMarginSetup margins;
    TFontSetup titleFont;
    TFontSetup lyricFont;
    TFontSetup copyFont;
    bool titleInCaps = false;
    bool leftJustifyTitle = true;
    bool authorOnTop = true;
    bool dividerLines = true;
    bool includeNumbers = false;
    double footerRoom = 0.5;
    // Footer lines centred on the paper rather than on the section.
    bool footerOnPaperCentre = false;

    // The style of a page settings record (lead sheets or overheads).
    template <typename Setup> static SongPrintStyle of(const Setup &setup, double footerRoom)
    {
        SongPrintStyle style;
        style.margins = setup.margins;
        style.titleFont = setup.titleFont;
        style.lyricFont = setup.lyricFont;
        style.copyFont = setup.copyFont;
        style.titleInCaps = setup.titleInCaps;
        style.leftJustifyTitle = setup.leftJustifyTitle;
        style.authorOnTop = setup.authorOnTop;
        style.dividerLines = setup.dividerLines;
        style.includeNumbers = setup.includeNumbers;
        style.footerRoom = footerRoom;
        return style;
    }
};

// Prints songs one after the other, one page per printPage call. The
// derived layout makes a song's lines and prints its body.
class SongPrintLayout : public ReportLayout
{
public:
    SongPrintLayout(SongPrintStyle style, const Settings::General &general, std::vector<PrintSong> songs);

    void beforePrint(ReportCanvas &canvas) override;
    void footer(ReportCanvas &canvas) override;
    bool usesPrintPage() const override { return true; }

protected:
    // The lines of the song the body prints.
    virtual QStringList songLines(const PrintSong &song) const = 0;
    // Whether a line left in the list still prints something: a song ends
    // rather than print a page of blank lines.
    virtual bool printsSomething(const QString &line) const = 0;

    // Counts the page of the song, prints its title (with " (Page N)" from
    // the second page on) and the author when it goes on top, and the line
    // under them.
    void printTitleBlock(ReportCanvas &canvas);
    // Whether a line left of the song prints something.
    bool songHasMore() const;
    // After a page: true when the song has more to print, or when the next
    // song has been taken up.
    bool nextPageFollows();

    bool hasSong() const { return m_current < m_songs.size(); }
    const PrintSong &song() const { return m_songs[m_current]; }

    SongPrintStyle m_style;
    QStringList m_lines;
    qsizetype m_next = 0;

private:
    void startSong();
    void printAligned(ReportCanvas &canvas, const QString &text) const;

    QString m_ccliNumber;
    bool m_useLicence = false;
    std::vector<PrintSong> m_songs;
    size_t m_current = 0;
    // The song whose page is being printed: its credits go in the footer
    // even when the next song has already been taken up.
    size_t m_pageSong = 0;
    int m_pageCounter = 0;
};

} // namespace reports
