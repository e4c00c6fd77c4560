// Filter conditions from outside: the text form klcli export-csv --filter
// reads and the stored form of a saved filter. Every condition read is turned
// into the engine's filter expression and set on a songs table of a real
// dataset, so an expression the engine cannot run is caught, not just one
// that crashes.

#include "fuzzsupport.h"

#include "core/exchange/songexport.h"
#include "core/framework/filtercondition.h"
#include "core/shell/appglobals.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "core/storage/songtables.h"
#include "engine/table.h"

#include <memory>

namespace {

struct SongsFixture
{
    std::unique_ptr<engine::Table> songs;
    QList<FilterField> fields;
};

SongsFixture *fixture = nullptr;

// Starts the core as klcli does, in a private home, and opens a new dataset.
void openDataset()
{
    const QString root = fuzz::privateFolder();
    for (const char *sub : { "home", "data", "config", "dataset" })
        QDir(root).mkpath(QLatin1String(sub));
    qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    InitProgramValues(QCoreApplication::applicationDirPath());
    InitFolders(QStringLiteral("Cantora"), QStringLiteral("KL.INI"));
    LoadSettings();
    new TdmDatabase(QCoreApplication::instance());
    InstallDatasetModules();
    appGlobals().currentDataset = root + QStringLiteral("/dataset");
    if (Status s = OpenDataset(); !s.ok())
        fuzz::fail("the dataset did not open", s.message());
    auto songs = dmSongs()->NewSongsTable();
    if (!songs)
        fuzz::fail("no songs table", songs.message());
    fixture = new SongsFixture;
    fixture->fields = SongFilterFields(**songs);
    fixture->songs = std::move(*songs);
}

void check(const FilterCondition &condition)
{
    (void)condition.describe();
    // A saved filter reads back as the condition that was saved.
    auto stored = FilterCondition::fromJson(condition.toJson());
    if (!stored || *stored != condition)
        fuzz::fail("a saved filter reads back differently", QString::fromUtf8(condition.toJson()));

    auto expression = condition.toExpression(fixture->fields);
    if (!expression)
        return;
    if (Status s = fixture->songs->setFilter(*expression); !s.ok())
        fuzz::fail("the engine refused a filter expression built from a condition",
            *expression + QLatin1Char('\n') + s.message());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    fuzz::startApplication(*argv);
    openDataset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    auto typed = FilterConditionFromText(QString::fromUtf8(input), fixture->fields);
    if (typed)
        check(*typed);
    auto stored = FilterCondition::fromJson(input);
    if (stored)
        check(*stored);
    return 0;
}
