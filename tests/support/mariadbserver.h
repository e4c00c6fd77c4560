#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private MariaDB server for one test: its own data folder, socket and
// port, listening on 127.0.0.1 only, with one database and one account
// that may use it. Optionally with TLS (a certificate for 127.0.0.1 made by
// openssl). Stopped (or killed) by the test.
class MariaDbServer
{
public:
    MariaDbServer();
    ~MariaDbServer();
    Q_DISABLE_COPY(MariaDbServer)

    // False, with the reason in error(), when the server does not start.
    bool start(bool tls = false);
    // Starts again on the same data folder and port after stop() or kill().
    bool restart();
    void stop();
    // Ends the server at once (SIGKILL), as a crash would.
    void kill();
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    int port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString database() const { return QStringLiteral("cantora"); }
    QString user() const { return QStringLiteral("kluser"); }
    QString password() const { return QStringLiteral("secret pw"); }
    QString certificateFile() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    QString error() const { return m_error; }

    // Runs statements as the administrator on the test database; false on
    // the first failure (said in error()).
    bool exec(const QStringList &statements);

private:
    bool launch();
    bool waitForLogin();

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    bool m_tls = false;
    QString m_error;
};
