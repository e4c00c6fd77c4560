#include "ui/reports/reportprinter.h"

#include "core/shell/settings.h"

#include <QPrinter>
#include <QPrinterInfo>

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
