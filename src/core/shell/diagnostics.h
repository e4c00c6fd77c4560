#pragma once

#include <QString>
#include <QStringList>

// The lines of the Diagnostics listing: program, folders, system, the
// settings file, and the table files of the application data folder and of
// the current dataset with their format and user versions.
QStringList DiagnosticsLines();

// One line per table file ("*.dat" whose name starts with the product
// prefix) of folder: "name: format major.minor", or "name: Unable to access".
QStringList TableFileLines(const QString &folder);
