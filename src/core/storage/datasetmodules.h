#pragma once

#include "core/storage/chordtables.h"
#include "core/storage/settables.h"
#include "core/storage/songtables.h"
#include "core/storage/teamtables.h"

#include <memory>

// The table modules of the open dataset; empty while none is open.
struct DatasetModules
{
    std::unique_ptr<TdmChords> chords;
    std::unique_ptr<TdmSongs> songs;
    std::unique_ptr<TdmSets> sets;
    std::unique_ptr<TdmTeam> team;
};

DatasetModules &datasetModules();
TdmSongs *dmSongs();
TdmSets *dmSets();
TdmTeam *dmTeam();
TdmChords *dmChords();

// The saved-filters module, alive for the whole run.
TdmFilters *filtersModule();
Status CreateFiltersModule();
void FreeFiltersModule();

// Fills the dataset opening's steps with the table modules, the upgrades,
// the renumbering and the Sample dataset's contents.
void InstallDatasetModules();

// A table object of the open dataset by table name ("KLSongs", ...), with
// every rule of its module; the identifier column is given back too.
struct NamedTable
{
    std::unique_ptr<engine::Table> table;
    QString idColumn;
};
Result<NamedTable> NewTableByName(const QString &tableName);
