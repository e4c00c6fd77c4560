/*
 * Shared helpers for table modules: create a table from its script only when it is absent, open a
 * table object with the record hooks attached, delete a parent's child rows with or without
 * journaling, and read a table's definition.
 */
#include "core/storage/tablemodule.h"

#include "core/shell/settings.h"

TableModule::TableModule(TdmDatabase *database, QObject *parent)
    : QObject(parent)
    , m_database(database)
{
}

Status TableModule::createTableIfMissing(const QString &table, const QStringList &statements)
{
    if (connection()->tableExists(table))
        return Status();
    return m_database->RunSQLList(QString(), statements);
}

Result<std::unique_ptr<engine::Table>> TableModule::openTable(const QString &table, const QString &idColumn,
    std::function<Status(qint64)> cascade, engine::Table::Hook beforeIdRule)
{
    auto t = std::make_unique<engine::Table>(connection(), table);
    // Registered before AttachRecordHooks adds its hooks, so the extra rule sees the record first.
    if (beforeIdRule)
        t->addBeforePost(std::move(beforeIdRule));
    m_database->AttachRecordHooks(*t, idColumn, std::move(cascade));
    KL_TRY(t->open());
    return t;
}

Status TableModule::cascadeDelete(const QString &listSql, const QString &deleteOneSql,
    const QString &childTable, const QString &deleteAllSql)
{
    if (!settings().mysql.journalChanges)
        return m_database->RunSQL(deleteAllSql).status();
    auto rows = m_database->OpenQuery(listSql);
    if (!rows)
        return rows.status();
    // Column 0 of each listed row is the child's identifier; the first failed delete or journal
    // entry stops the loop, and rows already removed stay removed.
    for (const QVariantList &row : (*rows)->result().rows) {
        const qint64 id = row.value(0).toLongLong();
        KL_TRY(m_database->RunSQL(deleteOneSql.arg(id)).status());
        KL_TRY(m_database->JournalChange(childTable, id, JournalAction::Deleted));
    }
    return Status();
}

Result<engine::TableDef> TableModule::definition(const QString &table)
{
    return connection()->tableDef(table);
}
