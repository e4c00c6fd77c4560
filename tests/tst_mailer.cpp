#include "core/shell/inifile.h"
#include "core/teams/mailer.h"

#include "support/clifixture.h"
#include "support/smtpserver.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray everyByte()
{
    QByteArray bytes;
    for (int i = 0; i < 512; ++i)
        bytes.append(char(i % 256));
    return bytes;
}

MailServer serverAt(const SmtpServer &smtp, bool tls = false)
{
    MailServer server;
    server.host = u"localhost"_s;
    server.port = smtp.port();
    server.sslRequired = tls;
    server.sslPort = smtp.port();
    server.trustedCertificates = smtp.certificateFile();
    server.timeoutSeconds = 20;
    return server;
}

} // namespace

class TestMailer : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("address"); // empty: refused
        QTest::newRow("name and address") << u"Ann Lee <ann.lee@example.org>"_s << u"ann.lee@example.org"_s;
        QTest::newRow("bare address") << u"  bob@mail.example.com "_s << u"bob@mail.example.com"_s;
        QTest::newRow("accented name") << u"Zoë Brontë <zoe@example.org>"_s << u"zoe@example.org"_s;
        QTest::newRow("no address") << u"Ann Lee"_s << QString();
        QTest::newRow("empty brackets") << u"Ann Lee <>"_s << QString();
        QTest::newRow("no domain") << u"ann@"_s << QString();
        QTest::newRow("line break smuggled in") << u"Ann <ann@example.org>\r\nRCPT TO:<x@y.z>"_s << QString();
        QTest::newRow("blank inside") << u"<ann lee@example.org>"_s << QString();
    }
    void addresses()
    {
        QFETCH(QString, line);
        QFETCH(QString, address);
        const auto got = MailAddressOf(line);
        if (address.isEmpty()) {
            QVERIFY(!got);
            QVERIFY2(got.message().contains(line.trimmed()), qPrintable(got.message()));
        } else {
            QVERIFY2(got, qPrintable(got.message()));
            QCOMPARE(*got, address);
        }
    }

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
        const QString file = dir.filePath(u"Liedblatt äö.bin"_s);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(everyByte()) == 512);
        f.close();
        MailMessage m
            = AddressedMessage({ u"Zoë Brontë <zoe@example.org>"_s, u"Bob \"B\" Ray <bob@example.org>"_s },
                u"office@church.example"_s, false);
        m.subject
            = u"Lobpreis am Sonntag – Lieder für den 20. Dezember, mit einer langen Betreffzeile über 75 Zeichen"_s;
        m.body = u"Grüße\nLine two\r\n.dot line"_s;
        m.attachments = { file };
        const auto raw = ComposeMail(
            m, QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7), QTimeZone(3600)), u"Cantora 4.6.2.1"_s);
        QVERIFY2(raw, qPrintable(raw.message()));
        QVERIFY(!raw->contains("\n\n")); // every line ends in CR LF
        const ParsedMail parsed = ParseMail(*raw);
        QCOMPARE(parsed.headers.value(u"Subject"_s), m.subject);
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

        m.attachments = { dir.filePath(u"gone.pdf"_s) };
        const auto missing = ComposeMail(m, QDateTime::currentDateTime(), u"Cantora"_s);
        QVERIFY(!missing);
        QVERIFY(missing.message().contains(u"gone.pdf"_s));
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
        QVERIFY2(smtp.start(SmtpServer::Mode(mode), login ? u"worship"_s : QString(), u"s3cret pass"_s),
            qPrintable(smtp.error()));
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
        QVERIFY2(reply->startsWith(u"250"_s), qPrintable(*reply));
        const auto received = smtp.received();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().from, u"office@church.example"_s);
        QCOMPARE(received.first().recipients,
            (QStringList { u"office@church.example"_s, u"ann@example.org"_s, u"bob@example.org"_s,
                u"office@church.example"_s }));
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
        QVERIFY(!r.message().contains(u"wrong"_s));

        MailServer untrusted = serverAt(smtp);
        untrusted.trustedCertificates.clear();
        r = send(untrusted);
        QVERIFY(!r);
        QVERIFY2(r.message().contains(u"certificate could not be verified"_s), qPrintable(r.message()));

        MailServer down = serverAt(smtp);
        smtp.stop();
        r = send(down);
        QVERIFY(!r);
        QVERIFY2(r.message().contains(u"Cannot connect to localhost"_s), qPrintable(r.message()));

        MailServer none;
        r = send(none);
        QVERIFY(!r);
        QCOMPARE(MailFailureText(r.message()),
            u"Unable to send e-mail message.\r\nNo SMTP server is set.\r\nPlease check your e-mail settings in General Setup."_s);
        QCOMPARE(smtp.received().size(), 0);
    }

    void klcliMail()
    {
        CliFixture fx;
        QCOMPARE(fx.create(), 0);
        SmtpServer smtp;
        QVERIFY2(smtp.start(SmtpServer::Mode::Tls), qPrintable(smtp.error()));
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
        for (const auto &[path, bytes] :
            { std::pair { body, QByteArray("Hello team\n") }, std::pair { attachment, everyByte() } }) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }

        CliRun r = runCli({ "mail", "--to", "Ann Lee <ann@example.org>", "--subject", "Sonntag ✓", "--body",
            body, "--attach", attachment });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.startsWith("250"), qPrintable(r.out));
        QCOMPARE(smtp.received().size(), 1);
        const ParsedMail parsed = ParseMail(smtp.received().first().data);
        QCOMPARE(parsed.headers.value("To"), u"Ann Lee <ann@example.org>"_s);
        QCOMPARE(parsed.headers.value("Subject"), u"Sonntag ✓"_s);
        QCOMPARE(parsed.attachments.value(0).second, everyByte());

        // A bad line is refused before anything is sent; a failed send
        // says the window's text and exits 1.
        r = runCli(
            { "mail", "--to", "ann@example.org", "--to", "Bob Ray", "--subject", "x", "--body", body });
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("\"Bob Ray\""), qPrintable(r.err));
        QCOMPARE(smtp.received().size(), 1);
        smtp.stop();
        r = runCli({ "mail", "--to", "ann@example.org", "--subject", "x", "--body", body });
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith("Unable to send e-mail message.") && r.err.contains("General Setup"),
            qPrintable(r.err));
        QCOMPARE(runCli({ "mail", "--subject", "x", "--body", body }).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestMailer)
#include "tst_mailer.moc"
