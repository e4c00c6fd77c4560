// klcli commands over lyric texts: transposition and the presentation's
// screens. Both read a text from FILE or standard input.
#include "cli/cli.h"

#include "core/exchange/textencoding.h"
#include "core/songs/notation.h"
#include "core/songs/transpose.h"

#include <QFile>

#include <cstdio>

namespace {

// Reads a named file, or standard input when the path is empty or '-'. The bytes pass the same
// size limit as song files and are then decoded into text.
Result<QString> readInput(const CliContext &ctx, const QString &path)
{
    QFile file;
    bool opened = false;
    if (path.isEmpty() || path == QLatin1StringView("-")) {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(ctx.pathFromStart(path));
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened)
        return Error(
            Error::Code::File, QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    // Later messages from the size limit use this name, so standard input is called that rather
    // than '-'.
    const QString name
        = path.isEmpty() || path == QLatin1StringView("-") ? QStringLiteral("standard input") : path;
    auto bytes = readAllLimited(file, name, MaxSongFileBytes);
    if (!bytes)
        return bytes.error();
    return decodeText(*bytes);
}

// Left-over options or more than one file are usage errors, not file names.
bool onlyFileArgument(const CliContext &ctx)
{
    // More than one argument fails. One argument passes when it is '-' or does not start with --,
    // so a misspelt option such as --fromm is a usage error, not a file name.
    if (ctx.args.size() > 1)
        return false;
    return ctx.args.isEmpty() || ctx.args.first() == QLatin1StringView("-")
        || !ctx.args.first().startsWith(QLatin1StringView("--"));
}

void printLines(QTextStream &out, const QStringList &lines)
{
    for (const QString &line : lines)
        out << line << '\n';
}

int runTranspose(CliContext &ctx)
{
    bool hasFrom = false;
    bool hasTo = false;
    const QString from = ctx.takeOption(QStringLiteral("--from"), QString(), &hasFrom);
    const QString to = ctx.takeOption(QStringLiteral("--to"), QString(), &hasTo);
    const bool hChord = ctx.takeFlag(QStringLiteral("--hchord"));
    if (!hasFrom || !hasTo || !onlyFileArgument(ctx))
        return ctx.usage();
    // value(0) gives an empty path when no file is named, which readInput reads from standard
    // input.
    const Result<QString> text = readInput(ctx, ctx.args.value(0));
    if (!text) {
        ctx.err << text.message() << Qt::endl;
        return 1;
    }
    QStringList lines = splitLines(*text);
    // The lines are transposed in place. On failure the core's message goes to err and nothing is
    // printed on out.
    if (const Status done = TransposeLines(lines, from, to, hChord); !done) {
        ctx.err << done.message() << Qt::endl;
        return 1;
    }
    printLines(ctx.out, lines);
    return 0;
}

int runScreens(CliContext &ctx)
{
    const QString roadmap = ctx.takeOption(QStringLiteral("--roadmap"));
    if (!onlyFileArgument(ctx))
        return ctx.usage();
    const Result<QString> text = readInput(ctx, ctx.args.value(0));
    if (!text) {
        ctx.err << text.message() << Qt::endl;
        return 1;
    }
    const PresentationText screens = preparePresentationText(splitLines(*text), roadmap);
    // Each screen is printed under its entry from order in brackets, followed by that screen's
    // lines.
    for (int p = 0; p < screens.order.size(); ++p) {
        ctx.out << '[' << screens.order.at(p) << "]\n";
        printLines(ctx.out, presentationScreenLines(screens, p));
    }
    return 0;
}

} // namespace

// The transpose and screens commands need no dataset and never call cliStartup.
KL_CLI_COMMAND("transpose", "transpose --from KEY --to KEY [--hchord] [FILE]", runTranspose);
KL_CLI_COMMAND("screens", "screens [--roadmap TEXT] [FILE]", runScreens);
