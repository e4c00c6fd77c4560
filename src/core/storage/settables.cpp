/*
 * Creates, upgrades and opens the three set tables: KLSets, its items in KLSetSng and its members
 * in KLSetMem. initialize creates each table from its constant script when missing, then runs that
 * table's upgrade, which re-reads the definition after every ALTER so the next version check sees
 * what the last step wrote. The item and member upgrades add a new integer key, fill it through
 * numberInListOrder in SETID, LISTPOS order, and only then make it the primary key with the
 * secondary indexes from listIndexes. The New...Table methods open the tables with captions,
 * hidden columns, defaults and a cascading delete, and the lookup helpers add columns drawn from
 * KLSets and KLMember.
 */
#include "core/storage/settables.h"

namespace {

// KLSets as created new, at minor version 3, with indexes on SETDATE, LEADERID and UPDATED; every
// statement uses IF NOT EXISTS, so objects already present are left as they are.
const QStringList kCreateSets = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "KLSets" (
  "SETID" INTEGER, "SETDATE" DATE, "DESCR" VARCHAR(30), "LEADERID" INTEGER, "CNTUSAGE" BOOLEAN,
  "NOTES" MEMO, "UPDATED" TIMESTAMP,
PRIMARY KEY ("SETID") COMPRESS NONE)
INDEX PAGE SIZE 4096 BLOB BLOCK SIZE 512 USER MAJOR VERSION 3 USER MINOR VERSION 3;)"),
    QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "SETDATE" ON "KLSets" ("SETDATE") COMPRESS DUPBYTE;)"),
    QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "LEADERID" ON "KLSets" ("LEADERID") COMPRESS DUPBYTE;)"),
    QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "UPDATED" ON "KLSets" ("UPDATED") COMPRESS DUPBYTE;)"),
};

// The item table as created new, at minor version 4 and keyed on SETSNGID; initialize appends its
// secondary indexes from listIndexes rather than listing them here.
const QStringList kCreateSetSongs = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "KLSetSng" (
  "SETSNGID" INTEGER, "SETID" INTEGER, "LISTPOS" INTEGER, "SONGID" INTEGER, "ISTEXT" BOOLEAN,
  "THETEXT" VARCHAR(50), "PRIKEY" VARCHAR(5), "SINGLE" INTEGER, "PROJECTION" INTEGER, "PRINT" INTEGER,
  "ARRANGE" INTEGER, "RECORDING" INTEGER, "BITMAP" VARCHAR(128), "TXTDISPLAY" MEMO, "FONTNAME" VARCHAR(20),
  "FONTSIZE" INTEGER, "FONTSTYLE" INTEGER, "FONTCOLOR" INTEGER, "UPDATED" TIMESTAMP,
PRIMARY KEY ("SETSNGID") COMPRESS NONE)
INDEX PAGE SIZE 4096 BLOB BLOCK SIZE 512 USER MAJOR VERSION 3 USER MINOR VERSION 4;)"),
};

// The member table as created new, at minor version 2 and keyed on SETMEMID; its secondary indexes
// also come from listIndexes.
const QStringList kCreateSetMembers = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "KLSetMem" (
  "SETMEMID" INTEGER, "SETID" INTEGER, "LISTPOS" INTEGER, "MEMBERID" INTEGER, "NAME" VARCHAR(50),
  "ROLE" VARCHAR(50), "UPDATED" TIMESTAMP,
PRIMARY KEY ("SETMEMID") COMPRESS NONE)
INDEX PAGE SIZE 4096 BLOB BLOCK SIZE 512 USER MAJOR VERSION 3 USER MINOR VERSION 2;)"),
};

// The secondary indexes of the item and member tables; "UPDATED" only
// where the column exists.
QStringList listIndexes(const QString &table, const QString &refColumn, bool hasUpdated)
{
    // Example: listIndexes("KLSetMem", "MEMBERID", true) gives four statements: "LISTPOS" on
    // (SETID, LISTPOS), "SETID", "MEMBERID" named after its column, and "UPDATED"; with hasUpdated
    // false only the first three.
    QStringList s = {
        QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "LISTPOS" ON "%1" ("SETID","LISTPOS") COMPRESS NONE;)")
            .arg(table),
        QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "SETID" ON "%1" ("SETID") COMPRESS DUPBYTE;)")
            .arg(table),
        QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "%2" ON "%1" ("%2") COMPRESS DUPBYTE;)")
            .arg(table, refColumn),
    };
    // The upgrade paths pass whether the current definition has UPDATED, so no index is asked for
    // on a column the table lacks.
    if (hasUpdated)
        s.append(
            QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "UPDATED" ON "%1" ("UPDATED") COMPRESS DUPBYTE;)")
                .arg(table));
    return s;
}

// Hides each listed column by giving it an empty caption and visible false, the same call
// NewSetsTable makes one column at a time.
void hideColumns(engine::Table &t, std::initializer_list<const char *> columns)
{
    for (const char *c : columns)
        SetFieldLabel(t, QLatin1String(c), QString(), false);
}

} // namespace

TdmSets::TdmSets(TdmDatabase *database, QObject *parent)
    : TableModule(database, parent)
{
}

// Each table is created and then upgraded before the next one; a table created here carries a
// later minor version than any its upgrade checks for, so the upgrade leaves it unchanged.
Status TdmSets::initialize()
{
    KL_TRY(createTableIfMissing(QStringLiteral("KLSets"), kCreateSets));
    KL_TRY(upgradeSets());
    KL_TRY(createTableIfMissing(QStringLiteral("KLSetMem"),
        kCreateSetMembers + listIndexes(QStringLiteral("KLSetMem"), QStringLiteral("MEMBERID"), true)));
    KL_TRY(upgradeSetMembers());
    KL_TRY(createTableIfMissing(QStringLiteral("KLSetSng"),
        kCreateSetSongs + listIndexes(QStringLiteral("KLSetSng"), QStringLiteral("SONGID"), true)));
    return upgradeSetSongs();
}

Status TdmSets::upgradeSets()
{
    auto def = definition(QStringLiteral("KLSets"));
    if (!def)
        return def.status();
    // Only versions 300 and 301 are changed; any other version, newer ones included, returns
    // success with the table untouched.
    if (versionNumber(*def) != 300 && versionNumber(*def) != 301)
        return Status();
    // All indexes are dropped before the script renames DESC to DESCR and DATE to SETDATE, and the
    // script then rebuilds them on the new names.
    KL_TRY(connection()->dropAllIndexes(QStringLiteral("KLSets")));
    QStringList script = {
        QStringLiteral(
            "ALTER TABLE KLSets REDEFINE IF EXISTS \"DESC\" DESCR, REDEFINE IF EXISTS \"DATE\" SETDATE,"),
        QStringLiteral("  ADD PRIMARY KEY (\"SETID\") COMPRESS NONE USER MAJOR VERSION 3 USER MINOR VERSION "
                       "2 NOBACKUP;"),
        QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "SETDATE" ON "KLSets" ("SETDATE") COMPRESS DUPBYTE;)"),
        QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "LEADERID" ON "KLSets" ("LEADERID") COMPRESS DUPBYTE;)"),
    };
    // The UPDATED index is added only if the old table already has that column; this step does not
    // add the column.
    if (def->column(QStringLiteral("UPDATED")))
        script.append(QStringLiteral(
            R"(CREATE INDEX IF NOT EXISTS "UPDATED" ON "KLSets" ("UPDATED") COMPRESS DUPBYTE;)"));
    return database()->RunSQLList(QString(), script);
}

// Example: rows whose (SETID, LISTPOS) are (2,1), (1,2), (1,1) are read as (1,1), (1,2), (2,1) and
// get 1, 2, 3; the count runs across sets and does not restart per set, so each row gets a
// distinct value.
Status TdmSets::numberInListOrder(const QString &table, const QString &idColumn)
{
    // Plain sequence numbers in key order, written straight to the table:
    // no identifier ranges, stamps or journal rows at this step.
    auto rows
        = connection()->query(QStringLiteral("SELECT rowid FROM %1 ORDER BY SETID, LISTPOS").arg(table));
    if (!rows)
        return rows.status();
    // All the updates run inside one transaction and are committed together at the end.
    engine::Transaction tx(*connection());
    KL_TRY(tx.status());
    int n = 0;
    // One UPDATE per row, addressed by the rowid the SELECT returned in row[0].
    for (const QVariantList &row : rows->rows)
        KL_TRY(connection()
                   ->exec(QStringLiteral("UPDATE %1 SET %2=%3 WHERE rowid=%4")
                              .arg(table, idColumn)
                              .arg(++n)
                              .arg(row[0].toLongLong()))
                   .status());
    return tx.commit();
}

// The version steps are chained 300, 301, 302: each re-reads the definition, so a table at 300
// passes through all three in one call, and a failed re-read skips the rest and is returned at the
// end.
Status TdmSets::upgradeSetSongs()
{
    const QString table = QStringLiteral("KLSetSng");
    auto def = definition(table);
    if (!def)
        return def.status();
    // Renames KEY to PRIKEY, adds the bitmap and text display columns and keys the table on
    // (SETID, ORDER).
    if (versionNumber(*def) == 300) {
        KL_TRY(connection()->dropAllIndexes(table));
        KL_TRY(database()->RunSQLList(QString(),
            {
                QStringLiteral("ALTER TABLE KLSetSng REDEFINE IF EXISTS \"KEY\" PRIKEY,"),
                QStringLiteral("  ADD IF NOT EXISTS BITMAP VARCHAR(128), ADD IF NOT EXISTS TXTDISPLAY MEMO,"),
                QStringLiteral("  ADD PRIMARY KEY (\"SETID\",\"ORDER\") COMPRESS NONE USER MAJOR VERSION 3 "
                               "USER MINOR VERSION 1 NOBACKUP;"),
            }));
        def = definition(table);
    }
    if (def && versionNumber(*def) == 301) {
        KL_TRY(connection()->dropAllIndexes(table));
        QStringList script = { QStringLiteral("ALTER TABLE KLSetSng") };
        // The four font columns are added only when FONTNAME is missing, so a table that already
        // has them gets only the new key and version.
        if (!def->column(QStringLiteral("FONTNAME")))
            script.append(QStringLiteral("  ADD FONTNAME VARCHAR(20), ADD FONTSIZE INTEGER, ADD FONTSTYLE "
                                         "INTEGER, ADD FONTCOLOR INTEGER,"));
        script.append(QStringLiteral("  ADD PRIMARY KEY (\"SETID\",\"ORDER\") COMPRESS NONE USER MAJOR "
                                     "VERSION 3 USER MINOR VERSION 2 NOBACKUP;"));
        KL_TRY(database()->RunSQLList(QString(), script));
        def = definition(table);
    }
    if (def && versionNumber(*def) == 302) {
        KL_TRY(connection()->dropAllIndexes(table));
        KL_TRY(database()->RunSQLList(QString(),
            {
                // Adds SETSNGID as the first column, renames ORDER and TEXT, and keys the table on
                // (SETID, LISTPOS) for now, because SETSNGID has no values yet.
                QStringLiteral("ALTER TABLE KLSetSng ADD SETSNGID INTEGER AT 1,"),
                QStringLiteral(
                    "  REDEFINE IF EXISTS \"ORDER\" LISTPOS, REDEFINE IF EXISTS \"TEXT\" THETEXT,"),
                QStringLiteral("  ADD PRIMARY KEY (\"SETID\",\"LISTPOS\") COMPRESS NONE USER MAJOR VERSION 3 "
                               "USER MINOR VERSION 3 NOBACKUP;"),
            }));
        // Numbering comes before SETSNGID becomes the primary key, so every row already holds a
        // distinct value when the key is made.
        KL_TRY(numberInListOrder(table, QStringLiteral("SETSNGID")));
        // The interim (SETID, LISTPOS) key and indexes are dropped so the final script can key on
        // SETSNGID and rebuild the list indexes from scratch.
        KL_TRY(connection()->dropAllIndexes(table));
        // Re-read so listIndexes sees whether this table has an UPDATED column.
        def = definition(table);
        if (!def)
            return def.status();
        KL_TRY(database()->RunSQLList(QString(),
            QStringList { QStringLiteral("ALTER TABLE KLSetSng ADD PRIMARY KEY (\"SETSNGID\") COMPRESS NONE "
                                         "USER MAJOR VERSION 3 USER MINOR VERSION 3 NOBACKUP;") }
                + listIndexes(
                    table, QStringLiteral("SONGID"), def->column(QStringLiteral("UPDATED")) != nullptr)));
        def = definition(table);
    }
    // An error from any failed re-read, or the status of a valid definition when all steps ran or
    // none applied.
    return def.status();
}

Status TdmSets::upgradeSetMembers()
{
    const QString table = QStringLiteral("KLSetMem");
    auto def = definition(table);
    if (!def)
        return def.status();
    // Only version 300 is upgraded, in the same three stages as the item table's 302 step: add
    // SETMEMID under an interim (SETID, LISTPOS) key, number it, then key on SETMEMID and rebuild
    // the indexes with MEMBERID.
    if (versionNumber(*def) != 300)
        return Status();
    KL_TRY(connection()->dropAllIndexes(table));
    KL_TRY(database()->RunSQLList(QString(),
        {
            QStringLiteral(
                "ALTER TABLE KLSetMem ADD SETMEMID INTEGER AT 1, REDEFINE IF EXISTS \"ORDER\" LISTPOS,"),
            QStringLiteral("  ADD PRIMARY KEY (\"SETID\",\"LISTPOS\") COMPRESS NONE USER MAJOR VERSION 3 "
                           "USER MINOR VERSION 1 NOBACKUP;"),
        }));
    KL_TRY(numberInListOrder(table, QStringLiteral("SETMEMID")));
    KL_TRY(connection()->dropAllIndexes(table));
    def = definition(table);
    if (!def)
        return def.status();
    return database()->RunSQLList(QString(),
        QStringList { QStringLiteral("ALTER TABLE KLSetMem ADD PRIMARY KEY (\"SETMEMID\") COMPRESS NONE USER "
                                     "MAJOR VERSION 3 USER MINOR VERSION 1 NOBACKUP;") }
            + listIndexes(
                table, QStringLiteral("MEMBERID"), def->column(QStringLiteral("UPDATED")) != nullptr));
}

Result<std::unique_ptr<engine::Table>> TdmSets::NewSetsTable()
{
    // The delete hook gets the id of the set being deleted and clears its items and then its
    // members, giving cascadeDelete a per-row select and delete plus a whole-set delete for each
    // table.
    auto table = openTable(QStringLiteral("KLSets"), QStringLiteral("SETID"), [this](qint64 setId) -> Status {
        KL_TRY(cascadeDelete(QStringLiteral("SELECT SetSngID FROM  KLSetSng  WHERE SetID=%1").arg(setId),
            QStringLiteral("DELETE FROM  KLSetSng  WHERE SetSngID=%1"), QStringLiteral("KLSetSng"),
            QStringLiteral("DELETE FROM  KLSetSng  WHERE (SETID=%1)").arg(setId)));
        return cascadeDelete(QStringLiteral("SELECT SetMemID FROM  KLSetMem  WHERE SetID=%1").arg(setId),
            QStringLiteral("DELETE FROM  KLSetMem  WHERE SetMemID=%1"), QStringLiteral("KLSetMem"),
            QStringLiteral("DELETE FROM  KLSetMem  WHERE (SETID=%1)").arg(setId));
    });
    if (!table)
        return table;
    engine::Table &t = **table;
    // New sets start counted for usage and dated today.
    t.addOnNewRecord([](engine::Table &sets) -> Status {
        KL_TRY(sets.setValue(QStringLiteral("CNTUSAGE"), true));
        return sets.setValue(QStringLiteral("SETDATE"), QDate::currentDate());
    });
    // SETID, LEADERID, NOTES and UPDATED are hidden; SETDATE, DESCR and CNTUSAGE get visible
    // captions.
    SetFieldLabel(t, QStringLiteral("SETID"), QString(), false);
    SetFieldLabel(t, QStringLiteral("SETDATE"), QStringLiteral("Set Date"), true);
    SetFieldLabel(t, QStringLiteral("DESCR"), QStringLiteral("Description"), true);
    SetFieldLabel(t, QStringLiteral("LEADERID"), QString(), false);
    SetFieldLabel(t, QStringLiteral("CNTUSAGE"), QStringLiteral("Count Usage"), true);
    SetFieldLabel(t, QStringLiteral("NOTES"), QString(), false);
    SetFieldLabel(t, QStringLiteral("UPDATED"), QString(), false);
    return table;
}

Result<std::unique_ptr<engine::Table>> TdmSets::NewSetSongsTable()
{
    // The key and link columns are hidden; every other column keeps the state it was opened with.
    auto table = openTable(QStringLiteral("KLSetSng"), QStringLiteral("SETSNGID"));
    if (table)
        hideColumns(**table, { "SETSNGID", "SETID", "LISTPOS", "SONGID" });
    return table;
}

Result<std::unique_ptr<engine::Table>> TdmSets::NewSetMembersTable()
{
    auto table = openTable(QStringLiteral("KLSetMem"), QStringLiteral("SETMEMID"));
    // As for items: SETMEMID, SETID, LISTPOS and MEMBERID are hidden.
    if (table)
        hideColumns(**table, { "SETMEMID", "SETID", "LISTPOS", "MEMBERID" });
    return table;
}

void TdmSets::AddLeaderLookup(engine::Table &sets)
{
    // LEADER is a 50-character text column filled by matching LEADERID against KLMember.MEMBERID
    // and reading FULLNAME.
    sets.addLookupField(QStringLiteral("LEADER"), engine::ColumnType::VarChar, 50, QStringLiteral("LEADERID"),
        engine::LookupSource {
            QStringLiteral("KLMember"), QStringLiteral("MEMBERID"), QStringLiteral("FULLNAME") });
}

void TdmSets::AddSetLookups(engine::Table &t)
{
    // Every lookup here matches the row's SETID against KLSets.SETID and reads the given
    // expression from that set's row.
    auto fromSet = [](const QString &expression) {
        return engine::LookupSource { QStringLiteral("KLSets"), QStringLiteral("SETID"), expression };
    };
    // The leader's name goes through the set's LEADERID, as AddLeaderLookup
    // finds it; the subquery reads the KLSets row the lookup is on.
    const QString leaderName
        = QStringLiteral("(SELECT M.FULLNAME FROM KLMember M WHERE M.MEMBERID = KLSets.LEADERID)");
    t.addLookupField(QStringLiteral("LEADER"), engine::ColumnType::VarChar, 50, QStringLiteral("SETID"),
        fromSet(leaderName));
    t.addLookupField(QStringLiteral("DESCR"), engine::ColumnType::VarChar, 50, QStringLiteral("SETID"),
        fromSet(QStringLiteral("DESCR")));
    // SETDATE is typed Date, so it is given size 0 instead of a text length.
    t.addLookupField(QStringLiteral("SETDATE"), engine::ColumnType::Date, 0, QStringLiteral("SETID"),
        fromSet(QStringLiteral("SETDATE")));
}
