/*
 * Runs a throwaway mariadbd for one test inside the object's temporary folder. start() initialises
 * a data folder with mariadb-install-db, makes a certificate when TLS is wanted and picks a port.
 * It then calls launch(), which starts the daemon and blocks in waitForLogin() until a root login
 * over the folder's socket succeeds. Finally start() creates the cantora database and the kluser
 * account through exec(). restart() reuses the folder, port and TLS choice that start() stored, so
 * start() must have run first. Each failure leaves its reason in m_error.
 */
#include "support/mariadbserver.h"

#include "support/testsupport.h"

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QThread>

#include <signal.h>
#include <unistd.h>

namespace {

// Listening on port 0 makes the system pick an unused port, which is read back. The probe closes
// when it goes out of scope, so mariadbd can bind that port.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The name includes the calling thread, so exec() calls on different threads use separate
// QSqlDatabase entries.
QString adminConnection()
{
    return QStringLiteral("mariadb-admin-%1").arg(quintptr(QThread::currentThread()));
}

} // namespace

MariaDbServer::MariaDbServer() = default;

MariaDbServer::~MariaDbServer() { stop(); }

bool MariaDbServer::start(bool tls)
{
    // Kept so that restart() launches with the same SSL options.
    m_tls = tls;
    const QString data = m_dir.filePath(QStringLiteral("data"));
    QStringList install { QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
        QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db") };
    // mariadb-install-db and mariadbd refuse to run as root without --user. The option is inserted
    // after --no-defaults, which must stay the first option.
    if (::geteuid() == 0)
        install.insert(1, QStringLiteral("--user=root"));
    QProcess p;
    p.start(QStringLiteral("mariadb-install-db"), install);
    // Initialisation may take up to two minutes. A timeout or a non-zero exit reports its standard
    // error as the reason.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        m_error = QStringLiteral("mariadb-install-db failed: ")
            + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    if (tls) {
        m_error = MakeTestCertificate(
            m_dir.filePath(QStringLiteral("key.pem")), certificateFile(), QStringLiteral("127.0.0.1"));
        if (!m_error.isEmpty()) {
            return false;
        }
    }
    // Chosen once and kept in m_port, so restart() listens on the same port.
    m_port = freePort();
    if (!launch())
        return false;
    return exec({ QStringLiteral("CREATE DATABASE IF NOT EXISTS cantora CHARACTER SET utf8mb4"),
        QStringLiteral("CREATE USER IF NOT EXISTS 'kluser'@'127.0.0.1' IDENTIFIED BY 'secret pw'"),
        QStringLiteral("GRANT ALL ON cantora.* TO 'kluser'@'127.0.0.1'") });
}

bool MariaDbServer::launch()
{
    const QString data = m_dir.filePath(QStringLiteral("data"));
    QStringList args { QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
        QStringLiteral("--socket=") + m_dir.filePath(QStringLiteral("sock")),
        QStringLiteral("--port=%1").arg(m_port), QStringLiteral("--bind-address=127.0.0.1"),
        QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("pid")),
        QStringLiteral("--log-error=") + m_dir.filePath(QStringLiteral("err.log")),
        QStringLiteral("--skip-name-resolve"), QStringLiteral("--innodb-buffer-pool-size=32M"),
        QStringLiteral("--innodb-log-file-size=16M"), QStringLiteral("--skip-log-bin") };
    if (::geteuid() == 0)
        args.insert(1, QStringLiteral("--user=root"));
    if (m_tls)
        args << QStringLiteral("--ssl-cert=") + certificateFile()
             << QStringLiteral("--ssl-key=") + m_dir.filePath(QStringLiteral("key.pem"));
    else
        args << QStringLiteral("--skip-ssl");
    m_process.start(QStringLiteral("/usr/sbin/mariadbd"), args);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("mariadbd did not start");
        return false;
    }
    // waitForStarted() only means the process exists. The server counts as up once waitForLogin()
    // succeeds.
    return waitForLogin();
}

bool MariaDbServer::waitForLogin()
{
    // The server answers pings before it lets anyone in: wait for a login.
    QDeadlineTimer deadline(60000);
    // Polls every 100 ms for up to 60 s. Each failed exec() leaves its reason in m_error, and the
    // last one is appended to the timeout message.
    while (!deadline.hasExpired()) {
        // If mariadbd exits during start-up, the last 2000 bytes of its error log become the
        // reason, without waiting out the deadline.
        if (m_process.state() == QProcess::NotRunning) {
            QFile log(m_dir.filePath(QStringLiteral("err.log")));
            log.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("mariadbd ended: ") + QString::fromLocal8Bit(log.readAll().right(2000));
            return false;
        }
        if (exec({ QStringLiteral("SELECT 1") }))
            return true;
        QThread::msleep(100);
    }
    m_error = QStringLiteral("mariadbd did not let the administrator in: ") + m_error;
    return false;
}

bool MariaDbServer::restart()
{
    // Stops the old process first so that the new one does not clash with it over the socket, port
    // and data folder.
    if (running())
        stop();
    return launch();
}

void MariaDbServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // terminate() sends SIGTERM, which gives the server a normal shutdown. SIGKILL follows only
    // after 30 s without an exit.
    m_process.terminate();
    if (!m_process.waitForFinished(30000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void MariaDbServer::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
    // Waiting until the process is reaped makes running() report false afterwards.
    m_process.waitForFinished(10000);
}

bool MariaDbServer::exec(const QStringList &statements)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), adminConnection());
        db.setUserName(QStringLiteral("root"));
        // Connects as root with no password over the Unix socket, not the TCP port, so it works
        // with TLS on or off.
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + m_dir.filePath(QStringLiteral("sock")));
        if (!db.open()) {
            m_error = db.lastError().text();
            ok = false;
        } else {
            QSqlQuery q(db);
            // The results are ignored. These two statements make sure cantora exists and is
            // selected even before start() has created it.
            q.exec(QStringLiteral("CREATE DATABASE IF NOT EXISTS cantora"));
            q.exec(QStringLiteral("USE cantora"));
            // Stops at the first failing statement; the statements before it stay applied.
            for (const QString &st : statements)
                if (!q.exec(st)) {
                    m_error = st + QStringLiteral(": ") + q.lastError().text();
                    ok = false;
                    break;
                }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(adminConnection());
    return ok;
}
