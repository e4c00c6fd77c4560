/*
 * Keeps one QMYSQL connection to the MySQL server, registered under a name unique to each
 * SyncServer, and runs the server-side work over it: opening with the settings' address,
 * credentials and optional TLS authority, checking the session's cipher, creating KLUsers from a
 * script, validating a user's right and running script files. connect must succeed first;
 * otherwise each query method returns false, returns early or gives a Network error. Error
 * messages come from errorText.
 */
#include "sync/syncserver.h"

#include "core/shell/log.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// Each instance gets its own registry name, so two SyncServer objects never share or remove each
// other's connection; the first two give KLMySQL-0 and KLMySQL-1.
QString connectionName()
{
    static QAtomicInt counter;
    return u"KLMySQL-%1"_s.arg(counter.fetchAndAddRelaxed(1));
}

// The authorities the server's certificate is checked against: the settings'
// file when given, else the system's bundle.
QString authorityFile(const SyncSettings &s)
{
    if (!s.trustedCertificates.isEmpty())
        return s.trustedCertificates;
    // The first bundle that exists wins; when neither does, the empty result leaves SSL_CA out of
    // the options.
    for (const char *path : { "/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt" })
        if (QFileInfo::exists(QLatin1String(path)))
            return QLatin1String(path);
    return QString();
}

// Prefers the server's own message over Qt's combined text, trimmed for the message box.
QString errorText(const QSqlError &e)
{
    const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    return text.trimmed();
}

} // namespace

SyncServer::SyncServer()
    : m_name(connectionName())
{
}

SyncServer::~SyncServer()
{
    disconnect();
    m_db = QSqlDatabase(); // the last handle must go before the connection is removed
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

Status SyncServer::connect(const SyncSettings &settings)
{
    // Closing first lets connect be called again with changed settings on the same registered
    // handle, which is added only once per instance.
    disconnect();
    if (!QSqlDatabase::isDriverAvailable(u"QMYSQL"_s))
        return Error(Error::Code::Network, u"The MySQL driver (QMYSQL) is not installed"_s);
    if (!m_db.isValid())
        m_db = QSqlDatabase::addDatabase(u"QMYSQL"_s, m_name);
    const ServerAddress address = ParseServerAddress(settings.host);
    m_db.setHostName(address.host);
    m_db.setPort(address.port);
    m_db.setUserName(settings.userName);
    m_db.setPassword(settings.password);
    m_db.setDatabaseName(settings.database);
    // Giving an authority file asks the client library for TLS; it stays
    // on a plain connection when the server offers none.
    QStringList options { u"MYSQL_OPT_CONNECT_TIMEOUT=30"_s };
    if (const QString ca = authorityFile(settings); !ca.isEmpty())
        options << u"SSL_CA="_s + ca;
    // The driver takes its options as one semicolon-separated string, e.g.
    // MYSQL_OPT_CONNECT_TIMEOUT=30;SSL_CA= followed by the file.
    m_db.setConnectOptions(options.join(u';'));
    if (!m_db.open()) {
        const QString text = errorText(m_db.lastError());
        m_db.close();
        return Error(Error::Code::Network, text);
    }
    return Status();
}

void SyncServer::disconnect()
{
    if (m_db.isValid() && m_db.isOpen())
        m_db.close();
}

bool SyncServer::isConnected() const { return m_db.isValid() && m_db.isOpen(); }

bool SyncServer::usesTls() const
{
    if (!isConnected())
        return false;
    QSqlQuery q(m_db);
    // The status row is name then value; an empty value means a plain session, and a failed query
    // also reports no TLS.
    if (!q.exec(u"SHOW SESSION STATUS LIKE 'Ssl_cipher'"_s) || !q.next())
        return false;
    return !q.value(1).toString().isEmpty();
}

void SyncServer::ensureUserTable(const QString &scriptFolder)
{
    if (!isConnected())
        return;
    const QStringList tables = m_db.tables(QSql::Tables);
    if (tables.contains(u"KLUsers"_s, Qt::CaseInsensitive))
        return;
    // The file name is appended directly, so scriptFolder must end with a separator; SyncSession
    // adds one.
    if (Status s = runScriptFile(scriptFolder + u"KLUsers.sql"_s); !s.ok())
        LogMessage(u"Error creating KLUsers: "_s + s.message());
}

Result<bool> SyncServer::validateUser(const QString &user, const QString &password, SyncRight right)
{
    if (!isConnected())
        return false;
    const QString sql = right == SyncRight::Copy
        ? u"SELECT * FROM KLUsers WHERE (USERNAME=:User) and (PASSWORD =:Pass) AND (CANCOPY='Y')"_s
        : u"SELECT * FROM KLUsers WHERE (USERNAME=:User) and (PASSWORD =:Pass) AND (CANSYNC='Y')"_s;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return Error(Error::Code::Engine, errorText(q.lastError()));
    q.bindValue(u":User"_s, user);
    q.bindValue(u":Pass"_s, password);
    if (!q.exec())
        return Error(Error::Code::Engine, errorText(q.lastError()));
    // Rows are counted by stepping through the forward-only result; two matching rows give false,
    // just like none.
    int rows = 0;
    while (q.next())
        ++rows;
    return rows == 1;
}

// Comment lines go before splitting, so a ';' in a '--' line never cuts a statement; empty pieces,
// such as the one after the last ';', are dropped. Example: "A;\n-- x;\nB;" gives A and B.
QStringList SplitSqlScript(const QString &script)
{
    QStringList lines;
    for (const QString &line : script.split(u'\n')) {
        if (!line.trimmed().startsWith(u"--"_s))
            lines << line;
    }
    QStringList statements;
    for (const QString &part : lines.join(u'\n').split(u';')) {
        const QString st = part.trimmed();
        if (!st.isEmpty())
            statements << st;
    }
    return statements;
}

Status SyncServer::runScriptFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error(Error::Code::File, u"Cannot read %1: %2"_s.arg(path, file.errorString()));
    return runStatements(SplitSqlScript(QString::fromUtf8(file.readAll())));
}

Status SyncServer::runStatements(const QStringList &statements)
{
    if (!isConnected())
        return Error(Error::Code::Network, u"Not connected to the MySQL server"_s);
    QSqlQuery q(m_db);
    // Stops at the first failing statement; the ones before it have already taken effect, as no
    // transaction wraps them.
    for (const QString &st : statements)
        if (!q.exec(st))
            return Error(Error::Code::Engine, errorText(q.lastError()));
    return Status();
}
