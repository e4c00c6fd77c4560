#pragma once

#include "core/reports/reportsnapshot.h"
#include "core/shell/inifile.h"

#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The page engine every report writes through. Units are inches, x from the
// left edge of the paper and y from its top. The section is the rectangle
// inside the margins; the current position is an x and the baseline of the
// current line; line n of a column has its baseline at
// section top + n x line height - descent, the line height of a font being
// its size in points / 60 inch.
//
// Each page is recorded as drawing operations into a ReportSnapshot; the
// generation runs the handlers of a ReportLayout in the fixed order (before
// print once; per page new page, header, content, footer).

namespace reports {

class ReportCanvas;
struct FontMeasure;

// A report's handlers. A layout gives its content either by print (the
// whole report, calling ReportCanvas::newPage itself) or by printPage (one
// page, returning whether another follows); usesPrintPage says which.
class ReportLayout
{
public:
    virtual ~ReportLayout() = default;
    virtual void beforePrint(ReportCanvas &) { }
    virtual void newPage(ReportCanvas &) { }
    virtual void header(ReportCanvas &) { }
    virtual void footer(ReportCanvas &) { }
    virtual bool usesPrintPage() const { return false; }
    virtual void print(ReportCanvas &) { }
    virtual bool printPage(ReportCanvas &) { return false; }
};

enum class Justify : int { Left = 0, Center = 1, Right = 2 };

enum BoxLine : int { BoxNone = 0, BoxLeft = 1, BoxRight = 2, BoxTop = 4, BoxBottom = 8, BoxAll = 15 };

struct TabStop
{
    // The x of the stop's left edge; negative = right after the previous stop
    // (the section left for the first stop).
    double position = -1;
    double width = 1;
    Justify justify = Justify::Left;
    int innerMargin = 0; // hundredths of an inch, kept inside the box
    int boxLines = BoxNone;
    int shade = 0; // percent grey behind the text; 0 = none
};

// Column widths that fit room (inches). Widths that fit are kept. Otherwise,
// when flexible names a column that can give up the whole overflow and keep
// at least minimum, only that one narrows (a text column beside figures);
// else every column narrows in proportion.
std::vector<double> FitColumnWidths(
    std::vector<double> widths, double room, int flexible = -1, double minimum = 1.0);

class ReportCanvas
{
public:
    ReportCanvas();
    ~ReportCanvas();
    Q_DISABLE_COPY(ReportCanvas)

    // Paper, as the printer holds it in portrait (Letter until set);
    // orientation 1 lays it on its side. Both take effect from the next page.
    void setPaperSize(const QSizeF &portraitInches);
    // The paper of the user's region where no printer says: Letter where
    // inches are the measure, A4 elsewhere.
    static QSizeF regionalPaperSize();
    void setOrientation(int orientation);
    int orientation() const { return m_orientation; }
    QSizeF pageSize() const;

    double marginLeft() const { return m_margins.left; }
    double marginRight() const { return m_margins.right; }
    double marginTop() const { return m_margins.top; }
    double marginBottom() const { return m_margins.bottom; }
    void setMargins(double left, double right, double top, double bottom);
    void setMarginLeft(double inches) { m_margins.left = inches; }
    void setMarginRight(double inches) { m_margins.right = inches; }
    void setMarginTop(double inches) { m_margins.top = inches; }
    void setMarginBottom(double inches) { m_margins.bottom = inches; }

    double sectionLeft() const { return m_margins.left; }
    double sectionRight() const { return pageSize().width() - m_margins.right; }
    double sectionTop() const { return m_margins.top; }
    double sectionBottom() const { return pageSize().height() - m_margins.bottom; }
    double sectionWidth() const { return sectionRight() - sectionLeft(); }

    // The current font: face, size and the four style flags, and its colour.
    void setFont(const TFontSetup &font);
    void setFontSize(double points);
    void setBold(bool bold);
    const SnapshotFont &font() const { return m_font; }
    double lineHeight() const { return m_font.size / 60.0; }
    double ascent() const;
    double descent() const;
    double textWidth(const QString &text) const;

    // Position.
    double x() const { return m_x; }
    double baseline() const { return m_baseline; }
    void setX(double x) { m_x = x; }
    void setBaseline(double y) { m_baseline = y; }
    void home();
    void gotoLine(int line);
    int lineNumber() const;
    double lineTop() const { return lineBottom() - lineHeight(); }
    double lineBottom() const { return m_baseline + descent(); }

    // Columns: a count below 1 counts as 1. Setting them moves to column 1.
    void setColumns(int count, double gutter);
    void clearColumns() { setColumns(1, 0); }
    int columns() const { return m_columnCount; }
    int column() const { return m_column; }
    double columnLeft(int column = 0) const; // 0 = the current column
    double columnRight(int column = 0) const;
    double columnWidth() const;

    int linesLeft() const;
    int linesLeftOnPage() const;

    void newLine();
    // Line 1 of the next column; from the last column, a new page.
    void newColumn();
    // Ends the page (footer), starts the next, moves home and runs the new
    // page and header handlers (the position they leave is where the body
    // goes on).
    void newPage();
    int pageNumber() const { return m_pageNumber; }

    // Tab stops. printTab prints in the next stop; a tab character inside
    // printed text does the same. A new line starts again at the first stop.
    void clearTabs();
    void setTab(const TabStop &stop);
    const std::vector<TabStop> &tabs() const { return m_tabs; }
    double tabPosition(int index) const;
    void printTab(const QString &text);
    void setTabShade(int percent);
    void setTabBoxLines(int lines);

    // Text on the current baseline. print starts at x; the others at the
    // given x, left-aligned, centred on it or ending at it. Each moves x to
    // the end of the text.
    void print(const QString &text);
    void printLeft(const QString &text, double x);
    void printCenter(const QString &text, double x);
    void printRight(const QString &text, double x);
    // Word-wrapped between left and right, the first line on the current
    // baseline and every further one after newLine (never a new page).
    // Returns the number of lines printed.
    int printBlock(const QString &text, double left, double right);
    // On the footer line (baseline at section bottom - descent).
    void printFooter(const QString &text, Justify justify);
    // The pieces printBlock would print, each fitting width.
    QStringList wrap(const QString &text, double width) const;

    // Drawing. Pen width 1 is the thinnest line (1/96 inch).
    void line(double x1, double y1, double x2, double y2, double penWidth = 1);
    void rectangle(double x, double y, double w, double h, int shade, double penWidth = 0);
    void circle(double cx, double cy, double radius, bool filled, double penWidth = 1);

    // Generation. progress is called at each new page and now and then
    // inside a page with the current page number; returning false cancels
    // the generation, which then ends as soon as possible with
    // Error::Code::Cancelled and no pages.
    using Progress = std::function<bool(int page)>;
    Result<ReportSnapshot> generate(
        ReportLayout &layout, const QString &title, const Progress &progress = {});

private:
    void startPage();
    void endPage();
    void addOp(DrawOp op);
    // width: the text's measured width when the caller has it already.
    void printAt(const QString &text, double x, double width = -1);
    void printPieces(const QString &text);
    void printInTab(const QString &text, int index);
    const FontMeasure &measure() const;

    ReportLayout *m_layout = nullptr;
    Progress m_progress;
    ReportSnapshot m_snapshot;
    ReportPage *m_page = nullptr;
    int m_opsSinceProgress = 0;

    QSizeF m_paper { 8.5, 11 };
    int m_orientation = 0;
    TMarginSetup m_margins;
    SnapshotFont m_font;
    int m_fontIndex = -1;
    mutable const FontMeasure *m_measure = nullptr;
    double m_x = 0;
    double m_baseline = 0;
    int m_columnCount = 1;
    double m_gutter = 0;
    int m_column = 1;
    int m_pageNumber = 0;
    std::vector<TabStop> m_tabs;
    int m_nextTab = 0;
};

} // namespace reports
