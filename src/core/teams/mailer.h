#pragma once

#include "engine/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// Plain-text e-mail with attachments, sent over SMTP. The message is built
// here byte for byte (MIME, encoded headers), so what the server receives
// can be checked without one; the transport is libcurl's SMTP client.

// One mail address out of a recipient line: "Ann Lee <ann@example.org>" or
// a bare address. Refused with a message naming the line when it holds no
// address a server would take, or more than one address (a line such as
// "Ann <a@x.org>, Bob <b@y.org>" is two recipients run together).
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
    // The connection (TCP, TLS and the server's greeting) must be made in
    // connectSeconds; after that a send is given up only when nothing moves
    // (no byte sent, no reply) for stallSeconds. The transfer as a whole has
    // no limit, so a large attachment on a slow line still goes.
    int connectSeconds = 30;
    int stallSeconds = 60;
};

// The EMail settings of KL.INI as a server.
MailServer MailServerFromSettings();

// Hears how far a send is: the bytes of the message handed to the server and
// the message's size. sent reaches total before the server confirms the
// message. Returning false cancels the send.
using MailProgress = std::function<bool(qint64 sent, qint64 total)>;

// Sends message: every To and Bcc address as an envelope recipient. The
// sender is checked first. TLS is used from the start with sslRequired,
// else STARTTLS whenever the server offers it; certificates are verified.
// Gives the server's last reply to the message (for example "250 OK") or
// the failure's text, which says at which step it failed: only a failure
// before the connection was made reads "Cannot connect", and a message
// that went whole but was never confirmed says so.
Result<QString> SendMail(
    const MailMessage &message, const MailServer &server, const MailProgress &progress = {});

// The certificate a mail server shows for its TLS connection.
struct ServerCertificate
{
    QByteArray pem; // the server's own certificate
    QString subject;
    QString issuer;
    QString expires;
    QString fingerprint; // SHA-256 of the certificate, "AB:CD:..."
};

// Connects as a send would (TLS from the start with sslRequired, else
// STARTTLS, which the server must offer), takes the certificate the server
// shows without verifying it, and leaves after NOOP: no login, no message.
// For the user to compare its fingerprint before trusting it.
Result<ServerCertificate> FetchServerCertificate(const MailServer &server);

// Where a trusted server certificate is kept: a PEM file in the application
// data folder, named by the EMail key TrustedCertificates.
QString TrustedServerCertificatePath();

// Writes certificate into TrustedServerCertificatePath() (the old file stays
// whole on failure) and gives that path.
Result<QString> StoreTrustedServerCertificate(const ServerCertificate &certificate);

// A message's size as the progress and failure texts give it ("2.7 MB").
QString MailSizeText(qint64 bytes);

// The window's failure text around a send's error.
QString MailFailureText(const QString &error);
