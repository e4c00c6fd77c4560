#pragma once

#include "cli/clidataset.h"

#include "core/reports/reportsnapshot.h"
#include "engine/result.h"

// The reports klcli print makes. Each report registers itself with
// KL_CLI_REPORT in its own file; klcli print takes the format and the output
// file, opens the dataset, has the report make its pages from the arguments
// left after its name and writes them. A report that fails (an unknown
// identifier, say) returns the message; nothing is written then. An error
// with an empty message has been said on err already (usage, say).
using CliReportMaker = Result<reports::ReportSnapshot> (*)(CliContext &ctx, CliDataset &dataset);

struct CliReportRegistrar
{
    // usage: the report's name and its arguments, as the usage line shows them.
    CliReportRegistrar(const char *name, const char *usage, CliReportMaker maker);
};

#define KL_CLI_REPORT(name, usage, maker)                                                                    \
    static const CliReportRegistrar KL_CLI_CONCAT(kl_cli_report_, __LINE__)(name, usage, maker)

// The single identifier argument of a report ("songsheet SETID"): false, said
// on err, when it is missing, extra arguments follow or it is not a number.
bool TakeIdentifier(CliContext &ctx, const QString &what, qint64 &id);
