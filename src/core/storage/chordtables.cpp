/*
 * Sets up two tables. TdmChords makes sure the dataset holds the chord diagram table KLChords: it
 * copies the table from the program folder when it is absent, applies the user-version upgrades,
 * and opens it with labels and a default fret. TdmFilters keeps saved filter blobs in its own
 * database in the application data folder. Each filter is keyed by the owner name with "DB"
 * appended, matched without regard to case, and the lowest FILTERID wins when several rows share a
 * key. Each initialize has to run before its table is opened or queried.
 */
#include "core/storage/chordtables.h"

#include "core/shell/appglobals.h"
#include "core/shell/filewrite.h"
#include "core/shell/helpers.h"

#include <QDir>
#include <QFile>

namespace {

// These lines are joined into one script and run only while KLChords has user minor version 0. The
// script adds the UPDATED timestamp column and raises the version to 1.1, so the upgrade is not
// repeated. It also replaces the Name index with indexes on CHORD and UPDATED.
const QStringList kChordsUpgrade10 = {
    QStringLiteral("DROP INDEX IF EXISTS KLChords.Name;"),
    QStringLiteral("ALTER TABLE KLChords"),
    QStringLiteral("  ADD UPDATED TIMESTAMP,"),
    QStringLiteral("  USER MAJOR VERSION 1 USER MINOR VERSION 1 NOBACKUP;"),
    QStringLiteral("CREATE INDEX CHORD ON KLChords(CHORD) COMPRESS FULL;"),
    QStringLiteral("CREATE INDEX UPDATED ON KLChords(UPDATED) COMPRESS DUPBYTE;"),
};

// Creates the filter table stamped with version 1.2, the version that initialize checks. Element
// 1, the case-insensitive DESC index, is also run on its own by the upgrade path.
const QStringList kCreateFilters = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "KLFilters" (
  "FILTERID" AUTOINC, "DESC" VARCHAR(40), "FILTER" VARCHAR(250) DESCRIPTION 'Filter', "DATA" BLOB,
PRIMARY KEY ("FILTERID") COMPRESS NONE)
INDEX PAGE SIZE 4096 BLOB BLOCK SIZE 512 USER MAJOR VERSION 1 USER MINOR VERSION 2;)"),
    QStringLiteral(R"(CREATE NOCASE INDEX IF NOT EXISTS "DESC" ON "KLFilters" ("DESC") COMPRESS FULL;)"),
};

} // namespace

TdmChords::TdmChords(TdmDatabase *database, QObject *parent)
    : TableModule(database, parent)
{
}

// Builds 36 names, six rows times six strings, with the string number varying fastest. Row 0
// string 1 gives "F0S1" first, and row 5 string 6 gives "F5S6" last.
QStringList TdmChords::diagramColumns()
{
    QStringList cols;
    for (int row = 0; row < 6; ++row)
        for (int string = 1; string <= 6; ++string)
            cols.append(QStringLiteral("F%1S%2").arg(row).arg(string));
    return cols;
}

Status TdmChords::initialize()
{
    // Only a dataset without KLChords gets the shipped copy, so an existing table is never
    // overwritten.
    if (!connection()->tableExists(QStringLiteral("KLChords"))) {
        // A single file format: the shipped table needs no format upgrade
        // before it is copied.
        const QString shipped = findFileNoCase(appGlobals().programFolder, QStringLiteral("KLChords.dat"));
        // A missing shipped file becomes a File error that names the expected path. It then takes
        // the same failure branch as a failed copy.
        Status s = shipped.isEmpty()
            ? Status(Error(Error::Code::File,
                QStringLiteral("The file %1 does not exist")
                    .arg(appGlobals().programFolder + QStringLiteral("KLChords.dat"))))
            : CopyFileReplacing(
                shipped, QDir(connection()->folder()).filePath(QStringLiteral("KLChords.dat")));
        // The engine is rescanned so that it sees the copied file. The table's presence is then
        // checked again, so a copy that cannot be opened is reported here instead of failing
        // later.
        if (s.ok())
            s = connection()->rescan();
        if (s.ok() && !connection()->tableExists(QStringLiteral("KLChords")))
            s = Error(Error::Code::File, QStringLiteral("The copied chord table cannot be opened"));
        // Every failure above is rewrapped with code Fatal. The inner message is kept after the
        // fixed text.
        if (!s.ok())
            return Error(Error::Code::Fatal,
                QStringLiteral("Fatal Error: Unable to copy chords table to dataset location\n")
                    + s.message());
    }
    auto def = definition(QStringLiteral("KLChords"));
    if (!def)
        return def.status();
    // After the upgrade the definition is read again, because the columns and the version stamp
    // have changed.
    if (def->userMinor == 0) {
        KL_TRY(database()->RunSQLList(QString(), kChordsUpgrade10));
        def = definition(QStringLiteral("KLChords"));
        if (!def)
            return def.status();
    }
    // When UID is still an auto-increment column, it is redefined as a plain integer, so UID keeps
    // the value that is posted into it.
    const engine::ColumnDef *uid = def->column(QStringLiteral("UID"));
    if (uid && uid->type == engine::ColumnType::AutoInc)
        KL_TRY(database()->RunSQLList(QString(),
            { QStringLiteral("ALTER TABLE KLChords"), QStringLiteral("  REDEFINE UID INTEGER, NOBACKUP;") }));
    return Status();
}

Result<std::unique_ptr<engine::Table>> TdmChords::NewChordsTable()
{
    // A failed open is returned unchanged. New records start with FRET set to 1 through the hook
    // added below.
    auto table = openTable(QStringLiteral("KLChords"), QStringLiteral("UID"));
    if (!table)
        return table;
    (*table)->addOnNewRecord([](engine::Table &t) { return t.setValue(QStringLiteral("FRET"), 1); });
    // UID, UPDATED and the 36 diagram columns are hidden; only CHORD and FRET are shown, each with
    // a label.
    SetFieldLabel(**table, QStringLiteral("UID"), QString(), false);
    SetFieldLabel(**table, QStringLiteral("CHORD"), QStringLiteral("Chord"), true);
    SetFieldLabel(**table, QStringLiteral("FRET"), QStringLiteral("Fret"), true);
    SetFieldLabel(**table, QStringLiteral("UPDATED"), QString(), false);
    for (const QString &c : diagramColumns())
        SetFieldLabel(**table, c, QString(), false);
    return table;
}

TdmFilters::TdmFilters(QObject *parent)
    : QObject(parent)
{
}

Status TdmFilters::initialize()
{
    const AppGlobals &g = appGlobals();
    // An old filter table in the program folder is moved only when the program folder and the
    // application data folder differ. When they are the same folder, the file is already in place
    // and stays.
    const QString old = findFileNoCase(g.programFolder, QStringLiteral("KLFilters.dat"));
    if (!old.isEmpty() && QDir(g.programFolder) != QDir(g.appDataFolder)) {
        // Saved filters already in the application data folder are newer
        // than any left in the program folder: they are never overwritten.
        if (findFileNoCase(g.appDataFolder, QStringLiteral("KLFilters.dat")).isEmpty())
            KL_TRY(CopyFileReplacing(old, g.appDataFolder + QStringLiteral("KLFilters.dat")));
        // The old file is removed whether or not a copy was needed, so the move happens once. A
        // failed copy returns before this line and keeps the old file.
        QFile::remove(old);
    }
    // The folder is created first because the database is opened on it, and a first run may not
    // have it yet.
    QDir().mkpath(g.appDataFolder);
    KL_TRY(m_db.open(g.appDataFolder));
    // A newly created table already carries version 1.2 and skips the upgrade below.
    if (!m_db.tableExists(QStringLiteral("KLFilters")))
        return m_db.runScript(kCreateFilters.join(QLatin1Char('\n')));
    auto def = m_db.tableDef(QStringLiteral("KLFilters"));
    if (!def)
        return def.status();
    // Versions 1.0 and 1.1 get the FILTER column at position 3 and a primary key on FILTERID, are
    // stamped 1.2, and get the DESC index again. All indexes are dropped first so that the
    // re-created ones cannot clash. Any other version is left as it is.
    if (def->userMajor == 1 && (def->userMinor == 0 || def->userMinor == 1)) {
        KL_TRY(m_db.dropAllIndexes(QStringLiteral("KLFilters")));
        return m_db.runScript(
            QStringLiteral(
                "ALTER TABLE KLFilters ADD IF NOT EXISTS \"FILTER\" VARCHAR(250) DESCRIPTION 'Filter' AT 3, "
                "ADD PRIMARY KEY (\"FILTERID\") COMPRESS NONE USER MAJOR VERSION 1 USER MINOR VERSION 2;\n")
            + kCreateFilters[1]);
    }
    return Status();
}

// Example: owner "Songs" looks up DESC "SongsDB", which also matches "songsdb", and only the row
// with the lowest FILTERID is read. A failed query and a missing row both give an empty array, so
// callers cannot tell them apart.
QByteArray TdmFilters::LoadFilter(const QString &owner)
{
    auto r = m_db.query(
        QStringLiteral(
            "SELECT DATA FROM KLFilters WHERE \"DESC\" = :Desc COLLATE NOCASE ORDER BY FILTERID TOP 1"),
        { { QStringLiteral("Desc"), owner + QStringLiteral("DB") } });
    if (!r || r->isEmpty())
        return QByteArray();
    return r->rows[0][0].toByteArray();
}

// Updates DATA in the lowest-FILTERID row for owner + "DB", or inserts a row when none exists.
// Other rows with the same key are left untouched. A failed lookup is returned without writing
// anything.
Status TdmFilters::SaveFilter(const QString &owner, const QByteArray &data)
{
    const QString key = owner + QStringLiteral("DB");
    auto found = m_db.query(
        QStringLiteral(
            "SELECT FILTERID FROM KLFilters WHERE \"DESC\" = :Desc COLLATE NOCASE ORDER BY FILTERID TOP 1"),
        { { QStringLiteral("Desc"), key } });
    if (!found)
        return found.status();
    if (!found->isEmpty())
        return m_db
            .exec(QStringLiteral("UPDATE KLFilters SET DATA = :Data WHERE FILTERID = :Id"),
                { { QStringLiteral("Data"), data }, { QStringLiteral("Id"), found->rows[0][0] } })
            .status();
    return m_db
        .exec(QStringLiteral("INSERT INTO KLFilters (\"DESC\", DATA) VALUES (:Desc, :Data)"),
            { { QStringLiteral("Desc"), key }, { QStringLiteral("Data"), data } })
        .status();
}
