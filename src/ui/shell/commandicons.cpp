/*
 * Draws each command pictogram with QPainter into a 32-unit square. commandIcon turns each drawing
 * into a QIcon holding 16, 24, 32 and 48 pixel copies. It scales the painter for each size and
 * calls draw, which switches on the icon and builds it from plain shapes and two helpers, page and
 * person. The four colour constants are shared by all the drawings.
 */
#include "ui/shell/commandicons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Outline colour used by page and by most strokes.
const QColor kInk(0x33, 0x3d, 0x55);
// Fill colour of the page shape.
const QColor kPaper(0xfd, 0xfd, 0xfb);
// Highlight colour for marks, notes and the centre figure.
const QColor kAccent(0x2f, 0x6f, 0xb5);
// Colour of the two side figures in Teams.
const QColor kWarm(0xd9, 0x8e, 0x2b);

// A page outline whose top-right corner is cut 6 units along each edge. It sets its own pen and
// brush, so callers set theirs again after calling it.
void page(QPainter &p, const QRectF &r)
{
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - 6, r.top());
    path.lineTo(r.right(), r.top() + 6);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setBrush(kPaper);
    p.setPen(QPen(kInk, 1.6));
    p.drawPath(path);
}

// A figure around at: a head circle of radius 4.6*scale centred 7*scale above it, and a body
// closed under a curve from (-8, 9) to (8, 9) times scale. At scale 1.25 the head radius is 5.75.
void person(QPainter &p, QPointF at, double scale, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(at + QPointF(0, -7 * scale), 4.6 * scale, 4.6 * scale);
    QPainterPath body;
    body.moveTo(at + QPointF(-8 * scale, 9 * scale));
    body.cubicTo(at + QPointF(-8 * scale, -1 * scale), at + QPointF(8 * scale, -1 * scale),
        at + QPointF(8 * scale, 9 * scale));
    body.closeSubpath();
    p.drawPath(body);
}

// Coordinates assume a 32 by 32 space; commandIcon scales them to each pixmap size.
void draw(QPainter &p, CommandIcon icon)
{
    switch (icon) {
    case CommandIcon::NewDataset: {
        page(p, QRectF(7, 4, 17, 23));
        p.setPen(QPen(kAccent, 3, Qt::SolidLine, Qt::RoundCap));
        // The plus sign overlaps the page's lower-right corner; the page rect ends at (24, 27).
        p.drawLine(QPointF(23, 19), QPointF(23, 29));
        p.drawLine(QPointF(18, 24), QPointF(28, 24));
        break;
    }
    case CommandIcon::OpenDataset: {
        p.setPen(QPen(kInk, 1.6));
        p.setBrush(QColor(0xf3, 0xc9, 0x6b));
        QPainterPath back;
        // The back of the folder, with its tab from x 3 to 15; the lighter front flap is drawn
        // slanting over it.
        back.moveTo(3, 8);
        back.lineTo(12, 8);
        back.lineTo(15, 11);
        back.lineTo(27, 11);
        back.lineTo(27, 26);
        back.lineTo(3, 26);
        back.closeSubpath();
        p.drawPath(back);
        p.setBrush(QColor(0xf8, 0xdb, 0x93));
        QPainterPath front;
        front.moveTo(3, 26);
        front.lineTo(8, 15);
        front.lineTo(30, 15);
        front.lineTo(26, 26);
        front.closeSubpath();
        p.drawPath(front);
        break;
    }
    case CommandIcon::Cut: {
        p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 4), QPointF(20, 20));
        p.drawLine(QPointF(22, 4), QPointF(12, 20));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kAccent, 2.4));
        p.drawEllipse(QPointF(10, 24), 4.5, 4.5);
        p.drawEllipse(QPointF(22, 24), 4.5, 4.5);
        break;
    }
    case CommandIcon::Copy:
        page(p, QRectF(5, 4, 15, 19));
        page(p, QRectF(12, 10, 15, 19));
        break;
    case CommandIcon::Paste: {
        p.setPen(QPen(kInk, 1.6));
        p.setBrush(QColor(0xc8, 0x9a, 0x5c));
        p.drawRoundedRect(QRectF(5, 6, 20, 23), 2, 2);
        p.setBrush(QColor(0x9a, 0xa4, 0xb5));
        p.drawRoundedRect(QRectF(10, 3, 10, 6), 1.5, 1.5);
        page(p, QRectF(13, 13, 15, 17));
        break;
    }
    case CommandIcon::Songs: {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        // Two note heads with stems rising to a thick beam that joins their tops.
        p.drawEllipse(QPointF(10, 24), 5, 4);
        p.drawEllipse(QPointF(23, 21), 5, 4);
        p.setPen(QPen(kAccent, 2.4));
        p.drawLine(QPointF(14.5, 24), QPointF(14.5, 7));
        p.drawLine(QPointF(27.5, 21), QPointF(27.5, 4));
        p.setPen(QPen(kAccent, 4));
        p.drawLine(QPointF(14.5, 7), QPointF(27.5, 4));
        break;
    }
    case CommandIcon::Sets: {
        page(p, QRectF(5, 3, 22, 26));
        p.setPen(QPen(kAccent, 2, Qt::SolidLine, Qt::RoundCap));
        // Four bullet-and-line rows, at y 10, 15, 20 and 25.
        for (int i = 0; i < 4; ++i) {
            p.drawPoint(QPointF(10, 10 + i * 5));
            p.drawLine(QPointF(13, 10 + i * 5), QPointF(22, 10 + i * 5));
        }
        break;
    }
    case CommandIcon::Members:
        person(p, QPointF(16, 17), 1.25, kAccent);
        break;
    case CommandIcon::Teams:
        person(p, QPointF(10, 18), 1.0, kWarm);
        person(p, QPointF(22, 18), 1.0, kWarm);
        person(p, QPointF(16, 20), 1.1, kAccent);
        break;
    case CommandIcon::Chords: {
        p.setPen(QPen(kInk, 1.3));
        // Six strings 3.6 apart from x 7 to 25 and five frets 5.5 apart from y 6 to 28; the top
        // fret is then redrawn thicker.
        for (int i = 0; i < 6; ++i)
            p.drawLine(QPointF(7 + i * 3.6, 6), QPointF(7 + i * 3.6, 28));
        for (int i = 0; i < 5; ++i)
            p.drawLine(QPointF(7, 6 + i * 5.5), QPointF(25, 6 + i * 5.5));
        p.setPen(QPen(kInk, 2.6));
        p.drawLine(QPointF(7, 6), QPointF(25, 6));
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        // The dots sit on strings at x 10.6, 17.8 and 21.4, which are the second, fourth and fifth
        // strings.
        p.drawEllipse(QPointF(10.6, 14.2), 2.3, 2.3);
        p.drawEllipse(QPointF(17.8, 19.8), 2.3, 2.3);
        p.drawEllipse(QPointF(21.4, 19.8), 2.3, 2.3);
        break;
    }
    case CommandIcon::Help: {
        p.setPen(QPen(kAccent.darker(110), 1.6));
        p.setBrush(kAccent);
        // The circle spans 4 to 28 on each axis, the same square the question mark is centred in.
        p.drawEllipse(QPointF(16, 16), 12, 12);
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPixelSize(18);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(4, 4, 24, 24), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    }
}

} // namespace

QIcon commandIcon(CommandIcon which)
{
    QIcon icon;
    // For 24 pixels the scale is 24/32 = 0.75, so the point (16, 16) lands at (12, 12).
    for (int size : { 16, 24, 32, 48 }) {
        QPixmap pixmap(size, size);
        // A new QPixmap's contents are undefined, so it is cleared to transparent before drawing.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 32.0, size / 32.0);
        draw(p, which);
        // The painter is ended before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
