// klcli set-items: a set's items in their order, as the Set Manager shows them.
#include "cli/clistartup.h"

#include "core/sets/setitems.h"
#include "core/shell/appglobals.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"

namespace {

int setItemsCommand(CliContext &ctx)
{
    cliStartup(ctx);
    bool number = false;
    const qint64 setId = ctx.args.size() == 1 ? ctx.args.first().toLongLong(&number) : 0;
    if (!number) {
        cliShutdown();
        return ctx.usage();
    }
    cliInstallProgram();
    if (appGlobals().currentDataset.isEmpty()) {
        ctx.err << "No dataset folder is set" << Qt::endl;
        cliShutdown();
        return 1;
    }
    TdmDatabase database;
    int code = 1;
    if (OpenDataset().ok()) {
        engine::Database &db = *database.connection();
        auto exists = db.query(QStringLiteral("SELECT SETID FROM KLSets WHERE SETID=:SetID"), {{QStringLiteral("SetID"), setId}});
        auto items = exists && !exists->isEmpty() ? LoadSetItems(db, setId) : Result<SetItems>(SetItems());
        if (!exists) {
            ctx.err << exists.message() << Qt::endl;
        } else if (exists->isEmpty()) {
            ctx.err << QStringLiteral("No record %1 in KLSets").arg(setId) << Qt::endl;
        } else if (!items) {
            ctx.err << items.message() << Qt::endl;
        } else {
            writeCsvRecord(ctx.out, {QStringLiteral("LISTPOS"), QStringLiteral("SONGID"), QStringLiteral("TITLE"),
                                     QStringLiteral("PRIKEY"), QStringLiteral("SINGLE"), QStringLiteral("PROJECTION"),
                                     QStringLiteral("PRINT"), QStringLiteral("ARRANGE"), QStringLiteral("RECORDING")});
            for (const SongData &d : std::as_const(items->songs.rows))
                writeCsvRecord(ctx.out, {QString::number(static_cast<qint64>(d.order)), QString::number(d.songId), d.title,
                                         d.priKey, QString::number(d.single), QString::number(d.projection),
                                         QString::number(d.print), QString::number(d.arrangement),
                                         QString::number(d.recording)});
            code = 0;
        }
        CloseDataset();
    }
    cliShutdown();
    return code;
}

} // namespace

KL_CLI_COMMAND("set-items", "set-items [--dataset DIR] SETID", setItemsCommand);
