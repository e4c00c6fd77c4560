#include "bench.h"

#include <QGuiApplication>
#include <QStringList>

#include <map>
#include <string>

namespace {
std::map<std::string, BenchFunction> &benches()
{
    static std::map<std::string, BenchFunction> all;
    return all;
}
} // namespace

BenchRegistrar::BenchRegistrar(const char *name, BenchFunction fn) { benches()[name] = fn; }

int main(int argc, char *argv[])
{
    // The report benchmark measures text; fonts need a GUI application,
    // which runs without a display on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList wanted = app.arguments().mid(1);
    for (const auto &[name, fn] : benches()) {
        if (!wanted.isEmpty() && !wanted.contains(QString::fromStdString(name)))
            continue;
        std::printf("== %s\n", name.c_str());
        std::fflush(stdout);
        fn();
    }
    return 0;
}
