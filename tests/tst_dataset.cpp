/*
 * Tests the dataset layer inside the test process: opening, creating, closing and copying dataset
 * folders, and the version check in KLData.ini. It also tests record ids allocated by station and
 * the record hooks that stamp, journal and cascade. init builds a TestHome with a program folder
 * and a message recorder. It resets the dataset steps so that silentBackup only records its
 * archive and files, and cleanup resets the steps again so no replacement outlives its test. Each
 * test builds tables through TdmDatabase or engine::Database, calls free functions such as
 * OpenDataset, CloseDataset and SaveDatasetAs, and reads the outcome from appGlobals, settings and
 * the INI files written.
 */
#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Writes bytes to path and replaces any earlier content. A failed QVERIFY here returns only from
// this helper, and the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Journal table with the columns the record hooks write for each change: table name, record id,
// action and time.
const char *const kJournalCreate = R"(CREATE TABLE IF NOT EXISTS "KLJournal" (
  "ID" AUTOINC,
  "TABLETIME" TIMESTAMP,
  "TABLENAME" VARCHAR(20),
  "TABLEID" INTEGER,
  "TABLEACTION" SMALLINT,
PRIMARY KEY ("ID") COMPRESS NONE);)";

} // namespace

class TestDataset : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_program = m_home->startCore();
        m_recorder = std::make_unique<MessageRecorder>();
        m_backups.clear();
        // The steps are reset to their defaults before silentBackup is replaced, so only this one
        // step differs.
        datasetSteps() = DatasetSteps();
        // Records the call instead of archiving: m_backups collects each archive path, and
        // m_backupFiles keeps the last file list.
        datasetSteps().silentBackup
            = [this](const QString &archive, const QStringList &local, const QStringList &data) {
                  m_backups.append(archive);
                  m_backupFiles = local + data;
                  return Status();
              };
        m_dm = std::make_unique<TdmDatabase>();
    }
    void cleanup()
    {
        // The dataset is closed while the home folder still exists. The home folder is released
        // last.
        CloseDataset();
        m_dm.reset();
        m_recorder.reset();
        datasetSteps() = DatasetSteps();
        m_home.reset();
    }

    void nextRecordIdUsesStationRanges_data()
    {
        QTest::addColumn<int>("station");
        QTest::addColumn<QList<int>>("existing");
        QTest::addColumn<qint64>("expected");
        // Station 0 counts up from 1. Station 3 starts at its own base, 201326592, and ignores ids
        // outside its range such as 5. 201326600 lies inside that range, so the next id is
        // 201326601. Station 31 is refused.
        QTest::newRow("station 0, empty") << 0 << QList<int> {} << qint64(1);
        QTest::newRow("station 0, after 2") << 0 << QList<int> { 1, 2 } << qint64(3);
        QTest::newRow("station 3, empty") << 3 << QList<int> {} << qint64(201326592);
        QTest::newRow("station 3, others ignored") << 3 << QList<int> { 5, 201326600 } << qint64(201326601);
        QTest::newRow("station 31 refused") << 31 << QList<int> {} << qint64(-1);
    }
    void nextRecordIdUsesStationRanges()
    {
        QFETCH(int, station);
        QFETCH(QList<int>, existing);
        QFETCH(qint64, expected);
        openNewDataset();
        QVERIFY(m_dm->RunSQL(
                        QStringLiteral(
                            "CREATE TABLE KLSongs (SONGID INTEGER, UPDATED TIMESTAMP, PRIMARY KEY (SONGID))"))
                    .ok());
        for (int id : existing)
            QVERIFY(m_dm->RunSQL(QStringLiteral("INSERT INTO KLSongs (SONGID) VALUES (%1)").arg(id)).ok());
        // The station is set after the rows are inserted, just before NextRecordID reads it.
        settings().mysql.stationId = station;
        auto id = m_dm->NextRecordID(QStringLiteral("KLSongs"), QStringLiteral("SONGID"));
        // A negative expected value marks a refusal, whose message must name 31.
        if (expected < 0) {
            QVERIFY(!id.ok());
            QVERIFY(id.message().contains(QStringLiteral("31")));
        } else {
            QVERIFY2(id.ok(), qPrintable(id.message()));
            QCOMPARE(qint64(*id), expected);
        }
    }

    void recordHooksStampAndJournal_data()
    {
        QTest::addColumn<bool>("journal");
        QTest::newRow("journaling on") << true;
        QTest::newRow("journaling off") << false;
    }
    void recordHooksStampAndJournal()
    {
        QFETCH(bool, journal);
        openNewDataset();
        settings().mysql.journalChanges = journal;
        settings().mysql.stationId = 3;
        QVERIFY(m_dm->connection()->runScript(QString::fromLatin1(kJournalCreate)).ok());
        QVERIFY(m_dm->RunSQL(QStringLiteral("CREATE TABLE KLTeam (TEAMID INTEGER, TEAMNAME VARCHAR(50), "
                                            "UPDATED TIMESTAMP, PRIMARY KEY (TEAMID))"))
                    .ok());
        QVERIFY(m_dm->RunSQL(QStringLiteral("CREATE TABLE KLTemMem (TEAMMEMID INTEGER, TEAMID INTEGER, "
                                            "UPDATED TIMESTAMP, PRIMARY KEY (TEAMMEMID))"))
                    .ok());
        QList<qint64> cascaded;
        engine::Table teams(m_dm->connection(), QStringLiteral("KLTeam"));
        // The cascade callback receives the id of each record that is deleted.
        m_dm->AttachRecordHooks(teams, QStringLiteral("TEAMID"), [&](qint64 id) {
            cascaded << id;
            return Status();
        });
        QVERIFY(teams.open().ok());
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        // This append gives no TEAMID, so the hook assigns station 3's first id and stamps UPDATED
        // in UTC.
        QVERIFY(teams.append().ok());
        QVERIFY(teams.setValue(QStringLiteral("TEAMNAME"), QStringLiteral("Morning")).ok());
        QVERIFY(teams.post().ok());
        QCOMPARE(teams.fieldByName(QStringLiteral("TEAMID"))->asInteger(), 201326592);
        const QDateTime stamped = teams.fieldByName(QStringLiteral("UPDATED"))->asDateTime();
        // One second of slack on each side of the stamp.
        QVERIFY(stamped >= before && stamped <= QDateTime::currentDateTimeUtc().addSecs(1));
        QVERIFY(teams.edit().ok());
        QVERIFY(teams.setValue(QStringLiteral("TEAMNAME"), QStringLiteral("Evening")).ok());
        QVERIFY(teams.post().ok());
        QVERIFY(teams.append().ok());
        QVERIFY(teams.setValue(QStringLiteral("TEAMID"), 77).ok()); // arrives with an identifier
        QVERIFY(teams.post().ok());
        QCOMPARE(teams.fieldByName(QStringLiteral("TEAMID"))->asInteger(), 77);
        // Deleting the current record, 77, calls the cascade exactly once with that id.
        QVERIFY(teams.deleteRecord().ok());
        QCOMPARE(cascaded, QList<qint64> { 77 });

        auto rows = m_dm->connection()->query(
            QStringLiteral("SELECT TABLENAME, TABLEID, TABLEACTION, TABLETIME FROM KLJournal ORDER BY ID"));
        QVERIFY(rows.ok());
        if (!journal) {
            QCOMPARE(rows->size(), 0);
            return;
        }
        QCOMPARE(rows->size(), 4);
        // The four rows in order are the new record's insert and edit, then record 77's post and
        // delete. Record 77's post is journaled with action 1, as the edit was, and not with 0.
        const QList<QPair<qint64, int>> expected
            = { { 201326592, 0 }, { 201326592, 1 }, { 77, 1 }, { 77, 2 } };
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(rows->rows[i][0].toString(), QStringLiteral("KLTeam"));
            QCOMPARE(rows->rows[i][1].toLongLong(), expected[i].first);
            QCOMPARE(rows->rows[i][2].toInt(), expected[i].second);
        }
        // The first journal time must lie within two seconds of the UPDATED stamp.
        const QDateTime journaled = engine::parseTimestamp(rows->rows[0][3].toString());
        QVERIFY(qAbs(journaled.secsTo(stamped)) <= 2); // both UTC
    }

    void journalFailureFailsThePost()
    {
        openNewDataset();
        settings().mysql.journalChanges = true; // with a journal that refuses its row
        // This KLJournal holds only ID, so the hook's journal insert fails.
        QVERIFY(m_dm->RunSQL(QStringLiteral("CREATE TABLE KLJournal (ID AUTOINC, PRIMARY KEY (ID))")).ok());
        QVERIFY(
            m_dm->RunSQL(QStringLiteral(
                             "CREATE TABLE KLTeam (TEAMID INTEGER, UPDATED TIMESTAMP, PRIMARY KEY (TEAMID))"))
                .ok());
        engine::Table teams(m_dm->connection(), QStringLiteral("KLTeam"));
        m_dm->AttachRecordHooks(teams, QStringLiteral("TEAMID"));
        QVERIFY(teams.open().ok());
        QVERIFY(teams.append().ok());
        // The journal failure fails the post. The table stays in Insert state, and no record is
        // stored.
        QVERIFY(!teams.post().ok());
        QCOMPARE(teams.state(), engine::Table::State::Insert);
        QCOMPARE(teams.recordCount(), 0); // nothing of the record stays
    }

    void versionTestDecidesOpeningAndBackup_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("backup");
        // The program version is 4.6.2.1. A later first or second part refuses the dataset, and a
        // later third part opens it without a backup. Any older version shown opens after a
        // backup, and the same version opens without one.
        QTest::newRow("later minor") << "4.7.0.0" << false << false;
        QTest::newRow("later major") << "5.0.0.0" << false << false;
        QTest::newRow("later third") << "4.6.9.0" << true << false;
        QTest::newRow("older fourth") << "4.6.2.0" << true << true;
        QTest::newRow("same") << "4.6.2.1" << true << false;
        QTest::newRow("older major") << "3.9.0.0" << true << true;
    }
    void versionTestDecidesOpeningAndBackup()
    {
        QFETCH(QString, version);
        QFETCH(bool, opens);
        QFETCH(bool, backup);
        const QString folder
            = datasetWithSongs(QStringLiteral("[Data]\nProgramVer=%1\n").arg(version).toUtf8());
        // A dataset of a release before 4.1.0 would run the release script.
        writeFile(m_program + QStringLiteral("/KL403410.sql"), "SELECT 1");
        appGlobals().currentDataset = folder;
        const Status s = OpenDataset();
        QCOMPARE(s.ok(), opens);
        // silentBackup runs once for the backup rows and never for the others.
        QCOMPARE(m_backups.size(), backup ? 1 : 0);
        if (!opens) {
            QCOMPARE(m_recorder->messages.size(), 1);
            // The single message names the folder, the program version and the dataset version.
            QCOMPARE(m_recorder->messages[0],
                QStringLiteral("Unable to open dataset in %1\nIt appears this dataset was opened by a "
                               "later version of the program\nProgram version: 4.6.2.1 Dataset version: %2")
                    .arg(folder, version));
            // A refused dataset is neither left current nor connected.
            QVERIFY(appGlobals().currentDataset.isEmpty());
            QVERIFY(!m_dm->IsConnected());
            return;
        }
        // After opening, KLData.ini carries the program version and has Record0 set.
        IniFile ini;
        QVERIFY(ini.load(folder + QStringLiteral("/KLData.ini")).ok());
        QCOMPARE(
            ini.readString(QStringLiteral("Data"), QStringLiteral("ProgramVer")), QStringLiteral("4.6.2.1"));
        QVERIFY(ini.readBool(QStringLiteral("Data"), QStringLiteral("Record0"), false));
        if (backup) {
            // The archive is a KL…zip file in the dataset's Backups folder. Its file list includes
            // KLData.ini and the songs table file.
            QVERIFY(m_backups[0].startsWith(folder + QStringLiteral("/Backups/KL")));
            QVERIFY(m_backups[0].endsWith(QStringLiteral(".zip")));
            QVERIFY(QDir(folder + QStringLiteral("/Backups")).exists());
            QVERIFY(m_backupFiles.contains(folder + QStringLiteral("/KLData.ini")));
            QVERIFY(m_backupFiles.contains(folder + QStringLiteral("/KLSongs.dat")));
        }
    }

    void emptyFolderBecomesADataset()
    {
        openNewDataset();
        IniFile ini;
        QVERIFY(ini.load(appGlobals().currentDataset + QStringLiteral("/KLData.ini")).ok());
        QCOMPARE(
            ini.readString(QStringLiteral("Data"), QStringLiteral("ProgramVer")), QStringLiteral("4.6.2.1"));
        QCOMPARE(ini.readString(QStringLiteral("Data"), QStringLiteral("Record0")), QStringLiteral("1"));
        // A new dataset needs no backup and is marked renumbered. The program-wide settings file
        // also gets the version.
        QVERIFY(datasetState().renumbered);
        QVERIFY(m_backups.isEmpty());
        IniFile kl;
        QVERIFY(kl.load(appGlobals().settingsPath).ok());
        QCOMPARE(
            kl.readString(QStringLiteral("Data"), QStringLiteral("ProgramVer")), QStringLiteral("4.6.2.1"));
    }

    void refusesSongTableWithoutVersionFile()
    {
        // An empty version file means none is written, so the folder holds KLSongs without a
        // KLData.ini.
        const QString folder = datasetWithSongs(QByteArray());
        appGlobals().currentDataset = folder;
        QVERIFY(!OpenDataset().ok());
        QCOMPARE(m_recorder->messages.value(0),
            QStringLiteral("Unable to open dataset in %1\nThe file KLData.ini is missing or invalid\n"
                           "Program version: 4.6.2.1")
                .arg(folder));
    }

    void oldVersionKeyAndReleaseScript_data()
    {
        QTest::addColumn<QString>("versionFile");
        QTest::addColumn<bool>("runsScript");
        // An upper-case section with the older Version key is still read: 4.0.3 runs the script
        // and 4.1.0 does not.
        QTest::newRow("Version only, 4.0.3") << "[DATA]\nVersion=4.0.3.0\nRecord0=1\n" << true;
        QTest::newRow("4.1.0") << "[Data]\nProgramVer=4.1.0.0\nRecord0=1\n" << false;
    }
    void oldVersionKeyAndReleaseScript()
    {
        QFETCH(QString, versionFile);
        QFETCH(bool, runsScript);
        const QString folder = m_home->newFolder(QStringLiteral("old"));
        // The file name is upper case. Later checks make sure this same file is updated and that
        // no KLData.ini is added beside it.
        writeFile(folder + QStringLiteral("/KLDATA.INI"), versionFile.toUtf8());
        {
            // The scope ends this Database before OpenDataset opens the same folder.
            engine::Database db;
            QVERIFY(db.open(folder).ok());
            QVERIFY(
                db.exec(QStringLiteral("CREATE TABLE KLSongs (SONGID INTEGER, PRIMARY KEY (SONGID))")).ok());
        }
        // The script creates KLMarker, so its existence shows whether the script ran.
        writeFile(m_program + QStringLiteral("/KL403410.sql"),
            "CREATE TABLE KLMarker (ID INTEGER, PRIMARY KEY (ID));\nINSERT INTO KLMarker (ID) VALUES (1);\n");
        appGlobals().currentDataset = folder;
        const Status s = OpenDataset();
        QVERIFY2(s.ok(), qPrintable(s.message()));
        QCOMPARE(m_dm->connection()->tableExists(QStringLiteral("KLMarker")), runsScript);
        IniFile ini;
        QVERIFY(ini.load(folder + QStringLiteral("/KLDATA.INI")).ok()); // the same file, not a second one
        QCOMPARE(
            ini.readString(QStringLiteral("Data"), QStringLiteral("ProgramVer")), QStringLiteral("4.6.2.1"));
        // Exactly one INI file remains, whatever its case.
        QCOMPARE(QDir(folder).entryList({ QStringLiteral("*.ini"), QStringLiteral("*.INI") }).size(), 1);
    }

    void failingStepIsReportedAndStopsTheRest()
    {
        // Version 4.0.3 needs the release script, and the program folder has none here.
        const QString folder = datasetWithSongs("[Data]\nProgramVer=4.0.3.0\n");
        bool renumbered = false;
        // renumberZeroIDs is replaced only to detect whether any step after the failed script ran.
        datasetSteps().renumberZeroIDs = [&] {
            renumbered = true;
            return Status();
        };
        appGlobals().currentDataset = folder;
        const Status s = OpenDataset(); // no release script in the program folder
        QVERIFY(!s.ok());
        QVERIFY(m_recorder->messages.last().contains(QStringLiteral("KL403410.sql")));
        QVERIFY(!renumbered);
        QVERIFY(m_dm->IsConnected()); // open as far as it got
    }

    void closeWritesSettings()
    {
        openNewDataset();
        const QString folder = appGlobals().currentDataset;
        CloseDataset();
        QVERIFY(appGlobals().currentDataset.isEmpty());
        // Closing moves the folder to previousDataset and stores it as CurrentDataset in the
        // settings file.
        QCOMPARE(appGlobals().previousDataset, folder);
        IniFile kl;
        QVERIFY(kl.load(appGlobals().settingsPath).ok());
        QCOMPARE(kl.readString(QStringLiteral("General"), QStringLiteral("CurrentDataset")), folder);
    }

    void saveDatasetAsChecksAndCopies()
    {
        openNewDataset();
        QVERIFY(
            m_dm->RunSQL(QStringLiteral("CREATE TABLE KLSongs (SONGID INTEGER, PRIMARY KEY (SONGID))")).ok());
        QVERIFY(m_dm->RunSQL(QStringLiteral("INSERT INTO KLSongs (SONGID) VALUES (42)")).ok());
        const QString current = appGlobals().currentDataset;
        // Saving onto the current folder is refused with this message.
        QCOMPARE(SaveDatasetAs(current).message(),
            QStringLiteral("You cannot save the dataset to the same folder as the current dataset"));
        const QString taken = datasetWithSongs("[Data]\nProgramVer=4.6.2.1\n");
        // For a folder that already holds dataset files, the question is recorded and the save
        // ends as Cancelled.
        QCOMPARE(SaveDatasetAs(taken).error().code, Error::Code::Cancelled);
        QCOMPARE(m_recorder->messages.last(),
            QStringLiteral("There appears to be dataset files in the selected folder.\n"
                           "Are you sure you want to save here?"));
        const QString dest = m_home->path() + QStringLiteral("/copy/of/dataset");
        // A destination several levels deep is created. The copy becomes current and still holds
        // record 42, so the delete affects one row.
        QVERIFY(SaveDatasetAs(dest).ok());
        QCOMPARE(appGlobals().currentDataset, dest);
        QCOMPARE(m_dm->RunSQL(QStringLiteral("DELETE FROM KLSongs WHERE SONGID=42")).valueOr(0), 1);
        QVERIFY(QFile::exists(dest + QStringLiteral("/KLData.ini")));
    }

    void datasetCommandsCheckFolders()
    {
        QCOMPARE(OpenDatasetFolder(m_home->path() + QStringLiteral("/missing")).message(),
            QStringLiteral("Folder does not exist"));
        QCOMPARE(NewDataset(m_home->path() + QStringLiteral("/missing"), QStringLiteral("x")).message(),
            QStringLiteral("Root folder does not exist"));
        // The root may end in a slash. The new dataset folder is the root plus the name, with no
        // doubled slash.
        QVERIFY(NewDataset(m_home->path() + QLatin1Char('/'), QStringLiteral("Church")).ok());
        QCOMPARE(appGlobals().currentDataset, m_home->path() + QStringLiteral("/Church"));
        QVERIFY(QFile::exists(m_home->path() + QStringLiteral("/Church/KLData.ini")));
    }

    void fileListsFollowTheBackupOrder()
    {
        openNewDataset();
        const QString folder = appGlobals().currentDataset;
        for (const char *t : { "KLSongs", "KLChords", "KLSync", "KLSets" })
            QVERIFY(m_dm->RunSQL(QStringLiteral("CREATE TABLE %1 (ID INTEGER)").arg(QLatin1String(t))).ok());
        QStringList local, data;
        DatasetFileLists(local, data);
        // local holds only KL.INI from the app data folder. data starts with KLData.ini, followed
        // by one .dat file per table sorted by name: KLChords, KLSets, KLSongs, KLSync.
        QCOMPARE(local, QStringList { appGlobals().appDataFolder + QStringLiteral("KL.INI") });
        QCOMPARE(data,
            (QStringList { folder + QStringLiteral("/KLData.ini"), folder + QStringLiteral("/KLChords.dat"),
                folder + QStringLiteral("/KLSets.dat"), folder + QStringLiteral("/KLSongs.dat"),
                folder + QStringLiteral("/KLSync.dat") }));
    }

private:
    // Makes a fresh empty folder current and opens it. A failed check here ends only this helper.
    void openNewDataset()
    {
        appGlobals().currentDataset = m_home->newFolder(QStringLiteral("dataset"));
        const Status s = OpenDataset();
        QVERIFY2(s.ok(), qPrintable(s.message()));
        QVERIFY(m_dm->IsConnected());
    }

    // A folder holding a songs table and the given version file.
    QString datasetWithSongs(const QByteArray &versionFile)
    {
        // Each call gets a new folder, ds1, ds2 and so on, from the counter.
        const QString folder = m_home->newFolder(QStringLiteral("ds%1").arg(++m_folders));
        if (!versionFile.isEmpty())
            writeFile(folder + QStringLiteral("/KLData.ini"), versionFile);
        engine::Database db;
        // QVERIFY only works in a function returning void, hence the lambda that is called at
        // once. The helper still returns the folder when a check fails.
        [&] {
            QVERIFY(db.open(folder).ok());
            QVERIFY(
                db.exec(QStringLiteral("CREATE TABLE KLSongs (SONGID INTEGER, PRIMARY KEY (SONGID))")).ok());
        }();
        return folder;
    }

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<TdmDatabase> m_dm;
    // Program folder returned by startCore, where the tests place release scripts.
    QString m_program;
    std::unique_ptr<MessageRecorder> m_recorder;
    // Archive paths passed to the replaced silentBackup, one per call.
    QStringList m_backups;
    // Local and data files from the most recent backup call.
    QStringList m_backupFiles;
    int m_folders = 0;
};

QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
