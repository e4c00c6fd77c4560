#pragma once

#include "engine/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Plain-text e-mail with attachments, sent over SMTP. The message is built
// here byte for byte (MIME, encoded headers), so what the server receives
// can be checked without one; the transport is libcurl's SMTP client.

// One mail address out of a recipient line: "Ann Lee <ann@example.org>" or
// a bare address. Refused with a message naming the line when it holds no
// address a server would take.
Result<QString> MailAddressOf(const QString &line);

struct MailMessage
{
    QString from; // the sender's address
    QStringList to; // recipient lines or addresses shown in the To header
    QStringList bcc; // recipient lines or addresses not shown anywhere
    QString subject;
    QString body; // plain text; line breaks of any kind
    QStringList attachments; // full paths
};

// The window's addressing: one recipient is the To; two or more are blind
// copies with the sender as the To; copyToFrom adds the sender as a blind
// copy too. Empty lines are dropped.
MailMessage AddressedMessage(const QStringList &recipientLines, const QString &from, bool copyToFrom);

// The message as it goes over the wire (CRLF lines, no Bcc header): headers
// with an RFC 2047 subject, Date and Message-ID, the mail-agent "Cantora " +
// version, and a multipart/mixed body when there are attachments. Fails
// when an attachment cannot be read (naming it).
Result<QByteArray> ComposeMail(const MailMessage &message, const QDateTime &now, const QString &agent);

struct MailServer
{
    QString host;
    int port = 25;
    bool useAuthentication = false;
    QString username;
    QString password; // never logged
    bool sslRequired = false; // implicit TLS on sslPort
    int sslPort = 465;
    // Extra certificates to trust besides the system's (a PEM file), for a
    // server with a private authority; empty for the system's alone.
    QString trustedCertificates;
    int timeoutSeconds = 60;
};

// The EMail settings of KL.INI as a server.
MailServer MailServerFromSettings();

// Sends message: every To and Bcc address as an envelope recipient. TLS is
// used from the start with sslRequired, else STARTTLS whenever the server
// offers it; certificates are verified. Gives the server's last reply to
// the message (for example "250 OK") or the failure's text.
Result<QString> SendMail(const MailMessage &message, const MailServer &server);

// The window's failure text around a send's error.
QString MailFailureText(const QString &error);
