#pragma once

#include "core/shell/helpers.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <type_traits>

// The diagnostic log: the file KL.csl in the application data folder, one
// line per message, each starting with a local timestamp. The file is
// written only when EnableLogFile was on at OpenLog; before OpenLog and after
// CloseLog messages go nowhere (but still reach the observer).

// Opens (appending) the log file when settings().general.enableLogFile is on
// and writes "Opening Cantora Administrator = true|false".
void OpenLog();
// Writes "Closing Cantora" and closes the file.
void CloseLog();
// True while messages reach the file.
bool LogActive();
// The log file's path: application data folder + product prefix + ".csl".
QString LogFilePath();

void LogMessage(const QString &text);
// text, then the error's own message.
void LogError(const QString &text, const QString &errorMessage);

// Sees every message, file or not; for tests and for a diagnostics view.
// An empty function removes it.
using LogObserver = std::function<void(const QString &)>;
void SetLogObserver(LogObserver observer);

namespace logdetail {
inline QString toArg(const QString &value) { return value; }
inline QString toArg(QStringView value) { return value.toString(); }
inline QString toArg(QLatin1StringView value) { return QString(value); }
inline QString toArg(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
template <typename T>
requires std::is_integral_v<T> QString toArg(T value) { return QString::number(value); }
template <typename T>
requires std::is_floating_point_v<T> QString toArg(T value) { return QString::number(value); }
} // namespace logdetail

// A printf-style message: "%s" and "%d" take the arguments in order
// (see FormatPrintf).
template <typename... Args> void LogFormatted(const QString &format, const Args &...args)
{
    LogMessage(FormatPrintf(format, QStringList { logdetail::toArg(args)... }));
}
