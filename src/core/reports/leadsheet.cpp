#include "core/reports/leadsheet.h"

#include "core/reports/chordline.h"
#include "core/shell/log.h"
#include "core/songs/notation.h"
#include "core/songs/transpose.h"

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

    constexpr double kEpsilon = 1e-6;
    constexpr double kChartStep = 0.75; // inches from one diagram to the next in a row
    constexpr double kChartRow = 1.0; // inches from one row of diagrams to the next
    constexpr double kGrid = 0.1; // inches between two strings or two frets
    constexpr double kDotRadius = 1.0 / 30;
    constexpr double kCross = 0.025;

    // The text a chord line's chords are measured against: the lyric line
    // below as it prints, or the chord text itself when no lyric follows.
    QString measuredLyric(const QString &next, const QString &chords)
    {
        QString lyric = ConvertStretchMarks(blankControlCharacters(next), true);
        if (lyric.isEmpty() || lyric.startsWith(QLatin1Char('.')) || lyric.startsWith(QLatin1Char(';'))
            || lyric.startsWith(QLatin1Char('[')))
            return chords;
        if (lyric.startsWith(QLatin1Char(' ')))
            lyric.remove(0, 1);
        return lyric;
    }

    // Puts chord at position of line, at least one blank after the chord
    // before it.
    void placeChord(QString &line, qsizetype position, const QString &chord)
    {
        if (!line.isEmpty() && position < line.size() + 1)
            position = line.size() + 1;
        line = line.leftJustified(position, QLatin1Char(' ')) + chord;
    }

} // namespace

LeadSheetLayout::LeadSheetLayout(
    const Settings::LeadSheets &setup, const Settings::General &general, std::vector<PrintSong> songs)
    : SongPrintLayout(SongPrintStyle::of(setup, 0.5), general, std::move(songs))
    , m_setup(setup)
    , m_useHChord(general.useHChord)
{
}

QStringList LeadSheetLayout::songLines(const PrintSong &song) const
{
    QStringList lines = splitLines(song.lyrics);
    if (!m_setup.includeComments)
        lines.removeIf([](const QString &line) { return line.startsWith(QLatin1Char(';')); });
    if (!song.key.isEmpty() && !song.setKey.isEmpty() && song.key != song.setKey) {
        if (Status s = TransposeLines(lines, song.key, song.setKey, m_useHChord); !s.ok())
            LogError(QStringLiteral("Song %1 is printed in its own key %2, not in %3: ")
                         .arg(song.songId)
                         .arg(song.key, song.setKey),
                s.message());
    }
    return lines;
}

bool LeadSheetLayout::printsSomething(const QString &line) const
{
    return !line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('['));
}

void LeadSheetLayout::header(ReportCanvas &canvas)
{
    printTitleBlock(canvas);
    canvas.setFont(m_setup.lyricFont);
    canvas.newLine();
    canvas.setMarginTop(canvas.baseline());
    canvas.home();
}

double LeadSheetLayout::footRoom(ReportCanvas &canvas) const
{
    const PrintSong &printed = song();
    canvas.setFont(m_setup.lyricFont);
    const double lineHeight = canvas.lineHeight();
    const double width = canvas.sectionWidth();
    double room = 0;
    // The roadmap and the notes are word-wrapped: their room counts the
    // lines they wrap into, so that the blocks below them keep their place.
    if (m_setup.includeRoadmap && !printed.roadmap.trimmed().isEmpty()) {
        canvas.setBold(true);
        const double label = canvas.textWidth(QStringLiteral("Roadmap: "));
        canvas.setBold(false);
        room += (2 + canvas.wrap(printed.roadmap, width - label).size()) * lineHeight;
    }
    if (m_setup.includeNotes && !printed.info.trimmed().isEmpty())
        room += (2 + canvas.wrap(printed.info, width).size()) * lineHeight;
    if (m_setup.includeCharts && !printed.charts.empty()) {
        const auto perRow = std::max<size_t>(1, size_t(std::floor(width / kChartStep + kEpsilon)));
        const size_t rows = (printed.charts.size() + perRow - 1) / perRow;
        room += 3 * lineHeight + double(rows) * kChartRow;
    }
    return room;
}

bool LeadSheetLayout::printPage(ReportCanvas &canvas)
{
    if (!hasSong())
        return false;
    canvas.setColumns(m_setup.nrColumns, m_setup.gutter);
    const double bottom = canvas.marginBottom();
    // The foot blocks stand at the foot of every page while they take at
    // most half of it; taller ones (pages of notes) follow the song's last
    // line once, going on over pages as they need, rather than leave each
    // page a line or two of the song.
    const double room = footRoom(canvas);
    const bool footOnEveryPage = room <= (canvas.sectionBottom() - canvas.sectionTop()) / 2;
    if (footOnEveryPage)
        canvas.setMarginBottom(bottom + room);
    canvas.setFont(m_setup.lyricFont);
    canvas.home();

    int printed = 0;
    bool pageEnds = false;
    // Words under a chord line printed follow it whatever the room.
    bool underChords = false;
    // A page that has printed nothing takes its first line whatever the
    // room, so that no line can be put off from page to page for ever.
    while (!pageEnds && m_next < m_lines.size()) {
        canvas.setFont(m_setup.lyricFont);
        if (printed > 0 && !underChords && canvas.linesLeftOnPage() <= 0)
            break;
        underChords = false;
        QString line = blankControlCharacters(m_lines.at(m_next));
        if (ClassifyLine(line) == LineKind::PageMarker) {
            ++m_next;
            pageEnds = printed > 0;
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) || (line.trimmed().isEmpty() && canvas.lineNumber() <= 1)) {
            ++m_next;
            continue;
        }
        if (line.startsWith(QLatin1Char('.'))) {
            breakWideLine(canvas, m_next, m_next + 1 < m_lines.size() ? m_next + 1 : -1);
            const bool last = m_next + 1 >= m_lines.size();
            line = blankControlCharacters(m_lines.at(m_next)).mid(1);
            if (!last && printed > 0) {
                // A chord line never ends a page or a column: it goes on
                // with the words it stands over.
                if (canvas.linesLeftOnPage() == 1)
                    break;
                if (canvas.linesLeft() == 1 && canvas.column() < canvas.columns())
                    canvas.newColumn();
            }
            const QString lyric = last ? QString() : measuredLyric(m_lines.at(m_next + 1), line);
            PrintChordLine(canvas, line, lyric, m_setup.lyricFont, m_setup.chordFont);
            underChords = !last && lyric != line;
        } else {
            breakWideLine(canvas, -1, m_next);
            line = blankControlCharacters(m_lines.at(m_next));
            if (line.startsWith(QLatin1Char(' ')))
                line.remove(0, 1);
            TFontSetup font = m_setup.lyricFont;
            if (line.startsWith(QLatin1Char(';'))) {
                line.remove(0, 1);
                font.italic = true;
            }
            canvas.setFont(font);
            canvas.print(ConvertStretchMarks(line, true));
            canvas.newLine();
        }
        ++m_next;
        ++printed;
    }

    const bool laterColumn = canvas.column() > 1;
    canvas.clearColumns();
    canvas.setX(canvas.sectionLeft());
    if (footOnEveryPage) {
        canvas.setBaseline(canvas.sectionBottom());
        canvas.setMarginBottom(bottom);
        printFootBlocks(canvas);
    } else if (!songHasMore()) {
        // Below the song's last line, across the page: a song that ended in
        // a later column has the first column full beside it.
        if (laterColumn)
            canvas.newPage();
        printFootBlocks(canvas);
    }
    return nextPageFollows();
}

void LeadSheetLayout::printFootBlocks(ReportCanvas &canvas)
{
    const PrintSong &printed = song();
    canvas.setFont(m_setup.lyricFont);
    const double left = canvas.sectionLeft();
    const double right = canvas.sectionRight();
    const auto rule
        = [&canvas, left, right] { canvas.line(left, canvas.baseline(), right, canvas.baseline()); };
    // At the foot of a page the room was kept; blocks that follow the song
    // go on to a new page where the page is full.
    const auto room = [this, &canvas](int lines) {
        if (canvas.linesLeft() < lines) {
            canvas.newPage();
            canvas.clearColumns();
        }
        canvas.setFont(m_setup.lyricFont);
    };

    if (m_setup.includeRoadmap && !printed.roadmap.trimmed().isEmpty()) {
        room(2);
        rule();
        canvas.newLine();
        canvas.setBold(true);
        canvas.printLeft(QStringLiteral("Roadmap: "), left);
        canvas.setBold(false);
        const double indent = canvas.x();
        const QStringList pieces = canvas.wrap(printed.roadmap, right - indent);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                canvas.newLine();
                room(1);
            }
            canvas.printLeft(pieces.at(i), indent);
        }
        canvas.newLine();
    }
    if (m_setup.includeNotes && !printed.info.trimmed().isEmpty()) {
        room(3);
        rule();
        canvas.newLine();
        canvas.setBold(true);
        canvas.printLeft(QStringLiteral("Notes"), left);
        canvas.setBold(false);
        canvas.newLine();
        for (const QString &piece : canvas.wrap(printed.info, right - left)) {
            room(1);
            canvas.printLeft(piece, left);
            canvas.newLine();
        }
    }
    if (!m_setup.includeCharts || printed.charts.empty())
        return;

    canvas.clearColumns();
    const double lineHeight = canvas.lineHeight();
    if (canvas.sectionBottom() + kEpsilon < canvas.baseline() + kChartRow + 3 * lineHeight) {
        canvas.newPage();
        canvas.clearColumns();
    }
    canvas.setFont(m_setup.lyricFont);
    rule();
    canvas.newLine();
    canvas.setBold(true);
    canvas.printLeft(QStringLiteral("Chords Used"), left);
    canvas.newLine();
    canvas.setBold(false);
    canvas.newLine();
    double x = left;
    double y = canvas.baseline();
    for (const ChordDiagram &chart : printed.charts) {
        if (right + kEpsilon < x + kChartStep) {
            y += kChartRow;
            x = left;
        }
        if (canvas.sectionBottom() + kEpsilon < y + kChartRow) {
            canvas.newPage();
            canvas.clearColumns();
            canvas.setFont(m_setup.lyricFont);
            x = left;
            y = canvas.baseline();
        }
        PrintChordChart(canvas, chart, x, y);
        x += kChartStep;
    }
}

void LeadSheetLayout::breakWideLine(ReportCanvas &canvas, qsizetype chordIndex, qsizetype lyricIndex)
{
    const double width = canvas.columnWidth();
    const QString raw = lyricIndex >= 0 ? blankControlCharacters(m_lines.at(lyricIndex)) : QString();
    const bool comment = raw.startsWith(QLatin1Char(';'));
    // Chords over anything but words are placed by their own text: only
    // their own line is broken then.
    const bool words = !raw.trimmed().isEmpty() && !raw.startsWith(QLatin1Char('.'))
        && !raw.startsWith(QLatin1Char('[')) && !(comment && chordIndex >= 0);
    const QString chords
        = chordIndex >= 0 ? blankControlCharacters(m_lines.at(chordIndex)).mid(1) : QString();
    const QList<PlacedChord> tokens = placeChords(QLatin1Char('.') + chords);

    if (words) {
        const QString text = comment || raw.startsWith(QLatin1Char(' ')) ? raw.mid(1) : raw;
        TFontSetup font = m_setup.lyricFont;
        font.italic = comment;
        canvas.setFont(font);
        const QString shown = ConvertStretchMarks(text, true);
        if (canvas.textWidth(shown) > width + kEpsilon) {
            // The last blank (not a stretch mark) before which the words fit.
            qsizetype cut = -1;
            for (qsizetype i = 1; i < text.size(); ++i) {
                if (text.at(i) != QLatin1Char(' ') || text.at(i - 1) == QLatin1Char(' '))
                    continue;
                if (canvas.textWidth(shown.left(i)) > width + kEpsilon)
                    break;
                cut = i;
            }
            qsizetype rest = cut;
            while (rest >= 0 && rest < text.size() && text.at(rest) == QLatin1Char(' '))
                ++rest;
            if (cut > 0 && rest < text.size()) {
                const QString marker = comment ? QStringLiteral(";") : QStringLiteral(" ");
                QStringList continued { marker + text.mid(rest) };
                m_lines[lyricIndex] = marker + text.left(cut);
                if (chordIndex >= 0) {
                    QString first;
                    QString second;
                    for (const PlacedChord &token : tokens) {
                        if (token.position < cut)
                            placeChord(first, token.position, token.chord);
                        else
                            placeChord(second, std::max<qsizetype>(0, token.position - rest), token.chord);
                    }
                    m_lines[chordIndex] = QLatin1Char('.') + first;
                    if (!second.isEmpty())
                        continued.prepend(QLatin1Char('.') + second);
                }
                for (qsizetype i = 0; i < continued.size(); ++i)
                    m_lines.insert(lyricIndex + 1 + i, continued.at(i));
                return;
            }
        }
    }
    if (tokens.size() < 2)
        return;

    // Chords running past the column (a chord line longer than its words)
    // go on in a chord line of their own after the words.
    const QString measured = words ? measuredLyric(raw, chords) : chords;
    const QList<PrintedChord> placed = PlaceChords(canvas, chords, measured, m_setup.lyricFont);
    canvas.setFont(m_setup.chordFont);
    qsizetype over = -1;
    for (qsizetype k = 1; k < placed.size() && over < 0; ++k)
        if (placed.at(k).offset + canvas.textWidth(placed.at(k).chord) > width + kEpsilon)
            over = k;
    if (over < 0)
        return;
    QString first;
    QString second;
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        if (k < over)
            placeChord(first, tokens.at(k).position, tokens.at(k).chord);
        else
            placeChord(second, tokens.at(k).position - tokens.at(over).position, tokens.at(k).chord);
    }
    m_lines[chordIndex] = QLatin1Char('.') + first;
    m_lines.insert((words ? lyricIndex : chordIndex) + 1, QLatin1Char('.') + second);
}

void PrintChordChart(ReportCanvas &canvas, const ChordDiagram &chart, double x0, double y0)
{
    canvas.setBaseline(y0);
    canvas.setBold(true);
    canvas.printCenter(chart.chord, x0 + 0.25);
    canvas.setBold(false);
    const double p = x0;
    const double q = y0 + canvas.lineHeight();
    if (chart.fret != 1) {
        canvas.setBaseline(q);
        canvas.printLeft(QString::number(chart.fret), p - 0.1);
        canvas.setBaseline(y0);
    }
    for (int i = 0; i < 6; ++i)
        canvas.line(p, q + kGrid * i, p + 5 * kGrid, q + kGrid * i, 1);
    for (int i = 0; i < 6; ++i)
        canvas.line(p + kGrid * i, q, p + kGrid * i, q + 5 * kGrid, 1);
    canvas.line(p, q, p + 5 * kGrid, q, 5);
    for (int string = 1; string <= ChordDiagram::kStrings; ++string) {
        const double x = p + kGrid * (6 - string);
        for (int fret = 0; fret < ChordDiagram::kRows; ++fret) {
            const QChar mark = chart.cell(fret, string);
            if (mark.isNull() || mark.isSpace())
                continue;
            if (fret > 0) {
                canvas.circle(x, q + kGrid * fret - 0.05, kDotRadius, true);
            } else if (mark == QLatin1Char('o')) {
                canvas.circle(x, q - 0.05, kDotRadius, false);
            } else {
                const double y = q - 0.05;
                canvas.line(x - kCross, y - kCross, x + kCross, y + kCross);
                canvas.line(x + kCross, y - kCross, x - kCross, y + kCross);
            }
        }
    }
}

} // namespace reports
