/*
 * Runs a private cupsd for a test and sends print jobs to a file. start() writes the server's two
 * configuration files into the temporary folder, launches cupsd in the foreground, points
 * CUPS_SERVER at its socket and adds the queue with lpadmin. waitForJobs() then polls lpstat until
 * the queue has drained and the job file has content. stop(), which the destructor also calls,
 * ends cupsd and puts CUPS_SERVER back as it was before start().
 */
#include "support/cupsserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

namespace {

// True only when the file opens (emptied if it already existed) and every byte is written.
bool writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// A free port on 127.0.0.1 for the server's own listener.
quint16 freePort()
{
    // Port 0 makes the system choose an unused port; the probe closes when it goes out of scope,
    // and only its number is passed on to cupsd.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Merges stderr into stdout so output holds both; gives -1 when the program cannot be run or does
// not finish within 30 seconds, otherwise its exit code.
int run(const QString &program, const QStringList &args, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitCode();
}

} // namespace

CupsServer::CupsServer() = default;

CupsServer::~CupsServer() { stop(); }

bool CupsServer::start()
{
    // With a path list given, findExecutable looks only in /usr/sbin, not in PATH.
    const QString cupsd
        = QStandardPaths::findExecutable(QStringLiteral("cupsd"), { QStringLiteral("/usr/sbin") });
    const QString lpadmin
        = QStandardPaths::findExecutable(QStringLiteral("lpadmin"), { QStringLiteral("/usr/sbin") });
    if (cupsd.isEmpty() || lpadmin.isEmpty()) {
        m_error = QStringLiteral("cupsd or lpadmin is not installed (scripts/setup installs them)");
        return false;
    }
    const QString root = m_dir.path();
    // The folder tree that cups-files.conf below points at.
    for (const char *sub : { "etc", "etc/ppd", "spool", "spool/tmp", "cache", "state", "log", "out" })
        QDir(root).mkpath(QString::fromLatin1(sub));
    // Filters and the backend run as the print system's own user: they must
    // reach the folder and write the job file.
    const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // The root becomes 0755 and out/ becomes 0777.
    QFile::setPermissions(root, readable);
    QFile::setPermissions(
        root + QStringLiteral("/out"), readable | QFileDevice::WriteGroup | QFileDevice::WriteOther);
    const QString socket = root + QStringLiteral("/cups.sock");
    const QByteArray files = "ServerRoot " + QFile::encodeName(root) + "/etc\n" + "RequestRoot "
        + QFile::encodeName(root) + "/spool\n" + "TempDir " + QFile::encodeName(root) + "/spool/tmp\n"
        + "CacheDir " + QFile::encodeName(root) + "/cache\n" + "StateDir " + QFile::encodeName(root)
        + "/state\n" + "ErrorLog " + QFile::encodeName(root) + "/log/error_log\n" + "AccessLog "
        + QFile::encodeName(root) + "/log/access_log\n" + "PageLog " + QFile::encodeName(root)
        + "/log/page_log\n"
        + "FileDevice Yes\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nSystemGroup root\n";
    // Setting KL_CUPS_LOG raises the log level to debug; the Location and Policy blocks accept
    // every request without authentication.
    const QByteArray conf = "Listen 127.0.0.1:" + QByteArray::number(freePort()) + "\nListen "
        + QFile::encodeName(socket) + "\nLogLevel "
        + QByteArray(qEnvironmentVariableIsSet("KL_CUPS_LOG") ? "debug" : "warn")
        + "\nBrowsing No\nDefaultAuthType None\nWebInterface No\n"
          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
          "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    if (!writeFile(root + QStringLiteral("/etc/cups-files.conf"), files)
        || !writeFile(root + QStringLiteral("/etc/cupsd.conf"), conf)) {
        m_error = QStringLiteral("cannot write the server configuration");
        return false;
    }
    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    // -f keeps cupsd in the foreground as a child of m_cupsd, so stop() can terminate it.
    m_cupsd.start(cupsd,
        { QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/etc/cupsd.conf"),
            QStringLiteral("-s"), root + QStringLiteral("/etc/cups-files.conf") });
    if (!m_cupsd.waitForStarted(10000)) {
        m_error = QStringLiteral("cupsd does not start");
        return false;
    }
    // The earlier value is saved before it is overwritten, so stop() can restore it or unset it.
    m_hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    m_savedServer = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", QFile::encodeName(socket));

    QElapsedTimer waited;
    waited.start();
    // Waits up to 10 seconds for cupsd to create the socket, giving up early if cupsd exits;
    // lpadmin then reports any failure.
    while (!QFile::exists(socket) && waited.elapsed() < 10000 && m_cupsd.state() == QProcess::Running)
        QThread::msleep(50);
    QString output;
    const int rc = run(lpadmin,
        { QStringLiteral("-h"), socket, QStringLiteral("-p"), queueName(), QStringLiteral("-E"),
            QStringLiteral("-v"), QStringLiteral("file://") + lastJob(), QStringLiteral("-P"),
            QStringLiteral("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd") },
        &output);
    if (rc != 0) {
        // The reason carries lpadmin's output and whatever cupsd has printed.
        m_error = QStringLiteral("lpadmin failed: ") + output + QString::fromLocal8Bit(m_cupsd.readAll());
        return false;
    }
    // Makes the queue the default destination; its exit code is not checked.
    run(lpadmin, { QStringLiteral("-h"), socket, QStringLiteral("-d"), queueName() });
    return true;
}

bool CupsServer::waitForJobs(int msecs) const
{
    QElapsedTimer waited;
    waited.start();
    // Polls every 200 ms: done when lpstat -o lists no pending job for the queue and the job file
    // exists with content.
    while (waited.elapsed() < msecs) {
        QString output;
        run(QStringLiteral("lpstat"),
            { QStringLiteral("-h"), m_dir.path() + QStringLiteral("/cups.sock"), QStringLiteral("-o"),
                queueName() },
            &output);
        if (output.trimmed().isEmpty() && QFile::exists(lastJob()) && QFileInfo(lastJob()).size() > 0)
            return true;
        QThread::msleep(200);
    }
    return false;
}

void CupsServer::stop()
{
    // With KL_CUPS_LOG set, the server's error log is printed before shutdown.
    if (qEnvironmentVariableIsSet("KL_CUPS_LOG")) {
        QFile log(m_dir.path() + QStringLiteral("/log/error_log"));
        if (log.open(QIODevice::ReadOnly))
            qWarning("%s", log.readAll().constData());
    }
    // Terminates, then kills after 5 seconds; the environment is restored only here, so the
    // destructor's call after an explicit stop() leaves it alone.
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(5000))
            m_cupsd.kill();
        m_cupsd.waitForFinished(2000);
        if (m_hadServer)
            qputenv("CUPS_SERVER", m_savedServer);
        else
            qunsetenv("CUPS_SERVER");
    }
}
