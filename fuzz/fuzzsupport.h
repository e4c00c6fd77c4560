#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Helpers shared by the fuzz targets. Each target is one executable, so the
// statics here live once per process.
namespace fuzz {

// One application object for the whole run: libFuzzer calls the target
// thousands of times, and Qt wants its application made once. Qt sees only
// the program name, never libFuzzer's flags.
inline void startApplication(char **argv)
{
    static int argc = 1;
    static char *args[] = { argv[0], nullptr };
    static QCoreApplication *app = nullptr;
    if (app)
        return;
    // Warnings about odd input are expected by the thousand; a fatal
    // message still aborts, which libFuzzer records as a crash.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtFatalMsg || type == QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    app = new QCoreApplication(argc, args);
}

// A folder only this run uses (under TMPDIR), removed when the run ends
// normally. Anything a target writes goes below it.
inline QString privateFolder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kl-fuzz-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "fuzz: cannot make a private folder under %s\n", qPrintable(QDir::tempPath()));
        std::abort();
    }
    return dir.path();
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A broken promise of the code under test: libFuzzer keeps the input that
// led here as a crash artifact.
[[noreturn]] inline void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "fuzz: %s\n%s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace fuzz
