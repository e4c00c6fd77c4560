/*
 * Runs one report from start to finish. RunReport may first ask for output options, then builds a
 * new layout and generates its pages into m_snapshot while a status window shows progress. output
 * then sends that snapshot to a modal preview, to the printer or to a file. Printing from the
 * preview asks for a page range and goes through the same static PrintSnapshot. PrintSnapshot
 * turns the range into a sorted page set with pagesOf and drives the QPrinter, making the copies
 * itself when the printer can't. TKLReportForm only changes which setup dialog is created, so that
 * dialog can open page setup on its page.
 */
#include "ui/reports/reportform.h"

#include "core/shell/settings.h"
#include "ui/reports/reportpreview.h"
#include "ui/reports/pagesetupform.h"
#include "ui/reports/reportprinter.h"
#include "ui/reports/reportstatusform.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <set>

namespace {

// "1-3,5,9-" to the pages it names within 1..count.
std::set<int> pagesOf(const QString &selection, int count)
{
    // The std::set sorts the pages and drops duplicates. For example, "1-3,5,9-" with count 10
    // gives {1,2,3,5,9,10}.
    std::set<int> pages;
    for (const QString &part : selection.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(QLatin1Char('-'));
        bool okFrom = false;
        bool okTo = false;
        int from = ends.value(0).trimmed().toInt(&okFrom);
        int to = ends.size() > 1 ? ends.value(1).trimmed().toInt(&okTo) : from;
        // An empty upper end, as in "9-", runs to the last page.
        if (ends.size() > 1 && ends.value(1).trimmed().isEmpty()) {
            to = count;
            okTo = true;
        }
        // A part that doesn't parse is skipped with no error. "-3" is skipped because its empty
        // lower end fails toInt.
        if (!okFrom || (ends.size() > 1 && !okTo))
            continue;
        // Each part is clamped to 1..count, so "0-99" on a 4-page report adds 1..4. A reversed
        // part such as "5-2" adds nothing.
        for (int p = std::max(1, from); p <= std::min(count, to); ++p)
            pages.insert(p);
    }
    return pages;
}

} // namespace

TVFReportForm::TVFReportForm(QWidget *parentWindow)
    : m_parentWindow(parentWindow)
{
}

TVFReportForm::~TVFReportForm() = default;

TVFSetupForm *TVFReportForm::createSetupForm(TVFSetupForm::Mode mode, int pageCount, QWidget *parent)
{
    return new TVFSetupForm(ReportCaption, mode, m_options, pageCount, parent);
}

void TVFReportForm::showError(const QString &message) const
{
    QMessageBox::warning(m_parentWindow, ReportCaption, message);
}

bool TVFReportForm::RunReport()
{
    // The dialog edits m_options, so the email flag is copied in first. It is read back before the
    // accepted check, so the flag is written back even when the dialog is cancelled.
    m_options.emailAfterPrint = EmailAfterPrint;
    if (m_ask) {
        std::unique_ptr<TVFSetupForm> dialog(
            createSetupForm(TVFSetupForm::Mode::Destination, 0, m_parentWindow));
        const bool accepted = dialog->exec() == QDialog::Accepted;
        EmailAfterPrint = m_options.emailAfterPrint;
        if (!accepted)
            return false;
    }

    std::unique_ptr<reports::ReportLayout> layout = createLayout();
    // A null layout ends the run quietly, with no message.
    if (!layout)
        return false;
    TVFStatusForm status(ReportCaption, m_parentWindow);
    status.show();
    reports::ReportCanvas canvas;
    // Pages are laid out on the selected printer's paper.
    canvas.setPaperSize(ReportPaperSize());
    // When the status window's step returns false, generation stops with a Cancelled error, which
    // is not shown to the user.
    auto generated = canvas.generate(*layout, ReportCaption,
        [&status](int page) { return status.step(QStringLiteral("Generating page %p"), page); });
    status.hide();
    if (!generated) {
        if (generated.error().code != Error::Code::Cancelled)
            showError(generated.message());
        return false;
    }
    // The snapshot is stored before output, so both the preview and a print started from it use
    // this run's pages.
    m_snapshot = std::move(*generated);
    const bool done = output();
    // An email goes out only after a successful file output, and only when an email window
    // callback is set. The callback gets the absolute path of the file.
    if (done && EmailAfterPrint && m_options.destination == ReportRunOptions::Destination::File
        && TVFSetupForm::emailWindow()) {
        TVFSetupForm::emailWindow()(QFileInfo(m_options.outputFile).absoluteFilePath(), m_parentWindow);
    }
    return done;
}

bool TVFReportForm::output()
{
    switch (m_options.destination) {
    case ReportRunOptions::Destination::Preview: {
        TVFPreviewForm preview(
            ReportCaption, m_snapshot,
            [this](
                QWidget *parent, const reports::ReportSnapshot &shown) { printFromPreview(parent, shown); },
            m_parentWindow);
        // m_preview is set only while exec runs, so preview() is null at any other time. The
        // signal is emitted before exec, so listeners can reach the window while it is shown.
        m_preview = &preview;
        emit previewOpened(&preview);
        preview.exec();
        m_preview = nullptr;
        // The preview counts as done whatever the user does in it.
        return true;
    }
    case ReportRunOptions::Destination::Printer: {
        TVFStatusForm status(ReportCaption, m_parentWindow);
        status.show();
        const Status printed = PrintSnapshot(ReportPrinter(), m_snapshot, m_options,
            [&status](int page) { return status.step(QStringLiteral("Printing page %p"), page); });
        if (!printed && printed.error().code != Error::Code::Cancelled)
            showError(printed.message());
        return printed.ok();
    }
    case ReportRunOptions::Destination::File: {
        reports::PdfOptions pdf;
        pdf.backgroundImage = settings().pdfOutput.backgroundImage;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const Status written = reports::WriteReport(m_options.outputFile, m_snapshot, m_options.format, pdf);
        QApplication::restoreOverrideCursor();
        if (!written)
            showError(written.message());
        return written.ok();
    }
    }
    // This is reached only for a destination value outside the enum's three cases.
    return false;
}

void TVFReportForm::printFromPreview(QWidget *parent, const reports::ReportSnapshot &shown)
{
    if (!PrintersInstalled()) {
        QMessageBox::information(parent, ReportCaption, QStringLiteral("No printers installed!"));
        return;
    }
    std::unique_ptr<TVFSetupForm> dialog(
        createSetupForm(TVFSetupForm::Mode::PageRange, int(shown.pages.size()), parent));
    if (dialog->exec() != QDialog::Accepted)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // No progress callback is passed here, so this print can't be cancelled while it runs.
    const Status printed = PrintSnapshot(ReportPrinter(), shown, m_options);
    QApplication::restoreOverrideCursor();
    if (!printed)
        QMessageBox::warning(parent, ReportCaption, printed.message());
}

Status TVFReportForm::PrintSnapshot(QPrinter &printer, const reports::ReportSnapshot &snapshot,
    const ReportRunOptions &options, const std::function<bool(int)> &progress)
{
    const int count = int(snapshot.pages.size());
    // With no selection text, firstPage..lastPage becomes "first-last". For example, 2 and 4 on a
    // 3-page report give {2,3}.
    std::set<int> pages = options.selection.isEmpty()
        ? pagesOf(QStringLiteral("%1-%2").arg(options.firstPage).arg(options.lastPage), count)
        : pagesOf(options.selection, count);
    if (pages.empty())
        return Error(Error::Code::Invalid, QStringLiteral("The page range holds no page of the report."));

    printer.setDocName(snapshot.title);
    printer.setFullPage(true);
    printer.setCollateCopies(options.collate);
    // Duplex off forces DuplexNone. Duplex on keeps the printer's own duplex mode and picks long
    // side only when it had none.
    if (!options.duplex)
        printer.setDuplex(QPrinter::DuplexNone);
    else if (printer.duplex() == QPrinter::DuplexNone)
        printer.setDuplex(QPrinter::DuplexLongSide);
    // A printer that cannot make copies itself gets the report that often.
    const int copies = std::max(1, options.copies);
    // For example, 3 copies on a printer without multiple-copy support sets a copy count of 1 and
    // makes three passes, each with its own begin/end.
    const bool ownCopies = copies > 1 && !printer.supportsMultipleCopies();
    printer.setCopyCount(ownCopies ? 1 : copies);

    for (int run = 0; run < (ownCopies ? copies : 1); ++run) {
        // The set is sorted, so begin() is the lowest chosen page. Its paper size is applied
        // before the painter starts.
        KL_TRY(ApplyPrinterPage(printer, snapshot.pages[size_t(*pages.begin() - 1)].size));
        QPainter painter;
        if (!painter.begin(&printer))
            return Error(Error::Code::File,
                QStringLiteral("The printer \"%1\" cannot print.").arg(printer.printerName()));
        bool first = true;
        QSizeF previous;
        for (const int page : pages) {
            // A false return from progress aborts the printer job before returning Cancelled.
            if (progress && !progress(page)) {
                printer.abort();
                return Error(Error::Code::Cancelled, QStringLiteral("Printing was cancelled."));
            }
            const QSizeF size = snapshot.pages[size_t(page - 1)].size;
            if (!first) {
                // Only a page of another shape changes the layout mid-job.
                if (Status s = size == previous ? Status() : ApplyPrinterPage(printer, size); !s.ok()) {
                    printer.abort();
                    return s;
                }
                // newPage is called only between pages, so no blank page is added at the end.
                printer.newPage();
            }
            first = false;
            previous = size;
            // Pages in the set are 1-based, while snapshot.pages is indexed from 0.
            reports::RenderPage(painter, snapshot, page - 1, printer.resolution(), printer.logicalDpiY());
        }
        if (!painter.end())
            return Error(Error::Code::File,
                QStringLiteral("The printer \"%1\" did not take the report.").arg(printer.printerName()));
    }
    return {};
}

TKLReportForm::TKLReportForm(QWidget *parentWindow, int pageSetupPage)
    : TVFReportForm(parentWindow)
    , m_pageSetupPage(pageSetupPage)
{
}

TVFSetupForm *TKLReportForm::createSetupForm(TVFSetupForm::Mode mode, int pageCount, QWidget *parent)
{
    // The lambda captures only the page number, not this.
    const int page = m_pageSetupPage;
    return new TKLSetupForm(
        ReportCaption, mode, options(), pageCount, [page](QWidget *from) { ShowPageSetup(page, from); },
        parent);
}
