#pragma once

#include "cli/clidataset.h"

#include "core/reports/reportsnapshot.h"
#include "engine/result.h"

// The reports klcli print makes. Each report registers itself with
// KL_CLI_REPORT in its own file; klcli print takes the format and the output
// file, opens the dataset, has the report make its pages from the arguments
// left after its name and writes them. A report that fails (an unknown
// identifier, say) returns the message; nothing is written then.
using CliReportMaker = Result<reports::ReportSnapshot> (*)(CliContext &ctx, CliDataset &dataset);

struct CliReportRegistrar
{
    // usage: the report's name and its arguments, as the usage line shows them.
    CliReportRegistrar(const char *name, const char *usage, CliReportMaker maker);
};

#define KL_CLI_REPORT(name, usage, maker)                                                                    \
    static const CliReportRegistrar KL_CLI_CONCAT(kl_cli_report_, __LINE__)(name, usage, maker)

// Prints the usage line; the error a report returns then (klcli exits 2).
Error ShowUsage(CliContext &ctx);

// The single identifier argument of a report ("songsheet SETID"): the usage
// when it is missing or extra arguments follow, an error when it is not a
// number.
Result<qint64> TakeIdentifier(CliContext &ctx, const QString &what);
