#pragma once

#include "ui/present/videowindow.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>

class QAction;
class QLabel;
class TVideoPlayer;

// The "DVD Viewer": the disc's picture; while a disc menu is shown the
// arrow keys move between its buttons and Enter or a click activates the
// selected one.
class TDVDWindow : public TVideoWindow
{
    Q_OBJECT

public:
    explicit TDVDWindow(TVideoPlayer *player, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// "Simple DVD Player": plays the disc in the first optical drive (or a DVD
// folder the user picks when there is no drive) on the projection monitor.
// There is at most one; the window deletes itself when closed.
class TDVDPlayer : public QMainWindow
{
    Q_OBJECT

public:
    explicit TDVDPlayer(QWidget *parent = nullptr);
    ~TDVDPlayer() override;

    static TDVDPlayer *showPlayer(QWidget *parent);
    static TDVDPlayer *instance();

    // The disc to play: the first optical drive's device, else what chooser
    // gives (by default a folder chooser); empty to give up.
    using DiscChooser = std::function<QString(QWidget *parent)>;
    static void setDiscChooser(DiscChooser chooser);
    static QString findOpticalDrive();

    // "Play": starts the disc (creating the viewer) or, when it plays
    // paused or at another speed, plays on at normal speed.
    bool playDisc();
    void stopDisc();
    // The text "Info" shows.
    QString infoText() const;

    TVideoPlayer *videoPlayer() const { return m_player; }
    TDVDWindow *viewer() const { return m_viewer; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void onFailed(const QString &message);
    void onTimer();
    void setFullScreen(bool on);
    void closeViewer();

    TVideoPlayer *m_player = nullptr;
    QPointer<TDVDWindow> m_viewer;
    QAction *m_fullScreen = nullptr;
    QLabel *m_timeLabel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_chapterLabel = nullptr;
    QTimer m_timer;
    QString m_disc;
};
