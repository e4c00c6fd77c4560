/*
 * Draws the splash picture once, in the constructor, and fixes the borderless window to its size.
 * showSplash centres the window, paints it at once and stamps the time from the injected clock;
 * hideSplash then blocks with the injected sleeper until minimumShowMs have passed from that
 * stamp. Clicks and keys close it only when it runs modally as the About box, and tests swap the
 * clock and sleeper through setClock before showing.
 */
#include "ui/shell/splashform.h"

#include "core/shell/appglobals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QThread>

namespace {

// Counts from the first call, since the static timer starts then; only differences between
// readings matter here.
qint64 monotonicMs()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

} // namespace

TSplashForm::TSplashForm(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog)
{
    setWindowTitle(QStringLiteral("About ") + appGlobals().productName);
    m_picture = drawPicture(appGlobals().productName, versionText());
    // The pixmap is 520 by 320 at a pixel ratio of one, so the window is fixed at that size.
    setFixedSize(m_picture.deviceIndependentSize().toSize());
    m_clock = monotonicMs;
    m_sleep = [](qint64 ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
}

void TSplashForm::setClock(Clock clock, Sleeper sleeper)
{
    m_clock = std::move(clock);
    m_sleep = std::move(sleeper);
}

QString TSplashForm::versionText() const { return QStringLiteral("Version ") + appGlobals().programVersion; }

void TSplashForm::showSplash()
{
    // Centres over the parent's geometry when there is a parent, else over the available area of
    // the window's screen, which leaves out reserved areas such as task bars.
    if (QWidget *screenOwner = parentWidget())
        move(screenOwner->geometry().center() - rect().center());
    else if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    show();
    raise();
    repaint();
    // Let the window system map and paint the window before start-up goes on.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Stamped after painting, so the minimum time counts from when the picture is visible.
    m_shownAt = m_clock();
}

void TSplashForm::hideSplash()
{
    const qint64 until = m_shownAt + minimumShowMs;
    // Re-reads the clock after each sleep, as a sleep may end early: shown at 1000 and now 2500
    // gives a sleep of 2500, up to 5000; no events are handled meanwhile.
    for (qint64 now = m_clock(); now < until; now = m_clock())
        m_sleep(until - now);
    hide();
}

void TSplashForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

void TSplashForm::mousePressEvent(QMouseEvent *)
{
    // Only the About box, run with exec(), is modal; during start-up clicks on the splash do
    // nothing.
    if (isModal())
        accept();
}

void TSplashForm::keyPressEvent(QKeyEvent *event)
{
    // When not modal, keys get the dialog's default handling instead.
    if (isModal())
        accept();
    else
        QDialog::keyPressEvent(event);
}

QPixmap TSplashForm::drawPicture(const QString &productName, const QString &versionText)
{
    const QSize size(520, 320);
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Evening sky: deep blue at the top to a warm plum at the foot.
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0.0, QColor(0x14, 0x1e, 0x3c));
    sky.setColorAt(0.65, QColor(0x2c, 0x2a, 0x5a));
    sky.setColorAt(1.0, QColor(0x5a, 0x2e, 0x52));
    p.fillRect(pixmap.rect(), sky);

    // A soft glow behind the name, like light through a window.
    QRadialGradient glow(QPointF(size.width() * 0.5, size.height() * 0.42), size.width() * 0.45);
    glow.setColorAt(0.0, QColor(255, 214, 140, 70));
    glow.setColorAt(1.0, QColor(255, 214, 140, 0));
    p.fillRect(pixmap.rect(), glow);

    // Five gently curving staff lines sweep across the picture.
    for (int i = 0; i < 5; ++i) {
        QPainterPath staff;
        // Lines sit 9 pixels apart from y 196 to 232, each a little fainter: alpha 150, 138, down
        // to 102.
        const double y = 196 + i * 9;
        staff.moveTo(-10, y + 28);
        staff.cubicTo(size.width() * 0.30, y - 34, size.width() * 0.62, y + 44, size.width() + 10, y - 18);
        p.setPen(QPen(QColor(232, 196, 120, 150 - i * 12), 1.3));
        p.drawPath(staff);
    }
    // A few notes riding on the staff.
    const QPointF notes[] = { { 118, 208 }, { 176, 196 }, { 338, 222 }, { 400, 206 } };
    p.setBrush(QColor(240, 210, 140, 200));
    for (const QPointF &n : notes) {
        p.setPen(Qt::NoPen);
        // The head is turned 20 degrees about the note's centre; restore() undoes the turn so the
        // stem is drawn upright from 5.4 pixels right of centre.
        p.save();
        p.translate(n);
        p.rotate(-20);
        p.drawEllipse(QRectF(-6, -4.2, 12, 8.4));
        p.restore();
        p.setPen(QPen(QColor(240, 210, 140, 200), 1.6));
        p.drawLine(n + QPointF(5.4, -1.5), n + QPointF(5.4, -30));
    }

    // The name, in a serif face, with a fine rule under it.
    QFont nameFont(QStringLiteral("Liberation Serif"));
    nameFont.setStyleHint(QFont::Serif);
    nameFont.setPixelSize(64);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(nameFont);
    p.setPen(QColor(0xfb, 0xf6, 0xec));
    const QRectF nameRect(0, 58, size.width(), 80);
    p.drawText(nameRect, Qt::AlignHCenter | Qt::AlignVCenter, productName);
    p.setPen(QPen(QColor(232, 196, 120), 1.2));
    p.drawLine(QPointF(size.width() * 0.34, 146), QPointF(size.width() * 0.66, 146));

    QFont tagFont(QStringLiteral("Liberation Sans"));
    tagFont.setStyleHint(QFont::SansSerif);
    tagFont.setPixelSize(15);
    tagFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(tagFont);
    p.setPen(QColor(0xe8, 0xdc, 0xc4));
    p.drawText(QRectF(0, 152, size.width(), 24), Qt::AlignHCenter | Qt::AlignVCenter,
        QStringLiteral("WORSHIP PLANNING"));

    QFont small(QStringLiteral("Liberation Sans"));
    small.setStyleHint(QFont::SansSerif);
    small.setPixelSize(13);
    p.setFont(small);
    p.setPen(QColor(0xf3, 0xea, 0xd8));
    // Version and the fixed text share the bottom band, y 286 to 306, one left-aligned and one
    // right-aligned within a 20-pixel inset.
    p.drawText(
        QRectF(20, size.height() - 34, size.width() - 40, 20), Qt::AlignLeft | Qt::AlignVCenter, versionText);
    p.setPen(QColor(0xc8, 0xbc, 0xd8));
    p.drawText(QRectF(20, size.height() - 34, size.width() - 40, 20), Qt::AlignRight | Qt::AlignVCenter,
        QStringLiteral("Orvando Technologies"));

    // A thin golden frame.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(232, 196, 120, 180), 1));
    // The half-pixel offset puts the one-pixel pen on pixel centres, so the edges stay sharp.
    p.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    return pixmap;
}
