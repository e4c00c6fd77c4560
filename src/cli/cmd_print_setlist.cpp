/*
 * Prints a set list: the only argument is the set number, and the report is built from the setList
 * settings on the regional paper size.
 */
#include "cli/cliprint.h"

#include "core/reports/setlist.h"
#include "core/shell/settings.h"

namespace {

Result<reports::ReportSnapshot> makeSetList(CliContext &ctx, CliDataset &dataset)
{
    const Result<qint64> setId = TakeIdentifier(ctx, QStringLiteral("SETID"));
    if (!setId)
        return setId.error();
    return reports::MakeSetList(
        dataset.database(), *setId, settings().setList, reports::ReportCanvas::regionalPaperSize());
}

} // namespace

KL_CLI_REPORT("setlist", "setlist SETID", makeSetList);
