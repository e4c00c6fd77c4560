#include "core/shell/appglobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

SystemFolderLookup &folderLookup()
{
    static SystemFolderLookup lookup;
    return lookup;
}

} // namespace

AppGlobals &appGlobals()
{
    static AppGlobals globals;
    return globals;
}

void InitProgramValues(const QString &programFolder)
{
    AppGlobals &g = appGlobals();
    g = AppGlobals();
    g.programFolder = WithTrailingDelimiter(QDir::cleanPath(QFileInfo(programFolder).absoluteFilePath()));
    QDir::setCurrent(g.programFolder);
    // The full path: a Windows-style cut at 80 characters would name another folder.
    g.tempFolder = WithTrailingDelimiter(QDir::tempPath());
    g.programVersion = QStringLiteral(KL_PROGRAM_VERSION);
    g.programVersionBytes = ParseVersion(g.programVersion);
    g.registryKey = QStringLiteral("Software\\Orvando Technologies\\") + g.productName + QLatin1Char('\\');
    QCoreApplication::setOrganizationName(QStringLiteral("Orvando Technologies"));
    QCoreApplication::setApplicationName(g.productName);
    QCoreApplication::setApplicationVersion(g.programVersion);
}

QString SampleDatasetFolder() { return appGlobals().defaultDataFolder + QStringLiteral("Sample"); }

void SetSystemFolderLookup(SystemFolderLookup lookup) { folderLookup() = std::move(lookup); }

QString SystemFolder(QStandardPaths::StandardLocation location)
{
    if (folderLookup())
        return folderLookup()(location);
    return QStandardPaths::writableLocation(location);
}
