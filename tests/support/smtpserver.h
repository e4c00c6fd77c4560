#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A mail server for one test on 127.0.0.1 (tests/tools/smtpserver.py over
// Debian's aiosmtpd), with a certificate for "localhost" and 127.0.0.1 made
// for it by openssl. Each received message is kept with its envelope.
class SmtpServer
{
public:
    // SlowReader and SilentAfterData are plain servers that read the
    // message slowly (about 640 KB a second), or keep it and never answer
    // its final ".".
    enum class Mode { Plain, StartTls, Tls, SlowReader, SilentAfterData };

    SmtpServer();
    ~SmtpServer();
    Q_DISABLE_COPY(SmtpServer)

    // False, with the reason in error(), when the server does not start. A
    // login is required when user is not empty.
    bool start(Mode mode, const QString &user = {}, const QString &password = {});
    void stop();
    int port() const { return m_port; }
    QString error() const { return m_error; }
    // The PEM file that makes the server's certificate trusted.
    QString certificateFile() const { return m_dir.filePath(QStringLiteral("cert.pem")); }

    struct Received
    {
        QString from;
        QStringList recipients;
        QByteArray data;
    };
    QList<Received> received() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};

// What a standard mail parser (Python's email package) reads from a raw
// message: the decoded headers "Subject", "To", "From", "X-Mailer",
// "Date", "Message-ID", "Bcc" (empty when absent), "Body", and for each
// attachment its file name and its bytes in hexadecimal.
struct ParsedMail
{
    QMap<QString, QString> headers;
    QList<QPair<QString, QByteArray>> attachments;
};
ParsedMail ParseMail(const QByteArray &raw);
