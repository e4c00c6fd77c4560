/*
 * Runs the klcli tool against a throwaway TestHome and checks its exit codes, printed output and
 * the files it leaves behind. Each slot gets a fresh home from init and loses it in cleanup, so no
 * test sees another's datasets or KL.INI. The tests cover open remembering its folder, how a
 * dataset folder given on the command line is resolved, check finding a damaged table file, sql
 * printing CSV and rolling back a failing script, and info listing table files. The private
 * snapshot helper records a folder's entries so a test can show that klcli left it untouched.
 */
#include "core/shell/inifile.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

class TestCliDataset : public QObject
{
    Q_OBJECT

private slots:
    // A new home per test keeps the remembered CurrentDataset in KL.INI from carrying over between
    // slots.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void openCreatesADatasetAndRemembersIt()
    {
        const QString folder = m_home->newFolder(QStringLiteral("church"));
        const CliRun r = runCli({ QStringLiteral("open"), QStringLiteral("--dataset"), folder });
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QString());
        QVERIFY(QFile::exists(folder + QStringLiteral("/KLData.ini")));
        IniFile ini;
        QVERIFY(ini.load(m_home->appDataFolder() + QStringLiteral("KL.INI")).ok());
        QCOMPARE(ini.readString(QStringLiteral("General"), QStringLiteral("CurrentDataset")), folder);
        QCOMPARE(
            ini.readString(QStringLiteral("Data"), QStringLiteral("ProgramVer")), QStringLiteral("4.6.2.1"));
        // 0x0077 covers the group and other permission bits, so KL.INI must grant nobody but its
        // owner any access.
        QCOMPARE(QFile::permissions(m_home->appDataFolder() + QStringLiteral("KL.INI")) & 0x0077, 0);

        // Without --dataset the remembered folder is used again.
        QCOMPARE(runCli({ QStringLiteral("open") }).exitCode, 0);
        // The table file is checked only after the plain open, which had to find the folder
        // through KL.INI.
        QVERIFY(QFile::exists(folder + QStringLiteral("/KLSongs.dat")));
        // With table files present but KLData.ini gone, open must refuse the folder rather than
        // quietly recreate the marker.
        QFile::remove(folder + QStringLiteral("/KLData.ini"));
        const CliRun again = runCli({ QStringLiteral("open"), QStringLiteral("--dataset"), folder });
        QVERIFY(again.exitCode != 0);
        QVERIFY(again.err.contains(QStringLiteral("The file KLData.ini is missing or invalid")));
    }

    // A relative dataset folder is taken from where klcli was started, an
    // empty one is refused, and the program folder never gets a file: klcli
    // runs from a private program folder here, so any write would show.
    void datasetFolderOnTheCommandLine_data()
    {
        QTest::addColumn<QString>("given"); // "." is run from the program folder
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // An empty --dataset value is refused with exit 1 instead of falling back to some default
        // folder.
        QTest::newRow("empty") << "" << 1 << "No dataset folder given";
        QTest::newRow("relative") << "church" << 0 << "";
        // Started from the program folder, "." resolves to that folder, which klcli must refuse to
        // use as a dataset.
        QTest::newRow("the program folder") << "." << 1 << "is in the program folder";
    }
    void datasetFolderOnTheCommandLine()
    {
        QFETCH(QString, given);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // klcli gets its own program folder so that any file it writes there shows up in the
        // snapshot comparison.
        const QString program = m_home->newFolder(QStringLiteral("program"));
        const QString bin = QCoreApplication::applicationDirPath();
        // A hard link, not a symbolic one: klcli must see the private folder
        // as its own. A copy where the two folders are on different disks.
        if (::link(QFile::encodeName(bin + QStringLiteral("/klcli")).constData(),
                QFile::encodeName(program + QStringLiteral("/klcli")).constData())
            != 0)
            QVERIFY(QFile::copy(bin + QStringLiteral("/klcli"), program + QStringLiteral("/klcli")));
        // Copies the data files found beside the built klcli, so the private program folder holds
        // the same kinds of files as the build folder.
        for (const QFileInfo &file :
            QDir(bin).entryInfoList({ QStringLiteral("*.ini"), QStringLiteral("*.dat"),
                                        QStringLiteral("*.sql"), QStringLiteral("*.json") },
                QDir::Files))
            QVERIFY(QFile::copy(file.filePath(), program + QLatin1Char('/') + file.fileName()));
        // The baseline is taken after all copying, so only klcli's own changes can make the later
        // comparison fail.
        const QStringList before = snapshot(program);
        // For "relative" the working directory is a separate start folder, so "church" must become
        // start/church and never land in the program folder.
        const QString start
            = given == QStringLiteral(".") ? program : m_home->newFolder(QStringLiteral("start"));

        QProcess p;
        p.setProgram(program + QStringLiteral("/klcli"));
        p.setArguments({ QStringLiteral("open"), QStringLiteral("--dataset"), given });
        p.setWorkingDirectory(start);
        p.start();
        // waitForFinished returns false after two minutes, which fails the test instead of hanging
        // it.
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), exitCode);
        QVERIFY2(QString::fromUtf8(p.readAllStandardError()).contains(message), qPrintable(message));
        // Holds for every row, so even a refused run may not touch the program folder.
        QCOMPARE(snapshot(program), before);
        // Only a successful run is expected to build the tables, under the start folder joined
        // with the given name.
        if (exitCode == 0)
            QVERIFY(QFile::exists(start + QLatin1Char('/') + given + QStringLiteral("/KLSongs.dat")));
    }

    // The check runs on the engine's own connection, so its collations do
    // not count as damage; bytes overwritten inside a table file do.
    void checkFindsADamagedTableFile()
    {
        const QString folder = m_home->newFolder(QStringLiteral("church"));
        QCOMPARE(runCli({ QStringLiteral("open"), QStringLiteral("--dataset"), folder }).exitCode, 0);
        // The recursive query inserts 2000 songs so that KLSongs.dat grows past the 16 blocks of
        // 4096 bytes required below.
        QCOMPARE(
            runCli({ QStringLiteral("sql"), QStringLiteral("--dataset"), folder,
                       QStringLiteral("INSERT INTO KLSongs (SONGID, TITLE) WITH RECURSIVE n(x) AS (SELECT 1 "
                                      "UNION ALL SELECT x + 1 FROM n WHERE x < 2000) SELECT x, 'Song ' || x "
                                      "FROM n") })
                .exitCode,
            0);
        const CliRun sound = runCli({ QStringLiteral("check"), QStringLiteral("--dataset"), folder });
        QCOMPARE(sound.exitCode, 0);
        QVERIFY2(sound.out.contains(QStringLiteral("KLSongs.dat: ok\n")), qPrintable(sound.out));
        // Every output line must end in ": ok", so no table file of the fresh dataset may be
        // reported as damaged.
        QCOMPARE(sound.out.count(QStringLiteral(": ok\n")), sound.out.count(QLatin1Char('\n')));

        QFile file(folder + QStringLiteral("/KLSongs.dat"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 16 * 4096);
        // Since the file exceeds 16 * 4096 bytes, the 4096 bytes of 0xFF written from its midpoint
        // start beyond its first 8 such blocks.
        QVERIFY(file.seek(file.size() / 2));
        file.write(QByteArray(4096, '\xFF'));
        file.close();
        const CliRun damaged = runCli({ QStringLiteral("check"), QStringLiteral("--dataset"), folder });
        QCOMPARE(damaged.exitCode, 1);
        QVERIFY2(damaged.out.contains(QStringLiteral("KLSongs.dat: ")), qPrintable(damaged.out));
        // The damaged file must still be listed, but with some verdict other than ok, and the run
        // exits 1.
        QVERIFY2(!damaged.out.contains(QStringLiteral("KLSongs.dat: ok\n")), qPrintable(damaged.out));
    }

    void sqlRunsTheDialectAndPrintsCsv()
    {
        const QString folder = m_home->newFolder(QStringLiteral("raw"));
        auto sql = [&](const QString &statement) {
            return runCli({ QStringLiteral("sql"), QStringLiteral("--dataset"), folder, statement });
        };
        // A statement that returns no rows prints its affected row count on its own line ending in
        // "\n", here 0.
        QCOMPARE(
            sql(QStringLiteral(
                    "CREATE TABLE KLSets (SETID INTEGER, SETDATE DATE, DESCR VARCHAR(30), CNTUSAGE BOOLEAN,"
                    " NOTES MEMO, PRIMARY KEY (SETID))"))
                .out,
            QStringLiteral("0\n"));
        // An empty table prints only the header row; CSV rows end in "\r\n", unlike the count
        // lines.
        QCOMPARE(sql(QStringLiteral("SELECT * FROM KLSets")).out,
            QStringLiteral("SETID,SETDATE,DESCR,CNTUSAGE,NOTES\r\n"));
        QCOMPARE(sql(QStringLiteral(
                         "INSERT INTO KLSets VALUES (1, '2024-03-10', 'Easter, \"sunrise\"', TRUE, NULL);"
                         "INSERT INTO KLSets (SETID) VALUES (2)"))
                     .out,
            QStringLiteral("1\n1\n"));
        // Row 2 has only SETID, so its null fields print empty; TRUE prints as 1, and the text
        // holding a comma is quoted with its inner quotes doubled.
        QCOMPARE(
            sql(QStringLiteral(
                    "SELECT SETID, SETDATE, DESCR, CNTUSAGE, NOTES FROM KLSets ORDER BY SETID DESC TOP 2"))
                .out,
            QStringLiteral("SETID,SETDATE,DESCR,CNTUSAGE,NOTES\r\n2,,,,\r\n1,2024-03-10,\"Easter, "
                           "\"\"sunrise\"\"\",1,\r\n"));
        // A failing script changes nothing and says why.
        const CliRun bad = sql(QStringLiteral("DELETE FROM KLSets; SELECT * FROM Nowhere"));
        QVERIFY(bad.exitCode != 0);
        QVERIFY(bad.err.contains(QStringLiteral("Nowhere")));
        // Still 2 rows: the DELETE that ran before the failing SELECT was undone with it.
        QCOMPARE(sql(QStringLiteral("SELECT COUNT(*) AS N FROM KLSets")).out, QStringLiteral("N\r\n2\r\n"));
        QVERIFY(sql(QStringLiteral("ALTER TABLE KLSets FROB")).exitCode != 0);
    }

    void infoListsFoldersAndTableFiles()
    {
        const QString folder = m_home->newFolder(QStringLiteral("info"));
        QCOMPARE(
            runCli(
                { QStringLiteral("sql"), QStringLiteral("--dataset"), folder,
                    QStringLiteral(
                        "CREATE TABLE KLTeam (TEAMID INTEGER) USER MAJOR VERSION 1 USER MINOR VERSION 1") })
                .exitCode,
            0);
        // klbroken.dat has a table file's name but not its content, so info must list it as
        // unreadable.
        QFile junk(folder + QStringLiteral("/klbroken.dat"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a table");
        junk.close();
        // Other.dat is a .dat file too, yet info must leave it out of the listing entirely.
        QFile other(folder + QStringLiteral("/Other.dat"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("x");
        other.close();
        const CliRun r = runCli({ QStringLiteral("info"), QStringLiteral("--dataset"), folder });
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.out.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Program Name: Cantora"));
        QCOMPARE(lines.value(1), QStringLiteral("Program Version: 4.6.2.1"));
        QCOMPARE(lines.value(5), QStringLiteral("Dataset Path: ") + folder);
        QVERIFY(lines.value(6).startsWith(QStringLiteral("System Version: ")));
        // The trailing 1.1 is the USER MAJOR and MINOR VERSION given when KLTeam was created.
        QVERIFY(lines.contains(QStringLiteral("KLTeam.dat: 4.00 1.1")));
        QVERIFY(lines.contains(QStringLiteral("klbroken.dat: Unable to access")));
        QVERIFY(!r.out.contains(QStringLiteral("Other.dat")));
        QVERIFY(lines.contains(folder + QStringLiteral("/KLDATA.INI - ProgramVer: ")));
    }

private:
    // Names, sizes and change times of the files in folder.
    static QStringList snapshot(const QString &folder)
    {
        // Change times in milliseconds make a rewritten file differ even when its name and size
        // stay the same; hidden entries count too, and sorting by name keeps two snapshots
        // comparable.
        QStringList files;
        for (const QFileInfo &f :
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
            files << QStringLiteral("%1 %2 %3")
                         .arg(f.fileName())
                         .arg(f.size())
                         .arg(f.lastModified().toMSecsSinceEpoch());
        return files;
    }

    // Owns the throwaway home for the current test slot; reset in cleanup.
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(TestCliDataset)
#include "tst_cli_dataset.moc"
