/*
 * Sets up the program's globals, settings, dataset modules and filters for a test, and takes them
 * down again in roughly reverse order. The openNew variants create datasets in the test home and
 * post songs to them; the query helpers run on the connection m_dm holds. postRecord and postSong
 * add single records through a table's own rules.
 */
#include "support/datasetfixture.h"

#include "core/shell/appglobals.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "engine/database.h"
#include "engine/table.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

DatasetFixture::DatasetFixture(Program program)
{
    // Empty takes its program folder from the home's startCore(); Build uses the test binary's
    // folder and reads the settings itself.
    if (program == Program::Empty) {
        m_program = m_home.startCore();
    } else {
        m_program = QCoreApplication::applicationDirPath();
        InitProgramValues(m_program);
        InitFolders(QStringLiteral("Cantora"), QStringLiteral("KL.INI"));
        LoadSettings();
    }
    // Recording starts after the settings are read, as every test expects.
    m_recorder = std::make_unique<MessageRecorder>();
    // Reset both here and in the destructor, so steps left by an earlier test are never seen.
    datasetSteps() = DatasetSteps();
    m_dm = std::make_unique<TdmDatabase>();
    InstallDatasetModules();
    // A failure here fails the test whose init() builds the fixture.
    const Status filters = CreateFiltersModule();
    QVERIFY2(filters.ok(), qPrintable(filters.message()));
}

DatasetFixture::~DatasetFixture()
{
    // The dataset is closed first, then the filters module, the connection and the recorder go, in
    // roughly the reverse of how they were made.
    CloseDataset();
    FreeFiltersModule();
    m_dm.reset();
    m_recorder.reset();
    datasetSteps() = DatasetSteps();
}

Status DatasetFixture::openNew(const QString &name)
{
    appGlobals().currentDataset = m_home.newFolder(name);
    return OpenDataset();
}

QString DatasetFixture::openNew(const QString &name, const QList<FieldValues> &songs)
{
    // A failed open only warns; the songs are still attempted, so the test's own checks report the
    // problem.
    if (const Status s = openNew(name); !s.ok())
        qWarning() << s.message();
    auto table = dmSongs()->NewSongsTable();
    for (const FieldValues &song : songs) {
        (void)(*table)->append();
        for (const auto &[field, value] : song)
            (void)(*table)->setValue(QLatin1String(field), value);
        if (const Status p = (*table)->post(); !p.ok())
            qWarning() << p.message();
    }
    return appGlobals().currentDataset;
}

QString DatasetFixture::makeClosed(const QString &name, const QList<FieldValues> &songs)
{
    const QString folder = openNew(name, songs);
    CloseDataset();
    return folder;
}

Status DatasetFixture::runScriptFile(const QString &dataFile)
{
    QFile file(testDataDir() + QLatin1Char('/') + dataFile);
    if (!file.open(QIODevice::ReadOnly))
        return Error(Error::Code::File, file.errorString());
    return db()->runScript(QString::fromUtf8(file.readAll()));
}

QString DatasetFixture::openReportFixture(const QString &name)
{
    if (Status s = openNew(name); !s.ok())
        qWarning() << s.message();
    else if (Status loaded = runScriptFile(QStringLiteral("reports/songfixture.sql")); !loaded.ok())
        qWarning() << loaded.message();
    return appGlobals().currentDataset;
}

engine::Database *DatasetFixture::db() const { return m_dm->connection(); }

QList<QVariantList> DatasetFixture::rows(const QString &sql) const { return db()->query(sql)->rows; }

// Needs a query that returns at least one row; the first cell is read as an int.
int DatasetFixture::count(const QString &sql) const { return rows(sql)[0][0].toInt(); }

int DatasetFixture::songCount() const { return count(QStringLiteral("SELECT COUNT(*) FROM KLSongs")); }

qint64 postRecord(engine::Table &t, const FieldValues &values, const char *idColumn)
{
    // A failed append or setValue gives 0 without a warning; only a refused post warns.
    if (!t.append().ok())
        return 0;
    for (const auto &[field, value] : values)
        if (!t.setValue(QLatin1String(field), value).ok())
            return 0;
    const Status s = t.post();
    if (!s.ok())
        qWarning() << s.message();
    // The id column is read after the post, so it holds the value the post assigned.
    return s.ok() ? t.fieldByName(QLatin1String(idColumn))->asInteger() : 0;
}

qint64 postSong(const FieldValues &values)
{
    auto songs = dmSongs()->NewSongsTable();
    return postRecord(**songs, values, "SONGID");
}
