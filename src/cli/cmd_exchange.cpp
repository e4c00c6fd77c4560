// klcli import-csv, export-csv, import-crd, export-crd, import and export:
// songs to and from delimited text, chord files and the song files of other
// programs, by the same core steps as the windows.
#include "cli/clidataset.h"

#include "core/exchange/chordfile.h"
#include "core/exchange/crdimport.h"
#include "core/exchange/songexport.h"
#include "core/exchange/songfileexport.h"
#include "core/exchange/songfileimport.h"
#include "core/exchange/songimport.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"

#include <QDir>

namespace {

// Every command here works on the songs module the opening creates.
bool openSongs(CliDataset &dataset) { return dataset.open() && dmSongs(); }

// --duplicates replace|allow|skip (replace when absent); false for any other word.
bool takeDuplicateRule(CliContext &ctx, DuplicateRule &rule)
{
    // An absent option means replace. A word not in the table leaves rule as it was and returns
    // false, which callers turn into a usage error.
    const QString word = ctx.takeOption(QStringLiteral("--duplicates"), QStringLiteral("replace"));
    const std::pair<const char *, DuplicateRule> rules[] = { { "replace", DuplicateRule::Replace },
        { "allow", DuplicateRule::Allow }, { "skip", DuplicateRule::Skip } };
    for (const auto &[name, value] : rules)
        if (word == QLatin1StringView(name)) {
            rule = value;
            return true;
        }
    return false;
}

// The songs of the filter text (every song when empty) through a new songs
// table object: the table and its filter expression.
struct FilteredSongs
{
    std::unique_ptr<engine::Table> table;
    QString expression;
};

// Each step can fail and passes its error up: making the table, reading the filter text against
// the song filter fields, then turning the condition into an expression.
Result<FilteredSongs> filteredSongs(const QString &filterText)
{
    auto songs = dmSongs()->NewSongsTable();
    if (!songs)
        return songs.error();
    auto condition = FilterConditionFromText(filterText, SongFilterFields(**songs));
    if (!condition)
        return condition.error();
    auto expression = condition->toExpression(SongFilterFields(**songs));
    if (!expression)
        return expression.error();
    // The table is moved into the result, so the caller owns it together with the expression built
    // against its fields.
    return FilteredSongs { std::move(*songs), *expression };
}

int importCsvCommand(CliContext &ctx)
{
    // All options are taken before CliDataset starts the core. Once cliStartup has removed
    // --dataset, only the file name should be left in args.
    const bool firstLineNames = ctx.takeFlag(QStringLiteral("--first-line-names"));
    const bool mapAll = ctx.takeFlag(QStringLiteral("--map-all"));
    QStringList maps;
    // --map may repeat. Each pass takes one occurrence until takeOption reports none left.
    for (bool present = true; present;) {
        const QString m = ctx.takeOption(QStringLiteral("--map"), QString(), &present);
        if (present)
            maps.append(m);
    }
    DuplicateRule duplicates = DuplicateRule::Replace;
    if (!takeDuplicateRule(ctx, duplicates))
        return ctx.usage();
    // --map-all and --map exclude each other.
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
    // The table object only lends its columns to the session and is freed right after with reset.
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
        // The last '=' splits SOURCE from COLUMN, so a=b=TITLE maps field a=b to column TITLE. A
        // missing '=' (index -1) or one at the start (index 0) is refused.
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
    // Prints the core's one-line summary of the import.
    ctx.out << ImportSummaryText(*summary) << "\n";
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
    auto songs = filteredSongs(filterText);
    if (!songs)
        return ctx.fail(songs.message());
    // The table and expression come from the same filteredSongs call, so the expression is used
    // with the table it was built for.
    auto written = ExportSongs(*songs->table, ctx.pathFromStart(ctx.args.first()), songs->expression);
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
    // Files are handled one at a time, printing each returned song id. The first file that fails
    // to read or import stops the command after the ids of earlier files have been printed.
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
    // value(0) gives an empty string when no arguments are left, which fails the number test. A
    // missing id is therefore a usage error, like a wrong count.
    const qint64 id = ctx.args.value(0).toLongLong(&number);
    if (ctx.args.size() != 2 || !number)
        return ctx.usage();
    if (Status s = ExportChordFileSong(*dmSongs(), id, ctx.pathFromStart(ctx.args[1])); !s.ok())
        return ctx.fail(s.message());
    return 0;
}

std::optional<SongFileFormat> takeFormat(CliContext &ctx)
{
    // A missing or unknown --format gives an empty optional, which both callers turn into a usage
    // error.
    return SongFileFormatNamed(ctx.takeOption(QStringLiteral("--format")));
}

int importCommand(CliContext &ctx)
{
    const auto format = takeFormat(ctx);
    DuplicateRule duplicates = DuplicateRule::Replace;
    const bool rulesKnown = takeDuplicateRule(ctx, duplicates);
    // Only allow (the default) and skip are accepted. With allow, near duplicates are still
    // reported on err but kept.
    const QString nearRule = ctx.takeOption(QStringLiteral("--near-duplicates"), QStringLiteral("allow"));
    const bool skipNear = nearRule == QLatin1StringView("skip");
    if (!format || !rulesKnown || (!skipNear && nearRule != QLatin1StringView("allow")))
        return ctx.usage();
    CliDataset dataset(ctx);
    if (!openSongs(dataset))
        return 1;
    if (ctx.args.isEmpty())
        return ctx.usage();

    auto songs = dmSongs()->NewSongsTable();
    if (!songs)
        return ctx.fail(songs.message());
    SongFileImport session;
    session.setSongColumns(**songs);
    songs->reset();
    session.setFormat(*format);
    QStringList paths;
    for (const QString &arg : std::as_const(ctx.args))
        paths.append(ctx.pathFromStart(arg));
    // Refused files are listed on err but do not stop the import. They only turn the exit code to
    // 1 at the end.
    session.load(paths);
    for (const RefusedSongFile &refused : session.refused())
        ctx.err << refused.message << "\n";

    // Matches are reported against stored songs and within the import itself. A songId of 0 marks
    // a match with another song of this import.
    auto near = session.nearDuplicates(*dmSongs()->connection());
    if (!near)
        return ctx.fail(near.message());
    QList<int> leftOut;
    const int titleColumn = session.temporary().columnIndex(QStringLiteral("TITLE"));
    for (const NearDuplicate &d : std::as_const(*near)) {
        // d.row indexes the session's temporary rows, so the title shown is the incoming song's.
        const QString title = session.temporary().rows[d.row].value(titleColumn).toString();
        const QString like = d.songId != 0 ? QStringLiteral("song %1 \"%2\"").arg(d.songId).arg(d.otherTitle)
                                           : QStringLiteral("\"%1\" of this import").arg(d.otherTitle);
        const QString why = d.reason == NearDuplicate::Reason::Title ? QStringLiteral("title")
                                                                     : QStringLiteral("first line");
        ctx.err << QStringLiteral("%1: \"%2\" looks like %3 (same %4)%5")
                       .arg(QDir::toNativeSeparators(session.rowFile(d.row)), title, like, why,
                           skipNear ? QStringLiteral(", left out") : QString())
                << "\n";
        leftOut.append(d.row);
    }
    // Every reported row is collected, but rows are removed only with skip, after all of them have
    // been listed.
    if (skipNear)
        session.removeRows(leftOut);

    // The duplicate rule is applied here, as the session stores into the songs and chords modules.
    auto summary = session.store(*dmSongs(), dmChords(), duplicates);
    if (!summary)
        return ctx.fail(summary.message());
    // Entries of 0 in songIds are not printed, so only nonzero ids appear, one per line.
    for (qsizetype r = 0; r < summary->songIds.size(); ++r)
        if (summary->songIds[r] != 0)
            ctx.out << summary->songIds[r] << "\n";
    ctx.out << ImportSummaryText(*summary)
            << QStringLiteral(", %1 files refused").arg(session.refused().size()) << "\n";
    // The summary line adds the count of refused files; any refusal makes the exit code 1.
    return session.refused().isEmpty() ? 0 : 1;
}

int exportCommand(CliContext &ctx)
{
    const auto format = takeFormat(ctx);
    const QString filterText = ctx.takeOption(QStringLiteral("--filter"));
    const QString out = ctx.takeOption(QStringLiteral("--out"));
    const bool oneFile = ctx.takeFlag(QStringLiteral("--one-file"));
    // --out is required in both forms; --one-file is what makes it a single file rather than a
    // folder.
    if (!format || out.isEmpty())
        return ctx.usage();
    CliDataset dataset(ctx);
    if (!openSongs(dataset))
        return 1;
    if (!ctx.args.isEmpty())
        return ctx.usage();
    auto songs = filteredSongs(filterText);
    if (!songs)
        return ctx.fail(songs.message());
    auto written
        = ExportSongFiles(*songs->table, songs->expression, *format, ctx.pathFromStart(out), oneFile);
    if (!written)
        return ctx.fail(written.message());
    // Each file written is printed, then the number of songs exported.
    for (const QString &file : std::as_const(written->files))
        ctx.out << QDir::toNativeSeparators(file) << "\n";
    ctx.out << QStringLiteral("%1 songs exported").arg(written->songs) << "\n";
    return 0;
}

} // namespace

// The import-csv usage string is split across literals, which the compiler joins into one line.
KL_CLI_COMMAND("import-csv",
    "import-csv [--dataset DIR] FILE [--first-line-names] [--map-all | --map SOURCE=COLUMN ...] "
    "[--duplicates replace|allow|skip]",
    importCsvCommand);
KL_CLI_COMMAND("export-csv", "export-csv [--dataset DIR] FILE [--filter EXPRESSION]", exportCsvCommand);
KL_CLI_COMMAND("import-crd", "import-crd [--dataset DIR] FILE ...", importCrdCommand);
KL_CLI_COMMAND("export-crd", "export-crd [--dataset DIR] SONGID FILE", exportCrdCommand);
KL_CLI_COMMAND("import",
    "import [--dataset DIR] --format crd|chordpro|openlyrics|opensong|songselect FILE|FOLDER ... "
    "[--duplicates replace|allow|skip] [--near-duplicates allow|skip]",
    importCommand);
KL_CLI_COMMAND("export",
    "export [--dataset DIR] --format chordpro|openlyrics|opensong|songselect [--filter EXPRESSION] "
    "--out DIR | --one-file --out FILE",
    exportCommand);
