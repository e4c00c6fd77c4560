/*
 * Writes a report snapshot as line-based UTF-8 text and parses it back. SnapshotText emits a
 * magic-and-version line, a title line and every font line, then for each page a page line
 * followed by one line per drawing operation. ParseSnapshot reads the lines in that order: fonts
 * must come before the text operations that index them, and a page must come before any operation.
 * Free text (title, face, text) goes last on its line in escaped form so it can hold spaces.
 * Numeric fields are range-checked on reading, so a damaged file gives a line-numbered error
 * instead of a snapshot.
 */
#include "core/reports/reportsnapshot.h"

#include "core/shell/filewrite.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace reports {

namespace {

    const QByteArray kMagic = QByteArrayLiteral("CantoraReportSnapshot");
    constexpr int kFormatVersion = 1;

    // Backslash, newline, CR and tab get letter escapes, and other bytes below 0x20 become \xHH
    // (0x01 gives "\x01"), so a text never breaks its line. The byte is compared as unsigned so
    // that the bytes of multi-byte UTF-8 characters, which are negative as signed char, pass
    // through unchanged.
    QByteArray escaped(const QString &text)
    {
        QByteArray out;
        const QByteArray utf8 = text.toUtf8();
        out.reserve(utf8.size());
        for (const char c : utf8) {
            switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\x";
                    out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
                } else {
                    out += c;
                }
            }
        }
        return out;
    }

    // Reverses escaped. A trailing lone backslash, an unknown escape letter or an \x not followed
    // by two characters that read as hex makes the whole text nullopt.
    std::optional<QString> unescaped(const QByteArray &bytes)
    {
        QByteArray out;
        out.reserve(bytes.size());
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char c = bytes.at(i);
            if (c != '\\') {
                out += c;
                continue;
            }
            if (++i >= bytes.size())
                return std::nullopt;
            switch (bytes.at(i)) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                bool ok = false;
                const int code = bytes.mid(i + 1, 2).toInt(&ok, 16);
                if (!ok || i + 2 >= bytes.size())
                    return std::nullopt;
                out += static_cast<char>(code);
                // Skips the two hex digits; the loop's ++i then moves past the last of them.
                i += 2;
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return QString::fromUtf8(out);
    }

    QByteArray number(double value, int decimals)
    {
        QByteArray text = QByteArray::number(value, 'f', decimals);
        // A value that rounds to zero from below would read "-0.00".
        if (text.startsWith('-') && text.count('0') == text.size() - 2)
            text.remove(0, 1);
        return text;
    }

    QByteArray fontFlags(const SnapshotFont &font)
    {
        QByteArray flags;
        if (font.bold)
            flags += 'B';
        if (font.italic)
            flags += 'I';
        if (font.underline)
            flags += 'U';
        if (font.strikeout)
            flags += 'S';
        // A plain font writes "-", which the reader accepts as no flag, so the flags field always
        // has text.
        return flags.isEmpty() ? QByteArrayLiteral("-") : flags;
    }

    // Splits "a b c rest of line" into count fields and the rest (which may
    // hold spaces); nullopt when the line has fewer fields.
    std::optional<std::pair<QList<QByteArray>, QByteArray>> fields(const QByteArray &line, int count)
    {
        QList<QByteArray> parts;
        qsizetype from = 0;
        for (int i = 0; i < count; ++i) {
            const qsizetype space = line.indexOf(' ', from);
            if (space < 0) {
                // Running out of spaces is accepted only on the last field, and only if that field
                // is not empty: "1 2" with count 2 gives ["1", "2"] and an empty rest, while "1"
                // fails.
                if (i + 1 < count || from >= line.size())
                    return std::nullopt;
                parts.append(line.mid(from));
                return std::make_pair(parts, QByteArray());
            }
            parts.append(line.mid(from, space - from));
            from = space + 1;
        }
        return std::make_pair(parts, line.mid(from));
    }

    // Rejects text that does not parse, infinities, NaN and values outside [lowest, highest];
    // value is assigned even when the check fails.
    bool toNumber(const QByteArray &text, double &value, double lowest, double highest)
    {
        bool ok = false;
        value = text.toDouble(&ok);
        return ok && std::isfinite(value) && value >= lowest && value <= highest;
    }

} // namespace

// A linear search with the defaulted ==, so fonts differing only in colour get separate entries.
// New fonts are appended, which keeps indices already handed out valid.
int ReportSnapshot::fontIndex(const SnapshotFont &font)
{
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (fonts[i] == font)
            return int(i);
    }
    fonts.push_back(font);
    return int(fonts.size() - 1);
}

const SnapshotFont &ReportSnapshot::fontOf(const DrawOp &op) const
{
    // A default font answers for an operation whose index is -1 or past the end, so renderers need
    // not check the index.
    static const SnapshotFont fallback;
    return op.font >= 0 && size_t(op.font) < fonts.size() ? fonts[size_t(op.font)] : fallback;
}

QByteArray SnapshotText(const ReportSnapshot &snapshot, int decimals)
{
    QByteArray out;
    out += kMagic + ' ' + QByteArray::number(kFormatVersion) + '\n';
    out += "title " + escaped(snapshot.title) + '\n';
    for (const SnapshotFont &font : snapshot.fonts) {
        // The face goes last because it may hold spaces. The colour is six hex digits with bits
        // above 0xFFFFFF dropped, e.g. "font 10.00 BI 0000ff Arial". Size and pen always keep two
        // decimals, whatever decimals is.
        out += "font " + number(font.size, 2) + ' ' + fontFlags(font) + ' '
            + QByteArray::number(font.rgb & 0xFFFFFF, 16).rightJustified(6, '0') + ' ' + escaped(font.face)
            + '\n';
    }
    const auto n = [decimals](double v) { return number(v, decimals); };
    for (const ReportPage &page : snapshot.pages) {
        out += "page " + n(page.size.width()) + ' ' + n(page.size.height()) + '\n';
        for (const DrawOp &op : page.ops) {
            switch (op.kind) {
            case DrawOp::Kind::Text:
                // The text goes last, after the font index, so it can contain spaces.
                out += "T " + n(op.x) + ' ' + n(op.y) + ' ' + n(op.w) + ' ' + QByteArray::number(op.font)
                    + ' ' + escaped(op.text) + '\n';
                break;
            case DrawOp::Kind::Line:
                out += "L " + n(op.x) + ' ' + n(op.y) + ' ' + n(op.x2) + ' ' + n(op.y2) + ' '
                    + number(op.pen, 2) + '\n';
                break;
            case DrawOp::Kind::Rect:
            case DrawOp::Kind::Ellipse:
                // Rect and Ellipse share one layout, x y w h pen shade, and are told apart only by
                // their tag.
                out += (op.kind == DrawOp::Kind::Rect ? "R " : "E ") + n(op.x) + ' ' + n(op.y) + ' ' + n(op.w)
                    + ' ' + n(op.h) + ' ' + number(op.pen, 2) + ' ' + QByteArray::number(op.shade) + '\n';
                break;
            }
        }
    }
    return out;
}

Result<ReportSnapshot> ParseSnapshot(const QByteArray &bytes)
{
    const auto notSnapshot = [] {
        return Error(Error::Code::Invalid, QStringLiteral("This file is not a Cantora report snapshot."));
    };
    int lineNumber = 1;
    const auto damaged = [&lineNumber] {
        return Error(Error::Code::Invalid,
            QStringLiteral("The report snapshot is damaged at line %1.").arg(lineNumber));
    };

    qsizetype from = 0;
    // Returns the next line without its '\n' and moves from past it. A last line without '\n' is
    // still returned, and a final '\n' yields no extra empty line.
    const auto nextLine = [&](QByteArray &line) {
        if (from >= bytes.size())
            return false;
        qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            end = bytes.size();
        line = bytes.mid(from, end - from);
        from = end + 1;
        return true;
    };

    QByteArray line;
    if (!nextLine(line) || !line.startsWith(kMagic + ' '))
        return notSnapshot();
    bool versionOk = false;
    // The version is the text after the magic and one space.
    const int version = line.mid(kMagic.size() + 1).toInt(&versionOk);
    if (!versionOk)
        return notSnapshot();
    // A readable header with another version gets its own message naming that version.
    if (version != kFormatVersion) {
        return Error(Error::Code::Invalid,
            QStringLiteral("This report snapshot is in format %1, which this version of Cantora cannot read.")
                .arg(version));
    }

    ReportSnapshot snapshot;
    while (nextLine(line)) {
        ++lineNumber;
        // Blank lines are allowed anywhere after the header.
        if (line.isEmpty())
            continue;
        const qsizetype space = line.indexOf(' ');
        const QByteArray tag = space < 0 ? line : line.left(space);
        const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1);
        if (tag == "title") {
            const auto title = unescaped(rest);
            if (!title)
                return damaged();
            snapshot.title = *title;
        } else if (tag == "font") {
            const auto f = fields(rest, 3);
            if (!f)
                return damaged();
            SnapshotFont font;
            // The size must lie in 0.5–1000 points. An unknown flag letter clears ok, but reading
            // goes on to the single check below.
            bool ok = toNumber(f->first[0], font.size, 0.5, 1000);
            const QByteArray &flags = f->first[1];
            for (const char c : flags) {
                if (c == 'B')
                    font.bold = true;
                else if (c == 'I')
                    font.italic = true;
                else if (c == 'U')
                    font.underline = true;
                else if (c == 'S')
                    font.strikeout = true;
                else if (c != '-')
                    ok = false;
            }
            bool colorOk = false;
            font.rgb = f->first[2].toUInt(&colorOk, 16);
            const auto face = unescaped(f->second);
            // The colour must fit in 24 bits.
            if (!ok || !colorOk || font.rgb > 0xFFFFFF || !face)
                return damaged();
            font.face = *face;
            snapshot.fonts.push_back(font);
        } else if (tag == "page") {
            const auto f = fields(rest, 2);
            double w = 0;
            double h = 0;
            // Page sizes lie in 0.1–1000 inches, and nothing may follow the height.
            if (!f || !f->second.isEmpty() || !toNumber(f->first[0], w, 0.1, 1000)
                || !toNumber(f->first[1], h, 0.1, 1000))
                return damaged();
            snapshot.pages.push_back(ReportPage { QSizeF(w, h), {} });
        } else if (tag == "T" || tag == "L" || tag == "R" || tag == "E") {
            // Drawing operations belong to the last page line read, so an operation before any
            // page is damage.
            if (snapshot.pages.empty())
                return damaged();
            DrawOp op;
            // Coordinates beyond ±100000 inches are taken as damage.
            constexpr double far = 100000;
            if (tag == "T") {
                const auto f = fields(rest, 4);
                bool fontOk = false;
                if (f)
                    op.font = f->first[3].toInt(&fontOk);
                const auto text = f ? unescaped(f->second) : std::nullopt;
                // The font index must name a font already read, which is why font lines must come
                // before text lines.
                if (!f || !fontOk || op.font < 0 || size_t(op.font) >= snapshot.fonts.size() || !text
                    || !toNumber(f->first[0], op.x, -far, far) || !toNumber(f->first[1], op.y, -far, far)
                    || !toNumber(f->first[2], op.w, 0, far))
                    return damaged();
                op.kind = DrawOp::Kind::Text;
                op.text = *text;
            } else if (tag == "L") {
                const auto f = fields(rest, 5);
                if (!f || !f->second.isEmpty() || !toNumber(f->first[0], op.x, -far, far)
                    || !toNumber(f->first[1], op.y, -far, far) || !toNumber(f->first[2], op.x2, -far, far)
                    || !toNumber(f->first[3], op.y2, -far, far) || !toNumber(f->first[4], op.pen, 0, 1000))
                    return damaged();
                op.kind = DrawOp::Kind::Line;
            } else {
                const auto f = fields(rest, 6);
                bool shadeOk = false;
                if (f)
                    op.shade = f->first[5].toInt(&shadeOk);
                // The shade must lie between -1 (unfilled) and 100.
                if (!f || !f->second.isEmpty() || !shadeOk || op.shade < -1 || op.shade > 100
                    || !toNumber(f->first[0], op.x, -far, far) || !toNumber(f->first[1], op.y, -far, far)
                    || !toNumber(f->first[2], op.w, 0, far) || !toNumber(f->first[3], op.h, 0, far)
                    || !toNumber(f->first[4], op.pen, 0, 1000))
                    return damaged();
                op.kind = tag == "R" ? DrawOp::Kind::Rect : DrawOp::Kind::Ellipse;
            }
            snapshot.pages.back().ops.push_back(std::move(op));
        } else {
            return damaged();
        }
    }
    return snapshot;
}

Status WriteSnapshotFile(const QString &fileName, const ReportSnapshot &snapshot)
{
    // Uses the default of four decimals, the file form.
    return WriteFileReplacing(fileName, SnapshotText(snapshot));
}

Result<ReportSnapshot> ReadSnapshotFile(const QString &fileName)
{
    QFile file(fileName);
    // The isFile test turns a directory or a missing path into the open error.
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        return Error(Error::Code::File,
            QStringLiteral("Cannot open the report snapshot \"%1\": %2").arg(fileName, file.errorString()));
    }
    // The size is checked before readAll, so an oversized file is never loaded.
    if (file.size() > MaxSnapshotFileSize) {
        return Error(Error::Code::Invalid,
            QStringLiteral("The report snapshot \"%1\" is too large to be a report.").arg(fileName));
    }
    return ParseSnapshot(file.readAll());
}

} // namespace reports
