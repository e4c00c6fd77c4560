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
class TVideoPlayer : public QObject
{
    Q_OBJECT

public:
    explicit TVideoPlayer(QObject *parent = nullptr);
    ~TVideoPlayer() override;

    // Opens file and starts playing it with frames of size (scaled by
    // libVLC). The error text says why a file cannot be played.
    Status play(const QString &file, const QSize &frameSize);
    void stop();
    bool isPlaying() const;

    // Plays the file again from the start each time it ends.
    void setLooping(bool on);
    bool looping() const;

    // The newest frame; null before the first one arrives.
    QImage currentFrame() const;

signals:
    // A new frame is ready (delivered on the owner's thread).
    void frameReady();
    // The file reached its end (not emitted while looping).
    void finished();
    // Playback stopped on an error; the text says what failed.
    void failed(const QString &message);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
