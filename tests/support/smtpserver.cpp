/*
 * Drives a Python SMTP server script in a child process and reads back what it stored. start()
 * makes a certificate in the temporary folder and runs the script with that folder and a mode
 * name. It then reads the listening port from the first line the script prints. stop() ends the
 * script by closing its standard input. The script leaves each message as numbered mail-N.eml and
 * mail-N.env files, which received() reads in order. ParseMail runs a separate Python snippet and
 * turns its JSON output into headers and attachments.
 */
#include "support/smtpserver.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kPython = QStringLiteral("/usr/bin/python3");
}

SmtpServer::SmtpServer() = default;

SmtpServer::~SmtpServer() { stop(); }

bool SmtpServer::start(Mode mode, const QString &user, const QString &password)
{
    m_error = MakeTestCertificate(
        m_dir.filePath(QStringLiteral("key.pem")), certificateFile(), QStringLiteral("localhost"));
    if (!m_error.isEmpty()) {
        return false;
    }
    // Indexed by the Mode value, so this order must match the enum: Plain, StartTls, Tls,
    // SlowReader, SilentAfterData.
    static const char *const modes[] = { "plain", "starttls", "tls", "slow", "silent" };
    QStringList args { QStringLiteral(KL_SOURCE_DIR "/tests/tools/smtpserver.py"), m_dir.path(),
        QString::fromLatin1(modes[static_cast<int>(mode)]) };
    // The password is passed only together with a non-empty user.
    if (!user.isEmpty())
        args << user << password;
    m_process.start(kPython, args);
    // The script must print its first line within 15 s; no output means it failed before
    // listening.
    if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(15000)) {
        m_error = QStringLiteral("the mail server did not start: ")
            + QString::fromLocal8Bit(m_process.readAllStandardError());
        stop();
        return false;
    }
    // A line that is not a number converts to 0 and is rejected below.
    m_port = m_process.readLine().trimmed().toInt();
    if (m_port <= 0) {
        m_error = QStringLiteral("the mail server gave no port");
        stop();
        return false;
    }
    return true;
}

void SmtpServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel(); // the server ends when its input does
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QList<SmtpServer::Received> SmtpServer::received() const
{
    QList<Received> all;
    // Counts from 1 and stops at the first number whose .eml or .env file cannot be opened, so
    // files after a gap are never read.
    for (int n = 1;; ++n) {
        QFile data(m_dir.filePath(QStringLiteral("mail-%1.eml").arg(n)));
        QFile envelope(m_dir.filePath(QStringLiteral("mail-%1.env").arg(n)));
        if (!data.open(QIODevice::ReadOnly) || !envelope.open(QIODevice::ReadOnly))
            return all;
        Received mail;
        mail.data = data.readAll();
        // Envelope lines are "from ADDR" and "rcpt ADDR", and other lines are ignored. Each rcpt
        // line adds one recipient, in file order.
        for (const QByteArray &line : envelope.readAll().split('\n')) {
            if (line.startsWith("from "))
                mail.from = QString::fromUtf8(line.mid(5));
            else if (line.startsWith("rcpt "))
                mail.recipients << QString::fromUtf8(line.mid(5));
        }
        all << mail;
    }
}

ParsedMail ParseMail(const QByteArray &raw)
{
    static const char *const script = R"(
import email, email.policy, json, sys
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
out = {"headers": {k: str(m[k] or "") for k in ("Subject", "To", "From", "X-Mailer", "Date", "Message-ID", "Bcc")},
       "attachments": [[p.get_filename(), p.get_payload(decode=True).hex()] for p in m.iter_attachments()]}
body = m.get_body(("plain",))
out["headers"]["Body"] = body.get_content() if body else ""
print(json.dumps(out))
)";
    QProcess python;
    python.start(kPython, { QStringLiteral("-c"), QString::fromLatin1(script) });
    python.waitForStarted();
    python.write(raw);
    python.closeWriteChannel();
    python.waitForFinished(30000);
    // If Python fails or prints no valid JSON, parsed is empty and the result has no headers and
    // no attachments.
    const QJsonObject parsed = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    ParsedMail mail;
    const QJsonObject headers = parsed.value(QStringLiteral("headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        mail.headers.insert(it.key(), it.value().toString());
    // Each attachment arrives as a two-element array holding the file name and the bytes as hex
    // text.
    for (const QJsonValue &a : parsed.value(QStringLiteral("attachments")).toArray())
        mail.attachments.append(
            { a.toArray().at(0).toString(), QByteArray::fromHex(a.toArray().at(1).toString().toLatin1()) });
    return mail;
}
