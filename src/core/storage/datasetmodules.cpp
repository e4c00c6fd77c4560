/*
 * Keeps the open dataset's table modules and the saved-filters module, and hooks their creation
 * and release into the dataset opening steps. InstallDatasetModules fills DatasetSteps so that
 * opening builds chords, songs, sets and team over the one TdmDatabase connection, and closing
 * drops them again. The accessors hand out raw pointers, which are null while no dataset is open.
 * NewTableByName maps a table name to a fresh table object from the module that owns it, together
 * with its identifier column.
 */
#include "core/storage/datasetmodules.h"

#include "core/exchange/backuparchive.h"
#include "core/shell/appglobals.h"
#include "core/storage/dataset.h"
#include "core/storage/maintenance.h"
#include "core/storage/sampledataset.h"

#include <QDir>

namespace {

// The filters module has its own holder, apart from DatasetModules, so freeing the table modules
// at close leaves it alive.
std::unique_ptr<TdmFilters> &filtersHolder()
{
    static std::unique_ptr<TdmFilters> holder;
    return holder;
}

// Each module is made and initialized before the next one. When an initialize fails the function
// stops there: modules made so far stay in place and the later ones stay empty, for freeModules to
// clear.
Status createModules()
{
    TdmDatabase *dm = TdmDatabase::instance();
    DatasetModules &m = datasetModules();
    m.chords = std::make_unique<TdmChords>(dm);
    KL_TRY(m.chords->initialize());
    m.songs = std::make_unique<TdmSongs>(dm);
    KL_TRY(m.songs->initialize());
    m.sets = std::make_unique<TdmSets>(dm);
    KL_TRY(m.sets->initialize());
    m.team = std::make_unique<TdmTeam>(dm);
    return m.team->initialize();
}

// Each reset destroys a module and leaves its pointer null, which is how dmSongs and the others
// report that no dataset is open.
void freeModules()
{
    DatasetModules &m = datasetModules();
    m.chords.reset();
    m.songs.reset();
    m.sets.reset();
    m.team.reset();
}

} // namespace

DatasetModules &datasetModules()
{
    static DatasetModules modules;
    return modules;
}

TdmSongs *dmSongs() { return datasetModules().songs.get(); }
TdmSets *dmSets() { return datasetModules().sets.get(); }
TdmTeam *dmTeam() { return datasetModules().team.get(); }
TdmChords *dmChords() { return datasetModules().chords.get(); }

TdmFilters *filtersModule() { return filtersHolder().get(); }

// Any earlier filters module is destroyed first. The holder keeps the new module even when its
// initialize fails.
Status CreateFiltersModule()
{
    filtersHolder() = std::make_unique<TdmFilters>();
    return filtersHolder()->initialize();
}

void FreeFiltersModule() { filtersHolder().reset(); }

void InstallDatasetModules()
{
    DatasetSteps &steps = datasetSteps();
    steps.upgradeOldTableFiles = UpgradeOldTableFiles;
    steps.createTableModules = createModules;
    steps.freeTableModules = freeModules;
    steps.renumberZeroIDs = RenumberZeroIDs;
    InstallSilentBackup();
    // Only a dataset opened in the Sample folder is filled, from Sample.json in the program
    // folder. Any other newly created dataset stays empty and this step succeeds.
    steps.populateNewDataset = [] {
        if (QDir(appGlobals().currentDataset) != QDir(SampleDatasetFolder()))
            return Status();
        return LoadSampleDataset(appGlobals().programFolder + QStringLiteral("Sample.json"));
    };
}

// A null songs module is taken to mean no dataset is open. The name match ignores case: "klsetsng"
// finds KLSetSng and gives back "SETSNGID". A name not in the list gives NotFound, and a failure
// to make the table passes its error through.
Result<NamedTable> NewTableByName(const QString &tableName)
{
    struct Entry
    {
        const char *table;
        const char *id;
        std::function<Result<std::unique_ptr<engine::Table>>()> make;
    };
    const DatasetModules &m = datasetModules();
    if (!m.songs)
        return Error(Error::Code::Engine, QStringLiteral("No dataset is open"));
    const Entry entries[] = {
        { "KLSongs", "SONGID", [&] { return m.songs->NewSongsTable(); } },
        { "KLSngCrd", "UID", [&] { return m.songs->NewSongChordsTable(); } },
        { "KLSets", "SETID", [&] { return m.sets->NewSetsTable(); } },
        { "KLSetSng", "SETSNGID", [&] { return m.sets->NewSetSongsTable(); } },
        { "KLSetMem", "SETMEMID", [&] { return m.sets->NewSetMembersTable(); } },
        { "KLMember", "MEMBERID", [&] { return m.team->NewMembersTable(); } },
        { "KLTeam", "TEAMID", [&] { return m.team->NewTeamsTable(); } },
        { "KLTemMem", "TEAMMEMID", [&] { return m.team->NewTeamMembersTable(); } },
        { "KLChords", "UID", [&] { return m.chords->NewChordsTable(); } },
    };
    for (const Entry &e : entries) {
        if (tableName.compare(QLatin1String(e.table), Qt::CaseInsensitive) != 0)
            continue;
        auto t = e.make();
        if (!t)
            return t.error();
        return NamedTable { std::move(*t), QLatin1String(e.id) };
    }
    return Error(Error::Code::NotFound, QStringLiteral("Unknown table %1").arg(tableName));
}
