#include "ui/reports/outputoptions.h"

#include "support/testsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

// Without a print server the output dialog offers the preview only.
class TestReportNoPrinter : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<TestHome>();
        qputenv("CUPS_SERVER", QFile::encodeName(m_home->path() + QStringLiteral("/no-cups.sock")));
    }

    void withoutPrintersOnlyThePreview()
    {
        ReportRunOptions options;
        options.destination = ReportRunOptions::Destination::File;
        TVFSetupForm form(QStringLiteral("CCLI Report"), TVFSetupForm::Mode::Destination, options);
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("selectedPrinter"))->text(),
            QStringLiteral("No printers installed!"));
        QVERIFY(!form.printerButton()->isEnabled());
        QVERIFY(!form.fileButton()->isEnabled());
        QVERIFY(form.previewButton()->isChecked());
        QVERIFY(!form.copiesEdit()->isEnabled());
        QVERIFY(!form.setupButton()->isEnabled());
        QVERIFY(form.okButton()->isEnabled());
    }
};

QTEST_MAIN(TestReportNoPrinter)
#include "tst_reportnoprinter.moc"
