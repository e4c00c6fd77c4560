#pragma once

#include "engine/result.h"

#include <QSizeF>
#include <QString>

#include <vector>

// What a report generated: every page as a list of drawing operations in
// inches (x from the left edge of the paper, y from the top). The preview
// shows it, every writer renders it, and the preview's Open and Save As read
// and write it as a snapshot file.

namespace reports {

// A font as a page uses it. face is the name the report asked for ("Arial");
// renderers map it to an installed face (ReportFontFamily).
struct SnapshotFont
{
    QString face;
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    quint32 rgb = 0; // 0xRRGGBB

    bool operator==(const SnapshotFont &) const = default;
};

struct DrawOp
{
    enum class Kind : int {
        Text = 0, // text at (x, y = baseline), advance width w, in font
        Line = 1, // from (x, y) to (x2, y2)
        Rect = 2, // (x, y) top left, w x h
        Ellipse = 3, // the ellipse inside the rectangle (x, y, w, h)
    };

    Kind kind = Kind::Text;
    double x = 0;
    double y = 0;
    double w = 0; // Text: advance width; Rect, Ellipse: width
    double h = 0; // Rect, Ellipse: height
    double x2 = 0;
    double y2 = 0;
    // Lines and outlines: pen width in 1/96 inch (0 = no outline).
    double pen = 0;
    // Rect and Ellipse fill: percent grey, 100 = black; -1 = not filled.
    int shade = -1;
    int font = -1; // Text: index into ReportSnapshot::fonts
    QString text;
};

struct ReportPage
{
    QSizeF size { 8.5, 11 }; // inches, as the page lies (landscape wider)
    std::vector<DrawOp> ops;
};

struct ReportSnapshot
{
    QString title;
    std::vector<SnapshotFont> fonts;
    std::vector<ReportPage> pages;

    // The index of font in fonts, added when new.
    int fontIndex(const SnapshotFont &font);
    const SnapshotFont &fontOf(const DrawOp &op) const;
};

// The snapshot as text, one line per font, page and drawing operation, with
// positions rounded to the given number of decimals: the file format with 4,
// a readable form for comparisons with fewer.
QByteArray SnapshotText(const ReportSnapshot &snapshot, int decimals = 4);

// Reads SnapshotText's form. Anything that is not a snapshot, a snapshot of
// a later format version, or a damaged one gives Error::Code::Invalid with a
// message saying which.
Result<ReportSnapshot> ParseSnapshot(const QByteArray &bytes);

// The snapshot file: written whole or not at all; a file larger than
// MaxSnapshotFileSize is refused before it is read.
Status WriteSnapshotFile(const QString &fileName, const ReportSnapshot &snapshot);
Result<ReportSnapshot> ReadSnapshotFile(const QString &fileName);
inline constexpr qint64 MaxSnapshotFileSize = 1024LL * 1024 * 1024;

} // namespace reports
