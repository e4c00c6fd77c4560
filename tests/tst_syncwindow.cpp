// The synchronization windows: closing checks, the Station ID key filter,
// the settings written on closing, and the user validation dialog.
#include "core/shell/inifile.h"
#include "core/shell/synclibrary.h"
#include "sync/ui/syncforms.h"

#include "support/datasetfixture.h"
#include "support/mariadbserver.h"
#include "support/testsupport.h"
#include "support/uitest.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

// Qt Test case for the synchronization windows: the setup form, the user validation dialog and the
// results window. Every slot gets a fresh fixture and settings file from init; cleanup discards
// them.
class TestSyncWindow : public QObject
{
    Q_OBJECT

private:
    // Owns the temporary home and program folders for one slot. Resetting it in cleanup gives
    // every slot the same starting files.
    std::unique_ptr<DatasetFixture> m_fixture;
    // Path of the settings file that init writes. Slots read it back after the form has closed to
    // see what closing stored.
    QString m_ini;
    // Folder of the fixture dataset named as CurrentDataset in the settings file. Opening the
    // setup form puts KLSync.dat and KLJournal.dat here.
    QString m_dataset;

    // Answers the next message box with its default button and keeps its text.
    static void takeMessage(QString *text)
    {
        // The handler is registered before the click that raises the box. Because the box is
        // modal, the click only returns after the handler has run. The text pointer must stay
        // alive until then.
        onNextModalOf<QMessageBox>([text](QMessageBox *box) {
            *text = box->text();
            box->accept();
        });
    }

private slots:
    // Writes a settings file holding a host, a password, station 3 and journaling on. Every
    // expectation below starts from these values.
    void init()
    {
        m_fixture = std::make_unique<DatasetFixture>();
        // The empty list asks for a dataset with no song rows.
        m_dataset = m_fixture->makeClosed(QStringLiteral("church"), {});
        m_ini = m_fixture->home().path() + QStringLiteral("/KL.INI");
        IniFile ini;
        ini.writeString(QStringLiteral("General"), QStringLiteral("CurrentDataset"), m_dataset);
        ini.writeString(QStringLiteral("MySQL"), QStringLiteral("Host"), QStringLiteral("db.example.org"));
        ini.writeString(QStringLiteral("MySQL"), QStringLiteral("Password"), QStringLiteral("s3cret"));
        ini.writeInteger(QStringLiteral("MySQL"), QStringLiteral("StationID"), 3);
        ini.writeBool(QStringLiteral("MySQL"), QStringLiteral("JournalChanges"), true);
        // The save must succeed before any form is constructed, because the form reads this file
        // in its constructor.
        QVERIFY(ini.save(m_ini).ok());
    }
    void cleanup() { m_fixture.reset(); }

    // Checks that the fields show init's values and that the password is masked. It also checks
    // that constructing the form created the two local table files in the dataset folder. The
    // screenshot is written for inspection only; its result is not checked.
    void opensWithTheSettingsAndTheLocalTables()
    {
        TMySQLSetupForm form(m_ini, m_fixture->programFolder());
        QCOMPARE(form.hostEdit()->text(), QStringLiteral("db.example.org"));
        QCOMPARE(form.passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(form.stationEdit()->text(), QStringLiteral("3"));
        QVERIFY(form.journalCheck()->isChecked());
        QVERIFY(QFile::exists(m_dataset + QStringLiteral("/KLSync.dat")));
        QVERIFY(QFile::exists(m_dataset + QStringLiteral("/KLJournal.dat")));
        QCOMPARE(form.copyToRemoteButton()->toolTip(), QStringLiteral("Full Copy from desktop to server"));
        QCOMPARE(form.synchronizeButton()->toolTip(), QStringLiteral("Synchronize desktop with server"));
        // Masking with AlignHCenter ignores any vertical alignment flags set on the label.
        QCOMPARE(form.progressLabel()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.grab().save(QDir::tempPath() + QStringLiteral("/syncwindow-setup.png"));
    }

    // keyClicks sends one key event per character, so the edit filters each character as it is
    // typed. From "a1-b2 x" only the two digits remain, giving "12".
    void stationIdTakesDigitsOnly()
    {
        TMySQLSetupForm form(m_ini, m_fixture->programFolder());
        form.stationEdit()->clear();
        QTest::keyClicks(form.stationEdit(), QStringLiteral("a1-b2 x"));
        QCOMPARE(form.stationEdit()->text(), QStringLiteral("12"));
    }

    // Rows: station text, journal box state, whether Close succeeds, and the expected message
    // (empty means no box appears). Station 0 and an empty station warn but still close. Stations
    // 1 and 2 are refused, and 5 is refused unless journaling is checked.
    void closingChecks_data()
    {
        QTest::addColumn<QString>("station");
        QTest::addColumn<bool>("journal");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("message");
        const QString zero = QStringLiteral("You have assigned the default value of 0 to Station ID.\nPlease "
                                            "note that each desktop copy of Cantora "
                                            "that is accessing the remote \ndatabase must have a unique "
                                            "Station ID (either 0 or a value greater "
                                            "than 2).");
        QTest::newRow("0") << "0" << false << true << zero;
        // An empty station is treated as 0. closingChecks also expects 0 in the file, because
        // QString::toInt of "" returns 0.
        QTest::newRow("empty counts as 0") << "" << false << true << zero;
        QTest::newRow("1") << "1" << true << false
                           << "A station ID of 1 is reserved for the remote MySQL server.";
        QTest::newRow("2") << "2" << true << false << "A station ID of 2 is reserved.";
        QTest::newRow("5 without journal")
            << "5" << false << false
            << "Journal Changes must be checked for database synchronization to "
               "work correctly.";
        QTest::newRow("5 with journal") << "5" << true << true << "";
    }
    // The form lives in an inner block so that it is destroyed before the settings file is read
    // back and compared.
    void closingChecks()
    {
        QFETCH(QString, station);
        QFETCH(bool, journal);
        QFETCH(bool, closes);
        QFETCH(QString, message);
        {
            TMySQLSetupForm form(m_ini, m_fixture->programFolder());
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.stationEdit()->setText(station);
            form.journalCheck()->setChecked(journal);
            QString shown;
            // A box is only answered when the row expects one. Rows with an empty message must
            // close without any box appearing.
            if (!message.isEmpty())
                takeMessage(&shown);
            form.closeButton()->click();
            if (!message.isEmpty())
                QTRY_COMPARE(shown, message);
            QCOMPARE(form.isVisible(), !closes);
            if (!closes) {
                // The refused rows with journal checked are stations 1 and 2, so focus returns to
                // the station edit. The row with journal unchecked puts focus on the journal box.
                QWidget *expected
                    = journal ? static_cast<QWidget *>(form.stationEdit()) : form.journalCheck();
                QTRY_COMPARE(form.focusWidget(), expected);
                // Put right, the window closes.
                form.stationEdit()->setText(QStringLiteral("7"));
                form.journalCheck()->setChecked(true);
                form.closeButton()->click();
                QVERIFY(!form.isVisible());
            }
        }
        IniFile ini;
        QVERIFY(ini.load(m_ini).ok());
        // Rows that closed store the typed station as toInt gives it ("" becomes 0). Refused rows
        // end with the corrected value 7.
        QCOMPARE(ini.readInteger(QStringLiteral("MySQL"), QStringLiteral("StationID"), -1),
            closes ? station.toInt() : 7);
    }

    // Closes through close() rather than the Close button. Station 4 with init's journaling still
    // on passes the checks, so no box appears. Fields not edited keep init's values in the file.
    void closingWritesTheSettings()
    {
        {
            TMySQLSetupForm form(m_ini, m_fixture->programFolder());
            form.hostEdit()->setText(QStringLiteral("127.0.0.1:3307"));
            form.userNameEdit()->setText(QStringLiteral("worship"));
            form.databaseEdit()->setText(QStringLiteral("church"));
            form.stationEdit()->setText(QStringLiteral("4"));
            // The form is never shown; closing it is still what writes the settings file.
            form.close();
        }
        IniFile ini;
        QVERIFY(ini.load(m_ini).ok());
        QCOMPARE(ini.readString(QStringLiteral("MySQL"), QStringLiteral("Host")),
            QStringLiteral("127.0.0.1:3307"));
        QCOMPARE(
            ini.readString(QStringLiteral("MySQL"), QStringLiteral("UserName")), QStringLiteral("worship"));
        QCOMPARE(
            ini.readString(QStringLiteral("MySQL"), QStringLiteral("Password")), QStringLiteral("s3cret"));
        QCOMPARE(
            ini.readString(QStringLiteral("MySQL"), QStringLiteral("Database")), QStringLiteral("church"));
        QCOMPARE(ini.readInteger(QStringLiteral("MySQL"), QStringLiteral("StationID"), -1), 4);
        QVERIFY(ini.readBool(QStringLiteral("MySQL"), QStringLiteral("JournalChanges"), false));
        QCOMPARE(ini.readString(QStringLiteral("General"), QStringLiteral("CurrentDataset")), m_dataset);
        // The file holds a password: its owner alone may read it.
        QCOMPARE(QFile::permissions(m_ini) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    // Checks what a refused login does: the dialog stays open, the password edit is emptied and
    // gets focus.
    void refusedUserKeepsTheDialogOpen()
    {
        SyncServer server; // not connected: no user is valid
        // The constructor takes the server, the right being asked for and a user name to put in
        // the user edit.
        TValidateUserForm dialog(server, SyncRight::Synchronize, QStringLiteral("lead"));
        QCOMPARE(dialog.userEdit()->text(), QStringLiteral("lead"));
        QVERIFY(dialog.okButton()->isDefault());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.grab().save(QDir::tempPath() + QStringLiteral("/syncwindow-validate.png"));
        dialog.passwordEdit()->setText(QStringLiteral("guess"));
        QString shown;
        takeMessage(&shown);
        dialog.okButton()->click();
        QTRY_COMPARE(shown, QStringLiteral("Incorrect Username or Password"));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.passwordEdit()->text().isEmpty());
        QTRY_COMPARE(dialog.focusWidget(), static_cast<QWidget *>(dialog.passwordEdit()));
    }

    // The program loads the library built beside it and calls its entry,
    // which shows the window for the settings file it names.
    void theProgramCallsTheBuiltLibrary()
    {
        // The library must load before callDisplayMySQLSetup can reach its entry point.
        QVERIFY(LoadSyncLibrary());
        // The window is matched by its meta-object class name, and its host edit is found by the
        // object name "Host".
        onModalWhere([](QWidget *w) { return QByteArray(w->metaObject()->className()) == "TMySQLSetupForm"; },
            [](QWidget *w) {
                w->findChild<QLineEdit *>(QStringLiteral("Host"))
                    ->setText(QStringLiteral("changed.example.org"));
                w->close();
            });
        // The call returns only after the handler has edited and closed the modal window. The
        // settings file then holds the host typed by the handler.
        callDisplayMySQLSetup(nullptr, m_ini);
        IniFile ini;
        QVERIFY(ini.load(m_ini).ok());
        QCOMPARE(ini.readString(QStringLiteral("MySQL"), QStringLiteral("Host")),
            QStringLiteral("changed.example.org"));
    }

    // Against a private server: Test Connection, a refused confirmation, and
    // a Synchronize through "Validate User" ending in the results window.
    void commandsAgainstAServer()
    {
        MariaDbServer server;
        // With a non-empty path list, findExecutable searches only those folders, so mariadbd is
        // looked for in /usr/sbin alone.
        if (QStandardPaths::findExecutable(QStringLiteral("mariadbd"), { QStringLiteral("/usr/sbin") })
                .isEmpty())
            QSKIP("MariaDB is not installed");
        // If the private server fails to start, its error text is shown as the failure message.
        QVERIFY2(server.start(), qPrintable(server.error()));
        TMySQLSetupForm form(m_ini, m_fixture->programFolder());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The host field takes "host:port" in one string.
        form.hostEdit()->setText(QStringLiteral("%1:%2").arg(server.host()).arg(server.port()));
        form.userNameEdit()->setText(server.user());
        form.passwordEdit()->setText(server.password());
        form.databaseEdit()->setText(server.database());

        QString shown;
        // Armed before the Test Connection click, which shows the result in a modal box.
        takeMessage(&shown);
        form.testButton()->click();
        QTRY_COMPARE(shown, QStringLiteral("Successfully connected to MySQL database"));
        // The connection made KLUsers from its script.
        QVERIFY2(
            server.exec({ QStringLiteral("INSERT INTO KLUsers (USERNAME, PASSWORD, CANCOPY, CANSYNC) VALUES "
                                         "('lead', 'pw', 'N', 'Y')") }),
            qPrintable(server.error()));

        // Answers No to the confirmation of Copy to Local. Refusing must leave the form without a
        // results window.
        onNextModalOf<QMessageBox>([&shown](QMessageBox *box) {
            shown = box->text();
            box->button(QMessageBox::No)->click();
        });
        form.copyToLocalButton()->click();
        // Only the start of the text is compared.
        QVERIFY(shown.startsWith(
            QStringLiteral("This will completely destroy the current data in your current local")));
        QVERIFY(!form.resultsWindow());

        // Runs the program folder's KLStruct.sql on the server, split into separate statements, so
        // the remote tables exist before Synchronize.
        QFile structure(m_fixture->programFolder() + QStringLiteral("/KLStruct.sql"));
        QVERIFY(structure.open(QIODevice::ReadOnly));
        QVERIFY2(
            server.exec(SplitSqlScript(QString::fromUtf8(structure.readAll()))), qPrintable(server.error()));
        // Synchronize asks for a login first. The handler gives the user inserted above, whose
        // CANSYNC is 'Y'.
        onNextModalOf<TValidateUserForm>([](TValidateUserForm *dialog) {
            dialog->userEdit()->setText(QStringLiteral("lead"));
            dialog->passwordEdit()->setText(QStringLiteral("pw"));
            dialog->okButton()->click();
        });
        form.synchronizeButton()->click();
        // QTRY_VERIFY polls until the results window exists and is visible.
        QTRY_VERIFY(form.resultsWindow() && form.resultsWindow()->isVisible());
        // Once the results are shown, the form is enabled again and the progress label reads
        // "Done!".
        QVERIFY(form.isEnabled());
        QCOMPARE(form.progressLabel()->text(), QStringLiteral("Done!"));
        const QString lines = form.resultsWindow()->text()->toPlainText();
        QVERIFY(lines.startsWith(QStringLiteral("Synchronizing records changed since: ")));
        QVERIFY(lines.contains(QStringLiteral("Synchronizing KLChords...\nLocal records retrieved: ")));
        form.grab().save(QDir::tempPath() + QStringLiteral("/syncwindow-done.png"));
        form.resultsWindow()->grab().save(QDir::tempPath() + QStringLiteral("/syncwindow-synced.png"));
        form.close();
        IniFile ini;
        QVERIFY(ini.load(m_ini).ok());
        // Closing the form records the user who validated as LastUser.
        QCOMPARE(ini.readString(QStringLiteral("MySQL"), QStringLiteral("LastUser")), QStringLiteral("lead"));
    }

    void resultsWindowIsReadOnly()
    {
        // The constructor's list of lines is shown joined by newline characters, as the comparison
        // below spells out.
        TSyncStatusForm results(
            { QStringLiteral("Copying KLMember..."), QStringLiteral("  0 records added to local table") });
        QVERIFY(results.text()->isReadOnly());
        QCOMPARE(results.text()->toPlainText(),
            QStringLiteral("Copying KLMember...\n  0 records added to local table"));
        results.show();
        QVERIFY(QTest::qWaitForWindowExposed(&results));
        results.grab().save(QDir::tempPath() + QStringLiteral("/syncwindow-results.png"));
    }
};

// QTEST_MAIN is used here, while the table tests use QTEST_GUILESS_MAIN, because these slots
// create and show widgets.
QTEST_MAIN(TestSyncWindow)
#include "tst_syncwindow.moc"
