#pragma once

#include "engine/result.h"

#include <QHash>
#include <QList>
#include <QString>

namespace engine {
class Database;
}

// Reading the people tables for the windows, klcli and the tests alike;
// an engine error comes back with the engine's text.

// A member or a worship team by identifier and the name lists show.
struct NamedId
{
    qint64 id = 0;
    QString name;

    bool operator==(const NamedId &) const = default;
};

// MEMBERID and FULLNAME of the active members, ordered by full name.
Result<QList<NamedId>> ActiveMembers(engine::Database &db);
// FULLNAME of every member by MEMBERID, active or not.
Result<QHash<qint64, QString>> MemberNames(engine::Database &db);
// TEAMID and TEAMNAME of every worship team, ordered by name.
Result<QList<NamedId>> TeamsByName(engine::Database &db);
