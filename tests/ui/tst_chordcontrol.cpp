/*
 * Tests TChord, the chord diagram widget: its default geometry, how a mouse press maps to a cell
 * and cycles that cell's mark, the order of its edit signals, the diagram it paints (checked pixel
 * by pixel), its fixed-size thumbnail, and loading and saving the cells through a KLChords table
 * row. cellCentre gives the pixel centre of a cell under the default geometry, and the pixel
 * checks grade each pixel as black, dark or pure white, so anti-aliased edges can be tested.
 */
#include "ui/chords/chordcontrol.h"

#include "engine/database.h"
#include "engine/table.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Default geometry: L = 20, T = 40, B = 40, h = 20, d = 13.
QPoint cellCentre(int row, int string)
{
    // Strings are numbered right to left: string 6 is at x 20 and string 1 at x 220.
    const int x = 20 + (6 - string) * 40;
    // Row 0 lies above the nut at y 20; row r from 1 up is centred between fret lines. For
    // example, row 1 gives 40 + 40 - 20 = 60, halfway between the nut at 40 and the first fret
    // line at 80.
    return row == 0 ? QPoint(x, 20) : QPoint(x, 40 + row * 40 - 20);
}

QImage drawn(const TChord &chord)
{
    QImage image(chord.clientSize(), QImage::Format_RGB32);
    image.fill(Qt::red); // DrawDiagram must paint its own white background
    QPainter painter(&image);
    chord.DrawDiagram(painter);
    return image;
}

// Gray below 60; an anti-aliased edge can miss this threshold, which isDark allows for.
bool isBlack(const QImage &image, int x, int y) { return qGray(image.pixel(x, y)) < 60; }
// A smoothed 1 px outline may fall between two pixels.
bool isDark(const QImage &image, int x, int y) { return qGray(image.pixel(x, y)) < 160; }
// Exactly white, so any trace of the red fill fails.
bool isWhite(const QImage &image, int x, int y) { return image.pixel(x, y) == qRgb(255, 255, 255); }

} // namespace

class TestChordControl : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAndDisplaySize()
    {
        TChord chord;
        QCOMPARE(chord.BoxSize(), 40);
        QCOMPARE(chord.Display(), false);
        QCOMPARE(chord.LeftMargin(), 20);
        QCOMPARE(chord.TopMargin(), 40);
        // Width is 5 string gaps plus two left margins: 5 * 40 + 2 * 20 = 240. Height is top
        // margin + 5 fret spaces + left margin: 40 + 200 + 20 = 260.
        QCOMPARE(chord.clientSize(), QSize(240, 260));
        chord.setDisplay(true);
        // Once displayed, the widget takes its client size.
        QCOMPARE(chord.size(), QSize(240, 260));
        chord.setBoxSize(10);
        chord.setLeftMargin(5);
        chord.setTopMargin(10);
        // The same rule with box 10, left 5, top 10: 50 + 10 = 60 wide, 10 + 50 + 5 = 65 high.
        QCOMPARE(chord.size(), QSize(60, 65));
    }

    void pressRule_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("row"); // -1: outside, nothing changes
        QTest::addColumn<int>("string");
        QTest::newRow("above the nut, string 1") << QPoint(220, 20) << 0 << 1;
        // y 40 is halfway between row 0 (20) and row 1 (60); 0.5 rounds to the even 0.
        QTest::newRow("on the nut rounds to row 0 (half to even)") << QPoint(20, 40) << 0 << 6;
        // y 80 is halfway between row 1 (60) and row 2 (100); 1.5 rounds to 2, and x 60 is string
        // 5.
        QTest::newRow("on fret line 1 rounds up to row 2") << QPoint(60, 80) << 2 << 5;
        // y 120 is halfway between row 2 and row 3; 2.5 rounds to 2.
        QTest::newRow("on fret line 2 rounds down to row 2") << QPoint(60, 120) << 2 << 5;
        QTest::newRow("near the top left corner rounds into the grid") << QPoint(1, 1) << 0 << 6;
        // x 100 = 20 + 2 * 40, which is string 4.
        QTest::newRow("just above the last fret line") << QPoint(100, 239) << 5 << 4;
        // The last fret line itself lies outside the grid.
        QTest::newRow("on the last fret line") << QPoint(100, 240) << -1 << 0;
        QTest::newRow("below the last fret line") << QPoint(100, 255) << -1 << 0;
        QTest::newRow("right of string 1") << QPoint(240, 100) << -1 << 0;
        QTest::newRow("left of string 6") << QPoint(-1, 100) << -1 << 0;
        QTest::newRow("above row 0") << QPoint(100, -1) << -1 << 0;
    }
    void pressRule()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, row);
        QFETCH(int, string);
        TChord chord;
        // Presses are handled only while the diagram is displayed.
        chord.setDisplay(true);
        QSignalSpy before(&chord, &TChord::aboutToEdit);
        QSignalSpy after(&chord, &TChord::diagramEdited);
        QTest::mouseClick(&chord, Qt::LeftButton, {}, pos);
        ChordDiagram expected;
        // A first press on an empty cell gives "o" above the nut and "X" in a fret space.
        if (row >= 0)
            expected.setCell(row, string, row == 0 ? QLatin1Char('o') : QLatin1Char('X'));
        QCOMPARE(chord.diagram().cells, expected.cells);
        // Each edit emits both signals once; a press outside the grid emits neither.
        QCOMPARE(before.count(), row >= 0 ? 1 : 0);
        QCOMPARE(after.count(), row >= 0 ? 1 : 0);
    }

    void pressesCycleMarks()
    {
        TChord chord;
        chord.setDisplay(true);
        QSignalSpy edited(&chord, &TChord::diagramEdited);
        // Above the nut: open, muted, then no mark.
        QList<QChar> seen;
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(&chord, Qt::LeftButton, {}, cellCentre(0, 3));
            seen << chord.cell(0, 3);
        }
        QCOMPARE(seen, (QList<QChar> { QLatin1Char('o'), QLatin1Char('X'), QChar() }));
        // A fret space: a dot, then none; the right button edits too.
        QTest::mouseClick(&chord, Qt::RightButton, {}, cellCentre(3, 2));
        QCOMPARE(chord.cell(3, 2), QLatin1Char('X'));
        QTest::mouseClick(&chord, Qt::LeftButton, {}, cellCentre(3, 2));
        QCOMPARE(chord.cell(3, 2), QChar());
        // Three presses above the nut plus two in the fret space.
        QCOMPARE(edited.count(), 5);
        // Finger numbers clear like a mark; "o" in a fret space becomes a dot;
        // an unknown value stays and is not an edit.
        QCOMPARE(TChord::nextMark(0, QLatin1Char('2')), QChar());
        QCOMPARE(TChord::nextMark(4, QLatin1Char('4')), QChar());
        QCOMPARE(TChord::nextMark(4, QLatin1Char('o')), QLatin1Char('X'));
        // setCell changes the cell without emitting diagramEdited, and the press on the unknown
        // "Z" emits nothing either, so the count stays 5.
        chord.setCell(1, 1, QLatin1Char('Z'));
        QTest::mouseClick(&chord, Qt::LeftButton, {}, cellCentre(1, 1));
        QCOMPARE(chord.cell(1, 1), QLatin1Char('Z'));
        QCOMPARE(edited.count(), 5);
    }

    void hiddenControlIgnoresPresses()
    {
        TChord chord; // Display false
        // Sized by hand so the press lands inside the widget.
        chord.resize(240, 260);
        QSignalSpy before(&chord, &TChord::aboutToEdit);
        QTest::mouseClick(&chord, Qt::LeftButton, {}, cellCentre(1, 1));
        QCOMPARE(chord.cell(1, 1), QChar());
        QCOMPARE(before.count(), 0);
    }

    void aboutToEditComesFirst()
    {
        // A window that starts its edit by reloading the cells: the press
        // cycles what is there after the reload.
        TChord chord;
        chord.setDisplay(true);
        ChordDiagram stored;
        stored.setCell(0, 1, QLatin1Char('o'));
        connect(&chord, &TChord::aboutToEdit, &chord, [&] {
            // The cell is still empty when aboutToEdit fires, so the signal comes before the press
            // reads the cell.
            QCOMPARE(chord.cell(0, 1), QChar());
            chord.setDiagram(stored);
        });
        QTest::mouseClick(&chord, Qt::LeftButton, {}, cellCentre(0, 1));
        // The reload put "o" there and the press cycled it to "X".
        QCOMPARE(chord.cell(0, 1), QLatin1Char('X'));
    }

    void drawingGeometry()
    {
        TChord chord;
        ChordDiagram d;
        d.setCell(0, 6, QLatin1Char('X')); // muted low string
        d.setCell(0, 1, QLatin1Char('o')); // open high string
        d.setCell(2, 5, QLatin1Char('X'));
        d.setCell(3, 4, QLatin1Char('3')); // finger number: a dot
        d.setCell(1, 2, QLatin1Char('o')); // "o" in a fret space: a dot
        chord.setDiagram(d);
        const QImage img = drawn(chord);
        QCOMPARE(img.size(), QSize(240, 260));
        // The corners are pure white even though the image was filled with red first.
        QVERIFY(isWhite(img, 0, 0) && isWhite(img, 239, 259) && isWhite(img, 239, 0));

        // Dots of radius 13: black at the centre and 12 px away, white 15 px away.
        for (const QPoint &c : { cellCentre(2, 5), cellCentre(3, 4), cellCentre(1, 2) }) {
            QVERIFY2(isBlack(img, c.x(), c.y()), qPrintable(QStringLiteral("%1,%2").arg(c.x()).arg(c.y())));
            QVERIFY(isBlack(img, c.x() + 11, c.y()) && isBlack(img, c.x(), c.y() - 11));
            // The diagonal point (15, -15) is about 21 px from the centre, outside the dot.
            QVERIFY(!isBlack(img, c.x() + 15, c.y() - 15));
        }
        // The open circle: white inside, a black ring at radius 13.
        const QPoint open = cellCentre(0, 1);
        QVERIFY(isWhite(img, open.x(), open.y()));
        QVERIFY(isWhite(img, open.x() + 8, open.y()));
        // Allows a 1 px shift for a smoothed outline.
        auto darkNear = [&](int x, int y) {
            return isDark(img, x, y) || isDark(img, x, y - 1) || isDark(img, x, y + 1)
                || isDark(img, x - 1, y) || isDark(img, x + 1, y);
        };
        QVERIFY(darkNear(open.x(), open.y() - 13) && darkNear(open.x() + 13, open.y()));
        // The cross: half-width 10, its two arms meet at the centre.
        const QPoint cross = cellCentre(0, 6);
        QVERIFY(isBlack(img, cross.x(), cross.y()));
        // Points 9 px along both diagonals lie on the two arms.
        QVERIFY(darkNear(cross.x() - 9, cross.y() - 9) && darkNear(cross.x() + 9, cross.y() - 9));
        // 8 px straight above the centre lies between the arms.
        QVERIFY(!isBlack(img, cross.x(), cross.y() - 8));
        // Beyond the half-width of 10 along the diagonal.
        QVERIFY(!isBlack(img, cross.x() - 12, cross.y() - 12));

        // The nut is 3 px thick (rows 39 to 41); other fret lines 1 px.
        for (int y = 36; y <= 44; ++y)
            QCOMPARE(isBlack(img, 40, y), y >= 39 && y <= 41);
        for (int y = 76; y <= 84; ++y)
            QCOMPARE(isBlack(img, 40, y), y == 80);
        // Strings from the nut to the last fret line, at x 20, 60 .. 220.
        for (int x = 18; x <= 222; ++x)
            QCOMPARE(isBlack(img, x, 230), (x - 20) % 40 == 0);
        // Strings run down to the last fret line at y 240 and stop there; y 242 is clear.
        QVERIFY(isBlack(img, 220, 240) && isBlack(img, 20, 240) && !isBlack(img, 20, 242));
        // Strings start at the nut, not above it, and the nut spans only x 20 to 220.
        QVERIFY(!isBlack(img, 20, 35) && !isBlack(img, 17, 40) && !isBlack(img, 223, 40));
    }

    void fretDoesNotChangeTheDrawing()
    {
        ChordDiagram d;
        d.setCell(1, 1, QLatin1Char('X'));
        d.setCell(0, 3, QLatin1Char('o'));
        d.fret = 1;
        const QImage one = TChord::thumbnail(d);
        d.fret = 5;
        // The starting fret is not drawn, so changing it leaves the thumbnail identical.
        QCOMPARE(TChord::thumbnail(d), one);
    }

    void thumbnail()
    {
        ChordDiagram d;
        d.setCell(1, 6, QLatin1Char('X'));
        const QImage img = TChord::thumbnail(d);
        // The thumbnail uses box 10, left 5, top 10, the same 60 by 65 as in
        // defaultsAndDisplaySize.
        QCOMPARE(img.size(), QSize(60, 65));
        QVERIFY(isWhite(img, 0, 0) && isWhite(img, 59, 64));
        QVERIFY(isBlack(img, 5, 10) && isBlack(img, 55, 60)); // grid corners
        // Row 1, string 6 is centred at x 5, y 10 + 10 - 5 = 15.
        QVERIFY(isBlack(img, 5, 15)); // dot of radius 3 at string 6, row 1
        // (7, 15) is 2 px from the centre, inside radius 3; (9, 13) is about 4.5 px away, outside.
        QVERIFY(isBlack(img, 7, 15) && !isBlack(img, 9, 13));
    }

    void loadAndSave()
    {
        QTemporaryDir dir;
        engine::Database db;
        QVERIFY(db.open(dir.path()).ok());
        QStringList cols;
        // One single-character column for each cell name from ChordDiagram::columnNames.
        for (const QString &c : ChordDiagram::columnNames())
            cols << QStringLiteral("%1 VARCHAR(1)").arg(c);
        QVERIFY(
            db.exec(QStringLiteral("CREATE TABLE KLChords (UID AUTOINC, CHORD VARCHAR(10), FRET INTEGER, %1, "
                                   "PRIMARY KEY (UID))")
                        .arg(cols.join(QStringLiteral(", "))))
                .ok());
        // F0S6 holds two characters, of which the load uses the first; F1S2 holds an empty string,
        // which loads as no mark.
        QVERIFY(db.exec(QStringLiteral("INSERT INTO KLChords (CHORD, FRET, F0S1, F0S6, F2S3, F1S2) "
                                       "VALUES ('G', 5, 'o', 'Xy', '3', '')"))
                    .ok());
        engine::Table table(&db, QStringLiteral("KLChords"));
        QVERIFY(table.open().ok());

        TChord chord;
        chord.setCell(4, 4, QLatin1Char('X')); // a leftover the load must clear
        chord.LoadDiagram(table);
        QCOMPARE(chord.cell(0, 1), QLatin1Char('o'));
        QCOMPARE(chord.cell(0, 6), QLatin1Char('X')); // first character
        QCOMPARE(chord.cell(2, 3), QLatin1Char('3'));
        QCOMPARE(chord.cell(1, 2), QChar());
        QCOMPARE(chord.cell(4, 4), QChar());
        QVERIFY(isBlack(drawn(chord), cellCentre(2, 3).x(), cellCentre(2, 3).y()));

        QVERIFY(!chord.SaveDiagram(table).ok()); // browsing: refused
        // Saving needs the table in edit mode.
        QVERIFY(table.edit().ok());
        chord.setCell(5, 1, QLatin1Char('X'));
        QVERIFY(chord.SaveDiagram(table).ok());
        QVERIFY(table.post().ok());
        auto rows = db.query(QStringLiteral("SELECT F0S1, F0S6, F2S3, F5S1, F3S3 FROM KLChords"));
        QVERIFY(rows.ok());
        // The finger number "3" in F2S3 is written back as "X", and the unset F3S3 as an empty
        // string.
        QCOMPARE(rows->rows.value(0), (QVariantList { "o", "X", "X", "X", "" }));
    }
};

QTEST_MAIN(TestChordControl)
#include "tst_chordcontrol.moc"
