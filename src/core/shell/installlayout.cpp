#include "core/shell/installlayout.h"

#include <QDir>
#include <QFileInfo>

QString ProgramFolderFor(const QString &executableFolder)
{
    const QDir exe(executableFolder);
    // defaults.ini is shipped with every layout and read first at start-up.
    const QString marker = QStringLiteral("defaults.ini");
    if (QFileInfo::exists(exe.filePath(marker)))
        return exe.absolutePath();
    const QString installed = QDir::cleanPath(exe.absoluteFilePath(QStringLiteral("../share/cantora")));
    if (QFileInfo::exists(QDir(installed).filePath(marker)))
        return installed;
    return exe.absolutePath();
}
