/*
 * Places a top-level video window on the projection monitor and paints a player's frames into it.
 * ProjectionMonitorRect picks the screen from the presentation settings, falling back to the
 * primary screen and then to a fixed rectangle, and VideoWindowGeometry turns that into the
 * window's rectangle. TVideoWindow repaints on each frameReady from the player and draws the
 * current frame in pictureRect, which keeps the display aspect cached per frame size.
 * followMonitor does nothing until place has run once. Escape in full screen and an accepted close
 * are passed on as signals.
 */
#include "ui/present/videowindow.h"

#include "core/present/videoplayer.h"
#include "core/shell/settings.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

QRect VideoWindowGeometry(const QRect &monitor, bool fullScreen)
{
    // Example: a 1920x1080 monitor at (0,0) that is not full screen gives a window at (20,20) of
    // 1880x1040.
    return fullScreen ? monitor : monitor.adjusted(20, 20, -20, -20);
}

QRect ProjectionMonitorRect()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // monitorNr is taken as a zero-based index into QGuiApplication::screens(); a negative or too
    // large value falls through to the primary screen.
    const int nr = settings().presentation.monitorNr;
    if (nr >= 0 && nr < screens.size())
        return screens.at(nr)->geometry();
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return primary->geometry();
    // With no screen at all, a fixed 800x600 rectangle at the origin is used.
    return QRect(0, 0, 800, 600);
}

void KeepControlReachable(QWidget *control, const QRect &monitor)
{
    // Null or hidden controls, and controls whose frame centre lies outside monitor, are not
    // touched.
    if (!control || !control->isVisible() || !monitor.contains(control->frameGeometry().center()))
        return;
    control->raise();
    control->activateWindow();
}

TVideoWindow::TVideoWindow(TVideoPlayer *player, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_player(player)
{
    // paintEvent fills every pixel black itself, so Qt need not erase the background before each
    // frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // The argument-free update overload is picked with qOverload, so each frameReady schedules a
    // full repaint; without a player the window just stays black.
    if (player)
        connect(player, &TVideoPlayer::frameReady, this, qOverload<>(&QWidget::update));
}

void TVideoWindow::place(bool fullScreen)
{
    // Visibility is read before setWindowFlags, because changing the flags hides the window.
    const bool visible = isVisible();
    const QRect monitor = ProjectionMonitorRect();
    // The flags are reset only on the first placement or a switch of mode, so a move to another
    // monitor keeps the current flags.
    if (!m_placed || fullScreen != m_fullScreen) {
        // The frame comes and goes with the placement; changing the flags
        // hides the window, so it is shown again below.
        Qt::WindowFlags flags = Qt::Window;
        if (fullScreen)
            flags |= Qt::FramelessWindowHint;
        setWindowFlags(flags);
    }
    m_fullScreen = fullScreen;
    m_monitor = monitor;
    m_placed = true;
    setGeometry(VideoWindowGeometry(monitor, fullScreen));
    if (visible)
        show();
}

void TVideoWindow::followMonitor()
{
    // Any change of the monitor rectangle (moved, resized, or another monitor chosen) re-places
    // the window in its current mode.
    if (m_placed && ProjectionMonitorRect() != m_monitor)
        place(m_fullScreen);
}

QRect TVideoWindow::pictureRect() const
{
    if (!m_player)
        return {};
    // An empty rectangle while there is no player or no frame yet.
    const QImage frame = m_player->currentFrame();
    if (frame.isNull())
        return {};
    // The aspect comes from the track's description, asked once per picture
    // size rather than for every frame.
    if (frame.size() != m_aspectFor || m_aspect.isEmpty()) {
        m_aspectFor = frame.size();
        m_aspect = m_player->displayAspect();
    }
    // The frame's pixel size stands in when the player reports no aspect. Example: aspect 16x9 in
    // an 800x600 window scales to 800x450, placed at (0,75).
    const QSize aspect = m_aspect.isEmpty() ? frame.size() : m_aspect;
    const QSize shown = aspect.scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

void TVideoWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_player)
        return;
    const QImage frame = m_player->currentFrame();
    if (frame.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), frame);
}

void TVideoWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape is handled only in full-screen placement; in the inset window it goes to the default
    // QWidget handling.
    if (event->key() == Qt::Key_Escape && m_fullScreen) {
        emit leaveFullScreenRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TVideoWindow::closeEvent(QCloseEvent *event)
{
    // closedByUser is emitted only for a close the event accepted.
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closedByUser();
}
