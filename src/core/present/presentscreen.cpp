#include "core/present/presentscreen.h"

#include "core/present/songlist.h"
#include "core/reports/reportfonts.h"
#include "core/shell/log.h"

#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

const QColor TPresentScreen::ButtonShadowColor(0xa0, 0xa0, 0xa0);
const QColor TPresentScreen::Light3DColor(0xe3, 0xe3, 0xe3);
const QColor TPresentScreen::DarkShadow3DColor(0x69, 0x69, 0x69);

namespace {

enum class LineTag { None, Bold, Italic };

// The style tag a line starts with, any case.
LineTag TagOf(const QString &line)
{
    if (line.size() < 3 || line.at(0) != u'<' || line.at(2) != u'>')
        return LineTag::None;
    const QChar c = line.at(1).toUpper();
    if (c == u'B')
        return LineTag::Bold;
    if (c == u'I')
        return LineTag::Italic;
    return LineTag::None;
}

// The longest prefix of text not wider than width, at least one character
// (a surrogate pair counts as one) so that every piece makes progress. The
// probe starts at hint (the last piece's length: pieces of one line are much
// alike), gallops up by a doubling step and then halves it, and only prefixes
// up to twice the answer are measured, so a piece costs about its own length,
// not the line's, and a piece as long as the last costs two measurements.
qsizetype FittingLength(QStringView text, int width, const QFontMetrics &metrics, qsizetype hint)
{
    const auto boundary = [&text](qsizetype n) {
        if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate())
            ++n;
        return n;
    };
    const auto fits
        = [&](qsizetype n) { return metrics.horizontalAdvance(text.first(n).toString()) <= width; };
    qsizetype fit = 0;
    qsizetype tooLong = text.size() + 1;
    qsizetype step = 1;
    for (qsizetype probe = boundary(std::clamp<qsizetype>(hint, 1, text.size())); probe <= text.size();) {
        if (!fits(probe)) {
            tooLong = probe;
            break;
        }
        fit = probe;
        if (probe == text.size())
            break;
        probe = boundary(std::min(text.size(), probe + step));
        step *= 2;
    }
    for (;;) {
        const qsizetype middle = boundary(fit + (tooLong - fit) / 2);
        if (middle <= fit || middle >= tooLong)
            break;
        if (fits(middle))
            fit = middle;
        else
            tooLong = middle;
    }
    if (fit == 0 && !text.isEmpty())
        fit = boundary(1);
    return fit;
}

} // namespace

TPresentScreen::TPresentScreen(const TFontSetup &copyrightFont, int effectType)
    : m_copyrightFont(copyrightFont)
    , m_effectType(effectType)
{
}

void TPresentScreen::clearStates()
{
    m_black = false;
    m_white = false;
    m_textHidden = false;
}

QFont TPresentScreen::ScreenQFont(const TFontSetup &setup)
{
    QFont font(reports::ReportFontFamily(setup.face));
    // Points as a 96 dpi screen shows them, whatever the device reports.
    font.setPixelSize(std::max(1, int(std::lround(setup.size * 96.0 / 72.0))));
    font.setBold(setup.bold);
    font.setItalic(setup.italic);
    font.setUnderline(setup.underline);
    font.setStrikeOut(setup.strikeout);
    return font;
}

int TPresentScreen::MarginUnit(const QFont &font)
{
    const QFontMetrics metrics(font);
    int sum = 0;
    // 58 characters from "A" to "z" (the six between "Z" and "a" too) over 52.
    for (char16_t c = u'A'; c <= u'z'; ++c)
        sum += metrics.horizontalAdvance(QChar(c));
    return int(std::lround(sum / 52.0));
}

int TPresentScreen::MaxSideMargins(int width, int unit)
{
    if (unit <= 0)
        return 999;
    return std::max(0, width * (100 - MinTextPercent) / 100 / unit);
}

TPresentScreen::SideMargins TPresentScreen::FitSideMargins(int width, int unit, int left, int right)
{
    SideMargins margins;
    // 64-bit: a stored margin is any number, and unit times it must not wrap.
    const qint64 l = qint64(std::max(0, unit)) * std::max(0, left);
    const qint64 r = qint64(std::max(0, unit)) * std::max(0, right);
    const qint64 allowed = std::max(0, width) - (qint64(std::max(0, width)) * MinTextPercent + 99) / 100;
    if (l + r <= allowed) {
        margins.left = int(l);
        margins.right = int(r);
        return margins;
    }
    margins.reduced = true;
    margins.left = int(allowed * l / (l + r));
    margins.right = int(allowed * r / (l + r));
    return margins;
}

int TPresentScreen::LineHeight(const QFont &font) { return QFontMetrics(font).boundingRect(u"R"_s).height(); }

QStringList TPresentScreen::WrapLines(const QStringList &lines, int width, const QFont &font)
{
    const QFontMetrics metrics(font);
    QStringList out;
    for (const QString &line : lines) {
        // A long line is not measured whole: the pieces find its end.
        if (line.isEmpty() || (line.size() <= 1000 && metrics.horizontalAdvance(line) < width)) {
            out << line;
            continue;
        }
        QString tag;
        QStringView rest = line;
        if (TagOf(line) != LineTag::None) {
            tag = TagOf(line) == LineTag::Bold ? u"<B>"_s : u"<I>"_s;
            rest = rest.sliced(3);
        }
        // A view that moves along the line: nothing is measured or copied
        // twice beyond the piece at hand. An empty rest ends the cutting even
        // when width is 0 or less.
        qsizetype hint = std::max(1, width) / std::max(1, metrics.averageCharWidth());
        while (!rest.isEmpty()) {
            const qsizetype fit = FittingLength(rest, width, metrics, hint);
            hint = fit;
            if (fit >= rest.size()) {
                out << tag + rest.toString();
                break;
            }
            const qsizetype blank = rest.first(fit).lastIndexOf(u' ');
            const qsizetype cut = blank >= 0 ? blank + 1 : fit;
            out << tag + rest.first(cut).toString();
            rest = rest.sliced(cut);
        }
    }
    return out;
}

QFont TPresentScreen::lyricQFont(const TScreenContent &content) const
{
    return ScreenQFont(content.fontOverride.face.isEmpty() ? m_lyricFont : content.fontOverride);
}

QColor TPresentScreen::lyricColor(const TScreenContent &content) const
{
    return FontColor(content.fontOverride.face.isEmpty() ? m_lyricFont : content.fontOverride);
}

TScreenLayout TPresentScreen::layout(
    const QSize &size, const TScreenContent &content, const Settings::Presentation &setup) const
{
    TScreenLayout result;
    const QFont lyric = lyricQFont(content);
    result.marginUnit = MarginUnit(lyric);
    const SideMargins margins
        = FitSideMargins(size.width(), result.marginUnit, setup.leftMargin, setup.rightMargin);
    result.x0 = margins.left;
    result.availableWidth = size.width() - margins.left - margins.right;
    if (margins.reduced) {
        const QString key = u"%1 %2 %3 %4"_s.arg(setup.leftMargin)
                                .arg(setup.rightMargin)
                                .arg(size.width())
                                .arg(result.marginUnit);
        if (key != m_reducedMarginsLogged) {
            m_reducedMarginsLogged = key;
            LogMessage(
                u"Presentation: the side margins (%1 and %2 characters of %3 pixels) leave too little room "
                "for the words on a screen %4 pixels wide; they are drawn as %5 and %6 pixels"_s.arg(
                    QString::number(setup.leftMargin), QString::number(setup.rightMargin),
                    QString::number(result.marginUnit), QString::number(size.width()),
                    QString::number(margins.left), QString::number(margins.right)));
        }
    }
    result.lineHeight = LineHeight(lyric);

    // x by the alignment, with the line's own style for its width; the y
    // steps address the top of a line's cell, the painter its baseline.
    const auto place = [&](const QString &text, const QFont &base, int top) {
        TScreenLine line;
        line.text = text;
        const LineTag tag = TagOf(text);
        if (tag != LineTag::None) {
            line.text = text.mid(3);
            line.bold = tag == LineTag::Bold;
            line.italic = tag == LineTag::Italic;
        }
        QFont font = base;
        if (line.bold)
            font.setBold(true);
        if (line.italic)
            font.setItalic(true);
        const QFontMetrics metrics(font);
        line.width = metrics.horizontalAdvance(line.text);
        line.x = result.x0;
        if (setup.textAlign == 1)
            line.x = result.x0 + (result.availableWidth - line.width) / 2;
        else if (setup.textAlign == 2)
            line.x = result.x0 + result.availableWidth - line.width;
        line.top = top;
        line.baseline = top + metrics.ascent();
        return line;
    };

    result.wrapped = WrapLines(content.lines, result.availableWidth, lyric);
    const QStringList &wrapped = result.wrapped;
    const int h = result.lineHeight;
    int y = setup.centerVertically
        ? (size.height() - h * int(wrapped.size()) - int(std::lround(h * 1.25))) / 2
        : h * setup.topMargin;
    for (const QString &text : wrapped) {
        result.lines << place(text, lyric, y);
        y += h;
    }

    const QFont copy = ScreenQFont(m_copyrightFont);
    result.copyrightLineHeight = LineHeight(copy);
    result.copyright = place(
        content.copyrightLine, copy, int(std::lround(size.height() - result.copyrightLineHeight * 1.25)));
    return result;
}

void TPresentScreen::drawBackground(
    QImage &target, const QImage &picture, const Settings::Presentation &setup) const
{
    const QColor fill = m_black ? QColor(Qt::black)
        : m_white               ? QColor(Qt::white)
                                : ColorFromWin(setup.backColor);
    target.fill(fill);
    if (m_black || m_white || picture.isNull())
        return;
    QPainter painter(&target);
    const int W = target.width();
    const int H = target.height();
    const int w = picture.width();
    const int h = picture.height();
    switch (setup.bitmapPosition) {
    case 0:
        painter.drawImage(QRect(0, 0, W, H), picture);
        break;
    case 1:
        painter.drawImage(QPoint((W - w) / 2, (H - h) / 2), picture);
        break;
    case 2:
        for (int y = 0; y < H; y += h)
            for (int x = 0; x < W; x += w)
                painter.drawImage(QPoint(x, y), picture);
        break;
    default:
        break;
    }
}

void TPresentScreen::drawLine(QPainter &painter, const TScreenLine &line, const QFont &base,
    const QColor &color, const Settings::Presentation &setup) const
{
    if (line.text.isEmpty())
        return;
    QFont font = base;
    if (line.bold)
        font.setBold(true);
    if (line.italic)
        font.setItalic(true);
    painter.setFont(font);

    const int d = setup.outlineDepth;
    const int s = setup.shadowDepth;
    struct Copy
    {
        QColor color;
        int dx;
        int dy;
    };
    QList<Copy> copies;
    switch (m_effectType) {
    case 1:
        copies = { { ButtonShadowColor, s, s } };
        break;
    case 2:
        copies = { { Light3DColor, -d, -d }, { DarkShadow3DColor, d, d } };
        break;
    case 3:
        copies = { { DarkShadow3DColor, -d, -d }, { Light3DColor, d, d } };
        break;
    case 4:
        copies = { { DarkShadow3DColor, -d, -d }, { DarkShadow3DColor, d, d } };
        break;
    case 5:
        copies = { { QColor(Qt::black), -d, -d }, { QColor(Qt::black), d, d } };
        break;
    default:
        break;
    }
    for (const Copy &copy : std::as_const(copies)) {
        painter.setPen(copy.color);
        painter.drawText(QPoint(line.x + copy.dx, line.baseline + copy.dy), line.text);
    }
    painter.setPen(color);
    painter.drawText(QPoint(line.x, line.baseline), line.text);
}

void TPresentScreen::drawScreen(
    QImage &target, const TScreenContent &content, const Settings::Presentation &setup)
{
    drawBackground(target, content.picture, setup);
    m_wrappedLines.clear();
    if (m_black || m_white || m_textHidden)
        return;

    drawWords(target, content, setup);
}

void TPresentScreen::drawWords(
    QImage &target, const TScreenContent &content, const Settings::Presentation &setup, bool smooth)
{
    const TScreenLayout placed = layout(target.size(), content, setup);
    m_wrappedLines = placed.wrapped;
    QPainter painter(&target);
    painter.setBackgroundMode(Qt::TransparentMode);
    // The painter's hint alone does not reach the glyph cache; the font's
    // strategy does.
    const auto styled = [smooth](QFont font) {
        if (!smooth)
            font.setStyleStrategy(QFont::NoAntialias);
        return font;
    };
    const QFont lyric = styled(lyricQFont(content));
    const QColor color = lyricColor(content);
    // Lines wholly below or above the screen would be clipped away: a line
    // wrapped into thousands of pieces costs only the pieces that show.
    const int margin = 2 * placed.lineHeight;
    for (const TScreenLine &line : placed.lines)
        if (line.top < target.height() + margin && line.top + margin > 0)
            drawLine(painter, line, lyric, color, setup);
    drawLine(
        painter, placed.copyright, styled(ScreenQFont(m_copyrightFont)), FontColor(m_copyrightFont), setup);
}

TScreenContent ScreenContentOf(const TSong &song, const QImage &picture)
{
    return TScreenContent { song.screenLines, song.copyrightLine, picture, song.font };
}

QImage LoadScreenPicture(const QString &file, const QSize &screen, int bitmapPosition)
{
    if (file.isEmpty() || screen.isEmpty())
        return {};
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (bitmapPosition == 0 && full.isValid()) {
        // Decoders such as JPEG's scale while they read: far less memory.
        reader.setScaledSize(screen);
    } else if (full.isValid() && (full.width() > screen.width() || full.height() > screen.height())) {
        // The part the screen shows: centred pictures from the middle (the
        // offsets truncate as the drawing does), tiled ones from the corner.
        const int w = std::min(full.width(), screen.width());
        const int h = std::min(full.height(), screen.height());
        const int x = bitmapPosition == 1 ? -((screen.width() - full.width()) / 2) : 0;
        const int y = bitmapPosition == 1 ? -((screen.height() - full.height()) / 2) : 0;
        reader.setClipRect(
            QRect(full.width() > screen.width() ? x : 0, full.height() > screen.height() ? y : 0, w, h));
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        LogMessage(
            u"Presentation: background picture %1 cannot be read: %2"_s.arg(file, reader.errorString()));
        return {};
    }
    if (bitmapPosition == 0 && picture.size() != screen)
        picture = picture.scaled(screen, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return picture.convertToFormat(
        picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}
