/*
 * Opens, closes, creates and copies datasets, which are folders holding the table files and
 * KLData.ini. OpenDataset drives the sequence. It connects, then checks the version in KLData.ini
 * against the program's version. Next it runs the hook steps installed in datasetSteps, plus a
 * script for datasets below 4.1.0, and finally stamps the current program version. datasetState
 * carries the outcome between these functions: the open flag, the version found, and whether zero
 * identifiers were renumbered. The open dataset's folder is protected while the dataset is open.
 * CloseDataset releases it, records the folder as the previous dataset and saves the settings.
 */
#include "core/storage/dataset.h"
#include "core/storage/datasetfiles.h"

#include "core/shell/appglobals.h"
#include "core/shell/filewrite.h"
#include "core/shell/inifile.h"
#include "core/shell/inifileupdate.h"
#include "core/shell/log.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Lookups of this name go through pathNoCase and findFileNoCase, so its case on disk does not
// matter.
const QLatin1String kVersionFile("KLData.ini");
// These tables make up a dataset. Each one is taken with all three extensions, for the backup
// lists and for IsDatasetFileName, in this order.
const char *const kBackupTables[] = { "KLChords", "KLMember", "KLSetMem", "KLSets", "KLSetSng", "KLSngCrd",
    "KLSongs", "KLTeam", "KLTemMem", "KLJournal", "KLSync" };
const char *const kTableExtensions[] = { ".DAT", ".IDX", ".BLB" };

// A folder test that ignores one trailing delimiter, as the dialogs do.
bool folderExists(QString folder)
{
    // The length test keeps a root such as "C:\" whole, while "D:\Songs\" becomes "D:\Songs". Only
    // one delimiter is removed.
    if (folder.size() > 3 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

bool songTableExists(const QString &folder)
{
    // One table file holds the table and its indexes.
    return !findFileNoCase(folder, QStringLiteral("KLSongs.dat")).isEmpty();
}

void addExisting(QStringList &list, const QString &folder, const QString &name)
{
    // Only files that exist are listed, under the path findFileNoCase finds on disk.
    const QString path = findFileNoCase(folder, name);
    if (!path.isEmpty())
        list.append(path);
}

void updateCommands()
{
    // The callback is optional and is skipped when unset.
    if (datasetSteps().updateCommands)
        datasetSteps().updateCommands();
}

// An unset step counts as success, so OpenDataset runs with whichever steps are installed.
Status runStep(const std::function<Status()> &step) { return step ? step() : Status(); }

// The folder of the open dataset as it was protected (filewrite.h), so that
// the same one is released when the dataset closes.
QString &protectedFolder()
{
    // The folder is empty while nothing is protected. OpenDataset fills it once, and CloseDataset
    // clears it.
    static QString folder;
    return folder;
}

} // namespace

DatasetSteps &datasetSteps()
{
    static DatasetSteps steps;
    return steps;
}

DatasetState &datasetState()
{
    static DatasetState state;
    return state;
}

QString DatasetVersionFile(const QString &folder) { return pathNoCase(folder, kVersionFile); }

// The text from FormatVersion3 is compared with "4.1.0" as a string, character by character.
bool NeedsReleaseScript(const VersionBytes &v) { return FormatVersion3(v) < QLatin1String("4.1.0"); }

bool CheckDatasetVersion()
{
    AppGlobals &g = appGlobals();
    const QString folder = g.currentDataset;
    const bool songTable = songTableExists(folder);
    IniFile ini;
    (void)ini.load(DatasetVersionFile(folder));
    QString versionText = ini.readString(QStringLiteral("Data"), QStringLiteral("ProgramVer")).trimmed();
    if (versionText.isEmpty())
        versionText = ini.readString(QStringLiteral("Data"), QStringLiteral("Version")).trimmed();
    datasetState().renumbered = ini.readBool(QStringLiteral("Data"), QStringLiteral("Record0"), false);

    bool allowed = false;
    bool older = false;
    if (!versionText.isEmpty()) {
        const VersionBytes d = ParseVersion(versionText);
        const VersionBytes &p = g.programVersionBytes;
        datasetState().version = d;
        if (d[0] != p[0]) {
            allowed = older = d[0] < p[0];
        } else if (d[1] != p[1]) {
            allowed = older = d[1] < p[1];
        } else if (d[2] != p[2]) {
            allowed = true;
            older = d[2] < p[2];
        } else {
            allowed = true;
            older = d[3] < p[3];
        }
    } else if (!songTable) {
        allowed = StampDataset().ok();
    }

    if (!allowed) {
        if (!versionText.isEmpty())
            showError(QStringLiteral("Unable to open dataset in ") + folder + QLatin1Char('\n')
                + QStringLiteral("It appears this dataset was opened by a later version of the program")
                + QLatin1Char('\n') + QStringLiteral("Program version: ") + g.programVersion
                + QStringLiteral(" Dataset version: ") + versionText);
        else
            showError(QStringLiteral("Unable to open dataset in ") + folder + QLatin1Char('\n')
                + QStringLiteral("The file KLData.ini is missing or invalid") + QLatin1Char('\n')
                + QStringLiteral("Program version: ") + g.programVersion);
        return false;
    }

    // An older dataset that holds data is backed up into Backups, in an archive named by the
    // product prefix plus yyMMddhhmmss of local time. A failed backup is only logged, and opening
    // goes on.
    if (older && songTable && datasetSteps().silentBackup) {
        const QString backups = QDir(folder).filePath(QStringLiteral("Backups"));
        QDir().mkpath(backups);
        const QString archive = QDir(backups).filePath(g.productPrefix
            + QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmss")) + QStringLiteral(".zip"));
        QStringList local, data;
        DatasetFileLists(local, data);
        Status s = datasetSteps().silentBackup(archive, local, data);
        if (!s.ok())
            LogError(QStringLiteral("Silent backup failed"), s.message());
    }
    // A folder with no song table has no records to renumber, so the renumber step is skipped.
    if (!songTable)
        datasetState().renumbered = true;
    return true;
}

Status StampDataset()
{
    AppGlobals &g = appGlobals();
    const QString data = QStringLiteral("Data");
    const QString programVer = QStringLiteral("ProgramVer");
    // Files that already say so are not written again: a current dataset
    // opens without a write, also from read-only media.
    KL_TRY(UpdateIniFile(g.settingsPath, [&](IniFile &settingsFile) {
        // The program version goes into the settings file first; UpdateIniFile is called for it
        // before the dataset's own file is touched.
        settingsFile.writeString(data, programVer, g.programVersion);
        return Status();
    }));

    const QString versionFile = DatasetVersionFile(g.currentDataset);
    IniFile ini;
    KL_TRY(ini.load(versionFile));
    // The version file is written only when it is missing, names another version, or lacks a true
    // Record0.
    if (!QFileInfo::exists(versionFile) || ini.readString(data, programVer) != g.programVersion
        || !ini.readBool(data, QStringLiteral("Record0"), false)) {
        ini.writeString(data, programVer, g.programVersion);
        ini.writeBool(data, QStringLiteral("Record0"), true);
        KL_TRY(ini.save(versionFile));
    }
    // From here on the dataset counts as current, so a dataset stamped by CheckDatasetVersion
    // skips the script in OpenDataset.
    datasetState().version = g.programVersionBytes;
    return Status();
}

Status OpenDataset()
{
    AppGlobals &g = appGlobals();
    TdmDatabase *dm = TdmDatabase::instance();
    LogMessage(QStringLiteral("Opening current dataset = ") + g.currentDataset);
    // The flag is cleared first. It is set again only on success, or at the end while the
    // connection is still open.
    datasetState().open = false;
    if (!dm) {
        updateCommands();
        return Error(Error::Code::Engine, QStringLiteral("The database module does not exist"));
    }
    // The process's current folder becomes the dataset folder. RunSQLScript later moves it to the
    // program folder.
    QDir::setCurrent(g.currentDataset);

    Status s = dm->OpenConnection();
    if (!s.ok()) {
        // The folder keeps its value, so that the next start tries it again.
        showError(s.message());
        updateCommands();
        return s;
    }
    // A refused version closes the connection and clears currentDataset, unlike a failed
    // connection, which keeps currentDataset.
    if (!CheckDatasetVersion()) {
        dm->CloseConnection();
        g.currentDataset.clear();
        updateCommands();
        return Error(Error::Code::Refused, QStringLiteral("The dataset was not opened"));
    }

    // Both values are taken before the steps run: StampDataset later overwrites the stored
    // version, and createdNow records the folder as it was found.
    const VersionBytes datasetVersion = datasetState().version;
    const bool createdNow = !songTableExists(g.currentDataset);
    s = runStep(datasetSteps().upgradeOldTableFiles);
    if (s.ok())
        s = runStep(datasetSteps().createTableModules);
    // Only a Fatal error calls terminate and returns at once, without protecting the folder or
    // refreshing the commands. Other errors fall through the chain and skip the remaining steps.
    if (!s.ok() && s.error().code == Error::Code::Fatal) {
        showError(s.message());
        if (datasetSteps().terminate)
            datasetSteps().terminate();
        return s;
    }
    if (s.ok() && createdNow)
        s = runStep(datasetSteps().populateNewDataset);
    // Each step runs only when all earlier ones succeeded, in this order: populate, script,
    // renumber, stamp.
    if (s.ok() && NeedsReleaseScript(datasetVersion))
        s = dm->RunSQLScript(QStringLiteral("KL403410.sql"));
    if (s.ok() && !datasetState().renumbered)
        s = runStep(datasetSteps().renumberZeroIDs);
    if (s.ok())
        s = StampDataset();
    if (s.ok()) {
        datasetState().open = true;
        // skipReopenManagers lets a caller keep the manager windows closed after a successful
        // open.
        if (!datasetState().skipReopenManagers && datasetSteps().reopenManagers)
            datasetSteps().reopenManagers();
    }
    // A failed step leaves the dataset open as far as it got.
    datasetState().open = datasetState().open || dm->IsConnected();
    // From here on no export, report or picture may take a table's place.
    if (datasetState().open && protectedFolder().isEmpty()) {
        // The folder is protected only when none is protected yet, so the stored folder always
        // matches the one protected.
        protectedFolder() = g.currentDataset;
        ProtectTableFolder(protectedFolder());
    }
    updateCommands();
    if (!s.ok())
        showError(s.message());
    return s;
}

// Managers close before the table modules are freed and the connection is closed. currentDataset
// is cleared last, even when saving the settings fails, which is only logged.
void CloseDataset()
{
    AppGlobals &g = appGlobals();
    if (datasetSteps().closeManagers)
        datasetSteps().closeManagers();
    TdmDatabase *dm = TdmDatabase::instance();
    if (dm && dm->IsConnected()) {
        if (datasetSteps().freeTableModules)
            datasetSteps().freeTableModules();
        dm->CloseConnection();
    }
    datasetState().open = false;
    if (!protectedFolder().isEmpty()) {
        UnprotectTableFolder(protectedFolder());
        protectedFolder().clear();
    }
    g.previousDataset = g.currentDataset;
    Status s = SaveSettings();
    if (!s.ok())
        LogError(QStringLiteral("Writing INI file"), s.message());
    g.currentDataset.clear();
    updateCommands();
}

// The lists are appended to and never cleared. Missing files are skipped, and the table files
// follow table order, then extension order.
void DatasetFileLists(QStringList &localFiles, QStringList &dataFiles)
{
    const AppGlobals &g = appGlobals();
    addExisting(localFiles, g.appDataFolder, QStringLiteral("KL.INI"));
    for (const char *ext : kTableExtensions)
        addExisting(localFiles, g.appDataFolder, QStringLiteral("KLFilters") + QLatin1String(ext));
    addExisting(dataFiles, g.currentDataset, QStringLiteral("KLDATA.INI"));
    for (const char *table : kBackupTables)
        for (const char *ext : kTableExtensions)
            addExisting(dataFiles, g.currentDataset, QLatin1String(table) + QLatin1String(ext));
}

namespace {

bool isTableFileName(const QString &name, const char *table)
{
    for (const char *ext : kTableExtensions)
        if (name.compare(QLatin1String(table) + QLatin1String(ext), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// The match ignores case, so "klsongs.blb" and "KLDATA.INI" both count.
bool IsDatasetFileName(const QString &name)
{
    if (name.compare(kVersionFile, Qt::CaseInsensitive) == 0)
        return true;
    return std::any_of(std::begin(kBackupTables), std::end(kBackupTables),
        [&](const char *table) { return isTableFileName(name, table); });
}

bool IsLocalFileName(const QString &name)
{
    return name.compare(QLatin1String("KL.INI"), Qt::CaseInsensitive) == 0
        || isTableFileName(name, "KLFilters");
}

// Any open dataset is closed before the folder is created, so a failed creation leaves no dataset
// open. The new path is root's absolute path plus folderName, and it opens like any other folder;
// with no song table in it, it is populated.
Status NewDataset(const QString &rootFolder, const QString &folderName)
{
    if (!folderExists(rootFolder))
        return Error(Error::Code::Refused, QStringLiteral("Root folder does not exist"));
    CloseDataset();
    QDir root(rootFolder);
    QDir::setCurrent(root.absolutePath());
    if (!root.mkpath(folderName))
        return Error(Error::Code::File, QStringLiteral("Unable to create ") + root.filePath(folderName));
    appGlobals().currentDataset = WithTrailingDelimiter(root.absolutePath()) + folderName;
    return OpenDataset();
}

Status OpenDatasetFolder(const QString &folder)
{
    // The current dataset is closed only after the folder check passes.
    if (!folderExists(folder))
        return Error(Error::Code::Refused, QStringLiteral("Folder does not exist"));
    CloseDataset();
    appGlobals().currentDataset = folder;
    return OpenDataset();
}

Status CopyDatasetTo(const QString &destFolder)
{
    const QString current = appGlobals().currentDataset;
    // The folders are compared as exact strings.
    if (destFolder == current)
        return Error(Error::Code::Refused,
            QStringLiteral("You cannot save the dataset to the same folder as the current dataset"));
    if (songTableExists(destFolder)
        && !ConfirmYesNo(QStringLiteral("There appears to be dataset files in the selected folder.\nAre you "
                                        "sure you want to save here?")))
        return Error(Error::Code::Cancelled, QString());
    if (!QDir().mkpath(destFolder))
        return Error(Error::Code::File, QStringLiteral("Unable to create ") + destFolder);
    // Pending bulk writes must reach the files before they are copied.
    if (TdmDatabase *dm = TdmDatabase::instance(); dm && dm->connection()->transactionDepth() > 0)
        return Error(Error::Code::Refused,
            QStringLiteral("The dataset is busy; try again when the current job has finished"));
    // Every .DAT, .IDX and .BLB file of the folder is copied, not only the known tables, grouped
    // by extension and in name order within each group, plus the version file.
    QStringList files;
    const QFileInfoList entries = QDir(current).entryInfoList(QDir::Files, QDir::Name);
    for (const char *ext : kTableExtensions)
        for (const QFileInfo &e : entries)
            if (e.fileName().endsWith(QLatin1String(ext), Qt::CaseInsensitive))
                files.append(e.absoluteFilePath());
    const QString versionFile = findFileNoCase(current, QStringLiteral("KLdata.ini"));
    if (!versionFile.isEmpty())
        files.append(versionFile);
    for (const QString &file : files) {
        const QString name = QFileInfo(file).fileName();
        // A target that already exists under another case is reused, so the copy does not create
        // names that differ only in case. The first failed copy stops the loop, and files already
        // copied stay.
        QString target = findFileNoCase(destFolder, name);
        if (target.isEmpty())
            target = QDir(destFolder).filePath(name);
        Status s = CopyFileReplacing(file, target);
        if (!s.ok())
            return Error(Error::Code::File,
                QStringLiteral("Unable to save dataset to new location\nFilename: ") + file
                    + QStringLiteral("\nCopying to: ") + destFolder + QStringLiteral("\nException: ")
                    + s.message());
    }
    return Status();
}

Status SaveDatasetAs(const QString &destFolder)
{
    // Managers close first. When the copy fails, the current dataset stays open but its managers
    // stay closed; on success the copy becomes the current dataset.
    if (datasetSteps().closeManagers)
        datasetSteps().closeManagers();
    KL_TRY(CopyDatasetTo(destFolder));
    CloseDataset();
    appGlobals().currentDataset = destFolder;
    return OpenDataset();
}
