/*
 * Reads member and team lists through engine::Database::query, each function running one statement
 * and copying its rows into plain lists or a hash; an engine error is passed back unchanged.
 */
#include "core/teams/teamqueries.h"

#include "engine/database.h"

Result<QList<NamedId>> ActiveMembers(engine::Database &db)
{
    auto active = db.query(QStringLiteral("select * from KLMember where Active=true order by FullName"));
    if (!active)
        return active.error();
    QList<NamedId> members;
    // Columns are found by name without regard to case (QueryResult::value compares that way); a
    // missing column would give id 0 and an empty name.
    for (int i = 0; i < active->size(); ++i)
        members.append({ active->value(i, QStringLiteral("MEMBERID")).toLongLong(),
            active->value(i, QStringLiteral("FULLNAME")).toString() });
    return members;
}

Result<QHash<qint64, QString>> MemberNames(engine::Database &db)
{
    auto all = db.query(QStringLiteral("SELECT MEMBERID, FULLNAME FROM KLMember"));
    if (!all)
        return all.error();
    QHash<qint64, QString> names;
    // Columns are taken by position here, 0 being MEMBERID and 1 FULLNAME as the SELECT lists
    // them. A duplicate MEMBERID keeps the name of the last such row.
    for (const QVariantList &row : std::as_const(all->rows))
        names.insert(row.value(0).toLongLong(), row.value(1).toString());
    return names;
}

Result<QList<NamedId>> TeamsByName(engine::Database &db)
{
    auto teams = db.query(QStringLiteral("SELECT * FROM KLTeam ORDER BY TEAMNAME"));
    if (!teams)
        return teams.error();
    QList<NamedId> list;
    for (int i = 0; i < teams->size(); ++i)
        list.append({ teams->value(i, QStringLiteral("TEAMID")).toLongLong(),
            teams->value(i, QStringLiteral("TEAMNAME")).toString() });
    return list;
}
