// klcli post, delete and rebuild: records and tables through the program's
// own table objects, with every rule and cascade.
#include "cli/clidataset.h"

#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "core/storage/maintenance.h"
#include "engine/database.h"
#include "engine/table.h"

namespace {

// VALUE on the command line: "\n" is a line break (stored as CR LF, as
// memos are) and "\\" a backslash; any other backslash stands for itself.
QString commandLineValue(QStringView text)
{
    // As an example, the text a\nb becomes "a", CR LF, "b". The text \\n becomes a backslash
    // followed by n, because the pair is consumed before the n is looked at.
    QString value;
    value.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // At the end of the text next is a null QChar, so a trailing lone backslash matches
        // neither escape and is kept.
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (c == QLatin1Char('\\') && next == QLatin1Char('n')) {
            value += QLatin1StringView("\r\n");
            ++i;
        } else if (c == QLatin1Char('\\') && next == QLatin1Char('\\')) {
            value += c;
            ++i;
        } else {
            value += c;
        }
    }
    return value;
}

int postCommand(CliContext &ctx)
{
    if (ctx.args.isEmpty())
        return ctx.usage();
    CliDataset dataset(ctx);
    if (!dataset.open())
        return 1;
    const QString tableName = ctx.args.takeFirst();
    qint64 id = 0;
    // A second argument without '=' is the ID and selects an edit; otherwise a new record is
    // appended. An explicit ID of 0 also appends.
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
    // The record, its journal row and whatever its rules write are stored
    // together or not at all, even when the command is killed half-way.
    engine::Transaction tx(*t.database());
    if (Status s = tx.status(); !s.ok())
        return ctx.fail(s.message());
    if (id != 0) {
        auto found = t.locate({ named->idColumn }, { id });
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
        // An assignment with no '=' or with an empty field name shows the usage.
        if (eq <= 0)
            return ctx.usage();
        // Only the first '=' splits, so "NOTE=a=b" sets NOTE to "a=b".
        const QString value = commandLineValue(QStringView(assignment).sliced(eq + 1));
        const QString field = assignment.left(eq);
        engine::Field *f = t.fieldByName(field);
        // Only data fields can be assigned.
        if (!f || f->kind() != engine::Field::Kind::Data)
            return ctx.fail(QStringLiteral("Field %1 not found in table %2").arg(field, tableName));
        // An empty VALUE sets null only when the field currently holds a value and is not VarChar,
        // Char or Memo. In every other case the text itself is set, so text fields receive an
        // empty string.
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
    if (Status s = tx.commit(); !s.ok())
        return ctx.fail(s.message());
    // After post, the ID column holds the record's ID, including the one a new record was given.
    ctx.out << t.fieldByName(named->idColumn)->asInteger() << "\n";
    return 0;
}

int deleteCommand(CliContext &ctx)
{
    // At least two arguments are required before the dataset is opened, and exactly two after it.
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
    // The record is located before the transaction starts; deleteRecord then removes the record
    // the table is positioned on.
    auto found = named->table->locate({ named->idColumn }, { id });
    if (!found)
        return ctx.fail(found.message());
    if (!*found)
        return ctx.fail(QStringLiteral("No record %1 in %2").arg(id).arg(ctx.args[0]));
    // The record, its children and their journal rows go together.
    engine::Transaction tx(*named->table->database());
    if (Status s = tx.status(); !s.ok())
        return ctx.fail(s.message());
    if (Status s = named->table->deleteRecord(); !s.ok())
        return ctx.fail(s.message());
    if (Status s = tx.commit(); !s.ok())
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
    // The progress number is ignored. Each label is printed once for each consecutive run of
    // callbacks that carry it.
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

KL_CLI_COMMAND("post",
    "post [--dataset DIR] TABLE [ID] FIELD=VALUE ...  (in VALUE, \\n is a line break and \\\\ a "
    "backslash)",
    postCommand);
KL_CLI_COMMAND("delete", "delete [--dataset DIR] TABLE ID", deleteCommand);
KL_CLI_COMMAND("rebuild", "rebuild [--dataset DIR]", rebuildCommand);
