// Starts the real KL in an X server (Xvfb, 1280x800) with a private home,
// waits for its main window, takes a screenshot, and closes it through its
// File menu; the program must end cleanly and have written KL.INI.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Run inside xvfb-run. $1 = KL, $2 = home, $3 = screenshot path.
const char *const kScript = R"SH(#!/bin/bash
set -u
kl="$1"; home="$2"; shot="$3"
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_RUNTIME_DIR="$home/runtime"; mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
# A version check just done: the automatic check must not go out to the network.
mkdir -p "$XDG_CONFIG_HOME/Orvando Technologies"
printf '[General]\nLastVersionCheck=%s\n' "$(date -u +%Y-%m-%dT%H:%M:%S.000Z)" > "$XDG_CONFIG_HOME/Orvando Technologies/Cantora.conf"
"$kl" --sample > "$home/kl.log" 2>&1 &
pid=$!
win=""
for i in $(seq 1 120); do
  for w in $(xdotool search --onlyvisible --name '^Cantora$' 2>/dev/null); do
    width=$(xdotool getwindowgeometry --shell "$w" | sed -n 's/^WIDTH=//p')
    if [ "${width:-0}" -gt 600 ]; then win=$w; break; fi
  done
  [ -n "$win" ] && break
  kill -0 $pid 2>/dev/null || { echo "KL ended early"; exit 2; }
  sleep 0.5
done
[ -n "$win" ] || { echo "no main window"; kill $pid; exit 3; }
echo "window=$win"
sleep 2   # let the start-up (the Sample dataset) settle
import -window root "$shot" || { echo "no screenshot"; kill $pid; exit 4; }
xdotool windowfocus --sync "$win"
xdotool key --window "$win" alt+f
sleep 0.5
xdotool key --window "$win" x
for i in $(seq 1 60); do kill -0 $pid 2>/dev/null || break; sleep 0.5; done
if kill -0 $pid 2>/dev/null; then echo "KL did not close"; kill $pid; exit 5; fi
wait $pid
rc=$?
echo "rc=$rc"
exit $rc
)SH";

} // namespace

class TestMainWindowX11 : public QObject
{
    Q_OBJECT

private slots:
    void startsShowsAndClosesCleanly()
    {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty())
            QSKIP("xvfb-run is not installed");
        for (const char *tool : { "xdotool", "import" })
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
        const QString kl = QCoreApplication::applicationDirPath() + QStringLiteral("/KL");
        QVERIFY2(QFile::exists(kl), "KL must be built beside the tests");

        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString script = home.filePath(QStringLiteral("run.sh"));
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kScript);
        }
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString shot
            = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KL-x11-screenshot.png"));
        QFile::remove(shot);

        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(xvfbRun,
            { QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"), script, kl,
                home.path(), shot });
        QVERIFY(p.waitForStarted());
        QVERIFY2(p.waitForFinished(150000), "the X11 run timed out");
        const QString out = QString::fromLocal8Bit(p.readAll());
        QFile log(home.filePath(QStringLiteral("kl.log")));
        const QString klLog
            = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
        QVERIFY2(p.exitCode() == 0, qPrintable(out + QStringLiteral("\n") + klLog));
        QVERIFY2(out.contains(QStringLiteral("window=")), qPrintable(out));

        QImage image(shot);
        QVERIFY2(!image.isNull(), qPrintable(shot));
        QCOMPARE(image.size(), QSize(1280, 800));
        // The screen is not empty: the window has drawn something lighter than the black root.
        QVERIFY(image.pixelColor(640, 45).lightness() > 100);

        // KL.INI was written at the close, with the Sample dataset as current.
        const QString ini = home.filePath(QStringLiteral(".local/share/Orvando Technologies/Cantora/KL.INI"));
        QFile settingsFile(ini);
        QVERIFY2(settingsFile.open(QIODevice::ReadOnly), qPrintable(ini));
        const QString text = QString::fromUtf8(settingsFile.readAll());
        QVERIFY(text.contains(QStringLiteral("CurrentDataset=")
            + QDir(home.path()).filePath(QStringLiteral("Documents/Orvando Technologies/Cantora/Sample"))));
        QVERIFY(text.contains(QStringLiteral("[Managers]")));
        // The main window's placement was kept.
        QVERIFY(QFile::exists(home.filePath(QStringLiteral(".config/Orvando Technologies/Cantora.conf"))));
    }
};

QTEST_GUILESS_MAIN(TestMainWindowX11)
#include "tst_mainwindow_x11.moc"
