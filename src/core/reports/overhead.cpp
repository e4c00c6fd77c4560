#include "core/reports/overhead.h"

#include "core/songs/notation.h"

namespace reports {

namespace {

    constexpr double kEpsilon = 1e-6;

    // Overheads keep an inch below the body and centre their footer on the
    // paper, as their lyrics.
    SongPrintStyle overheadStyle(const Settings::Overheads &setup)
    {
        SongPrintStyle style = SongPrintStyle::of(setup, 1.0);
        style.footerOnPaperCentre = true;
        return style;
    }

} // namespace

OverheadLayout::OverheadLayout(
    const Settings::Overheads &setup, const Settings::General &general, std::vector<PrintSong> songs)
    : SongPrintLayout(overheadStyle(setup), general, std::move(songs))
    , m_setup(setup)
{
}

QStringList OverheadLayout::songLines(const PrintSong &song) const
{
    // Without presentation words the song's own words are taken as the
    // presentation takes them.
    QStringList lines = PresentationLyricLines(song.lyrics2, song.lyrics);
    while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty())
        lines.removeLast();
    const SectionSplit split = SplitSections(lines);
    if (song.overmap.isEmpty())
        return split.lines;
    return ResolveOverheadRoadmap(song.overmap, split.lines, split.sections);
}

bool OverheadLayout::printsSomething(const QString &line) const
{
    return !line.trimmed().isEmpty() && ClassifyLine(line) != LineKind::PageMarker;
}

void OverheadLayout::header(ReportCanvas &canvas)
{
    printTitleBlock(canvas);
    canvas.newLine();
}

bool OverheadLayout::printPage(ReportCanvas &canvas)
{
    if (!hasSong())
        return false;
    canvas.setFont(m_setup.lyricFont);
    const double width = canvas.sectionWidth();
    const double centre = canvas.pageSize().width() / 2;
    int printed = 0;
    bool pageEnds = false;
    // A page that has printed nothing takes its first line whatever the
    // room, so that no line can be put off from page to page for ever.
    while (!pageEnds && m_next < m_lines.size() && (printed == 0 || canvas.linesLeft() >= 1)) {
        QString line = blankControlCharacters(m_lines.at(m_next));
        if (ClassifyLine(line) == LineKind::PageMarker) {
            ++m_next;
            pageEnds = printed > 0;
            continue;
        }
        if (printed == 0 && line.trimmed().isEmpty()) {
            ++m_next;
            continue;
        }
        line = ConvertStretchMarks(line, false);
        const StyledLine styled = lineStyle(line);
        TFontSetup font = m_setup.lyricFont;
        font.bold = font.bold || styled.style == LineStyle::Bold;
        font.italic = font.italic || styled.style == LineStyle::Italic;
        canvas.setFont(font);
        const QString words = styled.words.toString();
        // A line wider than the page is broken between words rather than
        // run off the transparency; its pieces stay on one page.
        const QStringList pieces
            = canvas.textWidth(words) <= width + kEpsilon ? QStringList { words } : canvas.wrap(words, width);
        if (printed > 0 && pieces.size() > canvas.linesLeft())
            break;
        for (const QString &piece : pieces) {
            if (m_setup.centerLyrics)
                canvas.printCenter(piece, centre);
            else
                canvas.printLeft(piece, canvas.sectionLeft());
            canvas.newLine();
        }
        canvas.setFont(m_setup.lyricFont);
        ++m_next;
        ++printed;
    }
    return nextPageFollows();
}

} // namespace reports
