#include "core/present/videoplayer.h"

// Placeholder until the libVLC player lands: every file is refused.
struct TVideoPlayer::Private
{
    bool looping = false;
};

TVideoPlayer::TVideoPlayer(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
}

TVideoPlayer::~TVideoPlayer() = default;

Status TVideoPlayer::play(const QString &, const QSize &)
{
    return Error(Error::Code::Refused, QStringLiteral("Video playback is not available"));
}

void TVideoPlayer::stop() { }
bool TVideoPlayer::isPlaying() const { return false; }
void TVideoPlayer::setLooping(bool on) { d->looping = on; }
bool TVideoPlayer::looping() const { return d->looping; }
QImage TVideoPlayer::currentFrame() const { return {}; }
