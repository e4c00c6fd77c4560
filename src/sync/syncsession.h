#pragma once

#include "engine/database.h"
#include "engine/result.h"
#include "sync/synchronizer.h"
#include "sync/syncserver.h"
#include "sync/syncsettings.h"

#include <QString>

#include <memory>

// The three data commands and what each needs before it runs.
enum class SyncCommand { FullCopyToRemote, Synchronize, FullCopyToLocal };

struct SyncCommandRule
{
    bool validateUser = false;
    SyncRight right = SyncRight::Synchronize;
    QString confirmation; // empty: none
};
SyncCommandRule RuleFor(SyncCommand command);

// What the window and klcli share: the local dataset, the server connection
// and the commands over them.
class SyncSession
{
    Q_DISABLE_COPY(SyncSession)
public:
    // The scripts are taken from programFolder.
    SyncSession(const SyncSettings &settings, const QString &programFolder);
    ~SyncSession();

    SyncSettings &settings() { return m_settings; }
    const QString &programFolder() const { return m_programFolder; }

    // Opens the current dataset (when one is named) and makes sure of
    // KLSync and KLJournal; the message is the window's.
    Status openLocal();
    bool localOpen() const { return m_local.isOpen(); }
    engine::Database &local() { return m_local; }

    // Drops an open connection and connects with the settings' host, user,
    // password and database; on failure the message is
    // "Unable to connect to MySQL database: " + line break + the driver's text.
    // Connected, makes sure the server has KLUsers.
    Status connect();
    SyncServer &server() { return m_server; }

    QString hostKey() const { return SyncHostKey(m_settings.host, m_settings.database); }

    // Runs the command (after connection, validation and confirmation);
    // the result lines are in lastLines().
    Status run(SyncCommand command, const SyncCallbacks &callbacks);
    const QStringList &lastLines() const { return m_lines; }
    bool tableFailed() const { return m_tableFailed; }
    void setBatchRows(int rows) { m_batchRows = rows; }

private:
    SyncSettings m_settings;
    QString m_programFolder;
    engine::Database m_local;
    SyncServer m_server;
    QStringList m_lines;
    bool m_tableFailed = false;
    int m_batchRows = 0;
};
