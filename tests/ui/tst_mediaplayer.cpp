/*
 * Drives the media player and DVD player windows end to end with two generated clips, a red one
 * and a shorter blue one, built once in initTestCase inside a scratch home. Each test builds its
 * own player and reaches its controls by object name through child(). It waits on real playback
 * with QTRY macros and signal spies, so the timings come from the actual decoder. init() rewrites
 * the settings file before every test, so each test starts from the same settings. Playback
 * failures are checked through the messages a MessageRecorder collects, with title and detail
 * joined by CRLF.
 */
#include "ui/present/dvdplayer.h"
#include "ui/present/mediaplayer.h"

#include "core/present/playlist.h"
#include "core/present/videoplayer.h"
#include "core/shell/appglobals.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "ui/shell/mainwindow.h"

#include "support/testsupport.h"
#include "support/videofixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestMediaPlayer : public QObject
{
    Q_OBJECT

private:
    // Scratch home for the run, created in initTestCase only after the backend check passes.
    std::unique_ptr<TestHome> m_home;
    QString m_red; // 1.5 s
    QString m_blue; // 0.5 s

    // Looks up a descendant by object name. On a miss it warns with the name and returns null, and
    // callers use the result directly, so the warning is what points at a renamed widget.
    template <typename T> static T *child(QWidget *w, const QString &name)
    {
        T *found = w->findChild<T *>(name);
        if (!found)
            qWarning("no child %s", qPrintable(name));
        return found;
    }

    static QString label(QWidget *w, const QString &name) { return child<QLabel>(w, name)->text(); }

    // Samples the middle pixel of the latest decoded frame. Before any frame exists it returns an
    // invalid colour, which bluish() rejects, so early polling just reads as false.
    static QColor centre(TVideoPlayer *player)
    {
        const QImage frame = player->currentFrame();
        return frame.isNull() ? QColor() : frame.pixelColor(frame.width() / 2, frame.height() / 2);
    }

    // Uses thresholds rather than an exact match, so small shifts in the decoded colour still
    // count as blue.
    static bool bluish(const QColor &c) { return c.isValid() && c.blue() > 180 && c.red() < 60; }

    // Replaces the whole settings file; Truncate drops anything an earlier test left behind.
    void writeIni(const QString &text)
    {
        QFile f(appGlobals().settingsPath);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

private slots:
    void initTestCase()
    {
        // Quiets playback first. If the video backend is missing, the reason is reported and QSKIP
        // in initTestCase skips every test in the class.
        TVideoPlayer::setSilent(true);
        if (const QString why = TVideoPlayer::unavailableReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        m_home = std::make_unique<TestHome>();
        m_home->startCore();
        const QString folder = m_home->newFolder(u"videos"_s);
        m_red = folder + u"/red.y4m"_s;
        m_blue = folder + u"/blue.y4m"_s;
        // The counts 15 and 5, with the shared 10, match the 1.5 s and 0.5 s noted on the fields.
        QVERIFY(WriteTestVideo(m_red, { Qt::red }, 15, 10));
        QVERIFY(WriteTestVideo(m_blue, { Qt::blue }, 5, 10));
    }

    // Runs before each test, so every test starts from a settings file holding only this key.
    void init() { writeIni(u"[General]\nShowMediaViewers=1\n"_s); }

    void playsShowsTheTimesAndGoesOnToTheNextVideo()
    {
        MessageRecorder said;
        TMediaPlayer player;
        player.show();
        player.addFile(m_red);
        player.addFile(m_blue);
        auto *list = child<QListWidget>(&player, u"PlayList"_s);
        // Play starts from the selected row, so selecting row 0 makes the red clip go first.
        list->setCurrentRow(0);
        player.setWhenFinished(TMediaPlayer::WhenFinished::NextVideo);
        // Set before Play; the check after Play shows that the slider value reaches the video
        // player.
        child<QSlider>(&player, u"Volume"_s)->setValue(4000);

        // The spy is attached before Play so the first frame cannot be missed.
        QSignalSpy frames(player.videoPlayer(), &TVideoPlayer::frameReady);
        child<QAction>(&player, u"Play"_s)->trigger();
        // If no window opened, the recorded messages become the failure text.
        QVERIFY2(player.videoWindow(), qPrintable(said.messages.join(u'|')));
        QCOMPARE(player.playingRow(), 0);
        QCOMPARE(label(&player, u"FileName"_s), u"red.y4m"_s);
        QCOMPARE(player.videoPlayer()->volume(), 4000);
        QVERIFY(frames.wait(5000));
        // The 1.5 s clip shows as 00:00:01 and gives the position slider a maximum of 1, so both
        // count whole seconds, rounded down.
        QTRY_COMPARE_WITH_TIMEOUT(label(&player, u"Total"_s), u"Total: 00:00:01"_s, 3000);
        QCOMPARE(child<QSlider>(&player, u"Position"_s)->maximum(), 1);
        // The timer has run at least once before the first file ends.
        QTRY_VERIFY_WITH_TIMEOUT(label(&player, u"Remaining"_s).startsWith(u"Remaining: 00:00:0"_s), 3000);

        // With NextVideo, the end of the red clip moves playback to row 1, and the list selection
        // follows.
        QTRY_COMPARE_WITH_TIMEOUT(player.playingRow(), 1, 5000);
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(label(&player, u"FileName"_s), u"blue.y4m"_s);
        // Proves the blue file is really being decoded, not only named in the label.
        QTRY_VERIFY_WITH_TIMEOUT(bluish(centre(player.videoPlayer())), 5000);
        // Nothing follows the last entry: it stops there.
        QTRY_VERIFY_WITH_TIMEOUT(!player.videoPlayer()->isPlaying(), 5000);
        QCOMPARE(list->currentRow(), 1);
        QVERIFY(said.messages.isEmpty());

        // Stop also closes the video window.
        child<QAction>(&player, u"Stop"_s)->trigger();
        QVERIFY(!player.videoWindow());
    }

    void aFileThatCannotPlayClosesTheVideoWindow()
    {
        MessageRecorder said;
        TMediaPlayer player;
        const QString missing = m_home->path() + u"/gone.mpg"_s;
        player.addFile(missing);
        // A missing file fails at once: playSelected returns false, no window is left and exactly
        // one message is shown.
        QVERIFY(!player.playSelected());
        QVERIFY(!player.videoWindow());
        QCOMPARE(said.messages, QStringList { u"Unable to play media\r\nCannot open the file "_s + missing });
    }

    // A file the player cannot show is said at once and leaves no blank
    // window over the projector.
    void aFileWithoutPictureSaysSo()
    {
        MessageRecorder said;
        // Writes 20000 bytes from a fixed formula inside a block, so the file is closed before the
        // player opens it.
        const QString file = m_home->path() + u"/garbage.mpg"_s;
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray bytes;
            for (int i = 0; i < 20000; ++i)
                bytes.append(char((i * 7919) % 251));
            f.write(bytes);
        }
        TMediaPlayer player;
        player.addFile(file);
        // Repeat is set so the test also shows that a failing file is not retried: exactly one
        // message arrives and playback ends.
        player.setWhenFinished(TMediaPlayer::WhenFinished::Repeat);
        player.playSelected();
        // The failure is found after playSelected returns, hence the wait. startsWith leaves room
        // for more detail after the file name.
        QTRY_COMPARE_WITH_TIMEOUT(said.messages.size(), 1, 10000);
        QVERIFY2(said.messages.first().startsWith(u"Unable to play media\r\nCannot play the file "_s + file),
            qPrintable(said.messages.first()));
        QVERIFY(!player.videoWindow());
        // A row of -1 means nothing counts as playing after the failure.
        QCOMPARE(player.playingRow(), -1);
        QVERIFY(!player.videoPlayer()->isPlaying());
    }

    // One monitor: the full-screen video must not take the player out of
    // reach, and Esc (on either window) gives the screen back.
    void escapeLeavesFullScreen()
    {
        TMediaPlayer player;
        player.show();
        // Waits until the player is on screen so the activation checks below mean something.
        QVERIFY(QTest::qWaitForWindowExposed(&player));
        player.addFile(m_red);
        player.setWhenFinished(TMediaPlayer::WhenFinished::Repeat);
        QVERIFY(player.playSelected());
        TMediaWindow *window = player.videoWindow();
        QVERIFY(window && window->fullScreenPlacement());
        // Even with the full-screen video up, the player keeps activation, so its keys still reach
        // it.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&player));

        // Esc on the player leaves full screen without stopping playback, and the checkbox
        // follows.
        QTest::keyClick(&player, Qt::Key_Escape);
        QVERIFY(!window->fullScreenPlacement());
        QVERIFY(!child<QCheckBox>(&player, u"DisplayFullScreen"_s)->isChecked());
        QVERIFY(window->isVisible());
        QVERIFY(player.videoPlayer()->isPlaying());

        child<QAction>(&player, u"FullScreen"_s)->trigger();
        QVERIFY(window->fullScreenPlacement());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&player));
        // This time Esc goes to the video window itself. The windowed geometry is the projection
        // monitor inset by 20 pixels on each side.
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!window->fullScreenPlacement());
        QVERIFY(!child<QAction>(&player, u"FullScreen"_s)->isChecked());
        QCOMPARE(window->geometry(), ProjectionMonitorRect().adjusted(20, 20, -20, -20));
        // Not full screen: Esc changes nothing.
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!window->fullScreenPlacement());
        QVERIFY(player.videoWindow());
        player.stopPlaying();
    }

    void videoWindowIsPlacedOnTheProjectionMonitor()
    {
        TMediaPlayer player;
        player.addFile(m_red);
        player.setWhenFinished(TMediaPlayer::WhenFinished::Repeat);
        QVERIFY(player.playSelected());
        // The test expects the projection monitor to be the primary screen.
        const QRect monitor = QGuiApplication::primaryScreen()->geometry();
        TMediaWindow *window = player.videoWindow();
        QVERIFY(window);
        QCOMPARE(window->geometry(), monitor);
        // Full screen means frameless and exactly the monitor rectangle.
        QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));

        // Either control switches it at once, and the other follows.
        child<QCheckBox>(&player, u"DisplayFullScreen"_s)->setChecked(false);
        // Windowed means inset by 20 pixels on every side and framed again, while the window stays
        // visible.
        QCOMPARE(window->geometry(), monitor.adjusted(20, 20, -20, -20));
        QVERIFY(!window->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!child<QAction>(&player, u"FullScreen"_s)->isChecked());
        QVERIFY(window->isVisible());
        child<QAction>(&player, u"FullScreen"_s)->trigger();
        QCOMPARE(window->geometry(), monitor);
        QVERIFY(child<QCheckBox>(&player, u"DisplayFullScreen"_s)->isChecked());

        // A monitor number that names no monitor means the first one.
        settings().presentation.monitorNr = 7;
        QCOMPARE(ProjectionMonitorRect(), monitor);
        // Put back to 0 because the settings object is shared with later tests.
        settings().presentation.monitorNr = 0;

        // The picture keeps its 4:3 shape inside the window, black around it.
        QTRY_VERIFY_WITH_TIMEOUT(!player.videoPlayer()->currentFrame().isNull(), 5000);
        // Worked case: in a 400x200 window the height limits the 4:3 picture to 200 high and 266
        // wide (200*4/3 truncated). It is centred at x = 200 - 133 = 67, leaving black columns 0
        // to 66.
        window->resize(400, 200);
        const QRect picture = window->pictureRect();
        QCOMPARE(picture, QRect(200 - 133, 0, 266, 200));
        const QImage shown = window->grab().toImage();
        QCOMPARE(shown.pixelColor(5, 100), QColor(Qt::black));
        // x 200 is inside the picture, so the red frame shows there.
        QVERIFY(shown.pixelColor(200, 100).red() > 180);
    }

    void playListIsReadOnOpeningAndWrittenOnClosing()
    {
        // Three playlist entries that the player reads when it opens.
        writeIni(
            u"[General]\nShowMediaViewers=1\n[PlayList]\nCount=3\n0=/v/a.mpg\n1=/v/b.mpg\n2=/v/c.wmv\n"_s);
        auto *player = TMediaPlayer::showPlayer(nullptr);
        // A second showPlayer call returns the one existing player.
        QCOMPARE(TMediaPlayer::showPlayer(nullptr), player);
        // The QPointer turns null once the player is deleted, which the close check below relies
        // on.
        QPointer<TMediaPlayer> guard(player);
        QCOMPARE(player->playList(), (QStringList { u"/v/a.mpg"_s, u"/v/b.mpg"_s, u"/v/c.wmv"_s }));
        auto *list = child<QListWidget>(player, u"PlayList"_s);
        QCOMPARE(list->currentRow(), 0);

        // Add asks this chooser for a path instead of opening a file dialog. Clearing it
        // afterwards restores the default for later tests.
        TMediaPlayer::setFileChooser([](QWidget *) { return u"/v/d e.mpeg"_s; });
        QTest::mouseClick(child<QPushButton>(player, u"Add"_s), Qt::LeftButton);
        TMediaPlayer::setFileChooser({});
        // The added path goes to the end, at row 3, and becomes selected.
        QCOMPARE(list->currentRow(), 3);
        QTest::mouseClick(child<QPushButton>(player, u"Up"_s), Qt::LeftButton);
        QCOMPARE(list->currentRow(), 2);
        QCOMPARE(list->currentItem()->text(), u"/v/d e.mpeg"_s);
        list->setCurrentRow(0);
        // Trace: a,b,c,d; Up gives a,b,d,c. From row 0, two Downs give b,a,d,c and then b,d,a,c,
        // leaving a at row 2.
        QTest::mouseClick(child<QPushButton>(player, u"Down"_s), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(player, u"Down"_s), Qt::LeftButton);
        QCOMPARE(list->currentRow(), 2);
        list->clearSelection();
        list->item(0)->setSelected(true);
        list->item(3)->setSelected(true);
        // Removing rows 0 and 3 (b and c) of b,d,a,c leaves d then a.
        QTest::mouseClick(child<QPushButton>(player, u"Remove"_s), Qt::LeftButton);
        const QStringList expected { u"/v/d e.mpeg"_s, u"/v/a.mpg"_s };
        QCOMPARE(player->playList(), expected);

        // Closing deletes the player and writes the playlist back to the settings file.
        player->close();
        QTRY_VERIFY(!guard);
        QCOMPARE(LoadPlayList(appGlobals().settingsPath), expected);
    }

    void mainWindowCommandsOpenOnePlayerEach()
    {
        MessageRecorder said;
        TdmDatabase dm;
        TMainForm form;
        // Waits until the main window offers the command; the DVD command is then checked without
        // waiting.
        QTRY_VERIFY(form.commandAvailable(Command::MediaPlayer));
        QVERIFY(form.commandAvailable(Command::DvdPlayer));
        // The View commands wait for an open dataset; what is checked here is
        // what they do once enabled.
        form.commandAction(Command::MediaPlayer)->setEnabled(true);
        form.commandAction(Command::DvdPlayer)->setEnabled(true);
        // Triggering twice must reuse the single player, which is parented to the main form.
        form.commandAction(Command::MediaPlayer)->trigger();
        TMediaPlayer *media = TMediaPlayer::instance();
        QVERIFY(media);
        QCOMPARE(media->parentWidget(), &form);
        form.commandAction(Command::MediaPlayer)->trigger();
        QCOMPARE(TMediaPlayer::instance(), media);
        QCOMPARE(form.findChildren<TMediaPlayer *>().size(), 1);
        // The same holds for the DVD player: two triggers give one child, and it is shown.
        form.commandAction(Command::DvdPlayer)->trigger();
        form.commandAction(Command::DvdPlayer)->trigger();
        QCOMPARE(form.findChildren<TDVDPlayer *>().size(), 1);
        QVERIFY(TDVDPlayer::instance()->isVisible());
        media->close();
        TDVDPlayer::instance()->close();
        // The instances clear only after the windows are gone, so this polls.
        QTRY_VERIFY(!TMediaPlayer::instance() && !TDVDPlayer::instance());
    }

    void dvdPlayerReportsNothingPlaying()
    {
        MessageRecorder said;
        TDVDPlayer dvd;
        QCOMPARE(dvd.infoText(), u"DVD is not playing"_s);
        TDVDPlayer::setDiscChooser([](QWidget *) { return QString(); });
        // The results depend on the machine. Both blocks run only when no optical drive is found,
        // and an empty chooser result means nothing was picked.
        if (TDVDPlayer::findOpticalDrive().isEmpty()) {
            // No drive and no folder chosen: nothing starts and nothing is said.
            QVERIFY(!dvd.playDisc());
            QVERIFY(!dvd.viewer());
            QVERIFY(said.messages.isEmpty());
        }
        // A folder that holds no disc fails with the disc player's message.
        const QString folder = m_home->newFolder(u"nodisc"_s);
        // The chooser now returns an empty folder, so a playback attempt starts and then fails.
        TDVDPlayer::setDiscChooser([folder](QWidget *) { return folder; });
        if (TDVDPlayer::findOpticalDrive().isEmpty()) {
            dvd.playDisc();
            // The failure arrives asynchronously, and the viewer is closed afterwards.
            QTRY_VERIFY_WITH_TIMEOUT(!said.messages.isEmpty(), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!dvd.viewer(), 5000);
            QCOMPARE(
                said.messages, QStringList { u"Unable to play DVD\r\nCannot play the disc "_s + folder });
        }
        // Reset so the chooser does not outlive this test.
        TDVDPlayer::setDiscChooser({});
    }
};

// Qt Test entry point: initTestCase runs once, then init runs before each test slot.
QTEST_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
