/*
 * Builds the e-mail window's recipient lines and pick lists from the member and team tables over
 * the shared dataset connection. QueryRecipientLines and QueryChoices each run one statement and
 * turn its rows into lines or choices. Every line goes through RecipientLine, so all of them share
 * the "First Last <address>" form. A member whose address is only blanks gives no line. Both
 * helpers refuse with an engine error when no connection is open.
 */
#include "core/teams/recipients.h"

#include "core/storage/databasemodule.h"

QString RecipientLine(const QString &firstName, const QString &lastName, const QString &email)
{
    // A first name F, a last name L and an address x@y give "F L <x@y>"; an empty first or last
    // name leaves a leading or doubled space, since each slot is filled unchanged.
    return QStringLiteral("%1 %2 <%3>").arg(firstName, lastName, email);
}

QStringList memberRecipients(const QString &firstName, const QString &lastName, const QString &email)
{
    // Only a trimmed copy is tested; the line itself keeps the address as stored, surrounding
    // spaces included.
    if (email.trimmed().isEmpty())
        return {};
    return { RecipientLine(firstName, lastName, email) };
}

namespace {

// The recipient lines of a query with Email, FName and LName columns.
Result<QStringList> QueryRecipientLines(const QString &sql, qint64 teamId)
{
    TdmDatabase *dm = TdmDatabase::instance();
    if (!dm || !dm->IsConnected())
        return Error(Error::Code::Engine, QStringLiteral("No dataset connection"));
    // The team's number is bound, never pasted into the statement.
    auto query = dm->CreateQuery(sql);
    query->setParam(QStringLiteral("TeamID"), teamId);
    if (Status s = query->open(); !s.ok())
        return s.error();
    QStringList lines;
    // Rows come in the statement's ORDER BY. A row whose Email is only blanks adds nothing, so the
    // list can be shorter than the row count.
    for (query->first(); !query->eof(); query->next())
        lines += memberRecipients(query->value(QStringLiteral("FName")).toString(),
            query->value(QStringLiteral("LName")).toString(),
            query->value(QStringLiteral("Email")).toString());
    return lines;
}

} // namespace

Result<QStringList> teamRecipients(qint64 teamId)
{
    // The LEFT JOIN keeps a membership whose member row is gone, but its Email is then NULL, and
    // the IS NOT NULL condition drops it.
    return QueryRecipientLines(
        QStringLiteral("SELECT Email, FName, LName, FullName FROM KLTemMem TM LEFT JOIN KLMember M ON "
                       "(M.MEMBERID = TM.MEMBERID) "
                       "WHERE (TM.TeamID = :TeamID) AND (Email IS NOT NULL) ORDER BY FULLNAME"),
        teamId);
}

Result<QStringList> TeamRecipientLinesByName(qint64 teamId)
{
    // Here an empty Email is excluded by <> ''. A NULL Email also fails that comparison, so such a
    // row is left out too.
    return QueryRecipientLines(
        QStringLiteral(
            "SELECT P.Email,P.FName,P.LName,P.MemberID FROM KLTemMem AS TM LEFT OUTER JOIN KLMember AS P ON "
            "(P.MEMBERID = TM.MEMBERID) WHERE (TM.TEAMID = :TeamID) AND (P.EMAIL <> '') "
            "ORDER BY P.LNAME,P.FNAME"),
        teamId);
}

namespace {

Result<QList<RecipientChoice>> QueryChoices(
    const QString &sql, const QString &idColumn, const QString &captionColumn)
{
    TdmDatabase *dm = TdmDatabase::instance();
    if (!dm || !dm->IsConnected())
        return Error(Error::Code::Engine, QStringLiteral("No dataset connection"));
    auto query = dm->CreateQuery(sql);
    if (Status s = query->open(); !s.ok())
        return s.error();
    QList<RecipientChoice> choices;
    // Only the member look-up passes "MemberID" as its identifier column, and only its statement
    // selects FNAME, LNAME and Email, so team choices keep an empty line.
    const bool members = idColumn == QLatin1String("MemberID");
    for (query->first(); !query->eof(); query->next()) {
        RecipientChoice choice;
        choice.id = query->value(idColumn).toLongLong();
        choice.caption = query->value(captionColumn).toString();
        if (members)
            choice.line = RecipientLine(query->value(QStringLiteral("FNAME")).toString(),
                query->value(QStringLiteral("LNAME")).toString(),
                query->value(QStringLiteral("Email")).toString());
        choices << choice;
    }
    return choices;
}

} // namespace

Result<QList<RecipientChoice>> RecipientMemberChoices()
{
    return QueryChoices(
        QStringLiteral("SELECT MemberID, FullName, Email, FNAME, LNAME FROM KLMember WHERE (Email <> '') "
                       "ORDER BY FullName"),
        QStringLiteral("MemberID"), QStringLiteral("FullName"));
}

Result<QList<RecipientChoice>> RecipientTeamChoices()
{
    return QueryChoices(QStringLiteral("SELECT TEAMID, TEAMNAME FROM KLTeam ORDER BY TEAMNAME"),
        QStringLiteral("TEAMID"), QStringLiteral("TEAMNAME"));
}
