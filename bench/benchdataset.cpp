#include "benchdataset.h"

#include "core/shell/appglobals.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

BenchDataset::BenchDataset()
{
    InitProgramValues(QCoreApplication::applicationDirPath());
    AppGlobals &g = appGlobals();
    g.appDataFolder = m_dir.path() + QStringLiteral("/appdata/");
    g.settingsPath = g.appDataFolder + QStringLiteral("KL.INI");
    QDir().mkpath(g.appDataFolder);
    g.currentDataset = m_dir.path() + QStringLiteral("/dataset");
    QDir().mkpath(g.currentDataset);
    datasetSteps() = DatasetSteps();
    InstallDatasetModules();
    (void)CreateFiltersModule();
    const Status opened = OpenDataset();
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
