#include "core/exchange/backuparchive.h"
#include "core/shell/inifile.h"

#include "support/clifixture.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QtTest>

#include <zip.h>

namespace {

// The archive's entry names, in archive order.
QStringList entriesOf(const QString &archive) { return BackupArchive::entryNames(archive).valueOr({}); }

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every file of folder with its bytes.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, readFile(folder + '/' + name));
    return files;
}

// Copies archive with the entry `from` renamed to `to` (same length), by
// patching the stored names: libzip would not write some of them.
void renameEntry(const QString &archive, const QString &copy, const QByteArray &from, const QByteArray &to)
{
    QByteArray bytes = readFile(archive);
    QVERIFY(bytes.contains(from));
    QCOMPARE(from.size(), to.size());
    bytes.replace(from, to);
    writeFile(copy, bytes);
}

} // namespace

class TestCliBackup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CliFixture> m_fx;
    QString songCount() { return m_fx->sql("SELECT COUNT(*) FROM KLSongs").trimmed(); }
    // Every row of every table file of folder, by table.
    static QMap<QString, QString> tables(const QString &folder)
    {
        QMap<QString, QString> rows;
        for (const QFileInfo &file : QDir(folder).entryInfoList({ "*.dat" }, QDir::Files)) {
            const CliRun r
                = runCli({ "sql", "--dataset", folder, "SELECT * FROM " + file.completeBaseName() });
            rows.insert(file.completeBaseName(), r.exitCode == 0 ? r.out : "<error> " + r.err);
        }
        return rows;
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<CliFixture>();
        QCOMPARE(m_fx->create(), 0);
        QVERIFY(!m_fx->post({ "KLSongs", "TITLE=Amazing Grace" }).isEmpty());
    }
    void cleanup() { m_fx.reset(); }

    void backupAndRestoreRoundTrip()
    {
        const QString dest = m_fx->home().newFolder("dest");
        // Neither flag: the window's stored choices, data files only.
        const CliRun backup = m_fx->cli({ "backup", "--dest", dest });
        QCOMPARE(backup.exitCode, 0);
        const QString archive = backup.out.trimmed();
        QCOMPARE(QFileInfo(archive).absolutePath(), dest);
        const QStringList entries = entriesOf(archive);
        QVERIFY(entries.contains("KLSongs.dat"));
        QVERIFY(!entries.contains("KL.INI"));
        QCOMPARE(entries.last(), QString("backup.ini"));
        const CliRun both
            = m_fx->cli({ "backup", "--dest", m_fx->home().newFolder("both"), "--data", "--settings" });
        QCOMPARE(both.exitCode, 0);
        QVERIFY(entriesOf(both.out.trimmed()).contains("KL.INI"));

        const QString withOne = songCount();
        QVERIFY(!m_fx->post({ "KLSongs", "TITLE=Blessed Be" }).isEmpty());
        const QString withTwo = songCount();
        QVERIFY(withOne != withTwo);

        // Without --yes nothing existing is replaced: the list, exit 1.
        const auto before = snapshot(m_fx->folder());
        const CliRun refused = m_fx->cli({ "restore", archive });
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.out.contains(m_fx->folder() + "/KLSongs.dat"), qPrintable(refused.out));
        QVERIFY(refused.err.contains("--yes"));
        QCOMPARE(snapshot(m_fx->folder()), before);

        const CliRun restored = m_fx->cli({ "restore", archive, "--yes" });
        QCOMPARE(restored.exitCode, 0);
        QVERIFY(restored.out.contains(m_fx->folder() + "/KLSongs.dat"));
        QCOMPARE(songCount(), withOne);

        // Restoring the settings keeps the dataset folder klcli worked on,
        // though the restored settings name the one backed up.
        const QString other = m_fx->home().newFolder("other");
        QCOMPARE(runCli({ "open", "--dataset", other }).exitCode, 0);
        const CliRun settingsBack
            = runCli({ "restore", "--dataset", other, both.out.trimmed(), "--settings", "--yes" });
        QCOMPARE(settingsBack.exitCode, 0);
        QVERIFY(settingsBack.out.contains("KL.INI"));
        IniFile ini;
        QVERIFY(ini.load(m_fx->home().appDataFolder() + "KL.INI").ok());
        QCOMPARE(QDir::cleanPath(ini.readString("General", "CurrentDataset")), other);
        QCOMPARE(ini.readString("Backup", "RestoreName"), both.out.trimmed());
    }

    void badArchivesChangeNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("named"); // in the message
        QTest::newRow("cut short") << "truncated"
                                   << "";
        QTest::newRow("not a table") << "KLSetSng.dat"
                                     << "KLSetSng.dat";
        // The same length as "KLSetSng.dat", whose name they replace.
        QTest::newRow("parent folder") << "../etSng.dat"
                                       << "../etSng.dat";
        QTest::newRow("absolute") << "/tmp/tSn.dat"
                                  << "/tmp/tSn.dat";
        QTest::newRow("folder part") << "a/LSetSng.dt"
                                     << "a/LSetSng.dt";
        QTest::newRow("backslash") << "a\\LSetSng.dt"
                                   << "a\\LSetSng.dt";
    }
    void badArchivesChangeNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, named);
        const QString dest = m_fx->home().newFolder("dest");
        const CliRun backup = m_fx->cli({ "backup", "--dest", dest, "--data" });
        QCOMPARE(backup.exitCode, 0);
        const QString good = backup.out.trimmed();
        const QString bad = m_fx->home().path() + "/bad.zip";
        if (fault == "truncated") {
            writeFile(bad, readFile(good).left(QFileInfo(good).size() / 2));
        } else if (fault == "KLSetSng.dat") {
            // The same archive with the set items' file spoilt: a file of
            // the same name that is no table (a backup would refuse to take
            // it, so the entry is replaced afterwards).
            QVERIFY(QFile::copy(good, bad));
            int error = 0;
            zip_t *za = zip_open(QFile::encodeName(bad).constData(), 0, &error);
            QVERIFY(za);
            static const char text[] = "plain text, no table";
            zip_source_t *src = zip_source_buffer(za, text, sizeof text - 1, 0);
            QVERIFY(zip_file_replace(za, zip_uint64_t(zip_name_locate(za, "KLSetSng.dat", 0)), src, 0) == 0);
            QCOMPARE(zip_close(za), 0);
        } else {
            // The set items' entry renamed in both its headers and backup.ini.
            renameEntry(good, bad, "KLSetSng.dat", fault.toUtf8());
        }
        const auto before = snapshot(m_fx->folder());
        const CliRun r = m_fx->cli({ "restore", bad, "--data", "--yes" });
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(named) && r.err.contains("bad.zip"), qPrintable(r.err));
        QCOMPARE(snapshot(m_fx->folder()), before);
        QVERIFY(!QFile::exists(m_fx->home().path() + "/etSng.dat"));
        QVERIFY(!QFile::exists("/tmp/tSn.dat"));
    }

    // A restore killed at any step of putting its files in place leaves,
    // once the dataset is next opened, every table as the archive has it or
    // every table as it was: never the archive's links with the old songs.
    void restoreKilledAtEveryStep()
    {
        // Data and settings: the swaps span two folders.
        const CliRun backup
            = m_fx->cli({ "backup", "--dest", m_fx->home().newFolder("dest"), "--data", "--settings" });
        QCOMPARE(backup.exitCode, 0);
        const QString archive = backup.out.trimmed();
        const auto archived = tables(m_fx->folder());
        QVERIFY(!m_fx->post({ "KLSongs", "TITLE=Blessed Be" }).isEmpty());
        QVERIFY(!m_fx->post({ "KLSets", "DESCR=Easter" }).isEmpty());
        const auto current = tables(m_fx->folder());
        QVERIFY(archived != current);

        int outcomes[2] = { 0, 0 }; // as it was, as archived
        int step = 1;
        for (;; ++step) {
            QVERIFY2(step < 200, "the restore never ended");
            const QString folder = m_fx->home().newFolder(QString("trial-%1/dataset").arg(step));
            for (const QString &name : QDir(m_fx->folder()).entryList(QDir::Files))
                QVERIFY(QFile::copy(m_fx->folder() + '/' + name, folder + '/' + name));
            qputenv("KLCLI_RESTORE_KILL_AT", QByteArray::number(step));
            const CliRun r
                = runCli({ "restore", "--dataset", folder, archive, "--data", "--settings", "--yes" });
            qunsetenv("KLCLI_RESTORE_KILL_AT");
            QVERIFY2(r.exitCode == 0 || r.exitCode == -1, qPrintable(r.err));

            const QString where = QString("killed at step %1").arg(step);
            const CliRun check = runCli({ "check", "--dataset", folder });
            QVERIFY2(check.exitCode == 0, qPrintable(where + ": " + check.out + check.err));
            const auto now = tables(folder);
            QVERIFY2(now == archived || now == current, qPrintable(where + ": the tables are mixed"));
            ++outcomes[now == archived ? 1 : 0];
            QCOMPARE(QDir(folder + "/..").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList { "dataset" });
            if (r.exitCode == 0)
                break;
        }
        QVERIFY2(step > 10, qPrintable(QString::number(step)));
        QVERIFY(outcomes[0] > 0);
        QVERIFY(outcomes[1] > 0);
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("backup without --dest") << QStringList { "backup" };
        QTest::newRow("backup with an extra word") << QStringList { "backup", "--dest", "/tmp", "more" };
        QTest::newRow("restore without an archive") << QStringList { "restore", "--yes" };
        QTest::newRow("restore with two archives") << QStringList { "restore", "a.zip", "b.zip" };
    }
    void usage()
    {
        QFETCH(QStringList, args);
        const CliRun r = m_fx->cli(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.startsWith("usage: klcli " + args.first()));
    }
};

QTEST_GUILESS_MAIN(TestCliBackup)
#include "tst_cli_backup.moc"
