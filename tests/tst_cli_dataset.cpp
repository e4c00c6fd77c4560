#include "core/shell/inifile.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestCliDataset : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void openCreatesADatasetAndRemembersIt()
    {
        const QString folder = m_home->newFolder(QStringLiteral("church"));
        const CliRun r = runCli({QStringLiteral("open"), QStringLiteral("--dataset"), folder});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QString());
        QVERIFY(QFile::exists(folder + QStringLiteral("/KLData.ini")));
        IniFile ini;
        QVERIFY(ini.load(m_home->appDataFolder() + QStringLiteral("KL.INI")).ok());
        QCOMPARE(ini.readString(QStringLiteral("General"), QStringLiteral("CurrentDataset")), folder);
        QCOMPARE(ini.readString(QStringLiteral("Data"), QStringLiteral("ProgramVer")), QStringLiteral("4.6.2.1"));
        QCOMPARE(QFile::permissions(m_home->appDataFolder() + QStringLiteral("KL.INI")) & 0x0077, 0);

        // Without --dataset the remembered folder is used again.
        QCOMPARE(runCli({QStringLiteral("open")}).exitCode, 0);
        QVERIFY(QFile::exists(folder + QStringLiteral("/KLSongs.dat")));
        QFile::remove(folder + QStringLiteral("/KLData.ini"));
        const CliRun again = runCli({QStringLiteral("open"), QStringLiteral("--dataset"), folder});
        QVERIFY(again.exitCode != 0);
        QVERIFY(again.err.contains(QStringLiteral("The file KLData.ini is missing or invalid")));
    }

    void sqlRunsTheDialectAndPrintsCsv()
    {
        const QString folder = m_home->newFolder(QStringLiteral("raw"));
        auto sql = [&](const QString &statement) {
            return runCli({QStringLiteral("sql"), QStringLiteral("--dataset"), folder, statement});
        };
        QCOMPARE(sql(QStringLiteral("CREATE TABLE KLSets (SETID INTEGER, SETDATE DATE, DESCR VARCHAR(30), CNTUSAGE BOOLEAN,"
                                    " NOTES MEMO, PRIMARY KEY (SETID))")).out,
                 QStringLiteral("0\n"));
        QCOMPARE(sql(QStringLiteral("SELECT * FROM KLSets")).out, QStringLiteral("SETID,SETDATE,DESCR,CNTUSAGE,NOTES\r\n"));
        QCOMPARE(sql(QStringLiteral("INSERT INTO KLSets VALUES (1, '2024-03-10', 'Easter, \"sunrise\"', TRUE, NULL);"
                                    "INSERT INTO KLSets (SETID) VALUES (2)")).out,
                 QStringLiteral("1\n1\n"));
        QCOMPARE(sql(QStringLiteral("SELECT SETID, SETDATE, DESCR, CNTUSAGE, NOTES FROM KLSets ORDER BY SETID DESC TOP 2")).out,
                 QStringLiteral("SETID,SETDATE,DESCR,CNTUSAGE,NOTES\r\n2,,,,\r\n1,2024-03-10,\"Easter, \"\"sunrise\"\"\",1,\r\n"));
        // A failing script changes nothing and says why.
        const CliRun bad = sql(QStringLiteral("DELETE FROM KLSets; SELECT * FROM Nowhere"));
        QVERIFY(bad.exitCode != 0);
        QVERIFY(bad.err.contains(QStringLiteral("Nowhere")));
        QCOMPARE(sql(QStringLiteral("SELECT COUNT(*) AS N FROM KLSets")).out, QStringLiteral("N\r\n2\r\n"));
        QVERIFY(sql(QStringLiteral("ALTER TABLE KLSets FROB")).exitCode != 0);
    }

    void infoListsFoldersAndTableFiles()
    {
        const QString folder = m_home->newFolder(QStringLiteral("info"));
        QCOMPARE(runCli({QStringLiteral("sql"), QStringLiteral("--dataset"), folder,
                         QStringLiteral("CREATE TABLE KLTeam (TEAMID INTEGER) USER MAJOR VERSION 1 USER MINOR VERSION 1")})
                     .exitCode,
                 0);
        QFile junk(folder + QStringLiteral("/klbroken.dat"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a table");
        junk.close();
        QFile other(folder + QStringLiteral("/Other.dat"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("x");
        other.close();
        const CliRun r = runCli({QStringLiteral("info"), QStringLiteral("--dataset"), folder});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.out.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Program Name: Cantora"));
        QCOMPARE(lines.value(1), QStringLiteral("Program Version: 4.6.2.1"));
        QCOMPARE(lines.value(5), QStringLiteral("Dataset Path: ") + folder);
        QVERIFY(lines.value(6).startsWith(QStringLiteral("System Version: ")));
        QVERIFY(lines.contains(QStringLiteral("KLTeam.dat: 4.00 1.1")));
        QVERIFY(lines.contains(QStringLiteral("klbroken.dat: Unable to access")));
        QVERIFY(!r.out.contains(QStringLiteral("Other.dat")));
        QVERIFY(lines.contains(folder + QStringLiteral("/KLDATA.INI - ProgramVer: ")));
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(TestCliDataset)
#include "tst_cli_dataset.moc"
