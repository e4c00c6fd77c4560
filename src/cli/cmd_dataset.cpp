// klcli open, sql and info: the dataset as the program opens it, the table
// engine's dialect, and the diagnostics listing.
#include "cli/clistartup.h"

#include "core/shell/appglobals.h"
#include "core/shell/diagnostics.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "engine/database.h"
#include "engine/dialect.h"

#include <QDir>

namespace {

int openCommand(CliContext &ctx)
{
    cliStartup(ctx);
    cliInstallProgram();
    if (!ctx.args.isEmpty())
        return ctx.usage();
    TdmDatabase dm;
    if (appGlobals().currentDataset.isEmpty()) {
        ctx.err << "No dataset folder is set" << Qt::endl;
        cliShutdown();
        return 1;
    }
    QDir().mkpath(appGlobals().currentDataset);
    const Status opened = OpenDataset();
    // Closing writes the settings, the dataset folder included, as at exit.
    if (opened.ok())
        CloseDataset();
    cliShutdown();
    return opened.ok() ? 0 : 1;
}

QString csvValue(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(v.toByteArray().toHex());
    return v.toString();
}

int sqlCommand(CliContext &ctx)
{
    const QString folder = cliStartup(ctx);
    if (ctx.args.size() != 1)
        return ctx.usage();
    engine::Database db;
    if (Status s = db.open(folder); !s.ok()) {
        ctx.err << s.message() << Qt::endl;
        return 1;
    }
    const QStringList statements = engine::splitStatements(ctx.args.first());
    if (statements.isEmpty())
        return ctx.usage();
    // Statements run in one transaction, so a failing one changes nothing;
    // repair and optimize cannot run inside one and go alone.
    bool maintenance = false;
    for (const QString &sql : statements) {
        auto parsed = engine::parseStatement(sql);
        maintenance |= parsed && (parsed->kind == engine::ParsedStatement::Kind::RepairTable
                                  || parsed->kind == engine::ParsedStatement::Kind::OptimizeTable);
    }
    std::optional<engine::Transaction> tx;
    if (!maintenance)
        tx.emplace(db);
    for (const QString &sql : statements) {
        auto parsed = engine::parseStatement(sql);
        if (parsed && parsed->kind == engine::ParsedStatement::Kind::Query) {
            auto rows = db.query(sql);
            if (!rows) {
                ctx.err << rows.message() << Qt::endl;
                return 1;
            }
            writeCsvRecord(ctx.out, rows->columns);
            for (const QVariantList &row : rows->rows) {
                QStringList fields;
                for (const QVariant &v : row)
                    fields.append(csvValue(v));
                writeCsvRecord(ctx.out, fields);
            }
        } else {
            auto changed = db.exec(sql);
            if (!changed) {
                ctx.err << changed.message() << Qt::endl;
                return 1;
            }
            ctx.out << *changed << "\n";
        }
    }
    if (tx) {
        if (Status s = tx->commit(); !s.ok()) {
            ctx.err << s.message() << Qt::endl;
            return 1;
        }
    }
    cliShutdown();
    return 0;
}

int infoCommand(CliContext &ctx)
{
    cliStartup(ctx);
    if (!ctx.args.isEmpty())
        return ctx.usage();
    for (const QString &line : DiagnosticsLines())
        ctx.out << line << "\n";
    cliShutdown();
    return 0;
}

} // namespace

KL_CLI_COMMAND("open", "open [--dataset DIR]", openCommand);
KL_CLI_COMMAND("sql", "sql [--dataset DIR] STATEMENT", sqlCommand);
KL_CLI_COMMAND("info", "info [--dataset DIR]", infoCommand);
