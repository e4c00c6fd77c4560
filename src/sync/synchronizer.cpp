/*
 * Moves the rows of a fixed list of tables between the local SQLite database and a server reached
 * through QSqlDatabase: a full copy in either direction, or a two-way synchronization of the rows
 * changed since this host's last recorded run. describe matches a table's columns by name on both
 * sides. readLocal and readServer stream rows to callbacks, and LocalWriter and ServerWriter apply
 * them, the server side batched into multi-row inserts. Deletions travel through the KLJournal
 * tables on both sides, and rows written to the server are journaled there too. A run's start time
 * goes into KLSync only when every table succeeded, and lastSyncTime reads it back as the next
 * run's lower bound.
 */
#include "sync/synchronizer.h"

#include "core/shell/log.h"
#include "core/storage/databasemodule.h"
#include "sync/syncserver.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Rows per multi-row insert, kept under the server's limit of placeholders
// per statement.
int rowsPerInsert(int columns, int wanted)
{
    // The cap keeps rows × columns at or below 60000 placeholders. With 13 columns the cap is
    // 4615, so the default of 500 rows stands. With 200 columns the cap is 300, so 500 becomes
    // 300. A zero column count is treated as one.
    const int cap = std::max(1, 60000 / std::max(1, columns));
    return std::clamp(wanted > 0 ? wanted : 500, 1, cap);
}

// Backtick-quotes a server identifier and doubles any backtick inside it, so a`b becomes `a``b`.
QString serverIdent(const QString &name) { return u'`' + QString(name).replace(u'`', u"``"_s) + u'`'; }

QString sqlError(const QSqlError &e)
{
    // Prefers the driver's own message; Qt's combined text is used only when the driver gave none.
    const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    return text.trimmed();
}

// Every server failure is reported with the Network code, whatever its cause.
Error serverError(const QSqlQuery &q) { return Error(Error::Code::Network, sqlError(q.lastError())); }

// "yyyy-mm-dd hh:mm:ss[.zzz]" read by hand: every changed row's stamp is
// read on both sides, and the general parser is slow.
QDateTime quickStamp(QStringView t)
{
    // The fast path needs the fixed separator positions. Anything else, such as a 'T' between date
    // and time or a shorter text, goes to the general parser.
    if (t.size() < 19 || t[4] != u'-' || t[7] != u'-' || t[10] != u' ' || t[13] != u':' || t[16] != u':')
        return engine::parseTimestamp(t.toString());
    // A non-digit yields -1. That makes the QDate or QTime below invalid, which sends the text to
    // the general parser.
    const auto num = [&](int from, int len) {
        int n = 0;
        for (int i = from; i < from + len; ++i) {
            if (!t[i].isDigit())
                return -1;
            n = n * 10 + t[i].digitValue();
        }
        return n;
    };
    int ms = 0;
    // Milliseconds are read only when a '.' follows the seconds and at least three digits follow
    // it. Any digits past the third are ignored.
    if (t.size() >= 23 && t[19] == u'.')
        ms = num(20, 3);
    const QDate date(num(0, 4), num(5, 2), num(8, 2));
    const QTime time(num(11, 2), num(14, 2), num(17, 2), ms);
    if (!date.isValid() || !time.isValid())
        return engine::parseTimestamp(t.toString());
    // The fields are taken as UTC, with no local offset applied.
    return QDateTime(date, time, Qt::UTC);
}

// A stamp in milliseconds since the epoch; null stamps sort before all others.
qint64 stampMs(const QVariant &v)
{
    // The minimum makes a null or unparseable stamp lose every comparison. A local row with no
    // stamp is therefore overwritten by a stamped server row, and two null stamps compare equal.
    if (v.isNull() || !v.isValid())
        return std::numeric_limits<qint64>::min();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toMSecsSinceEpoch();
    const QDateTime dt = quickStamp(v.toString());
    return dt.isValid() ? dt.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// Joins ids[from .. from+count) as plain numbers for an IN list. A count running past the end is
// clipped, so the last chunk can be shorter.
QString idList(const QList<qint64> &ids, qsizetype from, qsizetype count)
{
    QStringList parts;
    for (qsizetype i = from; i < from + count && i < ids.size(); ++i)
        parts << QString::number(ids[i]);
    return parts.join(u',');
}

// The number of ids per IN list in syncTable's chunked server and local queries.
constexpr qsizetype kIdChunk = 500;

// The columns of one table on both sides, matched by name.
struct Columns
{
    engine::TableDef def; // local
    QString localFrom; // quoted schema.table for SQLite
    QStringList server; // server columns
    QList<int> serverTypes; // QMetaType ids
    QString serverSelect; // the select list that reads stamps as text
    QList<int> localToServer; // per local column: server column, -1 when absent
    QList<int> serverToLocal; // per server column: local column, -1 when absent
    // localUpdated and serverUpdated stay -1 when a side has no UPDATED column. describe does not
    // fail on that; syncTable checks it before reading stamps.
    int localKey = -1, localUpdated = -1, serverKey = -1, serverUpdated = -1;
};

// Fails with NotFound when the server has no such table, or when either side lacks the key column.
// The column lists are built in each side's own order, so a row read from one side can be indexed
// directly by that side's positions.
Result<Columns> describe(engine::Database &local, const QSqlDatabase &server, const SyncTable &t)
{
    Columns c;
    auto def = local.tableDef(t.name);
    if (!def)
        return def.error();
    c.def = *def;
    // The local table is reached through the schema attach returns, and every later local
    // statement in this file that uses localFrom is qualified with it.
    auto schema = local.attach(t.name);
    if (!schema)
        return schema.error();
    c.localFrom = engine::quoteIdent(*schema) + u'.' + engine::quoteIdent(c.def.name);
    const QSqlRecord rec = server.record(t.name);
    if (rec.isEmpty())
        return Error(Error::Code::NotFound, u"Table %1 does not exist on the server"_s.arg(t.name));
    QStringList select;
    // The select list follows the server record's field order, so positions in readServer's rows
    // match c.server, serverTypes and serverToLocal.
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        c.server << f.name();
        c.serverTypes << f.metaType().id();
        // Read as text, so the stamp's fields arrive without a time zone applied.
        if (f.metaType().id() == QMetaType::QDateTime || f.metaType().id() == QMetaType::QTime)
            select << u"CAST(%1 AS CHAR) AS %1"_s.arg(serverIdent(f.name()));
        else
            select << serverIdent(f.name());
    }
    c.serverSelect = select.join(u',');
    // Matching ignores case. If two server columns differ only in case, the later one wins because
    // found is overwritten.
    for (const engine::ColumnDef &col : std::as_const(c.def.columns)) {
        int found = -1;
        for (int i = 0; i < c.server.size(); ++i)
            if (c.server[i].compare(col.name, Qt::CaseInsensitive) == 0)
                found = i;
        c.localToServer << found;
    }
    for (int i = 0; i < c.server.size(); ++i)
        c.serverToLocal << c.def.columnIndex(c.server[i]);
    c.localKey = c.def.columnIndex(t.key);
    c.localUpdated = c.def.columnIndex(u"UPDATED"_s);
    for (int i = 0; i < c.server.size(); ++i) {
        if (c.server[i].compare(t.key, Qt::CaseInsensitive) == 0)
            c.serverKey = i;
        if (c.server[i].compare(u"UPDATED"_s, Qt::CaseInsensitive) == 0)
            c.serverUpdated = i;
    }
    // Only the key is required here; a table without UPDATED can still be fully copied.
    if (c.localKey < 0 || c.serverKey < 0)
        return Error(Error::Code::NotFound, u"Field %1 not found"_s.arg(t.key));
    return c;
}

// A server value in the local column's stored form.
QVariant toLocal(const QVariant &v, engine::ColumnType type)
{
    // Null or invalid server values become a null local value for every column type.
    if (v.isNull() || !v.isValid())
        return QVariant();
    switch (type) {
    // Parses the stamp text as UTC and rewrites it in the local stored stamp form. A stamp that
    // cannot be parsed is stored as null rather than failing the row.
    case engine::ColumnType::Timestamp: {
        const QDateTime dt = quickStamp(v.toString());
        return dt.isValid() ? QVariant(engine::timestampText(dt)) : QVariant();
    }
    // A QDate is written as ISO text; any other value keeps its first ten characters, the date
    // part of a date or stamp text.
    case engine::ColumnType::Date:
        return v.metaType().id() == QMetaType::QDate ? QVariant(v.toDate().toString(Qt::ISODate))
                                                     : QVariant(v.toString().left(10));
    // Keeps hh:mm:ss, the first eight characters of the text the server's CAST gives, dropping any
    // fraction.
    case engine::ColumnType::Time:
        return QVariant(v.toString().left(8));
    case engine::ColumnType::Boolean:
        // Any nonzero server value becomes 1 and zero becomes 0, the local boolean form.
        return QVariant(v.toLongLong() != 0 ? 1 : 0);
    case engine::ColumnType::Integer:
    case engine::ColumnType::SmallInt:
    case engine::ColumnType::AutoInc:
    case engine::ColumnType::LargeInt:
        return QVariant(v.toLongLong());
    case engine::ColumnType::Float:
        return QVariant(v.toDouble());
    case engine::ColumnType::Blob:
        return QVariant(v.toByteArray());
    case engine::ColumnType::VarChar:
    case engine::ColumnType::Char:
    case engine::ColumnType::Memo:
        return QVariant(v.toString());
    }
    return v;
}

// A local stored value for the server: the stored forms (text stamps and
// dates, 1/0 booleans) are what the server reads for its column types.
QVariant toServer(const QVariant &v)
{
    // Only nulls are normalized; every other stored value is sent to the server unchanged.
    if (v.isNull() || !v.isValid())
        return QVariant();
    return v;
}

// Rows read from one side, each aligned with that side's columns.
using Rows = QList<QVariantList>;

// Steps the statement to the end and hands each row to each. The first callback error stops the
// loop. The statement is reset on every exit, so callers can run it again.
Status stepAll(engine::Database &db, sqlite3_stmt *stmt, const QString &context, int columns,
    const std::function<Status(const QVariantList &)> &each)
{
    int rc;
    // One row list is refilled for every step, so a callback that keeps a row must copy it
    // (localRows << row does).
    QVariantList row(columns);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i)
            row[i] = engine::columnValue(stmt, i);
        if (Status s = each(row); !s.ok()) {
            sqlite3_reset(stmt);
            return s;
        }
    }
    // The error is taken before sqlite3_reset, while it still describes the failed step.
    if (rc != SQLITE_DONE) {
        Error e = db.lastError(context);
        sqlite3_reset(stmt);
        return e;
    }
    sqlite3_reset(stmt);
    return Status();
}

QString localColumnList(const Columns &c)
{
    QStringList names;
    for (const engine::ColumnDef &col : std::as_const(c.def.columns))
        names << engine::quoteIdent(col.name);
    return names.join(u',');
}

// Reads local rows; where is an SQLite condition with one optional bound stamp.
Status readLocal(engine::Database &db, const Columns &c, const QString &where, const QVariant &bound,
    const std::function<Status(const QVariantList &)> &each)
{
    // where is inserted as raw SQL; the only bound value is the optional stamp at placeholder 1.
    // Rows come in key order.
    QString sql = u"SELECT %1 FROM %2"_s.arg(localColumnList(c), c.localFrom);
    if (!where.isEmpty())
        sql += u" WHERE "_s + where;
    sql += u" ORDER BY "_s + engine::quoteIdent(c.def.columns[c.localKey].name);
    auto stmt = db.prepare(sql);
    if (!stmt)
        return stmt.error();
    if (bound.isValid())
        engine::bindValue(*stmt, 1, bound);
    return stepAll(db, *stmt, sql, static_cast<int>(c.def.columns.size()), each);
}

// Writes local rows with prepared statements.
class LocalWriter
{
public:
    // Only columns both sides share enter the statements. They are in server column order, and
    // m_serverColumns records which server position feeds each placeholder.
    LocalWriter(engine::Database &db, const Columns &c)
        : m_db(db)
        , m_c(c)
    {
        QStringList cols, sets;
        for (int i = 0; i < m_c.server.size(); ++i) {
            const int l = m_c.serverToLocal[i];
            if (l < 0)
                continue;
            m_serverColumns << i;
            cols << engine::quoteIdent(m_c.def.columns[l].name);
            sets << cols.last() + u"=?"_s;
        }
        m_insertSql = u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
            m_c.localFrom, cols.join(u','), QStringList(cols.size(), u"?"_s).join(u','));
        // The key goes into the last placeholder of the UPDATE, after one placeholder per shared
        // column.
        m_updateSql = u"UPDATE %1 SET %2 WHERE %3=?"_s.arg(
            m_c.localFrom, sets.join(u','), engine::quoteIdent(m_c.def.columns[m_c.localKey].name));
    }

    // A row from the server, inserted or (by key) updated. Columns the
    // server has not are left alone.
    Status write(const QVariantList &serverRow, bool insert)
    {
        // The values are built in the same order as the columns in the SQL. For an update, the key
        // is appended last as an integer to match the WHERE placeholder.
        QList<QVariant> values;
        values.reserve(m_serverColumns.size() + 1);
        for (int i : std::as_const(m_serverColumns))
            values << toLocal(serverRow[i], m_c.def.columns[m_c.serverToLocal[i]].type);
        if (!insert)
            values << serverRow[m_c.serverKey].toLongLong();
        const QString &sql = insert ? m_insertSql : m_updateSql;
        // The statement is obtained through m_db.prepare for every row and reset after its single
        // step.
        auto stmt = m_db.prepare(sql);
        if (!stmt)
            return stmt.error();
        for (int i = 0; i < values.size(); ++i)
            engine::bindValue(*stmt, i + 1, values[i]);
        const int rc = sqlite3_step(*stmt);
        Status result;
        if (rc != SQLITE_DONE)
            result = m_db.lastError(sql);
        sqlite3_reset(*stmt);
        return result;
    }

private:
    engine::Database &m_db;
    // Both members are references: the Database and the Columns must outlive the writer.
    const Columns &m_c;
    QList<int> m_serverColumns; // server columns the local table has
    QString m_insertSql, m_updateSql;
};

// Server writes in multi-row statements, the full-size one prepared once.
// With upsert, a row whose key exists replaces that row's columns (an
// update); without, every row is a new one.
class ServerWriter
{
public:
    // m_localColumns lists, in local order, the local columns the server also has. Every insert
    // and update binds exactly those columns, so batch size follows their count.
    ServerWriter(QSqlDatabase db, const QString &table, const Columns &c, int batchRows, bool upsert = false)
        : m_db(db)
        , m_table(table)
        , m_c(c)
        , m_full(db)
        , m_upsert(upsert)
    {
        for (int i = 0; i < c.def.columns.size(); ++i)
            if (c.localToServer[i] >= 0)
                m_localColumns << i;
        // For example, with 10 shared columns and batchRows 0, a full statement carries 500 rows
        // and 5000 placeholders.
        m_rows = rowsPerInsert(static_cast<int>(m_localColumns.size()), batchRows);
    }

    // Adds a local row to the pending insert; sends a full batch.
    Status insert(const QVariantList &localRow)
    {
        // The row is copied into the pending list. Once the list reaches m_rows it is sent at
        // once, so at most one full batch is ever held.
        m_pending << localRow;
        if (m_pending.size() >= m_rows)
            return flush();
        return Status();
    }

    // A full batch reuses m_full, prepared on first use. A shorter remainder gets a one-off
    // statement sized to it. With m_rows 500 and 1203 rows, insert sends two full batches and the
    // final flush sends a 203-row statement.
    Status flush()
    {
        if (m_pending.isEmpty())
            return Status();
        QSqlQuery partial(m_db);
        QSqlQuery *q = &m_full;
        if (m_pending.size() == m_rows) {
            if (!m_fullPrepared) {
                if (!m_full.prepare(insertSql(m_rows)))
                    return serverError(m_full);
                m_fullPrepared = true;
            }
        } else {
            q = &partial;
            if (!partial.prepare(insertSql(static_cast<int>(m_pending.size()))))
                return serverError(partial);
        }
        // Placeholders are bound row by row, then column by column, in the same order insertSql
        // lists the columns.
        int pos = 0;
        for (const QVariantList &row : std::as_const(m_pending))
            for (int l : std::as_const(m_localColumns))
                q->bindValue(pos++, toServer(row[l]));
        // The batch is cleared before exec, so a batch whose statement fails is not sent again by
        // a later flush.
        m_pending.clear();
        if (!q->exec())
            return serverError(*q);
        return Status();
    }

    // With upsert, an update joins the insert batch, because ON DUPLICATE KEY UPDATE turns an
    // existing key into an update. Without upsert, a single-row UPDATE is prepared once and
    // reused.
    Status update(const QVariantList &localRow)
    {
        if (m_upsert)
            return insert(localRow);
        if (!m_updatePrepared) {
            QStringList sets;
            for (int l : std::as_const(m_localColumns))
                sets << serverIdent(m_c.server[m_c.localToServer[l]]) + u"=?"_s;
            m_update = QSqlQuery(m_db);
            if (!m_update.prepare(u"UPDATE %1 SET %2 WHERE %3=?"_s.arg(
                    serverIdent(m_table), sets.join(u','), serverIdent(m_c.server[m_c.serverKey]))))
                return serverError(m_update);
            m_updatePrepared = true;
        }
        int pos = 0;
        for (int l : std::as_const(m_localColumns))
            m_update.bindValue(pos++, toServer(localRow[l]));
        // The key is bound after all the SET columns, matching the WHERE placeholder.
        m_update.bindValue(pos, localRow[m_c.localKey].toLongLong());
        if (!m_update.exec())
            return serverError(m_update);
        return Status();
    }

private:
    // Builds the insert for a given number of rows. With upsert, each column, the key included,
    // takes the incoming row's value when the key already exists.
    QString insertSql(int rows) const
    {
        QStringList cols;
        for (int l : std::as_const(m_localColumns))
            cols << serverIdent(m_c.server[m_c.localToServer[l]]);
        const QString one = u'(' + QStringList(cols.size(), u"?"_s).join(u',') + u')';
        QString sql = u"INSERT INTO %1 (%2) VALUES %3"_s.arg(
            serverIdent(m_table), cols.join(u','), QStringList(rows, one).join(u','));
        if (m_upsert) {
            QStringList sets;
            for (const QString &col : std::as_const(cols))
                sets << col + u"=VALUES("_s + col + u')';
            sql += u" ON DUPLICATE KEY UPDATE "_s + sets.join(u',');
        }
        return sql;
    }

    QSqlDatabase m_db;
    QString m_table;
    const Columns &m_c;
    QList<int> m_localColumns;
    int m_rows = 1;
    QList<QVariantList> m_pending;
    QSqlQuery m_full;
    bool m_fullPrepared = false;
    QSqlQuery m_update;
    bool m_updatePrepared = false;
    bool m_upsert = false;
};

// Reads server rows of the table; where may hold "?" for the bound stamp.
Status readServer(const QSqlDatabase &db, const SyncTable &t, const Columns &c, const QString &where,
    const QVariantList &binds, const std::function<Status(const QVariantList &)> &each)
{
    // Forward-only, because rows are read once in key order. With binds, the where text is
    // prepared and its "?" placeholders filled in order; without binds, it is run as plain text.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QString sql = u"SELECT %1 FROM %2"_s.arg(c.serverSelect, serverIdent(t.name));
    if (!where.isEmpty())
        sql += u" WHERE "_s + where;
    sql += u" ORDER BY "_s + serverIdent(c.server[c.serverKey]);
    if (!binds.isEmpty()) {
        if (!q.prepare(sql))
            return serverError(q);
        for (const QVariant &b : binds)
            q.addBindValue(b);
        if (!q.exec())
            return serverError(q);
    } else if (!q.exec(sql)) {
        return serverError(q);
    }
    // One row list is refilled per record; each must copy what it keeps.
    QVariantList row(c.server.size());
    while (q.next()) {
        for (int i = 0; i < c.server.size(); ++i)
            row[i] = q.value(i);
        KL_TRY(each(row));
    }
    // An error raised while fetching ends q.next() early; it is caught here, so a partly read
    // table is not reported as complete.
    if (q.lastError().isValid())
        return serverError(q);
    return Status();
}

Result<qint64> serverCount(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    // Used only to size the progress bar while the server rows are copied locally.
    if (!q.exec(u"SELECT COUNT(*) FROM "_s + serverIdent(table)) || !q.next())
        return serverError(q);
    return q.value(0).toLongLong();
}

Status serverExec(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        return serverError(q);
    return Status();
}

// Server transactions: rolled back unless committed (a lost connection
// rolls back on the server by itself).
class ServerTransaction
{
public:
    // m_open is false when the transaction could not begin, and status() then reports the server's
    // error. Callers check status() before doing any work.
    explicit ServerTransaction(QSqlDatabase db)
        : m_db(db)
    {
        m_open = m_db.transaction();
    }
    // Any exit before commit(), including an early error return, rolls the server transaction
    // back.
    ~ServerTransaction()
    {
        if (m_open)
            m_db.rollback();
    }
    Status status() const
    {
        if (m_open)
            return Status();
        return Error(Error::Code::Network, sqlError(m_db.lastError()));
    }
    Status commit()
    {
        // The flag is cleared before the commit, so a failed commit is not followed by a rollback
        // from the destructor.
        m_open = false;
        if (!m_db.commit())
            return Error(Error::Code::Network, sqlError(m_db.lastError()));
        return Status();
    }

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

QString stampText(const QDateTime &t) { return engine::timestampText(t); }

// Journals rows this run wrote to the server, so that the other desktops,
// whose last run may be later than the rows' own stamps, still fetch them.
// Stamped with this run's start, which this desktop's next run does not
// look before.
Status journalOnServer(const QSqlDatabase &db, const QString &table, const QList<QPair<qint64, int>> &entries,
    const QDateTime &began)
{
    // 500 entries per statement at four placeholders each. syncTable passes action 0 for rows
    // added to the server and 1 for rows changed there; deletions (action 2) are journaled in
    // syncTable itself.
    constexpr qsizetype chunk = 500;
    for (qsizetype from = 0; from < entries.size(); from += chunk) {
        const qsizetype n = std::min(chunk, entries.size() - from);
        QSqlQuery q(db);
        if (!q.prepare(u"INSERT INTO KLJournal (TABLENAME,TABLEID,TABLEACTION,TABLETIME) VALUES "_s
                + QStringList(n, u"(?,?,?,?)"_s).join(u',')))
            return serverError(q);
        for (qsizetype i = from; i < from + n; ++i) {
            q.addBindValue(table);
            q.addBindValue(entries[i].first);
            q.addBindValue(entries[i].second);
            // Every entry carries the run's start, not the row's own UPDATED, so a desktop whose
            // last run is later than that row's stamp still reads the row through the journal.
            q.addBindValue(stampText(began));
        }
        if (!q.exec())
            return serverError(q);
    }
    return Status();
}

} // namespace

const QList<SyncTable> &SyncTables()
{
    // Full copies and synchronizations process the tables in this order, each with its key column.
    static const QList<SyncTable> tables = {
        { u"KLMember"_s, u"MemberID"_s },
        { u"KLSetMem"_s, u"SetMemID"_s },
        { u"KLSets"_s, u"SetID"_s },
        { u"KLSetSng"_s, u"SetSngID"_s },
        { u"KLSngCrd"_s, u"UID"_s },
        { u"KLSongs"_s, u"SongID"_s },
        { u"KLTeam"_s, u"TeamID"_s },
        { u"KLTemMem"_s, u"TeamMemID"_s },
        { u"KLChords"_s, u"UID"_s },
    };
    return tables;
}

Status EnsureLocalSyncTables(engine::Database &local)
{
    // Both scripts use IF NOT EXISTS, so calling this on every start leaves existing tables and
    // their rows alone.
    const QString syncScript = uR"(CREATE TABLE IF NOT EXISTS "KLSync"
(
   "ID" AUTOINC,
   "SyncHost" VARCHAR(80),
   "SyncTime" TIMESTAMP,
   "SyncVer" INTEGER,
PRIMARY KEY ("ID") COMPRESS NONE
);
CREATE INDEX IF NOT EXISTS "SyncHost" ON "KLSync" ("SyncHost") COMPRESS FULL;)"_s;
    // The error keeps the original code and gains the table's name in its message.
    if (Status s = local.runScript(syncScript); !s.ok())
        return Error(s.error().code, u"Unable to create KLSync table: "_s + s.message());
    if (Status s = local.runScript(JournalTableScript()); !s.ok())
        return Error(s.error().code, u"Unable to create KLJournal table: "_s + s.message());
    return Status();
}

// m_local is held by reference and must outlive the synchronizer.
Synchronizer::Synchronizer(
    engine::Database &local, QSqlDatabase server, const QString &hostKey, SyncCallbacks cb)
    : m_local(local)
    , m_server(server)
    , m_hostKey(hostKey)
    , m_cb(std::move(cb))
{
}

// The "never synchronized" sentinel. synchronize compares against it by equality, both to read
// whole tables and to show the time without converting it to local time.
QDateTime Synchronizer::zeroTime() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC); }

void Synchronizer::progress(const QString &line)
{
    if (m_cb.progressLine)
        m_cb.progressLine(line);
}

void Synchronizer::bar(qint64 k, qint64 n)
{
    // The percentage is rounded; for example k 1 of n 3 shows 33. A zero total sends no update, so
    // an empty table never divides by zero.
    if (m_cb.progressBar && n > 0)
        m_cb.progressBar(static_cast<int>(std::lround(double(k) / double(n) * 100.0)));
}

void Synchronizer::pump()
{
    if (m_cb.pump)
        m_cb.pump();
}

void Synchronizer::addCounterLines(const Counters &c)
{
    // Six counter lines and a blank line follow each table's heading in the report.
    m_lines << u"  %1 records changed on local table"_s.arg(c.changedLocal)
            << u"  %1 records changed on remote table"_s.arg(c.changedRemote)
            << u"  %1 records added to local table"_s.arg(c.addedLocal)
            << u"  %1 records added to remote table"_s.arg(c.addedRemote)
            << u"  %1 records deleted from local table"_s.arg(c.deletedLocal)
            << u"  %1 records deleted from remote table"_s.arg(c.deletedRemote) << QString();
}

Status Synchronizer::record(const QDateTime &began)
{
    // Only the host key and the start time are written.
    return m_local
        .exec(u"INSERT INTO KLSync (SYNCHOST,SYNCTIME) VALUES (:Host, :Time)"_s,
            { { u"Host"_s, m_hostKey }, { u"Time"_s, began } })
        .status();
}

Result<QDateTime> Synchronizer::lastSyncTime()
{
    // Takes the newest SYNCTIME recorded for this host key.
    auto r = m_local.query(
        u"SELECT SYNCTIME FROM KLSync WHERE (SYNCHOST = :Host) ORDER BY SYNCTIME DESC TOP 1"_s,
        { { u"Host"_s, m_hostKey } });
    if (!r)
        return r.error();
    if (r->size() == 1) {
        const QDateTime t = engine::parseTimestamp(r->rows[0][0].toString());
        if (t.isValid())
            return t;
    }
    // No record, or a stamp that cannot be parsed, falls back to zeroTime, so the next synchronize
    // reads every row.
    return zeroTime();
}

// --- Full copy local to remote ---------------------------------------------

Status Synchronizer::fullCopyToRemote(const QString &scriptPath)
{
    // The start is taken before any work and recorded at the end. Rows changed while the copy runs
    // are therefore later than it and are picked up by the next synchronize.
    const QDateTime began = QDateTime::currentDateTimeUtc();
    QFile file(scriptPath);
    QStringList statements;
    Status script;
    if (!file.open(QIODevice::ReadOnly)) {
        script = Error(Error::Code::File, u"Cannot read %1: %2"_s.arg(scriptPath, file.errorString()));
    } else {
        QSqlQuery q(m_server);
        // The script's statements run in order, and the first one the server rejects stops the
        // script; no table is copied after that.
        for (const QString &st : SplitSqlScript(QString::fromUtf8(file.readAll())))
            if (!q.exec(st)) {
                script = serverError(q);
                break;
            }
    }
    // Both a file that cannot be read and a rejected statement end the copy before any rows move.
    if (!script.ok())
        return Error(script.error().code, u"Unable to create tables: \n"_s + script.message());
    progress(u"Creating tables on server..."_s);
    return copyEachTable(&Synchronizer::copyTableToRemote, began);
}

Status Synchronizer::copyEachTable(
    Status (Synchronizer::*copy)(const SyncTable &, Counters &), const QDateTime &began)
{
    // The report is rebuilt for this run. The first table that fails stops the loop through
    // KL_TRY, and in that case record() is never reached.
    m_lines.clear();
    for (const SyncTable &t : SyncTables()) {
        Counters c;
        m_lines << u"Copying "_s + t.name + u"..."_s;
        progress(u"Copying "_s + t.name + u"..."_s);
        KL_TRY((this->*copy)(t, c));
        addCounterLines(c);
    }
    progress(u"Done!"_s);
    return record(began);
}

Status Synchronizer::copyTableToRemote(const SyncTable &t, Counters &c)
{
    // Reading the server's column list here also attaches the local table for readLocal.
    auto cols = describe(m_local, m_server, t);
    if (!cols)
        return cols.error();
    auto count = m_local.query(u"SELECT COUNT(*) FROM "_s + t.name);
    if (!count)
        return count.error();
    const qint64 n = count->rows.value(0).value(0).toLongLong();
    // The whole table goes into one server transaction. A failure anywhere returns early, and the
    // destructor rolls back every batch already sent.
    ServerTransaction tx(m_server);
    KL_TRY(tx.status());
    ServerWriter writer(m_server, t.name, *cols, m_batchRows);
    qint64 k = 0;
    KL_TRY(readLocal(m_local, *cols, QString(), QVariant(), [&](const QVariantList &row) -> Status {
        bar(++k, n);
        pump();
        KL_TRY(writer.insert(row));
        ++c.addedRemote;
        return Status();
    }));
    // Sends the last short batch; without it, up to m_rows - 1 trailing rows would be lost before
    // the commit.
    KL_TRY(writer.flush());
    return tx.commit();
}

// --- Full copy remote to local ---------------------------------------------

Status Synchronizer::fullCopyToLocal()
{
    const QDateTime began = QDateTime::currentDateTimeUtc();
    progress(u"Creating tables in local dataset..."_s);
    return copyEachTable(&Synchronizer::copyTableToLocal, began);
}

Status Synchronizer::copyTableToLocal(const SyncTable &t, Counters &c)
{
    // One transaction per table: a copy that fails, wherever it fails,
    // leaves the table as it was.
    engine::Transaction tx(m_local);
    KL_TRY(tx.status());
    // The local rows are emptied inside the transaction, so a failed copy rolls back to the
    // original rows instead of leaving an empty table.
    KL_TRY(m_local.exec(u"DELETE FROM "_s + t.name).status());
    auto cols = describe(m_local, m_server, t);
    if (!cols)
        return cols.error();
    // The server count only sizes the progress bar; the rows actually written are whatever
    // readServer returns.
    auto n = serverCount(m_server, t.name);
    if (!n)
        return n.error();
    LocalWriter writer(m_local, *cols);
    qint64 k = 0;
    // With no where text and no binds, every server row is read in key order and inserted locally.
    KL_TRY(readServer(m_server, t, *cols, QString(), {}, [&](const QVariantList &row) -> Status {
        bar(++k, *n);
        pump();
        KL_TRY(writer.write(row, true));
        ++c.addedLocal;
        return Status();
    }));
    KL_TRY(tx.commit());
    m_local.flushChanges();
    return Status();
}

// --- Synchronize -------------------------------------------------------------

Status Synchronizer::synchronize()
{
    // Unlike a full copy, a failing table does not stop the run. Its error is added to the report
    // and the next table is tried.
    const QDateTime began = QDateTime::currentDateTimeUtc();
    m_tableFailed = false;
    progress(u"Synchronizing tables..."_s);
    // Every return path shows "Done!" before handing back its status.
    const auto finish = [this](Status s) {
        progress(u"Done!"_s);
        return s;
    };
    auto since = lastSyncTime();
    if (!since)
        return finish(since.error());
    m_lines.clear();
    // zeroTime is shown as is; a real last run is shown in the machine's local time.
    const QString shown = *since == zeroTime()
        ? QLocale::system().toString(*since, QLocale::ShortFormat)
        : QLocale::system().toString(since->toLocalTime(), QLocale::ShortFormat);
    m_lines << u"Synchronizing records changed since: "_s + shown << QString();
    for (const SyncTable &t : SyncTables()) {
        Counters c;
        m_lines << u"Synchronizing "_s + t.name + u"..."_s;
        progress(u"Synchronizing "_s + t.name + u"..."_s);
        pump();
        // A failed table's server transaction is rolled back by ServerTransaction's destructor
        // when syncTable returns, and its counters stay zero because c is written only on success.
        if (Status s = syncTable(t, *since, began, c); !s.ok()) {
            m_lines << u"  ** Unable to synchronize "_s + t.name + u": "_s + s.message();
            m_tableFailed = true;
        }
        addCounterLines(c);
    }
    // A table that failed keeps its changes for the next run: nothing is
    // recorded, so the next run looks back as far as this one did.
    if (m_tableFailed)
        return finish(Status());
    return finish(record(began));
}

Status Synchronizer::syncTable(
    const SyncTable &t, const QDateTime &since, const QDateTime &began, Counters &c)
{
    // Counts go into a local copy and reach c only after both commits, so the report never shows
    // counts for changes that were rolled back.
    Counters counted;
    auto cols = describe(m_local, m_server, t);
    if (!cols)
        return cols.error();
    // On a first run, or a run after a failed lookup that fell back to zeroTime, every row on both
    // sides is read with no stamp condition.
    const bool everything = since == zeroTime();
    engine::Transaction localTx(m_local);
    KL_TRY(localTx.status());
    ServerTransaction serverTx(m_server);
    KL_TRY(serverTx.status());
    QSqlQuery sq(m_server);

    // Deletions made locally.
    auto localDeletes = m_local.query(
        u"SELECT * FROM KLJournal WHERE (TABLENAME=:TableName) AND (TABLEACTION=2) AND (TABLETIME > :SyncTime)"_s,
        { { u"TableName"_s, t.name }, { u"SyncTime"_s, since } });
    if (!localDeletes)
        return localDeletes.error();
    // This counts the journal entries, including those whose server row was already gone.
    counted.deletedRemote = localDeletes->size();
    QSet<qint64> deletedHere;
    const QString deleteSql = u"DELETE FROM %1 WHERE (%2 = %3)"_s;
    // Each id deleted here is remembered, so the server journal entry written for it below is not
    // replayed against the local table.
    for (int i = 0; i < localDeletes->size(); ++i) {
        const qint64 id = localDeletes->value(i, u"TABLEID"_s).toLongLong();
        deletedHere.insert(id);
        // The first arg fills %1 and %2 with the quoted names, and the second fills %3 with the
        // numeric id.
        KL_TRY(serverExec(sq, deleteSql.arg(serverIdent(t.name), serverIdent(t.key)).arg(id)));
        // A row already missing on the server is reported and not journaled there, so other
        // desktops are not told to delete it.
        if (sq.numRowsAffected() != 1) {
            m_lines << u" ** Delete from remote table failed"_s;
            continue;
        }
        // The server's journal names the deletion for the other desktops;
        // stamped with this run's start, which this station's next run
        // does not look before.
        QSqlQuery j(m_server);
        // Action 2 marks a deletion, the code every deletion query in this function filters on.
        j.prepare(u"INSERT INTO KLJournal (TABLENAME,TABLEID,TABLEACTION,TABLETIME) VALUES (?,?,2,?)"_s);
        j.addBindValue(t.name);
        j.addBindValue(id);
        j.addBindValue(stampText(began));
        if (!j.exec())
            return serverError(j);
    }

    // Deletions made on the server (those this run made itself are settled).
    QSqlQuery remoteDeletes(m_server);
    // Server journal deletions newer than the last run, compared as stamp text.
    remoteDeletes.setForwardOnly(true);
    if (!remoteDeletes.prepare(u"SELECT TABLEID FROM KLJournal WHERE (TABLENAME=?) AND (TABLEACTION=2) AND "
                               u"(TABLETIME > ?)"_s))
        return serverError(remoteDeletes);
    remoteDeletes.addBindValue(t.name);
    remoteDeletes.addBindValue(stampText(since));
    if (!remoteDeletes.exec())
        return serverError(remoteDeletes);
    QList<qint64> serverDeleted;
    while (remoteDeletes.next())
        serverDeleted << remoteDeletes.value(0).toLongLong();
    // Ids deleted here are skipped, since the server journal now also holds this run's own entries
    // for them.
    for (qint64 id : std::as_const(serverDeleted)) {
        if (deletedHere.contains(id))
            continue;
        ++counted.deletedLocal;
        // The names and id go into the text unquoted; an id missing locally affects no row and is
        // only reported.
        auto n = m_local.exec(deleteSql.arg(t.name, t.key).arg(id));
        if (!n)
            return n.error();
        if (*n != 1)
            m_lines << u" ** Delete from local table failed"_s;
    }

    // Changed rows on both sides, read before either side is written.
    Rows localRows, serverRows;
    // value() gives an empty default column for an index of -1. The check right after fails the
    // table when either side has no UPDATED column.
    const QString updated = engine::quoteIdent(cols->def.columns.value(cols->localUpdated).name);
    if (cols->localUpdated < 0 || cols->serverUpdated < 0)
        return Error(Error::Code::NotFound, u"Field UPDATED not found"_s);
    // The stamp is bound as text in the stored stamp form, so the comparison is between stored
    // texts.
    KL_TRY(readLocal(m_local, *cols, everything ? QString() : updated + u" > ?"_s,
        everything ? QVariant() : QVariant(stampText(since)), [&](const QVariantList &row) {
            localRows << row;
            return Status();
        }));
    m_lines << u"Local records retrieved: "_s + QString::number(localRows.size());
    // A row another desktop brought to the server keeps its own (older)
    // stamp; the server's journal tells when it arrived.
    const QString arrived
        = u"%1 IN (SELECT TABLEID FROM KLJournal WHERE TABLENAME = ? AND TABLEACTION <> 2 AND "
          u"TABLETIME > ?)"_s.arg(serverIdent(t.key));
    // The binds fill the placeholders in order: the stamp for UPDATED, then the journal's table
    // name and stamp for the arrival subquery.
    KL_TRY(readServer(m_server, t, *cols,
        everything ? QString() : serverIdent(u"UPDATED"_s) + u" > ? OR "_s + arrived,
        everything ? QVariantList() : QVariantList { stampText(since), t.name, stampText(since) },
        [&](const QVariantList &row) {
            serverRows << row;
            return Status();
        }));
    m_lines << u"Remote records retrieved: "_s + QString::number(serverRows.size());
    pump();

    // The upsert writer lets pass 1 and pass 2 send changed rows as batched inserts even when the
    // key already exists on the server.
    ServerWriter serverWriter(m_server, t.name, *cols, m_batchRows, true);
    LocalWriter localWriter(m_local, *cols);

    // Pass 1: local changes against the server.
    QList<qint64> ids;
    for (const QVariantList &r : std::as_const(localRows))
        ids << r[cols->localKey].toLongLong();
    QHash<qint64, qint64> serverStamps;
    // Server stamps are fetched only for the locally changed ids, 500 per query, with UPDATED read
    // as text so quickStamp parses it without a time zone.
    for (qsizetype i = 0; i < ids.size(); i += kIdChunk) {
        QSqlQuery q(m_server);
        q.setForwardOnly(true);
        if (!q.exec(u"SELECT %1, CAST(%2 AS CHAR) FROM %3 WHERE %1 IN (%4)"_s.arg(serverIdent(t.key),
                serverIdent(u"UPDATED"_s), serverIdent(t.name), idList(ids, i, kIdChunk))))
            return serverError(q);
        while (q.next())
            serverStamps.insert(q.value(0).toLongLong(), stampMs(q.value(1)));
    }
    QList<qint64> takeFromServer;
    QList<QPair<qint64, int>> arrivals; // rows written to the server, with their journal action
    // Missing on the server: the row is inserted and journaled as added. Local stamp newer: the
    // row is sent and journaled as changed. Server stamp newer: the row is fetched below. Equal
    // stamps: nothing is done. For example, a local 1000 ms against a server 900 ms sends the
    // local row.
    for (const QVariantList &r : std::as_const(localRows)) {
        const qint64 id = r[cols->localKey].toLongLong();
        const auto found = serverStamps.constFind(id);
        if (found == serverStamps.cend()) {
            KL_TRY(serverWriter.insert(r));
            arrivals.append({ id, 0 });
            ++counted.addedRemote;
            continue;
        }
        // Both stamps go through stampMs, so a null local stamp counts as older than any stamped
        // server row.
        const qint64 a = stampMs(r[cols->localUpdated]);
        if (a > *found) {
            KL_TRY(serverWriter.update(r));
            arrivals.append({ id, 1 });
            ++counted.changedRemote;
        } else if (a < *found) {
            takeFromServer << id;
            ++counted.changedLocal;
        }
    }
    // Pass 1's pending batch goes out before the server rows that are newer are read back into the
    // local table.
    KL_TRY(serverWriter.flush());
    // Whole server rows are read for the ids where the server was newer and written locally as
    // updates by key.
    for (qsizetype i = 0; i < takeFromServer.size(); i += kIdChunk)
        KL_TRY(readServer(m_server, t, *cols,
            serverIdent(t.key) + u" IN ("_s + idList(takeFromServer, i, kIdChunk) + u')', {},
            [&](const QVariantList &row) { return localWriter.write(row, false); }));

    // Pass 2: server changes against the local table. Rows pass 1 settled
    // are equal on both sides now.
    const QSet<qint64> settled(ids.cbegin(), ids.cend());
    // Every locally changed id was compared in pass 1, even those with equal stamps, so pass 2
    // skips them all.
    QList<qint64> remoteIds;
    for (const QVariantList &r : std::as_const(serverRows))
        if (const qint64 id = r[cols->serverKey].toLongLong(); !settled.contains(id))
            remoteIds << id;
    QHash<qint64, qint64> localStamps;
    // Local stamps for the remaining server rows. An id with no local row is absent from
    // localStamps and is inserted below.
    for (qsizetype i = 0; i < remoteIds.size(); i += kIdChunk)
        KL_TRY(readLocal(m_local, *cols,
            engine::quoteIdent(cols->def.columns[cols->localKey].name) + u" IN ("_s
                + idList(remoteIds, i, kIdChunk) + u')',
            QVariant(), [&](const QVariantList &row) {
                localStamps.insert(row[cols->localKey].toLongLong(), stampMs(row[cols->localUpdated]));
                return Status();
            }));
    QList<qint64> sendToServer;
    // Missing locally: the server row is inserted. Server stamp newer: the local row is updated.
    // Local stamp newer: the local row is queued to be sent and journaled as changed. Equal
    // stamps: nothing is done.
    for (const QVariantList &r : std::as_const(serverRows)) {
        const qint64 id = r[cols->serverKey].toLongLong();
        if (settled.contains(id))
            continue;
        const auto found = localStamps.constFind(id);
        if (found == localStamps.cend()) {
            KL_TRY(localWriter.write(r, true));
            ++counted.addedLocal;
            continue;
        }
        const qint64 a = stampMs(r[cols->serverUpdated]);
        if (a > *found) {
            KL_TRY(localWriter.write(r, false));
            ++counted.changedLocal;
        } else if (a < *found) {
            sendToServer << id;
            arrivals.append({ id, 1 });
            ++counted.changedRemote;
        }
    }
    // Queued local rows are read in chunks and sent through the upsert batch.
    for (qsizetype i = 0; i < sendToServer.size(); i += kIdChunk)
        KL_TRY(readLocal(m_local, *cols,
            engine::quoteIdent(cols->def.columns[cols->localKey].name) + u" IN ("_s
                + idList(sendToServer, i, kIdChunk) + u')',
            QVariant(), [&](const QVariantList &row) { return serverWriter.update(row); }));
    KL_TRY(serverWriter.flush());

    // Each row written to the server in either pass is journaled with the run's start, in the same
    // server transaction as the rows themselves.
    KL_TRY(journalOnServer(m_server, t.name, arrivals, began));

    // The server commits first, then the local database.
    KL_TRY(serverTx.commit());
    KL_TRY(localTx.commit());
    m_local.flushChanges();
    // The counts are published only once both commits have succeeded.
    c = counted;
    return Status();
}
