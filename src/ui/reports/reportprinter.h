#pragma once

#include "engine/result.h"

#include <QSizeF>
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

// The paper reports are laid out on, in portrait (inches): the selected
// printer's, or the user's regional paper (Letter in the US, A4 elsewhere)
// when no printer is installed. Writing a file never needs a printer.
QSizeF ReportPaperSize();

// Sets the printer's page to pageInches as the page lies: a page wider than
// high is the printer's paper turned to landscape, not a portrait paper of
// that shape. Fails with a message naming the printer when the printer does
// not take the layout, or keeps another one than asked for.
Status ApplyPrinterPage(QPrinter &printer, const QSizeF &pageInches);
