// klcli post, delete and rebuild: records and tables through the program's
// own table objects, with every rule and cascade.
#include "cli/clidataset.h"

#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "core/storage/maintenance.h"

namespace {

int postCommand(CliContext &ctx)
{
    if (ctx.args.isEmpty())
        return ctx.usage();
    CliDataset dataset(ctx);
    if (!dataset.open())
        return 1;
    const QString tableName = ctx.args.takeFirst();
    qint64 id = 0;
    if (!ctx.args.isEmpty() && !ctx.args.first().contains(QLatin1Char('='))) {
        bool number = false;
        id = ctx.args.takeFirst().toLongLong(&number);
        if (!number)
            return ctx.usage();
    }
    auto named = NewTableByName(tableName);
    if (!named)
        return ctx.fail(named.message());
    engine::Table &t = *named->table;
    if (id != 0) {
        auto found = t.locate({named->idColumn}, {id});
        if (!found)
            return ctx.fail(found.message());
        if (!*found)
            return ctx.fail(QStringLiteral("No record %1 in %2").arg(id).arg(tableName));
        if (Status s = t.edit(); !s.ok())
            return ctx.fail(s.message());
    } else if (Status s = t.append(); !s.ok()) {
        return ctx.fail(s.message());
    }
    for (const QString &assignment : std::as_const(ctx.args)) {
        const int eq = assignment.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return ctx.usage();
        QString value = assignment.mid(eq + 1);
        value.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
        const QString field = assignment.left(eq);
        engine::Field *f = t.fieldByName(field);
        if (!f || f->kind() != engine::Field::Kind::Data)
            return ctx.fail(QStringLiteral("Field %1 not found in table %2").arg(field, tableName));
        if (Status s = f->setValue(value.isEmpty() && !f->isNull() && f->type() != engine::ColumnType::VarChar
                                           && f->type() != engine::ColumnType::Char && f->type() != engine::ColumnType::Memo
                                       ? QVariant()
                                       : QVariant(value));
            !s.ok()) {
            return ctx.fail(s.message());
        }
    }
    if (Status s = t.post(); !s.ok())
        return ctx.fail(s.message());
    ctx.out << t.fieldByName(named->idColumn)->asInteger() << "\n";
    return 0;
}

int deleteCommand(CliContext &ctx)
{
    if (ctx.args.size() < 2)
        return ctx.usage();
    CliDataset dataset(ctx);
    if (!dataset.open())
        return 1;
    if (ctx.args.size() != 2)
        return ctx.usage();
    bool number = false;
    const qint64 id = ctx.args[1].toLongLong(&number);
    if (!number)
        return ctx.usage();
    auto named = NewTableByName(ctx.args[0]);
    if (!named)
        return ctx.fail(named.message());
    auto found = named->table->locate({named->idColumn}, {id});
    if (!found)
        return ctx.fail(found.message());
    if (!*found)
        return ctx.fail(QStringLiteral("No record %1 in %2").arg(id).arg(ctx.args[0]));
    if (Status s = named->table->deleteRecord(); !s.ok())
        return ctx.fail(s.message());
    return 0;
}

int rebuildCommand(CliContext &ctx)
{
    CliDataset dataset(ctx);
    if (!dataset.open())
        return 1;
    if (!ctx.args.isEmpty())
        return ctx.usage();
    QString lastLabel;
    const Status s = RebuildDataFiles([&](const QString &label, int) {
        if (label != lastLabel)
            ctx.out << label << "\n";
        lastLabel = label;
    });
    if (!s.ok())
        return ctx.fail(s.message());
    return 0;
}

} // namespace

KL_CLI_COMMAND("post", "post [--dataset DIR] TABLE [ID] FIELD=VALUE ...", postCommand);
KL_CLI_COMMAND("delete", "delete [--dataset DIR] TABLE ID", deleteCommand);
KL_CLI_COMMAND("rebuild", "rebuild [--dataset DIR]", rebuildCommand);
