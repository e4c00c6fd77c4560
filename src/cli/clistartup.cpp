/*
 * Holds the start-up and shutdown steps the klcli commands share, plus the CSV record writer.
 * cliStartup pulls --dataset out of the arguments first. It then sets up program values, folders,
 * settings and the log, in that order. Only after that does it lay the given folder over the one
 * the settings loaded. cliInstallProgram comes before a dataset is opened, and cliShutdown ends
 * the run.
 */
#include "cli/clistartup.h"

#include "core/shell/appglobals.h"
#include "core/shell/installlayout.h"
#include "core/shell/log.h"
#include "core/shell/settings.h"
#include "core/storage/datasetmodules.h"

#include <QCoreApplication>
#include <QDir>

Result<QString> cliStartup(CliContext &ctx)
{
    bool given = false;
    // The option is taken before LoadSettings but applied after it, so a folder given on the
    // command line overrides the stored one.
    const QString dataset = ctx.takeOption(QStringLiteral("--dataset"), QString(), &given);
    InitProgramValues(ProgramFolderFor(QCoreApplication::applicationDirPath()));
    InitFolders(QStringLiteral("Cantora"), QStringLiteral("KL.INI"));
    LoadSettings();
    OpenLog();
    if (given) {
        auto folder = DatasetFolderFromArgument(dataset, ctx.startFolder);
        if (!folder) {
            ctx.err << folder.message() << Qt::endl;
            return folder.error();
        }
        appGlobals().currentDataset = *folder;
    }
    return appGlobals().currentDataset;
}

void cliInstallProgram()
{
    InstallDatasetModules();
    // A failing filters module is only logged; the caller is not told.
    if (Status s = CreateFiltersModule(); !s.ok())
        LogError(QStringLiteral("Opening the saved filters"), s.message());
}

void cliShutdown()
{
    FreeFiltersModule();
    CloseLog();
}

void writeCsvRecord(QTextStream &out, const QStringList &fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString &f : fields) {
        // A field holding a comma, quote, CR or LF is wrapped in quotes with each inner quote
        // doubled, so a"b becomes "a""b". Other fields go out as they are.
        if (f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) || f.contains(QLatin1Char('\r'))
            || f.contains(QLatin1Char('\n'))) {
            QString q = f;
            q.replace(QLatin1Char('"'), QLatin1String("\"\""));
            quoted.append(QLatin1Char('"') + q + QLatin1Char('"'));
        } else {
            quoted.append(f);
        }
    }
    out << quoted.join(QLatin1Char(',')) << "\r\n";
}
