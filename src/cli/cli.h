#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// klcli's command registry. Each command lives in its own file and registers
// itself with KL_CLI_COMMAND; main() dispatches on the first argument.
struct CliContext
{
    QStringList args; // the arguments after the command name
    QTextStream &out; // standard output: only what the command defines
    QTextStream &err; // standard error: messages in the program's words

    // Removes "--name VALUE" (or "--name=VALUE") from args and returns VALUE;
    // returns fallback when absent. Sets *present when given.
    QString takeOption(const QString &name, const QString &fallback = QString(), bool *present = nullptr);
    // Removes a flag "--name" from args; true when it was there.
    bool takeFlag(const QString &name);
    // Prints "usage: klcli <usage>" on err and returns 2.
    int usage() const;
    // Prints message on err and returns 1, the exit code of a failed command.
    int fail(const QString &message) const;
    QString usageText;
    // The folder klcli was started in. Start-up makes the program folder the
    // current one and opening a dataset its folder, so every relative path on
    // the command line is taken from here, by pathFromStart.
    QString startFolder;
    // A file or folder named on the command line, taken from startFolder.
    QString pathFromStart(const QString &path) const;
};

using CliHandler = int (*)(CliContext &);

struct CliRegistrar
{
    CliRegistrar(const char *name, const char *usage, CliHandler handler);
};

#define KL_CLI_CONCAT2(a, b) a##b
#define KL_CLI_CONCAT(a, b) KL_CLI_CONCAT2(a, b)
#define KL_CLI_COMMAND(name, usage, handler)                                                                 \
    static const CliRegistrar KL_CLI_CONCAT(kl_cli_registrar_, __LINE__)(name, usage, handler)
