/*
 * Tests the report windows against a local print server started once per run and a fresh dataset
 * for each test. The setup dialog is checked for its destination, file-name, copies and page-range
 * rules. Snapshots are printed to the server's queue and the job is read back as PDF text and page
 * sizes. The preview window is checked for paging, zoom limits, the saved zoom and snapshot files.
 * Further tests cover the usage window's date range and count update, and how a grid's visible
 * columns become print columns. The server must be up before any print call, and each test gets
 * its own database through init and cleanup.
 */
#include "core/reports/reportwriters.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/datasetmodules.h"
#include "engine/database.h"
#include "ui/framework/datebox.h"
#include "ui/reports/reportprinter.h"
#include "ui/reports/reportwindows.h"

#include "support/cupsserver.h"
#include "support/datasetfixture.h"
#include "support/goldens.h"
#include "support/uitest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

class TestReportWindows : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DatasetFixture> m_fx;
    std::unique_ptr<CupsServer> m_cups;

    // Database of the current fixture; it exists only between init and cleanup.
    engine::Database &db() { return *m_fx->db(); }

    // A song with copyright usage in one set of this year.
    void usedSong(const char *title, const char *number)
    {
        // The set is dated today with CNTUSAGE on, so it falls inside the report's period. The
        // item's SINGLE 1 and PRINT 2 are the counts that fileOutputThroughTheDialog later finds
        // as "1 0 2" in the report row.
        const qint64 song = postSong({ { "TITLE", title }, { "AUTHOR", "Newton" }, { "CCLINR", number } });
        auto sets = *dmSets()->NewSetsTable();
        const qint64 set
            = postRecord(*sets, { { "SETDATE", QDate::currentDate() }, { "CNTUSAGE", true } }, "SETID");
        auto items = *dmSets()->NewSetSongsTable();
        QVERIFY(postRecord(
            *items, { { "SETID", set }, { "SONGID", song }, { "SINGLE", 1 }, { "PRINT", 2 } }, "SETSNGID"));
    }

private slots:
    // The print server comes first: the print system takes its address once.
    void initTestCase()
    {
        m_cups = std::make_unique<CupsServer>();
        QVERIFY2(m_cups->start(), qPrintable(m_cups->error()));
        QVERIFY(PrintersInstalled());
        // Makes the server's queue the report printer, so print tests reach it without choosing
        // one.
        ReportPrinter().setPrinterName(CupsServer::queueName());
    }
    void cleanupTestCase() { m_cups.reset(); }
    void init()
    {
        // A fresh fixture per test keeps songs and sets from one test out of the next.
        m_fx = std::make_unique<DatasetFixture>();
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
    }
    void cleanup() { m_fx.reset(); }

    // The destination rules, the extension rule and the key filters, then
    // the file written by the run.
    void fileOutputThroughTheDialog()
    {
        usedSong("Amazing Grace", "22025");
        TCCLIReportForm report(nullptr);
        // RunReport opens the dialog modally, so the checks are queued to run against the next
        // modal window rather than after the call.
        onNextModal([](QWidget *modal) {
            auto *form = qobject_cast<TVFSetupForm *>(modal);
            QVERIFY(form);
            // With a printer installed and no saved choice, preview is the starting destination
            // and the name field is off.
            QVERIFY(form->previewButton()->isChecked());
            QVERIFY(!form->fileNameEdit()->isEnabled());
            QTest::mouseClick(form->fileButton(), Qt::LeftButton);
            QVERIFY(form->fileNameEdit()->isEnabled() && form->formatBox()->isEnabled());
            QVERIFY(!form->setupButton()->isEnabled());
            QVERIFY(!form->copiesEdit()->isEnabled());
            // File output needs a name before OK can be used; printer-only controls are off for a
            // file.
            QVERIFY(!form->okButton()->isEnabled()); // no name yet
            // Spaces alone do not count as a name, so OK stays off.
            QTest::keyClicks(form->fileNameEdit(), QStringLiteral("   "));
            QVERIFY(!form->okButton()->isEnabled());
            form->fileNameEdit()->clear();
            QTest::mouseClick(form->printerButton(), Qt::LeftButton);
            // The copies field takes digits only: of "x2-" just "2" is accepted, appended to the
            // starting "1" to give "12".
            QTest::keyClicks(form->copiesEdit(), QStringLiteral("x2-"));
            QCOMPARE(form->copiesEdit()->text(), QStringLiteral("12"));
            QTest::mouseClick(form->fileButton(), Qt::LeftButton);
            // The name is typed without an extension; the PDF format adds ".pdf", as the output
            // file check after the run shows.
            QTest::keyClicks(form->fileNameEdit(), QDir::tempPath() + QStringLiteral("/cantora-ccli-test"));
            QVERIFY(form->okButton()->isEnabled());
            QTest::mouseClick(form->okButton(), Qt::LeftButton);
        });
        QVERIFY(report.RunReport());
        QCOMPARE(report.options().outputFile, QDir::tempPath() + QStringLiteral("/cantora-ccli-test.pdf"));
        const QString text = PdfText(report.options().outputFile);
        QFile::remove(report.options().outputFile);
        // Any whitespace the PDF text extraction leaves may separate the fields: number, title
        // with author, then the counts 1, 0 and 2.
        QVERIFY2(
            text.contains(QRegularExpression(QStringLiteral("22025\\s+Amazing Grace/Newton\\s+1\\s+0\\s+2"))),
            qPrintable(text));
    }

    void nameWithADotKeepsIt()
    {
        ReportRunOptions options;
        TVFSetupForm form(QStringLiteral("R"), TVFSetupForm::Mode::Destination, options);
        form.fileButton()->setChecked(true);
        // The format is chosen by its stored enum value, not by its position in the box.
        form.formatBox()->setCurrentIndex(form.formatBox()->findData(int(reports::ExportFormat::Text)));
        QTest::keyClicks(form.fileNameEdit(), QStringLiteral("my.report"));
        QTest::mouseClick(form.okButton(), Qt::LeftButton);
        // A name that already has a dot is taken as it is, so no ".txt" is added even for the text
        // format.
        QCOMPARE(options.outputFile, QStringLiteral("my.report"));
        QCOMPARE(options.format, reports::ExportFormat::Text);
        QCOMPARE(options.destination, ReportRunOptions::Destination::File);
    }

    void pageRangeMode()
    {
        ReportRunOptions options;
        // 12 is the page count: the range starts at 1 to 12 and the selection text at "1-12", with
        // the fields hidden until Pages is chosen.
        TVFSetupForm form(QStringLiteral("R"), TVFSetupForm::Mode::PageRange, options, 12);
        QCOMPARE(form.fromEdit()->text(), QStringLiteral("1"));
        QCOMPARE(form.toEdit()->text(), QStringLiteral("12"));
        QCOMPARE(form.selectionEdit()->text(), QStringLiteral("1-12"));
        form.show();
        QVERIFY(!form.fromEdit()->isVisible() && !form.selectionEdit()->isVisible());
        QRadioButton *pages = nullptr;
        // Finds the radio by caption; if several matched, the last one found would be used.
        for (QRadioButton *b : form.findChildren<QRadioButton *>())
            pages = b->text() == QStringLiteral("Pages") ? b : pages;
        QVERIFY(pages);
        QTest::mouseClick(pages, Qt::LeftButton);
        QVERIFY(form.fromEdit()->isVisible());
        form.fromEdit()->clear();
        // Only digits are kept, so "3.a" becomes 3; choosing Pages leaves the free selection
        // empty.
        QTest::keyClicks(form.fromEdit(), QStringLiteral("3.a"));
        form.toEdit()->clear();
        QTest::keyClicks(form.toEdit(), QStringLiteral("5"));
        QTest::mouseClick(form.okButton(), Qt::LeftButton);
        QCOMPARE(options.firstPage, 3);
        QCOMPARE(options.lastPage, 5);
        QVERIFY(options.selection.isEmpty());
    }

    // Printed to the private queue and read back; two copies of pages 2-3.
    void printsToTheQueue()
    {
        reports::ReportSnapshot snapshot;
        snapshot.title = QStringLiteral("Queue test");
        const int font = snapshot.fontIndex({ QStringLiteral("Arial"), 12 });
        for (int p = 1; p <= 3; ++p) {
            reports::ReportPage page;
            reports::DrawOp op;
            op.x = 1;
            op.y = 1;
            op.font = font;
            op.text = QStringLiteral("Printed page %1").arg(p);
            page.ops.push_back(op);
            snapshot.pages.push_back(page);
        }
        ReportRunOptions options;
        // "2-" is open-ended, meaning page 2 through the last page (3 here), so page 1 must not
        // appear in the job.
        options.selection = QStringLiteral("2-");
        options.copies = 2;
        const Status printed = TVFReportForm::PrintSnapshot(ReportPrinter(), snapshot, options);
        QVERIFY2(printed.ok(), qPrintable(printed.message()));
        // The job is read only after the queue has finished it; otherwise the file could still be
        // missing or partial.
        QVERIFY(m_cups->waitForJobs());
        const QString text = PdfText(m_cups->lastJob());
        QVERIFY2(text.contains(QStringLiteral("Printed page 2"))
                && text.contains(QStringLiteral("Printed page 3")),
            qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Printed page 1")));
    }

    // A page laid on its side comes out of the queue whole, on the printer's
    // own paper.
    void printsLandscapeToTheQueue_data()
    {
        QTest::addColumn<bool>("landscape");
        QTest::newRow("portrait") << false;
        QTest::newRow("landscape") << true;
    }
    void printsLandscapeToTheQueue()
    {
        QFETCH(bool, landscape);
        const QSizeF paper = ReportPaperSize();
        // The default paper is portrait, so transposing it gives the landscape page.
        QVERIFY(paper.width() < paper.height());
        reports::ReportSnapshot snapshot;
        snapshot.title = QStringLiteral("Orientation test");
        const int font = snapshot.fontIndex({ QStringLiteral("Arial"), 12 });
        reports::ReportPage page;
        page.size = landscape ? paper.transposed() : paper;
        reports::DrawOp op;
        // Text placed 2 units in from the right edge is found later only if the page was not cut
        // down to portrait width.
        op.x = page.size.width() - 2;
        op.y = 1;
        op.font = font;
        op.text = QStringLiteral("Right edge");
        page.ops.push_back(op);
        snapshot.pages.push_back(page);
        // Removes the previous job's file so that an earlier job cannot pass the checks below.
        QFile::remove(m_cups->lastJob());
        const Status printed = TVFReportForm::PrintSnapshot(ReportPrinter(), snapshot, ReportRunOptions());
        QVERIFY2(printed.ok(), qPrintable(printed.message()));
        QVERIFY(m_cups->waitForJobs());
        const QList<QSizeF> sizes = PdfPageSizes(m_cups->lastJob());
        QCOMPARE(sizes.size(), 1);
        const QSizeF shown = sizes[0];
        // The queue may hand the page on as it is or turned onto its portrait
        // paper; either way it is the whole page: its right edge is there.
        const QSizeF turned = (shown.width() < shown.height()) == (page.size.width() < page.size.height())
            ? shown
            : shown.transposed();
        QVERIFY2(qAbs(turned.width() - page.size.width()) < 0.05
                && qAbs(turned.height() - page.size.height()) < 0.05,
            qPrintable(QStringLiteral("job page %1 x %2, report page %3 x %4")
                           .arg(shown.width())
                           .arg(shown.height())
                           .arg(page.size.width())
                           .arg(page.size.height())));
        QVERIFY(PdfText(m_cups->lastJob()).contains(QStringLiteral("Right edge")));
    }

    void preview()
    {
        // Seventy used songs are enough for at least two pages, so next, back and end have
        // somewhere to go.
        for (int i = 0; i < 70; ++i)
            usedSong(qPrintable(QStringLiteral("Song %1").arg(i, 2, 10, QLatin1Char('0'))), "1");
        TCCLIReportForm report(nullptr);
        report.setAskForOptions(false);
        int pages = 0;
        // The preview is modal too, so the checks hook its opening signal and then run once it is
        // the active modal window.
        connect(&report, &TVFReportForm::previewOpened, this, [&pages](TVFPreviewForm *preview) {
            onNextModal([&pages, preview](QWidget *modal) {
                QCOMPARE(modal, preview);
                pages = preview->pageCount();
                QCOMPARE(preview->page(), 1);
                QVERIFY(!preview->action(QStringLiteral("previous"))->isEnabled());
                // N, B and E move to the next page, back one page, and to the end; the previous
                // and next actions turn off at either end.
                QTest::keyClick(preview, Qt::Key_N);
                QCOMPARE(preview->page(), 2);
                QTest::keyClick(preview, Qt::Key_B);
                QCOMPARE(preview->page(), 1);
                QTest::keyClick(preview, Qt::Key_E);
                QCOMPARE(preview->page(), pages);
                QVERIFY(!preview->action(QStringLiteral("next"))->isEnabled());
                // Zoom is kept within 10 to 200 and shown with one decimal: 5 becomes 10.0, 500
                // becomes 200.0 and 55.5 stays as typed.
                for (const auto &[typed, shown] : { std::pair { "5", "10.0" }, std::pair { "500", "200.0" },
                         std::pair { "55.5", "55.5" } }) {
                    preview->zoomBox()->selectAll();
                    QTest::keyClicks(preview->zoomBox(), QString::fromLatin1(typed));
                    QTest::keyClick(preview->zoomBox(), Qt::Key_Return);
                    QCOMPARE(preview->zoomBox()->text(), QString::fromLatin1(shown));
                }
                // Escape closes the preview, so RunReport can return.
                QTest::keyClick(preview, Qt::Key_Escape);
            });
        });
        QVERIFY(report.RunReport());
        QVERIFY(pages >= 2);
        QSettings store(QStringLiteral("Orvando Technologies"), QStringLiteral("Cantora"));
        // After the last zoom of 55.5, the stored setting is read back as the whole number 56.
        QCOMPARE(store.value(QStringLiteral("PreviewForm/ZoomFactor")).toInt(), 56);
    }

    void previewSavesAndOpensSnapshots()
    {
        reports::ReportSnapshot snapshot;
        snapshot.title = QStringLiteral("Saved");
        snapshot.pages.resize(2);
        TVFPreviewForm preview(QStringLiteral("Saved"), snapshot);
        const QString file = m_fx->home().path() + QStringLiteral("/saved");
        // The chosen filter decides the extension added to the bare name: ".ndr" for a snapshot,
        // ".txt" for text.
        QVERIFY(preview.saveAs(file, QStringLiteral("Report Snapshot Files (*.ndr)")).ok());
        QVERIFY(preview.saveAs(file, QStringLiteral("Text Document (*.txt)")).ok());
        QVERIFY(QFileInfo::exists(file + QStringLiteral(".ndr"))
            && QFileInfo::exists(file + QStringLiteral(".txt")));
        // Starts from an empty snapshot, so the two pages can only come from the opened file.
        TVFPreviewForm other(QStringLiteral("Other"), reports::ReportSnapshot());
        QVERIFY(other.openSnapshot(file + QStringLiteral(".ndr")));
        QCOMPARE(other.pageCount(), 2);
        QVERIFY(other.windowTitle().endsWith(QStringLiteral(" - [ ") + file + QStringLiteral(".ndr ]")));
        // A file that is not a snapshot is refused and the shown report stays.
        onNextModal([](QWidget *box) { QTest::keyClick(box, Qt::Key_Return); });
        QVERIFY(!other.openSnapshot(file + QStringLiteral(".txt")));
        QCOMPARE(other.pageCount(), 2);
    }

    void usageWindow()
    {
        const qint64 song = postSong({ { "TITLE", "Counted" } });
        auto sets = *dmSets()->NewSetsTable();
        // One counted set inside the range typed below, holding the song once.
        const qint64 set
            = postRecord(*sets, { { "SETDATE", QDate(2026, 6, 7) }, { "CNTUSAGE", true } }, "SETID");
        auto items = *dmSets()->NewSetSongsTable();
        QVERIFY(postRecord(*items, { { "SETID", set }, { "SONGID", song } }, "SETSNGID"));
        TUsageForm form;
        // The default range runs from 365 days ago up to today.
        QCOMPARE(form.endDate()->date(), QDate::currentDate());
        QCOMPARE(form.startDate()->date(), QDate::currentDate().addDays(-365));
        form.startDate()->lineEdit()->selectAll();
        QTest::keyClicks(form.startDate()->lineEdit(), QStringLiteral("2026-01-01"));
        form.endDate()->lineEdit()->selectAll();
        QTest::keyClicks(form.endDate()->lineEdit(), QStringLiteral("2026-12-31"));
        form.show();
        QTest::mouseClick(form.okButton(), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.progressBar()->value(), 100);
        // Running the update sets TIMESUSED from the counted sets in the range: one set, so 1.
        QCOMPARE(m_fx->count(QStringLiteral("SELECT TIMESUSED FROM KLSongs WHERE SONGID = %1").arg(song)), 1);
    }

    void gridPrintTakesTheVisibleColumnsInOrder()
    {
        QStandardItemModel model(2, 4);
        model.setHorizontalHeaderLabels({ QStringLiteral("Title"), QStringLiteral("Hidden"),
            QStringLiteral("Active"), QStringLiteral("Used") });
        // A right alignment in the header's text alignment role becomes the column's Right
        // justify.
        model.setHeaderData(3, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
        model.setData(model.index(0, 0), QStringLiteral("Amazing"));
        model.setData(model.index(0, 2), true);
        // A null date prints as an empty cell, while booleans print as "True" or "False" and a
        // real date in year-month-day form.
        model.setData(model.index(0, 3), QDate());
        model.setData(model.index(1, 0), QStringLiteral("Blessed"));
        model.setData(model.index(1, 2), false);
        model.setData(model.index(1, 3), QDate(2026, 12, 20));
        QTableView grid;
        grid.setModel(&model);
        grid.setColumnHidden(1, true);
        // Moves the display order to Used, Title, Active; the hidden column is left out, so the
        // source has 3 columns.
        grid.horizontalHeader()->moveSection(3, 0); // Used, Title, Active
        // Two inches at the view's logical DPI, which the source reads back as a width of 2.0.
        grid.setColumnWidth(0, grid.logicalDpiX() * 2);
        TGridPrintForm report(nullptr, &grid, QStringLiteral("Song Manager"), QStringLiteral("church"));
        const reports::GridPrintSource source = report.source();
        QCOMPARE(int(source.columns.size()), 3);
        QCOMPARE(source.columns[0].caption, QStringLiteral("Used"));
        QCOMPARE(source.columns[0].justify, reports::Justify::Right);
        QCOMPARE(source.columns[1].caption, QStringLiteral("Title"));
        QCOMPARE(source.columns[1].width, 2.0);
        QCOMPARE(
            source.row(0), QStringList({ QString(), QStringLiteral("Amazing"), QStringLiteral("True") }));
        QCOMPARE(source.row(1).value(2), QStringLiteral("False"));
        QCOMPARE(source.row(1).value(0), QStringLiteral("2026-12-20"));
    }
};

QTEST_MAIN(TestReportWindows)
#include "tst_reportwindows.moc"
