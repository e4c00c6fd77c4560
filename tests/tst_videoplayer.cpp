/*
 * Tests TVideoPlayer on small files generated for each run. WriteTestVideo builds y4m clips of
 * solid-coloured frames, and signal spies watch frameReady, finished, failed and lengthChanged.
 * The colour at the centre of currentFrame shows which part of a clip is on screen. initTestCase
 * sets silent mode and skips the whole case when the player reports a reason it cannot run.
 * Further tests cover files that fail to open or show, volume clamping and FormatVideoTime.
 */
#include "core/present/videoplayer.h"

#include "support/videofixture.h"

#include <QDataStream>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The colour at the centre of the newest frame, or an invalid colour.
QColor centreColour(const TVideoPlayer &player)
{
    const QImage frame = player.currentFrame();
    // Returns an invalid colour for a null frame, and near() never accepts an invalid colour.
    if (frame.isNull())
        return {};
    return frame.pixelColor(frame.width() / 2, frame.height() / 2);
}

// seconds of silence as a WAV file: sound the player plays, no picture.
bool writeSilence(const QString &path, int seconds)
{
    // 8 kHz mono 8-bit PCM takes one byte per sample, so the data size is 8000 × seconds; 30 s
    // gives 240000 bytes.
    const quint32 rate = 8000;
    const quint32 data = rate * quint32(seconds);
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size counts everything after this field: "WAVE", the 8-byte fmt chunk header, its
    // 16-byte body, and the 8-byte data chunk header, 36 bytes in all, plus the samples.
    out << quint32(36 + data);
    out.writeRawData("WAVEfmt ", 8);
    // In order: fmt chunk size 16, format 1 (PCM), 1 channel, sample rate, byte rate (equal to the
    // rate at one byte per sample), block align 1, 8 bits per sample.
    out << quint32(16) << quint16(1) << quint16(1) << rate << rate << quint16(1) << quint16(8);
    out.writeRawData("data", 4);
    out << data;
    // 0x80 is the midpoint of unsigned 8-bit samples, so every sample is silence.
    wav.append(QByteArray(int(data), char(0x80)));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

bool near(const QColor &a, const QColor &b)
{
    // Allows up to 39 per channel, so a colour shifted by conversion and scaling still matches.
    return a.isValid() && std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
        && std::abs(a.blue() - b.blue()) < 40;
}

} // namespace

class TestVideoPlayer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Two colours of 5 frames each make 10 frames; at 25 fps that is 400 ms, which
    // ownPictureSizeWithoutFrameSize checks within one 40 ms frame.
    QString m_redBlue; // 0.2 s red, then 0.2 s blue

private slots:
    void initTestCase()
    {
        // Set through a static call before the availability check, so it applies to every player
        // the case creates.
        TVideoPlayer::setSilent(true);
        if (const QString why = TVideoPlayer::unavailableReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        m_redBlue = m_dir.filePath(u"redblue.y4m"_s);
        QVERIFY(WriteTestVideo(m_redBlue, { Qt::red, Qt::blue }, 5));
    }

    void framesArriveInTheFilesColours()
    {
        TVideoPlayer player;
        QSignalSpy frames(&player, &TVideoPlayer::frameReady);
        QSignalSpy finished(&player, &TVideoPlayer::finished);
        QVERIFY(player.play(m_redBlue, QSize(32, 24)).ok());
        QVERIFY(player.isPlaying());
        QVERIFY(frames.wait(5000));
        QCOMPARE(player.currentFrame().size(), QSize(32, 24));
        // The source keeps its own size whatever the frames are scaled to.
        QTRY_COMPARE_WITH_TIMEOUT(player.videoSize(), QSize(64, 48), 2000);
        QVERIFY2(near(centreColour(player), Qt::red), qPrintable(centreColour(player).name()));
        QVERIFY(QTest::qWaitFor([&] { return near(centreColour(player), Qt::blue); }, 5000));
        // finished may already have fired while the test waited for blue, so one recorded emission
        // counts as well.
        QVERIFY(finished.wait(5000) || finished.size() == 1);
        QVERIFY(!player.isPlaying());
        // The last picture stays for the owner to show.
        QVERIFY(near(centreColour(player), Qt::blue));
    }

    void ownPictureSizeWithoutFrameSize()
    {
        TVideoPlayer player;
        QSignalSpy frames(&player, &TVideoPlayer::frameReady);
        QSignalSpy length(&player, &TVideoPlayer::lengthChanged);
        // An empty size means frames come at the source's own size, and 64:48 reduces to a display
        // aspect of 4:3.
        QVERIFY(player.play(m_redBlue, QSize()).ok());
        QVERIFY(frames.wait(5000));
        QCOMPARE(player.currentFrame().size(), QSize(64, 48));
        QCOMPARE(player.videoSize(), QSize(64, 48));
        QCOMPARE(player.displayAspect(), QSize(4, 3));
        QVERIFY(length.size() > 0 || length.wait(3000));
        QVERIFY(std::abs(length.last().at(0).toLongLong() - 400) <= 40);
        QCOMPARE(player.fps(), 25.0);
        player.stop();
        QVERIFY(!player.isPlaying());
    }

    void loopingStartsAgainWithoutFinishing()
    {
        TVideoPlayer player;
        player.setLooping(true);
        QSignalSpy finished(&player, &TVideoPlayer::finished);
        QVERIFY(player.play(m_redBlue, QSize(16, 12)).ok());
        QVERIFY(QTest::qWaitFor([&] { return near(centreColour(player), Qt::blue); }, 5000));
        // Red again is the file starting over.
        QVERIFY(QTest::qWaitFor([&] { return near(centreColour(player), Qt::red); }, 5000));
        QVERIFY(player.isPlaying());
        QCOMPARE(finished.size(), 0);
        player.stop();
        QVERIFY(!player.isPlaying());
    }

    void pauseHoldsThePictureUntilResumed()
    {
        const QString file = m_dir.filePath(u"long.y4m"_s);
        QVERIFY(WriteTestVideo(file, { Qt::green }, 20, 10));
        TVideoPlayer player;
        QSignalSpy frames(&player, &TVideoPlayer::frameReady);
        QSignalSpy finished(&player, &TVideoPlayer::finished);
        QVERIFY(player.play(file, QSize(16, 12)).ok());
        QVERIFY(frames.wait(5000));
        player.pause();
        QVERIFY(player.isPaused());
        // The time is sampled 200 ms after pause and must not move over the next 400 ms. held <
        // 2000 shows the pause took effect early in the clip. While paused, isPlaying stays true.
        QTest::qWait(200);
        const qint64 held = player.time();
        QTest::qWait(400);
        QCOMPARE(player.time(), held);
        QVERIFY(held < 2000);
        QCOMPARE(finished.size(), 0);
        QVERIFY(player.isPlaying());
        player.resume();
        QVERIFY(!player.isPaused());
        QVERIFY(finished.wait(5000));
        QVERIFY(!player.isPlaying());
    }

    // A missing file, an empty name and a folder must each fail play() with a message naming the
    // file, and must leave no frame behind.
    void unusableFilesFailWithTheirName_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing") << m_dir.filePath(u"none.mpg"_s);
        QTest::newRow("empty name") << QString();
        QTest::newRow("folder") << m_dir.path();
    }

    void unusableFilesFailWithTheirName()
    {
        QFETCH(QString, file);
        TVideoPlayer player;
        const Status s = player.play(file, QSize());
        QVERIFY(!s.ok());
        QCOMPARE(s.message(), u"Cannot open the file "_s + file);
        QVERIFY(!player.isPlaying());
        QVERIFY(player.currentFrame().isNull());
    }

    // A file the player opens but cannot show fails once, with its name,
    // and is not started over even when looping.
    void filesWithoutPictureFail_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("bytes that are no video") << u"garbage"_s;
        QTest::newRow("sound without pictures") << u"sound"_s;
    }

    void filesWithoutPictureFail()
    {
        QFETCH(QString, kind);
        QString file;
        if (kind == u"garbage"_s) {
            file = m_dir.filePath(u"garbage.mpg"_s);
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray bytes;
            // Fills the file with a fixed byte pattern that does not form a video.
            for (int i = 0; i < 20000; ++i)
                bytes.append(char((i * 7919) % 251));
            f.write(bytes);
        } else {
            file = m_dir.filePath(u"silence.wav"_s);
            QVERIFY(writeSilence(file, 30));
        }
        TVideoPlayer player;
        player.setLooping(true);
        // The clip has 30 s of sound and the test waits at most 10 s for failed. The failure
        // therefore has to come from the missing picture within this timeout, not from the clip
        // ending.
        player.setPictureTimeout(500);
        QSignalSpy failed(&player, &TVideoPlayer::failed);
        QSignalSpy finished(&player, &TVideoPlayer::finished);
        QVERIFY(player.play(file, QSize(32, 24)).ok());
        QVERIFY(failed.wait(10000));
        QVERIFY2(failed.first().at(0).toString().startsWith(u"Cannot play the file "_s + file),
            qPrintable(failed.first().at(0).toString()));
        QVERIFY(!player.isPlaying());
        QVERIFY(player.currentFrame().isNull());
        // Nothing more happens: no second report, no end, no new start.
        QTest::qWait(1000);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(finished.size(), 0);
        QVERIFY(!player.isPlaying());
    }

    void volumeIsKeptInItsRange()
    {
        TVideoPlayer player;
        // The range is 0 to 10000 and starts at the top; values outside it are clamped to the
        // nearest end.
        QCOMPARE(player.volume(), 10000);
        player.setVolume(2500);
        QCOMPARE(player.volume(), 2500);
        player.setVolume(20000);
        QCOMPARE(player.volume(), 10000);
        player.setVolume(-5);
        QCOMPARE(player.volume(), 0);
    }

    void timesAreShownAsHoursMinutesSeconds_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("shown");
        // Partial seconds are dropped (999 ms shows as zero) and negative times show as zero.
        // Hours do not wrap at 24 and can run past two digits. Worked case: 3723000 ms is 3723 s,
        // which is 1 h 2 min 3 s.
        QTest::newRow("zero") << qint64(0) << u"00:00:00"_s;
        QTest::newRow("part of a second") << qint64(999) << u"00:00:00"_s;
        QTest::newRow("mixed") << qint64(3723000) << u"01:02:03"_s;
        QTest::newRow("negative") << qint64(-5000) << u"00:00:00"_s;
        QTest::newRow("over a day") << qint64(100LL * 3600 * 1000) << u"100:00:00"_s;
    }

    void timesAreShownAsHoursMinutesSeconds()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, shown);
        QCOMPARE(FormatVideoTime(ms), shown);
    }
};

QTEST_GUILESS_MAIN(TestVideoPlayer)
#include "tst_videoplayer.moc"
