/*
 * Draws a chord diagram, a grid of six strings and six fret lines with a thick nut and the marks
 * of a ChordDiagram, and turns mouse presses into mark changes. One static drawDiagram serves
 * paintEvent, DrawDiagram for other painters and the fixed-size thumbnail, while cellAt and
 * nextMark turn a press into a cell and its next mark. A press emits aboutToEdit before it changes
 * a cell and diagramEdited after, so a form can open its record in between. LoadDiagram and
 * SaveDiagram move the cells to and from a table record.
 */
#include "ui/chords/chordcontrol.h"

#include "engine/table.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// num / den rounded to the nearest integer, halves to the even neighbour
// (the rounding the geometry and the press rule are defined with).
int roundHalfEven(int num, int den)
{
    // Worked numbers: 80 / 3 gives q 26 and r 2, and since 4 > 3 the result is 27; 15 / 10 is a
    // half with odd q 1, so it goes up to 2, while 5 / 10 stays at the even 0.
    int q = num / den;
    int r = num % den;
    // C++ division truncates toward zero, so -5 / 10 first gives q 0 and r -5; the shift makes it
    // q -1 and r 5, and the half then rounds to the even 0, not the odd -1.
    if (r < 0) { // floor division for negative presses left of or above the grid
        q -= 1;
        r += den;
    }
    if (2 * r > den || (2 * r == den && (q % 2) != 0))
        ++q;
    return q;
}

// The values that any row's press clears: the cross and the finger numbers 1 to 4.
bool isFinger(QChar c) { return c == QLatin1Char('X') || (c >= QLatin1Char('1') && c <= QLatin1Char('4')); }

} // namespace

TChord::TChord(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TChord::setBoxSize(int size)
{
    // A box of at least 1 keeps cellAt from dividing by zero.
    m_boxSize = std::max(1, size);
    updateGeometryForDisplay();
}

void TChord::setDisplay(bool display)
{
    m_display = display;
    updateGeometryForDisplay();
}

void TChord::setLeftMargin(int margin)
{
    m_leftMargin = margin;
    updateGeometryForDisplay();
}

void TChord::setTopMargin(int margin)
{
    m_topMargin = margin;
    updateGeometryForDisplay();
}

void TChord::updateGeometryForDisplay()
{
    if (m_display)
        setFixedSize(clientSize());
    updateGeometry();
    update();
}

QSize TChord::clientSize() const
{
    return QSize(2 * m_leftMargin + 5 * m_boxSize, m_topMargin + m_leftMargin + 5 * m_boxSize);
}

void TChord::setDiagram(const ChordDiagram &diagram)
{
    m_diagram = diagram;
    update();
}

void TChord::setCell(int row, int string, QChar value)
{
    m_diagram.setCell(row, string, value);
    update();
}

void TChord::clearCells()
{
    m_diagram.clearCells();
    update();
}

void TChord::LoadDiagram(const engine::Table &record)
{
    // The same index walks columnNames and cells, so column i fills cell i and both must keep one
    // order of kCells entries.
    const QStringList &columns = ChordDiagram::columnNames();
    for (int i = 0; i < ChordDiagram::kCells; ++i)
        m_diagram.cells[static_cast<size_t>(i)]
            = ChordDiagram::cellFromStored(record.value(columns.at(i)).toString());
    update();
}

Status TChord::SaveDiagram(engine::Table &record) const
{
    const QStringList &columns = ChordDiagram::columnNames();
    // The stored forms are made in one go and written column by column; a column the table refuses
    // ends the save with that column's status.
    const QStringList values = m_diagram.storedValues();
    for (int i = 0; i < ChordDiagram::kCells; ++i)
        KL_TRY(record.setValue(columns.at(i), values.at(i)));
    return Status();
}

void TChord::DrawDiagram(QPainter &painter) const
{
    drawDiagram(painter, m_diagram, m_leftMargin, m_topMargin, m_boxSize);
}

void TChord::drawDiagram(QPainter &painter, const ChordDiagram &diagram, int L, int T, int B)
{
    // For B 40: h is 20, the dot's offset above a fret line; q is 10, half the cross's width; d is
    // round(80 / 3) / 2 = 27 / 2 = 13, the circles' radius.
    const int h = B / 2;
    const int q = B / 4;
    const int d = roundHalfEven(2 * B, 3) / 2;

    painter.save();
    painter.fillRect(QRect(0, 0, 2 * L + 5 * B, T + L + 5 * B), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    painter.setPen(pen);
    for (int i = 0; i <= 5; ++i)
        painter.drawLine(L, T + i * B, L + 5 * B, T + i * B);
    for (int i = 0; i <= 5; ++i)
        painter.drawLine(L + i * B, T, L + i * B, T + 5 * B);
    // The nut: a line 3 pixels wide centred on the top fret line, filled as
    // a rectangle so that it covers exactly the rows T - 1 to T + 1.
    painter.fillRect(QRect(L, T - 1, 5 * B + 1, 3), Qt::black);

    for (int string = 1; string <= ChordDiagram::kStrings; ++string) {
        // String 6 is at x = L and string 1 at L + 5B, so with the defaults string 1 sits at 220.
        const int x = L + (6 - string) * B;
        for (int row = 0; row < ChordDiagram::kRows; ++row) {
            const QChar value = diagram.cell(row, string);
            if (value.isNull())
                continue;
            // Circles are smoothed; crosses stay crisp like the grid.
            painter.setRenderHint(QPainter::Antialiasing, row > 0 || value == QLatin1Char('o'));
            // Any value in a fretted row draws a black dot midway between the fret lines above and
            // below it (row 1 with B 40 at T + 20); in row 0 an 'o' is an open circle above the
            // nut and every other value a cross.
            if (row > 0) {
                painter.setBrush(Qt::black);
                painter.drawEllipse(QPoint(x, T + row * B - h), d, d);
            } else if (value == QLatin1Char('o')) {
                painter.setBrush(Qt::white);
                painter.drawEllipse(QPoint(x, T - h), d, d);
            } else {
                const int y = T - h;
                painter.drawLine(x - q, y - q, x + q, y + q);
                painter.drawLine(x - q, y + q, x + q, y - q);
            }
        }
    }
    painter.restore();
}

QImage TChord::thumbnail(const ChordDiagram &diagram)
{
    QImage image(60, 65, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawDiagram(painter, diagram, 5, 10, 10);
    return image;
}

bool TChord::cellAt(QPoint pos, int L, int T, int B, int *row, int *string)
{
    // Adding half a box puts each row's mark centre, T + rB - B/2, on a whole multiple of B. With
    // T 40 and B 40 a press at y 20 gives row 0, one at y 60 gives row 1, and the border y 40
    // rounds to the even row 0.
    const int r = roundHalfEven(pos.y() + B / 2 - T, B);
    // x = L rounds to 0, giving string 6, and x = L + 5B rounds to 5, giving string 1; a press
    // over half a box left of string 6 yields 7 and is refused.
    const int s = 6 - roundHalfEven(pos.x() - L, B);
    if (r < 0 || r > 5 || s < 1 || s > 6)
        return false;
    *row = r;
    *string = s;
    return true;
}

QChar TChord::nextMark(int row, QChar value)
{
    // Row 0 cycles empty, 'o', 'X', empty; a finger number also clears, and any other value comes
    // back unchanged, which the press handler treats as nothing to do.
    if (row == 0) {
        if (value.isNull())
            return QLatin1Char('o');
        if (value == QLatin1Char('o'))
            return QLatin1Char('X');
        return isFinger(value) ? QChar() : value;
    }
    if (value.isNull() || value == QLatin1Char('o'))
        return QLatin1Char('X');
    return isFinger(value) ? QChar() : value;
}

void TChord::paintEvent(QPaintEvent *)
{
    if (!m_display)
        return;
    QPainter painter(this);
    DrawDiagram(painter);
}

void TChord::mousePressEvent(QMouseEvent *event)
{
    // The press is accepted even when it changes nothing, so it never reaches the parent widget.
    event->accept();
    if (!m_display)
        return;
    int row = 0, string = 0;
    if (!cellAt(event->position().toPoint(), m_leftMargin, m_topMargin, m_boxSize, &row, &string))
        return;
    // A value nextMark leaves as it is gives no edit and no signals.
    if (nextMark(row, m_diagram.cell(row, string)) == m_diagram.cell(row, string))
        return;
    emit aboutToEdit();
    // Starting the edit may have reloaded the cells: cycle what is there now.
    const QChar now = m_diagram.cell(row, string);
    m_diagram.setCell(row, string, nextMark(row, now));
    update();
    emit diagramEdited();
}
