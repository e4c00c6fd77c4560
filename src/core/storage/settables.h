#pragma once

#include "core/storage/tablemodule.h"

// The set tables KLSets, KLSetSng (items) and KLSetMem (members).
class TdmSets : public TableModule
{
    Q_OBJECT

public:
    explicit TdmSets(TdmDatabase *database, QObject *parent = nullptr);

    Status initialize();

    Result<std::unique_ptr<engine::Table>> NewSetsTable();
    Result<std::unique_ptr<engine::Table>> NewSetSongsTable();
    Result<std::unique_ptr<engine::Table>> NewSetMembersTable();
    // LEADER: the FULLNAME of the member whose MEMBERID is the set's LEADERID.
    void AddLeaderLookup(engine::Table &sets);
    // LEADER, DESCR and SETDATE of the item's or member's set.
    void AddSetLookups(engine::Table &itemsOrMembers);

private:
    Status upgradeSets();
    Status upgradeSetSongs();
    Status upgradeSetMembers();
    // Gives idColumn the numbers 1, 2, 3 ... in the order of SETID, LISTPOS.
    Status numberInListOrder(const QString &table, const QString &idColumn);
};
