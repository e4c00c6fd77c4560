#pragma once

#include "core/storage/tablemodule.h"

// The people tables: KLMember, KLTeam (worship teams) and KLTemMem
// (team memberships).
class TdmTeam : public TableModule
{
    Q_OBJECT

public:
    explicit TdmTeam(TdmDatabase *database, QObject *parent = nullptr);

    Status initialize();

    Result<std::unique_ptr<engine::Table>> NewMembersTable();
    Result<std::unique_ptr<engine::Table>> NewTeamsTable();
    Result<std::unique_ptr<engine::Table>> NewTeamMembersTable();
    // Removes every membership row of teamId in one statement, writing no
    // journal rows: for the Worship Team Manager after a team's deletion,
    // whose cascade has journaled the rows it removed. Gives the rows removed.
    Result<qint64> DeleteTeamMemberships(qint64 teamId);

    // "Last, First", or the first name alone when there is no last name.
    static QString FullName(const QString &lastName, const QString &firstName);
};
