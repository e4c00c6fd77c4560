/*
 * Reads and writes the MySQL section of the settings file, plus the current dataset from section
 * General, and turns typed text into what the connection needs: a host and port, the host key
 * naming a synchronization partner's history, and a station number.
 */
#include "sync/syncsettings.h"

#include "core/shell/inifile.h"
#include "core/shell/inifileupdate.h"

using namespace Qt::StringLiterals;

namespace {
const QString kSection = u"MySQL"_s;
}

SyncSettings ReadSyncSettings(const QString &iniPath)
{
    IniFile ini;
    (void)ini.load(iniPath); // a missing or unreadable file gives the defaults
    SyncSettings s;
    s.host = ini.readString(kSection, u"Host"_s);
    s.userName = ini.readString(kSection, u"UserName"_s);
    s.password = ini.readString(kSection, u"Password"_s);
    s.database = ini.readString(kSection, u"Database"_s);
    s.lastUser = ini.readString(kSection, u"LastUser"_s);
    s.stationId = ini.readInteger(kSection, u"StationID"_s, 0);
    s.journalChanges = ini.readBool(kSection, u"JournalChanges"_s, false);
    s.trustedCertificates = ini.readString(kSection, u"TrustedCertificates"_s);
    // Trimmed because it is opened as a path; an empty value means no dataset to open.
    s.currentDataset = ini.readString(u"General"_s, u"CurrentDataset"_s).trimmed();
    return s;
}

Status WriteSyncSettings(const QString &iniPath, const SyncSettings &s)
{
    // Only the seven MySQL keys are written; TrustedCertificates and CurrentDataset stay as the
    // file has them.
    return UpdateIniFile(iniPath, [&s](IniFile &ini) {
        ini.writeInteger(kSection, u"StationID"_s, s.stationId);
        ini.writeBool(kSection, u"JournalChanges"_s, s.journalChanges);
        ini.writeString(kSection, u"Host"_s, s.host);
        ini.writeString(kSection, u"UserName"_s, s.userName);
        ini.writeString(kSection, u"Password"_s, s.password);
        ini.writeString(kSection, u"Database"_s, s.database);
        ini.writeString(kSection, u"LastUser"_s, s.lastUser);
        return Status();
    });
}

ServerAddress ParseServerAddress(const QString &typed)
{
    ServerAddress a;
    a.host = typed.trimmed();
    // "host:port"; an IPv6 address has several colons and takes no port here.
    const int colon = a.host.lastIndexOf(u':');
    // colon > 0 leaves ":3307" whole. Examples: "db:3307" gives db and 3307; "db:x" and "db:70000"
    // keep the whole text with port 3306; "::1" stays as typed.
    if (colon > 0 && a.host.count(u':') == 1) {
        bool ok = false;
        const int port = a.host.mid(colon + 1).toInt(&ok);
        if (ok && port > 0 && port < 65536) {
            a.port = port;
            a.host.truncate(colon);
        }
    }
    return a;
}

// The host is taken as typed, port included, so "db" and "db:3306" are different keys with
// separate histories.
QString SyncHostKey(const QString &host, const QString &database) { return host + u'/' + database; }

int StationIdFromText(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Empty or non-numeric text, and a number too large for int, give 0.
    return ok ? n : 0;
}
