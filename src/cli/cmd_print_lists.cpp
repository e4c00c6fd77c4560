// klcli print songreport and teamreport: a list report template stored in
// KL.INI, printed with its saved filter and sort order as the windows print it.
#include "cli/cliprint.h"

#include "core/reports/listreport.h"

namespace {

Result<reports::ReportSnapshot> makeListReport(CliContext &ctx, reports::ListReportKind kind)
{
    if (ctx.args.size() != 1)
        return ShowUsage(ctx);
    return reports::MakeListReport(kind, ctx.args.takeFirst(), reports::ReportCanvas::regionalPaperSize());
}

Result<reports::ReportSnapshot> makeSongReport(CliContext &ctx, CliDataset &)
{
    return makeListReport(ctx, reports::ListReportKind::Songs);
}

Result<reports::ReportSnapshot> makeTeamReport(CliContext &ctx, CliDataset &)
{
    return makeListReport(ctx, reports::ListReportKind::Team);
}

} // namespace

KL_CLI_REPORT("songreport", "songreport TEMPLATE", makeSongReport);
KL_CLI_REPORT("teamreport", "teamreport TEMPLATE", makeTeamReport);
