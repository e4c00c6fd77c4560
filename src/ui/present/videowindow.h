#pragma once

#include "core/present/videoplayer.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

// Where a video window goes on the projection monitor (MonitorNr): the
// whole monitor when full screen, else inset 20 pixels from each edge.
QRect VideoWindowGeometry(const QRect &monitor, bool fullScreen);
// The projection monitor's rectangle; the primary screen's when MonitorNr
// names no monitor.
QRect ProjectionMonitorRect();
// Called after a full-screen picture was shown over monitor: a control
// window that sits on that same monitor (a computer with one monitor) is
// raised and made active, so that it stays above the picture and within
// reach; a window with the focus that covers the whole monitor would cover
// it. Control windows elsewhere are left alone.
void KeepControlReachable(QWidget *control, const QRect &monitor);

// A top-level window that shows a player's frames scaled to fit, keeping
// the picture's aspect, black around it. It never owns the player.
class TVideoWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TVideoWindow(TVideoPlayer *player, QWidget *parent = nullptr);

    // Borderless over the projection monitor, or a sizable window inset on
    // it. Calling it again re-places the window at once.
    void place(bool fullScreen);
    bool fullScreenPlacement() const { return m_fullScreen; }
    // Places again when the projection monitor changed since the last time.
    void followMonitor();

    // Where the picture is drawn inside the window.
    QRect pictureRect() const;

signals:
    // The user closed the window itself (its frame's close button).
    void closedByUser();
    // Esc was pressed while the window covered the whole monitor.
    void leaveFullScreenRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    TVideoPlayer *player() const { return m_player; }

private:
    QPointer<TVideoPlayer> m_player;
    bool m_fullScreen = true;
    bool m_placed = false;
    QRect m_monitor;
    mutable QSize m_aspect;
    mutable QSize m_aspectFor;
};
