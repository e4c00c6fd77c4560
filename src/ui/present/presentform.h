#pragma once

#include "core/present/presentscreen.h"
#include "engine/result.h"

#include <QHash>
#include <QImage>
#include <QWidget>

#include <memory>

class QKeyEvent;
class QTimer;
struct TSong;
class TSongList;
class TVideoPlayer;

namespace engine {
class Database;
}

// The presentation window: a borderless window over a whole monitor that
// projects the items of a set (or single songs) screen by screen. Every
// screen is composed in one image the size of the window and painted in one
// go, so nothing flickers between screens.
//
// Only one exists at a time (instance()); it deletes itself when closed,
// which stops the video and clears the reference, so the next presentation
// builds a new one. It has no owner window.
class TPresentForm : public QWidget
{
    Q_OBJECT

public:
    // Builds the window for the current presentation settings: a missing
    // video background file switches the video off for this run (and says
    // so). Becomes instance().
    TPresentForm();
    ~TPresentForm() override;
    Q_DISABLE_COPY(TPresentForm)

    // The open presentation, or nullptr.
    static TPresentForm *instance();

    // Where the window goes: the monitor MonitorNr with UseMultiMon (the
    // primary one when there is no such monitor), else the primary screen.
    static QRect targetGeometry();

    TSongList &songList() { return *m_list; }
    const TSongList &songList() const { return *m_list; }
    TPresentScreen &screen() { return m_screen; }
    // What the window shows now.
    const QImage &composed() const { return m_image; }
    // The picture of item index prepared for the window (read once per
    // item); null for none.
    QImage picture(int index);
    // What the renderer draws for item index at its current position.
    TScreenContent content(int index);

    // Appends every item of the set; gives how many. A failed read has
    // been shown and gives 0.
    int addSet(engine::Database &db, qint64 setId);
    // Appends the song and makes it current; false (nothing added) when
    // there is no such song.
    bool addSongById(qint64 songId);
    // With at least one item: shows the window, makes the first item
    // current and draws it (starting the video background); false with an
    // empty list.
    bool start();

    // Draws the current screen in the normal display (no black, white or
    // hidden text).
    void redraw();
    void previousScreen();
    void nextScreen();
    void previousItem();
    void nextItem();
    void toggleTextHidden();
    // Makes item index current at screen position (position 0 when the
    // item has no such screen) and draws it.
    void showScreen(int index, int position);
    // The Find Song dialog over dialogParent (this window when null); the
    // chosen song is appended and shown. False when nothing was chosen.
    bool findSong(QWidget *dialogParent = nullptr);

    // The window's key handling, also used by the control window. True
    // when the key meant something to the presentation.
    bool handleKey(QKeyEvent *event);
    // Closes the control window as well when one is open.
    void closeAll();

    bool videoRunning() const { return m_videoRunning; }

signals:
    // A key pressed on this window changed what it shows.
    void keyHandled();
    // An item was appended after the start (Find Song); index is its place.
    void itemAdded(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void compose();
    void composeVideoFrame();
    void startVideo();
    void stopVideo();
    void onVideoFailed(const QString &message);

    std::unique_ptr<TSongList> m_list;
    TPresentScreen m_screen;
    QImage m_image;
    // Pictures by item, loaded when the item is first drawn.
    QHash<const TSong *, QImage> m_pictures;
    int m_picturePosition = -1; // the BitmapPosition they were prepared for
    QTimer *m_typeAheadTimer = nullptr;
    TVideoPlayer *m_video = nullptr;
    bool m_videoRunning = false;
    bool m_useVideo = false; // UseVideoBackground, off when its file is missing
    bool m_started = false;
};
