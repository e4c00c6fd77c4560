// Where klcli reads and writes the files named on its command line, and what
// its writers do with a path that is no ordinary file.
#include "support/clifixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Reads the whole file. A file that cannot be opened reads as empty, so the comparisons that use
// it simply fail.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Returns the file-type bits of the path itself without following a link, or 0 when lstat fails,
// so a path that has gone compares unequal to any kind.
mode_t kindOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// Lists everything in the folder, hidden and system entries included, sorted by name. Two listings
// compare equal only when no entry was added or removed.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestCliOutput : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CliFixture> m_fx;
    // Id of the one song posted in initTestCase; it replaces {id} in the arguments.
    QString m_songId;
    // Archive path printed by the data backup in initTestCase; the restore row copies this file
    // into its start folder.
    QString m_archive;
    // Counter that gives each writer row its own place-N folder.
    int m_places = 0;

    // {dataset}, {id} and {out} in args replaced; run in the folder start.
    CliRun runIn(const QString &start, QStringList args, const QString &out = QString()) const
    {
        // Every argument gets all three replacements, so {out} becomes empty text when no output
        // path is passed.
        for (QString &arg : args)
            arg.replace(QStringLiteral("{dataset}"), m_fx->folder())
                .replace(QStringLiteral("{id}"), m_songId)
                .replace(QStringLiteral("{out}"), out);
        // klcli is started with start as its working folder, so relative paths in args are tested
        // against that folder.
        return runCliWith({ QProcessEnvironment(), start }, args);
    }

    void verifyTablesWhole()
    {
        // The songs table file must still begin with the SQLite header and the posted song must
        // still read back, so no command overwrote or damaged the dataset.
        QCOMPARE(readFile(m_fx->folder() + QStringLiteral("/KLSongs.dat")).left(15),
            QByteArray("SQLite format 3"));
        QCOMPARE(m_fx->sql(QStringLiteral("SELECT TITLE FROM KLSongs WHERE SONGID = ") + m_songId),
            QStringLiteral("TITLE\r\nMorning Light\r\n"));
    }

private slots:
    // Runs once for the whole class. The dataset, the song and the archive are shared by every
    // row, so each row must leave them as it found them, which verifyTablesWhole checks.
    void initTestCase()
    {
        m_fx = std::make_unique<CliFixture>();
        QCOMPARE(m_fx->create(), 0);
        m_songId = m_fx->post({ QStringLiteral("KLSongs"), QStringLiteral("TITLE=Morning Light"),
            QStringLiteral("LYRICS=[C]Morning has [G]broken\\nLike the first morning") });
        QVERIFY(!m_songId.isEmpty());
        const QString backups = m_fx->home().newFolder(QStringLiteral("backups"));
        const CliRun r = m_fx->cli(
            { QStringLiteral("backup"), QStringLiteral("--dest"), backups, QStringLiteral("--data") });
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // backup prints the archive path; trimmed removes the line end.
        m_archive = r.out.trimmed();
    }
    void cleanupTestCase() { m_fx.reset(); }

    // Start-up makes the dataset folder the current one, yet every relative
    // path is taken from the folder klcli was started in, by readers and
    // writers alike. "KLSongs.dat" named there is a new picture, not the
    // songs table.
    void relativePathsComeFromTheStartFolder_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QByteArray>("inputBytes");
        QTest::addColumn<QString>("output");
        const QString d = QStringLiteral("{dataset}");
        const QByteArray none;
        // Writing "KLSongs.dat" in the start folder must create a new file there while the
        // dataset's table, checked after the run, stays intact.
        QTest::newRow("render") << QStringList { "render", "--dataset", d, "--song", "{id}", "--out",
            "KLSongs.dat" } << ""
                                << none << "KLSongs.dat";
        QTest::newRow("print") << QStringList { "print", "--dataset", d, "ccli", "--format", "txt", "--out",
            "ccli.txt" } << "" << none
                               << "ccli.txt";
        QTest::newRow("export-csv") << QStringList { "export-csv", "--dataset", d, "songs.csv" } << "" << none
                                    << "songs.csv";
        QTest::newRow("export-crd") << QStringList { "export-crd", "--dataset", d, "{id}", "song.crd" } << ""
                                    << none << "song.crd";
        QTest::newRow("export, one file") << QStringList { "export", "--dataset", d, "--format", "chordpro",
            "--one-file", "--out", "all.cho" }
                                          << "" << none << "all.cho";
        QTest::newRow("export, folder")
            << QStringList { "export", "--dataset", d, "--format", "openlyrics", "--out", "lyrics" } << ""
            << none << "lyrics";
        // An input ending in '/' is made as an empty folder in the start folder, which backup must
        // then fill.
        QTest::newRow("backup") << QStringList { "backup", "--dataset", d, "--dest", "saved", "--data" }
                                << "saved/" << none << "saved";
        QTest::newRow("import-csv") << QStringList { "import-csv", "--dataset", d, "in.csv",
            "--first-line-names", "--map-all", "--duplicates", "allow" }
                                    << "in.csv" << QByteArray("TITLE\r\nFrom the start folder\r\n") << "";
        QTest::newRow("import-crd") << QStringList { "import-crd", "--dataset", d, "in.crd" } << "in.crd"
                                    << QByteArray("{title:From the start folder}\r\n[C]Words\r\n") << "";
        QTest::newRow("import") << QStringList { "import", "--dataset", d, "--format", "chordpro",
            "--duplicates", "allow", "in.cho" }
                                << "in.cho" << QByteArray("{title: From the start folder}\n[C]Words\n") << "";
        // "<archive>" marks this row only for the test: the backup made in initTestCase is copied
        // in instead of these bytes.
        QTest::newRow("restore") << QStringList { "restore", "--dataset", d, "archive.zip", "--data",
            "--yes" } << "archive.zip"
                                 << QByteArray("<archive>") << "";
        QTest::newRow("transpose") << QStringList { "transpose", "--from", "C", "--to", "D", "in.txt" }
                                   << "in.txt" << QByteArray("[C]Words\n") << "";
        QTest::newRow("screens") << QStringList { "screens", "in.txt" } << "in.txt" << QByteArray("Words\n")
                                 << "";
    }
    void relativePathsComeFromTheStartFolder()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, input);
        QFETCH(QByteArray, inputBytes);
        QFETCH(QString, output);
        // Each row gets its own start folder named from its tag, with spaces turned into dashes
        // and commas dropped; for example "export, one file" becomes start-export-one-file.
        const QString start = m_fx->home().newFolder(QStringLiteral("start-")
            + QString::fromLatin1(QTest::currentDataTag())
                  .replace(QLatin1Char(' '), QLatin1Char('-'))
                  .remove(QLatin1Char(',')));
        if (!input.isEmpty()) {
            if (input.endsWith(QLatin1Char('/')))
                QVERIFY(QDir(start).mkdir(input));
            else if (inputBytes == "<archive>")
                QVERIFY(QFile::copy(m_archive, start + QLatin1Char('/') + input));
            else
                QVERIFY(writeFile(start + QLatin1Char('/') + input, inputBytes));
        }
        // Listed before the run so that any file wrongly placed in the dataset folder by a
        // relative path shows up in the comparison after it.
        const QStringList datasetBefore = entries(m_fx->folder());

        const CliRun r = runIn(start, args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        if (!output.isEmpty()) {
            const QString made = start + QLatin1Char('/') + output;
            QVERIFY2(QFileInfo::exists(made), qPrintable(made));
            // A folder output must hold at least one entry, and a file output at least one byte.
            if (QFileInfo(made).isDir())
                QVERIFY(!entries(made).isEmpty());
            else
                QVERIFY(QFileInfo(made).size() > 0);
        }
        QCOMPARE(entries(m_fx->folder()), datasetBefore);
        verifyTablesWhole();
    }

    // Every klcli writer refuses, with a message and an exit code of 1, a
    // path that leads to a device, a named pipe, a folder, a read-only file
    // or a table of the open dataset, and a link another user put in a shared
    // folder; whatever stood there stays as it was, and nothing is left beside it.
    void writersRefuseWhatIsNoOrdinaryFile_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("hazard");
        const QString d = QStringLiteral("{dataset}");
        // Seven writers, each combined with the six hazards below, give 42 rows.
        const QList<std::pair<const char *, QStringList>> writers = {
            { "render", { "render", "--dataset", d, "--song", "{id}", "--out", "{out}" } },
            { "print pdf", { "print", "--dataset", d, "ccli", "--format", "pdf", "--out", "{out}" } },
            { "print xlsx", { "print", "--dataset", d, "ccli", "--format", "xlsx", "--out", "{out}" } },
            { "print txt", { "print", "--dataset", d, "ccli", "--format", "txt", "--out", "{out}" } },
            { "export-csv", { "export-csv", "--dataset", d, "{out}" } },
            { "export-crd", { "export-crd", "--dataset", d, "{id}", "{out}" } },
            { "export",
                { "export", "--dataset", d, "--format", "chordpro", "--one-file", "--out", "{out}" } },
        };
        for (const auto &[name, args] : writers)
            for (const char *hazard : { "device link", "named pipe", "foreign link in a shared folder",
                     "folder", "read-only file", "table file" })
                QTest::addRow("%s, %s", name, hazard) << args << QString::fromLatin1(hazard);
    }
    void writersRefuseWhatIsNoOrdinaryFile()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, hazard);
        // Rows that need the superuser are skipped when the test runs without it.
        const bool root = ::geteuid() == 0;
        const QString place = m_fx->home().newFolder(QStringLiteral("place-%1").arg(++m_places));
        QString out = place + QStringLiteral("/out.file");
        // For the link hazards, watched is changed to the link's target, so the checks cover what
        // the link points to.
        QString watched = out; // what must stay as it was
        QByteArray content;
        const QByteArray outName = QFile::encodeName(out);
        if (hazard == QLatin1String("device link")) {
            if (!root)
                QSKIP("making a device node needs the superuser");
            // A private copy of /dev/null's node, so a fault harms nothing else.
            watched = m_fx->home().path() + QStringLiteral("/null");
            QCOMPARE(::mknod(QFile::encodeName(watched).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
            QVERIFY(QFile::link(watched, out));
        } else if (hazard == QLatin1String("named pipe")) {
            QCOMPARE(::mkfifo(outName.constData(), 0600), 0);
        } else if (hazard == QLatin1String("foreign link in a shared folder")) {
            if (!root)
                QSKIP("giving a link to another user needs the superuser");
            // 01777 makes place writable by anyone with the sticky bit set, which is the
            // shared-folder case. lchown then changes the owner of the link itself, not of its
            // target.
            QCOMPARE(::chmod(QFile::encodeName(place).constData(), 01777), 0);
            watched = m_fx->home().path() + QStringLiteral("/mine.txt");
            content = "keep";
            QVERIFY(writeFile(watched, content));
            QVERIFY(QFile::link(watched, out));
            QCOMPARE(::lchown(outName.constData(), 65534, 65534), 0);
        } else if (hazard == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(out));
        } else if (hazard == QLatin1String("read-only file")) {
            content = "old";
            QVERIFY(writeFile(out, content));
            // The superuser can still open a 0444 file for writing, so the expected refusal cannot
            // come only from the open failing.
            QCOMPARE(::chmod(outName.constData(), 0444), 0);
        } else {
            // The output path is the dataset's own songs table; the writer must refuse it, and
            // verifyTablesWhole confirms the table is untouched.
            out = watched = m_fx->folder() + QStringLiteral("/KLSongs.dat");
        }
        const mode_t kind = kindOf(watched);
        // The folder holding out is listed before and after the run, so a temporary or partial
        // file left beside it is caught.
        const QStringList before = entries(QFileInfo(out).absolutePath());

        const CliRun r = runIn(place, args, out);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Cannot write file \"%1\": ").arg(out)), qPrintable(r.err));
        // kindOf uses lstat on watched, so for the link rows this compares the target's kind.
        QCOMPARE(kindOf(watched), kind);
        if (!content.isEmpty())
            QCOMPARE(readFile(watched), content);
        QCOMPARE(entries(QFileInfo(out).absolutePath()), before);
        verifyTablesWhole();
        // These removals run only if every check above passed. The extra node and file in home are
        // removed whatever the hazard was, and removing a path that is not there does nothing.
        QVERIFY(QDir(place).removeRecursively());
        QFile::remove(m_fx->home().path() + QStringLiteral("/null"));
        QFile::remove(m_fx->home().path() + QStringLiteral("/mine.txt"));
    }
};

QTEST_GUILESS_MAIN(TestCliOutput)
#include "tst_cli_output.moc"
