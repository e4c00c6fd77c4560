/*
 * Turns recipient lines and a message into an RFC 5322/MIME mail and sends it over SMTP with
 * libcurl. MailAddressOf checks each line, AddressedMessage spreads recipients over To and Bcc,
 * and ComposeMail builds the bytes that SendMail hands to libcurl through ReadUpload. A Transfer
 * shared with the callbacks records the step reached, the last server reply and the time of the
 * last activity, so a stall, a cancel or an error is reported by where the conversation stopped
 * (FailureText). FetchServerCertificate opens an unverified connection to show the server's
 * certificate, which StoreTrustedServerCertificate saves as a PEM file. InitCurl runs before
 * either of them makes a handle.
 */
#include "core/teams/mailer.h"

#include "core/shell/appglobals.h"
#include "core/shell/filewrite.h"
#include "core/shell/log.h"
#include "core/shell/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>
#include <sys/socket.h>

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
    // The last '<' starts the address part: "Ann Lee <a@b>" gives "Ann Lee", with inner runs of
    // blanks collapsed; a line with no '<' has no name.
    const qsizetype open = line.lastIndexOf(u'<');
    if (open < 0)
        return {};
    return line.left(open).simplified();
}

// Only printable ASCII, 0x20 to 0x7e, passes; a tab, a line break, DEL or any non-ASCII character
// fails, and empty text passes.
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
    // Works on the UTF-8 bytes; empty text gives empty output.
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    qsizetype start = 0;
    while (start < utf8.size()) {
        // 45 bytes give 60 base64 characters; never cut a UTF-8 sequence.
        qsizetype end = std::min(start + 45, utf8.size());
        // A cut on a continuation byte (10xxxxxx) moves back until it falls before a lead byte;
        // the 60 base64 characters plus the 12 of "=?UTF-8?B?" and "?=" make 72, within the 75
        // allowed.
        while (end < utf8.size() && end > start && (static_cast<unsigned char>(utf8.at(end)) & 0xc0) == 0x80)
            --end;
        // Each word after the first starts a folded line: CRLF and a blank.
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
    // Done first, so a subject typed with line breaks cannot end the header early, and the ASCII
    // test below sees no control characters.
    text.replace(QRegularExpression(u"[\\r\\n\\t]+"_s), u" "_s);
    // Text holding "=?" is encoded anyway, so no reader can take part of it for an encoded word;
    // 900 characters keep the header line well under the 998-character limit of RFC 5322.
    if (IsPlainAscii(text) && text.size() <= 900 && !text.contains(u"=?"_s))
        return text.toLatin1();
    return EncodedWords(text);
}

// Builds a To or From value from recipient lines. A line without a valid address is skipped, so
// the header can end up shorter than the list, or empty.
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
            // Backslashes are doubled before the quotes get their backslash, so the backslashes
            // added for quotes are not doubled in turn.
            quoted.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s);
            parts << "\"" + quoted.toLatin1() + "\" <" + address->toLatin1() + ">";
        } else {
            parts << EncodedWords(name) + " <" + address->toLatin1() + ">";
        }
    }
    // Addresses are separated by a comma and folded onto continuation lines.
    return parts.join(",\r\n ");
}

// Base64 in lines of 76 characters, each ending in CRLF: 100 bytes give 136 characters, one line
// of 76 and one of 60. Empty data gives nothing.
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
    // CRLF and a lone CR both become LF first, so turning each LF into CRLF afterwards never
    // doubles a CR.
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
    // Line breaks and tabs are taken out before the ASCII test, so a body with tabs and several
    // lines can still go as 7bit.
    bool plain = IsPlainAscii(QString(body).remove(u'\r').remove(u'\n').remove(u'\t'));
    // Lines are split on LF and measured in bytes with their CR; any line over 900 bytes sends the
    // whole body as base64.
    for (const QByteArray &line : text.split('\n'))
        plain = plain && line.size() <= 900;
    // A CRLF is added when the text lacks one, so the next boundary or the end of the data starts
    // on a line of its own.
    if (plain)
        return "Content-Type: text/plain; charset=US-ASCII\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" + text
            + (text.endsWith("\r\n") ? "" : "\r\n");
    return "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        + Base64Lines(body.isEmpty() ? QByteArray() : text);
}

QByteArray FileNameParameter(const QString &name)
{
    // A plain quoted name only when it needs no escaping; otherwise the RFC 2231 form with
    // percent-encoded UTF-8, so "Lied ü.pdf" gives filename*=UTF-8''Lied%20%C3%BC.pdf.
    if (IsPlainAscii(name) && !name.contains(u'"') && !name.contains(u'\\'))
        return "filename=\"" + name.toLatin1() + "\"";
    return "filename*=UTF-8''" + QUrl::toPercentEncoding(name);
}

// The domain of the sender's address (a line "Name <addr>" included), for
// the Message-ID; "localhost" when there is no valid address.
QString SenderDomain(const QString &from)
{
    const auto address = MailAddressOf(from);
    if (!address)
        return u"localhost"_s;
    return address->mid(address->lastIndexOf(u'@') + 1);
}

// Anything that looks like an address, however malformed: two of them in a
// line are two recipients.
const QRegularExpression &LooseAddressPattern()
{
    // Both sides exclude blanks, angle brackets, commas, semicolons, colons, quotes and brackets,
    // so "a@b, c@d" gives two matches.
    static const QRegularExpression pattern(uR"([^\s<>,;:"()\[\]]+@[^\s<>,;:"()\[\]]+)"_s);
    return pattern;
}

int DistinctAddressCount(const QString &line)
{
    QStringList seen;
    for (const auto &match : LooseAddressPattern().globalMatch(line)) {
        const QString address = match.captured().toLower();
        if (!seen.contains(address))
            seen << address;
    }
    return int(seen.size());
}

// The steps of a send, in order; a failure is told by the step it stopped at.
enum class SendStep { Connecting, Session, Addressing, Sending, Confirming };

// What one transfer shares with libcurl's callbacks.
struct Transfer
{
    // The bytes to upload; they must stay alive until the transfer ends.
    const QByteArray *data = nullptr;
    // How many of those bytes ReadUpload has already given to libcurl.
    qsizetype offset = 0;
    // The server's last non-empty reply line, returned on success and added to failure messages.
    QString lastReply;
    // WatchProgress compares it with >=, so the enum's order is the order of the conversation.
    SendStep step = SendStep::Connecting;
    QElapsedTimer sinceActivity; // monotonic: a clock set back changes nothing
    // Upload bytes as last seen by WatchProgress; a change counts as activity.
    curl_off_t sent = 0;
    // Quiet time in milliseconds after which WatchProgress stops the transfer; SetConnection sets
    // it.
    qint64 stallMs = 0;
    // May be null or hold an empty function; WatchProgress then reports nothing and never cancels.
    const MailProgress *progress = nullptr;
    // Set when WatchProgress stopped the transfer for silence.
    bool stalled = false;
    // Set when the progress function asked to stop.
    bool cancelled = false;
};

// libcurl asks for up to size*count bytes; returning 0 once all are given ends the upload. A
// 1000-byte mail with 16384 bytes of room goes in one call, and the next call returns 0.
size_t ReadUpload(char *buffer, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const qsizetype room = static_cast<qsizetype>(size * count);
    const qsizetype n = std::min(room, t->data->size() - t->offset);
    memcpy(buffer, t->data->constData() + t->offset, static_cast<size_t>(n));
    t->offset += n;
    return static_cast<size_t>(n);
}

// Follows the conversation: the server's replies and the commands' names
// mark the steps, and any traffic counts as progress. What the program sends
// (the login among it) is never kept.
int WatchTraffic(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    switch (type) {
    // Server reply lines: the first one (the greeting) ends Connecting, and the 354 answer to
    // DATA, seen while Addressing, starts Sending.
    case CURLINFO_HEADER_IN: {
        const QString line = QString::fromUtf8(data, static_cast<qsizetype>(size)).trimmed();
        if (!line.isEmpty())
            t->lastReply = line;
        if (t->step == SendStep::Connecting)
            t->step = SendStep::Session;
        if (t->step == SendStep::Addressing && line.startsWith(u"354"_s))
            t->step = SendStep::Sending;
        break;
    }
    // Only the command's name is looked at; MAIL FROM marks the start of addressing.
    case CURLINFO_HEADER_OUT:
        if (size >= 9 && qstrnicmp(data, "MAIL FROM", 9) == 0)
            t->step = SendStep::Addressing;
        break;
    case CURLINFO_DATA_IN:
    case CURLINFO_DATA_OUT:
    case CURLINFO_SSL_DATA_IN:
    case CURLINFO_SSL_DATA_OUT:
        break;
    default:
        return 0; // libcurl's own notes are not traffic
    }
    // Any traffic, in either direction, restarts the quiet-time clock.
    t->sinceActivity.start();
    return 0;
}

// Gets libcurl's upload total and upload bytes sent; the download pair is ignored.
int WatchProgress(void *user, curl_off_t, curl_off_t, curl_off_t total, curl_off_t sent)
{
    auto *t = static_cast<Transfer *>(user);
    if (sent != t->sent) {
        t->sent = sent;
        t->sinceActivity.start();
    }
    // Dot-stuffing may add bytes on the way, so "all of it" is at least the size.
    if (total > 0 && sent >= total && t->step >= SendStep::Addressing)
        t->step = SendStep::Confirming;
    // The caller sees sent capped at total; a false answer aborts the transfer, which libcurl then
    // reports as an error.
    if (t->progress && *t->progress && total > 0 && !(*t->progress)(std::min(sent, total), total)) {
        t->cancelled = true;
        return 1;
    }
    // The connection phase has its own limit (CURLOPT_CONNECTTIMEOUT).
    if (t->step != SendStep::Connecting && t->sinceActivity.hasExpired(t->stallMs)) {
        // With stallSeconds at 60, 60000 ms without a reply or a changed byte count stops the
        // transfer here.
        t->stalled = true;
        return 1;
    }
    return 0;
}

// The NOOP's answer is not wanted (libcurl would print it).
size_t IgnoreReply(char *, size_t size, size_t count, void *) { return size * count; }

// Keeps the socket's send buffer small, so the bytes counted as sent are
// close to the bytes on the line: progress is real, and a large buffer
// draining slowly is not taken for a silent server.
int SmallSendBuffer(void *, curl_socket_t socket, curlsocktype purpose)
{
    // Only the main connection's socket is changed; returning CURL_SOCKOPT_OK lets libcurl go on
    // connecting.
    if (purpose == CURLSOCKTYPE_IPCXN) {
        const int bytes = 128 * 1024;
        setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    }
    return CURL_SOCKOPT_OK;
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// The connection as a send makes it: the URL, TLS from the start or
// STARTTLS (required with requireTls, else used when offered), the
// connection and stall limits and the watchers. url must outlive the
// transfer.
void SetConnection(CURL *h, const MailServer &server, QByteArray &url, bool requireTls, Transfer &transfer)
{
    // Implicit TLS uses sslPort, otherwise port.
    const int port = server.sslRequired ? server.sslPort : server.port;
    const QString host = server.host.contains(u':') ? u"["_s + server.host + u"]"_s : server.host;
    url = (u"%1://%2:%3"_s.arg(server.sslRequired ? u"smtps"_s : u"smtp"_s, host).arg(port)).toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    // Only SMTP and SMTPS are allowed for this handle.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // CURLUSESSL_ALL fails the transfer if TLS cannot be set up; CURLUSESSL_TRY goes on in plain
    // text when the server offers no STARTTLS.
    curl_easy_setopt(
        h, CURLOPT_USE_SSL, server.sslRequired || requireTls ? long(CURLUSESSL_ALL) : long(CURLUSESSL_TRY));
    // Both limits are at least one second, whatever the settings hold.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(std::max(1, server.connectSeconds)));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max(1, server.stallSeconds)));
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &SmallSendBuffer);
    transfer.stallMs = qint64(std::max(1, server.stallSeconds)) * 1000;
    // Started here so the clock is valid before the first callback reads it.
    transfer.sinceActivity.start();
    // libcurl calls the debug function only when verbose output is on.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &WatchTraffic);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &transfer);
    // Progress callbacks are made only with this off.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &WatchProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
}

// What went wrong, said by the step the send stopped at.
QString FailureText(
    CURLcode result, CURL *h, const Transfer &t, const MailServer &server, const QString &detail)
{
    const int port = server.sslRequired ? server.sslPort : server.port;
    // The last reply is added to the detail unless it is empty or already in it.
    const QString reason
        = t.lastReply.isEmpty() || detail.contains(t.lastReply) ? detail : detail + u", "_s + t.lastReply;
    switch (result) {
    // Certificate failures and refused logins are told the same way at any step.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return u"The server's certificate could not be verified against the trusted certificates (%1)."_s.arg(
            detail);
    case CURLE_LOGIN_DENIED:
        return u"The server refused the login (%1)."_s.arg(t.lastReply.isEmpty() ? detail : t.lastReply);
    default:
        break;
    }
    curl_off_t connectTime = 0;
    // A non-zero connect time shows the connection was made, so a failure still at Connecting is
    // told as a session that did not open.
    curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectTime);
    switch (t.step) {
    case SendStep::Connecting:
        if (connectTime <= 0)
            return u"Cannot connect to %1 on port %2 (%3)."_s.arg(server.host).arg(port).arg(detail);
        [[fallthrough]];
    case SendStep::Session:
        return u"Connected to %1 on port %2, but the server did not open a mail session (%3)."_s
            .arg(server.host)
            .arg(port)
            .arg(reason);
    case SendStep::Addressing:
        return u"The server did not take the message: it stopped before the message was sent (%1)."_s.arg(
            reason);
    case SendStep::Sending:
        // sent is capped at the mail's size, as dot-stuffing can count extra bytes.
        return u"The connection broke off after %1 of %2 of the message had been sent (%3). The message was not sent."_s
            .arg(
                MailSizeText(std::min<qint64>(t.sent, t.data->size())), MailSizeText(t.data->size()), detail);
    // Everything was handed over, so the final text warns that the message may have arrived.
    case SendStep::Confirming:
        break;
    }
    return u"The message was sent, but the server did not confirm that it received it (%1). "
           "Ask a recipient whether it arrived before you send it again."_s.arg(detail);
}

// The first call runs curl_global_init through a function-local static; later calls do nothing.
void InitCurl()
{
    // Not thread-safe: the program sends from its GUI thread only.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    Q_UNUSED(initialised);
}

} // namespace

Result<QString> MailAddressOf(const QString &line)
{
    // The error for a line with no usable address, quoting the trimmed line.
    const auto refused = [&line] {
        return Error(
            Error::Code::Invalid, u"The recipient \"%1\" has no valid e-mail address."_s.arg(line.trimmed()));
    };
    // A control character (a line break would start a new SMTP command)
    // refuses the whole line, name included.
    for (QChar c : line)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return refused();
    // Checked before the angle brackets are read, so "Ann <a@b> c@d" is refused as two addresses,
    // not cut down to one.
    if (DistinctAddressCount(line) > 1)
        return Error(Error::Code::Invalid,
            u"The recipient \"%1\" holds more than one e-mail address. Give each recipient a line of its own."_s
                .arg(line.trimmed()));
    QString address = line.trimmed();
    const qsizetype open = address.lastIndexOf(u'<');
    // "A <a@b>" gives "a@b": the text between the last '<' and a final '>'. A missing final '>',
    // or a '<' or '>' in the name, clears the address so the pattern refuses it.
    if (open >= 0) {
        const QString name = address.left(open);
        if (!address.endsWith(u'>') || name.contains(u'<') || name.contains(u'>'))
            address.clear();
        else
            address = address.mid(open + 1, address.size() - open - 2).trimmed();
    }
    // A line without '<' is checked whole, as the bare address.
    if (!AddressPattern().match(address).hasMatch())
        return refused();
    return address;
}

MailMessage AddressedMessage(const QStringList &recipientLines, const QString &from, bool copyToFrom)
{
    MailMessage message;
    message.from = from.trimmed();
    QStringList lines;
    // Blank lines are dropped and the rest trimmed.
    for (const QString &line : recipientLines)
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    if (lines.size() == 1) {
        message.to = lines;
    } else if (lines.size() > 1) {
        message.to = { message.from };
        message.bcc = lines;
    }
    // The sender's copy goes to Bcc, after any recipients.
    if (copyToFrom)
        message.bcc << message.from;
    return message;
}

Result<QByteArray> ComposeMail(const MailMessage &message, const QDateTime &now, const QString &agent)
{
    const QLocale c = QLocale::c();
    // The offset in minutes becomes a sign and hhmm: 120 gives +0200, -330 gives -0530.
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = u"%1%2%3"_s.arg(offset < 0 ? u"-"_s : u"+"_s)
                             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);

    QByteArray mail;
    // The C locale keeps day and month names in English, as the Date header needs.
    mail += "Date: " + c.toString(now, u"ddd, dd MMM yyyy hh:mm:ss "_s).toLatin1() + zone.toLatin1() + "\r\n";
    mail += "From: " + AddressHeader({ message.from }) + "\r\n";
    mail += "To: " + AddressHeader(message.to) + "\r\n";
    mail += "Subject: " + HeaderText(message.subject) + "\r\n";
    // A random UUID before the sender's domain gives a fresh Message-ID on each call.
    mail += "Message-ID: <" + id + "@" + SenderDomain(message.from).toLatin1() + ">\r\n";
    mail += "X-Mailer: " + HeaderText(agent) + "\r\n";
    mail += "MIME-Version: 1.0\r\n";
    // Without attachments the body's own Content-Type and encoding follow the top headers, and the
    // mail is a single part.
    if (message.attachments.isEmpty())
        return mail + TextPart(message.body);

    // 32 hex digits of a random UUID follow the prefix; a fresh one is made for each mail.
    const QByteArray boundary = "=_Part_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    mail += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    // Preamble text, shown only by readers that do not understand MIME.
    mail += "This is a multi-part message in MIME format.\r\n";
    mail += "--" + boundary + "\r\n" + TextPart(message.body);
    QMimeDatabase types;
    for (const QString &path : message.attachments) {
        // Each attachment is read whole into memory; the first one that cannot be opened or read
        // stops the mail with a File error naming its path.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Error(
                Error::Code::File, u"Cannot read the attachment %1: %2"_s.arg(path, file.errorString()));
        const QByteArray bytes = file.readAll();
        // readAll reports no error itself, so the file's error state is checked after it.
        if (file.error() != QFileDevice::NoError)
            return Error(
                Error::Code::File, u"Cannot read the attachment %1: %2"_s.arg(path, file.errorString()));
        const QString name = QFileInfo(path).fileName();
        mail += "--" + boundary + "\r\n";
        // The MIME type is guessed from the file's name and content.
        mail += "Content-Type: " + types.mimeTypeForFile(path).name().toLatin1() + "\r\n";
        mail += "Content-Transfer-Encoding: base64\r\n";
        mail += "Content-Disposition: attachment; " + FileNameParameter(name) + "\r\n\r\n";
        mail += Base64Lines(bytes);
    }
    // The closing boundary, with its two trailing hyphens.
    mail += "--" + boundary + "--\r\n";
    return mail;
}

MailServer MailServerFromSettings()
{
    // Copies the e-mail settings one by one; connectSeconds and stallSeconds are not set here and
    // stay as MailServer has them.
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

// The checks run in order (server, sender, at least one recipient, then each recipient line)
// before any connection is made.
Result<QString> SendMail(const MailMessage &message, const MailServer &server, const MailProgress &progress)
{
    if (server.host.isEmpty())
        return Error(Error::Code::Invalid, u"No SMTP server is set."_s);
    // The sender first: with several recipients it is also the visible To,
    // and an empty one must not be blamed on a recipient.
    if (message.from.trimmed().isEmpty())
        return Error(Error::Code::Invalid, u"No From Address is set."_s);
    auto sender = MailAddressOf(message.from);
    if (!sender)
        return Error(Error::Code::Invalid,
            u"The sender address \"%1\" is not a valid e-mail address."_s.arg(message.from.trimmed()));
    if (message.to.isEmpty() && message.bcc.isEmpty())
        return Error(Error::Code::Invalid, u"You must specify at least one recipient"_s);
    QStringList envelope;
    // Every To and Bcc line must give a valid address; the first that does not is returned as the
    // error, and the envelope holds the bare addresses.
    for (const QString &line : message.to + message.bcc) {
        auto address = MailAddressOf(line);
        if (!address)
            return address.error();
        envelope << *address;
    }
    const QString agent = u"Cantora "_s + appGlobals().programVersion;
    auto mail = ComposeMail(message, QDateTime::currentDateTime(), agent);
    if (!mail)
        return mail.error();

    InitCurl();
    // The handle is freed with curl_easy_cleanup on every return path.
    CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return Error(Error::Code::Network, u"The mail transport could not be started."_s);
    CURL *h = curl.get();
    const QByteArray from = "<" + sender->toLatin1() + ">";
    const QByteArray user = server.username.toUtf8();
    const QByteArray password = server.password.toUtf8();
    const QByteArray extraTrust = QFile::encodeName(server.trustedCertificates);
    curl_slist *recipients = nullptr;
    // Recipients go to libcurl in angle brackets, one list entry each.
    for (const QString &address : std::as_const(envelope))
        recipients = curl_slist_append(recipients, ("<" + address.toLatin1() + ">").constData());
    // The list stays alive through curl_easy_perform and is freed on return.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipientList(
        recipients, &curl_slist_free_all);

    // libcurl writes its error message here when a call fails.
    char errorText[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.data = &*mail;
    transfer.progress = &progress;
    QByteArray url;
    // With requireTls false and no sslRequired, STARTTLS is used when offered and plain SMTP
    // otherwise.
    SetConnection(h, server, url, false, transfer);
    // The peer certificate and the host name must both verify.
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
    curl_easy_setopt(h, CURLOPT_READDATA, &transfer);
    // The upload size gives WatchProgress its total.
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mail->size()));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);

    const int port = server.sslRequired ? server.sslPort : server.port;
    LogMessage(u"Sending e-mail message to %1 recipients through %2:%3"_s.arg(envelope.size())
                   .arg(server.host)
                   .arg(port));
    const CURLcode result = curl_easy_perform(h);
    // On success the server's last reply is returned.
    if (result == CURLE_OK)
        return transfer.lastReply;

    QString detail
        = errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(result));
    // A stall stopped by WatchProgress is told as the quiet time instead of libcurl's message.
    if (transfer.stalled)
        detail = u"nothing happened for %1 seconds"_s.arg(server.stallSeconds);
    // A cancel before Confirming means not all bytes were handed over; a cancel at Confirming goes
    // on to FailureText, which says the message may have arrived.
    if (transfer.cancelled && transfer.step != SendStep::Confirming) {
        LogMessage(u"Sending e-mail message cancelled"_s);
        return Error(Error::Code::Cancelled, u"The send was cancelled; the message was not sent."_s);
    }
    const QString text
        = FailureText(result, h, transfer, server, transfer.cancelled ? u"cancelled"_s : detail);
    LogError(u"Sending e-mail message failed"_s, text);
    return Error(Error::Code::Network, text);
}

// The same connection set-up as SendMail, but with TLS required and a NOOP as the only request: no
// sender, no recipients, no data.
Result<ServerCertificate> FetchServerCertificate(const MailServer &server)
{
    if (server.host.isEmpty())
        return Error(Error::Code::Invalid, u"No SMTP server is set."_s);
    InitCurl();
    CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return Error(Error::Code::Network, u"The mail transport could not be started."_s);
    CURL *h = curl.get();
    char errorText[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    // An empty upload, so the shared Transfer has data to point at.
    const QByteArray none;
    transfer.data = &none;
    QByteArray url;
    SetConnection(h, server, url, true, transfer);
    // Unverified on purpose: the user is shown what the server presents and
    // decides. No login is given on this connection and nothing is sent.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    // Asks libcurl to collect the certificate chain.
    curl_easy_setopt(h, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "NOOP");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &IgnoreReply);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    const CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK) {
        QString detail
            = errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(result));
        // With TLS required, a server without STARTTLS gives CURLE_USE_SSL_FAILED.
        if (result == CURLE_USE_SSL_FAILED)
            return Error(Error::Code::Network,
                u"The server %1 does not offer a secure connection, so it has no certificate to trust."_s.arg(
                    server.host));
        if (transfer.stalled)
            detail = u"nothing happened for %1 seconds"_s.arg(server.stallSeconds);
        return Error(Error::Code::Network, FailureText(result, h, transfer, server, detail));
    }
    curl_certinfo *chain = nullptr;
    curl_easy_getinfo(h, CURLINFO_CERTINFO, &chain);
    // The first certificate of the chain is the server's own.
    if (!chain || chain->num_of_certs < 1)
        return Error(Error::Code::Network, u"The server %1 showed no certificate."_s.arg(server.host));
    ServerCertificate certificate;
    // Each field is "Name:value"; only the four fields used are kept.
    for (curl_slist *field = chain->certinfo[0]; field; field = field->next) {
        const QString entry = QString::fromUtf8(field->data);
        const qsizetype colon = entry.indexOf(u':');
        const QString name = entry.left(colon);
        const QString value = entry.mid(colon + 1).trimmed();
        if (name == u"Subject"_s)
            certificate.subject = value;
        else if (name == u"Issuer"_s)
            certificate.issuer = value;
        else if (name == u"Expire date"_s)
            certificate.expires = value;
        else if (name == u"Cert"_s)
            certificate.pem = value.toLatin1();
    }
    // The PEM is rebuilt from the decoded DER, so text around the armour is dropped and the lines
    // are re-wrapped with LF endings.
    static const QRegularExpression armour(
        u"-----BEGIN CERTIFICATE-----([A-Za-z0-9+/=\\s]+)-----END CERTIFICATE-----"_s);
    const auto match = armour.match(QString::fromLatin1(certificate.pem));
    const QByteArray der
        = QByteArray::fromBase64(match.captured(1).remove(QRegularExpression(u"\\s"_s)).toLatin1());
    // No armour, or base64 that decodes to nothing, counts as no certificate.
    if (!match.hasMatch() || der.isEmpty())
        return Error(Error::Code::Network, u"The server %1 showed no certificate."_s.arg(server.host));
    certificate.pem = "-----BEGIN CERTIFICATE-----\n" + Base64Lines(der).replace("\r\n", "\n")
        + "-----END CERTIFICATE-----\n";
    // SHA-256 of the DER, as upper-case hex pairs joined by colons (AB:CD:...).
    certificate.fingerprint
        = QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex(':').toUpper());
    return certificate;
}

QString TrustedServerCertificatePath() { return appGlobals().appDataFolder + u"MailServer.pem"_s; }

// The PEM goes to that fixed path and the path is returned; a failed write returns its error.
Result<QString> StoreTrustedServerCertificate(const ServerCertificate &certificate)
{
    const QString path = TrustedServerCertificatePath();
    if (Status written = WriteFileReplacing(path, certificate.pem, LinkRule::Refuse); !written.ok())
        return written.error();
    return path;
}

QString MailSizeText(qint64 bytes)
{
    // C locale, one decimal, 1024-based units: 1536 bytes give "1.5 KB".
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString MailFailureText(const QString &error)
{
    // The error sits on a line of its own between the two fixed sentences.
    return u"Unable to send e-mail message.\r\n"_s + error
        + u"\r\nPlease check your e-mail settings in General Setup."_s;
}
