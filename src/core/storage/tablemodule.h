#pragma once

#include "core/storage/databasemodule.h"
#include "engine/result.h"
#include "engine/table.h"

#include <QObject>
#include <QStringList>

#include <memory>

// What every table module shares: the dataset connection and the making of
// table objects that carry the identifier, stamp and journal rules.
class TableModule : public QObject
{
    Q_OBJECT

public:
    explicit TableModule(TdmDatabase *database, QObject *parent = nullptr);

    TdmDatabase *database() const { return m_database; }
    engine::Database *connection() const { return m_database->connection(); }

protected:
    // Runs the statements (one script) when the table does not exist.
    Status createTableIfMissing(const QString &table, const QStringList &statements);
    // A table object, opened, with the record hooks attached; extraBeforePost
    // runs before the identifier and stamp rule when given.
    Result<std::unique_ptr<engine::Table>> openTable(const QString &table, const QString &idColumn,
        std::function<Status(qint64)> cascade = {}, engine::Table::Hook beforeIdRule = {});
    // Deletes child rows of a deleted parent: with journaling, one by one
    // (each journaled); without, by the one statement given.
    Status cascadeDelete(const QString &listSql, const QString &deleteOneSql, const QString &childTable,
        const QString &deleteAllSql);
    Result<engine::TableDef> definition(const QString &table);

private:
    TdmDatabase *m_database;
};

// The user version of a table as "major.minor" numbers packed for comparing.
inline int versionNumber(const engine::TableDef &def) { return def.userMajor * 100 + def.userMinor; }
