// klcli usage and klcli print: the usage calculation and the reports, through
// the same classes and writers as the program.
#include "cli/clidataset.h"
#include "cli/cliprint.h"
#include "cli/clistartup.h"

#include "core/reports/cclireport.h"
#include "core/reports/reportwriters.h"
#include "core/shell/settings.h"

#include <map>

namespace {

// A yyyy-mm-dd option; an absent one leaves date as it is, a malformed one
// is the error.
Status takeDate(CliContext &ctx, const QString &name, QDate &date)
{
    bool present = false;
    const QString text = ctx.takeOption(name, QString(), &present);
    if (!present)
        return {};
    // Surrounding spaces are trimmed, and the rest must be an ISO yyyy-mm-dd date; anything else
    // leaves date invalid.
    date = QDate::fromString(text.trimmed(), Qt::ISODate);
    if (!date.isValid())
        return Error(
            Error::Code::Invalid, QStringLiteral("\"%1\" is not a date: give it as yyyy-mm-dd.").arg(text));
    return {};
}

// An invalid date gives an empty CSV field.
QString isoOrEmpty(const QDate &date) { return date.isValid() ? date.toString(Qt::ISODate) : QString(); }

int usageCommand(CliContext &ctx)
{
    CliDataset dataset(ctx);
    QDate from;
    QDate to;
    // Both options are taken before the loop runs, because the braced list is evaluated left to
    // right. The first malformed one is reported.
    for (Status taken :
        { takeDate(ctx, QStringLiteral("--from"), from), takeDate(ctx, QStringLiteral("--to"), to) })
        if (!taken)
            return ctx.fail(taken.message());
    // Both --from and --to are required, and nothing else may be left over.
    if (!from.isValid() || !to.isValid() || !ctx.args.isEmpty())
        return ctx.usage();
    if (!dataset.open())
        return 1;
    auto changed = reports::CalculateUsage(dataset.database(), from, to);
    if (!changed)
        return ctx.fail(changed.message());
    // A header row comes first, then one CSV row per song in the order CalculateUsage returns.
    writeCsvRecord(ctx.out,
        { QStringLiteral("SONGID"), QStringLiteral("TITLE"), QStringLiteral("TIMESUSED"),
            QStringLiteral("INTRODUCED"), QStringLiteral("LASTUSED") });
    for (const reports::SongUsage &song : *changed) {
        writeCsvRecord(ctx.out,
            { QString::number(song.songId), song.title, QString::number(song.timesUsed),
                isoOrEmpty(song.introduced), isoOrEmpty(song.lastUsed) });
    }
    return 0;
}

Result<reports::ReportSnapshot> makeCcliReport(CliContext &ctx, CliDataset &dataset)
{
    // This is a copy of the settings, so --begin and --end affect only this run. An option that is
    // not given keeps the saved date.
    Settings::CCLIReport setup = settings().ccliReport;
    for (Status taken : { takeDate(ctx, QStringLiteral("--begin"), setup.beginDate),
             takeDate(ctx, QStringLiteral("--end"), setup.endDate) })
        if (!taken)
            return taken.error();
    if (!ctx.args.isEmpty())
        return ShowUsage(ctx);
    auto rows = reports::CCLIReportRows(dataset.database(), setup.beginDate, setup.endDate);
    if (!rows)
        return rows.error();
    reports::CCLIReportLayout layout(settings().defaultReport, setup, std::move(*rows));
    reports::ReportCanvas canvas;
    canvas.setPaperSize(reports::ReportCanvas::regionalPaperSize());
    return canvas.generate(layout, layout.reportCaption);
}

// The function-local static exists as soon as the first registrar calls this, whatever file it
// sits in. std::map keeps the names sorted, so the usage text and the name list come out
// alphabetical.
std::map<QString, std::pair<QString, CliReportMaker>> &reportRegistry()
{
    static std::map<QString, std::pair<QString, CliReportMaker>> reports;
    return reports;
}

int printCommand(CliContext &ctx)
{
    QStringList kinds;
    for (const auto &[name, report] : reportRegistry())
        kinds << report.first;
    // The usage text is assembled from the usage strings of the registered reports.
    ctx.usageText = QStringLiteral("print [--dataset DIR] %1 --format pdf|rtf|html|xlsx|txt --out FILE")
                        .arg(kinds.join(QStringLiteral(" | ")));
    CliDataset dataset(ctx);
    const QString formatName = ctx.takeOption(QStringLiteral("--format"));
    const QString out = ctx.takeOption(QStringLiteral("--out"));
    // An --out that is only spaces counts as missing.
    if (ctx.args.isEmpty() || formatName.isEmpty() || out.trimmed().isEmpty())
        return ctx.usage();
    const QString kind = ctx.args.takeFirst();
    const auto report = reportRegistry().find(kind);
    if (report == reportRegistry().end()) {
        QStringList names;
        for (const auto &[name, r] : reportRegistry())
            names << name;
        return ctx.fail(QStringLiteral("Unknown report \"%1\": the reports are %2.")
                            .arg(kind, names.join(QStringLiteral(", "))));
    }
    const auto format = reports::FormatFromName(formatName);
    if (!format) {
        return ctx.fail(
            QStringLiteral("Unknown format \"%1\": use pdf, rtf, html, xlsx or txt.").arg(formatName));
    }
    if (!dataset.open())
        return 1;
    auto snapshot = report->second.second(ctx, dataset);
    // An error with an empty message is the one ShowUsage returns after printing the usage, so the
    // command exits with 2 without a second message.
    if (!snapshot)
        return snapshot.message().isEmpty() ? 2 : ctx.fail(snapshot.message());
    reports::PdfOptions pdf;
    pdf.backgroundImage = settings().pdfOutput.backgroundImage;
    const QString file = ctx.pathFromStart(out.trimmed());
    if (Status written = reports::WriteReport(file, *snapshot, *format, pdf); !written)
        return ctx.fail(written.message());
    return 0;
}

} // namespace

KL_CLI_COMMAND("usage", "usage [--dataset DIR] --from yyyy-mm-dd --to yyyy-mm-dd", usageCommand);
KL_CLI_COMMAND(
    "print", "print [--dataset DIR] REPORT --format pdf|rtf|html|xlsx|txt --out FILE", printCommand);
KL_CLI_REPORT("ccli", "ccli [--begin yyyy-mm-dd --end yyyy-mm-dd]", makeCcliReport);

CliReportRegistrar::CliReportRegistrar(const char *name, const char *usage, CliReportMaker maker)
{
    // A second registration under the same name replaces the first one.
    reportRegistry()[QString::fromUtf8(name)] = { QString::fromUtf8(usage), maker };
}

Error ShowUsage(CliContext &ctx)
{
    ctx.usage();
    // The empty text marks the usage case for printCommand.
    return Error(Error::Code::Invalid, QString());
}

Result<qint64> TakeIdentifier(CliContext &ctx, const QString &what)
{
    // Anything other than exactly one remaining argument shows the usage.
    if (ctx.args.size() != 1)
        return ShowUsage(ctx);
    bool ok = false;
    const qint64 id = ctx.args.takeFirst().toLongLong(&ok);
    if (!ok)
        return Error(Error::Code::Invalid, QStringLiteral("The %1 must be a number.").arg(what));
    return id;
}
