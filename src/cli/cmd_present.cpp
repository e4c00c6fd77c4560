// klcli present-order: the screens a set projects, in the order the
// presentation's Space key walks them.
#include "cli/clidataset.h"

#include "core/present/songlist.h"
#include "core/sets/setitems.h"

namespace {

int presentOrderCommand(CliContext &ctx)
{
    CliDataset dataset(ctx);
    bool given = false;
    const QString setText = ctx.takeOption(QStringLiteral("--set"), QString(), &given);
    bool number = false;
    const qint64 setId = setText.toLongLong(&number);
    if (!given || !number || !ctx.args.isEmpty())
        return ctx.usage();
    if (!dataset.open())
        return 1;
    if (!dataset.hasSet(setId))
        return 1;
    engine::Database &db = dataset.database();
    TSongList list;
    if (auto added = list.addSet(db, setId); !added)
        return ctx.fail(added.message());
    // One line per screen: item and screen numbered from 1, the section's
    // name and its first line, separated by tabs.
    for (bool more = list.start(); more; more = list.nextScreen()) {
        const TSong &song = *list.current();
        ctx.out << list.currentIndex() + 1 << '\t' << song.position + 1 << '\t'
                << song.order.value(song.position) << '\t' << song.screenLines.value(0) << '\n';
    }
    return 0;
}

} // namespace

KL_CLI_COMMAND("present-order", "present-order [--dataset DIR] --set SETID", presentOrderCommand);
