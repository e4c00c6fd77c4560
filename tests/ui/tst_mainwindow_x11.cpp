// Starts the real KL in an X server (Xvfb, 1280x800) with a private home,
// waits for its main window, takes a screenshot, and closes it through its
// File menu; the program must end cleanly and have written KL.INI. A second
// run starts with every manager window recorded open.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Run inside xvfb-run. $1 = KL, $2 = home, $3 = screenshot path, $4 = the
// settings file to start with (empty: none).
const char *const kScript = R"SH(#!/bin/bash
set -u
kl="$1"; home="$2"; shot="$3"; ini="${4:-}"
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
if [ -n "$ini" ]; then
  mkdir -p "$XDG_DATA_HOME/Orvando Technologies/Cantora"
  printf '%s\n' "$ini" > "$XDG_DATA_HOME/Orvando Technologies/Cantora/KL.INI"
fi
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
sleep 3   # let the start-up (the Sample dataset, the managers) settle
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

private:
    // Runs KL once under Xvfb with a private home; gives the settings file
    // KL wrote at its close. The screenshot goes beside the tests.
    QString runOnce(const QString &startIni, const QString &shotName)
    {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty())
            return QStringLiteral("SKIP:xvfb-run is not installed");
        for (const char *tool : { "xdotool", "import" })
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QStringLiteral("SKIP:%1 is not installed").arg(QLatin1String(tool));
        const QString kl = QCoreApplication::applicationDirPath() + QStringLiteral("/KL");
        if (!QFile::exists(kl))
            return QStringLiteral("FAIL:KL must be built beside the tests");

        QTemporaryDir home;
        const QString script = home.filePath(QStringLiteral("run.sh"));
        {
            QFile f(script);
            if (!f.open(QIODevice::WriteOnly))
                return QStringLiteral("FAIL:cannot write the script");
            f.write(kScript);
        }
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString shot = QDir(QCoreApplication::applicationDirPath()).filePath(shotName);
        QFile::remove(shot);

        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(xvfbRun,
            { QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"), script, kl,
                home.path(), shot, startIni });
        if (!p.waitForStarted() || !p.waitForFinished(150000))
            return QStringLiteral("FAIL:the X11 run timed out");
        const QString out = QString::fromLocal8Bit(p.readAll());
        QFile log(home.filePath(QStringLiteral("kl.log")));
        const QString klLog
            = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
        if (p.exitCode() != 0 || !out.contains(QStringLiteral("window=")))
            return QStringLiteral("FAIL:") + out + QStringLiteral("\n") + klLog;

        QImage image(shot);
        if (image.size() != QSize(1280, 800))
            return QStringLiteral("FAIL:no screenshot ") + shot;
        // The screen is not empty: the window has drawn something lighter than the black root.
        if (image.pixelColor(640, 45).lightness() <= 100)
            return QStringLiteral("FAIL:the screen stayed dark");
        // The main window's placement was kept.
        if (!QFile::exists(home.filePath(QStringLiteral(".config/Orvando Technologies/Cantora.conf"))))
            return QStringLiteral("FAIL:no window placement kept");

        const QString ini = home.filePath(QStringLiteral(".local/share/Orvando Technologies/Cantora/KL.INI"));
        QFile settingsFile(ini);
        if (!settingsFile.open(QIODevice::ReadOnly))
            return QStringLiteral("FAIL:KL.INI was not written");
        const QString text = QString::fromUtf8(settingsFile.readAll());
        if (!text.contains(QStringLiteral("CurrentDataset=")
                + QDir(home.path())
                      .filePath(QStringLiteral("Documents/Orvando Technologies/Cantora/Sample"))))
            return QStringLiteral("FAIL:the Sample dataset was not current:\n") + text;
        return text;
    }

    static bool check(const QString &result)
    {
        if (result.startsWith(QLatin1String("SKIP:")))
            return false;
        return !result.startsWith(QLatin1String("FAIL:"));
    }

private slots:
    void startsShowsAndClosesCleanly()
    {
        const QString text = runOnce(QString(), QStringLiteral("KL-x11-screenshot.png"));
        if (text.startsWith(QLatin1String("SKIP:")))
            QSKIP(qPrintable(text.mid(5)));
        QVERIFY2(check(text), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("[Managers]")));
    }

    // The five managers open again at start and draw over the Sample
    // dataset; they are still open when File > Exit closes the program, so
    // the settings file records each of them.
    void managersReopenOverTheSampleDataset()
    {
        const QString ini
            = QStringLiteral("[Managers]\nSong=1\nSet=1\nTeamMember=1\nWorshipTeam=1\nChord=1\nActive=2");
        const QString text = runOnce(ini, QStringLiteral("KL-x11-managers.png"));
        if (text.startsWith(QLatin1String("SKIP:")))
            QSKIP(qPrintable(text.mid(5)));
        QVERIFY2(check(text), qPrintable(text));
        for (const char *key : { "Song", "Set", "TeamMember", "WorshipTeam", "Chord" })
            QVERIFY2(QRegularExpression(QStringLiteral("\\n%1=(1|true)\\r?\\n").arg(QLatin1String(key)),
                         QRegularExpression::CaseInsensitiveOption)
                         .match(text)
                         .hasMatch(),
                qPrintable(QStringLiteral("%1 not recorded open:\n%2").arg(QLatin1String(key), text)));
    }
};

QTEST_GUILESS_MAIN(TestMainWindowX11)
#include "tst_mainwindow_x11.moc"
