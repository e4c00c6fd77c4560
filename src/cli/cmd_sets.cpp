// klcli set-items: a set's items in their order, as the Set Manager shows them.
#include "cli/clidataset.h"
#include "cli/clistartup.h"

#include "core/sets/setitems.h"

namespace {

int setItemsCommand(CliContext &ctx)
{
    CliDataset dataset(ctx);
    bool number = false;
    // number becomes true only when there is exactly one argument and it parses, so no argument,
    // two arguments or a non-number all show the usage.
    const qint64 setId = ctx.args.size() == 1 ? ctx.args.first().toLongLong(&number) : 0;
    if (!number)
        return ctx.usage();
    if (!dataset.open())
        return 1;
    // An unknown set ends with status 1; the message, if any, comes from hasSet.
    if (!dataset.hasSet(setId))
        return 1;
    engine::Database &db = dataset.database();
    auto items = LoadSetItems(db, setId);
    if (!items)
        return ctx.fail(items.message());
    // The header columns match, one for one, the fields of each row written below.
    writeCsvRecord(ctx.out,
        { QStringLiteral("LISTPOS"), QStringLiteral("SONGID"), QStringLiteral("TITLE"),
            QStringLiteral("PRIKEY"), QStringLiteral("SINGLE"), QStringLiteral("PROJECTION"),
            QStringLiteral("PRINT"), QStringLiteral("ARRANGE"), QStringLiteral("RECORDING") });
    for (const SongData &d : std::as_const(items->songs.rows))
        writeCsvRecord(ctx.out,
            { QString::number(static_cast<qint64>(d.order)), QString::number(d.songId), d.title, d.priKey,
                QString::number(d.single), QString::number(d.projection), QString::number(d.print),
                QString::number(d.arrangement), QString::number(d.recording) });
    return 0;
}

} // namespace

KL_CLI_COMMAND("set-items", "set-items [--dataset DIR] SETID", setItemsCommand);
