// klcli import-csv, export-csv, import-crd and export-crd: songs to and from
// delimited text and chord files, by the same core steps as the windows.
#include "cli/clidataset.h"

#include "core/exchange/chordfile.h"
#include "core/exchange/crdimport.h"
#include "core/exchange/songexport.h"
#include "core/exchange/songimport.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"

namespace {

// Every command here works on the songs module the opening creates.
bool openSongs(CliDataset &dataset) { return dataset.open() && dmSongs(); }

int importCsvCommand(CliContext &ctx)
{
    const bool firstLineNames = ctx.takeFlag(QStringLiteral("--first-line-names"));
    const bool mapAll = ctx.takeFlag(QStringLiteral("--map-all"));
    QStringList maps;
    for (bool present = true; present;) {
        const QString m = ctx.takeOption(QStringLiteral("--map"), QString(), &present);
        if (present)
            maps.append(m);
    }
    bool rulePresent = false;
    const QString rule
        = ctx.takeOption(QStringLiteral("--duplicates"), QStringLiteral("replace"), &rulePresent);
    DuplicateRule duplicates = DuplicateRule::Replace;
    if (rule == QLatin1StringView("allow"))
        duplicates = DuplicateRule::Allow;
    else if (rule == QLatin1StringView("skip"))
        duplicates = DuplicateRule::Skip;
    else if (rule != QLatin1StringView("replace"))
        return ctx.usage();
    if (mapAll && !maps.isEmpty())
        return ctx.usage();

    CliDataset dataset(ctx);
    if (!openSongs(dataset))
        return 1;
    if (ctx.args.size() != 1)
        return ctx.usage();

    auto songs = dmSongs()->NewSongsTable();
    if (!songs)
        return ctx.fail(songs.message());
    SongImport session;
    session.setSongColumns(**songs);
    songs->reset();
    session.setFileName(ctx.pathFromStart(ctx.args.first()));
    session.setFirstLineHasNames(firstLineNames);
    session.setDuplicates(duplicates);
    if (Status s = session.enterMapping(); !s.ok())
        return ctx.fail(s.message());
    if (mapAll)
        session.mapAll();
    for (const QString &m : std::as_const(maps)) {
        const qsizetype eq = m.lastIndexOf(QLatin1Char('='));
        if (eq <= 0 || !session.mapByName(m.left(eq), m.mid(eq + 1)))
            return ctx.fail(
                QStringLiteral("Cannot map %1: the file has no such field or the songs table no such column")
                    .arg(m));
    }
    // Read and stored as the file is read: a file of any size fits.
    auto summary = session.importFile(*dmSongs());
    if (!summary)
        return ctx.fail(summary.message());
    ctx.out << QStringLiteral("%1 imported, %2 replaced, %3 skipped")
                   .arg(summary->imported)
                   .arg(summary->replaced)
                   .arg(summary->skipped)
            << "\n";
    return 0;
}

int exportCsvCommand(CliContext &ctx)
{
    const QString filterText = ctx.takeOption(QStringLiteral("--filter"));
    CliDataset dataset(ctx);
    if (!openSongs(dataset))
        return 1;
    if (ctx.args.size() != 1)
        return ctx.usage();
    auto songs = dmSongs()->NewSongsTable();
    if (!songs)
        return ctx.fail(songs.message());
    auto condition = FilterConditionFromText(filterText, SongFilterFields(**songs));
    if (!condition)
        return ctx.fail(condition.message());
    auto expression = condition->toExpression(SongFilterFields(**songs));
    if (!expression)
        return ctx.fail(expression.message());
    auto written = ExportSongs(**songs, ctx.pathFromStart(ctx.args.first()), *expression);
    if (!written)
        return ctx.fail(written.message());
    ctx.out << "Export completed"
            << "\n";
    return 0;
}

int importCrdCommand(CliContext &ctx)
{
    CliDataset dataset(ctx);
    if (!openSongs(dataset))
        return 1;
    if (ctx.args.isEmpty())
        return ctx.usage();
    for (const QString &file : std::as_const(ctx.args)) {
        auto song = ChordFile::read(ctx.pathFromStart(file));
        if (!song)
            return ctx.fail(song.message());
        auto id = ImportChordFileSong(*dmSongs(), *song);
        if (!id)
            return ctx.fail(id.message());
        ctx.out << *id << "\n";
    }
    return 0;
}

int exportCrdCommand(CliContext &ctx)
{
    CliDataset dataset(ctx);
    if (!openSongs(dataset))
        return 1;
    bool number = false;
    const qint64 id = ctx.args.value(0).toLongLong(&number);
    if (ctx.args.size() != 2 || !number)
        return ctx.usage();
    if (Status s = ExportChordFileSong(*dmSongs(), id, ctx.pathFromStart(ctx.args[1])); !s.ok())
        return ctx.fail(s.message());
    return 0;
}

} // namespace

KL_CLI_COMMAND("import-csv",
    "import-csv [--dataset DIR] FILE [--first-line-names] [--map-all | --map SOURCE=COLUMN ...] "
    "[--duplicates replace|allow|skip]",
    importCsvCommand);
KL_CLI_COMMAND("export-csv", "export-csv [--dataset DIR] FILE [--filter EXPRESSION]", exportCsvCommand);
KL_CLI_COMMAND("import-crd", "import-crd [--dataset DIR] FILE ...", importCrdCommand);
KL_CLI_COMMAND("export-crd", "export-crd [--dataset DIR] SONGID FILE", exportCrdCommand);
