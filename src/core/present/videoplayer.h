#pragma once

#include "engine/result.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

// Plays one video file (or a disc) through libVLC without any window: each
// decoded frame lands in a QImage that the owner draws wherever it likes
// (the presentation's background, the media player's video window). Sound
// goes to the default output; the frames are copied out under a lock, so
// the owner reads them on the GUI thread while libVLC decodes on its own.
//
// Every call belongs to the owner's thread; the signals arrive there too.
// Queries made before the media is open give 0 (or an empty value).
class TVideoPlayer : public QObject
{
    Q_OBJECT

public:
    // The compression of the playing video, as far as the disc info needs it.
    enum class VideoCodec { Other, Mpeg1, Mpeg2 };
    // The buttons of a disc menu.
    enum class MenuKey { Activate, Up, Down, Left, Right };

    explicit TVideoPlayer(QObject *parent = nullptr);
    ~TVideoPlayer() override;

    // Headless runs (tests) call this, or set KL_SILENT_VIDEO=1, before the
    // first player is created: libVLC then opens no sound device. Later
    // calls have no effect.
    static void setSilent(bool on);
    // Why libVLC cannot run here (no plugins found); empty when it can.
    static QString unavailableReason();

    // Opens file and starts playing it with frames of size (scaled by
    // libVLC). The error text says why a file cannot be played.
    // An invalid frameSize keeps the video's own picture size.
    Status play(const QString &file, const QSize &frameSize);
    // Plays a disc: a drive's device (/dev/sr0) or a folder holding
    // VIDEO_TS. A disc with menus starts in its menu.
    Status playDisc(const QString &deviceOrFolder, const QSize &frameSize = QSize());
    void stop();
    bool isPlaying() const;

    // Plays the file again from the start each time it ends.
    void setLooping(bool on);
    bool looping() const;

    // A file that shows no picture within this time after it starts (and
    // is not paused) has failed: the player stops and says so. A file or
    // disc that ends without any picture fails the same way, instead of
    // ending or starting over.
    static constexpr int DefaultPictureTimeoutMs = 5000;
    void setPictureTimeout(int ms);

    // The newest frame; null before the first one arrives.
    QImage currentFrame() const;

    void pause();
    void resume();
    bool isPaused() const;

    // Milliseconds; length is 0 until libVLC knows it.
    qint64 length() const;
    qint64 time() const;
    void seek(qint64 ms);

    // 0 to 10000; kept while nothing plays and applied to the next file.
    int volume() const;
    void setVolume(int volume);

    // Playing speed, 1 normal. A negative rate plays backwards by stepping
    // back through the file (libVLC decodes forwards only).
    double rate() const;
    void setRate(double rate);
    // Shows the next frame and stays paused.
    void nextFrame();

    // Disc navigation. The menu keys act only while a disc menu is shown.
    void navigate(MenuKey key);
    void rootMenu();
    void titleMenu();
    void previousChapter();
    void nextChapter();
    // As the disc reports them; -1 when unknown.
    int title() const;
    int chapter() const;

    // The picture in pixels, its display aspect (for example 4:3) and the
    // frames per second, once the video has started.
    QSize videoSize() const;
    QSize displayAspect() const;
    double fps() const;
    VideoCodec codec() const;

signals:
    // A new frame is ready (delivered on the owner's thread).
    void frameReady();
    // The file reached its end (not emitted while looping).
    void finished();
    // Playback stopped on an error; the text says what failed.
    void failed(const QString &message);
    // The length became known (milliseconds).
    void lengthChanged(qint64 ms);

private:
    Status start(const QString &location, bool isPath, const QString &shownName, const QSize &frameSize);
    void onEnded(int generation);
    void onError(int generation);
    void onPictureTimeout();
    // Stops and reports a file that gave no picture.
    void failWithoutPicture();
    void stepBack();

    struct Private;
    std::unique_ptr<Private> d;
};

// A time as the players show it: "%.2d:%.2d:%.2d", hours, minutes, seconds
// (a negative time shows as 00:00:00).
QString FormatVideoTime(qint64 ms);
