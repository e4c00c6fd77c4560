#include "ui/reports/reportprinter.h"

#include "core/reports/reportcanvas.h"
#include "core/shell/settings.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

QPrinter &ReportPrinter()
{
    static QPrinter *printer = [] {
        auto *p = new QPrinter(QPrinter::HighResolution);
        const QString wanted = settings().general.printerDevice;
        if (!wanted.isEmpty()) {
            const QPrinterInfo info = QPrinterInfo::printerInfo(wanted);
            if (!info.isNull())
                p->setPrinterName(info.printerName());
        }
        return p;
    }();
    return *printer;
}

bool PrintersInstalled() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

QString SelectedPrinterCaption()
{
    if (!PrintersInstalled() || ReportPrinter().printerName().isEmpty())
        return QStringLiteral("No printers installed!");
    // Print queues have no port: the caption is the queue's name.
    return ReportPrinter().printerName();
}

void RememberReportPrinter()
{
    settings().general.printerDevice = ReportPrinter().printerName();
    settings().general.printerPort.clear();
}

QSizeF ReportPaperSize()
{
    if (PrintersInstalled() && !ReportPrinter().printerName().isEmpty()) {
        const QSizeF paper = ReportPrinter().pageLayout().pageSize().size(QPageSize::Inch);
        if (paper.width() > 0 && paper.height() > 0)
            return paper;
    }
    return reports::ReportCanvas::regionalPaperSize();
}

Status ApplyPrinterPage(QPrinter &printer, const QSizeF &pageInches)
{
    const bool landscape = pageInches.width() > pageInches.height();
    const QSizeF portrait = landscape ? pageInches.transposed() : pageInches;
    const QPageLayout::Orientation orientation = landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    const auto refused = [&] {
        return Error(Error::Code::Refused,
            QStringLiteral("The printer \"%1\" does not take a %2 page of %3 x %4 inches.")
                .arg(printer.printerName(),
                    landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"),
                    QString::number(portrait.width(), 'f', 2), QString::number(portrait.height(), 'f', 2)));
    };
    // Size and orientation are set one by one: a whole layout with no
    // margins is refused by a printer that cannot print to the edge, while
    // these keep the margins the printer can reach (the page is drawn full
    // page all the same). A driver may also keep its own paper or turn the
    // page back without saying so: what the printer holds now is what counts.
    printer.setPageSize(QPageSize(portrait, QPageSize::Inch));
    printer.setPageOrientation(orientation);
    const QPageLayout taken = printer.pageLayout();
    const QSizeF held = taken.fullRect(QPageLayout::Inch).size();
    if (taken.orientation() != orientation || std::abs(held.width() - pageInches.width()) > 0.02
        || std::abs(held.height() - pageInches.height()) > 0.02)
        return refused();
    return {};
}
