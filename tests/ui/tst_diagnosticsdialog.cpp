/*
 * Exercises the diagnostics dialog under QtTest, each test starting from a new temporary home set
 * up in init and torn down in cleanup. The tests check the read-only listing against
 * DiagnosticsLines and its copy to the clipboard. They check that the log-file check box survives
 * a save and reload of the settings. They check the App Data button through a stubbed "file" URL
 * handler, including the message box shown when opening fails, and that showDiagnosticsDialog runs
 * the form modally. Modal windows are answered by zero-delay timers queued before the blocking
 * call, because such a timer fires inside the modal window's own event loop.
 */
#include "core/shell/appglobals.h"
#include "core/shell/diagnostics.h"
#include "core/shell/inifile.h"
#include "core/shell/settings.h"
#include "ui/shell/diagnosticsdialog.h"

#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QScrollBar>
#include <QtTest>

#include <memory>

class TestDiagnosticsDialog : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the file browser.
    void openFolder(const QUrl &url) { m_opened.append(url); }

private:
    std::unique_ptr<TestHome> m_home;
    QList<QUrl> m_opened;

    // Answers the next modal message box and returns its text.
    static void answerNextBox(QString *text)
    {
        // The timer fires once an event loop runs, which is the message box's modal loop. If the
        // active modal widget is not a QMessageBox at that moment, the text is left untouched and
        // nothing is answered.
        QTimer::singleShot(0, [text] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                *text = box->text();
                box->accept();
            }
        });
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        // The program values point into a "program" folder of the fresh home before folders and
        // settings are set up, so every test reads and writes only inside it.
        InitProgramValues(m_home->newFolder("program"));
        InitFolders("Cantora", "KL.INI");
        LoadSettings();
        m_opened.clear();
    }

    void cleanup()
    {
        // Removes the handler that openAppData installs, so it cannot outlive the test and keep
        // calling into this object.
        QDesktopServices::unsetUrlHandler("file");
        m_home.reset();
    }

    void listingAndClipboard()
    {
        TDiagnosticsForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Diagnostics"));
        QVERIFY(form.memo()->isReadOnly());
        const QStringList lines = form.memo()->toPlainText().split(u'\n');
        QCOMPARE(lines, DiagnosticsLines());
        QCOMPARE(lines.value(0), QStringLiteral("Program Name: Cantora"));
        // Every line shows whole: nothing to scroll sideways.
        QCOMPARE(form.memo()->horizontalScrollBar()->maximum(), 0);

        // Clearing first means the comparison below can only pass if the button itself wrote the
        // text.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(form.clipboardButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), DiagnosticsLines().join(u'\n'));
    }

    // The main window saves the settings before the dialog and reloads them
    // after it: the check box's new state must survive that.
    void enableLogFileSurvives_data()
    {
        // Expected state is initial != toggle: false != true gives on, true != true gives off, and
        // true != false keeps it on.
        QTest::addColumn<bool>("initial");
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("switched on, Close") << false << true << false;
        QTest::newRow("switched off, Escape") << true << true << true;
        QTest::newRow("unchanged") << true << false << false;
    }
    void enableLogFileSurvives()
    {
        QFETCH(bool, initial);
        QFETCH(bool, toggle);
        QFETCH(bool, byEscape);
        settings().general.enableLogFile = initial;
        // A second setting saved beside the flag; it is checked after the reload to show the
        // dialog's save keeps the other values.
        settings().general.churchName = "Grace Chapel";
        QVERIFY(SaveSettings().ok());

        TDiagnosticsForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.enableLogFileBox()->isChecked(), initial);
        if (toggle)
            QTest::mouseClick(form.enableLogFileBox(), Qt::LeftButton);
        if (byEscape)
            QTest::keyClick(&form, Qt::Key_Escape);
        else
            QTest::mouseClick(form.closeButton(), Qt::LeftButton);
        // Both Close and Escape must hide the form.
        QVERIFY(!form.isVisible());

        const bool expected = initial != toggle;
        // The new state must be in memory, survive LoadSettings, and be written to the INI file as
        // "1" or "0".
        QCOMPARE(settings().general.enableLogFile, expected);
        LoadSettings();
        QCOMPARE(settings().general.enableLogFile, expected);
        QCOMPARE(settings().general.churchName, QStringLiteral("Grace Chapel"));
        IniFile ini;
        QVERIFY(ini.load(appGlobals().settingsPath).ok());
        QCOMPARE(
            ini.readString("General", "EnableLogFile"), expected ? QStringLiteral("1") : QStringLiteral("0"));
    }

    void openAppData()
    {
        TDiagnosticsForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // From here on, file URLs go to openFolder instead of a real file browser.
        QDesktopServices::setUrlHandler("file", this, "openFolder");
        QTest::mouseClick(form.openAppDataButton(), Qt::LeftButton);
        QCOMPARE(m_opened, QList<QUrl>({ QUrl::fromLocalFile(appGlobals().appDataFolder) }));

        // A handler that cannot open anything stands for a missing browser.
        QDesktopServices::setUrlHandler("file", this, "noSuchMethod");
        QString shown;
        // Queued before the click, because the click blocks in the modal box until the timer
        // answers it.
        answerNextBox(&shown);
        // The warning is expected, so the test fails if it never appears; it shows that the
        // handler call really failed.
        QTest::ignoreMessage(QtWarningMsg,
            "QMetaObject::invokeMethod: No such method TestDiagnosticsDialog::noSuchMethod(QUrl)");
        QTest::mouseClick(form.openAppDataButton(), Qt::LeftButton);
        QCOMPARE(shown, QStringLiteral("Unable to open App Data folder!"));
    }

    void showModal()
    {
        bool found = false;
        // Runs inside showDiagnosticsDialog's modal loop. found stays false unless the active
        // modal widget is the form, and clicking Close lets the call return.
        QTimer::singleShot(0, [&found] {
            if (auto *form = qobject_cast<TDiagnosticsForm *>(QApplication::activeModalWidget())) {
                found = true;
                form->closeButton()->click();
            }
        });
        showDiagnosticsDialog(nullptr);
        QVERIFY(found);
    }
};

QTEST_MAIN(TestDiagnosticsDialog)
#include "tst_diagnosticsdialog.moc"
