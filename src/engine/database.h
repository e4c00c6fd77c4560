#pragma once

#include "engine/result.h"
#include "engine/schema.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// The engine's own file-format version text, kept in every table file.
inline constexpr const char *kFormatVersion = "4.00";
// The collation of case-insensitive indexes: letters sort with their
// accented forms, case folded. It has a name of its own so that SQLite's own
// tools refuse such an index ("no such collation sequence") instead of
// reading or writing it in their ASCII-only NOCASE order.
inline constexpr const char *kNoCaseCollation = "KLNOCASE";

// Decides whether a file or folder may be written. The default asks the
// operating system (access(2)), which also knows read-only media and
// immutable files; tests put their own in to stand for read-only media.
// An empty function restores the default.
using WritableCheck = std::function<bool(const QString &path)>;
void setWritableCheck(WritableCheck check);

// What a repair did. rowsLost counts the rows that could not be read back
// (0 in the normal case; -1 when the damage hides how many). keptAs names the
// file that a table file which could not be read at all was moved to; the
// table is then gone from the folder until it is made again.
struct RepairReport
{
    bool rebuilt = false;
    qint64 rowsLost = 0;
    QString keptAs;
};

// Rows of a query, held in memory.
struct QueryResult
{
    QStringList columns;
    QList<QVariantList> rows;

    int columnIndex(const QString &name) const; // case-insensitive; -1 when absent
    QVariant value(int row, const QString &column) const;
    bool isEmpty() const { return rows.isEmpty(); }
    int size() const { return rows.size(); }
};

// Named parameters without their colon ("SyncTime"); digits name positions ("1").
using Params = QVariantMap;

using ProgressFunction = std::function<void(int percent)>;

// A connection to one folder of table files. Each table is one SQLite file
// named after it ("KLSongs.dat"); the connection opens one of them as its
// main database and attaches the others, so statements name tables without
// a schema. File names are matched without regard to case.
//
// Every change made through the connection (statements and table objects)
// is announced by tableChanged once the statement has finished.
class Database : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Database)

public:
    explicit Database(QObject *parent = nullptr);
    ~Database() override;

    // Connects to an existing folder. Fails when the folder does not exist.
    // A folder that cannot be written (or holding a table file that cannot)
    // opens read-only: reading works, every change is refused with a message
    // that says so. Opening itself writes only to bring files up to date.
    Status open(const QString &folder);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString folder() const { return m_folder; }
    bool isReadOnly() const { return m_readOnly; }

    // Runs one statement of the dialect; gives the number of rows changed
    // (0 for statements that change no rows).
    Result<qint64> exec(const QString &sql, const Params &params = {});
    // Runs one query of the dialect and gives its rows.
    Result<QueryResult> query(const QString &sql, const Params &params = {});
    // Runs statements separated by semicolons, in one transaction: a failing
    // statement leaves every table as it was before the script.
    Status runScript(const QString &script);

    // Transactions nest; the outermost commit makes the changes durable. A
    // commit that fails rolls its level back. A rollback announces every
    // table it took changes away from through tableChanged.
    Status beginTransaction();
    Status commit();
    void rollback();
    int transactionDepth() const { return m_depth; }
    // A transaction that stands or falls whole (an import rolled back
    // entirely on any failure): the levels opened inside it, one for every
    // post, take no savepoint of their own. A rollback of such a level
    // cannot take its changes back alone; it spoils the whole transaction,
    // which then only rolls back, and its commit says why.
    Status beginWholeTransaction();

    // Bulk writes: while on, every change is held in one open transaction,
    // committed when bulk writing is switched off again. Calls nest.
    Status setBulkWrite(bool on);
    bool bulkWrite() const { return m_bulk > 0; }

    // Held reads (see ReadTransaction): while holds are counted, reads
    // outside a transaction share one read transaction, begun at the first
    // read and ended by the last release, by anything that writes or
    // attaches or detaches a file, and every kHeldReadMs so that writers of
    // other processes get their turn.
    void holdReads();
    void releaseReads();
    // Begins the held read transaction when reads are held and none is open
    // (or renews one that is old). True while one is open: rows read under
    // it stay as they are until the generation changes.
    bool stableReads(quint64 *generation);
    static constexpr int kHeldReadMs = 100;

    // Takes in table files that appeared in the folder since it was opened
    // (copied in from elsewhere).
    Status rescan();

    // Tables of the folder.
    QStringList tableNames() const; // names as the files spell them
    bool tableExists(const QString &table);
    QString tableFilePath(const QString &table) const; // empty when absent
    Result<TableDef> tableDef(const QString &table);
    Status createTable(const TableDef &def);
    Status dropTable(const QString &table);
    // Rebuilds the table to newDef. sourceColumns gives, for each column of
    // newDef, the column of the current table whose values it takes (empty:
    // none). Rows keep their order; everything happens in one transaction.
    Status restructure(const QString &table, const TableDef &newDef, const QStringList &sourceColumns);
    Status setUserVersion(const QString &table, int major, int minor);
    Result<QString> formatVersion(const QString &table);
    Status createIndex(const QString &table, const IndexDef &index, bool ifNotExists);
    Status dropIndex(const QString &table, const QString &indexName, bool ifExists);
    // Removes every index of the table, the primary index included.
    Status dropAllIndexes(const QString &table);
    // Checks the table file; a damaged one is rebuilt: the rows that can be
    // read are copied into a new file with every index built anew, which then
    // replaces the old file. A file that cannot be read as a table at all is
    // moved aside (see RepairReport). Not within a transaction.
    Result<RepairReport> repairTable(
        const QString &table, bool forceIndexRebuild, const ProgressFunction &progress = {});
    // Compacts the table file, on a connection of its own (so that it needs
    // no further attached file). Not within a transaction.
    Status optimizeTable(const QString &table, const ProgressFunction &progress = {});

    // For the engine's own classes: a prepared statement from the cache,
    // reset and with its bindings cleared. The table must be attached first.
    Result<sqlite3_stmt *> prepare(const QString &sqliteSql);
    // Makes sure the named table's file is attached; gives the schema name.
    Result<QString> attach(const QString &table);
    sqlite3 *handle() const { return m_db; }
    Error lastError(const QString &context) const;
    // Announces changes collected since the last call.
    void flushChanges();

signals:
    void tableChanged(const QString &table);

private:
    struct TableFile
    {
        QString name; // table name as the file spells it
        QString path;
        QString schema; // empty when not attached
        bool broken = false;
        quint64 lastUse = 0;
    };

    Status openHandle(const QString &mainPath);
    void closeHandle();
    void scanFolder();
    TableFile *findFile(const QString &table);
    Status attachFile(TableFile &f);
    Status detachLeastUsed();
    Status upgradeCollation(const QString &schema);
    Error damagedFileError(const TableFile &f) const;
    Error readOnlyError() const;
    // The error of a failed SQLite call: the read-only message when the
    // failure came from writing to a read-only dataset.
    Error failure(int rc, const QString &text) const;
    Result<qint64> copyIntoNewFile(const TableFile &f, const TableDef &def, const QString &newPath);
    Status replaceTableFile(const QString &table, const QString &newPath);
    Result<RepairReport> setAside(const QString &table);
    Status attachNamedIn(const QString &sql);
    Result<TableDef> readDef(const QString &schema);
    Status writeDef(const QString &schema, const TableDef &def);
    Status createSqliteTable(const QString &schema, const QString &tableName, const TableDef &def);
    Status createSqliteIndexes(const QString &schema, const TableDef &def);
    Status rawExec(const QString &sql);
    Status execCached(const QString &sql);
    Status execParsed(const struct ParsedStatement &st, qint64 *changed);
    Result<struct ParsedStatement> parseKept(const QString &sql);
    bool insideWhole() const;
    void popLevel();
    Status alterTable(const struct ParsedStatement &st);
    Status bindParams(sqlite3_stmt *stmt, const Params &params, const QString &sql);
    void clearCache();
    void forgetCreatedFile(const QString &path);
    static Status checkTableName(const QString &table);
    void noticeNewFile(const QString &table);

    static void onUpdate(void *self, int op, const char *db, const char *table, long long rowid);
    void endHeldRead();

    sqlite3 *m_db = nullptr;
    QString m_folder;
    QString m_mainPath; // empty when main is in memory
    QList<TableFile> m_files;
    QHash<QString, sqlite3_stmt *> m_cache;
    struct Translated
    {
        bool query = false; // a query, else a change
        QString sql; // SQLite's text
    };
    QHash<QString, Translated> m_translated; // by our text
    QSet<QString> m_changed;
    QList<QSet<QString>> m_touched; // per open transaction level: tables written
    QList<QStringList> m_created; // per open transaction level: table files made
    int m_depth = 0;
    int m_wholeAt = 0; // the depth of the open whole transaction, 0 when none
    bool m_spoilt = false; // a level inside the whole transaction rolled back
    int m_bulk = 0;
    int m_attached = 0;
    quint64 m_useCounter = 0;
    bool m_readOnly = false;
    int m_readHolds = 0;
    bool m_readOpen = false;
    quint64 m_readGeneration = 0;
    qint64 m_readBegun = 0; // steady clock, milliseconds
};

// Holds the connection's reads in one read transaction while a walk reads
// many records (an export, a report, a search): SQLite takes its shared
// lock and checks the file once rather than at every record, and table
// objects read the records ahead of the current one in batches. A write
// through the connection ends it at once; it never lasts longer than the
// hold, and is renewed every Database::kHeldReadMs.
class ReadTransaction
{
    Q_DISABLE_COPY(ReadTransaction)
public:
    explicit ReadTransaction(Database *db)
        : m_db(db)
    {
        if (m_db)
            m_db->holdReads();
    }
    ~ReadTransaction()
    {
        if (m_db)
            m_db->releaseReads();
    }

private:
    QPointer<Database> m_db;
};

// RAII transaction: rolls back unless committed.
class Transaction
{
    Q_DISABLE_COPY(Transaction)
public:
    enum class Kind {
        Nested, // a level of its own, rolled back alone
        Whole, // Database::beginWholeTransaction
    };
    explicit Transaction(Database &db, Kind kind = Kind::Nested)
        : m_db(db)
    {
        m_status = kind == Kind::Whole ? db.beginWholeTransaction() : db.beginTransaction();
    }
    ~Transaction()
    {
        if (m_status.ok() && !m_done)
            m_db.rollback();
    }
    Status status() const { return m_status; }
    Status commit()
    {
        if (!m_status.ok())
            return m_status;
        m_done = true;
        return m_db.commit();
    }
    void rollback()
    {
        if (m_status.ok() && !m_done) {
            m_done = true;
            m_db.rollback();
        }
    }

private:
    Database &m_db;
    Status m_status;
    bool m_done = false;
};

// Converts a value for binding: dates as yyyy-mm-dd, times as hh:mm:ss,
// timestamps as UTC yyyy-mm-dd hh:mm:ss.zzz, booleans as 1/0.
QVariant storedForm(const QVariant &value);
// Reads a column of the current row of a stepped statement.
QVariant columnValue(sqlite3_stmt *stmt, int column);
// Binds one value (in its stored form) to a parameter position.
int bindValue(sqlite3_stmt *stmt, int position, const QVariant &value);

// Timestamp text in the stored form (UTC, milliseconds).
QString timestampText(const QDateTime &utc);
// A date in the stored form, yyyy-MM-dd, and back (invalid when it is not one).
QString dateText(QDate date);
QDate dateFromText(QStringView text);
QDateTime parseTimestamp(const QString &text);

} // namespace engine
