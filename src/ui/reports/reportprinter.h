#pragma once

#include <QString>

class QPrinter;

// The one printer every report of the program prints to: the system's
// default at start, or the printer the settings name (PrinterDevice); a
// change made in a printer setup dialog is kept in the settings.
QPrinter &ReportPrinter();
bool PrintersInstalled();
// The selected queue's name, or "No printers installed!".
QString SelectedPrinterCaption();
// Takes the printer's name and port into the settings.
void RememberReportPrinter();
