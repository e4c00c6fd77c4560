/*
 * Runs the registered benchmarks in one process, or one registered child function when started as
 * "--child name args". Registrars fill two maps during static initialisation. runChild forks and
 * execs either this executable in child mode or another program, then reports wall time, exit
 * success and peak memory. Without arguments every benchmark runs, and with arguments only the
 * ones named.
 */
#include "bench.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
// A function-local static, so registrars in other files that run during static initialisation find
// the map already built.
std::map<std::string, BenchFunction> &benches()
{
    static std::map<std::string, BenchFunction> all;
    return all;
}
} // namespace

// Child functions are keyed by the name that follows --child on the command line.
std::map<std::string, ChildFunction> &children()
{
    static std::map<std::string, ChildFunction> all;
    return all;
}

// A second registration under the same name replaces the first.
BenchRegistrar::BenchRegistrar(const char *name, BenchFunction fn) { benches()[name] = fn; }

BenchChildRegistrar::BenchChildRegistrar(const char *name, ChildFunction fn) { children()[name] = fn; }

// With an empty program, this executable runs again in child mode. For example, runChild("", {"x",
// "y"}) execs [self, "--child", "x", "y", NULL]. held owns the bytes, so the char pointers in argv
// stay valid until exec.
ChildRun runChild(const QString &program, const QStringList &args)
{
    std::vector<QByteArray> held;
    held.push_back(program.isEmpty() ? QFile::encodeName(QCoreApplication::applicationFilePath())
                                     : QFile::encodeName(program));
    if (program.isEmpty())
        held.push_back("--child");
    for (const QString &a : args)
        held.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : held)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Flushing before fork keeps the child from writing a copy of output still buffered in the
    // parent.
    std::fflush(stdout);
    // Started before fork, so the time includes process start and exec.
    Stopwatch sw;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!program.isEmpty()) {
            // The other program's own chatter stays out of the figures.
            std::freopen("/dev/null", "w", stdout);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ChildRun run;
    // A failed fork returns the run as default-constructed.
    if (pid < 0)
        return run;
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    if (::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.ms = sw.ms();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
    run.peakMb = usage.ru_maxrss / 1024.0;
    return run;
}

int main(int argc, char *argv[])
{
    // argv[2] names the child function, and everything after it goes to that function as its
    // arguments.
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        // A plain core application, as klcli runs one.
        QCoreApplication app(argc, argv);
        const auto fn = children().find(argv[2]);
        // An unknown child name exits with 2.
        if (fn == children().end())
            return 2;
        return fn->second(app.arguments().mid(3));
    }
    // The report benchmark measures text; fonts need a GUI application,
    // which runs without a display on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList wanted = app.arguments().mid(1);
    // The map is ordered, so benchmarks run sorted by name. A wanted name that matches no
    // benchmark is ignored without any message.
    for (const auto &[name, fn] : benches()) {
        if (!wanted.isEmpty() && !wanted.contains(QString::fromStdString(name)))
            continue;
        std::printf("== %s\n", name.c_str());
        std::fflush(stdout);
        fn();
    }
    return 0;
}
