#include "core/teams/recipients.h"

#include "core/storage/databasemodule.h"

QString RecipientLine(const QString &firstName, const QString &lastName, const QString &email)
{
    return QStringLiteral("%1 %2 <%3>").arg(firstName, lastName, email);
}

QStringList memberRecipients(const QString &firstName, const QString &lastName, const QString &email)
{
    if (email.trimmed().isEmpty())
        return {};
    return { RecipientLine(firstName, lastName, email) };
}

Result<QStringList> teamRecipients(qint64 teamId)
{
    TdmDatabase *dm = TdmDatabase::instance();
    if (!dm || !dm->IsConnected())
        return Error(Error::Code::Engine, QStringLiteral("No dataset connection"));
    // The team's number is bound, never pasted into the statement.
    auto query = dm->CreateQuery(
        QStringLiteral("SELECT Email, FName, LName, FullName FROM KLTemMem TM LEFT JOIN KLMember M ON "
                       "(M.MEMBERID = TM.MEMBERID) "
                       "WHERE (TM.TeamID = :TeamID) AND (Email IS NOT NULL) ORDER BY FULLNAME"));
    query->setParam(QStringLiteral("TeamID"), teamId);
    if (Status s = query->open(); !s.ok())
        return s.error();
    QStringList lines;
    for (query->first(); !query->eof(); query->next())
        lines += memberRecipients(query->value(QStringLiteral("FName")).toString(),
            query->value(QStringLiteral("LName")).toString(),
            query->value(QStringLiteral("Email")).toString());
    return lines;
}
