#pragma once

#include "ui/present/videowindow.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class TMainForm;
class TVideoPlayer;

// The video window of the media player.
class TMediaWindow : public TVideoWindow
{
    Q_OBJECT

public:
    explicit TMediaWindow(TVideoPlayer *player, QWidget *parent = nullptr);
};

// "Simple Media Player": a play list of video files played one at a time on
// the projection monitor. The list is read from the settings file when the
// window opens and written back when it closes. There is at most one; the
// window deletes itself when closed.
class TMediaPlayer : public QMainWindow
{
    Q_OBJECT

public:
    enum class WhenFinished { DoNothing, Repeat, NextVideo };

    explicit TMediaPlayer(QWidget *parent = nullptr);
    ~TMediaPlayer() override;

    // The open media player, created when there is none.
    static TMediaPlayer *showPlayer(QWidget *parent);
    static TMediaPlayer *instance();

    // Asks for a file to add; the default opens a file chooser. Tests replace it.
    using FileChooser = std::function<QString(QWidget *parent)>;
    static void setFileChooser(FileChooser chooser);

    // Appends file to the play list and selects it.
    void addFile(const QString &file);
    QStringList playList() const;

    // "Play": the selected entry (the first when none is) on the video
    // window, created when none is open. False when nothing could play.
    bool playSelected();
    void pausePlaying();
    // "Stop": stops and closes the video window.
    void stopPlaying();

    void setWhenFinished(WhenFinished choice);
    void setFullScreen(bool on);

    TVideoPlayer *videoPlayer() const { return m_player; }
    TMediaWindow *videoWindow() const { return m_window; }
    // The row of the entry that is playing, -1 when none.
    int playingRow() const { return m_playingRow; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void addCommand();
    void removeSelected();
    void moveSelected(int step);
    void onFinished();
    void onFailed(const QString &message);
    void onLengthChanged(qint64 ms);
    void onTimer();
    void closeVideoWindow();
    void savePlayList();

    TVideoPlayer *m_player = nullptr;
    QPointer<TMediaWindow> m_window;
    QListWidget *m_list = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;
    QCheckBox *m_fullScreenCheck = nullptr;
    QAction *m_playAction = nullptr;
    QAction *m_pauseAction = nullptr;
    QAction *m_stopAction = nullptr;
    QAction *m_fullScreenAction = nullptr;
    QRadioButton *m_doNothing = nullptr;
    QRadioButton *m_repeat = nullptr;
    QRadioButton *m_nextVideo = nullptr;
    QSlider *m_volume = nullptr;
    QSlider *m_position = nullptr;
    QLabel *m_fileLabel = nullptr;
    QLabel *m_totalLabel = nullptr;
    QLabel *m_remainingLabel = nullptr;
    QTimer m_timer;
    bool m_dragging = false;
    bool m_saved = false;
    int m_playingRow = -1;
    qint64 m_length = 0; // of the playing file, ms
};

// Connects the main window's "Media Player..." and "DVD Player..." commands.
void InstallMediaPlayers(TMainForm &mainForm);
