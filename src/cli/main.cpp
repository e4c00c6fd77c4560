/*
 * Dispatches klcli subcommands: CliRegistrar puts each command's usage line and handler into a map
 * keyed by name, and main picks the handler named by the first argument. The handler gets a
 * CliContext holding the remaining arguments, the two output streams, its usage line and the start
 * folder. takeOption and takeFlag remove what they match from the argument list, so a handler can
 * treat anything left over as a usage error. Commands named print or render run under a GUI
 * application; every other command runs under a core one.
 */
#include "cli/cli.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <cstdio>

namespace {

struct Command
{
    QString usage;
    CliHandler handler;
};

// Built on first use, so a registrar running during another file's static initialisation still
// finds the map constructed.
std::map<QString, Command> &registry()
{
    static std::map<QString, Command> commands;
    return commands;
}

} // namespace

CliRegistrar::CliRegistrar(const char *name, const char *usage, CliHandler handler)
{
    // Registering the same name a second time replaces the earlier usage and handler.
    registry()[QString::fromUtf8(name)] = Command { QString::fromUtf8(usage), handler };
}

// Matches both "name value" and "name=value", takes only the first match and removes it from args.
// For example, {"--url", "B", "x"} returns "B" and leaves {"x"}. A trailing "--url" with no value
// is not matched, so it stays in args and the caller's leftover check fails.
QString CliContext::takeOption(const QString &name, const QString &fallback, bool *present)
{
    if (present)
        *present = false;
    const QString prefix = name + QLatin1Char('=');
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == name && i + 1 < args.size()) {
            const QString value = args[i + 1];
            args.remove(i, 2);
            if (present)
                *present = true;
            return value;
        }
        if (args[i].startsWith(prefix)) {
            const QString value = args[i].mid(prefix.size());
            args.remove(i);
            if (present)
                *present = true;
            return value;
        }
    }
    return fallback;
}

// Removes every copy of the flag and reports whether there was any.
bool CliContext::takeFlag(const QString &name) { return args.removeAll(name) > 0; }

int CliContext::usage() const
{
    err << "usage: klcli " << usageText << Qt::endl;
    // 2 is the exit status for a usage error, distinct from 1 for a failed command.
    return 2;
}

QString CliContext::pathFromStart(const QString &path) const
{
    // Relative paths are resolved against the folder captured at start, and cleanPath folds "."
    // and ".." away.
    return QDir::cleanPath(QDir(startFolder).absoluteFilePath(path));
}

int CliContext::fail(const QString &message) const
{
    err << message << Qt::endl;
    return 1;
}

int main(int argc, char *argv[])
{
    // Reports and screens measure and draw text, which needs the font system
    // of a GUI application; without a display it runs on the offscreen
    // platform.
    const bool printing = argc > 1 && (qstrcmp(argv[1], "print") == 0 || qstrcmp(argv[1], "render") == 0);
    // Only when the user has not already chosen a platform.
    if (printing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform wants a private runtime folder and warns without one.
    std::optional<QTemporaryDir> runtimeFolder;
    if (printing && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // runtimeFolder lives until main returns, so the folder exists for the whole run and is
        // removed at exit.
        runtimeFolder.emplace();
        if (runtimeFolder->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder->path()));
    }
    std::unique_ptr<QCoreApplication> application;
    if (printing)
        application = std::make_unique<QGuiApplication>(argc, argv);
    else
        application = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("Cantora"));
    QCoreApplication::setOrganizationName(QStringLiteral("Orvando Technologies"));

    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    // Asked for, the list is the answer and goes to standard output.
    const bool help = args.size() == 1
        && (args.first() == QLatin1StringView("--help") || args.first() == QLatin1StringView("-h")
            || args.first() == QLatin1StringView("help"));
    // "klcli help" prints the list to standard output and exits 0; an unknown name such as "klcli
    // foo" prints it to standard error and exits 2.
    if (args.isEmpty() || !registry().count(args.first())) {
        QTextStream &to = help ? out : err;
        to << "usage: klcli COMMAND [ARGS]\ncommands:\n";
        // std::map iterates in key order, so commands are listed sorted by name.
        for (const auto &[name, cmd] : registry())
            to << "  " << cmd.usage << '\n';
        to << "A relative DIR or FILE is taken from the folder klcli is started in.\n";
        to.flush();
        return help ? 0 : 2;
    }
    const Command &cmd = registry().at(args.takeFirst());
    CliContext ctx { args, out, err, cmd.usage, QDir::currentPath() };
    const int rc = cmd.handler(ctx);
    // QTextStream buffers its output, so the streams are flushed before the exit status is
    // returned.
    out.flush();
    err.flush();
    return rc;
}
