#pragma once

#include <QString>

// The program folder for a running executable: the folder the executable is
// in when it holds the shipped files (a build tree, an unpacked copy), else
// the installed layout's share/cantora beside its bin folder. Falls back to
// the executable's folder when neither holds them.
QString ProgramFolderFor(const QString &executableFolder);
