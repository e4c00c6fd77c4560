#pragma once

#include "core/shell/inifile.h"
#include "core/shell/settings.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;
struct TSong;

// What one screen shows: the words already cut to the screen, the item's
// credit line, its picture (null for none) and its font (empty face for the
// presentation lyric font).
struct TScreenContent
{
    QStringList lines;
    QString copyrightLine;
    QImage picture;
    TFontSetup fontOverride;
};

// Where each line of a screen goes, in pixels of the target image. top is the
// top of the line's cell (the y the drawing steps advance); baseline is where
// the glyphs sit.
struct TScreenLine
{
    QString text; // without its style tag
    bool bold = false;
    bool italic = false;
    int x = 0;
    int top = 0;
    int baseline = 0;
    int width = 0;
};

struct TScreenLayout
{
    int marginUnit = 0;
    int x0 = 0;
    int availableWidth = 0;
    int lineHeight = 0;
    int copyrightLineHeight = 0;
    QStringList wrapped; // the screen lines after wrapping, tags kept
    QList<TScreenLine> lines;
    TScreenLine copyright;
};

// Draws presentation screens into an image: background colour or picture,
// the wrapped lines with the text effect, and the credit line at the foot.
// Uses QtGui only, so the presentation window, the control window's preview
// and the tests share it.
class TPresentScreen
{
public:
    // Windows system colours the effects are drawn in, fixed to the usual
    // light-theme values so that the projection looks the same everywhere.
    static const QColor ButtonShadowColor;
    static const QColor Light3DColor;
    static const QColor DarkShadow3DColor;

    explicit TPresentScreen(const TFontSetup &copyrightFont = {}, int effectType = 0);

    bool black() const { return m_black; }
    void setBlack(bool on) { m_black = on; }
    bool white() const { return m_white; }
    void setWhite(bool on) { m_white = on; }
    bool textHidden() const { return m_textHidden; }
    void setTextHidden(bool on) { m_textHidden = on; }
    // Back to the normal display: no black, white or hidden text.
    void clearStates();

    const TFontSetup &copyrightFont() const { return m_copyrightFont; }
    void setCopyrightFont(const TFontSetup &font) { m_copyrightFont = font; }
    const TFontSetup &lyricFont() const { return m_lyricFont; }
    void setLyricFont(const TFontSetup &font) { m_lyricFont = font; }
    int effectType() const { return m_effectType; }
    void setEffectType(int type) { m_effectType = type; }

    // The lines of the last drawn screen after wrapping.
    const QStringList &wrappedLines() const { return m_wrappedLines; }

    // A font setting as a font for the screen: the face as the reports map
    // it, the size in points turned into pixels as on a 96 dpi screen.
    static QFont ScreenQFont(const TFontSetup &setup);

    // The average character width the side margins count in.
    static int MarginUnit(const QFont &font);

    // The share of the screen's width, in percent, that the side margins
    // always leave for the words.
    static constexpr int MinTextPercent = 25;
    // The most characters of unit pixels that the left and right margins may
    // take together on a screen width pixels wide.
    static int MaxSideMargins(int width, int unit);
    // The left and right margins in pixels on a screen width pixels wide:
    // unit times each margin (a negative margin counts as 0). Margins that
    // would leave less than MinTextPercent of the width are both reduced in
    // proportion until that share is left; reduced tells so.
    struct SideMargins
    {
        int left = 0;
        int right = 0;
        bool reduced = false;
    };
    static SideMargins FitSideMargins(int width, int unit, int left, int right);

    // Cuts each line wider than width at its last blank that fits (or inside
    // a word that has none); a leading <i> or <b> goes on every piece. Every
    // piece holds at least one character, even when that is wider than width
    // (or width is 0 or less), so the cutting always ends.
    static QStringList WrapLines(const QStringList &lines, int width, const QFont &font);
    // The cell height of "R" in font: the step from one line to the next.
    static int LineHeight(const QFont &font);

    // The positions of everything drawScreen would draw on an image of size.
    TScreenLayout layout(
        const QSize &size, const TScreenContent &content, const Settings::Presentation &setup) const;

    // Draws one screen over the whole of target (which must not be null).
    void drawScreen(QImage &target, const TScreenContent &content, const Settings::Presentation &setup);
    // Draws the words and the credit line alone over what target holds,
    // whatever the states: the overlay over a video. Unsmoothed text keeps
    // every pixel either the text's colour or untouched, as a colour key
    // needs.
    void drawWords(QImage &target, const TScreenContent &content, const Settings::Presentation &setup,
        bool smooth = true);

private:
    QFont lyricQFont(const TScreenContent &content) const;
    QColor lyricColor(const TScreenContent &content) const;
    void drawBackground(QImage &target, const QImage &picture, const Settings::Presentation &setup) const;
    void drawLine(QPainter &painter, const TScreenLine &line, const QFont &base, const QColor &color,
        const Settings::Presentation &setup) const;

    bool m_black = false;
    bool m_white = false;
    bool m_textHidden = false;
    TFontSetup m_copyrightFont;
    TFontSetup m_lyricFont;
    QStringList m_wrappedLines;
    int m_effectType = 0;
    // The margins last reported as reduced, so the log gets one line per
    // setting rather than one per drawing.
    mutable QString m_reducedMarginsLogged;
};

// What the current screen of song shows, with its prepared picture.
TScreenContent ScreenContentOf(const TSong &song, const QImage &picture);

// Reads an item's background picture for a screen of size, once per item: a
// stretched picture comes back at the screen's size, a centred or tiled one
// cut to the part the screen shows, so that a screen change only copies
// pixels and a huge picture never stays in memory whole. Null (and a log
// line) when the file cannot be read.
QImage LoadScreenPicture(const QString &file, const QSize &screen, int bitmapPosition);
