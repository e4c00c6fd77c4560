// klcli usage and klcli print: the usage calculation and the reports, through
// the same classes and writers as the program.
#include "cli/clidataset.h"
#include "cli/clistartup.h"

#include "core/reports/cclireport.h"
#include "core/reports/reportwriters.h"
#include "core/shell/settings.h"

namespace {

// A yyyy-mm-dd option; an absent one gives fallback, a malformed one says so.
bool takeDate(CliContext &ctx, const QString &name, QDate &date)
{
    bool present = false;
    const QString text = ctx.takeOption(name, QString(), &present);
    if (!present)
        return true;
    date = QDate::fromString(text.trimmed(), Qt::ISODate);
    if (!date.isValid()) {
        ctx.fail(QStringLiteral("\"%1\" is not a date: give it as yyyy-mm-dd.").arg(text));
        return false;
    }
    return true;
}

QString isoOrEmpty(const QDate &date) { return date.isValid() ? date.toString(Qt::ISODate) : QString(); }

int usageCommand(CliContext &ctx)
{
    CliDataset dataset(ctx);
    QDate from;
    QDate to;
    if (!takeDate(ctx, QStringLiteral("--from"), from) || !takeDate(ctx, QStringLiteral("--to"), to))
        return 1;
    if (!from.isValid() || !to.isValid() || !ctx.args.isEmpty())
        return ctx.usage();
    if (!dataset.open())
        return 1;
    auto changed = reports::CalculateUsage(dataset.database(), from, to);
    if (!changed)
        return ctx.fail(changed.message());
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

int printCommand(CliContext &ctx)
{
    CliDataset dataset(ctx);
    const QString formatName = ctx.takeOption(QStringLiteral("--format"));
    const QString out = ctx.takeOption(QStringLiteral("--out"));
    QDate begin;
    QDate end;
    if (!takeDate(ctx, QStringLiteral("--begin"), begin) || !takeDate(ctx, QStringLiteral("--end"), end))
        return 1;
    if (ctx.args.size() != 1 || formatName.isEmpty() || out.trimmed().isEmpty())
        return ctx.usage();
    const QString kind = ctx.args.first();
    if (kind != QLatin1StringView("ccli"))
        return ctx.fail(QStringLiteral("Unknown report \"%1\": the reports are ccli.").arg(kind));
    const auto format = reports::FormatFromName(formatName);
    if (!format) {
        return ctx.fail(
            QStringLiteral("Unknown format \"%1\": use pdf, rtf, html, xlsx or txt.").arg(formatName));
    }
    if (!dataset.open())
        return 1;

    Settings::CCLIReport setup = settings().ccliReport;
    if (begin.isValid())
        setup.beginDate = begin;
    if (end.isValid())
        setup.endDate = end;
    auto rows = reports::CCLIReportRows(dataset.database(), setup.beginDate, setup.endDate);
    if (!rows)
        return ctx.fail(rows.message());
    reports::CCLIReportLayout layout(settings().defaultReport, setup, std::move(*rows));
    reports::ReportCanvas canvas;
    canvas.setPaperSize(reports::ReportCanvas::regionalPaperSize());
    auto snapshot = canvas.generate(layout, layout.reportCaption);
    if (!snapshot)
        return ctx.fail(snapshot.message());
    reports::PdfOptions pdf;
    pdf.backgroundImage = settings().pdfOutput.backgroundImage;
    const QString file = ctx.pathFromStart(out.trimmed());
    if (Status written = reports::WriteReport(file, *snapshot, *format, pdf); !written)
        return ctx.fail(written.message());
    return 0;
}

} // namespace

KL_CLI_COMMAND("usage", "usage [--dataset DIR] --from yyyy-mm-dd --to yyyy-mm-dd", usageCommand);
KL_CLI_COMMAND("print",
    "print [--dataset DIR] ccli --format pdf|rtf|html|xlsx|txt --out FILE [--begin yyyy-mm-dd --end "
    "yyyy-mm-dd]",
    printCommand);
