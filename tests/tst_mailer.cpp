/*
 * Tests the mail code end to end: address parsing and its refusal texts, how recipient lines
 * become To and Bcc, and composing a message that ParseMail reads back. Sending goes through a
 * local SmtpServer run in plain, STARTTLS, implicit TLS, slow-reading or silent mode. serverAt
 * builds a MailServer aimed at such a server that trusts its certificate file, and each test
 * changes one setting to provoke one case. Further tests fetch and store an untrusted server
 * certificate, and drive the command-line "mail" command through CliFixture with settings written
 * into its KL.INI.
 */
#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "core/teams/mailer.h"

#include "support/clifixture.h"
#include "support/smtpserver.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// 512 bytes holding each value 0 to 255 twice in order, so a round trip covers zero, CR, LF and
// every high byte.
QByteArray everyByte()
{
    QByteArray bytes;
    for (int i = 0; i < 512; ++i)
        bytes.append(char(i % 256));
    return bytes;
}

// port and sslPort are both set to the server's single port, so one helper serves every server
// mode; tls only sets sslRequired. Tests that want a quick timeout lower stallSeconds from 20.
MailServer serverAt(const SmtpServer &smtp, bool tls = false)
{
    MailServer server;
    server.host = u"localhost"_s;
    server.port = smtp.port();
    server.sslRequired = tls;
    server.sslPort = smtp.port();
    server.trustedCertificates = smtp.certificateFile();
    server.stallSeconds = 20;
    return server;
}

// The SHA-256 fingerprint openssl gives for a PEM certificate file.
QString opensslFingerprint(const QString &file)
{
    // Output is a single name=value line; everything after the first '=' is the fingerprint. If
    // openssl prints nothing, the result is empty and the comparison fails.
    QProcess openssl;
    openssl.start(u"openssl"_s, { u"x509"_s, u"-noout"_s, u"-fingerprint"_s, u"-sha256"_s, u"-in"_s, file });
    openssl.waitForFinished(30000);
    const QString out = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
    return out.mid(out.indexOf(u'=') + 1);
}

} // namespace

class TestMailer : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a line, the address expected back, or an empty address plus a phrase the
    // refusal must contain. A CR LF carrying a second SMTP command, brackets inside the name, and
    // two addresses in one line must all be refused rather than reduced to one address.
    void addresses_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("address"); // empty: refused
        QTest::addColumn<QString>("refusal"); // part of the refusal's text
        const QString invalid = u"has no valid e-mail address"_s;
        const QString several = u"holds more than one e-mail address"_s;
        QTest::newRow("name and address")
            << u"Ann Lee <ann.lee@example.org>"_s << u"ann.lee@example.org"_s << QString();
        QTest::newRow("bare address")
            << u"  bob@mail.example.com "_s << u"bob@mail.example.com"_s << QString();
        QTest::newRow("accented name")
            << u"Zoë Brontë <zoe@example.org>"_s << u"zoe@example.org"_s << QString();
        QTest::newRow("comma in the name")
            << u"Lee, Ann <ann@example.org>"_s << u"ann@example.org"_s << QString();
        // When the name is the same address, only the bracketed one is returned, in its own case;
        // a different address as the name counts as two (last row).
        QTest::newRow("address as its own name")
            << u"ann@example.org <ANN@example.org>"_s << u"ANN@example.org"_s << QString();
        QTest::newRow("no address") << u"Ann Lee"_s << QString() << invalid;
        QTest::newRow("empty brackets") << u"Ann Lee <>"_s << QString() << invalid;
        QTest::newRow("no domain") << u"ann@"_s << QString() << invalid;
        QTest::newRow("line break smuggled in")
            << u"Ann <ann@example.org>\r\nRCPT TO:<x@y.z>"_s << QString() << invalid;
        QTest::newRow("blank inside") << u"<ann lee@example.org>"_s << QString() << invalid;
        QTest::newRow("bracket in the name") << u"Ann <x> <ann@example.org>"_s << QString() << invalid;
        QTest::newRow("two recipients in one line")
            << u"Ann <ann@example.org>, Bob <bob@evil.example>"_s << QString() << several;
        QTest::newRow("two bare addresses") << u"ann@example.org, bob@evil.example"_s << QString() << several;
        QTest::newRow("second address as the name")
            << u"bob@evil.example <ann@example.org>"_s << QString() << several;
    }
    void addresses()
    {
        QFETCH(QString, line);
        QFETCH(QString, address);
        QFETCH(QString, refusal);
        const auto got = MailAddressOf(line);
        if (address.isEmpty()) {
            QVERIFY(!got);
            // The refusal must quote the trimmed line, so the user can tell which entry was wrong.
            QVERIFY2(got.message().contains(line.trimmed()), qPrintable(got.message()));
            QVERIFY2(got.message().contains(refusal), qPrintable(got.message()));
        } else {
            QVERIFY2(got, qPrintable(got.message()));
            QCOMPARE(*got, address);
        }
    }

    // One recipient stays in To. With several, all go to Bcc and To shows the sender, so
    // recipients never see each other. copyToFrom adds the sender to Bcc. Blank lines are dropped
    // before counting: " ", ann, {} counts as one recipient.
    void addressing_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("copyToFrom");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<QStringList>("bcc");
        const QString ann = u"Ann Lee <ann@example.org>"_s;
        const QString bob = u"Bob Ray <bob@example.org>"_s;
        const QString me = u"office@church.example"_s;
        QTest::newRow("one recipient")
            << QStringList { ann } << false << QStringList { ann } << QStringList {};
        QTest::newRow("two: both blind, sender visible")
            << QStringList { ann, bob } << false << QStringList { me } << QStringList { ann, bob };
        QTest::newRow("copy to the sender")
            << QStringList { ann } << true << QStringList { ann } << QStringList { me };
        QTest::newRow("empty lines dropped")
            << QStringList { u" "_s, ann, {} } << false << QStringList { ann } << QStringList {};
    }
    void addressing()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, copyToFrom);
        const MailMessage m = AddressedMessage(lines, u"office@church.example"_s, copyToFrom);
        QTEST(m.to, "to");
        QTEST(m.bcc, "bcc");
    }

    void composedMessageReadsBack()
    {
        // A standard parser reads back what was meant: the subject in UTF-8,
        // the names, the body, the attachment byte for byte; no Bcc header.
        QTemporaryDir dir;
        // A non-ASCII file name holding every byte value checks both the encoded attachment name
        // and the binary content.
        const QString file = dir.filePath(u"Liedblatt äö.bin"_s);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(everyByte()) == 512);
        f.close();
        MailMessage m
            = AddressedMessage({ u"Zoë Brontë <zoe@example.org>"_s, u"Bob \"B\" Ray <bob@example.org>"_s },
                u"office@church.example"_s, false);
        // Non-ASCII text past 75 characters checks that a long encoded subject still reads back
        // whole.
        m.subject
            = u"Lobpreis am Sonntag – Lieder für den 20. Dezember, mit einer langen Betreffzeile über 75 Zeichen"_s;
        // Mixes LF with CR LF and has a line starting with '.'; both must come back as shown
        // below.
        m.body = u"Grüße\nLine two\r\n.dot line"_s;
        m.attachments = { file };
        const auto raw = ComposeMail(
            m, QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7), QTimeZone(3600)), u"Cantora 4.6.2.1"_s);
        QVERIFY2(raw, qPrintable(raw.message()));
        QVERIFY(!raw->contains("\n\n")); // every line ends in CR LF
        const ParsedMail parsed = ParseMail(*raw);
        QCOMPARE(parsed.headers.value(u"Subject"_s), m.subject);
        // Two recipients, so To is the sender and both names travel only in Bcc, which never
        // appears as a header.
        QCOMPARE(parsed.headers.value(u"To"_s), u"office@church.example"_s);
        QCOMPARE(parsed.headers.value(u"Bcc"_s), QString());
        QCOMPARE(parsed.headers.value(u"X-Mailer"_s), u"Cantora 4.6.2.1"_s);
        QCOMPARE(parsed.headers.value(u"Date"_s), u"Mon, 14 Dec 2026 09:05:07 +0100"_s);
        QVERIFY(parsed.headers.value(u"Message-ID"_s).endsWith(u"@church.example>"_s));
        // Text travels in its canonical form: CR LF line ends.
        QCOMPARE(parsed.headers.value(u"Body"_s), u"Grüße\r\nLine two\r\n.dot line"_s);
        QCOMPARE(parsed.attachments.size(), 1);
        QCOMPARE(parsed.attachments.first().first, u"Liedblatt äö.bin"_s);
        QCOMPARE(parsed.attachments.first().second, everyByte());

        // A missing attachment makes ComposeMail fail with the file's name in its message.
        m.attachments = { dir.filePath(u"gone.pdf"_s) };
        const auto missing = ComposeMail(m, QDateTime::currentDateTime(), u"Cantora"_s);
        QVERIFY(!missing);
        QVERIFY(missing.message().contains(u"gone.pdf"_s));
    }

    // The Message-ID domain comes from the From address; with no valid address it falls back to
    // localhost.
    void messageIdOnTheSendersDomain_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("domain");
        QTest::newRow("bare address") << u"office@church.example"_s << u"church.example"_s;
        QTest::newRow("name and address")
            << u"Church Office <office@mail.church.example>"_s << u"mail.church.example"_s;
        QTest::newRow("no valid address") << u"Church Office"_s << u"localhost"_s;
    }
    void messageIdOnTheSendersDomain()
    {
        QFETCH(QString, from);
        QFETCH(QString, domain);
        MailMessage m = AddressedMessage({ u"ann@example.org"_s }, from, false);
        const auto raw = ComposeMail(m, QDateTime::currentDateTime(), u"Cantora"_s);
        QVERIFY2(raw, qPrintable(raw.message()));
        const QString id = ParseMail(*raw).headers.value(u"Message-ID"_s);
        // Expects 36 characters of hex digits and dashes, then '@' and the domain; escape keeps
        // the dots literal.
        QVERIFY2(QRegularExpression(u"^<[0-9a-f-]{36}@"_s + QRegularExpression::escape(domain) + u">$"_s)
                     .match(id)
                     .hasMatch(),
            qPrintable(id));
    }

    // The sender is checked before the recipients: with several recipients
    // it is the visible To, and an empty one is not a recipient's fault.
    void senderCheckedFirst_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << u" "_s << u"No From Address is set."_s;
        QTest::newRow("not an address")
            << u"office"_s << u"The sender address \"office\" is not a valid e-mail address."_s;
    }
    void senderCheckedFirst()
    {
        QFETCH(QString, from);
        QFETCH(QString, error);
        SmtpServer smtp;
        QVERIFY2(smtp.start(SmtpServer::Mode::Plain), qPrintable(smtp.error()));
        const MailMessage m = AddressedMessage(
            { u"Ann Lee <ann@example.org>"_s, u"Bob Ray <bob@example.org>"_s }, from, false);
        const auto r = SendMail(m, serverAt(smtp));
        QVERIFY(!r);
        QCOMPARE(r.message(), error);
        // Nothing reaches the server, so the sender check fails before any recipient is tried.
        QCOMPARE(smtp.received().size(), 0);
    }

    void sendsThroughRealServers_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("login");
        QTest::newRow("plain") << int(SmtpServer::Mode::Plain) << false;
        QTest::newRow("STARTTLS with login") << int(SmtpServer::Mode::StartTls) << true;
        QTest::newRow("implicit TLS with login") << int(SmtpServer::Mode::Tls) << true;
    }
    void sendsThroughRealServers()
    {
        QFETCH(int, mode);
        QFETCH(bool, login);
        SmtpServer smtp;
        // An empty user name is passed when the row asks for no login.
        QVERIFY2(smtp.start(SmtpServer::Mode(mode), login ? u"worship"_s : QString(), u"s3cret pass"_s),
            qPrintable(smtp.error()));
        // sslRequired is set only for implicit TLS; the STARTTLS server is addressed like a plain
        // one.
        MailServer server = serverAt(smtp, SmtpServer::Mode(mode) == SmtpServer::Mode::Tls);
        server.useAuthentication = login;
        server.username = u"worship"_s;
        server.password = u"s3cret pass"_s;
        MailMessage m = AddressedMessage({ u"Ann Lee <ann@example.org>"_s, u"Bob Ray <bob@example.org>"_s },
            u"office@church.example"_s, true);
        m.subject = u"Set for Sunday"_s;
        m.body = u"Please see the set."_s;
        const auto reply = SendMail(m, server);
        QVERIFY2(reply, qPrintable(reply.message()));
        // On success SendMail returns the server's final reply, here a 250 line.
        QVERIFY2(reply->startsWith(u"250"_s), qPrintable(*reply));
        const auto received = smtp.received();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().from, u"office@church.example"_s);
        // Envelope order: the sender as the visible To, then both Bcc recipients, then the sender
        // again from copyToFrom.
        QCOMPARE(received.first().recipients,
            (QStringList { u"office@church.example"_s, u"ann@example.org"_s, u"bob@example.org"_s,
                u"office@church.example"_s }));
        // Bcc addresses travel only in the envelope, never in the message data.
        QVERIFY(!received.first().data.contains("ann@example.org"));
    }

    void failuresSayWhy()
    {
        SmtpServer smtp;
        QVERIFY2(smtp.start(SmtpServer::Mode::StartTls, u"worship"_s, u"right"_s), qPrintable(smtp.error()));
        const MailMessage m = AddressedMessage({ u"ann@example.org"_s }, u"office@church.example"_s, false);
        const auto send = [&](MailServer server) { return SendMail(m, server); };

        MailServer wrongLogin = serverAt(smtp);
        wrongLogin.useAuthentication = true;
        wrongLogin.username = u"worship"_s;
        wrongLogin.password = u"wrong"_s;
        auto r = send(wrongLogin);
        QVERIFY(!r);
        QVERIFY2(r.message().contains(u"refused the login"_s), qPrintable(r.message()));
        // The refusal must not repeat the password.
        QVERIFY(!r.message().contains(u"wrong"_s));

        MailServer untrusted = serverAt(smtp);
        // With no trusted certificate file, the test server's certificate cannot be verified.
        untrusted.trustedCertificates.clear();
        r = send(untrusted);
        QVERIFY(!r);
        QVERIFY2(r.message().contains(u"certificate could not be verified"_s), qPrintable(r.message()));

        MailServer down = serverAt(smtp);
        // Stopped after the settings are built, so the connection attempt itself fails.
        smtp.stop();
        r = send(down);
        QVERIFY(!r);
        QVERIFY2(r.message().contains(u"Cannot connect to localhost"_s), qPrintable(r.message()));

        // A default MailServer has no host. MailFailureText wraps the reason in the fixed first
        // and last lines checked here.
        MailServer none;
        r = send(none);
        QVERIFY(!r);
        QCOMPARE(MailFailureText(r.message()),
            u"Unable to send e-mail message.\r\nNo SMTP server is set.\r\nPlease check your e-mail settings in General Setup."_s);
        QCOMPARE(smtp.received().size(), 0);
    }

    // A large message on a slow line goes through although it takes longer
    // than the stall limit: only standing still is limited. Progress is
    // reported as it goes.
    void slowTransferGoesThroughWithProgress()
    {
        SmtpServer smtp;
        QVERIFY2(smtp.start(SmtpServer::Mode::SlowReader), qPrintable(smtp.error()));
        QTemporaryDir dir;
        const QString file = dir.filePath(u"songbook.pdf"_s);
        // 2 MiB of a deterministic byte pattern, compared byte for byte after the transfer.
        QByteArray bytes(2 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) >> 3);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        f.close();
        MailMessage m = AddressedMessage({ u"ann@example.org"_s }, u"office@church.example"_s, false);
        m.subject = u"Songbook"_s;
        m.attachments = { file };
        MailServer server = serverAt(smtp);
        // About 2.8 MB read at about 640 KB a second: several seconds.
        server.stallSeconds = 2;
        QList<QPair<qint64, qint64>> steps;
        // Returning true lets the send continue; cancelledSendIsNotSent returns false to stop it.
        const auto reply = SendMail(m, server, [&steps](qint64 sent, qint64 total) {
            steps.append({ sent, total });
            return true;
        });
        QVERIFY2(reply, qPrintable(reply.message()));
        QCOMPARE(smtp.received().size(), 1);
        QCOMPARE(ParseMail(smtp.received().first().data).attachments.value(0).second, bytes);

        QVERIFY(!steps.isEmpty());
        const qint64 total = steps.first().second;
        // total counts the whole encoded message, so it exceeds the raw attachment size.
        QVERIFY(total > bytes.size());
        QSet<qint64> distinct;
        // Every report carries the same total, never exceeds it and never goes backwards. The last
        // equals total, and more than 10 distinct values show reports during the transfer, not
        // only at its ends.
        for (qsizetype i = 0; i < steps.size(); ++i) {
            QCOMPARE(steps.at(i).second, total);
            QVERIFY(steps.at(i).first <= total);
            if (i > 0)
                QVERIFY(steps.at(i).first >= steps.at(i - 1).first);
            distinct.insert(steps.at(i).first);
        }
        QCOMPARE(steps.last().first, total);
        QVERIFY2(distinct.size() > 10, qPrintable(QString::number(distinct.size())));
    }

    void cancelledSendIsNotSent()
    {
        SmtpServer smtp;
        QVERIFY2(smtp.start(SmtpServer::Mode::SlowReader), qPrintable(smtp.error()));
        MailMessage m = AddressedMessage({ u"ann@example.org"_s }, u"office@church.example"_s, false);
        // 15000 lines of 71 characters, about 1 MB, so the send is still running when progress is
        // reported again.
        m.body = (QString(70, u'x') + u"\n"_s).repeated(15000);
        // Only the first report, with sent 0, returns true; the next one cancels.
        const auto r = SendMail(m, serverAt(smtp), [](qint64 sent, qint64) { return sent == 0; });
        QVERIFY(!r);
        QCOMPARE(r.error().code, Error::Code::Cancelled);
        QCOMPARE(r.message(), u"The send was cancelled; the message was not sent."_s);
        QCOMPARE(smtp.received().size(), 0);
    }

    // Each step says what happened there; "Cannot connect" only when no
    // connection was made.
    void failureSaysTheStep()
    {
        const MailMessage m = AddressedMessage({ u"ann@example.org"_s }, u"office@church.example"_s, false);

        // A server that takes the whole message and never answers its ".".
        SmtpServer silent;
        QVERIFY2(silent.start(SmtpServer::Mode::SilentAfterData), qPrintable(silent.error()));
        MailServer server = serverAt(silent);
        // One second, so the missing final reply fails quickly.
        server.stallSeconds = 1;
        auto r = SendMail(m, server);
        QVERIFY(!r);
        QVERIFY2(r.message().startsWith(u"The message was sent, but the server did not confirm"_s),
            qPrintable(r.message()));
        // The server did keep the message, which matches "was sent, but".
        QCOMPARE(silent.received().size(), 1);

        // A port that takes the connection but never greets.
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        // Binding to loopback port 0 lets the system pick a free port, read back by getsockname.
        // listen lets the connection succeed although nothing ever accepts or writes.
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        QVERIFY(bind(listener, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0);
        QVERIFY(listen(listener, 4) == 0);
        QVERIFY(getsockname(listener, reinterpret_cast<sockaddr *>(&local), &length) == 0);
        MailServer mute;
        mute.host = u"127.0.0.1"_s;
        mute.port = ntohs(local.sin_port);
        // Connect succeeds, but no greeting arrives within one second, so the message starts with
        // "Connected to" instead of "Cannot connect".
        mute.connectSeconds = 1;
        mute.stallSeconds = 1;
        r = SendMail(m, mute);
        close(listener);
        QVERIFY(!r);
        QVERIFY2(r.message().startsWith(u"Connected to 127.0.0.1 on port %1, but"_s.arg(mute.port)),
            qPrintable(r.message()));
    }

    void serverCertificateCanBeTrusted_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("STARTTLS") << int(SmtpServer::Mode::StartTls);
        QTest::newRow("implicit TLS") << int(SmtpServer::Mode::Tls);
    }
    void serverCertificateCanBeTrusted()
    {
        QFETCH(int, mode);
        QTemporaryDir appData;
        // Points the app data folder at a temporary directory, because
        // StoreTrustedServerCertificate writes MailServer.pem there.
        appGlobals().appDataFolder = appData.path() + u"/"_s;
        SmtpServer smtp;
        QVERIFY2(smtp.start(SmtpServer::Mode(mode), u"worship"_s, u"pw"_s), qPrintable(smtp.error()));
        MailServer server = serverAt(smtp, SmtpServer::Mode(mode) == SmtpServer::Mode::Tls);
        server.trustedCertificates.clear();
        server.useAuthentication = true;
        server.username = u"worship"_s;
        server.password = u"pw"_s;
        const MailMessage m = AddressedMessage({ u"ann@example.org"_s }, u"office@church.example"_s, false);
        // The first send fails because no certificate is trusted. FetchServerCertificate still
        // obtains it, so the user can check its fingerprint before storing it.
        QVERIFY(!SendMail(m, server));

        const auto shown = FetchServerCertificate(server);
        QVERIFY2(shown, qPrintable(shown.message()));
        QCOMPARE(shown->fingerprint, opensslFingerprint(smtp.certificateFile()));
        QVERIFY2(shown->subject.contains(u"localhost"_s), qPrintable(shown->subject));
        QVERIFY(!shown->expires.isEmpty());
        const auto stored = StoreTrustedServerCertificate(*shown);
        QVERIFY2(stored, qPrintable(stored.message()));
        QCOMPARE(*stored, appGlobals().appDataFolder + u"MailServer.pem"_s);
        // Trusting the stored file makes the same send succeed.
        server.trustedCertificates = *stored;
        const auto sent = SendMail(m, server);
        QVERIFY2(sent, qPrintable(sent.message()));
        QCOMPARE(smtp.received().size(), 1);
    }

    void plainServerHasNoCertificate()
    {
        SmtpServer smtp;
        QVERIFY2(smtp.start(SmtpServer::Mode::Plain), qPrintable(smtp.error()));
        // A plain server offers no TLS, so there is no certificate to fetch and nothing is sent.
        const auto shown = FetchServerCertificate(serverAt(smtp));
        QVERIFY(!shown);
        QVERIFY2(
            shown.message().contains(u"does not offer a secure connection"_s), qPrintable(shown.message()));
        QCOMPARE(smtp.received().size(), 0);
    }

    void klcliMail()
    {
        CliFixture fx;
        QCOMPARE(fx.create(), 0);
        SmtpServer smtp;
        QVERIFY2(smtp.start(SmtpServer::Mode::Tls), qPrintable(smtp.error()));
        // Mail settings go into the fixture's KL.INI, which the command-line run then reads.
        const QString iniPath = fx.home().appDataFolder() + u"KL.INI"_s;
        IniFile ini;
        QVERIFY(ini.load(iniPath).ok());
        ini.writeString(u"EMail"_s, u"SMTPServer"_s, u"localhost"_s);
        ini.writeString(u"EMail"_s, u"FromAddress"_s, u"office@church.example"_s);
        ini.writeString(u"EMail"_s, u"TrustedCertificates"_s, smtp.certificateFile());
        ini.writeBool(u"Email"_s, u"SSLRequired"_s, true);
        ini.writeInteger(u"Email"_s, u"SSLPort"_s, smtp.port());
        QVERIFY(ini.save(iniPath).ok());
        const QString body = fx.home().path() + u"/body.txt"_s;
        const QString attachment = fx.home().path() + u"/sheet.bin"_s;
        // Writes the body text and the every-byte attachment for the command to pick up.
        for (const auto &[path, bytes] :
            { std::pair { body, QByteArray("Hello team\n") }, std::pair { attachment, everyByte() } }) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }

        CliRun r = runCli({ "mail", "--to", "Ann Lee <ann@example.org>", "--subject", "Sonntag ✓", "--body",
            body, "--attach", attachment });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // On success the command prints the server's 250 reply.
        QVERIFY2(r.out.startsWith("250"), qPrintable(r.out));
        QCOMPARE(smtp.received().size(), 1);
        const ParsedMail parsed = ParseMail(smtp.received().first().data);
        // With a single --to the whole line, name included, stays in To.
        QCOMPARE(parsed.headers.value("To"), u"Ann Lee <ann@example.org>"_s);
        QCOMPARE(parsed.headers.value("Subject"), u"Sonntag ✓"_s);
        QCOMPARE(parsed.attachments.value(0).second, everyByte());

        // A bad line is refused before anything is sent; a failed send
        // says the window's text and exits 1.
        r = runCli(
            { "mail", "--to", "ann@example.org", "--to", "Bob Ray", "--subject", "x", "--body", body });
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("\"Bob Ray\""), qPrintable(r.err));
        // Still only the first message: the refused line stopped the run before connecting.
        QCOMPARE(smtp.received().size(), 1);
        smtp.stop();
        r = runCli({ "mail", "--to", "ann@example.org", "--subject", "x", "--body", body });
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith("Unable to send e-mail message.") && r.err.contains("General Setup"),
            qPrintable(r.err));
        // Usage errors exit 2: no --to at all, and a --wait of 0. Send failures exit 1.
        QCOMPARE(runCli({ "mail", "--subject", "x", "--body", body }).exitCode, 2);
        QCOMPARE(
            runCli({ "mail", "--to", "ann@example.org", "--subject", "x", "--body", body, "--wait", "0" })
                .exitCode,
            2);

        // A server that keeps the message but never confirms it: said so,
        // after the wait given, never "Cannot connect".
        SmtpServer silent;
        QVERIFY2(silent.start(SmtpServer::Mode::SilentAfterData), qPrintable(silent.error()));
        QVERIFY(ini.load(iniPath).ok());
        // Switches to the silent server on its plain port: SSL off, SMTPPort set.
        ini.writeBool(u"Email"_s, u"SSLRequired"_s, false);
        ini.writeInteger(u"EMail"_s, u"SMTPPort"_s, silent.port());
        QVERIFY(ini.save(iniPath).ok());
        r = runCli({ "mail", "--to", "ann@example.org", "--subject", "x", "--body", body, "--wait", "1" });
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("The message was sent, but the server did not confirm"), qPrintable(r.err));
        QVERIFY2(!r.err.contains("Cannot connect"), qPrintable(r.err));
        QCOMPARE(silent.received().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestMailer)
#include "tst_mailer.moc"
