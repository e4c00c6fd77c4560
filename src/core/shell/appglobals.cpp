/*
 * Holds the program-wide values in one function-local AppGlobals and fills them at start-up.
 * InitProgramValues resets every field, then sets the folders, the version and Qt's application
 * identity, so it must run before DatasetFolderProblem, which reads programFolder. A candidate
 * dataset folder is compared with the program folder twice: once as written, and once with
 * symbolic links resolved. SystemFolder asks a replaceable lookup first and otherwise falls back
 * to QStandardPaths.
 */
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
    // Assigning a fresh AppGlobals drops whatever an earlier call or LoadSettings set; productName
    // keeps its default, which registryKey and the application name below use.
    g = AppGlobals();
    g.programFolder = WithTrailingDelimiter(QDir::cleanPath(QFileInfo(programFolder).absoluteFilePath()));
    // From here on, relative paths resolve against the program folder. A failure to change the
    // directory is not checked.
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

namespace {

// The path with every link resolved, also for a folder not made yet: its
// nearest existing parent is resolved and the rest appended.
QString resolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(path);
    QString rest;
    // Climbs to the nearest existing parent, collecting the missing tail. For "/a/b/c" where only
    // "/a" exists, rest becomes "/b/c" and existing becomes "/a".
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        // Nothing left to climb (a relative path with no existing part), so the cleaned path is
        // returned unresolved.
        if (slash <= 0)
            return QDir::cleanPath(path);
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    return QDir::cleanPath(QFileInfo(existing).canonicalFilePath() + rest);
}

bool sameOrInside(const QString &folder, const QString &outer)
{
    // The added "/" keeps "/opt/app2" from counting as inside "/opt/app".
    return folder == outer || folder.startsWith(outer + QLatin1Char('/'));
}

} // namespace

QString DatasetFolderProblem(const QString &folder)
{
    if (QDir::isRelativePath(folder))
        return QStringLiteral("The dataset folder %1 is not a full path").arg(folder);
    // programFolder ends in "/", which would break the prefix test in sameOrInside.
    const QString program = WithoutTrailingDelimiter(appGlobals().programFolder);
    if (program.isEmpty())
        return QString();
    // The plain comparison still catches a folder whose links cannot be resolved; the resolved one
    // catches a link leading into the program folder.
    if (sameOrInside(QDir::cleanPath(folder), program)
        || sameOrInside(resolvedPath(folder), resolvedPath(program)))
        return QStringLiteral(
            "The dataset folder %1 is in the program folder, whose files must stay as installed")
            .arg(folder);
    return QString();
}

Result<QString> DatasetFolderFromArgument(const QString &given, const QString &startFolder)
{
    if (given.trimmed().isEmpty())
        return Error(
            Error::Code::Invalid, QStringLiteral("No dataset folder given: the folder name is empty"));
    // absoluteFilePath returns an absolute given unchanged and joins a relative one to
    // startFolder.
    const QString folder = QDir::cleanPath(QDir(startFolder).absoluteFilePath(given));
    if (const QString problem = DatasetFolderProblem(folder); !problem.isEmpty())
        return Error(Error::Code::Refused, problem);
    return folder;
}

void SetSystemFolderLookup(SystemFolderLookup lookup) { folderLookup() = std::move(lookup); }

QString SystemFolder(QStandardPaths::StandardLocation location)
{
    // An empty std::function tests false, which is how an empty lookup restores the default.
    if (folderLookup())
        return folderLookup()(location);
    return QStandardPaths::writableLocation(location);
}
