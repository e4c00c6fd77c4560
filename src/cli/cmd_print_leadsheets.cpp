// klcli print leadsheet(s) and overhead(s): one song, or every song of a set
// in its item's key, through the same layouts as the program.
#include "cli/clidataset.h"
#include "cli/cliprint.h"

#include "core/reports/leadsheet.h"
#include "core/reports/overhead.h"
#include "core/shell/settings.h"

#include <memory>

namespace {

using SongsLoader = Result<std::vector<reports::PrintSong>> (*)(engine::Database &db, qint64 id);

// Wraps the single song in a one-element vector so that both loaders share the SongsLoader
// signature.
Result<std::vector<reports::PrintSong>> oneSong(engine::Database &db, qint64 songId)
{
    auto song = reports::LoadPrintSong(db, songId);
    if (!song)
        return song.error();
    return std::vector<reports::PrintSong> { std::move(*song) };
}

Result<std::vector<reports::PrintSong>> setSongs(engine::Database &db, qint64 setId)
{
    // The songs of the set, loaded with the general useHChord setting.
    return reports::LoadSetPrintSongs(db, setId, settings().general.useHChord);
}

// Overhead picks the layout at compile time. what names the identifier in the "must be a number"
// message, and load turns the identifier into songs.
template <bool Overhead>
Result<reports::ReportSnapshot> makeSongPrint(
    CliContext &ctx, CliDataset &dataset, const QString &what, SongsLoader load)
{
    // Requires exactly one argument, and it must be numeric.
    const Result<qint64> id = TakeIdentifier(ctx, what);
    if (!id)
        return id.error();
    auto songs = load(dataset.database(), *id);
    if (!songs)
        return songs.error();
    // The songs are moved into the layout, which owns them for the rest of this call.
    std::unique_ptr<reports::ReportLayout> layout;
    if constexpr (Overhead)
        layout = std::make_unique<reports::OverheadLayout>(
            settings().overheads, settings().general, std::move(*songs));
    else
        layout = std::make_unique<reports::LeadSheetLayout>(
            settings().leadSheets, settings().general, std::move(*songs));
    reports::ReportCanvas canvas;
    canvas.setPaperSize(reports::ReportCanvas::regionalPaperSize());
    // The caption is "Overhead" or "Lead Sheet", following the template argument.
    return canvas.generate(*layout, Overhead ? QStringLiteral("Overhead") : QStringLiteral("Lead Sheet"));
}

// The four makers differ only in layout kind and loader: SONGID loads one song, SETID loads every
// song of a set.
Result<reports::ReportSnapshot> makeLeadSheet(CliContext &ctx, CliDataset &dataset)
{
    return makeSongPrint<false>(ctx, dataset, QStringLiteral("SONGID"), oneSong);
}

Result<reports::ReportSnapshot> makeLeadSheets(CliContext &ctx, CliDataset &dataset)
{
    return makeSongPrint<false>(ctx, dataset, QStringLiteral("SETID"), setSongs);
}

Result<reports::ReportSnapshot> makeOverhead(CliContext &ctx, CliDataset &dataset)
{
    return makeSongPrint<true>(ctx, dataset, QStringLiteral("SONGID"), oneSong);
}

Result<reports::ReportSnapshot> makeOverheads(CliContext &ctx, CliDataset &dataset)
{
    return makeSongPrint<true>(ctx, dataset, QStringLiteral("SETID"), setSongs);
}

} // namespace

KL_CLI_REPORT("leadsheet", "leadsheet SONGID", makeLeadSheet);
KL_CLI_REPORT("leadsheets", "leadsheets SETID", makeLeadSheets);
KL_CLI_REPORT("overhead", "overhead SONGID", makeOverhead);
KL_CLI_REPORT("overheads", "overheads SETID", makeOverheads);
