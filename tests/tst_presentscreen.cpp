/*
 * Checks TPresentScreen's layout and drawing. The areas covered are the margin unit, line
 * wrapping, fitting the side margins, alignment, vertical placement, the black, white and hidden
 * states, text effects, background pictures, LoadScreenPicture, drawing words over a video and the
 * speed of wrapping a very long line. Fonts come from the fontSetup helper. Settings start from
 * plainSetup so that each test changes only what it studies. render draws into a fresh RGB32
 * image. Tests that inspect logging install an observer with SetLogObserver and clear it before
 * they return.
 */
#include "core/present/presentscreen.h"
#include "core/shell/log.h"

#include <QFontMetrics>
#include <QtTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QSize ScreenSize(640, 480);

// Colours here keep red in the lowest byte, as the tests below show: 0x0000ffff draws yellow and
// 0x00302010 draws qRgb(0x10, 0x20, 0x30).
TFontSetup fontSetup(const QString &face, int size, bool bold = false, qint32 color = 0x00ffffff)
{
    TFontSetup f = MakeFontSetup(face, size, bold);
    f.color = color;
    return f;
}

// Zeroes the back colour, alignment, margins and vertical centring; every other field keeps its
// default.
Settings::Presentation plainSetup()
{
    Settings::Presentation setup;
    setup.backColor = 0;
    setup.textAlign = 0;
    setup.topMargin = 0;
    setup.leftMargin = 0;
    setup.rightMargin = 0;
    setup.centerVertically = false;
    return setup;
}

// The image is not filled here, so the checks on whole images depend on drawScreen painting every
// pixel.
QImage render(TPresentScreen &screen, const TScreenContent &content, const Settings::Presentation &setup,
    QSize size = ScreenSize)
{
    QImage image(size, QImage::Format_RGB32);
    screen.drawScreen(image, content, setup);
    return image;
}

// True when every pixel equals color; an image with no pixels counts as uniform.
bool uniform(const QImage &image, QRgb color)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != color)
                return false;
    return true;
}

} // namespace

class TestPresentScreen : public QObject
{
    Q_OBJECT

private slots:
    void marginUnit_data();
    void marginUnit();
    void wrapLines_data();
    void wrapLines();
    void longTaggedLineKept();
    void wrapEndsWithoutRoom_data();
    void wrapEndsWithoutRoom();
    void fitSideMargins_data();
    void fitSideMargins();
    void marginsThatLeaveNoRoom_data();
    void marginsThatLeaveNoRoom();
    void alignment_data();
    void alignment();
    void verticalPlacement_data();
    void verticalPlacement();
    void states_data();
    void states();
    void effects_data();
    void effects();
    void picture_data();
    void picture();
    void preparedPicture_data();
    void preparedPicture();
    void unreadablePicture();
    void overlayWords();
    void longLineInLinearTime();
};

void TestPresentScreen::marginUnit_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<bool>("asOverride"); // the item's own font instead of the lyric font
    QTest::newRow("Arial 28, no margins") << u"Arial"_s << 28 << 0 << 0 << false;
    QTest::newRow("Arial 28, 2 and 3") << u"Arial"_s << 28 << 2 << 3 << false;
    QTest::newRow("Courier New 12, 1 and 0") << u"Courier New"_s << 12 << 1 << 0 << false;
    QTest::newRow("item font Courier New 12") << u"Courier New"_s << 12 << 1 << 2 << true;
}

void TestPresentScreen::marginUnit()
{
    QFETCH(QString, face);
    QFETCH(int, size);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(bool, asOverride);
    TPresentScreen screen;
    TScreenContent content;
    // In the override row the lyric font is Arial 40, so a match shows that the item's own font
    // sets the unit.
    screen.setLyricFont(asOverride ? fontSetup(u"Arial"_s, 40) : fontSetup(face, size));
    if (asOverride)
        content.fontOverride = fontSetup(face, size);
    const QFont font = TPresentScreen::ScreenQFont(fontSetup(face, size));
    // Point sizes become pixel sizes at 96 per 72, rounded; for example 28 points gives 37.33,
    // which rounds to 37.
    QCOMPARE(font.pixelSize(), int(std::lround(size * 96.0 / 72.0)));
    const QFontMetrics metrics(font);
    int sum = 0;
    // Sums the advances of every code from 'A' to 'z', divides by 52 and rounds, giving the
    // expected unit.
    for (char c = 'A'; c <= 'z'; ++c)
        sum += metrics.horizontalAdvance(QChar::fromLatin1(c));
    const int u = int(std::lround(sum / 52.0));

    Settings::Presentation setup = plainSetup();
    setup.leftMargin = left;
    setup.rightMargin = right;
    const TScreenLayout placed = screen.layout(ScreenSize, content, setup);
    // Margins are counted in units; with a unit of 16, margins 2 and 3 would give x0 = 32 and a
    // width of 640 - 32 - 48 = 560.
    QCOMPARE(placed.marginUnit, u);
    QCOMPARE(placed.x0, u * left);
    QCOMPARE(placed.availableWidth, ScreenSize.width() - u * left - u * right);
}

void TestPresentScreen::wrapLines_data()
{
    // A fixed-pitch face, so that the width of ten characters is the limit.
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("chars");
    QTest::addColumn<QStringList>("expected");
    // An empty line still yields one empty piece.
    QTest::newRow("empty") << QString() << 10 << QStringList { QString() };
    QTest::newRow("narrower") << u"short one"_s << 10 << QStringList { u"short one"_s };
    // The break comes after the last blank that fits, and the blank stays at the end of its piece.
    QTest::newRow("at the last blank, blank kept")
        << u"hello world again"_s << 10 << QStringList { u"hello "_s, u"world "_s, u"again"_s };
    QTest::newRow("inside a long word")
        << u"abcdefghijklmnop"_s << 10 << QStringList { u"abcdefghij"_s, u"klmnop"_s };
    // The blank is used first; the word that is still too long is then cut at the width.
    QTest::newRow("long word after a blank")
        << u"ab cdefghijklmnopq"_s << 10 << QStringList { u"ab "_s, u"cdefghijkl"_s, u"mnopq"_s };
    // A lowercase tag comes back in upper case at the start of every piece.
    QTest::newRow("italic tag on every piece")
        << u"<i>hello world again"_s << 10 << QStringList { u"<I>hello "_s, u"<I>world "_s, u"<I>again"_s };
    QTest::newRow("bold tag on every piece")
        << u"<B>abcdefghijklmnop"_s << 10 << QStringList { u"<B>abcdefghij"_s, u"<B>klmnop"_s };
    // Measured with its tag: 8 characters, narrower than 10, left as it is.
    QTest::newRow("short tagged line unchanged") << u"<b>short"_s << 10 << QStringList { u"<b>short"_s };
    // A width narrower than any character still puts one character on each piece instead of
    // looping or dropping text.
    QTest::newRow("narrower than one character") << u"abc"_s << 0 << QStringList { u"a"_s, u"b"_s, u"c"_s };
    // A surrogate pair counts as one character and is never split.
    QTest::newRow("a surrogate pair is one character")
        << u"\U0001F600\U0001F64F"_s << 0 << QStringList { u"\U0001F600"_s, u"\U0001F64F"_s };
}

void TestPresentScreen::wrapLines()
{
    QFETCH(QString, line);
    QFETCH(int, chars);
    QFETCH(QStringList, expected);
    const QFont font = TPresentScreen::ScreenQFont(fontSetup(u"Courier New"_s, 20));
    // A count of zero becomes a width of one pixel, narrower than any character.
    const int width = chars == 0 ? 1 : QFontMetrics(font).horizontalAdvance(QString(chars, u'x'));
    QCOMPARE(TPresentScreen::WrapLines({ line }, width, font), expected);
}

void TestPresentScreen::longTaggedLineKept()
{
    // Nothing after the style mark is lost, however long the line.
    QString words;
    for (int i = 0; i < 300; ++i)
        words += u"word%1 "_s.arg(i);
    words += u"end"_s;
    QVERIFY(words.size() > 2000);
    const QFont font = TPresentScreen::ScreenQFont(fontSetup(u"Arial"_s, 28));
    // Each piece must start with the three-character tag, and its text after the tag must fit
    // within 600 pixels. The stripped pieces joined together must give back the words exactly.
    const QStringList pieces = TPresentScreen::WrapLines({ u"<i>"_s + words }, 600, font);
    QVERIFY(pieces.size() > 10);
    QString joined;
    for (const QString &piece : pieces) {
        QVERIFY(piece.startsWith(u"<I>"_s));
        QVERIFY(QFontMetrics(font).horizontalAdvance(piece.mid(3)) <= 600);
        joined += piece.mid(3);
    }
    QCOMPARE(joined, words);
}

void TestPresentScreen::wrapEndsWithoutRoom_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");
    // Zero and negative widths behave like a one-pixel width: one character per piece.
    QTest::newRow("no width") << 0 << u"abc"_s << QStringList { u"a"_s, u"b"_s, u"c"_s };
    QTest::newRow("negative width") << -1 << u"abc"_s << QStringList { u"a"_s, u"b"_s, u"c"_s };
    QTest::newRow("far negative, empty line") << -5000 << QString() << QStringList { QString() };
    // Even the blank becomes a piece of its own, with the tag repeated on it.
    QTest::newRow("far negative, tagged words")
        << -5000 << u"<b>ab cd"_s << QStringList { u"<B>a"_s, u"<B>b"_s, u"<B> "_s, u"<B>c"_s, u"<B>d"_s };
}

void TestPresentScreen::wrapEndsWithoutRoom()
{
    QFETCH(int, width);
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    const QFont font = TPresentScreen::ScreenQFont(fontSetup(u"Arial"_s, 28));
    QCOMPARE(TPresentScreen::WrapLines({ line }, width, font), expected);
}

void TestPresentScreen::fitSideMargins_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("leftPixels");
    QTest::addColumn<int>("rightPixels");
    QTest::addColumn<bool>("reduced");
    // A quarter of the width is always left for the words.
    QTest::newRow("fits") << 1000 << 10 << 30 << 40 << 300 << 400 << false;
    QTest::newRow("exactly three quarters") << 1000 << 10 << 35 << 40 << 350 << 400 << false;
    // 360 + 400 = 760 pixels exceeds 750, so both are scaled by 750/760 and rounded down: 355.26
    // becomes 355 and 394.7 becomes 394.
    QTest::newRow("one character more") << 1000 << 10 << 36 << 40 << 355 << 394 << true;
    // Each side asks for 960 pixels against a limit of 1440 for both, so each side gets 720.
    QTest::newRow("both far too wide") << 1920 << 24 << 40 << 40 << 720 << 720 << true;
    // A single margin that is too wide gets the whole three quarters.
    QTest::newRow("one side only") << 1000 << 10 << 0 << 100 << 0 << 750 << true;
    QTest::newRow("negative counts as none") << 1000 << 10 << -5 << 10 << 0 << 100 << false;
    // 2,000,000,000 times 30 does not fit in an int, yet the expected result is the same as a sane
    // overflow, 720 on each side.
    QTest::newRow("huge stored values") << 1920 << 30 << 2000000000 << 2000000000 << 720 << 720 << true;
    // With no width any margin at all is too wide, so both drop to 0 and the result is marked
    // reduced.
    QTest::newRow("no width at all") << 0 << 10 << 1 << 1 << 0 << 0 << true;
    QTest::newRow("no width, no margins") << 0 << 10 << 0 << 0 << 0 << 0 << false;
}

void TestPresentScreen::fitSideMargins()
{
    QFETCH(int, width);
    QFETCH(int, unit);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, leftPixels);
    QFETCH(int, rightPixels);
    QFETCH(bool, reduced);
    const TPresentScreen::SideMargins m = TPresentScreen::FitSideMargins(width, unit, left, right);
    QCOMPARE(m.left, leftPixels);
    QCOMPARE(m.right, rightPixels);
    QCOMPARE(m.reduced, reduced);
    // The dialog's limit is the largest sum that is not reduced.
    if (left >= 0 && right >= 0 && qint64(left) + right < 1000)
        QCOMPARE(left + right <= TPresentScreen::MaxSideMargins(width, unit), !reduced);
}

void TestPresentScreen::marginsThatLeaveNoRoom_data()
{
    // The projection at 1920 pixels, and the control window's preview whose
    // fonts shrink with it so that its characters are wider in proportion.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<int>("margin");
    QTest::addColumn<bool>("reduced");
    QTest::newRow("projection, 40 each side") << QSize(1920, 1080) << 28 << 40 << true;
    QTest::newRow("preview, 40 each side") << QSize(280, 210) << 4 << 40 << true;
    QTest::newRow("preview, 60 each side") << QSize(280, 210) << 4 << 60 << true;
    QTest::newRow("projection, 12 each side") << QSize(1920, 1080) << 28 << 12 << false;
}

void TestPresentScreen::marginsThatLeaveNoRoom()
{
    QFETCH(QSize, size);
    QFETCH(int, fontSize);
    QFETCH(int, margin);
    QFETCH(bool, reduced);
    QStringList logged;
    // The lambda holds a reference to a local list, so the observer is cleared before the list
    // goes out of scope.
    SetLogObserver([&logged](const QString &line) { logged << line; });
    TPresentScreen screen(fontSetup(u"Arial"_s, fontSize));
    screen.setLyricFont(fontSetup(u"Arial"_s, fontSize, true));
    Settings::Presentation setup = plainSetup();
    setup.leftMargin = margin;
    setup.rightMargin = margin;
    const TScreenContent content { { u"Amazing grace how sweet the sound"_s }, u"Song * Author"_s, {}, {} };
    // Draws twice with a layout in between, so the single expected log line covers repeated
    // passes.
    render(screen, content, setup, size);
    const TScreenLayout placed = screen.layout(size, content, setup);
    render(screen, content, setup, size);
    SetLogObserver({});

    const int unit = placed.marginUnit;
    QVERIFY(unit > 0);
    if (!reduced) {
        QCOMPARE(placed.x0, unit * margin);
        QCOMPARE(placed.availableWidth, size.width() - 2 * unit * margin);
        QVERIFY(logged.isEmpty());
        return;
    }
    // The row must really ask for more than three quarters, or the reduced branch would test
    // nothing.
    QVERIFY2(2 * unit * margin > size.width() * 3 / 4, "the row must ask for too much");
    // Equal margins stay equal, and a quarter of the screen is left.
    QCOMPARE(placed.availableWidth, size.width() - 2 * placed.x0);
    QVERIFY(placed.availableWidth >= size.width() / 4);
    // Each of the two equal margins is rounded down, which can leave up to one extra pixel per
    // side, hence the allowance of 2.
    QVERIFY(placed.availableWidth <= size.width() / 4 + 2);
    QVERIFY(!screen.wrappedLines().isEmpty());
    // One log line however often the screen is drawn.
    QCOMPARE(logged.size(), 1);
    // The log line names the requested character counts, not the reduced pixels.
    QVERIFY2(logged.first().contains(u"side margins (%1 and %1 characters"_s.arg(margin)),
        qPrintable(logged.first()));
}

void TestPresentScreen::alignment_data()
{
    QTest::addColumn<int>("align");
    QTest::addColumn<QString>("line");
    QTest::newRow("left") << 0 << u"Amazing grace"_s;
    QTest::newRow("centre") << 1 << u"Amazing grace"_s;
    QTest::newRow("right") << 2 << u"Amazing grace"_s;
    // Any textAlign other than 1 or 2 places the line at the left margin.
    QTest::newRow("other value is left") << 7 << u"Amazing grace"_s;
    QTest::newRow("centre, bold by its tag") << 1 << u"<b>Amazing grace"_s;
}

void TestPresentScreen::alignment()
{
    QFETCH(int, align);
    QFETCH(QString, line);
    TPresentScreen screen;
    screen.setLyricFont(fontSetup(u"Arial"_s, 28));
    Settings::Presentation setup = plainSetup();
    setup.textAlign = align;
    setup.leftMargin = 2;
    setup.rightMargin = 1;
    const TScreenLayout placed = screen.layout(ScreenSize, { { line }, {}, {}, {} }, setup);
    QCOMPARE(placed.lines.size(), 1);
    const TScreenLine &l = placed.lines.first();
    // The tag is stripped from l.text, and the width is measured without it, in bold only when the
    // tag asks for bold.
    QFont font = TPresentScreen::ScreenQFont(screen.lyricFont());
    font.setBold(line.startsWith(u"<b>"_s));
    const int width = QFontMetrics(font).horizontalAdvance(u"Amazing grace"_s);
    QCOMPARE(l.text, u"Amazing grace"_s);
    QCOMPARE(l.width, width);
    const int x0 = placed.marginUnit * 2;
    const int A = ScreenSize.width() - placed.marginUnit * 3;
    // Centring adds half the leftover width, using integer division, and right alignment adds all
    // of it. For example, with a unit of 16 and a text width of 200, x0 is 32, A is 592 and the
    // centred x is 32 + 196 = 228.
    const int expected = align == 1 ? x0 + (A - width) / 2 : align == 2 ? x0 + A - width : x0;
    QCOMPARE(l.x, expected);
}

void TestPresentScreen::verticalPlacement_data()
{
    QTest::addColumn<bool>("centre");
    QTest::addColumn<int>("topMargin");
    QTest::addColumn<int>("lines");
    QTest::newRow("top margin 2") << false << 2 << 3;
    QTest::newRow("top margin 0") << false << 0 << 1;
    // Centred rows use a nonzero topMargin that the expected y0 ignores.
    QTest::newRow("centred, 3 lines") << true << 5 << 3;
    QTest::newRow("centred, 4 lines") << true << 0 << 4;
}

void TestPresentScreen::verticalPlacement()
{
    QFETCH(bool, centre);
    QFETCH(int, topMargin);
    QFETCH(int, lines);
    TPresentScreen screen(fontSetup(u"Arial"_s, 10));
    screen.setLyricFont(fontSetup(u"Arial"_s, 28, true));
    Settings::Presentation setup = plainSetup();
    setup.centerVertically = centre;
    setup.topMargin = topMargin;
    TScreenContent content;
    for (int i = 0; i < lines; ++i)
        content.lines << u"Line %1"_s.arg(i);
    content.copyrightLine = u"Song * Author"_s;
    const TScreenLayout placed = screen.layout(ScreenSize, content, setup);

    const QFont lyric = TPresentScreen::ScreenQFont(screen.lyricFont());
    // The line height is the height of the bounding box of "R", not the font's full line spacing.
    const int h = QFontMetrics(lyric).boundingRect(u"R"_s).height();
    QCOMPARE(placed.lineHeight, h);
    const int H = ScreenSize.height();
    const int y0 = centre ? (H - h * lines - int(std::lround(h * 1.25))) / 2 : h * topMargin;
    QCOMPARE(placed.lines.size(), lines);
    for (int i = 0; i < lines; ++i) {
        QCOMPARE(placed.lines.at(i).top, y0 + i * h);
        QCOMPARE(placed.lines.at(i).baseline, y0 + i * h + QFontMetrics(lyric).ascent());
    }

    const QFont copy = TPresentScreen::ScreenQFont(screen.copyrightFont());
    const int hc = QFontMetrics(copy).boundingRect(u"R"_s).height();
    QCOMPARE(placed.copyrightLineHeight, hc);
    QCOMPARE(placed.copyright.top, int(std::lround(H - hc * 1.25)));
    QCOMPARE(placed.copyright.baseline, placed.copyright.top + QFontMetrics(copy).ascent());
}

void TestPresentScreen::states_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<QRgb>("expected");
    const QRgb back = qRgb(0x10, 0x20, 0x30);
    const QRgb picture = qRgb(0x00, 0x80, 0x00);
    QTest::newRow("black") << 0 << false << qRgb(0, 0, 0);
    QTest::newRow("black over a picture") << 0 << true << qRgb(0, 0, 0);
    QTest::newRow("white") << 1 << false << qRgb(255, 255, 255);
    QTest::newRow("white over a picture") << 1 << true << qRgb(255, 255, 255);
    QTest::newRow("text hidden") << 2 << false << back;
    // Hiding the text leaves the picture, which is expected to cover the whole 300 x 200 image.
    QTest::newRow("text hidden, picture kept") << 2 << true << picture;
}

void TestPresentScreen::states()
{
    QFETCH(int, state);
    QFETCH(bool, withPicture);
    QFETCH(QRgb, expected);
    TPresentScreen screen(fontSetup(u"Arial"_s, 10));
    screen.setLyricFont(fontSetup(u"Arial"_s, 20));
    screen.setBlack(state == 0);
    screen.setWhite(state == 1);
    screen.setTextHidden(state == 2);
    Settings::Presentation setup = plainSetup();
    setup.backColor = 0x00302010;
    TScreenContent content { { u"Some words"_s, u"More words"_s }, u"Song * Author"_s, {}, {} };
    if (withPicture) {
        content.picture = QImage(8, 8, QImage::Format_RGB32);
        content.picture.fill(qRgb(0x00, 0x80, 0x00));
    }
    QVERIFY(uniform(render(screen, content, setup, QSize(300, 200)), expected));
    // While any state hides the words, no wrapped lines are recorded.
    QVERIFY(screen.wrappedLines().isEmpty());

    // Any redraw after the states are cleared shows the words again.
    screen.clearStates();
    QVERIFY(!uniform(render(screen, content, setup, QSize(300, 200)), expected));
    // These short lines need no wrapping, so the wrapped lines equal the content lines.
    QCOMPARE(screen.wrappedLines(), content.lines);
}

void TestPresentScreen::effects_data()
{
    QTest::addColumn<int>("effect");
    // Copies in drawing order: colour and offset (the same across and down).
    QTest::addColumn<QList<QColor>>("colors");
    QTest::addColumn<QList<int>>("offsets");
    const QColor shadow = TPresentScreen::ButtonShadowColor;
    const QColor light = TPresentScreen::Light3DColor;
    const QColor dark = TPresentScreen::DarkShadow3DColor;
    QTest::newRow("0 none") << 0 << QList<QColor> {} << QList<int> {};
    // The shadow is offset by shadowDepth, and the other effects draw two copies at minus and plus
    // outlineDepth.
    QTest::newRow("1 shadow, depth 4") << 1 << QList<QColor> { shadow } << QList<int> { 4 };
    QTest::newRow("2 emboss") << 2 << QList<QColor> { light, dark } << QList<int> { -2, 2 };
    QTest::newRow("3 engrave") << 3 << QList<QColor> { dark, light } << QList<int> { -2, 2 };
    QTest::newRow("4 outline") << 4 << QList<QColor> { dark, dark } << QList<int> { -2, 2 };
    QTest::newRow("5 black outline") << 5 << QList<QColor> { Qt::black, Qt::black } << QList<int> { -2, 2 };
}

void TestPresentScreen::effects()
{
    QFETCH(int, effect);
    QFETCH(QList<QColor>, colors);
    QFETCH(QList<int>, offsets);
    Settings::Presentation setup = plainSetup();
    setup.backColor = 0x00800000; // dark blue, unlike every copy colour
    setup.shadowDepth = 4;
    setup.outlineDepth = 2;
    setup.topMargin = 1;
    setup.leftMargin = 1;
    const QSize size(400, 140);
    const TScreenContent content { { u"HIMLET"_s }, {}, {}, {} };

    // The second constructor argument picks the effect; 0 gives the plain reference image.
    TPresentScreen plain(fontSetup(u"Arial"_s, 10), 0);
    plain.setLyricFont(fontSetup(u"Arial"_s, 48, true, 0x00ffffff));
    const QImage base = render(plain, content, setup, size);
    TPresentScreen screen(fontSetup(u"Arial"_s, 10), effect);
    screen.setLyricFont(plain.lyricFont());
    const QImage image = render(screen, content, setup, size);

    const QRgb text = qRgb(255, 255, 255);
    const QRgb back = qRgb(0, 0, 0x80);
    // Places outside the image count as background, so a copy shifted off the edge is treated as
    // covering nothing.
    const auto baseAt = [&](int x, int y) { return base.rect().contains(x, y) ? base.pixel(x, y) : back; };
    // A pixel the text covers wholly shows copy i at its offset, where neither
    // the text nor a later copy covers that place at all.
    int checked = 0;
    for (int i = 0; i < colors.size(); ++i) {
        const int o = offsets.at(i);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                if (base.pixel(x, y) != text)
                    continue;
                const int qx = x + o;
                const int qy = y + o;
                if (!image.rect().contains(qx, qy) || baseAt(qx, qy) != back)
                    continue;
                bool later = false;
                for (int j = i + 1; j < colors.size(); ++j)
                    later = later || baseAt(qx - offsets.at(j), qy - offsets.at(j)) != back;
                if (later)
                    continue;
                QCOMPARE(QColor(image.pixel(qx, qy)), colors.at(i));
                ++checked;
            }
        }
    }
    // At least one pixel must have been checked overall, or the comparisons above would pass
    // vacuously.
    QVERIFY(colors.isEmpty() || checked > 0);
    // The text itself is drawn last, in its own colour.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (base.pixel(x, y) == text)
                QCOMPARE(image.pixel(x, y), text);
    if (effect == 0)
        QCOMPARE(image, base);
}

void TestPresentScreen::picture_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QPoint>("source"); // picture pixel expected there, or (-1, -1) for the back colour
    // A 10 x 8 screen; a 3 x 2 picture (a 2 x 2 one for stretching).
    QTest::newRow("stretch top left") << 0 << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("stretch bottom right") << 0 << QPoint(9, 7) << QPoint(1, 1);
    QTest::newRow("stretch top right") << 0 << QPoint(9, 0) << QPoint(1, 0);
    // (10 - 3) / 2 = 3, (8 - 2) / 2 = 3.
    QTest::newRow("centre first pixel") << 1 << QPoint(3, 3) << QPoint(0, 0);
    QTest::newRow("centre last pixel") << 1 << QPoint(5, 4) << QPoint(2, 1);
    QTest::newRow("centre, left of it") << 1 << QPoint(2, 3) << QPoint(-1, -1);
    QTest::newRow("centre, right of it") << 1 << QPoint(6, 4) << QPoint(-1, -1);
    QTest::newRow("centre, below it") << 1 << QPoint(3, 5) << QPoint(-1, -1);
    // Tiles repeat from the top-left corner, so screen pixel (x, y) shows picture pixel (x mod 3,
    // y mod 2); for example (9, 7) shows (0, 1).
    QTest::newRow("tile origin") << 2 << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("tile second column") << 2 << QPoint(4, 1) << QPoint(1, 1);
    QTest::newRow("tile last, cut at the edge") << 2 << QPoint(9, 7) << QPoint(0, 1);
    QTest::newRow("tile fourth row") << 2 << QPoint(8, 6) << QPoint(2, 0);
    QTest::newRow("unknown position: colour only") << 3 << QPoint(0, 0) << QPoint(-1, -1);
}

void TestPresentScreen::picture()
{
    QFETCH(int, position);
    QFETCH(QPoint, at);
    QFETCH(QPoint, source);
    // For stretching, a 2 x 2 picture maps each pixel to a 5 x 4 block of the 10 x 8 screen.
    QImage picture(position == 0 ? QSize(2, 2) : QSize(3, 2), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(40 + 60 * x, 40 + 100 * y, 200));
    Settings::Presentation setup = plainSetup();
    setup.backColor = 0x00000010;
    setup.bitmapPosition = position;
    TPresentScreen screen;
    screen.setTextHidden(true); // the background alone
    const QImage image = render(screen, { {}, {}, picture, {} }, setup, QSize(10, 8));
    // Back colour 0x00000010 has red in its low byte, so uncovered places are expected to be
    // qRgb(0x10, 0, 0).
    const QRgb expected = source.x() < 0 ? qRgb(0x10, 0, 0) : picture.pixel(source);
    QCOMPARE(QColor(image.pixel(at)), QColor(expected));
}

void TestPresentScreen::preparedPicture_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QSize>("picture");
    // The sizes cover a picture smaller than the 21 x 14 screen, larger in both directions, and
    // wider or taller only.
    for (int position : { 0, 1, 2 })
        for (QSize size : { QSize(7, 5), QSize(41, 33), QSize(41, 6), QSize(8, 30) })
            QTest::addRow("position %d, %dx%d", position, size.width(), size.height()) << position << size;
}

void TestPresentScreen::preparedPicture()
{
    // The picture read once for the screen draws the same pixels as the
    // whole picture does (stretching compared by size: both take the
    // nearest pixel, and the reader may pick others).
    QFETCH(int, position);
    QFETCH(QSize, picture);
    const QSize screenSize(21, 14);
    QImage whole(picture, QImage::Format_RGB32);
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            whole.setPixel(x, y, qRgb(6 * x, 8 * y, 200));
    QTemporaryDir dir;
    const QString file = dir.filePath(u"picture.png"_s);
    QVERIFY(whole.save(file));
    const QImage prepared = LoadScreenPicture(file, screenSize, position);
    if (position == 0) {
        // A stretched picture is expected to come back at exactly the screen size, and only its
        // size is compared.
        QCOMPARE(prepared.size(), screenSize);
        return;
    }
    // For centring and tiling, the prepared picture is never larger than the screen.
    QVERIFY(prepared.width() <= screenSize.width() && prepared.height() <= screenSize.height());
    Settings::Presentation setup = plainSetup();
    setup.bitmapPosition = position;
    TPresentScreen screen;
    screen.setTextHidden(true);
    QCOMPARE(render(screen, { {}, {}, prepared, {} }, setup, screenSize),
        render(screen, { {}, {}, whole, {} }, setup, screenSize));
}

void TestPresentScreen::unreadablePicture()
{
    QStringList logged;
    SetLogObserver([&logged](const QString &line) { logged << line; });
    QTemporaryDir dir;
    const QString file = dir.filePath(u"broken.jpg"_s);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("not a picture") > 0);
    f.close();
    // Unreadable data gives a null image and one log line that names the file.
    QVERIFY(LoadScreenPicture(file, QSize(20, 10), 1).isNull());
    SetLogObserver({});
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged.first().contains(u"broken.jpg cannot be read"_s), qPrintable(logged.first()));
}

void TestPresentScreen::overlayWords()
{
    // Over a video: purple is the colour key, so unsmoothed words leave every
    // pixel either purple or the text's colour, also in the black state.
    TPresentScreen screen(fontSetup(u"Arial"_s, 10, false, 0x00ffffff));
    screen.setLyricFont(fontSetup(u"Arial"_s, 28, true, 0x0000ffff));
    screen.setBlack(true);
    QImage overlay(QSize(400, 300), QImage::Format_RGB32);
    const QRgb purple = qRgb(128, 0, 128);
    overlay.fill(purple);
    // drawWords writes only the words over an existing image; the black state set above does not
    // blank them.
    screen.drawWords(overlay, { { u"Amazing grace"_s }, u"Song * Author"_s, {}, {} }, plainSetup(), false);
    QSet<QRgb> colors;
    for (int y = 0; y < overlay.height(); ++y)
        for (int x = 0; x < overlay.width(); ++x)
            colors.insert(overlay.pixel(x, y));
    QCOMPARE(colors, (QSet<QRgb> { purple, qRgb(255, 255, 0), qRgb(255, 255, 255) }));
    // Drawing the words also records the wrapped lines.
    QCOMPARE(screen.wrappedLines(), QStringList { u"Amazing grace"_s });
}

// One line of 300,000 emoji (1.2 MB) is wrapped and drawn without losing
// anything of it; measuring the whole rest of the line for every piece made
// this take minutes.
void TestPresentScreen::longLineInLinearTime()
{
    // Each emoji is a surrogate pair and four UTF-8 bytes, so the line is 1,200,000 bytes.
    QString line;
    for (int i = 0; i < 300000; ++i)
        line += u"\U0001F600"_s;
    TPresentScreen screen(fontSetup(u"Arial"_s, 10));
    screen.setLyricFont(fontSetup(u"Arial"_s, 28));
    QElapsedTimer timer;
    timer.start();
    render(screen, { { line }, QString(), {}, {} }, plainSetup());
    const qint64 elapsed = timer.elapsed();
    QVERIFY(screen.wrappedLines().size() > 1);
    // Joining the pieces must give the whole line back, so no character is dropped.
    QCOMPARE(screen.wrappedLines().join(QString()), line);
    // Under a second a megabyte: each piece is measured from the last one's length.
    const double megabytes = double(line.toUtf8().size()) / (1 << 20);
    QVERIFY2(elapsed < 1000 * megabytes, qPrintable(QString("%1 ms for %2 MB").arg(elapsed).arg(megabytes)));
}

// Font metrics and text drawing need a GUI application object, so this uses QTEST_MAIN where the
// playlist test is guiless.
QTEST_MAIN(TestPresentScreen)
#include "tst_presentscreen.moc"
