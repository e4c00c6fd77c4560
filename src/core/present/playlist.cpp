#include "core/present/playlist.h"

#include "core/shell/inifile.h"
#include "core/shell/inifileupdate.h"

using namespace Qt::StringLiterals;

namespace {
const QString kSection = u"PlayList"_s;
}

QStringList ReadPlayList(const IniFile &ini)
{
    // Without a Count the list section reader would look for 100 entries; a
    // play list without one holds none.
    if (!ini.valueExists(kSection, u"Count"_s))
        return {};
    return ini.readList(kSection);
}

void WritePlayList(IniFile &ini, const QStringList &files) { ini.writeList(kSection, files); }

QStringList LoadPlayList(const QString &path)
{
    IniFile ini;
    if (!ini.load(path).ok())
        return {};
    return ReadPlayList(ini);
}

Status SavePlayList(const QString &path, const QStringList &files)
{
    return UpdateIniFile(path, [&files](IniFile &ini) {
        WritePlayList(ini, files);
        return Status();
    });
}
