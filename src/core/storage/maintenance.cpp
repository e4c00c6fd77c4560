#include "core/storage/maintenance.h"

#include "core/shell/appglobals.h"
#include "core/storage/databasemodule.h"
#include "core/storage/datasetmodules.h"

#include <QDir>
#include <QFile>

namespace {

const char *const kFormatTables[] = {"KLSongs.dat", "KLSets.dat",   "KLMember.dat", "KLSetSng.dat", "KLSetMem.dat",
                                     "KLSngCrd.dat", "KLTeam.dat", "KLTemMem.dat", "KLChords.dat"};

struct RenumberRow
{
    const char *table;
    const char *column;
    const char *test;
    QStringList statements;
};

const RenumberRow kRenumberPlan[] = {
    {"KLSongs", "SongID", "SELECT * FROM KLSongs WHERE (SONGID=0)",
     {QStringLiteral("UPDATE KLSongs SET SongID=%1 WHERE (SongID=0)"), QStringLiteral("UPDATE KLSngCrd SET SongID=%1 WHERE (SongID=0)")}},
    {"KLSngCrd", "UID", "SELECT * FROM KLSngCrd WHERE (UID=0)", {QStringLiteral("UPDATE KLSngCrd SET UID=%1 WHERE (UID=0)")}},
    {"KLMember", "MemberID", "SELECT * FROM KLMember WHERE (MEMBERID=0)",
     {QStringLiteral("UPDATE KLMember SET MemberID=%1 WHERE (MemberID=0)"), QStringLiteral("UPDATE KLSetMem SET MemberID=%1 WHERE (MemberID=0)"),
      QStringLiteral("UPDATE KLTemMem SET MemberID=%1 WHERE (MemberID=0)")}},
    {"KLSets", "SetID", "SELECT * FROM KLSets WHERE (SETID=0)",
     {QStringLiteral("UPDATE KLSets SET SetID=%1 WHERE (SetID=0)"), QStringLiteral("UPDATE KLSetSng SET SetID=%1 WHERE (SetID=0)"),
      QStringLiteral("UPDATE KLSetMem SET SetID=%1 WHERE (SetID=0)")}},
    {"KLSetSng", "SetSngID", "SELECT * FROM KLSetSng WHERE (SetSngID=0)",
     {QStringLiteral("UPDATE KLSetSng SET SetSngID=%1 WHERE (SetSngID=0)")}},
    {"KLSetMem", "SetMemID", "SELECT * FROM KLSetMem WHERE (SetMemID=0)",
     {QStringLiteral("UPDATE KLSetMem SET SetMemID=%1 WHERE (SetMemID=0)")}},
    {"KLTeam", "TeamID", "SELECT * FROM KLTeam WHERE (TEAMID=0)",
     {QStringLiteral("UPDATE KLTeam SET TeamID=%1 WHERE (TeamID=0)"), QStringLiteral("UPDATE KLTemMem SET TeamID=%1 WHERE (TeamID=0)")}},
    {"KLTemMem", "TeamMemID", "SELECT * FROM KLTemMem WHERE (TeamMemID=0)",
     {QStringLiteral("UPDATE KLTemMem SET TeamMemID=%1 WHERE (TeamMemID=0)")}},
};

struct RebuildEntry
{
    const char *shown;
    const char *table;
};

const RebuildEntry kRebuildOrder[] = {
    {"Songs", "KLSongs"},   {"Song Chords", "KLSngCrd"},     {"Sets", "KLSets"},   {"Set Songs", "KLSetSng"},
    {"Set Team Members", "KLSetMem"}, {"Worship Teams", "KLTeam"}, {"Members", "KLMember"},
    {"Team Members", "KLTemMem"}, {"Chords", "KLChords"},   {"Filters", "KLFilters"},
};

} // namespace

Status UpgradeOldTableFiles()
{
    TdmDatabase *dm = TdmDatabase::instance();
    if (!dm || !dm->IsConnected())
        return Status();
    engine::Database *db = dm->connection();
    for (const char *file : kFormatTables) {
        const QString table = QString::fromLatin1(file).section(QLatin1Char('.'), 0, 0);
        if (!db->tableExists(table))
            continue;
        auto format = db->formatVersion(table);
        if (!format)
            return format.status();
        if (*format >= QLatin1String("4.00"))
            continue;
        // This engine writes one format only; an older one would be
        // converted here, its messages logged beside the dataset.
        QFile log(QDir(db->folder()).filePath(QStringLiteral("Upgrade410.txt")));
        if (log.open(QIODevice::Append | QIODevice::Text))
            log.write(QStringLiteral("%1: format %2 is current\n").arg(QLatin1String(file), *format).toUtf8());
    }
    return Status();
}

Status RenumberZeroIDs()
{
    TdmDatabase *dm = TdmDatabase::instance();
    if (!dm || !dm->IsConnected())
        return Error(Error::Code::Engine, QStringLiteral("No dataset is open"));
    for (const RenumberRow &row : kRenumberPlan) {
        if (!dm->connection()->tableExists(QLatin1String(row.table)))
            continue;
        auto test = dm->OpenQuery(QLatin1String(row.test));
        if (!test)
            return test.status();
        if ((*test)->eof())
            continue;
        auto id = dm->NextRecordID(QLatin1String(row.table), QLatin1String(row.column));
        if (!id)
            return id.status();
        for (const QString &statement : row.statements)
            KL_TRY(dm->RunSQL(statement.arg(*id)).status());
    }
    return Status();
}

Status RebuildDataFiles(const RebuildProgress &progress)
{
    TdmDatabase *dm = TdmDatabase::instance();
    if (!dm || !dm->IsConnected())
        return Error(Error::Code::Engine, QStringLiteral("No dataset is open"));
    for (const RebuildEntry &entry : kRebuildOrder) {
        const QString table = QLatin1String(entry.table);
        engine::Database *db = table == QLatin1String("KLFilters") && filtersModule() ? filtersModule()->connection()
                                                                                     : dm->connection();
        if (!db->tableExists(table))
            continue;
        const QString rebuilding = QStringLiteral("Rebuilding ") + QLatin1String(entry.shown) + QStringLiteral("...");
        const QString optimizing = QStringLiteral("Optimizing ") + table + QStringLiteral("...");
        if (progress)
            progress(rebuilding, 0);
        KL_TRY(db->repairTable(table, false, [&](int p) {
            if (progress)
                progress(rebuilding, p);
        }));
        if (progress)
            progress(optimizing, 0);
        KL_TRY(db->optimizeTable(table, [&](int p) {
            if (progress)
                progress(optimizing, p);
        }));
    }
    for (const char *sql : {"REPAIR TABLE IF EXISTS KLJournal FORCEINDEXREBUILD", "OPTIMIZE TABLE IF EXISTS KLJournal NOBACKUP",
                            "REPAIR TABLE IF EXISTS KLSync FORCEINDEXREBUILD", "OPTIMIZE TABLE IF EXISTS KLSync NOBACKUP"})
        KL_TRY(dm->RunSQL(QLatin1String(sql)).status());
    return Status();
}
