#pragma once

#include "engine/result.h"

#include <QString>

// The synchronization window's settings: section MySQL of the settings file
// (read and written here, through the path the program passes) and the
// current dataset folder (read only).
struct SyncSettings
{
    QString host; // a host name or address, optionally followed by ":port"
    QString userName;
    QString password; // kept as typed; the settings file is readable by its owner only
    QString database;
    QString lastUser;
    int stationId = 0;
    bool journalChanges = false;
    // A PEM file of extra authorities to trust for the server's certificate,
    // besides the system's.
    QString trustedCertificates;
    QString currentDataset;
};

SyncSettings ReadSyncSettings(const QString &iniPath);
// Writes section MySQL, keeping everything else the file holds.
Status WriteSyncSettings(const QString &iniPath, const SyncSettings &settings);

// The server's address as typed: "host" or "host:port" (3306 when absent).
struct ServerAddress
{
    QString host;
    int port = 3306;
};
ServerAddress ParseServerAddress(const QString &typed);

// The synchronization host key: Host + "/" + Database.
QString SyncHostKey(const QString &host, const QString &database);

// The number in the Station ID box: 0 when it is not a number.
int StationIdFromText(const QString &text);
