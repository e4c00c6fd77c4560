/*
 * Runs the media player: a play list kept in a list widget, loaded from the settings path when the
 * window is built and saved once, on close or on destruction. Play opens a list entry on one
 * TVideoPlayer and shows it in a separate TMediaWindow, created on demand and deleted by Stop or
 * by a failure. m_playingRow records which row is playing and is adjusted when rows are removed or
 * moved. The length signal sets the range of the position slider, and a one-second timer moves the
 * slider and the remaining time. The "when finished" radio buttons choose between stopping,
 * looping through the player, and going on to the next row.
 */
#include "ui/present/mediaplayer.h"

#include "core/present/playlist.h"
#include "core/present/videoplayer.h"
#include "core/shell/appglobals.h"
#include "core/shell/log.h"
#include "core/shell/messages.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QPointer<TMediaPlayer> g_instance;
TMediaPlayer::FileChooser g_chooser;

// Opens in the dialog's default folder; a cancel returns an empty string, which addCommand
// ignores.
QString chooseMediaFile(QWidget *parent)
{
    return QFileDialog::getOpenFileName(parent, u"Add"_s, QString(),
        u"All media files (*.mpg *.mpeg *.wmv);;"
        "Other video files (*.avi *.mp4 *.m4v *.mkv *.mov *.ogv *.webm *.flv *.vob *.ts *.y4m);;"
        "All files (*)"_s);
}

} // namespace

TMediaWindow::TMediaWindow(TVideoPlayer *player, QWidget *parent)
    : TVideoWindow(player, parent)
{
    setWindowTitle(u"Media Window"_s);
}

TMediaPlayer::TMediaPlayer(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , m_player(new TVideoPlayer(this))
{
    setObjectName(u"MediaPlayer"_s);
    setWindowTitle(u"Simple Media Player"_s);
    setAttribute(Qt::WA_DeleteOnClose);

    QToolBar *tools = addToolBar(u"Player"_s);
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_playAction = tools->addAction(u"Play"_s);
    m_pauseAction = tools->addAction(u"Pause"_s);
    m_stopAction = tools->addAction(u"Stop"_s);
    tools->addSeparator();
    m_fullScreenAction = tools->addAction(u"Full Screen"_s);
    m_fullScreenAction->setCheckable(true);
    m_fullScreenAction->setChecked(true);
    m_playAction->setObjectName(u"Play"_s);
    m_pauseAction->setObjectName(u"Pause"_s);
    m_stopAction->setObjectName(u"Stop"_s);
    m_fullScreenAction->setObjectName(u"FullScreen"_s);

    auto *central = new QWidget(this);
    auto *grid = new QGridLayout(central);
    m_list = new QListWidget(central);
    m_list->setObjectName(u"PlayList"_s);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->addWidget(m_list, 0, 0, 5, 1);

    m_add = new QPushButton(u"Add"_s, central);
    m_remove = new QPushButton(u"Remove"_s, central);
    m_up = new QPushButton(u"Up"_s, central);
    m_down = new QPushButton(u"Down"_s, central);
    m_up->setToolTip(u"Move the selected entry up"_s);
    m_down->setToolTip(u"Move the selected entry down"_s);
    m_add->setObjectName(u"Add"_s);
    m_remove->setObjectName(u"Remove"_s);
    m_up->setObjectName(u"Up"_s);
    m_down->setObjectName(u"Down"_s);
    grid->addWidget(m_add, 0, 1);
    grid->addWidget(m_remove, 1, 1);
    grid->addWidget(m_up, 2, 1);
    grid->addWidget(m_down, 3, 1);
    grid->setRowStretch(4, 1);

    m_fullScreenCheck = new QCheckBox(u"Display Full Screen"_s, central);
    m_fullScreenCheck->setObjectName(u"DisplayFullScreen"_s);
    m_fullScreenCheck->setChecked(true);
    grid->addWidget(m_fullScreenCheck, 5, 0, 1, 2);

    auto *finished = new QGroupBox(u"When video is finished..."_s, central);
    auto *finishedLayout = new QVBoxLayout(finished);
    m_doNothing = new QRadioButton(u"Do nothing"_s, finished);
    m_repeat = new QRadioButton(u"Repeat"_s, finished);
    m_nextVideo = new QRadioButton(u"Go to next video in playlist"_s, finished);
    m_doNothing->setChecked(true);
    finishedLayout->addWidget(m_doNothing);
    finishedLayout->addWidget(m_repeat);
    finishedLayout->addWidget(m_nextVideo);
    grid->addWidget(finished, 6, 0, 1, 2);

    m_volume = new QSlider(Qt::Horizontal, central);
    m_volume->setObjectName(u"Volume"_s);
    // The slider starts at the player's own volume, and each later move goes straight to
    // setVolume.
    m_volume->setRange(0, 10000);
    m_volume->setPageStep(1000);
    m_volume->setValue(m_player->volume());
    m_position = new QSlider(Qt::Horizontal, central);
    m_position->setObjectName(u"Position"_s);
    // The position slider counts whole seconds; its range stays 0..0 until a length is known.
    m_position->setRange(0, 0);
    grid->addWidget(new QLabel(u"Volume"_s, central), 7, 0, 1, 2);
    grid->addWidget(m_volume, 8, 0, 1, 2);
    grid->addWidget(new QLabel(u"Position"_s, central), 9, 0, 1, 2);
    grid->addWidget(m_position, 10, 0, 1, 2);
    setCentralWidget(central);

    m_fileLabel = new QLabel(this);
    m_totalLabel = new QLabel(this);
    m_remainingLabel = new QLabel(this);
    m_fileLabel->setObjectName(u"FileName"_s);
    m_totalLabel->setObjectName(u"Total"_s);
    m_remainingLabel->setObjectName(u"Remaining"_s);
    statusBar()->addWidget(m_fileLabel, 1);
    statusBar()->addPermanentWidget(m_totalLabel);
    statusBar()->addPermanentWidget(m_remainingLabel);

    connect(m_playAction, &QAction::triggered, this, &TMediaPlayer::playSelected);
    connect(m_pauseAction, &QAction::triggered, this, &TMediaPlayer::pausePlaying);
    connect(m_stopAction, &QAction::triggered, this, &TMediaPlayer::stopPlaying);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { playSelected(); });
    connect(m_add, &QPushButton::clicked, this, &TMediaPlayer::addCommand);
    connect(m_remove, &QPushButton::clicked, this, &TMediaPlayer::removeSelected);
    connect(m_up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveSelected(1); });
    // The check box and the tool bar toggle are one choice seen twice.
    connect(m_fullScreenCheck, &QCheckBox::toggled, this, &TMediaPlayer::setFullScreen);
    connect(m_fullScreenAction, &QAction::toggled, this, &TMediaPlayer::setFullScreen);
    // Only Repeat's toggled signal is wired, so choosing another radio unchecks Repeat and so
    // turns looping off.
    connect(m_repeat, &QRadioButton::toggled, m_player, &TVideoPlayer::setLooping);
    connect(m_volume, &QSlider::valueChanged, m_player, &TVideoPlayer::setVolume);
    // While the thumb is held, onTimer leaves the slider alone. On release it seeks to seconds ×
    // 1000, so a value of 75 seeks to 75000 ms.
    connect(m_position, &QSlider::sliderPressed, this, [this] { m_dragging = true; });
    connect(m_position, &QSlider::sliderReleased, this, [this] {
        m_dragging = false;
        m_player->seek(qint64(m_position->value()) * 1000);
    });
    connect(m_player, &TVideoPlayer::finished, this, &TMediaPlayer::onFinished);
    connect(m_player, &TVideoPlayer::failed, this, &TMediaPlayer::onFailed);
    connect(m_player, &TVideoPlayer::lengthChanged, this, &TMediaPlayer::onLengthChanged);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TMediaPlayer::onTimer);

    for (const QString &file : LoadPlayList(appGlobals().settingsPath))
        m_list->addItem(file);
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    resize(420, 460);
}

// m_window has no parent, so it is deleted here by hand.
TMediaPlayer::~TMediaPlayer()
{
    // Deleted with the main window, without a close: the list is kept all the same.
    savePlayList();
    m_player->stop();
    delete m_window;
}

TMediaPlayer *TMediaPlayer::showPlayer(QWidget *parent)
{
    if (!g_instance)
        g_instance = new TMediaPlayer(parent);
    g_instance->show();
    g_instance->raise();
    g_instance->activateWindow();
    return g_instance;
}

TMediaPlayer *TMediaPlayer::instance() { return g_instance; }

void TMediaPlayer::setFileChooser(FileChooser chooser) { g_chooser = std::move(chooser); }

// A cancelled or empty choice adds nothing.
void TMediaPlayer::addCommand()
{
    const QString file = g_chooser ? g_chooser(this) : chooseMediaFile(this);
    if (!file.isEmpty())
        addFile(file);
}

// Duplicates are allowed. Clearing the selection first leaves the new last row as the only current
// entry.
void TMediaPlayer::addFile(const QString &file)
{
    m_list->addItem(file);
    m_list->clearSelection();
    m_list->setCurrentRow(m_list->count() - 1);
}

QStringList TMediaPlayer::playList() const
{
    QStringList files;
    for (int i = 0; i < m_list->count(); ++i)
        files << m_list->item(i)->text();
    return files;
}

// Each row is read just before its item is deleted, so it counts against the list as it is after
// the earlier deletions. For example, with row 3 playing, removing rows 0 and 1 moves it to 2,
// then to 1. Removing the playing row sets -1, and playback itself goes on.
void TMediaPlayer::removeSelected()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    for (QListWidgetItem *item : selected) {
        if (m_list->row(item) == m_playingRow)
            m_playingRow = -1;
        else if (m_list->row(item) < m_playingRow)
            --m_playingRow;
        delete item;
    }
}

// Moves the current row by step, and does nothing at either end. A row swapped with the playing
// row takes its place: moving row 2 down while row 3 plays makes row 2 the playing one.
void TMediaPlayer::moveSelected(int step)
{
    const int row = m_list->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || to >= m_list->count())
        return;
    QListWidgetItem *item = m_list->takeItem(row);
    m_list->insertItem(to, item);
    if (m_playingRow == row)
        m_playingRow = to;
    else if (m_playingRow == to)
        m_playingRow = row;
    m_list->clearSelection();
    m_list->setCurrentRow(to);
}

// Picks the current row when it is selected, otherwise the first item selectedItems returns,
// otherwise row 0.
bool TMediaPlayer::playSelected()
{
    if (m_list->count() == 0)
        return false;
    int row = m_list->currentRow();
    if (row < 0 || !m_list->item(row)->isSelected()) {
        const QList<QListWidgetItem *> selected = m_list->selectedItems();
        row = selected.isEmpty() ? 0 : m_list->row(selected.first());
    }
    const QString file = m_list->item(row)->text();

    // Play on the paused entry goes on where it stopped.
    if (row == m_playingRow && m_player->isPlaying() && m_player->isPaused() && m_window) {
        m_player->resume();
        return true;
    }

    // The window is made before the file opens; on failure onFailed deletes it again.
    if (!m_window) {
        m_window = new TMediaWindow(m_player);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_window, &TVideoWindow::closedByUser, this, [this] {
            m_player->stop();
            m_playingRow = -1;
            m_timer.stop();
        });
        connect(m_window, &TVideoWindow::leaveFullScreenRequested, this, [this] { setFullScreen(false); });
        m_window->place(m_fullScreenCheck->isChecked());
        m_window->show();
        KeepControlReachable(this, ProjectionMonitorRect());
    }
    // Looping is set again before each play, so it follows the Repeat button.
    m_player->setLooping(m_repeat->isChecked());
    if (Status s = m_player->play(file, QSize()); !s.ok()) {
        onFailed(s.message());
        return false;
    }
    m_playingRow = row;
    // The slider value is pushed to the player, then read back, so the slider shows the volume the
    // player reports.
    m_player->setVolume(m_volume->value());
    m_volume->setValue(m_player->volume());
    // Clears the old file's position; the new length comes from lengthChanged or from the timer's
    // check.
    m_length = 0;
    m_position->setRange(0, 0);
    m_position->setValue(0);
    m_fileLabel->setText(QFileInfo(file).fileName());
    m_fileLabel->setToolTip(file);
    m_totalLabel->setText(u"Total: "_s + FormatVideoTime(0));
    m_remainingLabel->setText(u"Remaining: "_s + FormatVideoTime(0));
    m_timer.start();
    return true;
}

// Only the player pauses; the timer keeps running.
void TMediaPlayer::pausePlaying() { m_player->pause(); }

// Unlike the window's own close, this deletes the video window through closeVideoWindow.
void TMediaPlayer::stopPlaying()
{
    m_timer.stop();
    m_player->stop();
    m_playingRow = -1;
    closeVideoWindow();
}

void TMediaPlayer::closeVideoWindow()
{
    if (!m_window)
        return;
    // Deleted, not closed: closing is the user's way of stopping.
    TMediaWindow *window = m_window;
    m_window = nullptr;
    // Disconnecting first keeps the window's closedByUser handler from running during the delete.
    window->disconnect(this);
    delete window;
}

// Checking Repeat fires its toggled signal and so turns on the player's looping.
void TMediaPlayer::setWhenFinished(WhenFinished choice)
{
    switch (choice) {
    case WhenFinished::DoNothing:
        m_doNothing->setChecked(true);
        break;
    case WhenFinished::Repeat:
        m_repeat->setChecked(true);
        break;
    case WhenFinished::NextVideo:
        m_nextVideo->setChecked(true);
        break;
    }
}

// Both controls' toggled signals call back in here; the comparisons make that second pass change
// nothing. The window is re-placed only when its placement differs, and going full screen keeps
// this control window reachable on the projection monitor.
void TMediaPlayer::setFullScreen(bool on)
{
    if (m_fullScreenCheck->isChecked() != on)
        m_fullScreenCheck->setChecked(on);
    if (m_fullScreenAction->isChecked() != on)
        m_fullScreenAction->setChecked(on);
    if (m_window && m_window->fullScreenPlacement() != on) {
        m_window->place(on);
        if (on)
            KeepControlReachable(this, ProjectionMonitorRect());
    }
}

// onTimer runs first, while m_playingRow still names the entry, so the final position is shown.
// next <= 0 means nothing was playing (-1 + 1). With 3 rows, finishing row 1 plays row 2, and
// finishing row 2 stops.
void TMediaPlayer::onFinished()
{
    onTimer();
    if (!m_nextVideo->isChecked())
        return;
    const int next = m_playingRow + 1;
    m_playingRow = -1;
    if (next <= 0 || next >= m_list->count())
        return;
    m_list->clearSelection();
    m_list->setCurrentRow(next);
    playSelected();
}

// Leaves the slider and labels as they were; the player's message is appended after a line break.
void TMediaPlayer::onFailed(const QString &message)
{
    m_timer.stop();
    m_player->stop();
    m_playingRow = -1;
    closeVideoWindow();
    showError(u"Unable to play media\r\n"_s + message);
}

void TMediaPlayer::onLengthChanged(qint64 ms)
{
    // An ended player reports no length: the known one stays.
    if (ms <= 0)
        return;
    // The range is in seconds and is left alone during a drag; for example, 95500 ms gives 0..95.
    m_length = ms;
    if (!m_dragging)
        m_position->setRange(0, int(ms / 1000));
    m_totalLabel->setText(u"Total: "_s + FormatVideoTime(ms));
}

// The length is also read on every tick, and any change goes through onLengthChanged. The time is
// capped at the length, and when not playing the full length is shown. For example, with length
// 95500 and time 30200, the slider shows 30 and the remaining time is 65300 ms.
void TMediaPlayer::onTimer()
{
    if (m_window)
        m_window->followMonitor();
    if (m_dragging || m_playingRow < 0)
        return;
    if (m_player->isPlaying() && m_player->length() != m_length)
        onLengthChanged(m_player->length());
    const qint64 length = m_length;
    const qint64 now = m_player->isPlaying() ? std::min(m_player->time(), length) : length;
    m_position->setValue(int(now / 1000));
    m_remainingLabel->setText(u"Remaining: "_s + FormatVideoTime(length - now));
}

// m_saved makes closeEvent and the destructor write the list only once. A write error is logged,
// not shown to the user.
void TMediaPlayer::savePlayList()
{
    if (m_saved)
        return;
    m_saved = true;
    if (Status s = SavePlayList(appGlobals().settingsPath, playList()); !s.ok())
        LogError(u"Writing the play list"_s, s.message());
}

void TMediaPlayer::keyPressEvent(QKeyEvent *event)
{
    // On one monitor this window has the keys while the video covers the
    // rest of the screen: Esc gives the screen back.
    if (event->key() == Qt::Key_Escape && m_window && m_window->fullScreenPlacement()) {
        setFullScreen(false);
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// The video stops before the list is saved; the destructor's later savePlayList call then does
// nothing.
void TMediaPlayer::closeEvent(QCloseEvent *event)
{
    stopPlaying();
    savePlayList();
    QMainWindow::closeEvent(event);
}
