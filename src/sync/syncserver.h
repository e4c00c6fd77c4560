#pragma once

#include "engine/result.h"
#include "sync/syncsettings.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Which right a user validation asks for.
enum class SyncRight { Copy, Synchronize };

// The connection to the MySQL server (Qt SQL's QMYSQL driver). Each connect
// drops an open connection first. TLS is used when the server offers it,
// with the server's certificate checked against the system's authorities
// and the settings' extra ones.
class SyncServer
{
    Q_DISABLE_COPY(SyncServer)
public:
    SyncServer();
    ~SyncServer();

    // The error's message is the driver's text only (never the password).
    Status connect(const SyncSettings &settings);
    void disconnect();
    bool isConnected() const;
    QSqlDatabase database() const { return m_db; }
    // Whether the open connection is encrypted.
    bool usesTls() const;

    // Runs KLUsers.sql from scriptFolder when the server has no KLUsers; a
    // failure is only logged ("Error creating KLUsers: " + text).
    void ensureUserTable(const QString &scriptFolder);
    // True when exactly one row of KLUsers has the user name, the password
    // and the right.
    Result<bool> validateUser(const QString &user, const QString &password, SyncRight right);
    // Runs a script file: statements separated by ";", lines starting with
    // "--" left out.
    Status runScriptFile(const QString &path);
    Status runStatements(const QStringList &statements);

private:
    QString m_name;
    QSqlDatabase m_db;
};

// Splits a script into its statements (see runScriptFile).
QStringList SplitSqlScript(const QString &script);
