#pragma once

#include "core/chords/chorddiagram.h"
#include "engine/result.h"

#include <QImage>
#include <QWidget>

class QPainter;
namespace engine {
class Table;
}

// The chord diagram control: draws a 6 x 6 diagram grid and, while it is
// shown (`Display` true), lets the user cycle the marks with the mouse.
//
// The drawing geometry is fixed by four values: `LeftMargin` is the x of
// string 6, `TopMargin` the y of the nut, `BoxSize` the distance between two
// strings and between two fret lines. With `Display` false the control paints
// nothing and only serves DrawDiagram for other pictures.
class TChord : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int BoxSize READ BoxSize WRITE setBoxSize)
    Q_PROPERTY(bool Display READ Display WRITE setDisplay)
    Q_PROPERTY(int LeftMargin READ LeftMargin WRITE setLeftMargin)
    Q_PROPERTY(int TopMargin READ TopMargin WRITE setTopMargin)

public:
    explicit TChord(QWidget *parent = nullptr);

    int BoxSize() const { return m_boxSize; }
    void setBoxSize(int size);
    bool Display() const { return m_display; }
    void setDisplay(bool display);
    int LeftMargin() const { return m_leftMargin; }
    void setLeftMargin(int margin);
    int TopMargin() const { return m_topMargin; }
    void setTopMargin(int margin);

    // The 36 cells (the chord name and fret of the value are not drawn).
    const ChordDiagram &diagram() const { return m_diagram; }
    void setDiagram(const ChordDiagram &diagram);
    QChar cell(int row, int string) const { return m_diagram.cell(row, string); }
    void setCell(int row, int string, QChar value);
    void clearCells();

    // Fills the cells from the record's columns F0S1 .. F5S6 and repaints.
    void LoadDiagram(const engine::Table &record);
    // Writes the cells into the record's columns in their stored form. The
    // record must be in edit or insert state, else the table's error.
    Status SaveDiagram(engine::Table &record) const;
    // Draws the diagram at this control's margins, starting with a white
    // client rectangle; the painter's own transformation applies.
    void DrawDiagram(QPainter &painter) const;

    // The painted size: 2 x LeftMargin + 5 x BoxSize by TopMargin +
    // LeftMargin + 5 x BoxSize (240 x 260 with the defaults).
    QSize clientSize() const;
    QSize sizeHint() const override { return clientSize(); }
    QSize minimumSizeHint() const override { return clientSize(); }

    // A 60 x 65 white picture of the diagram, drawn with margins 5 and 10
    // and boxes of 10 pixels.
    static QImage thumbnail(const ChordDiagram &diagram);
    // The drawing itself, for any target.
    static void drawDiagram(
        QPainter &painter, const ChordDiagram &diagram, int leftMargin, int topMargin, int boxSize);
    // The cell under a press at (x, y), or false when the press is outside
    // the grid's rows 0 to 5 and strings 1 to 6.
    static bool cellAt(QPoint pos, int leftMargin, int topMargin, int boxSize, int *row, int *string);
    // The mark a press gives a cell holding value, in the given row.
    static QChar nextMark(int row, QChar value);

signals:
    // A press is about to change a cell: a window can start editing its
    // record first.
    void aboutToEdit();
    // A cell was changed by the mouse.
    void diagramEdited();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void updateGeometryForDisplay();

    ChordDiagram m_diagram;
    int m_boxSize = 40;
    bool m_display = false;
    int m_leftMargin = 20;
    int m_topMargin = 40;
};
