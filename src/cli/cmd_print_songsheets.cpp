// klcli print songbook and print songsheet SETID: the song sheets, through
// the same layout as the program.
#include "cli/clidataset.h"
#include "cli/cliprint.h"

#include "core/reports/songsheet.h"
#include "core/shell/settings.h"

namespace {

// A layout error is passed on unchanged. Otherwise the Result and the unique_ptr are both
// dereferenced, and the layout's own caption becomes the report caption.
Result<reports::ReportSnapshot> generate(Result<std::unique_ptr<reports::SongSheetLayout>> layout)
{
    if (!layout)
        return layout.error();
    reports::ReportCanvas canvas;
    canvas.setPaperSize(reports::ReportCanvas::regionalPaperSize());
    return canvas.generate(**layout, (*layout)->reportCaption);
}

Result<reports::ReportSnapshot> makeSongbook(CliContext &ctx, CliDataset &dataset)
{
    // The songbook takes no arguments.
    if (!ctx.args.isEmpty())
        return ShowUsage(ctx);
    return generate(reports::MakeSongbookLayout(dataset.database(), settings()));
}

Result<reports::ReportSnapshot> makeSetSongSheet(CliContext &ctx, CliDataset &dataset)
{
    // "set number" appears in the error text, which gives "The set number must be a number."
    const Result<qint64> setId = TakeIdentifier(ctx, QStringLiteral("set number"));
    if (!setId)
        return setId.error();
    return generate(reports::MakeSetSongSheetLayout(dataset.database(), *setId, settings()));
}

} // namespace

KL_CLI_REPORT("songbook", "songbook", makeSongbook);
KL_CLI_REPORT("songsheet", "songsheet SETID", makeSetSongSheet);
