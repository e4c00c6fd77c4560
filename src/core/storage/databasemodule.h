#pragma once

#include "core/storage/query.h"
#include "engine/database.h"
#include "engine/result.h"
#include "engine/table.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

// Journal action codes written to KLJournal.TABLEACTION.
enum class JournalAction : int { Inserted = 0, Posted = 1, Deleted = 2 };

// The database module: the dataset connection (the current dataset folder)
// and the SQL helpers every table module uses. One instance for the run,
// created at start-up; its connection is open exactly while a dataset is.
class TdmDatabase : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(TdmDatabase)

public:
    explicit TdmDatabase(QObject *parent = nullptr);
    ~TdmDatabase() override;

    // The program-wide instance (nullptr before start-up created one).
    static TdmDatabase *instance();

    // Connects to the current dataset folder.
    Status OpenConnection();
    void CloseConnection();
    bool IsConnected() const;
    engine::Database *connection() { return m_db.get(); }
    // The connection to the default data folder, opened on first use.
    Result<engine::Database *> defaultFolderConnection();

    Result<qint64> RunSQL(const QString &statement);
    // A query on the dataset (or, with defaultFolder, the default data folder).
    std::unique_ptr<Query> CreateQuery(const QString &statement, bool defaultFolder = false);
    Result<std::unique_ptr<Query>> OpenQuery(const QString &statement, bool defaultFolder = false);
    // Runs a script file as one script with bulk writing on; a relative name
    // is taken from the program folder.
    Status RunSQLScript(const QString &fileName);
    // Runs the lines as one script. The database name "DBISAMDatabase" (or an
    // empty name) is the dataset connection.
    Status RunSQLList(const QString &databaseName, const QStringList &lines);
    static void SetQueryParam(Query &query, const QString &name, const QString &text)
    {
        query.setParam(name, text);
    }
    static void SetQueryParam(Query &query, const QString &name, double value)
    {
        query.setParam(name, value);
    }

    // The next identifier of the local station's range for the table.
    Result<qint32> NextRecordID(const QString &table, const QString &column, bool defaultFolder = false);
    // Writes a KLJournal row while journaling is on, creating the journal
    // table in the dataset first when it has none.
    Status JournalChange(const QString &table, qint64 id, JournalAction action);
    // Creates KLJournal in the dataset when it is missing.
    Status EnsureJournalTable();

    // Attaches the identifier, UPDATED and journal rules to a table object.
    // cascade, when given, runs after the deletion has been journaled.
    void AttachRecordHooks(
        engine::Table &table, const QString &idColumn, std::function<Status(qint64 deletedId)> cascade = {});

private:
    std::unique_ptr<engine::Database> m_db;
    std::unique_ptr<engine::Database> m_defaultDb;
};

// The statement that creates the change journal KLJournal when missing.
QString JournalTableScript();

// The station's first identifier (station × 2^26); refuses station numbers
// whose range would leave the positive 32-bit integers.
Result<qint64> StationRangeStart(int stationId);

// Table helpers used by the data modules.
Status SetBulkWrite(engine::Table &table, bool on);
void SetFieldLabel(engine::Table &table, const QString &fieldName, const QString &label, bool visible);
Status SetIndexByName(engine::Table &table, const QString &indexName);
// The index's name; empty for the primary index (shown as "<Primary>").
QString IndexDisplayName(const engine::Table &table, int indexNumber);
