/*
 * Turns a ReportSnapshot into exported files. PDF is made by painting each page, HTML by placing
 * absolutely positioned text over an SVG of the shapes, and RTF by positioned frames and drawing
 * objects; plain text and XLSX regroup the text into lines with textRows. RenderPage is the shared
 * painting path that WritePdf uses for each page. Each Write function hands its bytes, or a
 * callback taking a temporary path, to WriteFileReplacing. ExportFormats is the one table that
 * FormatInfo, FormatFromName and ExportDescriptions read, and WriteReport picks a writer by
 * format.
 */
#include "core/reports/reportwriters.h"

#include "core/reports/reportfonts.h"
#include "core/shell/filewrite.h"

#include <QColor>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace reports {

namespace {

    // Texts whose baselines lie this close are one line of the text, RTF-free
    // and spreadsheet forms.
    constexpr double kSameLine = 0.03;
    // The character cell of the text form: twelve characters an inch, about the
    // width of a 10-point proportional face.
    constexpr double kTextCell = 1.0 / 12;

    // One output line: texts whose baselines lie within kSameLine of baseline, which is the first
    // text's y.
    struct TextRow
    {
        double baseline = 0;
        std::vector<const DrawOp *> items; // left to right
    };

    // Drops blank texts, sorts by baseline and starts a new row when a text lies more than
    // kSameLine below the row's first baseline, so rows do not creep: baselines 1.00, 1.02 and
    // 1.04 give rows {1.00, 1.02} and {1.04}. The stable sorts keep drawing order among equal
    // positions.
    std::vector<TextRow> textRows(const ReportPage &page)
    {
        std::vector<const DrawOp *> texts;
        for (const DrawOp &op : page.ops) {
            if (op.kind == DrawOp::Kind::Text && !op.text.trimmed().isEmpty())
                texts.push_back(&op);
        }
        std::stable_sort(
            texts.begin(), texts.end(), [](const DrawOp *a, const DrawOp *b) { return a->y < b->y; });
        std::vector<TextRow> rows;
        for (const DrawOp *op : texts) {
            if (rows.empty() || op->y - rows.back().baseline > kSameLine)
                rows.push_back(TextRow { op->y, {} });
            rows.back().items.push_back(op);
        }
        for (TextRow &row : rows) {
            std::stable_sort(row.items.begin(), row.items.end(),
                [](const DrawOp *a, const DrawOp *b) { return a->x < b->x; });
        }
        return rows;
    }

    // Turns a percentage into grey: 0 gives white, 100 black and 25 a level of 0.75. Values
    // outside 0–100 are clamped.
    QColor shadeColor(int shade)
    {
        const double level = 1.0 - std::clamp(shade, 0, 100) / 100.0;
        return QColor::fromRgbF(float(level), float(level), float(level));
    }

} // namespace

const std::vector<ExportFormatInfo> &ExportFormats()
{
    // The order here is the order of ExportDescriptions, and the first entry is FormatInfo's
    // fallback.
    static const std::vector<ExportFormatInfo> formats {
        { ExportFormat::Pdf, QStringLiteral("pdf"), QStringLiteral("Adobe PDF Files (*.pdf)") },
        { ExportFormat::Rtf, QStringLiteral("rtf"), QStringLiteral("Rich Text Format (*.rtf)") },
        { ExportFormat::Html, QStringLiteral("htm"), QStringLiteral("HyperText Markup Language (*.htm)") },
        { ExportFormat::Excel, QStringLiteral("xlsx"), QStringLiteral("Microsoft Excel Workbook (*.xlsx)") },
        { ExportFormat::Text, QStringLiteral("txt"), QStringLiteral("Text Document (*.txt)") },
    };
    return formats;
}

const ExportFormatInfo &FormatInfo(ExportFormat format)
{
    for (const ExportFormatInfo &info : ExportFormats()) {
        if (info.format == format)
            return info;
    }
    // An unlisted format falls back to the first entry, PDF.
    return ExportFormats().front();
}

std::optional<ExportFormat> FormatFromName(const QString &name)
{
    const QString key = name.trimmed().toLower();
    // Word aliases are checked first, then any listed extension such as "pdf" or "htm". Matching
    // ignores case and surrounding spaces.
    if (key == u"html")
        return ExportFormat::Html;
    if (key == u"text")
        return ExportFormat::Text;
    if (key == u"excel" || key == u"xls")
        return ExportFormat::Excel;
    for (const ExportFormatInfo &info : ExportFormats()) {
        if (info.extension == key)
            return info.format;
    }
    return std::nullopt;
}

QStringList ExportDescriptions()
{
    QStringList descriptions;
    for (const ExportFormatInfo &info : ExportFormats())
        descriptions << info.description;
    return descriptions;
}

void RenderPage(
    QPainter &painter, const ReportSnapshot &snapshot, int pageIndex, double dpi, double deviceDpi)
{
    // An out-of-range page index draws nothing.
    if (pageIndex < 0 || size_t(pageIndex) >= snapshot.pages.size())
        return;
    const ReportPage &page = snapshot.pages[size_t(pageIndex)];
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Converts page inches to device pixels at dpi, with the painter's origin at the paper's top
    // left.
    const auto at = [dpi](double x, double y) { return QPointF(x * dpi, y * dpi); };
    int currentFont = -1;
    for (const DrawOp &op : page.ops) {
        switch (op.kind) {
        case DrawOp::Kind::Text: {
            // Font and pen are set only when the font index changes, not for every text.
            if (op.font != currentFont) {
                const SnapshotFont &font = snapshot.fontOf(op);
                // ReportQFont scales points by dpi / deviceDpi, so text keeps its size on the page
                // at any output resolution.
                painter.setFont(ReportQFont(font, dpi, deviceDpi));
                painter.setPen(QColor::fromRgb(font.rgb));
                currentFont = op.font;
            }
            painter.drawText(at(op.x, op.y), op.text);
            break;
        }
        case DrawOp::Kind::Line: {
            // The pen width converts from 1/96 inch to pixels and is never thinner than one device
            // pixel; e.g. pen 1 at 1200 dpi is 12.5 pixels.
            QPen pen(Qt::black, std::max(1.0, op.pen * dpi / 96.0), Qt::SolidLine, Qt::SquareCap);
            painter.setPen(pen);
            painter.drawLine(at(op.x, op.y), at(op.x2, op.y2));
            currentFont = -1; // the pen now draws lines, not text
            break;
        }
        case DrawOp::Kind::Rect:
        case DrawOp::Kind::Ellipse: {
            const QRectF rect(at(op.x, op.y), QSizeF(op.w * dpi, op.h * dpi));
            // Unlike lines, outlines have no one-pixel minimum, and pen 0 draws no outline.
            painter.setPen(op.pen > 0 ? QPen(Qt::black, op.pen * dpi / 96.0) : QPen(Qt::NoPen));
            painter.setBrush(op.shade >= 0 ? QBrush(shadeColor(op.shade)) : QBrush(Qt::NoBrush));
            if (op.kind == DrawOp::Kind::Rect)
                painter.drawRect(rect);
            else
                painter.drawEllipse(rect);
            // The brush is cleared so later operations do not inherit the fill.
            painter.setBrush(Qt::NoBrush);
            // Makes the next text set its colour again after the pen change.
            currentFont = -1;
            break;
        }
        }
    }
    painter.restore();
}

Status WritePdf(const QString &fileName, const ReportSnapshot &snapshot, const PdfOptions &options)
{
    return WriteFileReplacing(fileName, [&](const QString &temporaryPath) -> Status {
        // Writes into the temporary path that WriteFileReplacing supplies.
        QPdfWriter writer(temporaryPath);
        writer.setResolution(options.resolution);
        writer.setTitle(snapshot.title);
        writer.setCreator(QStringLiteral("Cantora"));
        // Zero margins and the page size as it lies, so page inches map straight onto the PDF
        // page; a landscape page is simply a wider portrait size.
        const auto layoutFor = [](const ReportPage &page) {
            return QPageLayout(
                QPageSize(page.size, QPageSize::Inch), QPageLayout::Portrait, QMarginsF(), QPageLayout::Inch);
        };
        // The first page's layout is set before painter.begin; later layouts are set before each
        // newPage.
        if (!snapshot.pages.empty())
            writer.setPageLayout(layoutFor(snapshot.pages.front()));
        QImage background;
        if (!options.backgroundImage.isEmpty())
            background.load(options.backgroundImage);
        QPainter painter;
        if (!painter.begin(&writer))
            return Error(
                Error::Code::File, QStringLiteral("Cannot write the PDF file \"%1\".").arg(fileName));
        for (size_t i = 0; i < snapshot.pages.size(); ++i) {
            const ReportPage &page = snapshot.pages[i];
            if (i > 0) {
                writer.setPageLayout(layoutFor(page));
                writer.newPage();
            }
            // The writer's resolution serves both for positions and, against logicalDpiY, for font
            // sizes.
            const double dpi = writer.resolution();
            // A loaded background is stretched over the whole page before the page's operations,
            // so they draw on top. A missing or unreadable file leaves background null, and
            // nothing is drawn.
            if (!background.isNull()) {
                painter.drawImage(
                    QRectF(0, 0, page.size.width() * dpi, page.size.height() * dpi), background);
            }
            RenderPage(painter, snapshot, int(i), dpi, writer.logicalDpiY());
        }
        // end() finishes the PDF; a failure there is reported as a write error.
        if (!painter.end())
            return Error(
                Error::Code::File, QStringLiteral("Cannot write the PDF file \"%1\".").arg(fileName));
        return {};
    });
}

QByteArray ReportText(const ReportSnapshot &snapshot)
{
    // left is the leftmost text x over all pages, so every page shares one column origin. With no
    // text it stays 1e9, but then no rows are built.
    double left = 1e9;
    for (const ReportPage &page : snapshot.pages) {
        for (const DrawOp &op : page.ops) {
            if (op.kind == DrawOp::Kind::Text)
                left = std::min(left, op.x);
        }
    }
    QString out;
    for (const ReportPage &page : snapshot.pages) {
        const std::vector<TextRow> rows = textRows(page);
        for (const TextRow &row : rows) {
            QString line;
            for (const DrawOp *op : row.items) {
                // The column is the distance from left in twelfths of an inch; e.g. 0.5 inch gives
                // column 6.
                qsizetype column = qsizetype(std::lround((op->x - left) / kTextCell));
                // Texts on one line keep at least one space between them.
                if (!line.isEmpty())
                    column = std::max(column, line.size() + 1);
                if (line.size() < column)
                    line += QString(column - line.size(), QLatin1Char(' '));
                // Tabs become spaces so the column layout holds.
                line += QString(op->text).replace(QLatin1Char('\t'), QLatin1Char(' '));
            }
            out += line + QLatin1Char('\n');
        }
        // Each page ends with a form feed on its own line.
        out += QStringLiteral("\f\n");
    }
    return out.toUtf8();
}

Status WriteText(const QString &fileName, const ReportSnapshot &snapshot)
{
    return WriteFileReplacing(fileName, ReportText(snapshot));
}

QByteArray ReportHtml(const ReportSnapshot &snapshot)
{
    // Page and text positions use inches in CSS; shapes use an SVG grid of 96 units an inch.
    const auto inches = [](double v) { return QString::number(v, 'f', 3) + QStringLiteral("in"); };
    QString out;
    out += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>")
        + snapshot.title.toHtmlEscaped() + QStringLiteral("</title>\n<style>\n")
        + QStringLiteral(".page{position:relative;overflow:hidden;margin:0 auto 0.25in auto;"
                         "box-shadow:0 0 0.05in rgba(0,0,0,0.4)}\n"
                         ".page span{position:absolute;white-space:pre;line-height:1}\n"
                         ".page svg{position:absolute;left:0;top:0}\n"
                         "@media print{.page{margin:0;box-shadow:none;page-break-after:always}}\n")
        + QStringLiteral("</style>\n</head>\n<body>\n");
    for (const ReportPage &page : snapshot.pages) {
        out += QStringLiteral("<div class=\"page\" style=\"width:%1;height:%2\">\n")
                   .arg(inches(page.size.width()), inches(page.size.height()));
        QString shapes;
        for (const DrawOp &op : page.ops) {
            // Shape coordinates are in SVG units of 1/96 inch, so pen widths, already in 1/96
            // inch, go into stroke-width unchanged.
            const auto n = [](double v) { return QString::number(v * 96, 'f', 2); };
            if (op.kind == DrawOp::Kind::Line) {
                shapes += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"black\" "
                                         "stroke-width=\"%5\"/>\n")
                              .arg(n(op.x), n(op.y), n(op.x2), n(op.y2), QString::number(op.pen));
            } else if (op.kind == DrawOp::Kind::Rect || op.kind == DrawOp::Kind::Ellipse) {
                // The fill is a #rrggbb grey, or none when unfilled.
                const QString fill = op.shade >= 0 ? shadeColor(op.shade).name() : QStringLiteral("none");
                const QString stroke = op.pen > 0
                    ? QStringLiteral(" stroke=\"black\" stroke-width=\"%1\"").arg(op.pen)
                    : QString();
                if (op.kind == DrawOp::Kind::Rect) {
                    shapes += QStringLiteral(
                        "<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"%6/>\n")
                                  .arg(n(op.x), n(op.y), n(op.w), n(op.h), fill, stroke);
                } else {
                    // SVG ellipses take a centre and radii, which are derived here from the
                    // bounding rectangle.
                    shapes += QStringLiteral(
                        "<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" fill=\"%5\"%6/>\n")
                                  .arg(n(op.x + op.w / 2), n(op.y + op.h / 2), n(op.w / 2), n(op.h / 2), fill,
                                      stroke);
                }
            }
        }
        // The SVG is written before the spans, so text draws over shapes; a page without shapes
        // gets no SVG.
        if (!shapes.isEmpty()) {
            out += QStringLiteral("<svg width=\"%1\" height=\"%2\" viewBox=\"0 0 %3 %4\">\n")
                       .arg(inches(page.size.width()), inches(page.size.height()),
                           QString::number(page.size.width() * 96, 'f', 2),
                           QString::number(page.size.height() * 96, 'f', 2))
                + shapes + QStringLiteral("</svg>\n");
        }
        for (const DrawOp &op : page.ops) {
            if (op.kind != DrawOp::Kind::Text)
                continue;
            const SnapshotFont &font = snapshot.fontOf(op);
            const FontMeasure &measure = MeasureOf(font.face, font.bold, font.italic);
            // With a line height of one em the baseline lies half the
            // leading plus the ascent below the top of the box.
            const double baselineEm = (1.0 - (measure.ascent + measure.descent)) / 2 + measure.ascent;
            // Spans are placed by their top edge: with ascent 0.9 em and descent 0.2 em the
            // baseline sits 0.85 em down, so a 12-point text whose baseline is y starts 0.1417
            // inch higher.
            const double top = op.y - baselineEm * font.size / 72.0;
            // The report's face comes first, with the installed mapping as the fallback family.
            QString style = QStringLiteral("left:%1;top:%2;font-family:'%3','%4';font-size:%5pt")
                                .arg(inches(op.x), inches(top), font.face.toHtmlEscaped(),
                                    ReportFontFamily(font.face).toHtmlEscaped(), QString::number(font.size));
            if (font.bold)
                style += QStringLiteral(";font-weight:bold");
            if (font.italic)
                style += QStringLiteral(";font-style:italic");
            if (font.underline || font.strikeout) {
                style += QStringLiteral(";text-decoration:%1%2")
                             .arg(font.underline ? QStringLiteral("underline ") : QString(),
                                 font.strikeout ? QStringLiteral("line-through") : QString());
            }
            // Black, the default colour, writes no colour property.
            if (font.rgb != 0)
                style += QStringLiteral(";color:") + QColor::fromRgb(font.rgb).name();
            out += QStringLiteral("<span style=\"%1\">%2</span>\n").arg(style, op.text.toHtmlEscaped());
        }
        out += QStringLiteral("</div>\n");
    }
    out += QStringLiteral("</body>\n</html>\n");
    return out.toUtf8();
}

Status WriteHtml(const QString &fileName, const ReportSnapshot &snapshot)
{
    return WriteFileReplacing(fileName, ReportHtml(snapshot));
}

namespace {

    QByteArray rtfEscaped(const QString &text)
    {
        QByteArray out;
        for (const QChar c : text) {
            const ushort u = c.unicode();
            if (u == '\\' || u == '{' || u == '}') {
                out += '\\';
                out += char(u);
            } else if (u == '\t') {
                out += "\\tab ";
            } else if (u >= 0x20 && u < 0x80) {
                out += char(u);
            } else if (u >= 0x80) {
                // Signed 16-bit per the format, with "?" for readers without Unicode.
                out += "\\u" + QByteArray::number(qint16(u)) + '?';
            }
        }
        return out;
    }

    // 1440 twips an inch: 8.5 inches gives 12240.
    int twips(double inches) { return int(std::lround(inches * 1440)); }

} // namespace

QByteArray ReportRtf(const ReportSnapshot &snapshot)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    QStringList faces;
    for (const SnapshotFont &font : snapshot.fonts) {
        if (!faces.contains(font.face))
            faces << font.face;
    }
    // Arial stands in when there are no fonts, so \f0, the \deff0 default, exists.
    if (faces.isEmpty())
        faces << QStringLiteral("Arial");
    for (qsizetype i = 0; i < faces.size(); ++i)
        out += "{\\f" + QByteArray::number(i) + "\\fnil " + rtfEscaped(faces.at(i)) + ";}";
    // The colour table opens with an empty entry, so a colour's index is its position in colors
    // plus one.
    out += "}\n{\\colortbl;";
    std::vector<quint32> colors;
    for (const SnapshotFont &font : snapshot.fonts) {
        if (std::find(colors.begin(), colors.end(), font.rgb) == colors.end())
            colors.push_back(font.rgb);
    }
    for (const quint32 rgb : colors) {
        out += "\\red" + QByteArray::number((rgb >> 16) & 0xFF) + "\\green"
            + QByteArray::number((rgb >> 8) & 0xFF) + "\\blue" + QByteArray::number(rgb & 0xFF) + ';';
    }
    out += "}\n";
    // Paper size and orientation come from the first page only; without pages, 8.5 by 11 inches is
    // used.
    const QSizeF first = snapshot.pages.empty() ? QSizeF(8.5, 11) : snapshot.pages.front().size;
    out += "\\paperw" + QByteArray::number(twips(first.width())) + "\\paperh"
        + QByteArray::number(twips(first.height())) + "\\margl0\\margr0\\margt0\\margb0"
        + (first.width() > first.height() ? "\\landscape" : "") + '\n';
    for (size_t p = 0; p < snapshot.pages.size(); ++p) {
        const ReportPage &page = snapshot.pages[p];
        // Every page opens with an empty paragraph that starts it; the
        // frames and shapes after it are placed on its page.
        out += QByteArray(p == 0 ? "{\\pard\\plain\\fs2\\par}\n" : "{\\pard\\plain\\pagebb\\fs2\\par}\n");
        QByteArray shapes;
        for (const DrawOp &op : page.ops) {
            if (op.kind == DrawOp::Kind::Text) {
                const SnapshotFont &font = snapshot.fontOf(op);
                const FontMeasure &measure = MeasureOf(font.face, font.bold, font.italic);
                // Frames are placed by their top edge, the baseline less the ascent in inches;
                // e.g. an ascent of 0.9 em at 10 pt puts the top 0.125 inch above the baseline.
                const double top = op.y - measure.ascent * font.size / 72.0;
                const auto color = std::find(colors.begin(), colors.end(), font.rgb) - colors.begin() + 1;
                // A page-relative absolute frame whose width gets 0.25 inch extra. \fs is in half
                // points (10.5 pt gives 21), and \cf indexes the colour table.
                out += "{\\pard\\plain\\pvpg\\phpg\\posx" + QByteArray::number(twips(op.x)) + "\\posy"
                    + QByteArray::number(twips(top)) + "\\absw" + QByteArray::number(twips(op.w + 0.25))
                    + "\\f" + QByteArray::number(faces.indexOf(font.face)) + "\\fs"
                    + QByteArray::number(std::lround(font.size * 2)) + "\\cf" + QByteArray::number(color)
                    + (font.bold ? "\\b" : "") + (font.italic ? "\\i" : "") + (font.underline ? "\\ul" : "")
                    + (font.strikeout ? "\\strike" : "") + ' ' + rtfEscaped(op.text) + "\\par}\n";
                continue;
            }
            // Drawing objects with their corner, size and line in twips.
            double x = op.x;
            double y = op.y;
            double w = op.w;
            double h = op.h;
            QByteArray shape;
            // A line becomes an object whose box is its bounding rectangle, with the end points
            // relative to the box's corner: (1, 2) to (3, 1) gives a box at (1, 1), 2 by 1 inch,
            // and points (0, 1440) and (2880, 0) in twips.
            if (op.kind == DrawOp::Kind::Line) {
                x = std::min(op.x, op.x2);
                y = std::min(op.y, op.y2);
                w = std::abs(op.x2 - op.x);
                h = std::abs(op.y2 - op.y);
                shape = "\\dpline\\dpptx" + QByteArray::number(twips(op.x - x)) + "\\dppty"
                    + QByteArray::number(twips(op.y - y)) + "\\dpptx" + QByteArray::number(twips(op.x2 - x))
                    + "\\dppty" + QByteArray::number(twips(op.y2 - y));
            } else {
                shape = op.kind == DrawOp::Kind::Rect ? "\\dprect" : "\\dpellipse";
                if (op.shade >= 0) {
                    // The fill colour is the grey level 0–255 taken from shadeColor's red channel.
                    const int level = shadeColor(op.shade).red();
                    shape += "\\dpfillpat1\\dpfillfgcr" + QByteArray::number(level) + "\\dpfillfgcg"
                        + QByteArray::number(level) + "\\dpfillfgcb" + QByteArray::number(level);
                }
            }
            shape += "\\dpx" + QByteArray::number(twips(x)) + "\\dpy" + QByteArray::number(twips(y))
                + "\\dpxsize" + QByteArray::number(twips(w)) + "\\dpysize" + QByteArray::number(twips(h));
            // A pen in 1/96 inch is 15 twips per unit, so pen 1 gives \dplinew15; pen 0 makes the
            // outline hollow.
            shape += op.pen > 0 ? "\\dplinew" + QByteArray::number(twips(op.pen / 96.0)) + "\\dplinesolid"
                                : QByteArray("\\dplinehollow");
            shapes += "{\\*\\do\\dobxpage\\dobypage" + shape + "}\n";
        }
        // All drawing objects of the page go into one paragraph after its text frames.
        if (!shapes.isEmpty())
            out += "{\\pard\\plain\\fs2 " + shapes + "\\par}\n";
    }
    out += "}\n";
    return out;
}

Status WriteRtf(const QString &fileName, const ReportSnapshot &snapshot)
{
    return WriteFileReplacing(fileName, ReportRtf(snapshot));
}

Status WriteXlsx(const QString &fileName, const ReportSnapshot &snapshot)
{
    return WriteFileReplacing(fileName, [&](const QString &temporaryPath) -> Status {
        const auto failed = [&fileName](lxw_error error) {
            return Error(Error::Code::File,
                QStringLiteral("Cannot write the workbook \"%1\": %2")
                    .arg(fileName, QString::fromUtf8(lxw_strerror(error))));
        };
        lxw_workbook *workbook = workbook_new(temporaryPath.toUtf8().constData());
        if (!workbook)
            return failed(LXW_ERROR_CREATING_TMPFILE);
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Report");
        // styles is indexed by bold + 2 × italic; entry 0 stays null, the default format.
        lxw_format *styles[4] = { nullptr, workbook_add_format(workbook), workbook_add_format(workbook),
            workbook_add_format(workbook) };
        format_set_bold(styles[1]);
        format_set_italic(styles[2]);
        format_set_bold(styles[3]);
        format_set_italic(styles[3]);

        // Every distinct left edge (to a twentieth of an inch) is a column,
        // so that what stands one under the other on the pages does so in
        // the sheet too.
        std::map<long, int> columnOf;
        for (const ReportPage &page : snapshot.pages) {
            for (const DrawOp &op : page.ops) {
                if (op.kind == DrawOp::Kind::Text)
                    columnOf.emplace(std::lround(op.x * 20), 0);
            }
        }
        int index = 0;
        // Columns are numbered in left-edge order, and any edges past the sheet's last column are
        // folded into it.
        for (auto &entry : columnOf)
            entry.second = std::min(index++, int(LXW_COL_MAX) - 1);
        for (auto it = columnOf.begin(); it != columnOf.end(); ++it) {
            const auto next = std::next(it);
            // Each column's width is the gap to the next edge, and the last column gets one inch.
            // Widths use about 13 width units an inch, clamped to 2–60: edges at 1.00 and 1.50
            // inch give the first column 6.5.
            const double inches = next == columnOf.end() ? 1.0 : (next->first - it->first) / 20.0;
            worksheet_set_column(sheet, lxw_col_t(it->second), lxw_col_t(it->second),
                std::clamp(inches * 13.0, 2.0, 60.0), nullptr);
        }

        lxw_row_t row = 0;
        std::vector<lxw_row_t> breaks;
        for (const ReportPage &page : snapshot.pages) {
            // Each later page adds a horizontal page break at its first row, keeping at most 1023
            // breaks.
            if (row > 0 && breaks.size() < 1023)
                breaks.push_back(row);
            for (const TextRow &textRow : textRows(page)) {
                // Rows past the sheet's last row are dropped.
                if (row >= LXW_ROW_MAX)
                    break;
                int lastColumn = -1;
                for (const DrawOp *op : textRow.items) {
                    int column = columnOf[std::lround(op->x * 20)];
                    // Two texts that start in one column share its cell.
                    column = std::max(column, lastColumn + 1);
                    const SnapshotFont &font = snapshot.fontOf(*op);
                    // The text is cut to 32767 characters, the limit for one cell.
                    const lxw_error error = worksheet_write_string(sheet, row, lxw_col_t(column),
                        op->text.left(32767).toUtf8().constData(),
                        styles[(font.bold ? 1 : 0) + (font.italic ? 2 : 0)]);
                    // A column pushed past the sheet's end gives an index error that only drops
                    // that text. Any other error closes the workbook and fails.
                    if (error != LXW_NO_ERROR && error != LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE) {
                        workbook_close(workbook);
                        return failed(error);
                    }
                    lastColumn = column;
                }
                ++row;
            }
        }
        // The zero ends the list of breaks; with no real breaks the call is skipped.
        breaks.push_back(0);
        if (breaks.size() > 1)
            worksheet_set_h_pagebreaks(sheet, breaks.data());
        // Closing writes the workbook file, so its result tells whether the file was written.
        const lxw_error closed = workbook_close(workbook);
        if (closed != LXW_NO_ERROR)
            return failed(closed);
        return {};
    });
}

Status WriteReport(
    const QString &fileName, const ReportSnapshot &snapshot, ExportFormat format, const PdfOptions &pdf)
{
    switch (format) {
    case ExportFormat::Pdf:
        return WritePdf(fileName, snapshot, pdf);
    case ExportFormat::Rtf:
        return WriteRtf(fileName, snapshot);
    case ExportFormat::Html:
        return WriteHtml(fileName, snapshot);
    case ExportFormat::Excel:
        return WriteXlsx(fileName, snapshot);
    case ExportFormat::Text:
        return WriteText(fileName, snapshot);
    }
    // Reached only for a value outside the enum's named formats.
    return Error(Error::Code::Invalid, QStringLiteral("Unknown report format."));
}

} // namespace reports
