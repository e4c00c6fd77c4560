/*
 * Runs the DVD player: a tool-bar window whose buttons drive one TVideoPlayer, with the picture
 * shown in a separate TDVDWindow that playDisc creates and that stopDisc, the end of the disc or a
 * failure deletes. playDisc looks for the disc in a fixed order: a list of optical device paths,
 * then the folder played earlier in this run, then the chooser hook or a folder dialog. A
 * one-second timer runs while a disc plays; it refreshes the time, title and chapter labels and
 * keeps the viewer following its monitor. showPlayer keeps at most one player window through a
 * guarded pointer, which empties itself when that self-deleting window goes away.
 */
#include "ui/present/dvdplayer.h"

#include "core/present/videoplayer.h"
#include "core/shell/messages.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolBar>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A QPointer, so it becomes null once the player window deletes itself on close, and showPlayer
// then builds a fresh one.
QPointer<TDVDPlayer> g_instance;
// Empty by default; once set, playDisc calls it instead of the folder dialog when no drive or
// earlier folder is found.
TDVDPlayer::DiscChooser g_chooser;
// A folder picked once is used again for the rest of the run.
QString g_lastFolder;

// Returns an empty string when the user cancels, which makes playDisc give up.
QString chooseDiscFolder(QWidget *parent)
{
    return QFileDialog::getExistingDirectory(parent, u"Choose the DVD folder (VIDEO_TS)"_s, g_lastFolder);
}

} // namespace

TDVDWindow::TDVDWindow(TVideoPlayer *player, QWidget *parent)
    : TVideoWindow(player, parent)
{
    setWindowTitle(u"DVD Viewer"_s);
}

// Arrow keys and Enter go to disc-menu navigation only while a player is attached; every other
// key, or any key with no player, goes to the base window. Handled keys are accepted so they go no
// further.
void TDVDWindow::keyPressEvent(QKeyEvent *event)
{
    TVideoPlayer *p = player();
    if (!p) {
        TVideoWindow::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        p->navigate(TVideoPlayer::MenuKey::Up);
        break;
    case Qt::Key_Down:
        p->navigate(TVideoPlayer::MenuKey::Down);
        break;
    case Qt::Key_Left:
        p->navigate(TVideoPlayer::MenuKey::Left);
        break;
    case Qt::Key_Right:
        p->navigate(TVideoPlayer::MenuKey::Right);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The disc reader also leaves a still frame on this key.
        p->navigate(TVideoPlayer::MenuKey::Activate);
        if (p->isPaused())
            p->resume();
        break;
    default:
        TVideoWindow::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TDVDWindow::mousePressEvent(QMouseEvent *event)
{
    // libVLC takes no pointer position for disc menus: a click activates the
    // button the arrow keys selected.
    if (event->button() == Qt::LeftButton && player()) {
        player()->navigate(TVideoPlayer::MenuKey::Activate);
        event->accept();
        return;
    }
    TVideoWindow::mousePressEvent(event);
}

// Each toolbar action gets its button text as object name, so it can be found by name. The
// full-screen toggle starts checked, so the first viewer is placed full screen.
TDVDPlayer::TDVDPlayer(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , m_player(new TVideoPlayer(this))
{
    setObjectName(u"DVDPlayer"_s);
    setWindowTitle(u"Simple DVD Player"_s);
    setAttribute(Qt::WA_DeleteOnClose);

    QToolBar *tools = addToolBar(u"DVD"_s);
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto add = [&](const QString &text, auto slot) {
        QAction *action = tools->addAction(text);
        action->setObjectName(text);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(u"Previous"_s, [this] { m_player->previousChapter(); });
    // Rewind and Forward set the rate to -8 and 8; Play brings it back to 1 through playDisc.
    add(u"Rewind"_s, [this] { m_player->setRate(-8); });
    add(u"Pause"_s, [this] { m_player->pause(); });
    add(u"Play"_s, [this] { playDisc(); });
    add(u"Stop"_s, [this] { stopDisc(); });
    add(u"Forward"_s, [this] { m_player->setRate(8); });
    add(u"Next"_s, [this] { m_player->nextChapter(); });
    add(u"Root"_s, [this] { m_player->rootMenu(); });
    add(u"Title"_s, [this] { m_player->titleMenu(); });
    add(u"Step"_s, [this] { m_player->nextFrame(); });
    add(u"Info"_s, [this] { showInformation(infoText()); });
    tools->addSeparator();
    m_fullScreen = tools->addAction(u"Full Screen"_s);
    m_fullScreen->setObjectName(u"FullScreen"_s);
    m_fullScreen->setCheckable(true);
    m_fullScreen->setChecked(true);
    connect(m_fullScreen, &QAction::toggled, this, &TDVDPlayer::setFullScreen);

    m_timeLabel = new QLabel(FormatVideoTime(0), this);
    m_titleLabel = new QLabel(this);
    m_chapterLabel = new QLabel(this);
    m_timeLabel->setObjectName(u"Time"_s);
    m_titleLabel->setObjectName(u"Title"_s);
    m_chapterLabel->setObjectName(u"Chapter"_s);
    statusBar()->addWidget(m_timeLabel);
    statusBar()->addWidget(m_titleLabel);
    statusBar()->addWidget(m_chapterLabel, 1);
    // The tool bar is the whole window.
    setCentralWidget(new QWidget(this));
    centralWidget()->setFixedHeight(0);

    connect(m_player, &TVideoPlayer::failed, this, &TDVDPlayer::onFailed);
    connect(m_player, &TVideoPlayer::finished, this, &TDVDPlayer::stopDisc);
    // The timer is started by playDisc and stopped by stopDisc, onFailed and the viewer's close.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TDVDPlayer::onTimer);
    // Wide enough for every button of the tool bar.
    resize(tools->sizeHint().width() + 16, sizeHint().height());
}

// The viewer is created without a parent in playDisc, so it must be deleted here by hand; the
// QPointer is null if it has already gone.
TDVDPlayer::~TDVDPlayer()
{
    m_player->stop();
    delete m_viewer;
}

// parent matters only when the window is first created; later calls just bring the existing window
// to the front.
TDVDPlayer *TDVDPlayer::showPlayer(QWidget *parent)
{
    if (!g_instance)
        g_instance = new TDVDPlayer(parent);
    g_instance->show();
    g_instance->raise();
    g_instance->activateWindow();
    return g_instance;
}

TDVDPlayer *TDVDPlayer::instance() { return g_instance; }

void TDVDPlayer::setDiscChooser(DiscChooser chooser) { g_chooser = std::move(chooser); }

// Returns the first of these paths that exists, checked in this order; empty when none exists.
QString TDVDPlayer::findOpticalDrive()
{
    for (const QString &device : { u"/dev/sr0"_s, u"/dev/cdrom"_s, u"/dev/dvd"_s })
        if (QFileInfo::exists(device))
            return device;
    return {};
}

bool TDVDPlayer::playDisc()
{
    if (m_viewer && m_player->isPlaying()) {
        // Back to normal speed, forwards, from a pause, a still or a search.
        m_player->setRate(1.0);
        return true;
    }
    // Source order: drive device, last folder, chooser. For example, with no drive, no earlier
    // folder and a cancelled chooser, it returns false before any viewer is made.
    QString disc = findOpticalDrive();
    if (disc.isEmpty())
        disc = g_lastFolder;
    if (disc.isEmpty())
        disc = g_chooser ? g_chooser(this) : chooseDiscFolder(this);
    if (disc.isEmpty())
        return false;
    // The viewer is created before the disc is opened, so a failing open shows it briefly before
    // onFailed deletes it.
    if (!m_viewer) {
        m_viewer = new TDVDWindow(m_player);
        m_viewer->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_viewer, &TVideoWindow::closedByUser, this, [this] {
            m_player->stop();
            m_timer.stop();
        });
        connect(m_viewer, &TVideoWindow::leaveFullScreenRequested, this,
            [this] { m_fullScreen->setChecked(false); });
        m_viewer->place(m_fullScreen->isChecked());
        m_viewer->show();
    }
    if (Status s = m_player->playDisc(disc); !s.ok()) {
        onFailed(s.message());
        return false;
    }
    // Only a folder outside /dev is remembered for the next play. For example, "/media/movie" goes
    // into both m_disc and g_lastFolder, while "/dev/sr0" goes into m_disc only.
    if (!QFileInfo(disc).isDir() || disc.startsWith(u"/dev/"_s))
        m_disc = disc;
    else
        g_lastFolder = m_disc = disc;
    // Focus goes to the viewer so its arrow and Enter keys work the menus. The direct onTimer call
    // fills the labels now, not after the first second.
    m_viewer->setFocus();
    m_timer.start();
    onTimer();
    return true;
}

// Also reached from the player's finished signal and from closeEvent. The final onTimer resets the
// labels once the player no longer reports playing.
void TDVDPlayer::stopDisc()
{
    m_timer.stop();
    m_player->stop();
    closeViewer();
    onTimer();
}

// The pointer is cleared and the viewer's signals are cut before the delete, so nothing the dying
// viewer emits reaches this window's handlers.
void TDVDPlayer::closeViewer()
{
    if (!m_viewer)
        return;
    TDVDWindow *viewer = m_viewer;
    m_viewer = nullptr;
    viewer->disconnect(this);
    delete viewer;
}

// Lines are joined with CRLF, and the frame rate is rounded to the nearest whole number, e.g.
// 29.97 shows as 30; any codec not matched keeps "Other".
QString TDVDPlayer::infoText() const
{
    if (!m_player->isPlaying())
        return u"DVD is not playing"_s;
    const QSize size = m_player->videoSize();
    const QSize aspect = m_player->displayAspect();
    QString compression = u"Other"_s;
    switch (m_player->codec()) {
    case TVideoPlayer::VideoCodec::Mpeg1:
        compression = u"MPEG1"_s;
        break;
    case TVideoPlayer::VideoCodec::Mpeg2:
        compression = u"MPEG2"_s;
        break;
    case TVideoPlayer::VideoCodec::Other:
        break;
    }
    return QString::asprintf("Resolution : %d/%d\r\nAspect: %d:%d\r\nFrame Rate : %d\r\nCompression : %s",
        size.width(), size.height(), aspect.width(), aspect.height(), int(std::lround(m_player->fps())),
        compression.toLatin1().constData());
}

// Tears down like stopDisc but leaves the labels as they are; the player's message is appended
// after a line break.
void TDVDPlayer::onFailed(const QString &message)
{
    m_timer.stop();
    m_player->stop();
    closeViewer();
    showError(u"Unable to play DVD\r\n"_s + message);
}

// Title and chapter are -1 when nothing plays, which leaves their labels empty; 0 or more shows
// e.g. "Title 3".
void TDVDPlayer::onTimer()
{
    if (m_viewer)
        m_viewer->followMonitor();
    const bool playing = m_player->isPlaying();
    m_timeLabel->setText(FormatVideoTime(playing ? m_player->time() : 0));
    const int title = playing ? m_player->title() : -1;
    const int chapter = playing ? m_player->chapter() : -1;
    m_titleLabel->setText(title >= 0 ? u"Title "_s + QString::number(title) : QString());
    m_chapterLabel->setText(chapter >= 0 ? u"Chapter "_s + QString::number(chapter) : QString());
}

// Moves only an open viewer; the next viewer reads the toggle's checked state when it is created.
void TDVDPlayer::setFullScreen(bool on)
{
    if (m_viewer)
        m_viewer->place(on);
}

// Stops playback and removes the viewer before the base handler lets WA_DeleteOnClose delete this
// window.
void TDVDPlayer::closeEvent(QCloseEvent *event)
{
    stopDisc();
    QMainWindow::closeEvent(event);
}
