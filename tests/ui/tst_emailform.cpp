/*
 * Tests the e-mail windows on the report dataset fixture: recipients proposed from print scopes,
 * the recipients editor fed by members and teams, the attachments editor, and sending through a
 * local SmtpServer in several modes. init routes every user message into m_messages, so a test
 * reads what the user would have been told, and cleanup puts the default handler back. useServer
 * points the e-mail settings at the test server before a send. Windows that open modally are
 * handled by onNextModalOf callbacks queued before the call that opens them; each callback reads
 * what it needs and rejects the window.
 */
#include "core/shell/appglobals.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "engine/database.h"
#include "ui/reports/outputoptions.h"
#include "ui/teams/emailform.h"
#include "ui/teams/teammail.h"

#include "support/datasetfixture.h"
#include "support/smtpserver.h"
#include "support/uitest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

class TestEmailForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DatasetFixture> m_fx;
    QStringList m_messages;

    // The EMail settings for a server on this machine.
    static void useServer(const SmtpServer &smtp)
    {
        Settings::EMail &e = settings().email;
        // The settings aim at the server on this machine, on the port it listens on.
        e.smtpServer = "localhost";
        e.smtpPort = smtp.port();
        e.fromAddress = "office@church.example";
        e.copyEmailToFrom = false;
        e.sslRequired = false;
        // The test server's own certificate file, so a StartTls session can verify it.
        e.trustedCertificates = smtp.certificateFile();
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        m_messages.clear();
        // The handler captures this; cleanup clears it so no later code calls into a finished
        // test.
        setMessageHandler([this](MessageKind, const QString &text) { m_messages << text; });
        // An empty result from openReportFixture means the fixture did not open.
        QVERIFY(!m_fx->openReportFixture().isEmpty());
    }
    void cleanup()
    {
        m_fx.reset();
        setMessageHandler({});
    }

    // A print's team is proposed to that print's report e-mail only: a
    // member's "Send" gets that member alone, during the print run or after
    // it, and a report mailed outside a print run starts empty.
    void printRecipientsServeThatPrintOnly()
    {
        // Installs both hooks used below: the report mail window and the team mailer.
        InstallEmailWindow();
        const QString bob = "Bob Stone <bob@example.org>";
        QStringList reportLines;
        QStringList memberLines;
        // Opens the report mail window and then a member's Send, recording each window's recipient
        // lines before rejecting it.
        const auto openBoth = [&] {
            onNextModalOf<TKLEmailForm>([&](TKLEmailForm *mail) {
                reportLines = mail->recipients();
                mail->reject();
            });
            TVFSetupForm::emailWindow()("/tmp/list.pdf", nullptr);
            onNextModalOf<TKLEmailForm>([&](TKLEmailForm *mail) {
                memberLines = mail->recipients();
                mail->reject();
            });
            teamMailer()(nullptr, { bob });
        };
        {
            PrintRecipientsScope print({ "Ann Lee <ann@example.org>", "Cy Ng <cy@example.org>" });
            openBoth();
            QCOMPARE(reportLines, QStringList({ "Ann Lee <ann@example.org>", "Cy Ng <cy@example.org>" }));
            QCOMPARE(memberLines, QStringList { bob });
            {
                // A nested scope replaces the list while it lives, and the outer list of two comes
                // back when it ends.
                PrintRecipientsScope inner({ bob });
                QCOMPARE(printRecipients(), QStringList { bob });
            }
            QCOMPARE(printRecipients().size(), 2);
        }
        // Outside any scope the report window starts with no recipients, while a member's Send
        // still proposes that member.
        openBoth();
        QCOMPARE(reportLines, QStringList());
        QCOMPARE(memberLines, QStringList { bob });
        TKLEmailForm plain;
        QCOMPARE(plain.recipientsBox()->text(), QString());
        // Clears both hooks so later tests start without them.
        setTeamMailer({});
        TVFSetupForm::emailWindow() = {};
    }

    void editRecipientsAddsMembersAndTeams()
    {
        // Team 1 has Ann Lee and Bob Stone (no address); Zed Adams joins it
        // and comes first by last name. Team 2 has no one with an address.
        QVERIFY(m_fx->db()
                    ->exec("INSERT INTO KLMember (MEMBERID, LNAME, FNAME, FULLNAME, EMAIL) VALUES "
                           "(4, 'Adams', 'Zed', 'Zed Adams', 'zed@example.org')")
                    .ok());
        QVERIFY(m_fx->db()->exec("INSERT INTO KLTemMem (TEAMMEMID, TEAMID, MEMBERID) VALUES (9, 1, 4)").ok());
        // The editor starts from the lines it is given and appends to them.
        TEditRecipientsForm form({ "Old One <old@example.org>" });
        QStringList members;
        for (int i = 0; i < form.memberBox()->count(); ++i)
            members << form.memberBox()->itemText(i);
        // Only members with an address are offered; the team member without one is absent.
        QCOMPARE(members, QStringList({ "Ann Lee", "Cy Ng", "Zed Adams" }));
        // Index 1 picks the second entry, whose line is appended after the old one.
        form.memberBox()->setCurrentIndex(1);
        form.addMemberButton()->click();
        form.teamBox()->setCurrentIndex(form.teamBox()->findText("Morning Band"));
        // Adding a team appends its members that have an address, in the order shown below, and
        // skips the one without.
        form.addTeamButton()->click();
        form.teamBox()->setCurrentIndex(form.teamBox()->findText("Empty Team"));
        // A team with no addressed member adds nothing.
        form.addTeamButton()->click();
        QCOMPARE(form.lines(),
            QStringList({ "Old One <old@example.org>", "Cy Ng <cy@example.org>",
                "Zed Adams <zed@example.org>", "Ann Lee <ann@example.org>" }));

        TKLEmailForm mail;
        onNextModalOf<TEditRecipientsForm>([](TEditRecipientsForm *edit) {
            // The blank line is dropped and the rest are joined with ';' in the recipients box.
            edit->textBox()->setPlainText("A B <a@example.org>\n\nC D <c@example.org>");
            edit->accept();
        });
        mail.editRecipientsButton()->click();
        QCOMPARE(mail.recipientsBox()->text(), QString("A B <a@example.org>;C D <c@example.org>"));
    }

    void attachmentsListTheMessagesFiles()
    {
        TKLEmailForm mail;
        mail.addAttachment("/tmp/Report.PDF");
        // The files form edits the mail's own attachment list, so adding or removing here changes
        // mail.attachments() at once.
        TAttachFilesForm files(&mail);
        QCOMPARE(files.fileList()->count(), 1);
        files.addFile("/tmp/other.txt");
        QCOMPARE(mail.attachments(), QStringList({ "/tmp/Report.PDF", "/tmp/other.txt" }));
        files.fileList()->item(1)->setSelected(true);
        files.removeSelected();
        QCOMPARE(mail.attachments(), QStringList({ "/tmp/Report.PDF" }));
        QCOMPARE(files.fileList()->count(), 1);
        // Removal matches the path without regard to case.
        mail.removeAttachment("/tmp/report.pdf"); // any case
        QVERIFY(mail.attachments().isEmpty());
    }

    void sendAddressesAndSays()
    {
        SmtpServer smtp;
        QVERIFY2(smtp.start(SmtpServer::Mode::StartTls), qPrintable(smtp.error()));
        useServer(smtp);
        TKLEmailForm mail;
        // With no recipients the send fails and the user is told why.
        QVERIFY(!mail.send());
        QCOMPARE(m_messages, QStringList("You must specify at least one recipient"));

        // A line without an address in angle brackets stops the whole send, the message quotes
        // that line, and the server receives nothing.
        mail.setRecipients({ "Ann Lee <ann@example.org>", "Bob Stone" });
        QVERIFY(!mail.send());
        QVERIFY(m_messages.last().contains("\"Bob Stone\""));
        QCOMPARE(smtp.received().size(), 0);

        mail.setRecipients({ "Ann Lee <ann@example.org>", "Cy Ng <cy@example.org>" });
        mail.subjectBox()->setText("Sunday");
        mail.bodyBox()->setPlainText("See you at 8:30.");
        mail.show();
        QVERIFY(mail.send());
        QCOMPARE(m_messages.last(), QString("The e-mail message was sent successfully!"));
        // A successful send accepts the dialog.
        QCOMPARE(mail.result(), int(QDialog::Accepted));
        const auto received = smtp.received();
        QCOMPARE(received.size(), 1);
        // The envelope has the from address first, then each recipient's bare address, while the
        // To header holds only the from address.
        QCOMPARE(received.first().recipients,
            QStringList({ "office@church.example", "ann@example.org", "cy@example.org" }));
        QCOMPARE(ParseMail(received.first().data).headers.value("To"), QString("office@church.example"));
    }

    // A send that lasts over a second shows how far it is; the window
    // still says the message was sent.
    void slowSendShowsProgress()
    {
        SmtpServer smtp;
        QVERIFY2(smtp.start(SmtpServer::Mode::SlowReader), qPrintable(smtp.error()));
        useServer(smtp);
        TKLEmailForm mail;
        mail.setRecipients({ "Ann Lee <ann@example.org>" });
        mail.subjectBox()->setText("Songbook");
        // About 1.6 MB: well over two seconds at the server's pace.
        mail.bodyBox()->setPlainText((QString(70, 'x') + "\n").repeated(23000));
        mail.show();
        QString shownLabel;
        // At 1.5 s the send is still running; the label is read only if the progress dialog is
        // visible, and it may be in either of the two phases allowed below.
        QTimer::singleShot(1500, &mail, [&] {
            if (auto *progress = mail.findChild<QProgressDialog *>("sendProgress");
                progress && progress->isVisible())
                shownLabel = progress->labelText();
        });
        QVERIFY(mail.send());
        QVERIFY2(shownLabel.startsWith("Sending the e-mail message: ") || shownLabel.contains("Waiting"),
            qPrintable(shownLabel));
        QCOMPARE(m_messages.last(), QString("The e-mail message was sent successfully!"));
        QCOMPARE(smtp.received().size(), 1);
        // The progress dialog no longer exists once the send returns.
        QVERIFY(!mail.findChild<QProgressDialog *>("sendProgress"));
    }

    void failedSendKeepsTheMessage()
    {
        SmtpServer smtp;
        QVERIFY2(smtp.start(SmtpServer::Mode::Plain), qPrintable(smtp.error()));
        useServer(smtp);
        // With the server stopped, its port refuses the connection and the send fails.
        smtp.stop();
        TKLEmailForm mail;
        mail.setRecipients({ "Ann Lee <ann@example.org>" });
        mail.subjectBox()->setText("Sunday");
        mail.bodyBox()->setPlainText("Words");
        QTemporaryDir dir;
        const QString sheet = dir.filePath("sheet.pdf");
        QFile file(sheet);
        // A real file on disk for the attachment.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("%PDF") == 4);
        file.close();
        mail.addAttachment(sheet);
        mail.show();
        QVERIFY(!mail.send());
        QVERIFY2(
            m_messages.last().startsWith("Unable to send e-mail message.\r\nCannot connect to localhost"),
            qPrintable(m_messages.join('|')));
        // A failed send leaves the window open with recipients, subject, body and attachment
        // unchanged.
        QVERIFY(mail.isVisible());
        QCOMPARE(mail.recipientsBox()->text(), QString("Ann Lee <ann@example.org>"));
        QCOMPARE(mail.subjectBox()->text(), QString("Sunday"));
        QCOMPARE(mail.bodyBox()->toPlainText(), QString("Words"));
        QCOMPARE(mail.attachments(), QStringList(sheet));
    }

    void installedForManagersAndReports()
    {
        // Both hooks are cleared first, so the checks below prove InstallEmailWindow sets them.
        setTeamMailer({});
        TVFSetupForm::emailWindow() = {};
        InstallEmailWindow();
        QVERIFY(bool(teamMailer()));
        QVERIFY(bool(TVFSetupForm::emailWindow()));
        onNextModalOf<TKLEmailForm>([](TKLEmailForm *mail) {
            // The report window takes the file path as its subject and as its single attachment.
            QCOMPARE(mail->subjectBox()->text(), QString("/tmp/list.pdf"));
            QCOMPARE(mail->attachments(), QStringList("/tmp/list.pdf"));
            mail->reject();
        });
        TVFSetupForm::emailWindow()("/tmp/list.pdf", nullptr);
        onNextModalOf<TKLEmailForm>([](TKLEmailForm *mail) {
            QCOMPARE(mail->recipients(), QStringList("Ann Lee <ann@example.org>"));
            mail->reject();
        });
        teamMailer()(nullptr, { "Ann Lee <ann@example.org>" });
        setTeamMailer({});
        TVFSetupForm::emailWindow() = {};
    }
};

QTEST_MAIN(TestEmailForm)
#include "tst_emailform.moc"
