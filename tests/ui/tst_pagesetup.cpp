/*
 * Drives the page setup form through simulated clicks and keystrokes, then checks what it shows
 * and what it writes into the application settings and the settings file on disk. Each test gets
 * its own TestHome whose core is started, and the settings are saved once so the settings file
 * exists before any form opens. The helpers select tabs by clicking the tab rectangle and replace
 * a line edit's text by typing. They also queue an answer for the next font dialog through
 * onNextModal, which must be set up before the click that opens that dialog.
 */
#include "core/shell/appglobals.h"
#include "core/shell/helpers.h"
#include "core/shell/settings.h"
#include "ui/framework/datebox.h"
#include "ui/reports/pagesetupform.h"

#include "support/uitest.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// as empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Clicks the centre of the tab's rectangle instead of calling setCurrentIndex, so the form reacts
// as it does to a user changing tabs, including the validation that marginThatIsNoNumber depends
// on.
void clickTab(TPageSetupForm &form, int page)
{
    QTabBar *bar = form.tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
}

// Focuses the edit, selects everything and deletes it with Backspace before typing, so the edit's
// input handling sees each keystroke as a user's; characters the edit refuses are dropped, as the
// "1.2x5" case relies on.
void retype(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Answers the next font dialog with face and size.
void pickFont(const QString &face, int size)
{
    // The callback runs when the next modal opens; a failing QVERIFY inside the lambda returns
    // only from the lambda, recording the failure without stopping the caller.
    onNextModal([face, size](QWidget *modal) {
        auto *dialog = qobject_cast<QFontDialog *>(modal);
        QVERIFY(dialog);
        QFont font(face);
        font.setPointSize(size);
        dialog->setCurrentFont(font);
        dialog->accept();
    });
}

} // namespace

// Each test slot runs between init and cleanup, so every test starts from a new TestHome and
// freshly saved settings.
class TestPageSetup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_home->startCore();
        // Saving first gives the settings file a known content that
        // openAndCloseRewritesTheSameFile compares against.
        QVERIFY(SaveSettings().ok());
    }
    void cleanup() { m_home.reset(); }

    // Opening the form for one kind shows only that kind's tab and makes it the current one.
    void oneKindAlone()
    {
        TPageSetupForm form(TPageSetupForm::LeadSheets);
        form.show();
        QCOMPARE(form.tabs()->currentIndex(), int(TPageSetupForm::LeadSheets));
        for (int page = 0; page < TPageSetupForm::PageCount; ++page)
            QCOMPARE(form.tabs()->isTabVisible(page), page == TPageSetupForm::LeadSheets);
    }

    // Visiting every tab and accepting without edits must write back exactly the bytes that init
    // saved.
    void openAndCloseRewritesTheSameFile()
    {
        // Read before the form exists, so any write the form makes while it is built, on tab
        // changes or on accept is caught.
        const QByteArray before = readAll(appGlobals().settingsPath);
        TPageSetupForm form;
        form.show();
        for (int page = 0; page < TPageSetupForm::PageCount; ++page)
            clickTab(form, page);
        form.accept();
        QCOMPARE(readAll(appGlobals().settingsPath), before);
    }

    // What the user types on several pages is all stored at the close.
    void editsOnSeveralPagesSurvive()
    {
        // Set before the form is built, so the lead sheet page is expected to load 0.25 from
        // settings.
        settings().leadSheets.gutter = 0.25;
        TPageSetupForm form;
        form.show();
        QCOMPARE(form.marginEdit(TPageSetupForm::Overheads, 0)->text(), QStringLiteral("0.75"));
        // Queued before the click that opens the font dialog.
        pickFont(QStringLiteral("Liberation Serif"), 30);
        QTest::mouseClick(form.fontButton(TPageSetupForm::Overheads, 1), Qt::LeftButton);
        QCOMPARE(
            form.fontButton(TPageSetupForm::Overheads, 1)->text(), QStringLiteral("Liberation Serif, 30"));
        // Clicking orientation button 1 is expected to store orientation 1 for overheads.
        QTest::mouseClick(form.orientationButton(TPageSetupForm::Overheads, 1), Qt::LeftButton);

        clickTab(form, TPageSetupForm::LeadSheets);
        QCOMPARE(form.gutterEdit(TPageSetupForm::LeadSheets)->text(), QStringLiteral("0.25"));
        // The edit refuses the x, so the typed text ends as 1.25, which is checked below as the
        // top margin.
        retype(form.marginEdit(TPageSetupForm::LeadSheets, 2), QStringLiteral("1.2x5"));
        QCOMPARE(form.marginEdit(TPageSetupForm::LeadSheets, 2)->text(), QStringLiteral("1.25"));
        // An empty columns field is expected to be stored as 2, and the empty copies-per-page
        // field below as 1.
        form.columnsEdit(TPageSetupForm::LeadSheets)->clear();

        clickTab(form, TPageSetupForm::SetLists);
        pickFont(QStringLiteral("Liberation Sans"), 16);
        QTest::mouseClick(form.fontButton(TPageSetupForm::SetLists, 1), Qt::LeftButton);
        form.copiesPerPageEdit()->clear();
        // Clicks near the box's top-left corner instead of the widget's centre.
        QTest::mouseClick(form.checkBox(TPageSetupForm::SetLists, QStringLiteral("Include Worship Team")),
            Qt::LeftButton, {}, QPoint(6, 6));

        clickTab(form, TPageSetupForm::CCLIReports);
        // The box returned for false is the one whose date is checked as beginDate below.
        retype(form.cclIDate(false)->lineEdit(), QStringLiteral("2026-01-04"));
        // Accepting stores every page at once; the checks below read both the in-memory settings
        // and the file written to disk.
        form.accept();

        const Settings &s = settings();
        QCOMPARE(s.overheads.titleFont.face, QStringLiteral("Liberation Serif"));
        QCOMPARE(s.overheads.titleFont.size, 30);
        QCOMPARE(s.overheads.margins.orientation, 1);
        QCOMPARE(s.leadSheets.gutter, 0.25);
        QCOMPARE(s.leadSheets.margins.top, 1.25);
        QCOMPARE(s.leadSheets.nrColumns, 2);
        QCOMPARE(s.setList.headerFont.size, 16);
        QCOMPARE(s.setList.copiesPerPage, 1);
        QVERIFY(s.setList.includeMembers);
        QCOMPARE(s.ccliReport.beginDate, QDate(2026, 1, 4));
        const QString ini = QString::fromUtf8(readAll(appGlobals().settingsPath));
        // TitleName and HeaderSize are the file keys expected for the overhead title font face and
        // the set list header size.
        QVERIFY(ini.contains(QStringLiteral("TitleName=Liberation Serif")));
        QVERIFY(ini.contains(QStringLiteral("HeaderSize=16")));
    }

    // A margin that is not a number is said and keeps the page open.
    void marginThatIsNoNumber()
    {
        // Kept to prove that the bad text is never stored.
        const double left = settings().overheads.margins.left;
        TPageSetupForm form;
        form.show();
        retype(form.marginEdit(TPageSetupForm::Overheads, 0), QStringLiteral("."));
        QString said;
        // The message box opens during the tab click below, so the handler is queued first; it
        // records the text and dismisses the box with Return.
        onNextModal([&said](QWidget *modal) {
            said = qobject_cast<QMessageBox *>(modal)->text();
            QTest::keyClick(modal, Qt::Key_Return);
        });
        clickTab(form, TPageSetupForm::LeadSheets);
        QCOMPARE(said, QStringLiteral("'.' is not a valid floating point value"));
        // The rejected value keeps the overhead page current and leaves the setting unchanged.
        QCOMPARE(form.tabs()->currentIndex(), int(TPageSetupForm::Overheads));
        QCOMPARE(settings().overheads.margins.left, left);
        retype(form.marginEdit(TPageSetupForm::Overheads, 0), QStringLiteral("1"));
        // Once the value is valid the tab change goes through and the margin is stored at once,
        // before any accept.
        clickTab(form, TPageSetupForm::LeadSheets);
        QCOMPARE(form.tabs()->currentIndex(), int(TPageSetupForm::LeadSheets));
        QCOMPARE(settings().overheads.margins.left, 1.0);
    }

    // 0.5 keeps a single decimal, 1.0 keeps its trailing zero, and 0.755 rounds to two places.
    void inchesText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("quarter") << 0.25 << "0.25";
        QTest::newRow("half") << 0.5 << "0.5";
        QTest::newRow("whole") << 1.0 << "1.0";
        QTest::newRow("rounded") << 0.755 << "0.76";
    }
    void inchesText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(TPageSetupForm::inchesText(value), text);
    }
};

// Generates a main that creates the application and runs every private slot of TestPageSetup.
QTEST_MAIN(TestPageSetup)
#include "tst_pagesetup.moc"
