/*
 * Runs the report setup dialog and a one-line report with the print-server variable pointed at a
 * socket path in a temporary home that nothing serves, so the print system finds no printer. One
 * test checks which destination controls the dialog turns off, and how a saved destination is kept
 * or falls back to preview. The other test runs once per locale: it writes a PDF through the
 * report form and checks that the mail hook gets the file name and that the page size follows the
 * default locale's paper. The mail hook and the default locale are process-wide, so cleanup resets
 * both after each test.
 */
#include "core/reports/reportcanvas.h"
#include "ui/reports/outputoptions.h"
#include "ui/reports/reportform.h"
#include "ui/reports/reportprinter.h"

#include "support/goldens.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

// Layout that homes the canvas and prints a single line, so the file output has exactly one page
// to measure.
class OneLineLayout : public reports::ReportLayout
{
public:
    void print(reports::ReportCanvas &canvas) override
    {
        canvas.home();
        canvas.print(QStringLiteral("Paper without a printer"));
    }
};

// Report form with no parent whose only change is to supply the one-line layout, so the test
// decides exactly what is drawn.
class OneLineReport : public TVFReportForm
{
public:
    OneLineReport()
        : TVFReportForm(nullptr)
    {
    }

protected:
    std::unique_ptr<reports::ReportLayout> createLayout() override
    {
        return std::make_unique<OneLineLayout>();
    }
};

} // namespace

// Without a print server: no printer, but files (and mailing them) work.
class TestReportNoPrinter : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<TestHome>();
        // Set once before any test touches printing; nothing creates this socket file, so no
        // printer can be found.
        qputenv("CUPS_SERVER", QFile::encodeName(m_home->path() + QStringLiteral("/no-cups.sock")));
    }
    void cleanup()
    {
        // Both the mail hook and the default locale are process-wide; resetting them keeps one
        // test's settings out of the next.
        TVFSetupForm::emailWindow() = nullptr;
        QLocale::setDefault(QLocale::c());
    }

    void withoutPrintersFilesAndMailStayOn()
    {
        TVFSetupForm::emailWindow() = [](const QString &, QWidget *) {};
        ReportRunOptions options;
        options.destination = ReportRunOptions::Destination::File;
        TVFSetupForm form(QStringLiteral("CCLI Report"), TVFSetupForm::Mode::Destination, options);
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("selectedPrinter"))->text(),
            QStringLiteral("No printers installed!"));
        QVERIFY(!form.printerButton()->isEnabled());
        QVERIFY(!form.copiesEdit()->isEnabled());
        QVERIFY(!form.setupButton()->isEnabled());
        // The destination asked for last time stays: a file.
        QVERIFY(form.fileButton()->isEnabled());
        QVERIFY(form.fileButton()->isChecked());
        QVERIFY(form.fileNameEdit()->isEnabled());
        QVERIFY(form.emailBox()->isEnabled());
        // Preview has no file to mail, so the mail box goes off, while OK stays available.
        QTest::mouseClick(form.previewButton(), Qt::LeftButton);
        QVERIFY(!form.emailBox()->isEnabled());
        QVERIFY(form.okButton()->isEnabled());

        // A printer chosen last time falls back to the preview.
        options.destination = ReportRunOptions::Destination::Printer;
        TVFSetupForm again(QStringLiteral("CCLI Report"), TVFSetupForm::Mode::Destination, options);
        QVERIFY(again.previewButton()->isChecked());
    }

    // The file is written on the paper of the user's region and mailed.
    void fileOutputTakesTheRegionalPaper_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QSizeF>("paper");
        QTest::newRow("United States: Letter") << "en_US" << QSizeF(8.5, 11);
        // Millimetres turned into inches, the unit the Letter row uses: 210/25.4 is about 8.27 and
        // 297/25.4 about 11.69.
        QTest::newRow("Germany: A4") << "de_DE" << QSizeF(210 / 25.4, 297 / 25.4);
        QTest::newRow("United Kingdom: A4") << "en_GB" << QSizeF(210 / 25.4, 297 / 25.4);
    }
    void fileOutputTakesTheRegionalPaper()
    {
        QFETCH(QString, locale);
        QFETCH(QSizeF, paper);
        QLocale::setDefault(QLocale(locale));
        // Guards the premise: with a printer found, the paper size could come from it rather than
        // from the locale.
        QVERIFY(!PrintersInstalled());
        QCOMPARE(ReportPaperSize(), paper);

        QString mailed;
        // Records the file handed to the mail hook instead of opening a mail window.
        TVFSetupForm::emailWindow() = [&mailed](const QString &file, QWidget *) { mailed = file; };
        OneLineReport report;
        // Skips the options dialog, so the run uses the options set below as they are.
        report.setAskForOptions(false);
        report.EmailAfterPrint = true;
        report.options().destination = ReportRunOptions::Destination::File;
        report.options().format = reports::ExportFormat::Pdf;
        report.options().outputFile
            = m_home->path() + QStringLiteral("/paper-") + locale + QStringLiteral(".pdf");
        QVERIFY(report.RunReport());
        QCOMPARE(mailed, report.options().outputFile);
        const QList<QSizeF> pages = PdfPageSizes(report.options().outputFile);
        QCOMPARE(pages.size(), 1);
        // Sizes read back from the PDF may be rounded, so each side may differ by up to 0.02; on
        // failure the message shows the measured size.
        QVERIFY2(
            qAbs(pages[0].width() - paper.width()) < 0.02 && qAbs(pages[0].height() - paper.height()) < 0.02,
            qPrintable(QStringLiteral("%1 x %2").arg(pages[0].width()).arg(pages[0].height())));
    }
};

QTEST_MAIN(TestReportNoPrinter)
#include "tst_reportnoprinter.moc"
