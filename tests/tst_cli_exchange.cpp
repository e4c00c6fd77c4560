/*
 * Drives the klcli tool through a fresh CliFixture per test to check how songs move between the
 * dataset and outside files: CSV import with its mapping and duplicate rules, CSV export with a
 * filter, the chord-file commands, and the multi-format import and export. Each test runs commands
 * with m_fx->cli, then checks the exit code, the exact stdout and stderr text, and stored rows
 * read back through m_fx->sql. init builds the fixture and cleanup drops it, so each test starts
 * from the dataset create() makes. Refused commands are checked to have stored nothing by
 * comparing count() with its value before.
 */
#include "support/clifixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

class TestCliExchange : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // create() must return 0; a failed comparison in init stops the test function before it
        // runs commands against a half-made dataset.
        m_fx = std::make_unique<CliFixture>();
        QCOMPARE(m_fx->create(), 0);
    }
    void cleanup() { m_fx.reset(); }

    // The same three-row file is imported four times to test each --duplicates rule against rows
    // already stored. The first run stores all 3, "skip" and "replace" both find all 3 as
    // duplicates, and "allow" adds them again.
    void importCsvWithEachDuplicateRule()
    {
        // The expected title "Café Song" below is compared as UTF-8, so it checks that the bytes
        // of this file were decoded to the right text.
        const QString file = testDataDir() + "/exchange/songs-1252.csv";
        CliRun r = m_fx->cli({ "import-csv", file, "--first-line-names", "--map-all" });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out, QString("3 imported, 0 replaced, 0 skipped\n"));
        // sql returns CSV text: a header line, then one line per row, each ending in CR LF.
        QCOMPARE(m_fx->sql("SELECT TITLE, ACTIVE, INTRODUCED FROM KLSongs WHERE AUTHOR = 'Doe, Jane'"),
            QString::fromUtf8("TITLE,ACTIVE,INTRODUCED\r\nCafé Song,1,2008-12-31\r\n"));
        QCOMPARE(
            m_fx->cli({ "import-csv", file, "--first-line-names", "--map-all", "--duplicates", "skip" }).out,
            QString("0 imported, 0 replaced, 3 skipped\n"));
        QCOMPARE(
            m_fx->cli({ "import-csv", file, "--first-line-names", "--map-all", "--duplicates", "replace" })
                .out,
            QString("0 imported, 3 replaced, 0 skipped\n"));
        QCOMPARE(
            m_fx->cli({ "import-csv", file, "--first-line-names", "--map-all", "--duplicates", "allow" }).out,
            QString("3 imported, 0 replaced, 0 skipped\n"));
        // 3 from the first run plus 3 from "allow"; "replace" adds no rows, so 3 + 3 = 6.
        QCOMPARE(count(), 6);
        // Only the fields mapped by hand; the rest of the row is empty.
        QCOMPARE(m_fx->cli({ "import-csv", file, "--first-line-names", "--map", "AUTHOR=TITLE",
                               "--duplicates", "allow" })
                     .exitCode,
            0);
        // Exactly one row must end up with the title Lee and no author, so the single mapping
        // moved values between the two columns and left AUTHOR unset.
        QCOMPARE(m_fx->sql("SELECT COUNT(*) AS N FROM KLSongs WHERE TITLE = 'Lee' AND AUTHOR IS NULL"),
            QString("N\r\n1\r\n"));
    }

    // Each row gives the file bytes, the options and a part of the expected error. Empty content
    // means no file is written, and the command is pointed at missing.csv.
    void importCsvRefusals_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad date") << QByteArray("TITLE,INTRODUCED\r\nA,2024-01-01\r\nB,31.12.2024\r\n")
                                  << QStringList { "--first-line-names", "--map-all" }
                                  << "Line 3, column INTRODUCED: '31.12.2024' is not a valid date";
        // Without --first-line-names the header line is read as data. The mapping names NOPE,
        // which matches no column, so it is refused.
        QTest::newRow("unknown column") << QByteArray("TITLE\r\nA\r\n")
                                        << QStringList { "--map", "TITLE=NOPE" } << "Cannot map TITLE=NOPE";
        // Only the file name is required in the message for a file that does not exist.
        QTest::newRow("missing file") << QByteArray() << QStringList { "--map-all" } << "missing.csv";
        // Songs of one author would collapse into one song without a title.
        QTest::newRow("nothing maps to the title")
            << QByteArray("TITLE,AUTHOR\r\nA,Lee\r\nB,Lee\r\n")
            << QStringList { "--first-line-names", "--map", "AUTHOR=AUTHOR" }
            << "No field of the file is mapped to the song title (TITLE)";
    }
    // Every refusal must exit non-zero, print nothing on stdout and leave the songs table empty.
    void importCsvRefusals()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        QString file = m_fx->home().path() + "/missing.csv";
        // With no content, the path still names missing.csv, which was never created.
        if (!content.isEmpty()) {
            file = m_fx->home().path() + "/in.csv";
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const CliRun r = m_fx->cli(QStringList { "import-csv", file } + options);
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(r.out, QString());
        QCOMPARE(count(), 0);
    }

    // A file one byte over the reader's limit is refused by its size, before
    // anything is read (the file is sparse: it takes no room on disk).
    void oversizedFilesAreRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("limit");
        // (1 << 30) is 1 GiB and (64 << 20) is 64 MiB. Adding 1 puts each file exactly one byte
        // past the limit named in the message.
        QTest::newRow("CSV") << "import-csv" << (qint64(1) << 30) + 1 << "1 GB";
        QTest::newRow("chord file") << "import-crd" << (qint64(64) << 20) + 1 << "64 MB";
    }
    void oversizedFilesAreRefused()
    {
        QFETCH(QString, command);
        QFETCH(qint64, size);
        QFETCH(QString, limit);
        const QString file = m_fx->home().path() + "/big";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // resize extends the empty file to the full size in one call without writing any byte of
        // data.
        QVERIFY(f.resize(size));
        f.close();
        QStringList args { command, file };
        // import-csv is given --map-all so the run reaches the file and fails with exit code 1
        // rather than as a usage error.
        if (command == "import-csv")
            args.append("--map-all");
        const CliRun r = m_fx->cli(args);
        QCOMPARE(r.exitCode, 1);
        // The whole of stderr is compared, so the message must quote the path in double quotes and
        // end with exactly one newline.
        QCOMPARE(r.err, "The file \"" + file + "\" is larger than " + limit + " and cannot be read.\n");
        QCOMPARE(count(), 0);
    }

    // The mark goes before the decoding is chosen, so the first field name
    // stays "TITLE" when the rest of the file is Windows-1252.
    void byteOrderMarkBeforeWindows1252Text()
    {
        const QString file = m_fx->home().path() + "/bom.csv";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Three mark bytes, the header TITLE, then one byte that is not valid UTF-8 on the data
        // line. That lone byte forces the Windows-1252 reading, and the expected row shows it as
        // "é".
        f.write("\xEF\xBB\xBFTITLE\r\n\xE9\r\n");
        f.close();
        const CliRun r = m_fx->cli({ "import-csv", file, "--first-line-names", "--map-all" });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out, QString("1 imported, 0 replaced, 0 skipped\n"));
        // The header read back must be exactly TITLE, so the mark did not end up inside the first
        // field name and --map-all found the column.
        QCOMPARE(m_fx->sql("SELECT TITLE FROM KLSongs"), QString::fromUtf8("TITLE\r\né\r\n"));
    }

    void exportCsvWithFilter()
    {
        // The two songs differ only in ACTIVE, given as Y and N, so the filter "Active = true"
        // must pick exactly one of them.
        QVERIFY(m_fx->cli({ "post", "KLSongs", "TITLE=Active one", "ACTIVE=Y" }).exitCode == 0);
        QVERIFY(m_fx->cli({ "post", "KLSongs", "TITLE=Resting", "ACTIVE=N" }).exitCode == 0);
        const QString out = m_fx->home().path() + "/out.csv";
        CliRun r = m_fx->cli({ "export-csv", out, "--filter", "Active = true" });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out, QString("Export completed\n"));
        QString text = read(out);
        QVERIFY(text.startsWith("SONGNR,TITLE,AUTHOR,"));
        QVERIFY(text.contains("\"Active one\""));
        QVERIFY(!text.contains("Resting"));
        // Two CR LF line ends mean the header plus the one matching song.
        QCOMPARE(text.count("\r\n"), 2);

        // A value that tries to change the statement is only a value.
        QCOMPARE(m_fx->cli({ "export-csv", out, "--filter", "TITLE = \"x' OR 1=1 --\"" }).exitCode, 0);
        // The quoted text is compared as a title. It matches no song, so only the header line is
        // written.
        QCOMPARE(read(out).count("\r\n"), 1);

        // An unknown column stops the export before the output file is made, so bad.csv must not
        // exist afterwards.
        r = m_fx->cli({ "export-csv", m_fx->home().path() + "/bad.csv", "--filter", "Colour = red" });
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains("there is no column 'Colour'"), qPrintable(r.err));
        QVERIFY(!QFile::exists(m_fx->home().path() + "/bad.csv"));

        // Round trip through the import.
        QCOMPARE(m_fx->cli({ "export-csv", out }).exitCode, 0);
        // With no filter both songs are exported. Importing them back with "skip" finds both
        // already stored, so the written file reads back as the same rows.
        QCOMPARE(
            m_fx->cli({ "import-csv", out, "--first-line-names", "--map-all", "--duplicates", "skip" }).out,
            QString("0 imported, 0 replaced, 2 skipped\n"));
    }

    // An export never turns a pipe or a device node into an ordinary file.
    void exportRefusesWhatIsNotAnOrdinaryFile_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("device");
        QTest::newRow("CSV onto a named pipe") << "export-csv" << false;
        QTest::newRow("CSV onto a device node") << "export-csv" << true;
        QTest::newRow("chord file onto a named pipe") << "export-crd" << false;
    }
    // Each export must exit 1 with a message naming the path, and the path must keep the kind of
    // node it had before.
    void exportRefusesWhatIsNotAnOrdinaryFile()
    {
        QFETCH(QString, command);
        QFETCH(bool, device);
        // One song is stored so that each export has something to write; export-crd is given the
        // id 1 below.
        QCOMPARE(m_fx->cli({ "post", "KLSongs", "TITLE=A" }).exitCode, 0);
        const QString path = m_fx->home().path() + "/out";
        const QByteArray name = QFile::encodeName(path);
        if (device) {
            // Making a character device fails for an ordinary user, so that row is skipped rather
            // than failed.
            if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("making a device node needs the superuser");
        } else {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        }
        QStringList args { command, path };
        if (command == "export-crd")
            args.insert(1, "1"); // the song
        const CliRun r = m_fx->cli(args);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("Cannot write file \"" + path + "\": it is a"), qPrintable(r.err));
        struct stat info;
        QCOMPARE(::lstat(name.constData(), &info), 0);
        // lstat does not follow links, so this checks that the path itself is still the pipe or
        // device and was not replaced by a regular file.
        QCOMPARE(info.st_mode & S_IFMT, mode_t(device ? S_IFCHR : S_IFIFO));
    }

    void chordFilesInAndOut()
    {
        // import-crd prints one id per imported file, in the order given. ids[1] belongs to the
        // UTF-8 file, whose title must keep its accented letters, and ids[0] is exported back.
        const CliRun r = m_fx->cli({ "import-crd", testDataDir() + "/exchange/morning-1252.crd",
            testDataDir() + "/exchange/noheader-utf8.crd" });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList ids = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(ids.size(), 2);
        QCOMPARE(m_fx->sql("SELECT TITLE FROM KLSongs WHERE SONGID = " + ids[1]),
            QString::fromUtf8("TITLE\r\nFirst Light été\r\n"));
        const QString out = m_fx->home().path() + "/song.crd";
        QCOMPARE(m_fx->cli({ "export-crd", ids[0], out }).exitCode, 0);
        QVERIFY(
            read(out).startsWith("Title:Morning Song\r\nAuthor:Smith, John\r\nCopyright: Hymn House\r\n"));

        // 77 is an id that no song in this dataset has, so the export must fail with the table's
        // not-found message.
        const CliRun missing = m_fx->cli({ "export-crd", "77", out });
        QVERIFY(missing.exitCode != 0);
        QVERIFY(missing.err.contains("No record 77 in KLSongs"));
        // A chord file that does not exist gives a non-zero exit and prints no id.
        const CliRun unreadable = m_fx->cli({ "import-crd", m_fx->home().path() + "/none.crd" });
        QVERIFY(unreadable.exitCode != 0);
        QCOMPARE(unreadable.out, QString());
    }

    // A named pipe would make the import wait for a writer for ever, and a
    // device never ends: only ordinary files are read, the rest refused at once.
    void importRefusesWhatIsNotAnOrdinaryFile_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("device");
        QTest::newRow("ChordPro from a named pipe") << "chordpro" << false;
        QTest::newRow("OpenLyrics from a named pipe") << "openlyrics" << false;
        QTest::newRow("OpenSong from a device") << "opensong" << true;
    }
    void importRefusesWhatIsNotAnOrdinaryFile()
    {
        QFETCH(QString, format);
        QFETCH(bool, device);
        // The device row reads /dev/zero, which never reaches an end, so the command can only
        // return if the kind of path is checked before reading.
        QString path = "/dev/zero";
        if (!device) {
            path = m_fx->home().path() + "/pipe.xml";
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        const CliRun r = m_fx->cli({ "import", "--format", format, path });
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(
            r.err.contains("Cannot read \"" + path + "\": it is not an ordinary file."), qPrintable(r.err));
        // A refused import must store nothing.
        QCOMPARE(count(), 0);
    }

    void songFilesInAndOut()
    {
        // Two folders of good files and one damaged file: the good ones are
        // stored together, the damaged one is named with its line.
        const QString data = testDataDir() + "/exchange/";
        // The good files are still stored even though the exit code is 1. stdout lists each new
        // id, then the totals, and stderr names each refused file.
        CliRun r = m_fx->cli({ "import", "--format", "openlyrics", data + "openlyrics" });
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString("1\n2\n2 imported, 0 replaced, 0 skipped, 2 files refused\n"));
        QVERIFY2(r.err.contains("broken.xml, line 5"), qPrintable(r.err));
        QVERIFY(r.err.contains("notasong.xml"));

        // The chordpro import must succeed; the near duplicate reported next is song 4, stored by
        // the earlier imports.
        QCOMPARE(m_fx->cli({ "import", "--format", "chordpro", data + "chordpro" }).exitCode, 0);
        // A near duplicate is reported; "skip" leaves it out.
        r = m_fx->cli({ "import", "--format", "opensong", data + "opensong", "--near-duplicates", "skip" });
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(
            r.err.contains("\"Morning Light\" looks like song 4 \"Morning Light\" (same title), left out"),
            qPrintable(r.err));
        // stdout starts with the single new id, 6, followed by its totals.
        QVERIFY2(r.out.startsWith("6\n1 imported"), qPrintable(r.out));
        const int stored = count();
        // Importing the same chordpro folder again with "skip" stores nothing and refuses no file,
        // so the count stays as it was.
        r = m_fx->cli({ "import", "--format", "chordpro", data + "chordpro", "--duplicates", "skip" });
        QVERIFY(r.out.endsWith(", 0 files refused\n"));
        QVERIFY(r.out.contains("0 imported"));
        QCOMPARE(count(), stored);

        const QString out = m_fx->home().path() + "/out";
        r = m_fx->cli(
            { "export", "--format", "opensong", "--filter", "TITLE contains Morning", "--out", out });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.out.endsWith(" songs exported\n"));
        // The OpenSong export writes one file per song into the --out folder, named by the song's
        // title.
        QVERIFY(QFile::exists(out + "/Morning Light"));
        r = m_fx->cli({ "export", "--format", "chordpro", "--one-file", "--out", out + "/all.cho" });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // --one-file puts one {new_song} mark between each two songs, so there is one mark fewer
        // than there are songs.
        QCOMPARE(read(out + "/all.cho").count("{new_song}"), count() - 1);
        // The diagrams the ChordPro files defined come back with their songs.
        QVERIFY(read(out + "/all.cho").contains("{define: Bm7 base-fret 2 frets x 1 3 1 2 1}"));

        // Each call is a usage error and must exit 2: an unknown format, an export without --out,
        // and an unknown --near-duplicates value.
        for (const QStringList &wrong : { QStringList { "import", "--format", "pdf", data },
                 QStringList { "export", "--format", "chordpro" },
                 QStringList { "import", "--format", "chordpro", data, "--near-duplicates", "maybe" } })
            QCOMPARE(m_fx->cli(wrong).exitCode, 2);
    }

private:
    // sql returns "N\r\n<number>\r\n", and section 1 between the CR LF separators is the number.
    // toInt gives 0 when that text is empty.
    int count() { return m_fx->sql("SELECT COUNT(*) AS N FROM KLSongs").section("\r\n", 1, 1).toInt(); }
    static QString read(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened reads as an empty string, so a check on its text fails as a
        // normal comparison failure.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Built in init and dropped in cleanup, so each test function runs against its own dataset.
    std::unique_ptr<CliFixture> m_fx;
};

QTEST_GUILESS_MAIN(TestCliExchange)
#include "tst_cli_exchange.moc"
