/*
 * Records a report as drawing operations, page by page, into a ReportSnapshot while a
 * ReportLayout's handlers write through the canvas. generate resets the snapshot and runs
 * beforePrint, then startPage, which adds a page, moves home and calls the layout's newPage and
 * header handlers. Content comes from a single print call or from repeated printPage calls, and
 * each new page first closes the previous one with its footer. Text ends in printAt, which looks
 * up the current font's snapshot index once per font change and moves x past the text; tab stops,
 * columns and wrapping all build on it. A progress callback that returns false throws an internal
 * exception, and generate catches it and discards every page.
 */
#include "core/reports/reportcanvas.h"

#include "core/reports/reportfonts.h"

#include <QColor>
#include <QLocale>

#include <cmath>

namespace reports {

namespace {

    // Line counts are floors of quotients of decimal inches; a hair of rounding
    // must not lose a whole line.
    constexpr double kEpsilon = 1e-9;
    // Inside a page the progress callback is asked only once every 256 recorded operations, so a
    // long page can still be cancelled without a call for every operation.
    constexpr int kOpsPerProgress = 256;

    // Thrown from inside layout handlers to unwind straight back to generate, which is the only
    // place that catches it.
    struct Cancelled
    {
    };

} // namespace

std::vector<double> FitColumnWidths(std::vector<double> widths, double room, int flexible, double minimum)
{
    // Negative widths count as zero here and in the proportional scaling below.
    double total = 0;
    for (const double w : widths)
        total += std::max(0.0, w);
    const double overflow = total - std::max(0.0, room);
    // Widths that fit (within the epsilon) come back unchanged, and so do widths that total zero,
    // which also keeps the division below from dividing by zero.
    if (overflow <= kEpsilon || total <= 0)
        return widths;
    // Example: widths {3, 2, 1}, room 5 and flexible 0 give an overflow of 1. Column 0 keeps 2,
    // which is at least the minimum of 1, so the result is {2, 2, 1}.
    if (flexible >= 0 && size_t(flexible) < widths.size()
        && widths[size_t(flexible)] - overflow >= minimum - kEpsilon) {
        widths[size_t(flexible)] -= overflow;
        return widths;
    }
    // Without a usable flexible column the same input scales by 5/6, giving {2.5, 1.667, 0.833}.
    const double scale = std::max(0.0, room) / total;
    for (double &w : widths)
        w = std::max(0.0, w) * scale;
    return widths;
}

const FontMeasure &ReportCanvas::measure() const
{
    // Looked up lazily and cached. Changes of face, bold or italic clear the pointer, but a size
    // change does not, because size only scales the measured values.
    if (!m_measure)
        m_measure = &MeasureOf(m_font.face, m_font.bold, m_font.italic);
    return *m_measure;
}

ReportCanvas::ReportCanvas()
{
    m_font.face = QStringLiteral("Arial");
    m_font.size = 10;
}

ReportCanvas::~ReportCanvas() = default;

void ReportCanvas::setPaperSize(const QSizeF &portraitInches)
{
    // A paper size with a non-positive side is ignored, and the previous paper stays.
    if (portraitInches.width() > 0 && portraitInches.height() > 0)
        m_paper = portraitInches;
}

QSizeF ReportCanvas::regionalPaperSize()
{
    if (QLocale().measurementSystem() == QLocale::ImperialUSSystem)
        return QSizeF(8.5, 11);
    // A4 converted from 210 x 297 mm to inches.
    return QSizeF(210 / 25.4, 297 / 25.4);
}

// Any value other than 1 means portrait.
void ReportCanvas::setOrientation(int orientation) { m_orientation = orientation == 1 ? 1 : 0; }

QSizeF ReportCanvas::pageSize() const { return m_orientation == 1 ? m_paper.transposed() : m_paper; }

void ReportCanvas::setMargins(double left, double right, double top, double bottom)
{
    m_margins.left = left;
    m_margins.right = right;
    m_margins.top = top;
    m_margins.bottom = bottom;
}

void ReportCanvas::setFont(const TFontSetup &font)
{
    SnapshotFont f;
    // An empty face or a non-positive size falls back to the canvas default of Arial 10; the
    // colour keeps only its 24 RGB bits.
    f.face = font.face.isEmpty() ? QStringLiteral("Arial") : font.face;
    f.size = font.size > 0 ? font.size : 10;
    f.bold = font.bold;
    f.italic = font.italic;
    f.underline = font.underline;
    f.strikeout = font.strikeout;
    f.rgb = FontColor(font).rgb() & 0xFFFFFF;
    // An unchanged font keeps the font index already looked up and the cached measure.
    if (f == m_font)
        return;
    m_font = f;
    m_fontIndex = -1;
    m_measure = nullptr;
}

void ReportCanvas::setFontSize(double points)
{
    if (points > 0 && points != m_font.size) {
        m_font.size = points;
        m_fontIndex = -1;
    }
}

void ReportCanvas::setBold(bool bold)
{
    if (bold != m_font.bold) {
        m_font.bold = bold;
        m_fontIndex = -1;
        m_measure = nullptr;
    }
}

// Measured values are scaled by the point size over 72 points per inch to give inches.
double ReportCanvas::ascent() const { return measure().ascent * m_font.size / 72.0; }

double ReportCanvas::descent() const { return measure().descent * m_font.size / 72.0; }

double ReportCanvas::textWidth(const QString &text) const
{
    return measure().width(text) * m_font.size / 72.0;
}

void ReportCanvas::home()
{
    m_column = 1;
    m_nextTab = 0;
    gotoLine(1);
}

void ReportCanvas::gotoLine(int line)
{
    m_x = columnLeft();
    m_nextTab = 0;
    m_baseline = sectionTop() + line * lineHeight() - descent();
}

int ReportCanvas::lineNumber() const
{
    // Inverts gotoLine, rounding to the nearest line so that a baseline set directly still maps to
    // a line number.
    return int(std::floor((m_baseline + descent() - sectionTop()) / lineHeight() + 0.5));
}

void ReportCanvas::setColumns(int count, double gutter)
{
    m_columnCount = std::max(1, count);
    // With a single column no gutter is kept.
    m_gutter = m_columnCount > 1 ? gutter : 0;
    m_column = 1;
    m_x = columnLeft();
    m_nextTab = 0;
}

double ReportCanvas::columnLeft(int column) const
{
    const int k = column > 0 ? column : m_column;
    // Each step includes one gutter. Example: a section from 1 to 7.5 with 2 columns and a 0.5
    // gutter gives a step of 3.5, so column 2 starts at 4.5 and each column is 3.0 wide.
    const double step = (sectionRight() - sectionLeft() + m_gutter) / m_columnCount;
    return sectionLeft() + (k - 1) * step;
}

double ReportCanvas::columnWidth() const
{
    return (sectionRight() - sectionLeft() + m_gutter) / m_columnCount - m_gutter;
}

double ReportCanvas::columnRight(int column) const { return columnLeft(column) + columnWidth(); }

int ReportCanvas::linesLeft() const
{
    const double bottom = lineBottom();
    // The current line already ends below the section, so no line is left.
    if (bottom > sectionBottom() + kEpsilon)
        return 0;
    // Counts the current line plus every whole line below it. Example: a section bottom of 9.5, a
    // line bottom of 9.0 and a line height of 1/6 give floor(3) + 1 = 4.
    return int(std::floor((sectionBottom() - bottom) / lineHeight() + kEpsilon)) + 1;
}

int ReportCanvas::linesLeftOnPage() const
{
    const int perColumn = int(std::floor((sectionBottom() - sectionTop()) / lineHeight() + kEpsilon));
    // Every column to the right of the current one adds a full column of lines.
    return linesLeft() + (m_columnCount - m_column) * perColumn;
}

void ReportCanvas::newLine()
{
    m_nextTab = 0;
    // The position stays in the column while a line remains below. In the last column it keeps
    // moving down even past the section bottom, because only newPage starts a page.
    if (m_column >= m_columnCount || linesLeft() > 1) {
        m_x = columnLeft();
        m_baseline += lineHeight();
        return;
    }
    ++m_column;
    gotoLine(1);
}

void ReportCanvas::newColumn()
{
    if (m_column >= m_columnCount) {
        newPage();
        return;
    }
    ++m_column;
    gotoLine(1);
}

void ReportCanvas::startPage()
{
    // The page records the page size at this moment, which is why paper and orientation changes
    // take effect from the next page. m_page is taken again after the push because growing the
    // vector can move the earlier pages.
    m_snapshot.pages.push_back(ReportPage { pageSize(), {} });
    m_page = &m_snapshot.pages.back();
    ++m_pageNumber;
    if (m_progress && !m_progress(m_pageNumber))
        throw Cancelled();
    // Home first: a header leaves the position where the body starts.
    home();
    // The position the header handler leaves is where the body starts.
    m_layout->newPage(*this);
    m_layout->header(*this);
}

void ReportCanvas::endPage() { m_layout->footer(*this); }

void ReportCanvas::newPage()
{
    // Outside generate there is no layout, and the call does nothing.
    if (!m_layout)
        return;
    endPage();
    startPage();
}

void ReportCanvas::addOp(DrawOp op)
{
    // Drawing before the first page, or after generation has ended, is dropped.
    if (!m_page)
        return;
    if (m_progress && ++m_opsSinceProgress >= kOpsPerProgress) {
        m_opsSinceProgress = 0;
        if (!m_progress(m_pageNumber))
            throw Cancelled();
    }
    m_page->ops.push_back(std::move(op));
}

void ReportCanvas::clearTabs()
{
    m_tabs.clear();
    m_nextTab = 0;
}

void ReportCanvas::setTab(const TabStop &stop) { m_tabs.push_back(stop); }

double ReportCanvas::tabPosition(int index) const
{
    // An index outside the stops gives the section left.
    if (index < 0 || size_t(index) >= m_tabs.size())
        return sectionLeft();
    if (m_tabs[size_t(index)].position >= 0)
        return m_tabs[size_t(index)].position;
    if (index == 0)
        return sectionLeft();
    // A stop without its own position starts where the previous stop ends. Example: with a section
    // left of 0.75 and a first stop of width 2, the second stop starts at 2.75.
    return tabPosition(index - 1) + m_tabs[size_t(index - 1)].width;
}

void ReportCanvas::setTabShade(int percent)
{
    for (TabStop &stop : m_tabs)
        stop.shade = percent;
}

void ReportCanvas::setTabBoxLines(int lines)
{
    for (TabStop &stop : m_tabs)
        stop.boxLines = lines;
}

void ReportCanvas::printInTab(const QString &text, int index)
{
    if (index < 0 || size_t(index) >= m_tabs.size()) {
        // Past the last stop the text simply follows.
        printAt(text, m_x);
        return;
    }
    const TabStop &stop = m_tabs[size_t(index)];
    const double left = tabPosition(index);
    const double right = left + stop.width;
    const double top = lineTop();
    const double bottom = lineBottom();
    if (stop.shade > 0)
        rectangle(left, top, stop.width, bottom - top, stop.shade, 0);
    // innerMargin is in hundredths of an inch.
    const double inner = stop.innerMargin / 100.0;
    // Left-justified text wider than the stop is cut to it rather than run
    // into the next column; centred and right-justified text (headings and
    // numbers) is never cut, so that no figure loses a digit.
    QString shown = text;
    double width = textWidth(shown);
    const double room = stop.width - inner;
    if (stop.justify == Justify::Left && width > room + kEpsilon) {
        qsizetype fits = 0;
        qsizetype tooLong = shown.size();
        // Binary search: fits is always a prefix length that fits (0 trivially does) and tooLong
        // one that does not. When they meet, fits is the longest fitting prefix.
        while (tooLong - fits > 1) {
            const qsizetype middle = (fits + tooLong) / 2;
            (textWidth(shown.left(middle)) > room + kEpsilon ? tooLong : fits) = middle;
        }
        shown.truncate(fits);
        width = textWidth(shown);
    }
    if (!shown.isEmpty()) {
        switch (stop.justify) {
        case Justify::Left:
            printAt(shown, left + inner, width);
            break;
        case Justify::Center:
            // Centred text ignores the inner margin.
            printAt(shown, (left + right - width) / 2, width);
            break;
        case Justify::Right:
            printAt(shown, right - inner - width, width);
            break;
        }
    }
    if (stop.boxLines & BoxLeft)
        line(left, top, left, bottom);
    if (stop.boxLines & BoxRight)
        line(right, top, right, bottom);
    if (stop.boxLines & BoxTop)
        line(left, top, right, top);
    if (stop.boxLines & BoxBottom)
        line(left, bottom, right, bottom);
    // x ends at the stop's right edge whatever the text's width, so the next text follows after
    // the stop.
    m_x = right;
}

void ReportCanvas::printTab(const QString &text) { printInTab(text, m_nextTab++); }

void ReportCanvas::printAt(const QString &text, double x, double width)
{
    // The snapshot index is looked up once after each font change and reused by every later text
    // operation.
    if (m_fontIndex < 0)
        m_fontIndex = m_snapshot.fontIndex(m_font);
    DrawOp op;
    op.kind = DrawOp::Kind::Text;
    op.x = x;
    op.y = m_baseline;
    op.w = width >= 0 ? width : textWidth(text);
    op.font = m_fontIndex;
    op.text = text;
    m_x = x + op.w;
    // Empty text still moves x but records no operation.
    if (!text.isEmpty())
        addOp(std::move(op));
}

void ReportCanvas::printPieces(const QString &text)
{
    // Text before the first tab prints at x, and each later piece goes in the next tab stop. split
    // gives at least one piece, even for empty text.
    const QStringList pieces = text.split(QLatin1Char('\t'));
    printAt(pieces.first(), m_x);
    for (qsizetype i = 1; i < pieces.size(); ++i)
        printTab(pieces.at(i));
}

void ReportCanvas::print(const QString &text) { printPieces(text); }

void ReportCanvas::printLeft(const QString &text, double x)
{
    m_x = x;
    printPieces(text);
}

void ReportCanvas::printCenter(const QString &text, double x)
{
    const double width = textWidth(text);
    printAt(text, x - width / 2, width);
}

void ReportCanvas::printRight(const QString &text, double x)
{
    const double width = textWidth(text);
    printAt(text, x - width, width);
}

QStringList ReportCanvas::wrap(const QString &text, double width) const
{
    QStringList lines;
    // Carriage returns are dropped, and each line break starts a new paragraph. Runs of spaces
    // collapse, and an empty paragraph still yields one empty line.
    const QStringList paragraphs = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QString current;
        const QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString word : words) {
            const QString joined = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (textWidth(joined) <= width + kEpsilon) {
                current = joined;
                continue;
            }
            if (!current.isEmpty())
                lines.append(current);
            current.clear();
            // A word wider than the whole width is broken where it must be.
            while (textWidth(word) > width + kEpsilon && word.size() > 1) {
                qsizetype fit = 1;
                while (fit < word.size() && textWidth(word.left(fit + 1)) <= width + kEpsilon)
                    ++fit;
                lines.append(word.left(fit));
                word.remove(0, fit);
            }
            current = word;
        }
        lines.append(current);
    }
    return lines;
}

int ReportCanvas::printBlock(const QString &text, double left, double right)
{
    const QStringList lines = wrap(text, right - left);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            newLine();
        printAt(lines.at(i), left);
    }
    // The count includes the first line, so empty text still counts 1.
    return int(lines.size());
}

void ReportCanvas::printFooter(const QString &text, Justify justify)
{
    // The position is saved and restored so the body carries on where it was.
    const double saved = m_baseline;
    const double savedX = m_x;
    m_baseline = sectionBottom() - descent();
    switch (justify) {
    case Justify::Left:
        printAt(text, sectionLeft());
        break;
    case Justify::Center:
        printAt(text, (sectionLeft() + sectionRight() - textWidth(text)) / 2);
        break;
    case Justify::Right:
        printAt(text, sectionRight() - textWidth(text));
        break;
    }
    m_baseline = saved;
    m_x = savedX;
}

void ReportCanvas::line(double x1, double y1, double x2, double y2, double penWidth)
{
    DrawOp op;
    op.kind = DrawOp::Kind::Line;
    op.x = x1;
    op.y = y1;
    op.x2 = x2;
    op.y2 = y2;
    // Lines are at least pen 1. Rectangles allow pen 0 (no outline), shade is capped at 100, and
    // -1 means no fill.
    op.pen = std::max(1.0, penWidth);
    addOp(std::move(op));
}

void ReportCanvas::rectangle(double x, double y, double w, double h, int shade, double penWidth)
{
    DrawOp op;
    op.kind = DrawOp::Kind::Rect;
    op.x = x;
    op.y = y;
    op.w = w;
    op.h = h;
    op.pen = std::max(0.0, penWidth);
    op.shade = shade > 0 ? std::min(shade, 100) : -1;
    addOp(std::move(op));
}

void ReportCanvas::circle(double cx, double cy, double radius, bool filled, double penWidth)
{
    DrawOp op;
    op.kind = DrawOp::Kind::Ellipse;
    op.x = cx - radius;
    op.y = cy - radius;
    op.w = op.h = 2 * radius;
    // A filled circle has no outline pen and full shade.
    op.pen = filled ? 0 : std::max(1.0, penWidth);
    op.shade = filled ? 100 : -1;
    addOp(std::move(op));
}

Result<ReportSnapshot> ReportCanvas::generate(
    ReportLayout &layout, const QString &title, const Progress &progress)
{
    m_layout = &layout;
    m_progress = progress;
    // Every per-run value is reset so that a canvas can generate more than once.
    m_snapshot = ReportSnapshot();
    m_snapshot.title = title;
    m_page = nullptr;
    m_pageNumber = 0;
    m_opsSinceProgress = 0;
    m_fontIndex = -1;
    try {
        layout.beforePrint(*this);
        startPage();
        if (layout.usesPrintPage()) {
            // Each true return adds a page; the last page is closed by endPage below.
            while (layout.printPage(*this))
                newPage();
        } else {
            layout.print(*this);
        }
        endPage();
    } catch (const Cancelled &) {
        m_layout = nullptr;
        m_page = nullptr;
        // On cancellation the pages already recorded are discarded as well.
        m_snapshot = ReportSnapshot();
        return Error(Error::Code::Cancelled, QStringLiteral("The report was cancelled."));
    }
    m_layout = nullptr;
    m_page = nullptr;
    return std::move(m_snapshot);
}

} // namespace reports
