#pragma once

#include "core/reports/reportcanvas.h"
#include "core/shell/settings.h"
#include "engine/result.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace engine {
class Database;
}

namespace reports {

// The song sheet: many songs flowing through columns, with chords above the
// words when asked, either the songbook (every song marked for it) or the
// songs of one set, each in its set item's key.
//
// The songs are first turned into SheetLines, one tagged line each, then the
// layout prints them in one pass. A line's first two characters may be a tag,
// removed when printed:
//   "&T" title (Title font), "&B" first lyric line when titles are excluded
//   (Lyric font, bold), "&A" roadmap or author, "&C" copyright, "&L" CCLI
//   licence (Copy font). Untagged: "." chord line (Chord font, over the next
//   line), ";" comment (Lyric font, italic), anything else lyric or empty.
// Two more tags never start a song: "&+" a lyric whose words would read as
// another kind of line, or the rest of a broken line; "&t" the rest of a
// broken title (Title font).

// One song as the song sheet reads it.
struct SheetSong
{
    qint64 songId = 0;
    int songNr = 0; // 0: none
    QString title;
    QString lyrics;
    QString lyrics2; // the presentation text
    QString key; // PRIKEY
    QString roadmap;
    QString author;
    QString copyright;
};

// What AddSongToSheet reads besides the song.
struct SongSheetOptions
{
    Settings::SongSheets setup;
    QString ccliNumber; // the church's licence: "CCLI# " line when not empty
    bool useHChord = false;
    bool songbook = true; // off: set mode, songs transposed to the item's key

    // The options the program's settings hold.
    static SongSheetOptions fromSettings(const Settings &settings, bool songbook);
};

// Appends the tagged lines of one song to sheetLines. setKey is the set
// item's key (set mode only): a song whose own key differs is transposed to
// it; when that cannot be done (a major key to a minor one, say) the song
// keeps its own chords and the log says why.
void AddSongToSheet(
    QStringList &sheetLines, const SheetSong &song, const QString &setKey, const SongSheetOptions &options);

// The songbook's lines: every song marked for the songbook, by title
// (SortOrder 0) or by song number.
Result<QStringList> SongbookSheetLines(engine::Database &db, const SongSheetOptions &options);
// A set's lines: its song items in list order, each in the item's key. Text
// items are skipped, and so is an item whose song no longer exists (with a
// line in the log). A set that does not exist fails with Error::Code::NotFound
// and "There is no set with the number N.".
Result<QStringList> SetSheetLines(engine::Database &db, qint64 setId, const SongSheetOptions &options);

// The printed song sheet: no header; a footer line with the church name and
// "Page N" when PrintFooter is on. Build it from SheetLines and give it to
// ReportCanvas::generate; MakeSongbookLayout and MakeSetSongSheetLayout do
// both steps from a dataset. Lines too wide for a column are broken at a
// word before printing, a chord line together with its lyric.
class SongSheetLayout : public ReportLayout
{
public:
    SongSheetLayout(const Settings::SongSheets &setup, const QString &churchName, QStringList sheetLines);

    // "Songbook" or "Song Sheet"; the generation's title.
    QString reportCaption = QStringLiteral("Song Sheet");

    const QStringList &sheetLines() const { return m_lines; }

    void beforePrint(ReportCanvas &canvas) override;
    void newPage(ReportCanvas &canvas) override;
    void footer(ReportCanvas &canvas) override;
    void print(ReportCanvas &canvas) override;

    // The steps of print, each at SheetIndex; public for tests.
    bool IsSongStart() const;
    double MeasureSongBlock(ReportCanvas &canvas);
    // Each returns true when it asks for a new page.
    bool PlaceSongStart(ReportCanvas &canvas);
    bool PrintSheetLine(ReportCanvas &canvas);

    int SheetIndex = 0;

private:
    void fitLinesToColumns(ReportCanvas &canvas);
    bool atColumnTop(const ReportCanvas &canvas) const;
    void markPrinted(int column, int page);

    Settings::SongSheets m_setup;
    QString m_churchName;
    QStringList m_lines;
    bool m_keepTogether = true;
    bool m_keepTogetherPage = true;
    bool m_oneSongPerCol = false;
    int m_printedColumn = 0;
    int m_printedPage = 0;
};

// A layout ready to generate, its lines read from the dataset with the
// settings given; a failed query (or an unknown set) is the error.
Result<std::unique_ptr<SongSheetLayout>> MakeSongbookLayout(engine::Database &db, const Settings &settings);
Result<std::unique_ptr<SongSheetLayout>> MakeSetSongSheetLayout(
    engine::Database &db, qint64 setId, const Settings &settings);

} // namespace reports
