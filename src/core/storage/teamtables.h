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

    // "Last, First", or the first name alone when there is no last name.
    static QString FullName(const QString &lastName, const QString &firstName);
};
