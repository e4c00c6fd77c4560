/*
 * Drives the General Setup dialog (TSetupForm) through Qt Test with simulated clicks and
 * keystrokes, then checks both the in-memory settings() and the INI file written at iniPath().
 * Before each test, init() creates a fresh TestHome and sends shown messages and log lines into
 * m_shown and m_log. startUp() must run before a dialog is built, because it sets the program
 * folder, optionally seeds the INI text and loads the settings the dialog reads when it is
 * constructed. The helpers find child widgets by object name and switch to the tab that holds a
 * widget before acting on it. cleanup() clears the message, confirm and log handlers.
 */
#include "ui/shell/generalsetup.h"

#include "core/shell/appglobals.h"
#include "core/shell/helpers.h"
#include "core/shell/inifile.h"
#include "core/shell/log.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/teams/mailer.h"

#include "ui/shell/helpwindow.h"

#include "support/smtpserver.h"
#include "support/testsupport.h"
#include "support/uitest.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QListView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Returns the file's raw bytes, or an empty array when it cannot be opened; cancelChangesNothing
// uses it to compare the INI byte for byte.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each private slot is one test case; a slot ending in _data supplies the rows that the slot of
// the same name reads with QFETCH.
class TestGeneralSetup : public QObject
{
    Q_OBJECT

private:
    // Recreated in init() and dropped in cleanup(); startUp takes its program folder from
    // newFolder.
    std::unique_ptr<TestHome> m_home;
    // Texts passed to the message handler, so tests can assert that no message, or exactly one,
    // was shown.
    QStringList m_shown;
    // Log lines from the observer; cleared at the end of startUp so lines written while loading
    // settings are not counted.
    QStringList m_log;

    // Read from the globals on each call, so it follows the path set by the latest startUp.
    QString iniPath() const { return appGlobals().settingsPath; }

    // The order matters: program values and folders are set first so settingsPath exists, then the
    // seed text is written, and LoadSettings runs last so it reads that text; a bare call still
    // leaves a settings file in place, which saveFailureShown relies on.
    void startUp(const QString &iniText = QString())
    {
        const QString program = WithTrailingDelimiter(m_home->newFolder(u"program"_s));
        InitProgramValues(program);
        InitFolders(u"Cantora"_s, u"KL.INI"_s);
        if (!iniText.isEmpty()) {
            QFile f(appGlobals().settingsPath);
            // On failure QVERIFY returns from startUp only, which skips LoadSettings; Qt Test
            // still records the calling test as failed.
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(iniText.toUtf8());
        }
        LoadSettings();
        // Cleared after loading, so m_log holds only what the test itself triggers.
        m_log.clear();
    }

    // Warns instead of failing so that a wrong name shows up in the output; callers either QVERIFY
    // the pointer or dereference it directly, assuming the widget exists.
    template <typename T> static T *child(QWidget *dialog, const QString &name)
    {
        T *w = dialog->findChild<T *>(name);
        if (!w)
            qWarning("no child %s", qPrintable(name));
        return w;
    }

    // Brings the page holding widget to the front by clicking its tab.
    static void showPageOf(QWidget *dialog, QWidget *widget)
    {
        // Expects a QTabWidget named pages; isAncestorOf follows the whole parent chain, so
        // widgets nested in group boxes are found.
        auto *pages = dialog->findChild<QTabWidget *>(u"pages"_s);
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->widget(i)->isAncestorOf(widget)) {
                QTabBar *bar = pages->tabBar();
                // Clicks the tab's centre rather than calling setCurrentIndex, so the tab bar's
                // own mouse handling switches the page.
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                QCOMPARE(pages->currentIndex(), i);
                return;
            }
        }
        // Reached only when no page contains the widget.
        QFAIL("widget on no page");
    }

    // Replaces a field's text the way a user would: show its page, focus, select all, Backspace,
    // then type each character, so validators and length limits apply key by key; with empty text
    // only the clearing happens.
    static void typeInto(QWidget *dialog, const QString &name, const QString &text)
    {
        auto *edit = child<QLineEdit>(dialog, name);
        QVERIFY(edit);
        showPageOf(dialog, edit);
        edit->setFocus();
        edit->selectAll();
        // Clearing goes through key handling too; setText would bypass the per-key checks that
        // limits() relies on.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    // Clicks at x 8, half way down, where the indicator is drawn, so the click lands on the box
    // and not on blank space past a short caption.
    static void toggle(QWidget *dialog, const QString &name)
    {
        auto *box = child<QCheckBox>(dialog, name);
        QVERIFY(box);
        showPageOf(dialog, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }

    // Buttons outside the tab widget are clicked as they are, because showPageOf would fail for
    // them.
    static void click(QWidget *dialog, const QString &name)
    {
        auto *button = child<QPushButton>(dialog, name);
        QVERIFY(button);
        if (auto *pages = dialog->findChild<QTabWidget *>(u"pages"_s); pages->isAncestorOf(button))
            showPageOf(dialog, button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Shows the dialog without exec() and waits until it is exposed, so events reach mapped
    // widgets and the test is never blocked.
    static void openShown(TSetupForm &dialog)
    {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }

    // Finds a caption by its buddy link rather than by layout position; with no linked label the
    // result is empty and the caller's comparison fails.
    static QString labelFor(QWidget *dialog, QWidget *field)
    {
        const auto labels = dialog->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (label->buddy() == field)
                return label->text();
        }
        return QString();
    }

private slots:
    // Runs before every test function and before every data row.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_shown.clear();
        // Every shown message is recorded instead of being displayed.
        setMessageHandler([this](MessageKind, const QString &text) { m_shown.append(text); });
        SetLogObserver([this](const QString &text) { m_log.append(text); });
    }
    // Clears handlers before dropping m_home, so a confirm handler left set by a failing test
    // cannot answer in the next one.
    void cleanup()
    {
        setMessageHandler({});
        setConfirmHandler({});
        SetLogObserver({});
        m_home.reset();
    }

    // Writes a help page into the program folder under the file name the dialog's topic opens,
    // then checks that Help opens the help window on it while the setup dialog stays open.
    void helpButtonOpensTopic()
    {
        startUp();
        QFile page(appGlobals().programFolder + u"help-320.html"_s);
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body><h1>Topic 320</h1></body></html>");
        page.close();
        TSetupForm dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.findChild<QPushButton *>(u"helpButton"_s), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QVERIFY(HelpWindow::instance());
        QCOMPARE(HelpWindow::instance()->homePage().fileName(), u"help-320.html"_s);
        // Deleted here so later tests do not find this help window instance.
        delete HelpWindow::instance();
    }

    // Pins the visible wording: the window title, the three tab names in order with the first
    // selected, the button texts, and the captions of the listed checkboxes, labelled fields and
    // group boxes.
    void captionsAndPages()
    {
        startUp();
        TSetupForm dialog;
        openShown(dialog);
        QCOMPARE(dialog.windowTitle(), u"General Setup"_s);
        auto *pages = dialog.findChild<QTabWidget *>(u"pages"_s);
        QCOMPARE(pages->count(), 3);
        QCOMPARE(pages->tabText(0), u"General"_s);
        QCOMPARE(pages->tabText(1), u"Song Manager"_s);
        QCOMPARE(pages->tabText(2), u"Internet"_s);
        QCOMPARE(pages->currentIndex(), 0);

        QCOMPARE(child<QPushButton>(&dialog, u"okButton"_s)->text(), u"OK"_s);
        QCOMPARE(child<QPushButton>(&dialog, u"cancelButton"_s)->text(), u"Cancel"_s);
        // The ampersand marks the mnemonic, so Alt+H triggers Help.
        QCOMPARE(child<QPushButton>(&dialog, u"helpButton"_s)->text(), u"&Help"_s);

        const QList<std::pair<QString, QString>> checks {
            { u"showChangeButton"_s, u"Enable 'Change' button in Manager windows"_s },
            { u"allowBrowseEdit"_s, u"Allow Editing in Browse window"_s },
            { u"loadAllRecords"_s, u"Load all records in Browse window"_s },
            { u"useLicence"_s, u"Use \"Licence\" instead of \"License\""_s },
            { u"useHChord"_s, u"Use 'H' chord notation"_s },
            { u"autoMarkNew"_s, u"Automatically mark new songs as Active"_s },
            { u"autoMarkUsed"_s, u"Automatically mark used songs as Active"_s },
            { u"autoCaps"_s, u"Automatically capitalize first letter of song titles"_s },
            { u"autoNumberSongs"_s, u"Automatically number new songs"_s },
            { u"copyEmailToFrom"_s, u"Send a copy of all messages to the From Address"_s },
            { u"useAuthentication"_s, u"Use Authentication"_s },
            { u"sslRequired"_s, u"This server requires an SSL connection"_s },
            { u"showMediaViewers"_s, u"Show the media players and their settings in the View menu"_s },
        };
        for (const auto &[name, caption] : checks)
            QCOMPARE(child<QCheckBox>(&dialog, name)->text(), caption);

        // Captions are found through buddy labels; the two font buttons appear here because their
        // labels are buddied to the buttons.
        const QList<std::pair<QString, QString>> texts {
            { u"churchName"_s, u"Church Name"_s },
            { u"ccliNumber"_s, u"CCLI License #"_s },
            { u"userLabel1"_s, u"User Field 1"_s },
            { u"userLabel5"_s, u"User Field 5"_s },
            { u"smtpServer"_s, u"SMTP Server"_s },
            { u"fromAddress"_s, u"From Address"_s },
            { u"smtpUsername"_s, u"Username"_s },
            { u"smtpPassword"_s, u"Password"_s },
            { u"sslPort"_s, u"SSL Port"_s },
            { u"smtpPort"_s, u"Port"_s },
            { u"trustedCertificates"_s, u"Trusted Certificates"_s },
            { u"lyricsFontButton"_s, u"Lyric Editors"_s },
            { u"notesFontButton"_s, u"Note Editors"_s },
        };
        for (const auto &[name, caption] : texts)
            QCOMPARE(labelFor(&dialog, dialog.findChild<QWidget *>(name)), caption);

        QCOMPARE(dialog.findChild<QGroupBox *>(u"userLabelsGroup"_s)->title(),
            u"&Song Manager User Defined Field Labels"_s);
        QCOMPARE(dialog.findChild<QGroupBox *>(u"emailGroup"_s)->title(), u"E-mail Settings"_s);
        QCOMPARE(
            dialog.findChild<QGroupBox *>(u"advancedEmailGroup"_s)->title(), u"Advanced Email Settings"_s);
    }

    // Seeds every key the dialog reads and checks the controls without showing the dialog, so the
    // values must be loaded in the constructor; SSLRequired and SSLPort sit in a section spelled
    // Email, the other mail keys in EMail.
    void controlsLoadFromSettings()
    {
        startUp(u"[General]\nChurchName=Grace Chapel\nCCLINumber=1234567\nShowChangeButton=1\n"
                "AllowBrowseEdit=1\nLoadAllRecords=1\nUseLicence=1\nUseHChord=1\nUserLabel1=Arranger\n"
                "UserLabel5=Capo\nAutoMarkNew=0\nAutoMarkUsed=1\nAutoCaps=0\nAutoNumberSongs=1\n"
                "[LyricsFont]\nName=Liberation Mono\nSize=11\nBold=1\nItalic=1\n"
                "[NotesFont]\nName=Liberation Sans\nSize=10\n"
                "[EMail]\nSMTPServer=mail.example.org\nFromAddress=worship@example.org\nCopyEmailToFrom=1\n"
                "UseAuthentication=1\nSMTPUsername=planner\nSMTPPassword=s3cret!\n"
                "[Email]\nSSLRequired=1\nSSLPort=587\n"_s);
        TSetupForm dialog;
        QCOMPARE(child<QLineEdit>(&dialog, u"churchName"_s)->text(), u"Grace Chapel"_s);
        QCOMPARE(child<QLineEdit>(&dialog, u"ccliNumber"_s)->text(), u"1234567"_s);
        for (const QString &name : { u"showChangeButton"_s, u"allowBrowseEdit"_s, u"loadAllRecords"_s,
                 u"useLicence"_s, u"useHChord"_s, u"autoMarkUsed"_s, u"autoNumberSongs"_s,
                 u"copyEmailToFrom"_s, u"useAuthentication"_s, u"sslRequired"_s })
            QVERIFY2(child<QCheckBox>(&dialog, name)->isChecked(), qPrintable(name));
        // AutoMarkNew and AutoCaps are written as 0 and must come out unchecked, so 0 is read as
        // false rather than falling back to the checked default seen in defaultsShown.
        QVERIFY(!child<QCheckBox>(&dialog, u"autoMarkNew"_s)->isChecked());
        QVERIFY(!child<QCheckBox>(&dialog, u"autoCaps"_s)->isChecked());
        // Hidden, yet loaded.
        QVERIFY(child<QCheckBox>(&dialog, u"loadAllRecords"_s)->isHidden());
        QCOMPARE(child<QLineEdit>(&dialog, u"userLabel1"_s)->text(), u"Arranger"_s);
        // UserLabel2 is absent from the file, so the field shows its default, "User Defined"
        // followed by the field number.
        QCOMPARE(child<QLineEdit>(&dialog, u"userLabel2"_s)->text(), u"User Defined 2"_s);
        QCOMPARE(child<QLineEdit>(&dialog, u"userLabel5"_s)->text(), u"Capo"_s);
        // The caption joins face, size and any style words with a comma and a space; fontCaption
        // tests the same rule on its own.
        QCOMPARE(child<QPushButton>(&dialog, u"lyricsFontButton"_s)->text(),
            u"Liberation Mono, 11, Bold, Italic"_s);
        QCOMPARE(child<QPushButton>(&dialog, u"notesFontButton"_s)->text(), u"Liberation Sans, 10"_s);
        QCOMPARE(child<QLineEdit>(&dialog, u"smtpServer"_s)->text(), u"mail.example.org"_s);
        QCOMPARE(child<QLineEdit>(&dialog, u"fromAddress"_s)->text(), u"worship@example.org"_s);
        QCOMPARE(child<QLineEdit>(&dialog, u"smtpUsername"_s)->text(), u"planner"_s);
        QCOMPARE(child<QLineEdit>(&dialog, u"smtpPassword"_s)->text(), u"s3cret!"_s);
        QCOMPARE(child<QLineEdit>(&dialog, u"sslPort"_s)->text(), u"587"_s);
    }

    // With no keys seeded, checks the defaults shown: lyric font face and size, the note font at
    // size 8 in the application font's family, auto-mark-new and auto-capitalise on, SSL port 465,
    // and numbered user labels.
    void defaultsShown()
    {
        startUp();
        TSetupForm dialog;
        QCOMPARE(child<QPushButton>(&dialog, u"lyricsFontButton"_s)->text(), u"Courier New, 9"_s);
        // The Windows dialog face of the defaults is shown as the desktop's face.
        QCOMPARE(child<QPushButton>(&dialog, u"notesFontButton"_s)->text(),
            QApplication::font().family() + u", 8"_s);
        QVERIFY(child<QCheckBox>(&dialog, u"autoMarkNew"_s)->isChecked());
        QVERIFY(child<QCheckBox>(&dialog, u"autoCaps"_s)->isChecked());
        QCOMPARE(child<QLineEdit>(&dialog, u"sslPort"_s)->text(), u"465"_s);
        QCOMPARE(child<QLineEdit>(&dialog, u"userLabel3"_s)->text(), u"User Defined 3"_s);
    }

    // Edits the text fields and flips the listed checkboxes away from their loaded state, then
    // presses OK; each setting must hold the new value both in memory and in the INI file.
    void okWritesBackAndSaves()
    {
        startUp();
        TSetupForm dialog;
        openShown(dialog);
        typeInto(&dialog, u"churchName"_s, u"St. Mark's"_s);
        typeInto(&dialog, u"ccliNumber"_s, u"998877"_s);
        typeInto(&dialog, u"userLabel2"_s, u"Original Key"_s);
        typeInto(&dialog, u"smtpServer"_s, u"smtp.example.net"_s);
        typeInto(&dialog, u"fromAddress"_s, u"me@example.net"_s);
        typeInto(&dialog, u"smtpUsername"_s, u"me"_s);
        // The password holds a space and '=', which must survive the INI write and read back
        // unchanged.
        typeInto(&dialog, u"smtpPassword"_s, u"pa ss=word"_s);
        typeInto(&dialog, u"sslPort"_s, u"587"_s);
        for (const QString &name : { u"showChangeButton"_s, u"allowBrowseEdit"_s, u"useLicence"_s,
                 u"useHChord"_s, u"autoMarkNew"_s, u"autoMarkUsed"_s, u"autoCaps"_s, u"autoNumberSongs"_s,
                 u"copyEmailToFrom"_s, u"useAuthentication"_s, u"sslRequired"_s })
            toggle(&dialog, name);
        click(&dialog, u"okButton"_s);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // No message shown means the save went through without error.
        QVERIFY(m_shown.isEmpty());

        const Settings &s = settings();
        QCOMPARE(s.general.churchName, u"St. Mark's"_s);
        QCOMPARE(s.general.ccliNumber, u"998877"_s);
        QCOMPARE(s.general.userLabels[1], u"Original Key"_s);
        // Label 1 was not touched and keeps its default after the save.
        QCOMPARE(s.general.userLabels[0], u"User Defined 1"_s);
        QVERIFY(s.general.showChangeButton);
        QVERIFY(s.general.allowBrowseEdit);
        // The hidden loadAllRecords box was not toggled, so the setting stays false.
        QVERIFY(!s.general.loadAllRecords);
        QVERIFY(s.general.useLicence);
        QVERIFY(s.general.useHChord);
        QVERIFY(!s.general.autoMarkNew);
        QVERIFY(s.general.autoMarkUsed);
        QVERIFY(!s.general.autoCaps);
        QVERIFY(s.general.autoNumberSongs);
        QCOMPARE(s.email.smtpServer, u"smtp.example.net"_s);
        QCOMPARE(s.email.fromAddress, u"me@example.net"_s);
        QVERIFY(s.email.copyEmailToFrom);
        QVERIFY(s.email.useAuthentication);
        QCOMPARE(s.email.smtpUsername, u"me"_s);
        QCOMPARE(s.email.smtpPassword, u"pa ss=word"_s);
        QVERIFY(s.email.sslRequired);
        QCOMPARE(s.email.sslPort, 587);
        // The SMTP port was not typed into and keeps its default of 25.
        QCOMPARE(s.email.smtpPort, 25);

        IniFile ini;
        QVERIFY(ini.load(iniPath()).ok());
        QCOMPARE(ini.readString(u"General"_s, u"ChurchName"_s), u"St. Mark's"_s);
        QCOMPARE(ini.readString(u"General"_s, u"CCLINumber"_s), u"998877"_s);
        QCOMPARE(ini.readString(u"General"_s, u"UserLabel2"_s), u"Original Key"_s);
        QCOMPARE(ini.readBool(u"General"_s, u"ShowChangeButton"_s, false), true);
        // Each readBool default is the opposite of the expected value, so a missing key fails the
        // check instead of passing on the default.
        QCOMPARE(ini.readBool(u"General"_s, u"AutoMarkNew"_s, true), false);
        QCOMPARE(ini.readBool(u"General"_s, u"AutoCaps"_s, true), false);
        QCOMPARE(ini.readBool(u"General"_s, u"UseHChord"_s, false), true);
        QCOMPARE(ini.readString(u"EMail"_s, u"SMTPServer"_s), u"smtp.example.net"_s);
        QCOMPARE(ini.readString(u"EMail"_s, u"SMTPPassword"_s), u"pa ss=word"_s);
        // The SSL keys are looked up in the section spelled Email, not EMail.
        QCOMPARE(ini.readBool(u"Email"_s, u"SSLRequired"_s, false), true);
        QCOMPARE(ini.readInteger(u"Email"_s, u"SSLPort"_s, 0), 587);
    }

    // The SMTP port and the media commands, offered beside the other
    // settings, load, and are saved on OK.
    void portAndMediaViewers_data()
    {
        // A null typedPort means the field is left alone, while an empty string clears it; media
        // is the value expected after one toggle, so the box must start at its opposite.
        QTest::addColumn<QString>("iniText");
        QTest::addColumn<QString>("typedPort");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("media");
        QTest::newRow("defaults, port typed") << QString() << u"587"_s << 587 << true;
        // The file sets 2525 and media on; nothing is typed, so 2525 is kept, and the toggle turns
        // media off.
        QTest::newRow("from the file, port kept")
            << u"[General]\nShowMediaViewers=1\n[EMail]\nSMTPPort=2525\n"_s << QString() << 2525 << false;
        QTest::newRow("no port typed") << QString() << u""_s << 25 << true;
        // Port 0 and an empty field are both saved as 25.
        QTest::newRow("port 0") << QString() << u"0"_s << 25 << true;
        // The field refuses letters, so typing them leaves it empty and the port falls back to 25.
        QTest::newRow("letters cannot be typed") << QString() << u"ab"_s << 25 << true;
    }
    // Checks the loaded port text and checkbox, optionally retypes the port, toggles the media box
    // and presses OK.
    void portAndMediaViewers()
    {
        QFETCH(QString, iniText);
        QFETCH(QString, typedPort);
        QFETCH(int, port);
        QFETCH(bool, media);
        startUp(iniText);
        TSetupForm dialog;
        openShown(dialog);
        QCOMPARE(
            child<QLineEdit>(&dialog, u"smtpPort"_s)->text(), QString::number(settings().email.smtpPort));
        QCOMPARE(child<QCheckBox>(&dialog, u"showMediaViewers"_s)->isChecked(), !media);
        // Tests isNull and not isEmpty, so the empty-string row still clears the field.
        if (!typedPort.isNull())
            typeInto(&dialog, u"smtpPort"_s, typedPort);
        toggle(&dialog, u"showMediaViewers"_s);
        click(&dialog, u"okButton"_s);
        QCOMPARE(settings().email.smtpPort, port);
        QCOMPARE(settings().general.showMediaViewers, media);
        IniFile ini;
        QVERIFY(ini.load(iniPath()).ok());
        QCOMPARE(ini.readInteger(u"EMail"_s, u"SMTPPort"_s, 25), port);
        // The default passed is !media, so a missing key fails the check.
        QCOMPARE(ini.readBool(u"General"_s, u"ShowMediaViewers"_s, !media), media);
    }

    // "Check Server Certificate..." shows the fingerprint of the server's
    // certificate; trusting it keeps the certificate in a file the key
    // names, written on OK only, and the mail server is then trusted.
    void trustServerCertificate_data()
    {
        QTest::addColumn<bool>("trust");
        QTest::addColumn<bool>("ok");
        QTest::newRow("trusted, OK") << true << true;
        QTest::newRow("trusted, Cancel") << true << false;
        QTest::newRow("not trusted, OK") << false << true;
    }
    // Runs a local SMTP server with STARTTLS and answers the trust question through the confirm
    // handler; checks the question text, the certificate field, the file on disk and, when trusted
    // and saved, a real send through the kept certificate.
    void trustServerCertificate()
    {
        QFETCH(bool, trust);
        QFETCH(bool, ok);
        // Seeds an existing certificate path so the test can tell whether the field was replaced
        // or kept.
        startUp(u"[EMail]\nTrustedCertificates=/etc/old-authority.pem\n"_s);
        SmtpServer smtp;
        QVERIFY2(smtp.start(SmtpServer::Mode::StartTls), qPrintable(smtp.error()));
        QString question;
        // Captures the question by reference and answers with the row's trust value; it is cleared
        // right after the click so it cannot answer anything later.
        setConfirmHandler([&](const QString &text) {
            question = text;
            return trust;
        });
        TSetupForm dialog;
        openShown(dialog);
        typeInto(&dialog, u"smtpServer"_s, u"localhost"_s);
        typeInto(&dialog, u"smtpPort"_s, QString::number(smtp.port()));
        click(&dialog, u"checkServerCertificate"_s);
        setConfirmHandler({});
        // Any shown message means the connection or the check failed; the messages are joined with
        // '|' for the failure output.
        QVERIFY2(m_shown.isEmpty(), qPrintable(m_shown.join(u'|')));
        QProcess openssl;
        // Gets the expected SHA-256 fingerprint from the openssl tool; its output line has the
        // form name=value, so section 1 after '=' is the fingerprint itself.
        openssl.start(u"openssl"_s,
            { u"x509"_s, u"-noout"_s, u"-fingerprint"_s, u"-sha256"_s, u"-in"_s, smtp.certificateFile() });
        // Allows the tool up to 30000 ms to finish.
        QVERIFY(openssl.waitForFinished(30000));
        const QString fingerprint
            = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed().section(u'=', 1);
        QVERIFY2(question.contains(fingerprint), qPrintable(question + u" / "_s + fingerprint));
        QVERIFY(question.contains(u"localhost"_s));

        // Where a trusted certificate is kept; the file must not exist before OK, because it is
        // written only on OK.
        const QString kept = TrustedServerCertificatePath();
        QCOMPARE(child<QLineEdit>(&dialog, u"trustedCertificates"_s)->text(),
            trust ? kept : u"/etc/old-authority.pem"_s);
        QVERIFY(!QFile::exists(kept));
        click(&dialog, ok ? u"okButton"_s : u"cancelButton"_s);
        // Only the row that trusts and then presses OK writes the file and changes the setting;
        // Cancel drops the trust even though the field already showed the new path.
        const bool trusted = trust && ok;
        QCOMPARE(QFile::exists(kept), trusted);
        QCOMPARE(settings().email.trustedCertificates, trusted ? kept : u"/etc/old-authority.pem"_s);
        if (!trusted)
            return;
        IniFile ini;
        QVERIFY(ini.load(iniPath()).ok());
        QCOMPARE(ini.readString(u"EMail"_s, u"TrustedCertificates"_s), kept);
        // A from address is set in memory only, for the send below.
        settings().email.fromAddress = u"office@church.example"_s;
        // Sends one message through the server taken from the settings; success shows that the
        // kept certificate lets the connection to the test server complete, and received() must
        // hold exactly that one mail.
        const auto sent
            = SendMail(AddressedMessage({ u"ann@example.org"_s }, settings().email.fromAddress, false),
                MailServerFromSettings());
        QVERIFY2(sent, qPrintable(sent.message()));
        QCOMPARE(smtp.received().size(), 1);
    }

    // The loadAllRecords box is hidden but still loaded, so OK must write the file's true value
    // back rather than drop it.
    void hiddenLoadAllRecordsKept()
    {
        startUp(u"[General]\nLoadAllRecords=1\n"_s);
        TSetupForm dialog;
        openShown(dialog);
        click(&dialog, u"okButton"_s);
        QVERIFY(settings().general.loadAllRecords);
        IniFile ini;
        QVERIFY(ini.load(iniPath()).ok());
        QCOMPARE(ini.readBool(u"General"_s, u"LoadAllRecords"_s, false), true);
    }

    void cancelChangesNothing_data()
    {
        // how picks the way the dialog is dismissed: 0 the Cancel button, 1 Escape in a field, 2
        // closing the window.
        QTest::addColumn<int>("how");
        QTest::newRow("Cancel button") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("window closed") << 2;
    }
    // Makes edits to text fields, a checkbox, the SSL port and the lyric font, then dismisses
    // without OK; the settings and the INI bytes must be exactly as they were.
    void cancelChangesNothing()
    {
        QFETCH(int, how);
        startUp(u"[General]\nChurchName=Grace\n[EMail]\nSMTPPassword=old\n"_s);
        // Raw bytes are compared, so even rewriting the same values in a new layout would fail the
        // check.
        const QByteArray before = readAll(iniPath());
        const TFontSetup lyricsBefore = settings().lyricsFont;
        {
            // Inside a scope so the dialog is destroyed before the checks, which shows that
            // destroying it saves nothing either.
            TSetupForm dialog;
            openShown(dialog);
            typeInto(&dialog, u"churchName"_s, u"Changed"_s);
            typeInto(&dialog, u"smtpPassword"_s, u"new"_s);
            toggle(&dialog, u"useHChord"_s);
            typeInto(&dialog, u"sslPort"_s, u"99"_s);
            // A font chosen in the font dialog is dropped too.
            onNextModal([](QWidget *modal) {
                // The callback gets the next modal window, which must be the font dialog opened by
                // the click below; it picks a font and accepts.
                auto *fonts = qobject_cast<QFontDialog *>(modal);
                QVERIFY(fonts);
                fonts->setCurrentFont(QFont(u"Liberation Mono"_s, 16));
                fonts->accept();
            });
            click(&dialog, u"lyricsFontButton"_s);
            // The caption changes at once while the settings stay untouched until OK.
            QCOMPARE(child<QPushButton>(&dialog, u"lyricsFontButton"_s)->text(), u"Liberation Mono, 16"_s);

            if (how == 0)
                click(&dialog, u"cancelButton"_s);
            else if (how == 1)
                QTest::keyClick(child<QLineEdit>(&dialog, u"sslPort"_s), Qt::Key_Escape);
            else
                dialog.close();
            // All three ways must give Rejected and hide the dialog.
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QVERIFY(!dialog.isVisible());
        }
        QCOMPARE(settings().general.churchName, u"Grace"_s);
        QCOMPARE(settings().email.smtpPassword, u"old"_s);
        QVERIFY(!settings().general.useHChord);
        // The 465 default, not the 99 that was typed.
        QCOMPARE(settings().email.sslPort, 465);
        QCOMPARE(settings().lyricsFont, lyricsBefore);
        QCOMPARE(readAll(iniPath()), before);
    }

    void limits_data()
    {
        // Each row types into one field and gives the text it must hold afterwards: the church
        // name stops at 80 characters, CCLI takes digits only up to 8, user labels stop at 30, the
        // SSL port stops at 4 but takes letters, and the SMTP server has no limit.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");

        const QString long90 = QString(90, u'x');
        QTest::newRow("church name at 80") << u"churchName"_s << long90 << QString(80, u'x');
        QTest::newRow("church name short")
            << u"churchName"_s << u"Grace & Truth #1"_s << u"Grace & Truth #1"_s;
        QTest::newRow("CCLI digits") << u"ccliNumber"_s << u"12345678"_s << u"12345678"_s;
        QTest::newRow("CCLI at 8") << u"ccliNumber"_s << u"1234567890"_s << u"12345678"_s;
        QTest::newRow("CCLI letters") << u"ccliNumber"_s << u"abcXYZ"_s << QString();
        QTest::newRow("CCLI mixed") << u"ccliNumber"_s << u"12a3b4"_s << u"1234"_s;
        QTest::newRow("CCLI punctuation") << u"ccliNumber"_s << u"1 2-3.4/5+6#"_s << u"123456"_s;
        // Refused letters do not count towards the limit: eight digits get in and the ninth is
        // refused.
        QTest::newRow("CCLI mixed past 8") << u"ccliNumber"_s << u"1a2b3c4d5e6f7g8h9i"_s << u"12345678"_s;
        QTest::newRow("user label at 30") << u"userLabel1"_s << QString(40, u'L') << QString(30, u'L');
        QTest::newRow("user label 5 at 30") << u"userLabel5"_s << QString(31, u'5') << QString(30, u'5');
        QTest::newRow("SSL port at 4") << u"sslPort"_s << u"46512"_s << u"4651"_s;
        // Unlike the SMTP port, the SSL port field accepts letters; sslPortNumber shows what such
        // text saves as.
        QTest::newRow("SSL port letters") << u"sslPort"_s << u"ab"_s << u"ab"_s;
        QTest::newRow("SMTP server unlimited") << u"smtpServer"_s << QString(120, u's') << QString(120, u's');
    }
    // Typing goes key by key, so both per-key filtering and maximum length apply.
    void limits()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        startUp();
        TSetupForm dialog;
        openShown(dialog);
        typeInto(&dialog, field, typed);
        QCOMPARE(child<QLineEdit>(&dialog, field)->text(), kept);
    }

    // Editing keys still work in the digit-only field (Backspace, Delete, cursor keys and
    // inserting digits mid-text) while letters, space and a paste of letters are refused.
    void ccliEditingKeys()
    {
        startUp(u"[General]\nCCLINumber=123\n"_s);
        TSetupForm dialog;
        openShown(dialog);
        auto *edit = child<QLineEdit>(&dialog, u"ccliNumber"_s);
        edit->setFocus();
        // end(false) moves the cursor to the end without selecting, so Backspace removes the last
        // digit: 123 becomes 12.
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), u"12"_s);
        QTest::keyClick(edit, Qt::Key_Home);
        // Home then Delete removes the first digit: 12 becomes 2.
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(edit->text(), u"2"_s);
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Left);
        // The cursor sits before the 2, '9' is inserted and 'x' refused, giving 92.
        QTest::keyClicks(edit, u"9x"_s);
        QCOMPARE(edit->text(), u"92"_s);
        QTest::keyClick(edit, Qt::Key_Space);
        QCOMPARE(edit->text(), u"92"_s);
        // The paste key is not a digit either.
        QApplication::clipboard()->setText(u"ABC"_s);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), u"92"_s);
        // A value written into the file by hand is shown and can be corrected.
        startUp(u"[General]\nCCLINumber=No-12\n"_s);
        TSetupForm second;
        openShown(second);
        auto *edit2 = child<QLineEdit>(&second, u"ccliNumber"_s);
        QCOMPARE(edit2->text(), u"No-12"_s);
        edit2->setFocus();
        // With the cursor after "No-", three Backspaces delete exactly those characters and leave
        // 12, so a loaded value with non-digits can still be edited.
        edit2->setCursorPosition(3);
        QTest::keyClick(edit2, Qt::Key_Backspace);
        QTest::keyClick(edit2, Qt::Key_Backspace);
        QTest::keyClick(edit2, Qt::Key_Backspace);
        QCOMPARE(edit2->text(), u"12"_s);
    }

    void sslPortNumber_data()
    {
        // typed goes into the SSL port field and stored is the number saved: text that is not a
        // whole number saves 25, while numbers, zero included, are kept.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("number") << u"587"_s << 587;
        // An empty field saves 25, not the 465 default that the field shows.
        QTest::newRow("empty") << QString() << 25;
        QTest::newRow("letters") << u"ssl"_s << 25;
        QTest::newRow("digits and letters") << u"46a"_s << 25;
        QTest::newRow("blank") << u" "_s << 25;
        QTest::newRow("four digits") << u"2525"_s << 2525;
        // Zero is kept for the SSL port, whereas 0 typed as the SMTP port saves as 25.
        QTest::newRow("zero") << u"0"_s << 0;
    }
    void sslPortNumber()
    {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        startUp();
        TSetupForm dialog;
        openShown(dialog);
        typeInto(&dialog, u"sslPort"_s, typed);
        click(&dialog, u"okButton"_s);
        QCOMPARE(settings().email.sslPort, stored);
        IniFile ini;
        QVERIFY(ini.load(iniPath()).ok());
        // The default is -1, so a missing key cannot match any row.
        QCOMPARE(ini.readInteger(u"Email"_s, u"SSLPort"_s, -1), stored);
    }

    // Checks that the field masks both the loaded and the typed password, that saving stores it as
    // typed, that no log line contains it, and that the INI file is readable by neither group nor
    // others.
    void passwordMasked()
    {
        startUp(u"[EMail]\nSMTPPassword=Hidden#1\n"_s);
        SetLogObserver([this](const QString &text) { m_log.append(text); });
        TSetupForm dialog;
        openShown(dialog);
        auto *password = child<QLineEdit>(&dialog, u"smtpPassword"_s);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // displayText is what the widget draws, so the clear text must not appear in it.
        QVERIFY(!password->displayText().contains(u"Hidden"_s));
        typeInto(&dialog, u"smtpPassword"_s, u"Top$ecret"_s);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QVERIFY(!password->displayText().contains(u"ecret"_s));
        click(&dialog, u"okButton"_s);
        QCOMPARE(settings().email.smtpPassword, u"Top$ecret"_s);
        IniFile ini;
        QVERIFY(ini.load(iniPath()).ok());
        QCOMPARE(ini.readString(u"EMail"_s, u"SMTPPassword"_s), u"Top$ecret"_s);
        // Saving must log something, so the loop below really inspects lines.
        QVERIFY(!m_log.isEmpty());
        for (const QString &line : std::as_const(m_log))
            QVERIFY2(!line.contains(u"ecret"_s), qPrintable(line));
        // Masking the permissions with the group and other read bits must leave nothing set.
        QCOMPARE(QFile::permissions(iniPath()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    void fontDialogs_data()
    {
        // The lyric button must open a dialog limited to monospaced faces and the note button one
        // that offers proportional faces; face is the face picked in each row.
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("fixedPitch");
        QTest::addColumn<QString>("face");
        QTest::newRow("lyric editors") << u"lyricsFontButton"_s << true << u"Liberation Mono"_s;
        QTest::newRow("note editors") << u"notesFontButton"_s << false << u"Liberation Serif"_s;
    }
    // Picks a bold italic face at size 14 and accepts, then reopens the dialog and rejects, then
    // presses OK on the setup dialog; only the chosen font may change, and its stored colour and
    // charset must be kept.
    void fontDialogs()
    {
        QFETCH(QString, button);
        QFETCH(bool, fixedPitch);
        QFETCH(QString, face);
        // A colour and character set the font dialog cannot show must survive it.
        startUp(u"[LyricsFont]\nName=DejaVu Sans Mono\nSize=10\nColor=255\nCharset=2\n"
                "[NotesFont]\nName=DejaVu Sans\nSize=10\nColor=255\nCharset=2\n"_s);
        TSetupForm dialog;
        openShown(dialog);
        // Filled by the modal callback and read once the click below returns.
        QFont initial;
        bool monospacedOnly = false;
        QStringList faces;
        onNextModal([&](QWidget *modal) {
            auto *fonts = qobject_cast<QFontDialog *>(modal);
            QVERIFY(fonts);
            initial = fonts->currentFont();
            monospacedOnly = fonts->testOption(QFontDialog::MonospacedFonts);
            // The list of faces the user sees first (the dialog's first list).
            if (auto *list = fonts->findChild<QListView *>())
                for (int row = 0; row < list->model()->rowCount(); ++row)
                    faces.append(list->model()->index(row, 0).data().toString());
            QFont chosen(face, 14);
            chosen.setBold(true);
            chosen.setItalic(true);
            fonts->setCurrentFont(chosen);
            fonts->accept();
        });
        click(&dialog, button);
        // The MonospacedFonts option must match the row: on for lyrics, off for notes.
        QCOMPARE(monospacedOnly, fixedPitch);
        QVERIFY(!faces.isEmpty());
        // Looks for any listed face that is not fixed pitch; for lyrics there must be none, for
        // notes at least one.
        const auto proportional = std::find_if(faces.cbegin(), faces.cend(),
            [](const QString &face) { return !QFontDatabase::isFixedPitch(face); });
        if (fixedPitch)
            QVERIFY2(proportional == faces.cend(), qPrintable(*proportional + u" is offered"_s));
        else
            QVERIFY(proportional != faces.cend());
        // The dialog opens at the size 10 loaded from the INI.
        QCOMPARE(initial.pointSize(), 10);
        QCOMPARE(child<QPushButton>(&dialog, button)->text(), face + u", 14, Bold, Italic"_s);

        // Closing the font dialog without OK keeps the choice made before.
        onNextModal([](QWidget *modal) {
            auto *fonts = qobject_cast<QFontDialog *>(modal);
            QVERIFY(fonts);
            fonts->setCurrentFont(QFont(u"Liberation Sans"_s, 30));
            fonts->reject();
        });
        click(&dialog, button);
        // Rejecting leaves the caption at the earlier choice.
        QCOMPARE(child<QPushButton>(&dialog, button)->text(), face + u", 14, Bold, Italic"_s);

        click(&dialog, u"okButton"_s);
        const TFontSetup &saved = fixedPitch ? settings().lyricsFont : settings().notesFont;
        QCOMPARE(saved.face, face);
        QCOMPARE(saved.size, 14);
        QVERIFY(saved.bold);
        QVERIFY(saved.italic);
        // Colour and charset pass through unchanged from the INI, since the font dialog has no
        // control for them.
        QCOMPARE(saved.color, 255);
        QCOMPARE(int(saved.charset), 2);
        const TFontSetup &other = fixedPitch ? settings().notesFont : settings().lyricsFont;
        // The other editor's font keeps its loaded size of 10.
        QCOMPARE(other.size, 10);
        IniFile ini;
        QVERIFY(ini.load(iniPath()).ok());
        const QString section = fixedPitch ? u"LyricsFont"_s : u"NotesFont"_s;
        QCOMPARE(ini.readString(section, u"Name"_s), face);
        QCOMPARE(ini.readInteger(section, u"Size"_s, 0), 14);
        QCOMPARE(ini.readInteger(section, u"Color"_s, 0), 255);
    }

    void fontCaption_data()
    {
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<QString>("caption");
        QTest::newRow("plain") << false << false << false << u"Courier New, 9"_s;
        QTest::newRow("bold") << true << false << false << u"Courier New, 9, Bold"_s;
        QTest::newRow("italic") << false << true << false << u"Courier New, 9, Italic"_s;
        QTest::newRow("both") << true << true << false << u"Courier New, 9, Bold, Italic"_s;
        QTest::newRow("underline not shown") << false << false << true << u"Courier New, 9"_s;
    }
    // Calls the static caption builder directly: face, size, then Bold and Italic when set, joined
    // with a comma and a space; underline never appears.
    void fontCaption()
    {
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(bool, underline);
        QFETCH(QString, caption);
        // Bold goes in through MakeFontSetup's third argument; italic and underline are set on the
        // result.
        TFontSetup font = MakeFontSetup(u"Courier New"_s, 9, bold);
        font.italic = italic;
        font.underline = underline;
        QCOMPARE(TSetupForm::fontCaption(font), caption);
    }

    void entryPoint_data()
    {
        QTest::addColumn<bool>("pressOk");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    // showGeneralSetupDialog runs the dialog modally over owner; the callback types a church name
    // and presses OK or Cancel, and the function returns true and saves the name only in the OK
    // row.
    void entryPoint()
    {
        QFETCH(bool, pressOk);
        startUp();
        QWidget owner;
        owner.show();
        onNextModal([pressOk](QWidget *modal) {
            QCOMPARE(modal->windowTitle(), u"General Setup"_s);
            auto *edit = modal->findChild<QLineEdit *>(u"churchName"_s);
            QTest::keyClicks(edit, u"Zion"_s);
            QTest::mouseClick(
                modal->findChild<QPushButton *>(pressOk ? u"okButton"_s : u"cancelButton"_s), Qt::LeftButton);
        });
        QCOMPARE(showGeneralSetupDialog(&owner), pressOk);
        // Without OK the name stays as a bare startUp loads it, which is empty.
        QCOMPARE(settings().general.churchName, pressOk ? u"Zion"_s : QString());
    }

    // Replaces the settings file with a folder of the same name so the write fails; OK still
    // accepts the dialog and keeps the new value in memory, and exactly one message is shown.
    void saveFailureShown()
    {
        startUp();
        // A folder where the settings file should be: the save cannot work.
        QVERIFY(QFile::remove(iniPath()));
        QVERIFY(QDir().mkdir(iniPath()));
        TSetupForm dialog;
        openShown(dialog);
        typeInto(&dialog, u"churchName"_s, u"Bethel"_s);
        click(&dialog, u"okButton"_s);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(settings().general.churchName, u"Bethel"_s);
    }
};

// QTEST_MAIN creates the application object that widgets need and runs each private slot as a
// test.
QTEST_MAIN(TestGeneralSetup)
#include "tst_generalsetup.moc"
