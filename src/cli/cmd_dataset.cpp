// klcli open, sql, info and check: the dataset as the program opens it, the
// table engine's dialect, the diagnostics listing, and the table files'
// integrity.
#include "cli/clistartup.h"

#include "core/shell/appglobals.h"
#include "core/shell/diagnostics.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "engine/database.h"
#include "engine/dialect.h"
#include "engine/schema.h"

#include <QDir>
#include <QFileInfo>

namespace {

int openCommand(CliContext &ctx)
{
    if (!cliStartup(ctx)) {
        cliShutdown();
        return 1;
    }
    cliInstallProgram();
    if (!ctx.args.isEmpty())
        return ctx.usage();
    TdmDatabase dm;
    if (appGlobals().currentDataset.isEmpty()) {
        ctx.err << "No dataset folder is set" << Qt::endl;
        cliShutdown();
        return 1;
    }
    // Creates the folder and any missing parents, so OpenDataset is given a folder that exists.
    QDir().mkpath(appGlobals().currentDataset);
    const Status opened = OpenDataset();
    // Closing writes the settings, the dataset folder included, as at exit.
    if (opened.ok())
        CloseDataset();
    cliShutdown();
    // On failure the core has already said why; the exit code is only 1.
    return opened.ok() ? 0 : 1;
}

// Null and invalid values become empty fields. Doubles keep 15 significant digits, so 0.1 prints
// as 0.1. Byte arrays become lowercase hex, so bytes 0x0A 0xFF give 0aff.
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
    const auto started = cliStartup(ctx);
    if (!started) {
        cliShutdown();
        return 1;
    }
    const QString folder = *started;
    if (ctx.args.size() != 1)
        return ctx.usage();
    // Opens the table engine directly on the start-up folder, without installing the program's
    // modules.
    engine::Database db;
    if (Status s = db.open(folder); !s.ok()) {
        ctx.err << s.message() << Qt::endl;
        return 1;
    }
    // One argument may hold several statements. If it splits into none, that is a usage error.
    const QStringList statements = engine::splitStatements(ctx.args.first());
    if (statements.isEmpty())
        return ctx.usage();
    // Statements run in one transaction, so a failing one changes nothing;
    // repair and optimize cannot run inside one and go alone.
    bool maintenance = false;
    // This first pass only classifies the statements. A single repair or optimize anywhere in the
    // batch drops the transaction for all of them.
    for (const QString &sql : statements) {
        auto parsed = engine::parseStatement(sql);
        maintenance |= parsed
            && (parsed->kind == engine::ParsedStatement::Kind::RepairTable
                || parsed->kind == engine::ParsedStatement::Kind::OptimizeTable);
    }
    // The transaction sits in an optional so it can be left out. An early return on a failing
    // statement never reaches the commit below.
    std::optional<engine::Transaction> tx;
    if (!maintenance)
        tx.emplace(db);
    for (const QString &sql : statements) {
        auto parsed = engine::parseStatement(sql);
        // A query prints a CSV header of column names, then one record per row. Any other
        // statement prints the value exec returns on its own line.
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

// SQLite's integrity check of every table file, run on the engine's own
// connection: it knows the engine's collations, which a plain sqlite3 tool
// lacks, so indexes in their order are not taken for damage.
int checkCommand(CliContext &ctx)
{
    const auto started = cliStartup(ctx);
    if (!started || !ctx.args.isEmpty()) {
        cliShutdown();
        // A refused start-up exits 1. Extra arguments after a good start-up are a usage error,
        // which exits 2.
        return started ? ctx.usage() : 1;
    }
    engine::Database db;
    if (Status s = db.open(*started); !s.ok()) {
        cliShutdown();
        return ctx.fail(s.message());
    }
    bool healthy = true;
    // Each table file is attached under its own schema name and checked there. If the attach or
    // the query fails, the dataset is marked unhealthy and the loop goes on to the next table.
    for (const QString &table : db.tableNames()) {
        const QString file = QFileInfo(db.tableFilePath(table)).fileName();
        auto schema = db.attach(table);
        auto rows = schema
            ? db.query(QStringLiteral("PRAGMA %1.integrity_check").arg(engine::quoteIdent(*schema)))
            : Result<engine::QueryResult>(schema.error());
        if (!rows) {
            healthy = false;
            ctx.out << file << ": " << rows.message() << "\n";
            continue;
        }
        QStringList problems;
        for (const QVariantList &row : std::as_const(rows->rows))
            problems.append(row.value(0).toString());
        // A sound file gives exactly one row reading ok. Anything else counts as damage, and all
        // rows are printed joined by semicolons.
        if (problems != QStringList { QStringLiteral("ok") })
            healthy = false;
        ctx.out << file << ": " << problems.join(QLatin1StringView("; ")) << "\n";
    }
    db.close();
    cliShutdown();
    return healthy ? 0 : 1;
}

int infoCommand(CliContext &ctx)
{
    // Only start-up is needed here; no dataset is opened before the diagnostics lines are printed.
    if (!cliStartup(ctx)) {
        cliShutdown();
        return 1;
    }
    if (!ctx.args.isEmpty())
        return ctx.usage();
    for (const QString &line : DiagnosticsLines())
        ctx.out << line << "\n";
    cliShutdown();
    return 0;
}

} // namespace

// Each line registers a command name, its usage text and its handler through a static object made
// at program start.
KL_CLI_COMMAND("open", "open [--dataset DIR]", openCommand);
KL_CLI_COMMAND("sql", "sql [--dataset DIR] STATEMENT", sqlCommand);
KL_CLI_COMMAND("info", "info [--dataset DIR]", infoCommand);
KL_CLI_COMMAND("check", "check [--dataset DIR]", checkCommand);
