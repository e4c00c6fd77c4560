#pragma once

#include "core/shell/helpers.h"
#include "engine/result.h"

#include <QString>
#include <QStringList>

#include <functional>

// The steps of opening and closing a dataset that other parts of the
// program supply (table modules, upgrades, backups, windows). Each is
// optional; an empty step does nothing. They run in the fixed order of
// OpenDataset and CloseDataset.
struct DatasetSteps
{
    std::function<Status()> upgradeOldTableFiles; // tables in an older file format
    std::function<Status()> createTableModules; // chords, songs, sets, team
    std::function<void()> freeTableModules; // team, sets, songs, chords... in order
    std::function<Status()> renumberZeroIDs;
    // Fills a dataset that was created by this opening (the Sample dataset).
    std::function<Status()> populateNewDataset;
    // Ends the program after a fatal error has been shown.
    std::function<void()> terminate;
    // Writes the two file lists into a zip archive (the silent backup).
    std::function<Status(
        const QString &archivePath, const QStringList &localFiles, const QStringList &dataFiles)>
        silentBackup;
    std::function<void()> closeManagers; // remembers which were open
    std::function<void()> reopenManagers;
    std::function<void()> updateCommands; // main window commands and status bar
};

DatasetSteps &datasetSteps();

// State of the open dataset.
struct DatasetState
{
    VersionBytes version { 0, 0, 0, 0 }; // as read from KLData.ini; the program's once stamped
    bool renumbered = false; // Record0
    bool open = false;
    bool skipReopenManagers = false; // Shift held when the main window was first shown
};

DatasetState &datasetState();

// Opens the dataset in the current dataset folder. Refusals and errors are
// shown through the message hooks; the returned status tells the caller.
Status OpenDataset();
// Closes the open dataset (if any) and writes the settings.
void CloseDataset();
// The version test: true when the dataset in the current folder may open.
bool CheckDatasetVersion();
// Writes the program version into KL.INI and KLData.ini, and Record0.
Status StampDataset();
// The files a backup takes: the local ones (settings, saved filters) and the
// dataset's ones, in the fixed order.
void DatasetFileLists(QStringList &localFiles, QStringList &dataFiles);
// Whether the dataset version's first three numbers sort before "4.1.0".
bool NeedsReleaseScript(const VersionBytes &datasetVersion);

// The dataset commands without their dialogs. Each checks its input as its
// dialog does, gives the message text on refusal, and on success leaves the
// new dataset open.
Status NewDataset(const QString &rootFolder, const QString &folderName);
Status OpenDatasetFolder(const QString &folder);
// Copies the open dataset's files into destFolder (asking first when it
// already holds a dataset); does not switch to it.
Status CopyDatasetTo(const QString &destFolder);
Status SaveDatasetAs(const QString &destFolder);

// The dataset's version file in folder, whatever the case of its name.
QString DatasetVersionFile(const QString &folder);
