#include "core/teams/mailer.h"

#include "core/shell/appglobals.h"
#include "core/shell/log.h"
#include "core/shell/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A dot-atom local part and a host name of letters, digits and hyphens:
// what every server takes. Control characters (a line break would start a
// new SMTP command) can never pass.
const QRegularExpression &AddressPattern()
{
    static const QRegularExpression pattern(
        uR"(^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*)"
        uR"(@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$)"_s);
    return pattern;
}

// The display name of a recipient line ("Ann Lee" of "Ann Lee <a@b>").
QString DisplayNameOf(const QString &line)
{
    const qsizetype open = line.lastIndexOf(u'<');
    if (open < 0)
        return {};
    return line.left(open).simplified();
}

bool IsPlainAscii(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// RFC 2047 encoded words of at most 75 characters, folded onto new lines.
QByteArray EncodedWords(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    qsizetype start = 0;
    while (start < utf8.size()) {
        // 45 bytes give 60 base64 characters; never cut a UTF-8 sequence.
        qsizetype end = std::min(start + 45, utf8.size());
        while (end < utf8.size() && end > start && (static_cast<unsigned char>(utf8.at(end)) & 0xc0) == 0x80)
            --end;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    return out;
}

// A header's free text: as it stands when it is short plain ASCII, encoded
// otherwise. Line breaks inside become blanks.
QByteArray HeaderText(QString text)
{
    text.replace(QRegularExpression(u"[\\r\\n\\t]+"_s), u" "_s);
    if (IsPlainAscii(text) && text.size() <= 900 && !text.contains(u"=?"_s))
        return text.toLatin1();
    return EncodedWords(text);
}

QByteArray AddressHeader(const QStringList &lines)
{
    QList<QByteArray> parts;
    for (const QString &line : lines) {
        const auto address = MailAddressOf(line);
        if (!address)
            continue;
        const QString name = DisplayNameOf(line);
        if (name.isEmpty()) {
            parts << address->toLatin1();
        } else if (IsPlainAscii(name)) {
            QString quoted = name;
            quoted.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s);
            parts << "\"" + quoted.toLatin1() + "\" <" + address->toLatin1() + ">";
        } else {
            parts << EncodedWords(name) + " <" + address->toLatin1() + ">";
        }
    }
    return parts.join(",\r\n ");
}

QByteArray Base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

QByteArray CrlfText(const QString &text)
{
    QString normal = text;
    normal.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    QByteArray out = normal.toUtf8();
    out.replace("\n", "\r\n");
    return out;
}

// The body part's headers and content: readable 7-bit text when it is plain
// ASCII with short lines, base64 UTF-8 otherwise.
QByteArray TextPart(const QString &body)
{
    const QByteArray text = CrlfText(body);
    bool plain = IsPlainAscii(QString(body).remove(u'\r').remove(u'\n').remove(u'\t'));
    for (const QByteArray &line : text.split('\n'))
        plain = plain && line.size() <= 900;
    if (plain)
        return "Content-Type: text/plain; charset=US-ASCII\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" + text
            + (text.endsWith("\r\n") ? "" : "\r\n");
    return "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        + Base64Lines(body.isEmpty() ? QByteArray() : text);
}

QByteArray FileNameParameter(const QString &name)
{
    if (IsPlainAscii(name) && !name.contains(u'"') && !name.contains(u'\\'))
        return "filename=\"" + name.toLatin1() + "\"";
    return "filename*=UTF-8''" + QUrl::toPercentEncoding(name);
}

QString HostOf(const QString &address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    return at < 0 ? u"localhost"_s : address.mid(at + 1);
}

struct Upload
{
    const QByteArray *data;
    qsizetype offset = 0;
};

size_t ReadUpload(char *buffer, size_t size, size_t count, void *user)
{
    auto *upload = static_cast<Upload *>(user);
    const qsizetype room = static_cast<qsizetype>(size * count);
    const qsizetype n = std::min(room, upload->data->size() - upload->offset);
    memcpy(buffer, upload->data->constData() + upload->offset, static_cast<size_t>(n));
    upload->offset += n;
    return static_cast<size_t>(n);
}

// Keeps the server's replies only; what the program sends (the login among
// it) is never looked at.
int WatchReplies(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    if (type == CURLINFO_HEADER_IN) {
        const QString line = QString::fromUtf8(data, static_cast<qsizetype>(size)).trimmed();
        if (!line.isEmpty())
            *static_cast<QString *>(user) = line;
    }
    return 0;
}

void InitCurl()
{
    // Not thread-safe: the program sends from its GUI thread only.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    Q_UNUSED(initialised);
}

} // namespace

Result<QString> MailAddressOf(const QString &line)
{
    const auto refused = [&line] {
        return Error(
            Error::Code::Invalid, u"The recipient \"%1\" has no valid e-mail address."_s.arg(line.trimmed()));
    };
    // A control character (a line break would start a new SMTP command)
    // refuses the whole line, name included.
    for (QChar c : line)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return refused();
    QString address = line.trimmed();
    const qsizetype open = address.lastIndexOf(u'<');
    if (open >= 0) {
        if (!address.endsWith(u'>'))
            address.clear();
        else
            address = address.mid(open + 1, address.size() - open - 2).trimmed();
    }
    if (!AddressPattern().match(address).hasMatch())
        return refused();
    return address;
}

MailMessage AddressedMessage(const QStringList &recipientLines, const QString &from, bool copyToFrom)
{
    MailMessage message;
    message.from = from.trimmed();
    QStringList lines;
    for (const QString &line : recipientLines)
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    if (lines.size() == 1) {
        message.to = lines;
    } else if (lines.size() > 1) {
        message.to = { message.from };
        message.bcc = lines;
    }
    if (copyToFrom)
        message.bcc << message.from;
    return message;
}

Result<QByteArray> ComposeMail(const MailMessage &message, const QDateTime &now, const QString &agent)
{
    const QLocale c = QLocale::c();
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = u"%1%2%3"_s.arg(offset < 0 ? u"-"_s : u"+"_s)
                             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);

    QByteArray mail;
    mail += "Date: " + c.toString(now, u"ddd, dd MMM yyyy hh:mm:ss "_s).toLatin1() + zone.toLatin1() + "\r\n";
    mail += "From: " + AddressHeader({ message.from }) + "\r\n";
    mail += "To: " + AddressHeader(message.to) + "\r\n";
    mail += "Subject: " + HeaderText(message.subject) + "\r\n";
    mail += "Message-ID: <" + id + "@" + QUrl::toAce(HostOf(message.from)) + ">\r\n";
    mail += "X-Mailer: " + HeaderText(agent) + "\r\n";
    mail += "MIME-Version: 1.0\r\n";
    if (message.attachments.isEmpty())
        return mail + TextPart(message.body);

    const QByteArray boundary = "=_Part_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    mail += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    mail += "This is a multi-part message in MIME format.\r\n";
    mail += "--" + boundary + "\r\n" + TextPart(message.body);
    QMimeDatabase types;
    for (const QString &path : message.attachments) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Error(
                Error::Code::File, u"Cannot read the attachment %1: %2"_s.arg(path, file.errorString()));
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return Error(
                Error::Code::File, u"Cannot read the attachment %1: %2"_s.arg(path, file.errorString()));
        const QString name = QFileInfo(path).fileName();
        mail += "--" + boundary + "\r\n";
        mail += "Content-Type: " + types.mimeTypeForFile(path).name().toLatin1() + "\r\n";
        mail += "Content-Transfer-Encoding: base64\r\n";
        mail += "Content-Disposition: attachment; " + FileNameParameter(name) + "\r\n\r\n";
        mail += Base64Lines(bytes);
    }
    mail += "--" + boundary + "--\r\n";
    return mail;
}

MailServer MailServerFromSettings()
{
    const Settings::EMail &e = settings().email;
    MailServer server;
    server.host = e.smtpServer.trimmed();
    server.port = e.smtpPort;
    server.useAuthentication = e.useAuthentication;
    server.username = e.smtpUsername;
    server.password = e.smtpPassword;
    server.sslRequired = e.sslRequired;
    server.sslPort = e.sslPort;
    server.trustedCertificates = e.trustedCertificates;
    return server;
}

Result<QString> SendMail(const MailMessage &message, const MailServer &server)
{
    if (server.host.isEmpty())
        return Error(Error::Code::Invalid, u"No SMTP server is set."_s);
    if (message.to.isEmpty() && message.bcc.isEmpty())
        return Error(Error::Code::Invalid, u"You must specify at least one recipient"_s);
    QStringList envelope;
    for (const QString &line : message.to + message.bcc) {
        auto address = MailAddressOf(line);
        if (!address)
            return address.error();
        envelope << *address;
    }
    auto sender = MailAddressOf(message.from);
    if (!sender)
        return Error(Error::Code::Invalid,
            u"The sender address \"%1\" is not a valid e-mail address."_s.arg(message.from));
    const QString agent = u"Cantora "_s + appGlobals().programVersion;
    auto mail = ComposeMail(message, QDateTime::currentDateTime(), agent);
    if (!mail)
        return mail.error();

    InitCurl();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return Error(Error::Code::Network, u"The mail transport could not be started."_s);
    CURL *h = curl.get();
    const int port = server.sslRequired ? server.sslPort : server.port;
    const QString host = server.host.contains(u':') ? u"["_s + server.host + u"]"_s : server.host;
    const QByteArray url
        = (u"%1://%2:%3"_s.arg(server.sslRequired ? u"smtps"_s : u"smtp"_s, host).arg(port)).toUtf8();
    const QByteArray from = "<" + sender->toLatin1() + ">";
    const QByteArray user = server.username.toUtf8();
    const QByteArray password = server.password.toUtf8();
    const QByteArray extraTrust = QFile::encodeName(server.trustedCertificates);
    curl_slist *recipients = nullptr;
    for (const QString &address : std::as_const(envelope))
        recipients = curl_slist_append(recipients, ("<" + address.toLatin1() + ">").constData());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipientList(
        recipients, &curl_slist_free_all);

    char errorText[CURL_ERROR_SIZE] = {};
    QString lastReply;
    Upload upload { &*mail };
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_USE_SSL, server.sslRequired ? long(CURLUSESSL_ALL) : long(CURLUSESSL_TRY));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!extraTrust.isEmpty()) {
        // Both the extra file and the system's store are trusted.
        curl_easy_setopt(h, CURLOPT_CAINFO, extraTrust.constData());
        curl_easy_setopt(h, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    if (server.useAuthentication) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mail->size()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(server.timeoutSeconds));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &WatchReplies);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &lastReply);

    LogMessage(u"Sending e-mail message to %1 recipients through %2:%3"_s.arg(envelope.size())
                   .arg(server.host)
                   .arg(port));
    const CURLcode result = curl_easy_perform(h);
    if (result == CURLE_OK)
        return lastReply;

    const QString detail
        = errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(result));
    QString text;
    switch (result) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        text = u"The server's certificate could not be verified against the trusted certificates (%1)."_s.arg(
            detail);
        break;
    case CURLE_LOGIN_DENIED:
        text = u"The server refused the login (%1)."_s.arg(lastReply.isEmpty() ? detail : lastReply);
        break;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_OPERATION_TIMEDOUT:
        text = u"Cannot connect to %1 on port %2 (%3)."_s.arg(server.host).arg(port).arg(detail);
        break;
    default:
        text = lastReply.isEmpty() || detail.contains(lastReply) ? detail
                                                                 : detail + u" ("_s + lastReply + u")"_s;
        break;
    }
    LogError(u"Sending e-mail message failed"_s, text);
    return Error(Error::Code::Network, text);
}

QString MailFailureText(const QString &error)
{
    return u"Unable to send e-mail message.\r\n"_s + error
        + u"\r\nPlease check your e-mail settings in General Setup."_s;
}
