/*
 * Plays a video file or a disc through one libVLC instance shared by the whole process, having
 * libVLC decode into memory frames that the owner fetches with currentFrame after each frameReady.
 * libVLC calls back on its own threads: the format, lock and display callbacks share the back and
 * front images under a mutex, and the event callbacks post work to the owner's thread, tagged with
 * a generation number so that notices for a stopped or restarted file are ignored. start builds
 * the player, hooks up its callbacks and events and begins play; stop detaches, stops and releases
 * it, and runs in the destructor before the private data goes. Backwards play is done by a timer
 * that seeks back in steps, and a single-shot timer fails a file that shows no picture in time.
 */
#include "core/present/videoplayer.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <vlc/vlc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// Read only when the shared instance is first created; setting it afterwards does not change that
// instance.
bool g_silent = false;

// One libVLC instance serves the whole process: creating it scans the
// plugins, which is slow, and players share it freely.
libvlc_instance_t *sharedInstance()
{
    // A static initialised by a lambda is created once, on the first call; if libvlc_new fails,
    // the null result stays and is never retried.
    static libvlc_instance_t *instance = [] {
        // Kept as QByteArray so the char pointers handed to libvlc_new stay valid until the call
        // returns.
        QList<QByteArray> args = { "--intf=dummy", "--no-video-title-show", "--no-stats",
            "--no-sub-autodetect-file", "--no-snapshot-preview", "--no-osd", "--no-spu", "--quiet" };
        // Either the silent flag or a non-zero KL_SILENT_VIDEO environment value selects the dummy
        // sound output.
        if (g_silent || qEnvironmentVariableIntValue("KL_SILENT_VIDEO") != 0)
            args << "--aout=dummy";
        std::vector<const char *> argv;
        for (const QByteArray &a : std::as_const(args))
            argv.push_back(a.constData());
        return libvlc_new(int(argv.size()), argv.data());
    }();
    return instance;
}

QString vlcMessage()
{
    // libvlc_errmsg gives null when there is no message, which becomes an empty string.
    const char *text = libvlc_errmsg();
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

struct TVideoPlayer::Private
{
    TVideoPlayer *q = nullptr;
    libvlc_media_player_t *player = nullptr;
    bool looping = false;
    bool active = false;
    bool paused = false;
    // Range 0 to 10000; libVLC gets (volume + 50) / 100, rounded to 0..100, so 10000 gives 100,
    // 149 gives 1 and 150 gives 2.
    int volume = 10000;
    double rate = 1.0;
    QSize wantedSize;
    QString shownName; // in messages: "the file X" or "the disc X"
    // Raised by every start, stop and loop restart; each queued event carries the value it saw and
    // is dropped when that value no longer matches.
    std::atomic<int> generation { 0 };
    // True while a frameReady notice is queued and not yet handled.
    std::atomic<bool> framePosted { false };
    // Pictures shown since the file last (re)started.
    std::atomic<int> frames { 0 };
    QTimer backwards;
    QTimer pictureWatch;
    bool watchPictures = false; // files only: a disc may take long to spin up

    // back is written by libVLC between lock and display; front is the
    // newest whole frame. Both under mutex.
    mutable QMutex mutex;
    QImage back;
    QImage front;
    QSize frameSize;

    // Asks for 32-bit RGB at the wanted size when one was given, so libVLC scales: a 1920x1080
    // source with a wanted size of 1280x720 gives frames of 1280x720 with a pitch of 5120 bytes.
    // Returning 1 tells libVLC the format is accepted, with one picture buffer.
    static unsigned formatCallback(
        void **opaque, char *chroma, unsigned *width, unsigned *height, unsigned *pitches, unsigned *lines)
    {
        auto *self = static_cast<Private *>(*opaque);
        std::memcpy(chroma, "RV32", 4);
        QSize size = self->wantedSize;
        if (!size.isValid() || size.isEmpty())
            size = QSize(int(*width), int(*height));
        *width = unsigned(size.width());
        *height = unsigned(size.height());
        *pitches = *width * 4;
        *lines = *height;
        QMutexLocker lock(&self->mutex);
        self->frameSize = size;
        self->back = QImage(size, QImage::Format_RGB32);
        self->back.fill(Qt::black);
        return 1;
    }

    // Nothing to free: both images belong to Private.
    static void cleanupCallback(void *) { }

    static void *lockCallback(void *opaque, void **planes)
    {
        auto *self = static_cast<Private *>(opaque);
        QMutexLocker lock(&self->mutex);
        // The buffer may still be shared with a frame the owner holds:
        // libVLC must write into memory of its own.
        if (self->back.isNull() || !self->back.isDetached() || self->back.size() != self->frameSize)
            self->back = QImage(self->frameSize, QImage::Format_RGB32);
        // bits() on an unshared image gives memory libVLC can write; the returned picture id is
        // unused.
        planes[0] = self->back.bits();
        return nullptr;
    }

    static void displayCallback(void *opaque, void *)
    {
        auto *self = static_cast<Private *>(opaque);
        {
            QMutexLocker lock(&self->mutex);
            // The just-written frame becomes front; the old front becomes back, which lockCallback
            // replaces when a copy from currentFrame still shares it.
            self->front.swap(self->back);
        }
        // Counted for onEnded and the picture watch, which treat a file with no frames as
        // undecodable.
        ++self->frames;
        // One notice at a time: a slow owner sees the newest frame, not a
        // queue of stale ones.
        if (!self->framePosted.exchange(true)) {
            QMetaObject::invokeMethod(
                self->q,
                [self] {
                    // Cleared before emitting, so a frame shown while the handler runs posts a
                    // fresh notice.
                    self->framePosted = false;
                    emit self->q->frameReady();
                },
                Qt::QueuedConnection);
        }
    }

    // libVLC must not be called back from its own event thread: every event
    // is handed to the owner's thread, tagged with the file it belongs to.
    static void eventCallback(const libvlc_event_t *event, void *opaque)
    {
        auto *self = static_cast<Private *>(opaque);
        // Read on libVLC's thread when the event fires, so it names the file that raised it.
        const int generation = self->generation;
        TVideoPlayer *q = self->q;
        switch (event->type) {
        case libvlc_MediaPlayerEndReached:
            QMetaObject::invokeMethod(
                q, [q, generation] { q->onEnded(generation); }, Qt::QueuedConnection);
            break;
        case libvlc_MediaPlayerEncounteredError:
            QMetaObject::invokeMethod(
                q, [q, generation] { q->onError(generation); }, Qt::QueuedConnection);
            break;
        case libvlc_MediaPlayerLengthChanged: {
            const qint64 ms = event->u.media_player_length_changed.new_length;
            QMetaObject::invokeMethod(
                q,
                [q, self, generation, ms] {
                    // The length has no handler of its own, so the generation test happens here.
                    if (generation == self->generation)
                        emit q->lengthChanged(ms);
                },
                Qt::QueuedConnection);
            break;
        }
        case libvlc_MediaPlayerPlaying:
            QMetaObject::invokeMethod(
                q,
                [self, generation] {
                    // The sound output exists only now.
                    if (generation == self->generation && self->player)
                        libvlc_audio_set_volume(self->player, (self->volume + 50) / 100);
                },
                Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }

    // The video track's description, or false before the video started.
    bool videoTrack(libvlc_video_track_t &out) const
    {
        if (!player)
            return false;
        // libvlc_media_player_get_media adds a reference to the media, which the release below
        // balances.
        libvlc_media_t *media = libvlc_media_player_get_media(player);
        if (!media)
            return false;
        libvlc_media_track_t **tracks = nullptr;
        const unsigned count = libvlc_media_tracks_get(media, &tracks);
        bool found = false;
        // Copies only the first video track; the track array is freed before returning, so out
        // must not keep pointers into it.
        for (unsigned i = 0; i < count && !found; ++i) {
            if (tracks[i]->i_type == libvlc_track_video && tracks[i]->video) {
                out = *tracks[i]->video;
                found = true;
            }
        }
        if (tracks)
            libvlc_media_tracks_release(tracks, count);
        libvlc_media_release(media);
        return found;
    }

    // The codec tag of the first video track, or 0 when there is no player, media or video track.
    uint32_t videoCodec() const
    {
        if (!player)
            return 0;
        libvlc_media_t *media = libvlc_media_player_get_media(player);
        if (!media)
            return 0;
        libvlc_media_track_t **tracks = nullptr;
        const unsigned count = libvlc_media_tracks_get(media, &tracks);
        uint32_t codec = 0;
        for (unsigned i = 0; i < count && !codec; ++i)
            if (tracks[i]->i_type == libvlc_track_video)
                codec = tracks[i]->i_codec;
        if (tracks)
            libvlc_media_tracks_release(tracks, count);
        libvlc_media_release(media);
        return codec;
    }
};

TVideoPlayer::TVideoPlayer(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    // Each tick of backwards play seeks back by this interval multiplied by the speed.
    d->backwards.setInterval(250);
    connect(&d->backwards, &QTimer::timeout, this, &TVideoPlayer::stepBack);
    d->pictureWatch.setSingleShot(true);
    d->pictureWatch.setInterval(DefaultPictureTimeoutMs);
    connect(&d->pictureWatch, &QTimer::timeout, this, &TVideoPlayer::onPictureTimeout);
}

// Releasing the player here ensures no libVLC callback can reach d after it is destroyed.
TVideoPlayer::~TVideoPlayer() { stop(); }

void TVideoPlayer::setSilent(bool on) { g_silent = on; }

QString TVideoPlayer::unavailableReason()
{
    // A null instance means libVLC could not start; libVLC's own message is appended when there is
    // one.
    if (sharedInstance())
        return {};
    const QString why = vlcMessage();
    return why.isEmpty() ? u"The video library (libVLC) cannot start"_s
                         : u"The video library (libVLC) cannot start: "_s + why;
}

Status TVideoPlayer::play(const QString &file, const QSize &frameSize)
{
    const QFileInfo info(file);
    // Checked before libVLC is touched, so a missing or unreadable file gives NotFound rather than
    // a libVLC error.
    if (file.isEmpty() || !info.isFile() || !info.isReadable())
        return Error(Error::Code::NotFound, u"Cannot open the file "_s + file);
    return start(info.absoluteFilePath(), true, file, frameSize);
}

Status TVideoPlayer::playDisc(const QString &deviceOrFolder, const QSize &frameSize)
{
    if (deviceOrFolder.isEmpty() || !QFileInfo::exists(deviceOrFolder))
        return Error(Error::Code::NotFound, u"Cannot open the disc "_s + deviceOrFolder);
    const QString location = u"dvd://"_s + QFileInfo(deviceOrFolder).absoluteFilePath();
    return start(location, false, deviceOrFolder, frameSize);
}

Status TVideoPlayer::start(
    const QString &location, bool isPath, const QString &shownName, const QSize &frameSize)
{
    // Only one player exists at a time; stop also makes any events still queued from the previous
    // file stale.
    stop();
    libvlc_instance_t *vlc = sharedInstance();
    if (!vlc)
        return Error(Error::Code::Fatal, unavailableReason());

    // Paths go through the local file-name encoding, locations as UTF-8.
    libvlc_media_t *media = isPath ? libvlc_media_new_path(vlc, QFile::encodeName(location).constData())
                                   : libvlc_media_new_location(vlc, location.toUtf8().constData());
    if (!media) {
        const QString why = vlcMessage();
        return Error(Error::Code::File,
            (isPath ? u"Cannot open the file "_s : u"Cannot open the disc "_s) + shownName
                + (why.isEmpty() ? QString() : u": "_s + why));
    }
    d->player = libvlc_media_player_new_from_media(media);
    // The player holds its own reference to the media, so this one can go.
    libvlc_media_release(media);
    if (!d->player)
        return Error(Error::Code::Fatal,
            u"Cannot play "_s + (isPath ? u"the file "_s : u"the disc "_s) + shownName + u": "_s
                + vlcMessage());

    // Raised before events are attached, so every event of this file carries the new value.
    ++d->generation;
    d->wantedSize = frameSize;
    d->shownName = (isPath ? u"the file "_s : u"the disc "_s) + shownName;
    {
        QMutexLocker lock(&d->mutex);
        // Emptied so a picture of the previous file is never shown for this one.
        d->front = QImage();
        d->back = QImage();
    }
    // libVLC hands d to every callback; stop() releases the player before
    // d can go.
    libvlc_video_set_callbacks(
        d->player, &Private::lockCallback, nullptr, &Private::displayCallback, d.get());
    libvlc_video_set_format_callbacks(d->player, &Private::formatCallback, &Private::cleanupCallback);
    // With key and mouse input off, those events are left to the owner's window rather than
    // handled by libVLC.
    libvlc_video_set_key_input(d->player, 0);
    libvlc_video_set_mouse_input(d->player, 0);

    libvlc_event_manager_t *events = libvlc_media_player_event_manager(d->player);
    for (libvlc_event_e type : { libvlc_MediaPlayerEndReached, libvlc_MediaPlayerEncounteredError,
             libvlc_MediaPlayerLengthChanged, libvlc_MediaPlayerPlaying })
        libvlc_event_attach(events, type, &Private::eventCallback, d.get());

    // Reset before play begins, so the picture watch and onEnded count only this file's frames.
    d->frames = 0;
    if (libvlc_media_player_play(d->player) != 0) {
        const QString why = vlcMessage();
        // Releases the half-started player; shownName is already set, so the message names the
        // file or disc.
        stop();
        return Error(Error::Code::File,
            u"Cannot play "_s + d->shownName + (why.isEmpty() ? QString() : u": "_s + why));
    }
    d->active = true;
    d->paused = false;
    // Only files are watched; a disc may take long to spin up.
    d->watchPictures = isPath;
    if (d->watchPictures)
        d->pictureWatch.start();
    return {};
}

void TVideoPlayer::stop()
{
    // Timers stop even when no player exists.
    d->backwards.stop();
    d->pictureWatch.stop();
    if (!d->player)
        return;
    // Events already queued for this file are ignored from now on.
    ++d->generation;
    libvlc_media_player_t *player = d->player;
    libvlc_event_manager_t *events = libvlc_media_player_event_manager(player);
    for (libvlc_event_e type : { libvlc_MediaPlayerEndReached, libvlc_MediaPlayerEncounteredError,
             libvlc_MediaPlayerLengthChanged, libvlc_MediaPlayerPlaying })
        libvlc_event_detach(events, type, &Private::eventCallback, d.get());
    // Stopping waits for libVLC's threads, so no callback runs after it.
    libvlc_media_player_stop(player);
    libvlc_media_player_release(player);
    d->player = nullptr;
    d->active = false;
    d->paused = false;
    // Speed returns to normal for the next file; volume and looping are kept.
    d->rate = 1.0;
}

bool TVideoPlayer::isPlaying() const { return d->active; }

void TVideoPlayer::setLooping(bool on) { d->looping = on; }

bool TVideoPlayer::looping() const { return d->looping; }

// Zero or negative values become 1 ms.
void TVideoPlayer::setPictureTimeout(int ms) { d->pictureWatch.setInterval(std::max(1, ms)); }

QImage TVideoPlayer::currentFrame() const
{
    QMutexLocker lock(&d->mutex);
    // Returns a shared copy of the front image; lockCallback then gives libVLC fresh memory rather
    // than writing into it.
    return d->front;
}

void TVideoPlayer::onEnded(int generation)
{
    // Ignores an end that belongs to a stopped or replaced file.
    if (generation != d->generation || !d->player)
        return;
    // A file the player opens but cannot decode ends at once: starting it
    // over would spin for ever.
    if (d->frames == 0) {
        failWithoutPicture();
        return;
    }
    if (d->looping) {
        // An ended player starts again from the beginning only after a stop.
        libvlc_media_player_stop(d->player);
        // End notices of the first run that are still queued are dropped after the restart.
        ++d->generation;
        d->frames = 0;
        // On success the player stays active and nothing is emitted; a failed restart ends with
        // failed.
        if (libvlc_media_player_play(d->player) == 0)
            return;
        d->active = false;
        emit failed(u"Cannot play "_s + d->shownName + u" again"_s);
        return;
    }
    d->backwards.stop();
    d->active = false;
    emit finished();
}

void TVideoPlayer::onError(int generation)
{
    if (generation != d->generation)
        return;
    const QString why = vlcMessage();
    d->active = false;
    d->backwards.stop();
    d->pictureWatch.stop();
    emit failed(u"Cannot play "_s + d->shownName + (why.isEmpty() ? QString() : u": "_s + why));
}

void TVideoPlayer::onPictureTimeout()
{
    // Nothing to do once a picture has been shown or the player has stopped.
    if (!d->player || !d->active || d->frames > 0)
        return;
    // A paused file is watched again when it goes on.
    if (d->paused)
        return;
    failWithoutPicture();
}

void TVideoPlayer::failWithoutPicture()
{
    // Built before stop, and emitted after it, so listeners see a player that has already stopped.
    const QString message = u"Cannot play "_s + d->shownName + u": it holds no picture that can be shown"_s;
    stop();
    emit failed(message);
}

void TVideoPlayer::pause()
{
    if (!d->player)
        return;
    // The picture watch keeps running, but onPictureTimeout ignores a paused player.
    libvlc_media_player_set_pause(d->player, 1);
    d->paused = true;
}

void TVideoPlayer::resume()
{
    if (!d->player)
        return;
    d->backwards.stop();
    // Resuming after backwards play goes on forwards at normal speed; a positive speed is kept.
    if (d->rate < 0)
        d->rate = 1.0;
    libvlc_media_player_set_rate(d->player, float(d->rate));
    libvlc_media_player_set_pause(d->player, 0);
    d->paused = false;
    // Starts the watch again while the file still has shown no picture.
    if (d->watchPictures && d->frames == 0)
        d->pictureWatch.start();
}

bool TVideoPlayer::isPaused() const { return d->paused; }

qint64 TVideoPlayer::length() const
{
    // Values below zero from libVLC (unknown) become 0, as does no player.
    return d->player ? std::max<qint64>(0, libvlc_media_player_get_length(d->player)) : 0;
}

qint64 TVideoPlayer::time() const
{
    return d->player ? std::max<qint64>(0, libvlc_media_player_get_time(d->player)) : 0;
}

void TVideoPlayer::seek(qint64 ms)
{
    // A negative time seeks to the start.
    if (d->player)
        libvlc_media_player_set_time(d->player, std::max<qint64>(0, ms));
}

int TVideoPlayer::volume() const { return d->volume; }

void TVideoPlayer::setVolume(int volume)
{
    // For example 12000 becomes 10000. Without a player the value waits for the Playing event,
    // which applies it.
    d->volume = std::clamp(volume, 0, 10000);
    if (d->player)
        libvlc_audio_set_volume(d->player, (d->volume + 50) / 100);
}

double TVideoPlayer::rate() const { return d->rate; }

void TVideoPlayer::setRate(double rate)
{
    // Zero is ignored, keeping the current speed.
    if (rate == 0)
        return;
    d->rate = rate;
    if (!d->player)
        return;
    // For a negative speed libVLC stays paused while the timer seeks backwards; paused stays false
    // because this is playing, not a user pause.
    if (rate < 0) {
        libvlc_media_player_set_pause(d->player, 1);
        d->paused = false;
        d->backwards.start();
        return;
    }
    d->backwards.stop();
    libvlc_media_player_set_rate(d->player, float(rate));
    libvlc_media_player_set_pause(d->player, 0);
    d->paused = false;
}

void TVideoPlayer::stepBack()
{
    if (!d->player || d->rate >= 0) {
        d->backwards.stop();
        return;
    }
    const qint64 now = time();
    // The step is the interval times the speed, so a speed of -2 goes back 500 ms per 250 ms tick,
    // two seconds each second.
    const qint64 step = qint64(d->backwards.interval() * -d->rate);
    seek(now - step);
    // When the step reaches past the start, the seek above was clamped to 0 and play continues
    // forwards at normal speed.
    if (now <= step) {
        // Back at the start: play on from there.
        setRate(1.0);
    }
}

void TVideoPlayer::nextFrame()
{
    if (!d->player)
        return;
    d->backwards.stop();
    // Shows the next frame and leaves the player paused.
    libvlc_media_player_next_frame(d->player);
    d->paused = true;
}

void TVideoPlayer::navigate(MenuKey key)
{
    if (!d->player)
        return;
    // Every MenuKey value is handled below; the default only covers values outside the enum.
    unsigned mode = libvlc_navigate_activate;
    switch (key) {
    case MenuKey::Activate:
        mode = libvlc_navigate_activate;
        break;
    case MenuKey::Up:
        mode = libvlc_navigate_up;
        break;
    case MenuKey::Down:
        mode = libvlc_navigate_down;
        break;
    case MenuKey::Left:
        mode = libvlc_navigate_left;
        break;
    case MenuKey::Right:
        mode = libvlc_navigate_right;
        break;
    }
    libvlc_media_player_navigate(d->player, mode);
}

// A disc's title 0 stands for its menus; its chapters pick the menu
// (1 the root menu, 2 the title menu), as libVLC's disc reader numbers them.
void TVideoPlayer::rootMenu()
{
    if (!d->player)
        return;
    libvlc_media_player_set_title(d->player, 0);
}

void TVideoPlayer::titleMenu()
{
    if (!d->player)
        return;
    // The title is switched to the menus only when another title is playing.
    if (libvlc_media_player_get_title(d->player) != 0)
        libvlc_media_player_set_title(d->player, 0);
    libvlc_media_player_set_chapter(d->player, 2);
}

void TVideoPlayer::previousChapter()
{
    if (d->player)
        libvlc_media_player_previous_chapter(d->player);
}

void TVideoPlayer::nextChapter()
{
    if (d->player)
        libvlc_media_player_next_chapter(d->player);
}

// Without a player title and chapter give -1.
int TVideoPlayer::title() const { return d->player ? libvlc_media_player_get_title(d->player) : -1; }

int TVideoPlayer::chapter() const { return d->player ? libvlc_media_player_get_chapter(d->player) : -1; }

QSize TVideoPlayer::videoSize() const
{
    // The track tells the source's size; the output's may be the scaled
    // frame size asked for in play().
    libvlc_video_track_t track {};
    // Prefers the source size from the track, then the output size of video 0, then an empty size.
    if (d->videoTrack(track) && track.i_width > 0 && track.i_height > 0)
        return QSize(int(track.i_width), int(track.i_height));
    unsigned w = 0;
    unsigned h = 0;
    if (d->player && libvlc_video_get_size(d->player, 0, &w, &h) == 0)
        return QSize(int(w), int(h));
    return {};
}

QSize TVideoPlayer::displayAspect() const
{
    libvlc_video_track_t track {};
    QSize size = videoSize();
    if (size.isEmpty())
        return {};
    qint64 w = size.width();
    qint64 h = size.height();
    // The sample aspect widens the size: 720x576 with SAR 16:15 gives 11520:8640, and dividing by
    // their gcd of 2880 gives 4:3; without SAR 1920x1080 gives 16:9.
    if (d->videoTrack(track) && track.i_sar_num > 0 && track.i_sar_den > 0) {
        w *= track.i_sar_num;
        h *= track.i_sar_den;
    }
    const qint64 g = std::gcd(w, h);
    return g > 0 ? QSize(int(w / g), int(h / g)) : QSize();
}

double TVideoPlayer::fps() const
{
    libvlc_video_track_t track {};
    // A rate given as a fraction, such as 30000/1001, gives about 29.97; no track or a zero
    // denominator gives 0.
    if (d->videoTrack(track) && track.i_frame_rate_den > 0)
        return double(track.i_frame_rate_num) / track.i_frame_rate_den;
    return 0;
}

TVideoPlayer::VideoCodec TVideoPlayer::codec() const
{
    const uint32_t fourcc = d->videoCodec();
    // Packs four characters with the first in the lowest byte, the order in which libVLC stores
    // its codec tags.
    auto tag = [](const char(&s)[5]) {
        return uint32_t(uchar(s[0])) | uint32_t(uchar(s[1])) << 8 | uint32_t(uchar(s[2])) << 16
            | uint32_t(uchar(s[3])) << 24;
    };
    if (fourcc == tag("mp1v"))
        return VideoCodec::Mpeg1;
    // libVLC names MPEG-1 and MPEG-2 video alike "mpgv"; a disc carries
    // MPEG-2 as a rule.
    if (fourcc == tag("mp2v") || fourcc == tag("mpgv"))
        return VideoCodec::Mpeg2;
    return VideoCodec::Other;
}

QString FormatVideoTime(qint64 ms)
{
    // Negative times show as zero; 3723000 ms gives "01:02:03", and hours past 99 print in full.
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QString::asprintf(
        "%.2d:%.2d:%.2d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}
