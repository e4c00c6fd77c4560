#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private print server for one test: cupsd with its own configuration,
// spool and log folders in a temporary folder, reached through a socket in
// that folder (and 127.0.0.1 only), with one queue, "CantoraTest", that
// writes every job as a PDF file (lastJob()). CUPS_SERVER points at it
// while it runs, so Qt lists that printer and no other.
class CupsServer
{
public:
    CupsServer();
    ~CupsServer();
    Q_DISABLE_COPY(CupsServer)

    // False (with the reason in error()) when cupsd is not installed or does
    // not start.
    bool start();
    void stop();
    QString error() const { return m_error; }
    static QString queueName() { return QStringLiteral("CantoraTest"); }
    // The file the queue wrote the last job to.
    QString lastJob() const { return m_dir.path() + QStringLiteral("/out/job.pdf"); }
    // Waits until the queue has no pending job; false on time-out.
    bool waitForJobs(int msecs = 30000) const;

private:
    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QString m_error;
    QByteArray m_savedServer;
    bool m_hadServer = false;
};
