#include "cli/cliprint.h"

#include "core/reports/setlist.h"
#include "core/shell/settings.h"

namespace {

Result<reports::ReportSnapshot> makeSetList(CliContext &ctx, CliDataset &dataset)
{
    qint64 setId = 0;
    if (!TakeIdentifier(ctx, QStringLiteral("SETID"), setId))
        return Error(Error::Code::Invalid, QString());
    return reports::MakeSetList(
        dataset.database(), setId, settings().setList, reports::ReportCanvas::regionalPaperSize());
}

} // namespace

KL_CLI_REPORT("setlist", "setlist SETID", makeSetList);
