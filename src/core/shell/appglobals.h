#pragma once

#include "core/shell/helpers.h"
#include "engine/result.h"

#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <functional>

// The program-wide values settled at start-up and read everywhere. One
// instance per process; start-up fills it in InitProgramValues and
// InitFolders, LoadSettings adds the dataset folder and the history lists.
struct AppGlobals
{
    QString programFolder; // with trailing "/"
    QString productName = QStringLiteral("Cantora");
    QString productPrefix = QStringLiteral("KL"); // forms "KL.csl", "KLData.ini", ...
    QString programVersion; // "4.6.2.1"
    VersionBytes programVersionBytes { 0, 0, 0, 0 };
    // The per-user store for window placements, as the Windows registry key;
    // QSettings("Orvando Technologies", "Cantora") is its home here.
    QString registryKey;
    QString tempFolder; // with trailing "/"
    QString appDataFolder; // with trailing "/": KL.INI, KL.csl, KLFilters.dat
    QString defaultDataFolder; // with trailing "/": new datasets, Sample
    QString settingsPath; // appDataFolder + "KL.INI"
    QString oldSettingsPath; // programFolder + "KL.INI" (migrated once)
    QString currentDataset; // without trailing "/"; empty when none is open
    QString previousDataset; // the dataset folder last closed
    bool firstRun = false; // no settings file at start, or an old one migrated

    QStringList setDescHistory;
    QStringList themeHistory;
    QStringList timeHistory;
    QStringList roleHistory;
    QStringList churchHistory;
    QStringList setTextHistory;
    QStringList cityHistory;
    QStringList stateHistory;
    QStringList zipHistory;
};

AppGlobals &appGlobals();

// Start-up step 1: everything that needs no file. programFolder is normally
// QCoreApplication::applicationDirPath(); it also becomes the current
// directory. Resets every other value of appGlobals().
void InitProgramValues(const QString &programFolder);

// The sample dataset: the "Sample" folder of the default data folder.
QString SampleDatasetFolder();

// Why folder cannot hold a dataset, or an empty text when it can: it must
// be a full path, and neither the program folder nor a folder inside it
// (symbolic links followed), so that the shipped files are never written.
// Needs InitProgramValues first.
QString DatasetFolderProblem(const QString &folder);

// A dataset folder named on a command line ("--dataset DIR"), made a full,
// clean path: a relative one is taken from startFolder, the folder the
// command was started in (start-up makes the program folder the current
// one, so the current folder no longer tells). Refused with a message: an
// empty text, and a folder DatasetFolderProblem names a problem for.
Result<QString> DatasetFolderFromArgument(const QString &given, const QString &startFolder);

// Where the system keeps the shared data and documents folders. Tests may
// replace it (an empty answer makes the program fall back to its own
// folder); an empty function restores QStandardPaths::writableLocation.
using SystemFolderLookup = std::function<QString(QStandardPaths::StandardLocation)>;
void SetSystemFolderLookup(SystemFolderLookup lookup);
QString SystemFolder(QStandardPaths::StandardLocation location);
