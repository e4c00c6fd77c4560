/*
 * Runs three maintenance passes over the open dataset's tables through the TdmDatabase singleton.
 * UpgradeOldTableFiles reads each table's file format and logs those below "4.00". RenumberZeroIDs
 * gives rows still holding identifier 0 a new identifier and carries it into the child tables that
 * point to them. RebuildDataFiles repairs and optimizes every table and then the journal tables,
 * gathering the rows each repair lost so they can be reported once at the end. The constant arrays
 * fix which tables each pass visits and in what order.
 */
#include "core/storage/maintenance.h"

#include "core/shell/appglobals.h"
#include "core/shell/log.h"
#include "core/shell/messages.h"
#include "core/storage/databasemodule.h"
#include "core/storage/datasetmodules.h"

#include <QDir>
#include <QFile>

namespace {

// Only the part of each name before the dot is used as the table name, so "KLSongs.dat" is tested
// as KLSongs.
const char *const kFormatTables[] = { "KLSongs.dat", "KLSets.dat", "KLMember.dat", "KLSetSng.dat",
    "KLSetMem.dat", "KLSngCrd.dat", "KLTeam.dat", "KLTemMem.dat", "KLChords.dat" };

// One renumbering step. test finds rows with identifier 0 in table, and column is where the new
// identifier is drawn from. Every statement takes that one identifier as %1: the table itself
// first, then each child table that refers to it.
struct RenumberRow
{
    const char *table;
    const char *column;
    const char *test;
    QStringList statements;
};

// A parent and its children share one new identifier. For example, if KLSongs draws 57, the
// KLSongs rows and the KLSngCrd rows whose SongID is 0 both become 57. KLSngCrd's own UID is
// renumbered by a later step.
const RenumberRow kRenumberPlan[] = {
    { "KLSongs", "SongID", "SELECT * FROM KLSongs WHERE (SONGID=0)",
        { QStringLiteral("UPDATE KLSongs SET SongID=%1 WHERE (SongID=0)"),
            QStringLiteral("UPDATE KLSngCrd SET SongID=%1 WHERE (SongID=0)") } },
    { "KLSngCrd", "UID", "SELECT * FROM KLSngCrd WHERE (UID=0)",
        { QStringLiteral("UPDATE KLSngCrd SET UID=%1 WHERE (UID=0)") } },
    { "KLMember", "MemberID", "SELECT * FROM KLMember WHERE (MEMBERID=0)",
        { QStringLiteral("UPDATE KLMember SET MemberID=%1 WHERE (MemberID=0)"),
            QStringLiteral("UPDATE KLSetMem SET MemberID=%1 WHERE (MemberID=0)"),
            QStringLiteral("UPDATE KLTemMem SET MemberID=%1 WHERE (MemberID=0)") } },
    { "KLSets", "SetID", "SELECT * FROM KLSets WHERE (SETID=0)",
        { QStringLiteral("UPDATE KLSets SET SetID=%1 WHERE (SetID=0)"),
            QStringLiteral("UPDATE KLSetSng SET SetID=%1 WHERE (SetID=0)"),
            QStringLiteral("UPDATE KLSetMem SET SetID=%1 WHERE (SetID=0)") } },
    { "KLSetSng", "SetSngID", "SELECT * FROM KLSetSng WHERE (SetSngID=0)",
        { QStringLiteral("UPDATE KLSetSng SET SetSngID=%1 WHERE (SetSngID=0)") } },
    { "KLSetMem", "SetMemID", "SELECT * FROM KLSetMem WHERE (SetMemID=0)",
        { QStringLiteral("UPDATE KLSetMem SET SetMemID=%1 WHERE (SetMemID=0)") } },
    { "KLTeam", "TeamID", "SELECT * FROM KLTeam WHERE (TEAMID=0)",
        { QStringLiteral("UPDATE KLTeam SET TeamID=%1 WHERE (TeamID=0)"),
            QStringLiteral("UPDATE KLTemMem SET TeamID=%1 WHERE (TeamID=0)") } },
    { "KLTemMem", "TeamMemID", "SELECT * FROM KLTemMem WHERE (TeamMemID=0)",
        { QStringLiteral("UPDATE KLTemMem SET TeamMemID=%1 WHERE (TeamMemID=0)") } },
};

// shown is the label used in the "Rebuilding ..." progress text; table is the engine's table name.
struct RebuildEntry
{
    const char *shown;
    const char *table;
};

// KLFilters comes last. When a filters module exists, it is rebuilt through that module's own
// connection.
const RebuildEntry kRebuildOrder[] = {
    { "Songs", "KLSongs" },
    { "Song Chords", "KLSngCrd" },
    { "Sets", "KLSets" },
    { "Set Songs", "KLSetSng" },
    { "Set Team Members", "KLSetMem" },
    { "Worship Teams", "KLTeam" },
    { "Members", "KLMember" },
    { "Team Members", "KLTemMem" },
    { "Chords", "KLChords" },
    { "Filters", "KLFilters" },
};

} // namespace

// Having no connection is not an error here. Tables that do not exist are skipped, and a failure
// to read a format stops the pass.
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
        // The format is compared as a string. "3.10" sorts below "4.00" and gets a log line;
        // "4.10" is skipped. Failing to open the log file is ignored.
        if (*format >= QLatin1String("4.00"))
            continue;
        // This engine writes one format only; an older one would be
        // converted here, its messages logged beside the dataset.
        QFile log(QDir(db->folder()).filePath(QStringLiteral("Upgrade410.txt")));
        if (log.open(QIODevice::Append | QIODevice::Text))
            log.write(
                QStringLiteral("%1: format %2 is current\n").arg(QLatin1String(file), *format).toUtf8());
    }
    return Status();
}

// Unlike the upgrade, this pass fails when there is no connection. The first failing query or
// statement ends the pass, and updates already run stay in place.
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
        // The test found no row with identifier 0, so nothing is renumbered and no identifier is
        // drawn.
        if ((*test)->eof())
            continue;
        // Only one identifier is drawn per plan row. Because each UPDATE matches every row with 0,
        // several zero rows in one table would all get the same value.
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
    // Rows a repair could not read back are told about once, at the end,
    // also when a later step fails.
    QStringList lost;
    // Every return goes through finish, so rows lost in tables already repaired are still logged
    // and shown even when a later step fails. The status passes through unchanged.
    auto finish = [&lost](Status s) {
        if (!lost.isEmpty()) {
            for (const QString &line : std::as_const(lost))
                LogMessage(line);
            showWarning(lost.join(QLatin1Char('\n')));
        }
        return s;
    };
    // A set-aside file takes precedence over row counts. A negative rowsLost means the count is
    // unknown, and 0 adds no line. For example, rowsLost 3 on KLSongs gives "Table KLSongs: 3 rows
    // could not be read and are lost."
    auto repair = [&lost](engine::Database *db, const QString &table, bool forceIndexRebuild,
                      const engine::ProgressFunction &p) -> Status {
        auto report = db->repairTable(table, forceIndexRebuild, p);
        if (!report)
            return report.status();
        if (!report->keptAs.isEmpty())
            lost.append(
                QStringLiteral("Table %1: its file could not be read as a table and was kept as %2; an "
                               "empty table takes its place the next time it is opened.")
                    .arg(table, QDir::toNativeSeparators(report->keptAs)));
        else if (report->rowsLost < 0)
            lost.append(QStringLiteral("Table %1: some rows could not be read and are lost.").arg(table));
        else if (report->rowsLost == 1)
            lost.append(QStringLiteral("Table %1: 1 row could not be read and is lost.").arg(table));
        else if (report->rowsLost > 1)
            lost.append(QStringLiteral("Table %1: %2 rows could not be read and are lost.")
                            .arg(table)
                            .arg(report->rowsLost));
        return Status();
    };
    for (const RebuildEntry &entry : kRebuildOrder) {
        const QString table = QLatin1String(entry.table);
        engine::Database *db = table == QLatin1String("KLFilters") && filtersModule()
            ? filtersModule()->connection()
            : dm->connection();
        // A file that cannot be read as a table is the repair's to deal with.
        if (db->tableFilePath(table).isEmpty())
            continue;
        const QString rebuilding
            = QStringLiteral("Rebuilding ") + QLatin1String(entry.shown) + QStringLiteral("...");
        const QString optimizing = QStringLiteral("Optimizing ") + table + QStringLiteral("...");
        // progress is optional. Each label starts at 0, then follows the engine's percentages. The
        // repair label uses the shown name ("Rebuilding Songs..."), while the optimize label uses
        // the table name ("Optimizing KLSongs...").
        if (progress)
            progress(rebuilding, 0);
        if (Status s = repair(db, table, false,
                [&](int p) {
                    if (progress)
                        progress(rebuilding, p);
                });
            !s.ok())
            return finish(s);
        // The repair may have set the file aside and left no table, and then there is nothing to
        // optimize.
        if (!db->tableExists(table))
            continue;
        if (progress)
            progress(optimizing, 0);
        if (Status s = db->optimizeTable(table,
                [&](int p) {
                    if (progress)
                        progress(optimizing, p);
                });
            !s.ok())
            return finish(s);
    }
    // The journal tables: what "REPAIR TABLE IF EXISTS ... FORCEINDEXREBUILD"
    // and "OPTIMIZE TABLE IF EXISTS ... NOBACKUP" do, through the engine's
    // calls so that their lost rows are reported like every other table's.
    engine::Database *db = dm->connection();
    // The journal tables are always repaired with a forced index rebuild and report no progress.
    // Their lost rows go into the same list.
    for (const char *name : { "KLJournal", "KLSync" }) {
        const QString table = QLatin1String(name);
        if (db->tableFilePath(table).isEmpty())
            continue;
        if (Status s = repair(db, table, true, {}); !s.ok())
            return finish(s);
        if (db->tableExists(table))
            if (Status s = db->optimizeTable(table); !s.ok())
                return finish(s);
    }
    return finish(Status());
}
