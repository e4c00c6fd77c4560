/*
 * Builds the Diagnostics listing as text lines from appGlobals and from the table files found on
 * disk. TableFileLines opens its own engine::Database on a folder and asks it, file by file, for
 * the format version and table definition. DiagnosticsLines joins the program, folder and system
 * lines with the table lines of the application data folder. When a dataset is open, it adds that
 * dataset's version-file values and its tables.
 */
#include "core/shell/diagnostics.h"

#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "core/storage/dataset.h"
#include "engine/database.h"

#include <QDir>
#include <QSysInfo>

QStringList TableFileLines(const QString &folder)
{
    QStringList lines;
    // A missing or unnamed folder yields no lines at all.
    if (folder.isEmpty() || !QDir(folder).exists())
        return lines;
    const QString prefix = appGlobals().productPrefix;
    // A connection of its own, so that the listing never disturbs the open dataset.
    engine::Database db;
    // A failed open does not stop the listing: each matching file is then shown as unable to
    // access.
    const bool connected = db.open(folder).ok();
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &e : entries) {
        const QString name = e.fileName();
        if (!name.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive)
            || !name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // "KLSongs.dat" gives the table name "KLSongs".
        const QString table = e.completeBaseName();
        auto format = connected ? db.formatVersion(table) : Result<QString>(Error());
        // The definition is only asked for once the format was read.
        auto def = connected && format ? db.tableDef(table) : Result<engine::TableDef>(Error());
        if (format && def)
            lines.append(
                QStringLiteral("%1: %2 %3.%4").arg(name, *format).arg(def->userMajor).arg(def->userMinor));
        else
            lines.append(name + QStringLiteral(": Unable to access"));
    }
    return lines;
}

QStringList DiagnosticsLines()
{
    const AppGlobals &g = appGlobals();
    QStringList lines;
    lines << QStringLiteral("Program Name: ") + g.productName
          << QStringLiteral("Program Version: ") + g.programVersion
          << QStringLiteral("Program Path: ") + g.programFolder
          << QStringLiteral("App Data Path: ") + g.appDataFolder
          << QStringLiteral("User Data Path: ") + g.defaultDataFolder
          << QStringLiteral("Dataset Path: ") + g.currentDataset
          << QStringLiteral("System Version: ") + QSysInfo::prettyProductName() + QLatin1Char(' ')
            + QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion()
          << QStringLiteral("Temp Path: ") + g.tempFolder << QString() << QStringLiteral("App Data Folder")
          << QStringLiteral("===============") << QStringLiteral("INI File Name: ") + g.settingsPath;
    lines << TableFileLines(g.appDataFolder);
    lines << QString() << QStringLiteral("Dataset Folder") << QStringLiteral("==============");
    if (!g.currentDataset.isEmpty()) {
        // The version file's path as the program names it.
        const QString versionPath
            = WithTrailingDelimiter(g.currentDataset) + g.productPrefix + QStringLiteral("DATA.INI");
        IniFile ini;
        (void)ini.load(DatasetVersionFile(g.currentDataset));
        lines << versionPath + QStringLiteral(" - ProgramVer: ")
                + ini.readString(QStringLiteral("Data"), QStringLiteral("ProgramVer"))
              << versionPath + QStringLiteral(" - Version: ")
                + ini.readString(QStringLiteral("Data"), QStringLiteral("Version"));
        lines << TableFileLines(g.currentDataset);
    }
    lines << QString();
    return lines;
}
