#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestCliExchange : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_folder = m_home->newFolder(QStringLiteral("church"));
        QCOMPARE(runCli({"open", "--dataset", m_folder}).exitCode, 0);
    }
    void cleanup() { m_home.reset(); }

    void importCsvWithEachDuplicateRule()
    {
        const QString file = testDataDir() + "/exchange/songs-1252.csv";
        CliRun r = cli({"import-csv", file, "--first-line-names", "--map-all"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out, QString("3 imported, 0 replaced, 0 skipped\n"));
        QCOMPARE(sql("SELECT TITLE, ACTIVE, INTRODUCED FROM KLSongs WHERE AUTHOR = 'Doe, Jane'"),
                 QString::fromUtf8("TITLE,ACTIVE,INTRODUCED\r\nCafé Song,1,2008-12-31\r\n"));
        QCOMPARE(cli({"import-csv", file, "--first-line-names", "--map-all", "--duplicates", "skip"}).out,
                 QString("0 imported, 0 replaced, 3 skipped\n"));
        QCOMPARE(cli({"import-csv", file, "--first-line-names", "--map-all", "--duplicates", "replace"}).out,
                 QString("0 imported, 3 replaced, 0 skipped\n"));
        QCOMPARE(cli({"import-csv", file, "--first-line-names", "--map-all", "--duplicates", "allow"}).out,
                 QString("3 imported, 0 replaced, 0 skipped\n"));
        QCOMPARE(count(), 6);
        // Only the fields mapped by hand; the rest of the row is empty.
        QCOMPARE(cli({"import-csv", file, "--first-line-names", "--map", "AUTHOR=TITLE", "--duplicates", "allow"}).exitCode, 0);
        QCOMPARE(sql("SELECT COUNT(*) AS N FROM KLSongs WHERE TITLE = 'Lee' AND AUTHOR IS NULL"), QString("N\r\n1\r\n"));
    }

    void importCsvRefusals_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad date") << QByteArray("TITLE,INTRODUCED\r\nA,2024-01-01\r\nB,31.12.2024\r\n")
                                  << QStringList{"--first-line-names", "--map-all"}
                                  << "Line 3, column INTRODUCED: '31.12.2024' is not a valid date";
        QTest::newRow("unknown column") << QByteArray("TITLE\r\nA\r\n") << QStringList{"--map", "TITLE=NOPE"} << "Cannot map TITLE=NOPE";
        QTest::newRow("missing file") << QByteArray() << QStringList{"--map-all"} << "missing.csv";
    }
    void importCsvRefusals()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        QString file = m_home->path() + "/missing.csv";
        if (!content.isEmpty()) {
            file = m_home->path() + "/in.csv";
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const CliRun r = cli(QStringList{"import-csv", file} + options);
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(r.out, QString());
        QCOMPARE(count(), 0);
    }

    void exportCsvWithFilter()
    {
        QVERIFY(cli({"post", "KLSongs", "TITLE=Active one", "ACTIVE=Y"}).exitCode == 0);
        QVERIFY(cli({"post", "KLSongs", "TITLE=Resting", "ACTIVE=N"}).exitCode == 0);
        const QString out = m_home->path() + "/out.csv";
        CliRun r = cli({"export-csv", out, "--filter", "Active = true"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out, QString("Export completed\n"));
        QString text = read(out);
        QVERIFY(text.startsWith("SONGNR,TITLE,AUTHOR,"));
        QVERIFY(text.contains("\"Active one\""));
        QVERIFY(!text.contains("Resting"));
        QCOMPARE(text.count("\r\n"), 2);

        // A value that tries to change the statement is only a value.
        QCOMPARE(cli({"export-csv", out, "--filter", "TITLE = \"x' OR 1=1 --\""}).exitCode, 0);
        QCOMPARE(read(out).count("\r\n"), 1);

        r = cli({"export-csv", m_home->path() + "/bad.csv", "--filter", "Colour = red"});
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains("there is no column 'Colour'"), qPrintable(r.err));
        QVERIFY(!QFile::exists(m_home->path() + "/bad.csv"));

        // Round trip through the import.
        QCOMPARE(cli({"export-csv", out}).exitCode, 0);
        QCOMPARE(cli({"import-csv", out, "--first-line-names", "--map-all", "--duplicates", "skip"}).out,
                 QString("0 imported, 0 replaced, 2 skipped\n"));
    }

    void chordFilesInAndOut()
    {
        const CliRun r = cli({"import-crd", testDataDir() + "/exchange/morning-1252.crd", testDataDir() + "/exchange/noheader-utf8.crd"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList ids = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(ids.size(), 2);
        QCOMPARE(sql("SELECT TITLE FROM KLSongs WHERE SONGID = " + ids[1]), QString::fromUtf8("TITLE\r\nFirst Light été\r\n"));
        const QString out = m_home->path() + "/song.crd";
        QCOMPARE(cli({"export-crd", ids[0], out}).exitCode, 0);
        QVERIFY(read(out).startsWith("Title:Morning Song\r\nAuthor:Smith, John\r\nCopyright: Hymn House\r\n"));

        const CliRun missing = cli({"export-crd", "77", out});
        QVERIFY(missing.exitCode != 0);
        QVERIFY(missing.err.contains("No record 77 in KLSongs"));
        const CliRun unreadable = cli({"import-crd", m_home->path() + "/none.crd"});
        QVERIFY(unreadable.exitCode != 0);
        QCOMPARE(unreadable.out, QString());
    }

private:
    CliRun cli(QStringList args)
    {
        args.insert(1, "--dataset");
        args.insert(2, m_folder);
        return runCli(args);
    }
    QString sql(const QString &statement) { return runCli({"sql", "--dataset", m_folder, statement}).out; }
    int count() { return sql("SELECT COUNT(*) AS N FROM KLSongs").section("\r\n", 1, 1).toInt(); }
    static QString read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    std::unique_ptr<TestHome> m_home;
    QString m_folder;
};

QTEST_GUILESS_MAIN(TestCliExchange)
#include "tst_cli_exchange.moc"
