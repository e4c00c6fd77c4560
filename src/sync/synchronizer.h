#pragma once

#include "engine/database.h"
#include "engine/result.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QStringList>

#include <functional>

// One table the synchronization handles, with its key field.
struct SyncTable
{
    QString name;
    QString key;
};
// The nine tables in the order every operation takes them.
const QList<SyncTable> &SyncTables();

// What an operation reports while it runs. Each may be empty.
struct SyncCallbacks
{
    std::function<void(const QString &)> progressLine;
    std::function<void(int percent)> progressBar;
    // Lets pending window messages run (after each table and each copied row).
    std::function<void()> pump;
};

// Makes sure the dataset has KLSync (with its index) and KLJournal. The
// error's message is the one the window shows.
Status EnsureLocalSyncTables(engine::Database &local);

// The three data operations between the local dataset (through the table
// engine) and the MySQL server (through Qt SQL). Rows are copied field by
// field with their identifiers and stamps unchanged; no record hooks run.
//
// Each operation empties the result lines first. An error it returns is
// the one to show in an error box (the result lines stay as far as they
// got). The history row in KLSync is written only when the operation
// completed everywhere, with the time the operation began (UTC, ms), so a
// change made on the server while it ran is picked up by the next one.
class Synchronizer
{
public:
    Synchronizer(
        engine::Database &local, QSqlDatabase server, const QString &hostKey, SyncCallbacks callbacks = {});

    // Runs the script file (which re-creates the server's tables) and copies
    // every local row to the server, in multi-row inserts, one server
    // transaction per table.
    Status fullCopyToRemote(const QString &scriptPath);
    // Replaces each local table's rows by the server's, one local
    // transaction per table: a table whose copy fails stays as it was.
    Status fullCopyToLocal();
    // The two-way exchange of the rows changed since the last operation with
    // this host key, deletions first.
    Status synchronize();

    const QStringList &lines() const { return m_lines; }
    // True when a table of the last Synchronize failed (nothing was recorded).
    bool tableFailed() const { return m_tableFailed; }

    // The time the last completed operation with the host key began; the
    // zero date-time when there is none.
    Result<QDateTime> lastSyncTime();
    // The zero date-time: every row counts as changed since it.
    static QDateTime zeroTime();

    // Rows per multi-row insert on the server (for tests and benchmarks).
    void setBatchRows(int rows) { m_batchRows = rows; }

private:
    struct Counters
    {
        int changedLocal = 0, changedRemote = 0, addedLocal = 0, addedRemote = 0, deletedLocal = 0,
            deletedRemote = 0;
    };
    void addCounterLines(const Counters &c);
    void progress(const QString &line);
    void bar(qint64 k, qint64 n);
    void pump();
    Status record(const QDateTime &began);
    // The full copies' loop: each table in order with its lines, then the
    // history row stamped with began.
    Status copyEachTable(Status (Synchronizer::*copy)(const SyncTable &, Counters &), const QDateTime &began);
    Status copyTableToRemote(const SyncTable &t, Counters &c);
    Status copyTableToLocal(const SyncTable &t, Counters &c);
    Status syncTable(const SyncTable &t, const QDateTime &since, const QDateTime &began, Counters &c);

    engine::Database &m_local;
    QSqlDatabase m_server;
    QString m_hostKey;
    SyncCallbacks m_cb;
    QStringList m_lines;
    bool m_tableFailed = false;
    int m_batchRows = 0;
};
