// The entry the program calls: shows "Online Synchronization" for the
// settings file it names and returns when the window is closed.

#include "core/shell/installlayout.h"
#include "core/shell/log.h"
#include "sync/ui/syncforms.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <cstdint>

namespace {

// The library's messages go to the program's log file (beside the settings
// file) when the program keeps one.
void logToProgramLog(const QString &iniPath)
{
    const QString logPath = QFileInfo(iniPath).dir().filePath(QStringLiteral("KL.csl"));
    SetLogObserver([logPath](const QString &text) {
        QFile file(logPath);
        if (!file.exists() || !file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        QString line = text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        const QString stamp
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        file.write((stamp + QLatin1Char('\t') + line + QLatin1Char('\n')).toUtf8());
    });
}

} // namespace

extern "C" __attribute__((visibility("default"))) void DisplayMySQLSetup(
    std::uintptr_t windowHandle, const char *iniPath)
{
    if (!QApplication::instance() || !iniPath)
        return;
    const QString path = QString::fromUtf8(iniPath);
    logToProgramLog(path);
    // The host's window, found by its handle, is the owner of ours.
    QWidget *owner = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (windowHandle != 0 && static_cast<std::uintptr_t>(w->winId()) == windowHandle)
            owner = w;
    const QString folder
        = QDir(ProgramFolderFor(QCoreApplication::applicationDirPath())).absolutePath() + u'/';
    {
        TMySQLSetupForm form(path, folder, owner);
        form.exec();
    }
    SetLogObserver({});
}
