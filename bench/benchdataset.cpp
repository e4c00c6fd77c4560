/*
 * Points the program's global folders into a benchmark root, installs the dataset modules and
 * opens the dataset there. The destructor closes the dataset only when it opened, but frees the
 * filters module in every case.
 */
#include "benchdataset.h"

#include "core/shell/appglobals.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

BenchDataset::BenchDataset()
    : m_root(m_dir.path())
{
    open();
}

BenchDataset::BenchDataset(const QString &root)
    : m_dir(QDir::tempPath() + QStringLiteral("/klbench-unused-XXXXXX"))
    , m_root(root)
{
    open();
}

void BenchDataset::open()
{
    InitProgramValues(QCoreApplication::applicationDirPath());
    AppGlobals &g = appGlobals();
    g.appDataFolder = m_root + QStringLiteral("/appdata/");
    g.settingsPath = g.appDataFolder + QStringLiteral("KL.INI");
    QDir().mkpath(g.appDataFolder);
    g.currentDataset = m_root + QStringLiteral("/dataset");
    QDir().mkpath(g.currentDataset);
    // Puts the dataset steps back to a default-constructed value before the modules are installed
    // and the dataset opens.
    datasetSteps() = DatasetSteps();
    InstallDatasetModules();
    (void)CreateFiltersModule();
    const Status opened = OpenDataset();
    // Opening counts only when the status is ok and the songs module exists afterwards.
    m_open = opened.ok() && dmSongs();
    if (!m_open)
        std::printf("  opening the dataset failed: %s\n", qPrintable(opened.message()));
}

BenchDataset::~BenchDataset()
{
    if (m_open)
        CloseDataset();
    FreeFiltersModule();
}
