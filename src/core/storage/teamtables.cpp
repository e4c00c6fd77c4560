/*
 * Creates, upgrades and opens the people tables. initialize runs one creation script per table
 * (the table, then its indexes) only when that table is absent, then patches older layouts of
 * KLMember and KLTeam that it recognises from their definitions. The New*Table methods open table
 * objects through openTable, add per-table rules (the derived full name, the active default, the
 * membership cascade for teams) and set each column's label and visibility with SetFieldLabel.
 */
#include "core/storage/teamtables.h"

namespace {

const QStringList kCreateMembers = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "KLMember" (
  "MEMBERID" INTEGER, "LNAME" VARCHAR(30), "FNAME" VARCHAR(10), "FULLNAME" VARCHAR(50),
  "ADDRESS1" VARCHAR(30), "ADDRESS2" VARCHAR(30), "CITY" VARCHAR(20), "STATE" VARCHAR(20), "ZIPCODE" VARCHAR(10),
  "PHONE1" VARCHAR(20), "PHONE2" VARCHAR(20), "EMAIL" VARCHAR(50), "PRIROLE" VARCHAR(20), "SECROLE" VARCHAR(20),
  "ACTIVE" BOOLEAN, "CHURCH" VARCHAR(30), "BIRTHDATE" DATE, "NOTES" MEMO, "UPDATED" TIMESTAMP,
PRIMARY KEY ("MEMBERID") COMPRESS NONE)
INDEX PAGE SIZE 4096 BLOB BLOCK SIZE 512 USER MAJOR VERSION 1 USER MINOR VERSION 1;)"),
    QStringLiteral(
        R"(CREATE NOCASE INDEX IF NOT EXISTS "NAME" ON "KLMember" ("LNAME","FNAME") COMPRESS FULL;)"),
    QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "BIRTHDATE" ON "KLMember" ("BIRTHDATE") COMPRESS DUPBYTE;)"),
    QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "UPDATED" ON "KLMember" ("UPDATED") COMPRESS DUPBYTE;)"),
};

// Kept apart so initialize can add the same indexes to an older KLTeam that has none; kCreateTeams
// appends them after its table statement.
const QStringList kTeamIndexes = {
    QStringLiteral(R"(CREATE NOCASE INDEX IF NOT EXISTS "TEAMNAME" ON "KLTeam" ("TEAMNAME") COMPRESS FULL;)"),
    QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "UPDATED" ON "KLTeam" ("UPDATED") COMPRESS DUPBYTE;)"),
};

const QStringList kCreateTeams = QStringList {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "KLTeam" (
  "TEAMID" INTEGER, "TEAMNAME" VARCHAR(50), "NOTES" MEMO, "UPDATED" TIMESTAMP,
PRIMARY KEY ("TEAMID") COMPRESS NONE)
INDEX PAGE SIZE 4096 BLOB BLOCK SIZE 512 USER MAJOR VERSION 1 USER MINOR VERSION 1;)"),
} + kTeamIndexes;

const QStringList kCreateTeamMembers = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "KLTemMem" (
  "TEAMMEMID" INTEGER, "TEAMID" INTEGER, "MEMBERID" INTEGER, "UPDATED" TIMESTAMP,
PRIMARY KEY ("TEAMMEMID") COMPRESS NONE)
INDEX PAGE SIZE 4096 BLOB BLOCK SIZE 512 USER MAJOR VERSION 1 USER MINOR VERSION 1;)"),
    QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "TEAMID" ON "KLTemMem" ("TEAMID") COMPRESS DUPBYTE;)"),
    QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "MEMBERID" ON "KLTemMem" ("MEMBERID") COMPRESS DUPBYTE;)"),
    QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "UPDATED" ON "KLTemMem" ("UPDATED") COMPRESS DUPBYTE;)"),
};

// One column's display setting; in the list below an empty label always goes with a hidden column.
struct Label
{
    const char *column;
    const char *label;
    bool visible;
};

const Label kMemberLabels[] = {
    { "MEMBERID", "", false },
    { "LNAME", "Last Name", true },
    { "FNAME", "First Name", true },
    { "FULLNAME", "Full Name", true },
    { "ADDRESS1", "Address 1", true },
    { "ADDRESS2", "Address 2", true },
    { "CITY", "City", true },
    { "STATE", "State/Province", true },
    { "ZIPCODE", "Postal Code", true },
    { "PHONE1", "Phone 1", true },
    { "PHONE2", "Phone 2", true },
    { "EMAIL", "Email", true },
    { "PRIROLE", "Primary Role", true },
    { "SECROLE", "Second Role", true },
    { "ACTIVE", "Active", true },
    { "CHURCH", "Church", true },
    { "BIRTHDATE", "Birth Date", true },
    { "NOTES", "", false },
    { "UPDATED", "", false },
};

} // namespace

TdmTeam::TdmTeam(TdmDatabase *database, QObject *parent)
    : TableModule(database, parent)
{
}

// Lee and Ann give "Lee, Ann"; an empty last name with Ann gives "Ann"; last name Lee with an
// empty first name gives "Lee, ".
QString TdmTeam::FullName(const QString &lastName, const QString &firstName)
{
    return lastName.isEmpty() ? firstName : lastName + QStringLiteral(", ") + firstName;
}

Status TdmTeam::initialize()
{
    KL_TRY(createTableIfMissing(QStringLiteral("KLMember"), kCreateMembers));
    auto members = definition(QStringLiteral("KLMember"));
    if (!members)
        return members.status();
    // A 30-character EMAIL column marks an older layout: it is widened to 50 and the table's user
    // version set to 1.0. Any other size, or no EMAIL column at all, is left alone.
    const engine::ColumnDef *email = members->column(QStringLiteral("EMAIL"));
    if (email && email->size == 30)
        KL_TRY(database()->RunSQLList(QString(),
            { QStringLiteral("ALTER TABLE KLMember REDEFINE EMAIL VARCHAR(50)"),
                QStringLiteral("  USER MAJOR VERSION 1 USER MINOR VERSION 0 NOBACKUP") }));

    KL_TRY(createTableIfMissing(QStringLiteral("KLTeam"), kCreateTeams));
    auto teams = definition(QStringLiteral("KLTeam"));
    if (!teams)
        return teams.status();
    // A KLTeam with a primary key but no other index is an older layout: its user version is set
    // to 1.0, it gets the TEAMNAME index, and it gets the UPDATED index only when that column
    // exists.
    if (teams->hasPrimary && teams->indexes.isEmpty()) {
        QStringList script
            = { QStringLiteral("ALTER TABLE KLTeam USER MAJOR VERSION 1 USER MINOR VERSION 0 NOBACKUP;"),
                  kTeamIndexes[0] };
        if (teams->column(QStringLiteral("UPDATED")))
            script.append(kTeamIndexes[1]);
        KL_TRY(database()->RunSQLList(QString(), script));
    }
    // KLTemMem has no upgrade step: it is only created when missing.
    return createTableIfMissing(QStringLiteral("KLTemMem"), kCreateTeamMembers);
}

Result<std::unique_ptr<engine::Table>> TdmTeam::NewMembersTable()
{
    // The hook runs before each post, ahead of the identifier and stamp rule, so FULLNAME is
    // rebuilt from LNAME and FNAME on every save and any typed value is replaced.
    auto table = openTable(QStringLiteral("KLMember"), QStringLiteral("MEMBERID"), {}, [](engine::Table &m) {
        return m.setValue(QStringLiteral("FULLNAME"),
            FullName(m.fieldByName(QStringLiteral("LNAME"))->asString(),
                m.fieldByName(QStringLiteral("FNAME"))->asString()));
    });
    if (!table)
        return table;
    (*table)->addOnNewRecord([](engine::Table &m) { return m.setValue(QStringLiteral("ACTIVE"), true); });
    // Every member column gets a label; MEMBERID, NOTES and UPDATED are hidden.
    for (const Label &l : kMemberLabels)
        SetFieldLabel(**table, QLatin1String(l.column), QString::fromUtf8(l.label), l.visible);
    return table;
}

Result<std::unique_ptr<engine::Table>> TdmTeam::NewTeamsTable()
{
    // On a team's deletion its KLTemMem rows go too: with journaling each is listed by TeamMemID,
    // deleted and journaled; without, one DELETE by TeamID removes them all.
    auto table = openTable(QStringLiteral("KLTeam"), QStringLiteral("TEAMID"), [this](qint64 teamId) {
        return cascadeDelete(QStringLiteral("SELECT TeamMemID FROM KLTemMem WHERE TeamID=%1").arg(teamId),
            QStringLiteral("DELETE FROM KLTemMem WHERE TeamMemID=%1"), QStringLiteral("KLTemMem"),
            QStringLiteral("DELETE FROM KLTemMem WHERE TeamID=%1").arg(teamId));
    });
    if (!table)
        return table;
    SetFieldLabel(**table, QStringLiteral("TEAMID"), QString(), false);
    SetFieldLabel(**table, QStringLiteral("TEAMNAME"), QStringLiteral("Team Name"), true);
    SetFieldLabel(**table, QStringLiteral("NOTES"), QString(), false);
    SetFieldLabel(**table, QStringLiteral("UPDATED"), QString(), false);
    return table;
}

Result<std::unique_ptr<engine::Table>> TdmTeam::NewTeamMembersTable()
{
    auto table = openTable(QStringLiteral("KLTemMem"), QStringLiteral("TEAMMEMID"));
    if (!table)
        return table;
    // Membership rows hold only identifiers, so all three are hidden; UPDATED gets no label here.
    for (const char *c : { "TEAMMEMID", "TEAMID", "MEMBERID" })
        SetFieldLabel(**table, QLatin1String(c), QString(), false);
    return table;
}

Result<qint64> TdmTeam::DeleteTeamMemberships(qint64 teamId)
{
    // The team id goes in as a bound parameter rather than into the statement text.
    auto query = database()->CreateQuery(QStringLiteral("DELETE from KLTemMem WHERE TEAMID = :TeamID"));
    query->setParam(QStringLiteral("TeamID"), teamId);
    return query->execSQL();
}
