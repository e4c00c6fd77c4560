#pragma once

#include "engine/result.h"

#include <QRect>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <chrono>

// The rules behind the presentation setup dialogs and the slide-show viewer
// that need no window: turning box texts into settings, naming monitors,
// the dataset's media folder, and getting a slide show into PDF form.

// The trimmed text as a whole number, or fallback when it is not one.
int NumberFromText(const QString &text, int fallback);

// The monitor list's entry for the monitor at index: "Primary" for the
// primary monitor, "Secondary (" + index + ")" for the others.
QString MonitorCaption(int index, bool primary);
// The entry the list opens on: monitorNr when it is a valid index of a list
// of count entries, otherwise the last entry (-1 for an empty list).
int MonitorListIndex(int monitorNr, int count);

// The media folder of a dataset folder: its "Media" subfolder; empty when no
// dataset is open.
QString MediaFolder(const QString &datasetFolder);
// True when file lies directly in folder (both compared as absolute, clean
// paths, with symbolic links resolved where they exist).
bool FileLiesInFolder(const QString &file, const QString &folder);
// Copies file into folder under its own name, replacing a file of that name.
// The folder is created when missing. The copy is made next to its target
// first and only then takes the name, so a failure leaves the folder as it
// was. Gives the path of the copy.
Result<QString> CopyFileIntoFolder(const QString &file, const QString &folder);

// Slide shows. A PDF is shown as it is; the presentation formats below are
// first converted into PDF by LibreOffice.
bool SlideShowNeedsConversion(const QString &file);
// Every file the viewer opens, for its file chooser: PDF and the formats
// that need conversion, as Qt name-filter patterns.
QStringList SlideShowFilePatterns();
// The converter's program on the given PATH value (directories separated by
// the platform's list separator): the first executable "soffice" found, or
// empty when there is none.
QString FindSoffice(const QString &pathValue);
// The converter's arguments for file, the PDF going into outDir.
QStringList SofficeArguments(const QString &file, const QString &outDir);
// Runs soffice on file into outDir and gives the PDF it made. The run is
// ended when it takes longer than timeLimit.
Result<QString> ConvertToPdf(const QString &soffice, const QString &file, const QString &outDir,
    std::chrono::milliseconds timeLimit = std::chrono::seconds(120));

// Where a page of pageSize is drawn inside area: as large as fits with its
// shape kept, centred; the rest of the area stays black. Empty for an empty
// page or area.
QRect SlideFitRect(const QSizeF &pageSize, const QRect &area);
