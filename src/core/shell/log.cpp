/*
 * Sends every message to an optional observer and, when enabled, to a log file opened in append
 * mode. The file and the observer live in one function-local static that all functions share.
 * OpenLog reopens the file according to the settings, and CloseLog writes a last line and then
 * drops it.
 */
#include "core/shell/log.h"

#include "core/shell/appglobals.h"
#include "core/shell/settings.h"

#include <QDateTime>
#include <QFile>

#include <memory>

namespace {

struct LogState
{
    std::unique_ptr<QFile> file;
    LogObserver observer;
};

LogState &state()
{
    // Created on first use, so logging works before OpenLog and reaches only the observer until
    // then.
    static LogState s;
    return s;
}

void writeLine(const QString &text)
{
    LogState &s = state();
    // The observer gets the raw text, with its line breaks, whether or not a file is open.
    if (s.observer)
        s.observer(text);
    if (!s.file)
        return;
    // One message is one line, whatever breaks the text holds.
    QString line = text;
    // "\r\n" is replaced first, so a two-character break becomes one space rather than two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    s.file->write((stamp + QLatin1Char('\t') + line + QLatin1Char('\n')).toUtf8());
    // Flushed at once, so the lines before a crash are there to read.
    s.file->flush();
}

} // namespace

QString LogFilePath()
{
    const AppGlobals &g = appGlobals();
    if (g.appDataFolder.isEmpty())
        return QString();
    // An empty path means no app data folder is set; OpenLog then opens nothing.
    return g.appDataFolder + g.productPrefix + QStringLiteral(".csl");
}

void OpenLog()
{
    LogState &s = state();
    // The old file is dropped first, so a disabled setting or a failed open leaves no file from an
    // earlier call.
    s.file.reset();
    const QString path = LogFilePath();
    if (settings().general.enableLogFile && !path.isEmpty()) {
        auto file = std::make_unique<QFile>(path);
        if (file->open(QIODevice::WriteOnly | QIODevice::Append))
            s.file = std::move(file);
    }
    LogMessage(QStringLiteral("Opening ") + appGlobals().productName + QStringLiteral(" Administrator = ")
        + (IsAdministrator() ? QStringLiteral("true") : QStringLiteral("false")));
}

void CloseLog()
{
    LogMessage(QStringLiteral("Closing ") + appGlobals().productName);
    // The closing line is written before the file is released, so it still reaches the file.
    state().file.reset();
}

bool LogActive() { return state().file != nullptr; }

void LogMessage(const QString &text) { writeLine(text); }

void LogError(const QString &text, const QString &errorMessage)
{
    writeLine(errorMessage.isEmpty() ? text : text + QStringLiteral(": ") + errorMessage);
}

void SetLogObserver(LogObserver observer) { state().observer = std::move(observer); }
