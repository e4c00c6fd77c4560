/*
 * Implements the single presentation window. It composes the current screen of its TSongList into
 * m_image, and paintEvent paints that image whole. Navigation, keys and the control window change
 * the list first, then call redraw or compose. compose uses the static renderer, or draws the
 * words over the latest frame while a video background runs. Pictures are cached per song and
 * dropped when the window size or the bitmap-position setting changes. start must run before
 * anything is shown, itemAdded fires only after it, and closing stops the video, clears
 * g_presentation and closes the control window.
 */
#include "ui/present/presentform.h"

#include "core/present/songlist.h"
#include "core/present/videoplayer.h"
#include "core/shell/log.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "ui/present/presentcontrolform.h"
#include "ui/songs/findsongform.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

TPresentForm *g_presentation = nullptr;

// Uses the primary screen when multi-monitor is off or monitorNr names no connected screen; e.g.
// monitorNr 2 with two screens gives the primary one.
QScreen *targetScreen()
{
    const auto &p = settings().presentation;
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (p.useMultiMon && p.monitorNr >= 0 && p.monitorNr < screens.size())
        return screens.at(p.monitorNr);
    return QGuiApplication::primaryScreen();
}

} // namespace

TPresentForm::TPresentForm()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_list(std::make_unique<TSongList>())
{
    // Only one presentation may exist at a time, since instance() returns just this pointer.
    Q_ASSERT(!g_presentation);
    g_presentation = this;
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the main window ends the program even while projecting.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The whole window is painted from the composed image every time.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowTitle(QStringLiteral("Cantora"));
    setObjectName(QStringLiteral("PresentForm"));
    setCursor(Qt::BlankCursor);
    setFocusPolicy(Qt::StrongFocus);

    const auto &p = settings().presentation;
    m_screen.setCopyrightFont(p.copyFont);
    m_screen.setEffectType(p.fontStyle);
    // A missing file turns the video off for this window only: the stored
    // choice stays, so the video is back once its file is (a drive plugged
    // in again).
    m_useVideo = p.useVideoBackground;
    if (m_useVideo && !QFileInfo(p.videoBackgroundFile).isFile()) {
        m_useVideo = false;
        showInformation(
            QStringLiteral("Disabling video background because video background file cannot be found"));
    }

    // The list's change callback does nothing; the window redraws itself after each step it makes.
    m_list->setChangeNotification([](TSongList &, int) {});
    m_typeAheadTimer = new QTimer(this);
    m_typeAheadTimer->setInterval(int(TSongList::TypeAheadTimeoutMs));
    connect(m_typeAheadTimer, &QTimer::timeout, this, [this] { m_list->expireTypeAhead(); });
    // The timer runs for the window's whole life and expires any pending type-ahead every
    // TypeAheadTimeoutMs.
    m_typeAheadTimer->start();
}

TPresentForm::~TPresentForm()
{
    // Stopping the video here also covers deletion without a close event.
    stopVideo();
    if (g_presentation == this)
        g_presentation = nullptr;
}

TPresentForm *TPresentForm::instance() { return g_presentation; }

QRect TPresentForm::targetGeometry()
{
    QScreen *screen = targetScreen();
    // The fixed 1024×768 area is used only when there is no screen at all.
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QImage TPresentForm::picture(int index)
{
    if (index < 0 || index >= m_list->count())
        return {};
    // Pictures are prepared for the window's size and position setting.
    const int position = settings().presentation.bitmapPosition;
    if (position != m_picturePosition) {
        m_pictures.clear();
        m_picturePosition = position;
    }
    const TSong *song = &m_list->item(index);
    // Keyed by the song's address in the list, so each picture is read from its file once per size
    // and position setting.
    if (auto it = m_pictures.constFind(song); it != m_pictures.constEnd())
        return *it;
    const QImage image = LoadScreenPicture(song->pictureFile, size(), position);
    m_pictures.insert(song, image);
    return image;
}

TScreenContent TPresentForm::content(int index)
{
    if (index < 0 || index >= m_list->count())
        return {};
    return ScreenContentOf(m_list->item(index), picture(index));
}

int TPresentForm::addSet(engine::Database &db, qint64 setId)
{
    // The result holds either the count or an error; the error is shown here, so callers see 0 for
    // a failed read as well as for an empty set.
    auto added = m_list->addSet(db, setId);
    if (!added) {
        showError(added.message());
        return 0;
    }
    return *added;
}

bool TPresentForm::addSongById(qint64 songId)
{
    auto added = m_list->addSongById(songId);
    if (!added) {
        showError(added.message());
        return false;
    }
    // A lookup that succeeded but found no song adds nothing and shows nothing.
    if (!*added)
        return false;
    // Before the start, the control window builds its tree from the whole list, so only later
    // additions are signalled.
    if (m_started)
        emit itemAdded(m_list->count() - 1);
    return true;
}

bool TPresentForm::start()
{
    if (m_list->isEmpty())
        return false;
    QScreen *screen = targetScreen();
    const QRect area = targetGeometry();
    // The native window is created first so it can be placed on the target screen before its
    // geometry is set.
    create();
    if (screen && windowHandle())
        windowHandle()->setScreen(screen);
    setGeometry(area);
    // The image matches the target area; resizeEvent reallocates it if the window ends up another
    // size.
    m_image = QImage(area.size(), QImage::Format_RGB32);
    show();
    activateWindow();
    m_list->start();
    // m_started is set before the video starts, so a failed start in onVideoFailed recomposes the
    // static screen.
    m_started = true;
    startVideo();
    redraw();
    return true;
}

void TPresentForm::redraw()
{
    // Clearing the black, white and hidden states makes every navigation step return to the normal
    // display.
    m_screen.clearStates();
    compose();
}

void TPresentForm::previousScreen()
{
    m_list->previousScreen();
    redraw();
}

void TPresentForm::nextScreen()
{
    m_list->nextScreen();
    redraw();
}

void TPresentForm::previousItem()
{
    m_list->previousItem();
    redraw();
}

void TPresentForm::nextItem()
{
    m_list->nextItem();
    redraw();
}

void TPresentForm::toggleTextHidden()
{
    // Unlike redraw, this keeps any black or white state and only flips the hidden text.
    m_screen.setTextHidden(!m_screen.textHidden());
    compose();
}

void TPresentForm::showScreen(int index, int position)
{
    // An index that cannot be made current leaves the display untouched; a missing position falls
    // back to screen 0.
    if (index != m_list->currentIndex() && !m_list->setCurrent(index))
        return;
    if (!m_list->setPosition(position))
        m_list->setPosition(0);
    redraw();
}

bool TPresentForm::findSong(QWidget *dialogParent)
{
    // An id of 0 means the dialog gave no song.
    const qint64 songId = TFindSongForm::chooseSong(dialogParent ? dialogParent : this);
    if (songId == 0 || !addSongById(songId))
        return false;
    redraw();
    return true;
}

bool TPresentForm::handleKey(QKeyEvent *event)
{
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    switch (event->key()) {
    // Arrow and page keys step screens, or whole items with Ctrl; the step's redraw clears black,
    // white and hidden text.
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        ctrl ? previousItem() : previousScreen();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Right:
    case Qt::Key_PageDown:
        ctrl ? nextItem() : nextScreen();
        return true;
    default:
        break;
    }

    // The character keys: each first returns to the normal display.
    const int key = event->key();
    const QString text = event->text();
    // printable excludes Ctrl combinations, and a space counts as printable, so Space reaches the
    // character branch.
    const bool printable = !ctrl && text.size() == 1 && text.at(0).isPrint();
    const bool character = key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter
        || (ctrl && (key == Qt::Key_Q || key == Qt::Key_B || key == Qt::Key_W || key == Qt::Key_F))
        || printable;
    if (!character)
        return false;
    // States are cleared before each key acts, so Ctrl+B twice stays black, while Return after
    // Ctrl+B switches to hidden text.
    m_screen.clearStates();
    if (key == Qt::Key_Escape || (ctrl && key == Qt::Key_Q)) {
        closeAll();
        return true;
    }
    // Space is checked before type-ahead, so it advances a screen instead of being typed.
    if (key == Qt::Key_Space && !ctrl) {
        nextScreen();
        return true;
    }
    if (ctrl && key == Qt::Key_B)
        m_screen.setBlack(true);
    else if (ctrl && key == Qt::Key_W)
        m_screen.setWhite(true);
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        m_screen.setTextHidden(true);
    else if (printable)
        m_list->typeAhead(text.at(0));
    compose();
    // findSong runs after compose, so the dialog opens over the screen already returned to normal.
    if (ctrl && key == Qt::Key_F)
        findSong();
    return true;
}

void TPresentForm::closeAll()
{
    // Closing the control window may already close this one, so the check keeps close from running
    // twice.
    if (TPresentControlForm *control = TPresentControlForm::instance())
        control->close();
    if (g_presentation == this)
        close();
}

void TPresentForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
}

void TPresentForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_image.size() == size())
        return;
    m_image = QImage(size(), QImage::Format_RGB32);
    // The pictures were fitted to the old size.
    m_pictures.clear();
    if (m_started)
        compose();
}

void TPresentForm::keyPressEvent(QKeyEvent *event)
{
    // A key may close this window; self and the g_presentation check keep keyHandled from being
    // emitted after that.
    QPointer<TPresentForm> self(this);
    if (!handleKey(event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (self && g_presentation == this)
        emit keyHandled();
}

void TPresentForm::closeEvent(QCloseEvent *event)
{
    stopVideo();
    if (g_presentation == this)
        g_presentation = nullptr;
    // The control window never outlives the presentation.
    if (TPresentControlForm *control = TPresentControlForm::instance())
        control->close();
    event->accept();
}

void TPresentForm::compose()
{
    // Reallocates when the size changed or there is no image yet; a zero-size window leaves a null
    // image, and nothing is drawn.
    if (m_image.size() != size() || m_image.isNull())
        m_image = QImage(size(), QImage::Format_RGB32);
    if (m_image.isNull())
        return;
    if (m_videoRunning) {
        composeVideoFrame();
        return;
    }
    const auto &p = settings().presentation;
    // Fonts are read from the settings on every compose, so changed settings show on the next
    // draw.
    m_screen.setLyricFont(p.lyricFont);
    m_screen.setCopyrightFont(p.copyFont);
    m_screen.drawScreen(m_image, content(m_list->currentIndex()), p);
    update();
}

void TPresentForm::composeVideoFrame()
{
    const QImage frame = m_video ? m_video->currentFrame() : QImage();
    if (frame.isNull()) {
        m_image.fill(Qt::black);
    } else if (frame.size() == m_image.size()) {
        m_image = frame.convertToFormat(QImage::Format_RGB32);
    } else {
        QPainter painter(&m_image);
        painter.drawImage(m_image.rect(), frame);
    }
    const auto &p = settings().presentation;
    m_screen.setLyricFont(p.lyricFont);
    m_screen.setCopyrightFont(p.copyFont);
    TScreenContent words = content(m_list->currentIndex());
    // The picture is dropped so that only the words are drawn over the video.
    words.picture = QImage();
    m_screen.drawWords(m_image, words, p, false);
    update();
}

void TPresentForm::startVideo()
{
    const auto &p = settings().presentation;
    // Does nothing when video is off for this window or a player already exists.
    if (!m_useVideo || m_video)
        return;
    LogMessage(QStringLiteral("Creating FilterGraph..."));
    m_video = new TVideoPlayer(this);
    m_video->setLooping(true);
    connect(m_video, &TVideoPlayer::frameReady, this, [this] {
        if (m_videoRunning)
            composeVideoFrame();
    });
    connect(m_video, &TVideoPlayer::failed, this, &TPresentForm::onVideoFailed);
    LogMessage(QStringLiteral("Rendering ") + p.videoBackgroundFile + QStringLiteral("..."));
    LogMessage(QStringLiteral("Overlaying bitmap..."));
    LogMessage(QStringLiteral("Starting video..."));
    // A failed start goes through the same path as a failure reported later by the player.
    if (Status s = m_video->play(p.videoBackgroundFile, size()); !s.ok()) {
        onVideoFailed(s.message());
        return;
    }
    // Only set after play succeeds, so the frameReady handler ignores frames that arrive before
    // this.
    m_videoRunning = true;
}

void TPresentForm::stopVideo()
{
    // Cleared first so a frame still pending no longer composes.
    m_videoRunning = false;
    if (!m_video)
        return;
    // Disconnecting keeps the player's last signals away from this window; deleteLater avoids
    // deleting the player while one of its own signals runs.
    m_video->disconnect(this);
    m_video->stop();
    m_video->deleteLater();
    m_video = nullptr;
}

void TPresentForm::onVideoFailed(const QString &message)
{
    // The window stays open and draws as it would without a video.
    stopVideo();
    showError(QStringLiteral("Unable to launch presentation window\r\n") + message);
    // Before the start there is nothing to redraw.
    if (m_started)
        compose();
}
