/*
 * Checks how BackupArchive writes and restores zip backups: the order of entries and the
 * backup.ini index, the older layout without an index, and refusal of unsafe, foreign or oversized
 * archives before anything is replaced. It also checks that failures leave the dataset and
 * settings folders byte for byte as they were, that Zip64 end records are read, that a silent
 * backup runs before an older dataset is opened, and that leftovers of killed runs are removed.
 * The helpers build archives with libzip, storing entries uncompressed so their bytes can be
 * patched in place, and read archives back for comparison. Each test starts from a fresh temporary
 * home set up in init, with handlers that record messages, questions and log lines.
 */
#include "core/exchange/backuparchive.h"
#include "core/shell/appglobals.h"
#include "core/shell/helpers.h"
#include "core/shell/inifile.h"
#include "core/shell/log.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"

#include "support/tablefiles.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>

#include <zip.h>

namespace {

using Entry = QPair<QByteArray, QByteArray>; // name, content
using Entries = QList<Entry>;

// Every entry of an archive with its content, read back with libzip.
Entries readZip(const QString &path)
{
    Entries entries;
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    // A file libzip cannot open yields an empty list, so a later comparison of names fails instead
    // of crashing.
    if (!za)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        // The buffer is sized from the entry's uncompressed size and zero filled; an entry that
        // cannot be opened keeps those zeros.
        QByteArray content(qsizetype(st.size), '\0');
        zip_file_t *f = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (f) {
            zip_fread(f, content.data(), st.size);
            zip_fclose(f);
        }
        // Names are kept as the raw stored bytes, so tests can see names that are not valid file
        // names.
        entries.append({ QByteArray(zip_get_name(za, zip_uint64_t(i), 0)), content });
    }
    // The archive was only read, so it is discarded without writing anything back.
    zip_discard(za);
    return entries;
}

// An archive holding exactly the given entries, stored uncompressed so
// that tests can find and change their bytes.
void makeZip(const QString &path, const Entries &entries)
{
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(za);
    for (const Entry &e : entries) {
        // With freep set to 0 libzip does not take the buffer, so each content must stay alive
        // until zip_close; entries is held by reference for the whole function.
        zip_source_t *src = zip_source_buffer(za, e.second.constData(), zip_uint64_t(e.second.size()), 0);
        const zip_int64_t index = zip_file_add(za, e.first.constData(), src, 0);
        QVERIFY2(index >= 0, zip_strerror(za));
        // Storing without compression keeps each entry's bytes literally in the file, which
        // patchFile and the damaged-table tests depend on.
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // libzip writes the archive only on close, so a failure here means no usable file at path.
    QCOMPARE(zip_close(za), 0);
}

// Replaces every occurrence of from by to (same length) in a file.
void patchFile(const QString &path, const QByteArray &from, const QByteArray &to)
{
    // Only same-length replacements keep every offset and size in the zip directory valid; the
    // entry's CRC is the only thing left out of step.
    QByteArray bytes = readTestFile(path);
    // Fails when the text is not found, which would be the case if the entry had been compressed.
    QVERIFY(bytes.contains(from));
    // Every occurrence is replaced, so a name that also appears inside backup.ini is patched there
    // too.
    bytes.replace(from, to);
    writeTestFile(path, bytes);
}

// The entry names in archive order, for comparing with an expected list.
QStringList names(const Entries &entries)
{
    QStringList list;
    for (const Entry &e : entries)
        list.append(QString::fromUtf8(e.first));
    return list;
}

QByteArray contentOf(const Entries &entries, const QByteArray &name)
{
    for (const Entry &e : entries)
        if (e.first == name)
            return e.second;
    // A missing entry gives a marker that no real content in these tests matches, so comparisons
    // fail and show what was absent.
    return QByteArray("<missing>");
}

// The archive's backup.ini parsed as an IniFile, for reading its sections and lists.
IniFile indexOf(const Entries &entries)
{
    IniFile ini;
    ini.parse(QString::fromUtf8(contentOf(entries, "backup.ini")));
    return ini;
}

QStringList filesIn(const QString &folder)
{
    // Only files, hidden ones included, sorted by name; folders are not listed, so tests that
    // check for leftover folders use other listings.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The bytes of a real table file named table holding one row with text;
// the restore checks that every ".dat" it puts in place opens as a table.
QByteArray tableBytes(const QString &scratch, const QString &table, const QByteArray &text)
{
    // The scratch folder is emptied first, so each call creates the table in an empty folder.
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    {
        engine::Database db;
        if (!db.open(scratch).ok()
            || !db.exec("CREATE TABLE " + table + " (ID INTEGER, TXT VARCHAR(60), PRIMARY KEY (ID))").ok()
            || !db.exec("INSERT INTO " + table + " (ID, TXT) VALUES (1, :T)", { { "T", QString(text) } })
                    .ok())
            return QByteArray("<no table>");
    }
    const QByteArray bytes = readTestFile(scratch + '/' + table + ".dat");
    // Removing scratch again leaves nothing for the next call or for the tests that list the home
    // folder.
    QDir(scratch).removeRecursively();
    return bytes;
}

// An archive laid out as a backup writes it, from the files as they stand
// (a backup copies tables through SQLite and would refuse a spoilt one).
void zipAsBackup(const QString &archive, const BackupArchive::Contents &contents)
{
    // Entries go in as the backup lays them out: data files, then settings files, then backup.ini
    // last.
    Entries entries;
    IniFile index;
    QStringList dataNames, localNames;
    for (const QString &file : contents.dataFiles) {
        entries.append({ QFileInfo(file).fileName().toUtf8(), readTestFile(file) });
        dataNames.append(QFileInfo(file).fileName());
    }
    for (const QString &file : contents.settingsFiles) {
        entries.append({ QFileInfo(file).fileName().toUtf8(), readTestFile(file) });
        localNames.append(QFileInfo(file).fileName());
    }
    // writeList writes the Count key and numbered names that the restore reads, as in
    // "[Data]\nCount=2\n0=...".
    index.writeList("Data", dataNames);
    // The Local section is written only with includeSettings, although the settings files are put
    // in the archive either way.
    if (contents.includeSettings)
        index.writeList("Local", localNames);
    entries.append({ "backup.ini", index.toText().toUtf8() });
    makeZip(archive, entries);
}

// Rewrites an archive (no comment) with a Zip64 end record and its locator
// in front of the end record; marked: the end record's own fields say
// "look in the Zip64 record", as they must once an archive outgrows them.
void makeZip64(const QString &path, bool marked)
{
    QByteArray bytes = readTestFile(path);
    // An end record with no comment is the archive's last 22 bytes; the check below confirms that
    // the file really ends with one.
    const qsizetype end = bytes.size() - 22;
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + end), 0x06054b50u);
    // The entry count, directory size and directory offset are taken from the plain end record and
    // widened to the Zip64 sizes.
    const quint64 count = qFromLittleEndian<quint16>(bytes.constData() + end + 10);
    const quint64 dirSize = qFromLittleEndian<quint32>(bytes.constData() + end + 12);
    const quint64 dirOffset = qFromLittleEndian<quint32>(bytes.constData() + end + 16);
    QByteArray record;
    const auto put = [](QByteArray &to, quint64 value, int width) {
        for (int i = 0; i < width; ++i)
            to.append(char((value >> (8 * i)) & 0xFF));
    };
    // The Zip64 end record: signature, size of the rest, versions made by and needed, two disk
    // numbers, the entry counts on this disk and in all, then the directory's size and offset.
    put(record, 0x06064b50, 4);
    put(record, 44, 8); // size of the rest of the record
    put(record, 45, 2);
    put(record, 45, 2);
    put(record, 0, 4);
    put(record, 0, 4);
    put(record, count, 8);
    put(record, count, 8);
    put(record, dirSize, 8);
    put(record, dirOffset, 8);
    QByteArray locator;
    // The locator names disk 0, the offset of the Zip64 record and one disk in all; the record is
    // inserted where the end record began, so its offset is end.
    put(locator, 0x07064b50, 4);
    put(locator, 0, 4);
    put(locator, quint64(end), 8);
    put(locator, 1, 4);
    QByteArray endRecord = bytes.mid(end);
    // The two entry counts become 0xFFFF and the directory size and offset 0xFFFFFFFF, so a reader
    // has to follow the locator to find them.
    if (marked) {
        endRecord.replace(8, 4, QByteArray(4, char(0xFF)));
        endRecord.replace(12, 8, QByteArray(8, char(0xFF)));
    }
    // The central directory stays in place ahead of the insertion, so the offsets stored in it are
    // unchanged.
    bytes = bytes.left(end) + record + locator + endRecord;
    writeTestFile(path, bytes);
}

// A file's bytes without a table file's 100-byte header, whose counters
// SQLite's copy of a table moves on; the pages are copied as they are.
QByteArray withoutCounters(QByteArray bytes)
{
    // Only files that begin with the SQLite header and hold at least 100 bytes are changed; any
    // other content is compared as it is.
    if (bytes.startsWith("SQLite format 3") && bytes.size() >= 100)
        bytes.replace(0, 100, QByteArray(100, '\0'));
    return bytes;
}

// Every file of a folder with its bytes, hidden ones included.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // Only the top level is recorded, and a folder stands as a marker, so a folder appearing,
    // vanishing or turning into a file changes the map.
    QMap<QString, QByteArray> files;
    for (const QFileInfo &e :
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        files.insert(e.fileName(), e.isDir() ? QByteArray("<folder>") : readTestFile(e.absoluteFilePath()));
    return files;
}

// The values of one column of a table in folder, in row order, read
// through the engine; with the integrity check's verdict first.
QStringList tableTexts(const QString &folder, const QString &table, const QString &column)
{
    // Opening the folder failing, or either query failing, gives a one-item marker list instead of
    // the values.
    engine::Database db;
    if (!db.open(folder).ok())
        return { "<does not open>" };
    auto check = db.query("PRAGMA integrity_check");
    auto rows = db.query("SELECT " + column + " FROM " + table + " ORDER BY ID");
    if (!check.ok() || !rows.ok())
        return { "<cannot be read>" };
    // The first item is the integrity check's first row, "ok" for a sound table, so a restored
    // table with one row reads as {"ok", text}.
    QStringList texts { check->rows.value(0).value(0).toString() };
    for (const QVariantList &row : std::as_const(rows->rows))
        texts.append(row.value(0).toString());
    return texts;
}

// The question the restore asks through the confirm handler when the first file of an archive
// without an index is already in the target.
const QString kOverwriteQuestion = QStringLiteral("There appears to be data files in the folder to which you "
                                                  "are restoring. Restoring will overwrite the data "
                                                  "files that are there. Are you sure you want to do this?");

} // namespace

class TestBackupArchive : public QObject
{
    Q_OBJECT

private slots:
    // A new temporary home for every test, so files written by one test never reach the next one.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_program = m_home->newFolder(QStringLiteral("program"));
        InitProgramValues(m_program);
        InitFolders(QStringLiteral("Cantora"), QStringLiteral("KL.INI"));
        LoadSettings();
        // The settings folder is taken from appGlobals after the settings are loaded; tests append
        // file names to it directly, so it ends in a separator.
        m_appData = appGlobals().appDataFolder;
        m_messages.clear();
        m_questions.clear();
        m_log.clear();
        // The confirm handler answers with m_answer, so by default any question is declined and
        // only tests that set it to true go on past one.
        m_answer = false;
        setMessageHandler([this](MessageKind, const QString &text) { m_messages.append(text); });
        setConfirmHandler([this](const QString &text) {
            m_questions.append(text);
            return m_answer;
        });
        SetLogObserver([this](const QString &text) { m_log.append(text); });
        // The dataset steps are reset here and again in cleanup, so a test that installs the
        // silent backup leaves no step behind.
        datasetSteps() = DatasetSteps();
    }
    void cleanup()
    {
        setMessageHandler({});
        setConfirmHandler({});
        SetLogObserver({});
        datasetSteps() = DatasetSteps();
        appGlobals().currentDataset.clear();
        // Dropping the home last, after the handlers and current dataset are cleared, ends the
        // test's temporary folders.
        m_home.reset();
    }

    void backupHoldsDataThenSettingsThenIndex()
    {
        const QString dataset = fillDataset(QStringLiteral("dataset"));
        fillSettings();
        appGlobals().currentDataset = dataset;
        BackupArchive::Contents contents;
        QStringList local;
        // DatasetFileLists fills the settings list first and the data list second, from the
        // current dataset.
        DatasetFileLists(local, contents.dataFiles);
        contents.settingsFiles = local;
        contents.includeSettings = true;

        const QString dest = m_home->newFolder(QStringLiteral("dest"));
        QList<int> progress;
        // One second back, because the stamp in the archive's name holds whole seconds only.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        auto path = BackupArchive::backupToFolder(dest, contents, [&](int p) { progress.append(p); });
        QVERIFY2(path.ok(), qPrintable(path.message()));

        const QString name = QFileInfo(*path).fileName();
        QVERIFY2(
            QRegularExpression(QStringLiteral("^KL\\d{12}\\.zip$")).match(name).hasMatch(), qPrintable(name));
        // The twelve digits after "KL" are parsed as yyMMddhhmmss; Qt reads a two-digit year as
        // 19yy, so 100 years are added to reach the current century.
        const QDateTime stamped
            = QDateTime::fromString(name.mid(2, 12), QStringLiteral("yyMMddhhmmss")).addYears(100);
        // The lower bound drops the milliseconds to match the stamp's resolution.
        QVERIFY(stamped >= before.addMSecs(-before.time().msec()) && stamped <= QDateTime::currentDateTime());
        QCOMPARE(filesIn(dest), QStringList { name }); // no temporary file left beside it
        // It holds the settings file with the mail password.
        QVERIFY(!(QFile::permissions(*path) & (QFile::ReadGroup | QFile::ReadOther)));

        const Entries entries = readZip(*path);
        // Data first with KLData.ini leading and the tables sorted, then the settings, then the
        // index; fillDataset wrote the tables in another order, and KL.csl is never taken.
        QCOMPARE(names(entries),
            (QStringList { "KLData.ini", "KLChords.dat", "KLSetSng.dat", "KLSongs.dat", "KLSync.dat",
                "KL.INI", "KLFilters.dat", "backup.ini" }));
        // Tables pass through SQLite's copy, so only their pages are compared, while KL.INI below
        // must match byte for byte.
        QCOMPARE(withoutCounters(contentOf(entries, "KLSongs.dat")),
            withoutCounters(readTestFile(dataset + "/KLSongs.dat")));
        QCOMPARE(contentOf(entries, "KL.INI"), readTestFile(m_appData + "KL.INI"));
        const IniFile index = indexOf(entries);
        // The index lists exactly the five data entries, and its two sections come in this order
        // with no others.
        QCOMPARE(index.readString("Data", "Count"), QString("5"));
        QCOMPARE(index.readList("Data"),
            (QStringList { "KLData.ini", "KLChords.dat", "KLSetSng.dat", "KLSongs.dat", "KLSync.dat" }));
        QCOMPARE(index.readString("Local", "Count"), QString("2"));
        QCOMPARE(index.readList("Local"), (QStringList { "KL.INI", "KLFilters.dat" }));
        QCOMPARE(index.sections(), (QStringList { "Data", "Local" }));
        // The index is built without leaving a backup.ini in the settings folder.
        QVERIFY(!QFile::exists(m_appData + "backup.ini"));

        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 100);
        // Progress only moves forward and ends at 100.
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    }

    void settingsOnlyBackupRestoresNoDataFile()
    {
        fillSettings();
        BackupArchive::Contents contents;
        contents.includeData = false;
        // With includeData false this file is ignored, which the list of entries below confirms.
        contents.dataFiles = { fillDataset(QStringLiteral("dataset")) + "/KLSongs.dat" }; // not taken
        contents.includeSettings = true;
        contents.settingsFiles = { m_appData + "KL.INI", m_appData + "KLFilters.dat" };
        const QString archive = m_home->path() + "/settings.zip";
        QVERIFY(BackupArchive::write(archive, contents).ok());

        const Entries entries = readZip(archive);
        QCOMPARE(names(entries), (QStringList { "KL.INI", "KLFilters.dat", "backup.ini" }));
        QCOMPARE(indexOf(entries).sections(), QStringList { "Local" });
        QCOMPARE(indexOf(entries).readList("Local"), (QStringList { "KL.INI", "KLFilters.dat" }));
        QVERIFY(BackupArchive::hasIndex(archive));

        const QString target = m_home->newFolder(QStringLiteral("target"));
        // The options are the archive, whether to restore data, the target folder, whether to
        // restore settings, and the settings folder; only the data is chosen here, and the archive
        // has none.
        auto restored = BackupArchive::restore({ archive, true, target, false, m_appData });
        QVERIFY2(restored.ok(), qPrintable(restored.message()));
        QVERIFY(restored->hasIndex);
        QCOMPARE(filesIn(target), QStringList());
        // Nothing chosen and present means success with this information text instead of an error.
        QCOMPARE(restored->information, QStringLiteral("No files were restored"));
        QVERIFY(!restored->settingsRestored());
        QVERIFY(!QFile::exists(m_appData + "backup.ini"));
    }

    void backupFailureLeavesNoArchiveAndKeepsAnOldOne()
    {
        fillSettings();
        const QString dest = m_home->newFolder(QStringLiteral("dest"));
        const QString archive = dest + "/KL081231235959.zip";
        writeTestFile(archive, "old archive");
        BackupArchive::Contents contents;
        contents.dataFiles = { m_appData + "KL.INI", dest + "/KLSongs.dat" }; // the second is missing
        // The second data file does not exist, so the write fails and the message names that path.
        const Status s = BackupArchive::write(archive, contents);
        QVERIFY(!s.ok());
        QVERIFY2(s.message().contains(dest + "/KLSongs.dat"), qPrintable(s.message()));
        // The old archive under the same name survives, and no temporary file is left beside it.
        QCOMPARE(readTestFile(archive), QByteArray("old archive"));
        QCOMPARE(filesIn(dest), QStringList { "KL081231235959.zip" });
        QVERIFY(!QFile::exists(m_appData + "backup.ini"));

        // A folder that cannot take the archive fails the same way.
        QVERIFY(!BackupArchive::write(dest + "/missing/KL1.zip", {}).ok());
        QVERIFY(!QFile::exists(m_appData + "backup.ini"));

        // An empty destination is refused with this message before any file is read.
        QCOMPARE(BackupArchive::backupToFolder(QString(), contents).message(),
            QStringLiteral("You must specify a backup destination"));
        QVERIFY(!BackupArchive::backupToFolder(dest + "/missing", contents).ok());
    }

    void restoreNewerLayout_data()
    {
        QTest::addColumn<bool>("data");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<QStringList>("dataFiles");
        QTest::addColumn<QStringList>("settingsFiles");
        const QStringList all { "KLChords.dat", "KLData.ini", "KLSongs.dat" };
        const QStringList local { "KL.INI", "KLFilters.dat" };
        // Each combination of data and settings, with the data and settings files expected back.
        QTest::newRow("both") << true << true << all << local;
        QTest::newRow("data only") << true << false << all << QStringList();
        QTest::newRow("settings only") << false << true << QStringList() << local;
        QTest::newRow("neither") << false << false << QStringList() << QStringList();
    }
    void restoreNewerLayout()
    {
        QFETCH(bool, data);
        QFETCH(bool, settings);
        QFETCH(QStringList, dataFiles);
        QFETCH(QStringList, settingsFiles);
        // Lists spelt in other cases than the entries, settings files under
        // the older "Shared" section, and a stale backup.ini in the way.
        const QString archive = m_home->path() + "/KL1.zip";
        // backup.ini spells names in other cases than the entries, lists KLFilters.dat under the
        // Shared section, and leaves Unlisted.txt out, so Unlisted.txt must not be restored.
        makeZip(archive,
            { { "KLData.ini", "[Data]\nProgramVer=4.6.2.0\n" }, { "KLSongs.dat", table("KLSongs", "songs") },
                { "KLChords.dat", table("KLChords", "chords") }, { "Unlisted.txt", "x" },
                { "KL.INI", "[General]\nCurrentDataset=/elsewhere\n" },
                { "KLFilters.dat", table("KLFilters", "filters") },
                { "backup.ini",
                    "[Data]\nCount=3\n0=KLDATA.INI\n1=klsongs.dat\n2=KLChords.dat\n"
                    "[Local]\nCount=1\n0=kl.ini\n[Shared]\nCount=1\n0=KLFilters.DAT\n" } });
        // A stale index in the settings folder in capitals; findFileNoCase below checks that none
        // is left in any case.
        writeTestFile(m_appData + "BACKUP.INI", "stale");
        const QString target = m_home->newFolder(QStringLiteral("target"));
        // The existing file is matched without regard to case and overwritten under its own
        // spelling, so no second KLData.ini appears.
        writeTestFile(target + "/kldata.ini", "old version file"); // replaced, not doubled
        writeTestFile(m_appData + "KL.INI", "old settings");

        QList<int> progress;
        auto restored = BackupArchive::restore(
            { archive, data, target, settings, m_appData }, [&](int p) { progress.append(p); });
        QVERIFY2(restored.ok(), qPrintable(restored.message()));
        QVERIFY(restored->hasIndex);
        QCOMPARE(restored->settingsRestored(), settings);
        // The information text is empty whenever something was chosen.
        QCOMPARE(restored->information.isEmpty(), data || settings);
        QVERIFY(findFileNoCase(m_appData, "backup.ini").isEmpty());

        QStringList expectedTarget;
        for (const QString &name : dataFiles)
            expectedTarget.append(name == "KLData.ini" ? "kldata.ini" : name);
        // Without data the target keeps only its old version file.
        if (!data)
            expectedTarget = QStringList { "kldata.ini" };
        expectedTarget.sort();
        QCOMPARE(filesIn(target), expectedTarget);
        QCOMPARE(readTestFile(target + "/kldata.ini"),
            data ? QByteArray("[Data]\nProgramVer=4.6.2.0\n") : QByteArray("old version file"));
        QCOMPARE(restored->dataFiles.size(), dataFiles.size());
        QCOMPARE(readTestFile(m_appData + "KL.INI"),
            settings ? QByteArray("[General]\nCurrentDataset=/elsewhere\n") : QByteArray("old settings"));
        // A file listed under Shared is restored into the settings folder with KL.INI.
        QCOMPARE(QFile::exists(m_appData + "KLFilters.dat"), settings);
        QCOMPARE(restored->settingsFiles.size(), settingsFiles.size());
        QCOMPARE(m_log.contains("Restoring data file to " + target), data);
        QCOMPARE(m_log.contains("Restoring settings to " + m_appData), settings);
        if (data || settings) {
            // value() gives 0 on an empty list, so a restore that reported no progress fails here
            // too.
            QCOMPARE(progress.value(progress.size() - 1), 100);
            QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        }
        // The newer layout replaces files without asking.
        QVERIFY(m_questions.isEmpty());
    }

    void restoreOlderLayout_data()
    {
        QTest::addColumn<bool>("restoreData");
        QTest::addColumn<QString>("existing"); // a file already in the target
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("restored");
        // Rows give the data choice, a file already in the target, the answer given, whether the
        // question is expected, and whether files are expected back.
        QTest::newRow("empty folder") << true << QString() << false << false << true;
        // Only the archive's first file, KLSongs.dat, already being there leads to the question;
        // it is matched without regard to case.
        QTest::newRow("first file there, No") << true << "KLSongs.dat" << false << true << false;
        QTest::newRow("first file there in another case, Yes")
            << true << "KLSONGS.DAT" << true << true << true;
        // A later file being there does not lead to the question.
        QTest::newRow("only a later file there") << true << "KLData.ini" << false << false << true;
        QTest::newRow("data not chosen") << false << QString() << true << false << false;
    }
    void restoreOlderLayout()
    {
        QFETCH(bool, restoreData);
        QFETCH(QString, existing);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, restored);
        const QString archive = m_home->path() + "/old.zip";
        const QByteArray songsTable = table("KLSongs", "songs");
        makeZip(archive,
            { { "KLSongs.dat", songsTable }, { "KLData.ini", "version" }, { "KL.INI", "settings" } });
        QVERIFY(!BackupArchive::hasIndex(archive));
        const QString target = m_home->newFolder(QStringLiteral("target"));
        if (!existing.isEmpty())
            writeTestFile(target + '/' + existing, "before");
        writeTestFile(m_appData + "KL.INI", "own settings");
        // The answer applies only if the question comes.
        m_answer = answer;

        auto result = BackupArchive::restore({ archive, restoreData, target, true, m_appData });
        QCOMPARE(m_questions, asked ? QStringList { kOverwriteQuestion } : QStringList());
        // Settings are chosen, yet the settings folder is left alone by an archive without an
        // index.
        QCOMPARE(readTestFile(m_appData + "KL.INI"), QByteArray("own settings")); // never from an old archive
        // Declining cancels with the target exactly as it was.
        if (asked && !answer) {
            QCOMPARE(result.error().code, Error::Code::Cancelled);
            QCOMPARE(filesIn(target), QStringList { existing });
            QCOMPARE(readTestFile(target + '/' + existing), QByteArray("before"));
            return;
        }
        QVERIFY2(result.ok(), qPrintable(result.message()));
        QVERIFY(!result->hasIndex);
        QVERIFY(!result->settingsRestored());
        // Data not chosen: success, nothing written.
        if (!restored) {
            QCOMPARE(result->information, QStringLiteral("No files were restored"));
            QCOMPARE(filesIn(target), QStringList());
            return;
        }
        QVERIFY(result->information.isEmpty());
        // The songs file keeps the spelling of the file it replaced, for example KLSONGS.DAT.
        const QString songs
            = existing.compare("KLSongs.dat", Qt::CaseInsensitive) == 0 ? existing : "KLSongs.dat";
        QCOMPARE(readTestFile(target + '/' + songs), songsTable);
        QCOMPARE(readTestFile(target + "/KLData.ini"), QByteArray("version"));
        QCOMPARE(
            readTestFile(target + "/KL.INI"), QByteArray("settings")); // every entry goes to the data folder
        // The three entries and nothing else.
        QCOMPARE(filesIn(target).size(), 3);
    }

    void restoreRefusesBeforeStarting()
    {
        const QString target = m_home->newFolder(QStringLiteral("target"));
        // An empty archive name and a missing archive are each refused with their own message
        // before the target is touched.
        QCOMPARE(BackupArchive::restore({ QString(), true, target, false, m_appData }).message(),
            QStringLiteral("You must specify a backup file name"));
        QCOMPARE(BackupArchive::restore({ m_home->path() + "/none.zip", true, target, false, m_appData })
                     .message(),
            QStringLiteral("The backup file specified does not exist"));
        writeTestFile(m_home->path() + "/not.zip", "this is no zip file");
        QVERIFY(
            !BackupArchive::restore({ m_home->path() + "/not.zip", true, target, false, m_appData }).ok());
        // Neither listing nor hasIndex accepts a file that is not a zip, and hasIndex is false for
        // a missing file.
        QVERIFY(!BackupArchive::entryNames(m_home->path() + "/not.zip").ok());
        QVERIFY(!BackupArchive::hasIndex(m_home->path() + "/not.zip"));
        QVERIFY(!BackupArchive::hasIndex(m_home->path() + "/none.zip"));
        // Only the exact name marks the newer layout.
        makeZip(m_home->path() + "/upper.zip",
            { { "KL.INI", "x" }, { "Backup.ini", "[Local]\nCount=1\n0=KL.INI\n" } });
        QVERIFY(!BackupArchive::hasIndex(m_home->path() + "/upper.zip"));
        QCOMPARE(filesIn(target), QStringList());
    }

    void unsafeEntriesAreRefused_data()
    {
        // The name handed to libzip and the bytes that end up stored; they differ only for the NUL
        // row.
        QTest::addColumn<QByteArray>("name"); // as libzip is given it
        QTest::addColumn<QByteArray>("stored"); // as it ends up in the file
        QTest::newRow("parent") << QByteArray("../x") << QByteArray("../x");
        QTest::newRow("absolute") << QByteArray("/x") << QByteArray("/x");
        QTest::newRow("folder") << QByteArray("a/b") << QByteArray("a/b");
        QTest::newRow("backslash") << QByteArray("a\\b") << QByteArray("a\\b");
        QTest::newRow("backslash parent") << QByteArray("..\\x") << QByteArray("..\\x");
        QTest::newRow("dot dot") << QByteArray("..") << QByteArray("..");
        QTest::newRow("folder entry") << QByteArray("dir/") << QByteArray("dir/");
        // libzip takes names as C strings, so "aQZb" is stored and then patched to the same length
        // with a NUL at its second byte.
        QTest::newRow("NUL") << QByteArray("aQZb") << QByteArray("a\0Zb", 4);
    }
    void unsafeEntriesAreRefused()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, stored);
        const QString archive = m_home->path() + "/evil.zip";
        // The unsafe entry comes last, so a late check would already have
        // written the others.
        makeZip(archive,
            { { "KLSongs.dat", "songs" },
                { "backup.ini",
                    "[Data]\nCount=2\n0=KLSongs.dat\n1=" + name + "\n[Local]\nCount=1\n0=" + name + "\n" },
                { name, "payload" } });
        // The patch also reaches the name inside backup.ini, so the index lists the name with the
        // NUL too.
        if (stored != name)
            patchFile(archive, name, stored);
        // Listing the names succeeds; only a restore refuses them.
        QVERIFY(BackupArchive::entryNames(archive).ok()); // listing is harmless

        const QString outer = m_home->newFolder(QStringLiteral("outer"));
        const QString target = m_home->newFolder(QStringLiteral("outer/target"));
        // Both layouts are tried; without an index every entry would go into the data folder, so
        // the check must not depend on backup.ini.
        for (bool layoutWithIndex : { true, false }) {
            if (!layoutWithIndex) {
                // The same archive without backup.ini.
                makeZip(archive, { { "KLSongs.dat", "songs" }, { name, "payload" } });
                if (stored != name)
                    patchFile(archive, name, stored);
            }
            auto result = BackupArchive::restore({ archive, true, target, true, m_appData });
            QVERIFY(!result.ok());
            // Refused, with the archive named and the entry quoted in the message.
            QCOMPARE(result.error().code, Error::Code::Refused);
            QVERIFY2(result.message().startsWith(
                         "The backup file " + archive + " cannot be restored: its entry \""),
                qPrintable(result.message()));
            QVERIFY(result.message().endsWith("\" is not a plain file name. Nothing was restored."));
            QCOMPARE(filesIn(target), QStringList());
            // Nothing written into the target or beside it, nor into the settings folder under the
            // entry's name.
            QCOMPARE(filesIn(outer), QStringList());
            QVERIFY(!QFile::exists(m_appData + "backup.ini"));
            QVERIFY(!QFileInfo(m_appData + name).isFile());
            QVERIFY(m_questions.isEmpty());
        }
        // The absolute entry never reached the root folder.
        QVERIFY(!QFile::exists("/x"));
    }

    void failedExtractionKeepsTheOldFile()
    {
        const QString archive = m_home->path() + "/damaged.zip";
        makeZip(archive, { { "KLData.ini", "new version" }, { "KLSongs.dat", "NEW SONGS TABLE" } });
        // Same length keeps the archive readable, so the damage only shows when the entry's CRC is
        // checked during extraction.
        patchFile(archive, "NEW SONGS TABLE", "NEW SONGS TABLX"); // CRC no longer matches
        const QString target = m_home->newFolder(QStringLiteral("target"));
        writeTestFile(target + "/KLSongs.dat", "old songs");
        // Yes to any question, so only the damaged entry can stop the restore.
        m_answer = true;
        auto result = BackupArchive::restore({ archive, true, target, false, m_appData });
        QVERIFY(!result.ok());
        QVERIFY2(result.message().contains("KLSongs.dat"), qPrintable(result.message()));
        QCOMPARE(readTestFile(target + "/KLSongs.dat"), QByteArray("old songs"));
        // Nothing was put in place, not even the entry before the damaged
        // one, and no temporary file or folder is left behind.
        QCOMPARE(filesIn(target), (QStringList { "KLSongs.dat" }));
        // Staging beside the target is named with ".restore", as in
        // leftoversOfKilledRunsAreRemoved, so this pattern finds any that was left behind.
        QCOMPARE(
            QDir(m_home->path()).entryList(QStringList { ".*restore*" }, QDir::AllEntries | QDir::Hidden),
            QStringList());
    }

    void failedRestoreLeavesTheFoldersAsTheyWere_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("named"); // what the message names
        // Rows give the fault to make and the name the error message must hold.
        QTest::newRow("archive cut short") << "truncated"
                                           << "backup.zip";
        QTest::newRow("data table that is not a table") << "KLSets.dat"
                                                        << "KLSets.dat";
        QTest::newRow("empty data table") << "empty"
                                          << "KLSets.dat";
        QTest::newRow("data table cut short") << "cut table"
                                              << "KLSets.dat";
        QTest::newRow("settings table that is not a table") << "KLFilters.dat"
                                                            << "KLFilters.dat";
    }
    void failedRestoreLeavesTheFoldersAsTheyWere()
    {
        QFETCH(QString, fault);
        QFETCH(QString, named);
        // An archive made by the backup itself, with one file spoilt.
        const QString source = fillDataset(QStringLiteral("source"));
        // KLSets.dat is added as a real table so the faults below have one to spoil.
        writeTestFile(source + "/KLSets.dat", table("KLSets", "sets"));
        fillSettings();
        appGlobals().currentDataset = source;
        BackupArchive::Contents contents;
        // The settings files fill the first list and the data files the second.
        DatasetFileLists(contents.settingsFiles, contents.dataFiles);
        contents.includeSettings = true;
        // Each fault is applied to the source after the lists are made, so the spoilt file is
        // still listed.
        if (fault == "KLSets.dat")
            writeTestFile(source + "/KLSets.dat", "plain text, not a table");
        else if (fault == "empty")
            writeTestFile(source + "/KLSets.dat", QByteArray());
        else if (fault == "cut table")
            writeTestFile(source + "/KLSets.dat", readTestFile(source + "/KLSets.dat").left(1500));
        else if (fault == "KLFilters.dat")
            writeTestFile(m_appData + "KLFilters.dat", "plain text, not a table");
        const QString archive = m_home->path() + "/backup.zip";
        // Zipped as the files stand, since a real backup copies tables through SQLite and would
        // refuse the spoilt one.
        zipAsBackup(archive, contents);
        if (fault == "truncated")
            writeTestFile(archive, readTestFile(archive).left(QFileInfo(archive).size() / 2));

        // The dataset being restored into, and the settings, as they were.
        const QString dataset = m_home->newFolder(QStringLiteral("outer/dataset"));
        writeTestFile(dataset + "/KLData.ini", "[Data]\nProgramVer=4.6.2.1\n");
        writeTestFile(dataset + "/KLSongs.dat", table("KLSongs", "current songs"));
        writeTestFile(dataset + "/KLSets.dat", table("KLSets", "current sets"));
        writeTestFile(m_appData + "KL.INI", "[General]\nCurrentDataset=" + dataset.toUtf8() + "\n");
        // A local version that lists files only, and so shadows the helper of the same name.
        const auto snapshot = [](const QString &folder) {
            QMap<QString, QByteArray> files;
            for (const QString &name : filesIn(folder))
                files.insert(name, readTestFile(folder + '/' + name));
            return files;
        };
        const auto datasetBefore = snapshot(dataset);
        const auto settingsBefore = snapshot(m_appData);

        m_answer = true;
        // Yes to any question, so only the fault can stop the restore.
        auto result = BackupArchive::restore({ archive, true, dataset, true, m_appData });
        QVERIFY(!result.ok());
        QVERIFY2(result.message().contains(named), qPrintable(result.message()));
        QCOMPARE(snapshot(dataset), datasetBefore);
        QCOMPARE(snapshot(m_appData), settingsBefore);
        // No temporary folder is left beside either folder.
        QCOMPARE(
            QDir(m_home->path() + "/outer").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { "dataset" });
        // The settings folder's own path, found through a file name appended to it, then its
        // parent, where staging for the settings would be made.
        QCOMPARE(QDir(QFileInfo(m_appData + "x").absolutePath() + "/..")
                     .entryList(QStringList { ".*restore*" }, QDir::AllEntries | QDir::Hidden),
            QStringList());
    }

    void restoreReplacesALinkInsteadOfFollowingIt()
    {
        const QString archive = m_home->path() + "/KL2.zip";
        const QByteArray restoredTable = table("KLSongs", "restored");
        makeZip(archive,
            { { "KLSongs.dat", restoredTable }, { "backup.ini", "[Data]\nCount=1\n0=KLSongs.dat\n" } });
        const QString target = m_home->newFolder(QStringLiteral("target"));
        const QString outside = m_home->path() + "/outside.dat";
        writeTestFile(outside, "outside");
        // KLSongs.dat in the target is a link to a file outside it.
        QVERIFY(QFile::link(outside, target + "/KLSongs.dat"));
        QVERIFY(BackupArchive::restore({ archive, true, target, false, m_appData }).ok());
        // The outside file is unchanged and the link became a plain file holding the restored
        // table.
        QCOMPARE(readTestFile(outside), QByteArray("outside"));
        QVERIFY(!QFileInfo(target + "/KLSongs.dat").isSymLink());
        QCOMPARE(readTestFile(target + "/KLSongs.dat"), restoredTable);
    }

    void backupThenRestoreGivesTheFilesBack()
    {
        const QString dataset = fillDataset(QStringLiteral("dataset"));
        fillSettings();
        appGlobals().currentDataset = dataset;
        BackupArchive::Contents contents;
        DatasetFileLists(contents.settingsFiles, contents.dataFiles);
        contents.includeSettings = true;
        auto path = BackupArchive::backupToFolder(m_home->newFolder(QStringLiteral("dest")), contents);
        QVERIFY(path.ok());
        const QByteArray settingsBefore = readTestFile(m_appData + "KL.INI");
        // KL.INI is changed after the backup so the restore must be seen putting the saved bytes
        // back.
        writeTestFile(m_appData + "KL.INI", "changed");

        const QString target = m_home->newFolder(QStringLiteral("restored"));
        auto restored = BackupArchive::restore({ *path, true, target, true, m_appData });
        QVERIFY2(restored.ok(), qPrintable(restored.message()));
        QVERIFY(restored->settingsRestored());
        // Every dataset file comes back with the same pages, and no other file is added.
        for (const QString &file : filesIn(dataset))
            QCOMPARE(withoutCounters(readTestFile(target + '/' + file)),
                withoutCounters(readTestFile(dataset + '/' + file)));
        QCOMPARE(filesIn(target), filesIn(dataset));
        QCOMPARE(readTestFile(m_appData + "KL.INI"), settingsBefore);
        QCOMPARE(
            restored->settingsFiles, (QStringList { m_appData + "KL.INI", m_appData + "KLFilters.dat" }));
    }

    void silentBackupBeforeUpgradingAnOlderDataset()
    {
        // Writes KL.INI from the loaded settings.
        QVERIFY(SaveSettings().ok()); // a real KL.INI to take along
        const QString folder = m_home->newFolder(QStringLiteral("older"));
        // The version file names an older version, so opening the dataset first takes the silent
        // backup.
        writeTestFile(folder + "/KLData.ini", "[Data]\nProgramVer=4.6.2.0\nRecord0=1\n");
        {
            engine::Database db;
            QVERIFY(db.open(folder).ok());
            // The table is made through the engine, so the backup has a real table to copy.
            QVERIFY(
                db.exec(QStringLiteral("CREATE TABLE KLSongs (SONGID INTEGER, PRIMARY KEY (SONGID))")).ok());
        }
        const QByteArray songsBefore = readTestFile(folder + "/KLSongs.dat");
        InstallSilentBackup();
        // Held for the rest of the test, so it still exists while the dataset is opened and
        // closed.
        auto dm = std::make_unique<TdmDatabase>();
        appGlobals().currentDataset = folder;
        const Status s = OpenDataset();
        QVERIFY2(s.ok(), qPrintable(s.message()));

        // The silent backup goes into a Backups folder inside the dataset, as a single archive
        // named like a manual one.
        const QStringList archives = filesIn(folder + "/Backups");
        QCOMPARE(archives.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^KL\\d{12}\\.zip$")).match(archives[0]).hasMatch(),
            qPrintable(archives[0]));
        const Entries entries = readZip(folder + "/Backups/" + archives[0]);
        QCOMPARE(names(entries), (QStringList { "KLData.ini", "KLSongs.dat", "KL.INI", "backup.ini" }));
        // Taken before the opening stamped the dataset with this version.
        QVERIFY(contentOf(entries, "KLData.ini").contains("ProgramVer=4.6.2.0"));
        // The table in the archive has the pages it had before the opening.
        QCOMPARE(withoutCounters(contentOf(entries, "KLSongs.dat")), withoutCounters(songsBefore));
        QCOMPARE(indexOf(entries).readList("Data"), (QStringList { "KLData.ini", "KLSongs.dat" }));
        QCOMPARE(indexOf(entries).readList("Local"), QStringList { "KL.INI" });
        QVERIFY(!QFile::exists(m_appData + "backup.ini"));
        // Silent means neither messages nor questions.
        QVERIFY(m_messages.isEmpty());
        QVERIFY(m_questions.isEmpty());
        CloseDataset();
    }

    void silentBackupFailureDoesNotStopTheOpening()
    {
        const QString folder = m_home->newFolder(QStringLiteral("older"));
        writeTestFile(folder + "/KLData.ini", "[Data]\nProgramVer=3.9.0.0\nRecord0=1\n");
        {
            engine::Database db;
            QVERIFY(db.open(folder).ok());
            QVERIFY(
                db.exec(QStringLiteral("CREATE TABLE KLSongs (SONGID INTEGER, PRIMARY KEY (SONGID))")).ok());
        }
        // A plain file named Backups, so the folder for the silent backup cannot be made.
        writeTestFile(folder + "/Backups", "a file where the folder should be");
        InstallSilentBackup();
        auto dm = std::make_unique<TdmDatabase>();
        appGlobals().currentDataset = folder;
        writeTestFile(m_program + "/KL403410.sql", "SELECT 1");
        const Status s = OpenDataset();
        QVERIFY2(s.ok(), qPrintable(s.message()));
        // The failure shows once in the log while the opening itself still succeeds.
        const QStringList failures = m_log.filter("Silent backup failed");
        QCOMPARE(failures.size(), 1);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!QFile::exists(m_appData + "backup.ini"));
        CloseDataset();
    }

    // A stale journal of the table being replaced (a crash before the
    // restore) is moved aside with it, not played into the restored table.
    void restoreMovesAStaleJournalAside()
    {
        // KLSongs.dat comes with a journal left by a killed write.
        const QString source = hotJournalDataset(QStringLiteral("dataset"));
        QVERIFY(QFile::exists(source + "/KLSongs.dat-journal"));
        const QString archive = m_home->path() + "/KL3.zip";
        makeZip(archive,
            { { "KLSongs.dat", table("KLSongs", "restored") },
                { "backup.ini", "[Data]\nCount=1\n0=KLSongs.dat\n" } });
        auto restored = BackupArchive::restore({ archive, true, source, false, m_appData });
        QVERIFY2(restored.ok(), qPrintable(restored.message()));
        // The journal is gone, and the restored table reads as the archive's, not as the journal
        // would have rolled it back.
        QVERIFY(!QFile::exists(source + "/KLSongs.dat-journal"));
        QCOMPARE(tableTexts(source, "KLSongs", "TXT"), (QStringList { "ok", "restored" }));
        // Nothing else remains in the folder, not even the moved-aside journal.
        QCOMPARE(filesIn(source), QStringList { "KLSongs.dat" });
    }

    // A table a killed write left with its hot journal is archived as the
    // rolled-back table, which restores.
    void backupOfATableWithAHotJournal()
    {
        const QString dataset = hotJournalDataset(QStringLiteral("dataset"));
        QVERIFY(QFile::exists(dataset + "/KLSongs.dat-journal"));
        BackupArchive::Contents contents;
        // Only the songs table, with its hot journal beside it.
        contents.dataFiles = { dataset + "/KLSongs.dat" };
        const QString archive = m_home->path() + "/KL4.zip";
        const Status written = BackupArchive::write(archive, contents);
        QVERIFY2(written.ok(), qPrintable(written.message()));

        const QString target = m_home->newFolder(QStringLiteral("restored"));
        auto restored = BackupArchive::restore({ archive, true, target, false, m_appData });
        QVERIFY2(restored.ok(), qPrintable(restored.message()));
        const QStringList texts = tableTexts(target, "KLSongs", "TXT");
        // 301 items: the integrity verdict and the 300 rows.
        QCOMPARE(texts.size(), 301);
        QCOMPARE(texts.first(), QString("ok"));
        // No row holds the update the killed write was making, so the archived table is the
        // rolled-back one.
        QCOMPARE(texts.filter("changed").size(), 0);
        // The last row keeps its text padded with 'x' to 150 characters.
        QCOMPARE(texts.value(300), QString("song 300 ").leftJustified(150, 'x'));
    }

    // Everything that refuses an archive is found before the first file is
    // replaced, and says what it found.
    void refusedBeforeAnythingIsReplaced_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QString>("said");
        // Made into a real table by the test (the home exists only there).
        const QByteArray songs = "<songs table>";
        // An archive with the songs table, one other entry and the given index.
        const auto withIndex = [&](const QByteArray &other, const QByteArray &index) {
            return Entries { { "KLSongs.dat", songs }, { other, "x" }, { "backup.ini", index } };
        };
        // Rows give the entries and the reason the message must give after "cannot be restored: ".
        QTest::newRow("a folder's name") << withIndex("Media", "[Data]\nCount=2\n0=KLSongs.dat\n1=Media\n")
                                         << "its entry \"Media\" is not a file this program writes";
        QTest::newRow("a table's journal")
            << withIndex("KLSongs.dat-journal", "[Data]\nCount=2\n0=KLSongs.dat\n1=KLSongs.dat-journal\n")
            << "its entry \"KLSongs.dat-journal\" is not a file this program writes";
        QTest::newRow("settings listed as data")
            << withIndex("KL.INI", "[Data]\nCount=2\n0=KLSongs.dat\n1=KL.INI\n")
            << "its entry \"KL.INI\" is not a file this program writes";
        QTest::newRow("data listed as settings")
            << withIndex("KLSets.dat", "[Data]\nCount=1\n0=KLSongs.dat\n[Local]\nCount=1\n0=KLSets.dat\n")
            << "its entry \"KLSets.dat\" is not a file this program writes";
        QTest::newRow("a foreign file in an older archive") << Entries { { "KLSongs.dat", songs },
            { "notes.txt", "x" } } << "its entry \"notes.txt\" is not a file this program writes";
        QTest::newRow("a zip of other files") << Entries { { "photo.jpg", "x" }, { "notes.txt", "y" } }
                                              << "it is not a backup made by this program";
        // The dataset holds a folder named KLSets.dat, which a table must not replace.
        QTest::newRow("a table over a folder")
            << withIndex("KLSets.dat", "[Data]\nCount=2\n0=KLSongs.dat\n1=KLSets.dat\n")
            << "its entry \"KLSets.dat\" would replace the folder ";
    }
    void refusedBeforeAnythingIsReplaced()
    {
        QFETCH(Entries, entries);
        QFETCH(QString, said);
        // Swaps the placeholder for a real songs table.
        for (Entry &e : entries)
            if (e.second == "<songs table>")
                e.second = table("KLSongs", "archived");
        const QString archive = m_home->path() + "/odd.zip";
        makeZip(archive, entries);
        const QString dataset = m_home->newFolder(QStringLiteral("outer/dataset"));
        writeTestFile(dataset + "/KLSongs.dat", table("KLSongs", "current"));
        // Folders named like a table and like Media inside the dataset, for the rows that name
        // them.
        QVERIFY(QDir().mkpath(dataset + "/KLSets.dat"));
        QVERIFY(QDir().mkpath(dataset + "/Media"));
        fillSettings();
        const auto datasetBefore = snapshot(dataset);
        const auto settingsBefore = snapshot(m_appData);
        m_answer = true;

        auto result = BackupArchive::restore({ archive, true, dataset, true, m_appData });
        QVERIFY(!result.ok());
        QCOMPARE(result.error().code, Error::Code::Refused);
        QVERIFY2(result.message().startsWith("The backup file " + archive + " cannot be restored: " + said),
            qPrintable(result.message()));
        QVERIFY(result.message().endsWith(". Nothing was restored."));
        QCOMPARE(snapshot(dataset), datasetBefore);
        QCOMPARE(snapshot(m_appData), settingsBefore);
        // No staging folder was made beside the dataset.
        QCOMPARE(snapshot(m_home->path() + "/outer").keys(), QStringList { "dataset" });
        QVERIFY(m_questions.isEmpty());
        // The command line's preview refuses it the same way.
        QCOMPARE(
            BackupArchive::targets({ archive, true, dataset, true, m_appData }).message(), result.message());
    }

    // An index that does not match its table passes SQLite's quick check;
    // the full check finds it.
    void tableWithADamagedIndexIsRefused()
    {
        const QString scratch = m_home->newFolder(QStringLiteral("scratch"));
        {
            engine::Database db;
            QVERIFY(db.open(scratch).ok());
            QVERIFY(db.exec("CREATE TABLE KLSongs (ID INTEGER, TXT VARCHAR(60), PRIMARY KEY (ID))").ok());
            QVERIFY(db.exec("CREATE INDEX ByText ON KLSongs (TXT)").ok());
            QVERIFY(db.exec("INSERT INTO KLSongs (ID, TXT) VALUES (1, 'Amazing Grace')").ok());
        }
        const QString file = scratch + "/KLSongs.dat";
        QByteArray bytes = readTestFile(file);
        const qsizetype first = bytes.indexOf("Amazing Grace");
        // The text appears twice, once in the row and once in its index entry.
        QVERIFY(first > 0 && bytes.indexOf("Amazing Grace", first + 1) > first); // row and index entry
        // 13 is the text's length, so the row changes without moving any byte of the page; only
        // the row now disagrees with its index entry.
        bytes.replace(first, 13, "Amazing Grape"); // the row only
        writeTestFile(file, bytes);
        // The quick check still passes, so only a full check can refuse the table.
        QCOMPARE(plainValue(file, "PRAGMA quick_check"), QString("ok"));

        const QString archive = m_home->path() + "/KL5.zip";
        makeZip(archive, { { "KLSongs.dat", bytes }, { "backup.ini", "[Data]\nCount=1\n0=KLSongs.dat\n" } });
        const QString dataset = m_home->newFolder(QStringLiteral("dataset"));
        auto result = BackupArchive::restore({ archive, true, dataset, false, m_appData });
        QVERIFY(!result.ok());
        QVERIFY2(result.message().contains("its file KLSongs.dat is not a usable table file"),
            qPrintable(result.message()));
        // Refused before anything was written into the dataset.
        QCOMPARE(filesIn(dataset), QStringList());
    }

    void sizeLimits_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<quint64>("limit");
        QTest::addColumn<QString>("said");
        // 100 KB of 'x'.
        const QByteArray big(100 * 1024, 'x');
        // With a 64 KB limit, a single 100 KB table is over it.
        QTest::newRow("one table over the limit")
            << Entries { { "KLSongs.dat", big }, { "backup.ini", "[Data]\nCount=1\n0=KLSongs.dat\n" } }
            << quint64(64 * 1024) << "its files are larger than a dataset can be";
        // Two 40 KB tables are each under 64 KB but 80 KB together, so the limit covers the sum.
        QTest::newRow("the tables together over it")
            << Entries { { "KLSongs.dat", big.left(40 * 1024) }, { "KLSets.dat", big.left(40 * 1024) },
                   { "backup.ini", "[Data]\nCount=2\n0=KLSongs.dat\n1=KLSets.dat\n" } }
            << quint64(64 * 1024) << "its files are larger than a dataset can be";
        // 17 << 20 is 17 MB; with the default limit the version file is still refused, and the
        // message gives 16 MB as its bound.
        QTest::newRow("a version file over the settings files' limit") << Entries {
            { "KLData.ini", QByteArray(17 << 20, ' ') }, { "backup.ini", "[Data]\nCount=1\n0=KLData.ini\n" }
        } << BackupArchive::kSizeLimit << "its files are larger than a dataset can be (more than 16 MB)";
        // 2 << 20 adds 2 MB of padding, over the 1 MB the message gives for backup.ini.
        QTest::newRow("backup.ini over its limit")
            << Entries { { "KLSongs.dat", "x" },
                   { "backup.ini", "[Data]\nCount=1\n0=KLSongs.dat\n" + QByteArray(2 << 20, ';') } }
            << BackupArchive::kSizeLimit << "its backup.ini is larger than 1 MB";
    }
    void sizeLimits()
    {
        QFETCH(Entries, entries);
        QFETCH(quint64, limit);
        QFETCH(QString, said);
        const QString archive = m_home->path() + "/large.zip";
        makeZip(archive, entries);
        const QString dataset = m_home->newFolder(QStringLiteral("outer/dataset"));
        BackupArchive::RestoreOptions options { archive, true, dataset, true, m_appData };
        // The limit is set after the brace list, which gives the other five options.
        options.sizeLimit = limit;
        auto result = BackupArchive::restore(options);
        QVERIFY(!result.ok());
        QVERIFY2(result.message().contains(said), qPrintable(result.message()));
        QCOMPARE(snapshot(m_home->path() + "/outer").keys(), QStringList { "dataset" });
        QCOMPARE(filesIn(dataset), QStringList());
        // No index was left in the settings folder in any case.
        QVERIFY(findFileNoCase(m_appData, "backup.ini").isEmpty());
    }

    void zip64ArchivesAreRead_data()
    {
        // A Zip64 record with the plain end record's fields kept, and one whose end record points
        // to it.
        QTest::addColumn<bool>("marked");
        QTest::newRow("Zip64 record beside a plain end record") << false;
        QTest::newRow("end record pointing at the Zip64 record") << true;
    }
    void zip64ArchivesAreRead()
    {
        QFETCH(bool, marked);
        const QString archive = m_home->path() + "/zip64.zip";
        makeZip(archive,
            { { "KLSongs.dat", table("KLSongs", "from zip64") },
                { "backup.ini", "[Data]\nCount=1\n0=KLSongs.dat\n" } });
        makeZip64(archive, marked);
        // The listing reads both entries through the Zip64 record.
        QCOMPARE(BackupArchive::entryNames(archive).value(), (QStringList { "KLSongs.dat", "backup.ini" }));
        const QString dataset = m_home->newFolder(QStringLiteral("dataset"));
        auto restored = BackupArchive::restore({ archive, true, dataset, false, m_appData });
        QVERIFY2(restored.ok(), qPrintable(restored.message()));
        QCOMPARE(tableTexts(dataset, "KLSongs", "TXT"), (QStringList { "ok", "from zip64" }));
    }

    // What a killed restore or backup left is removed at the next opening
    // of the folder, the next backup into the same folder, or the next start.
    void leftoversOfKilledRunsAreRemoved()
    {
        const QString dataset = fillDataset(QStringLiteral("outer/dataset"));
        // A staging folder named as a restore names it, hidden beside the dataset.
        const QString staging = m_home->path() + "/outer/.dataset.restore-Ab12Cd";
        QVERIFY(QDir().mkpath(staging));
        writeTestFile(staging + "/KLSongs.dat", "partial");
        {
            // Only opening the folder through the engine; that alone removes the staging folder.
            engine::Database db;
            QVERIFY(db.open(dataset).ok());
        }
        QVERIFY(!QFileInfo::exists(staging));

        const QString dest = m_home->newFolder(QStringLiteral("dest"));
        // A partial archive and a table-copy folder named after the archive being written, with a
        // hidden file that belongs to nothing of this program and a whole archive.
        writeTestFile(dest + "/.KL260101000000.zip.Xy12Ab", "partial archive");
        QVERIFY(QDir().mkpath(dest + "/.KL260101000000.zip.tables-Qw12Er"));
        writeTestFile(dest + "/.KL260101000000.zip.tables-Qw12Er/0.dat", "copy");
        writeTestFile(dest + "/.hidden", "someone else's");
        writeTestFile(dest + "/KL260101000000.zip", "a whole archive");
        appGlobals().currentDataset = dataset;
        BackupArchive::Contents contents;
        DatasetFileLists(contents.settingsFiles, contents.dataFiles);
        auto path = BackupArchive::backupToFolder(dest, contents);
        QVERIFY2(path.ok(), qPrintable(path.message()));
        // The backup removed only its own leftovers; the hidden file and the whole archive stay.
        QCOMPARE(
            filesIn(dest), (QStringList { ".hidden", "KL260101000000.zip", QFileInfo(*path).fileName() }));
        QCOMPARE(QDir(dest).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

        // A stale index in the settings folder is removed by installing the silent backup, as a
        // start does.
        writeTestFile(m_appData + "backup.ini", "[Data]\nCount=0\n");
        InstallSilentBackup();
        QVERIFY(!QFile::exists(m_appData + "backup.ini"));
    }

private:
    // A dataset folder with some table files, in an order unlike the one a
    // backup takes them in, and a file that is not part of a dataset.
    QString fillDataset(const QString &name)
    {
        const QString folder = m_home->newFolder(name);
        // Written out of alphabetical order, so an ordered archive proves the backup sorts them.
        writeTestFile(folder + "/KLSync.dat", table("KLSync", "sync"));
        writeTestFile(folder + "/KLSongs.dat", table("KLSongs", "songs"));
        writeTestFile(folder + "/KLSetSng.dat", table("KLSetSng", "set items"));
        writeTestFile(folder + "/KLChords.dat", table("KLChords", "chords"));
        // The version file names a newer version than the silent-backup tests use.
        writeTestFile(folder + "/KLData.ini", "[Data]\nProgramVer=4.6.2.1\n");
        return folder;
    }
    // A dataset folder whose songs table (300 rows) a killed write left
    // with its hot journal.
    QString hotJournalDataset(const QString &name)
    {
        // The table is filled in a scratch folder, then copied with a journal into the dataset
        // folder.
        const QString scratch = m_home->newFolder(name + "-scratch");
        {
            engine::Database db;
            if (!db.open(scratch).ok()
                || !db.exec("CREATE TABLE KLSongs (ID INTEGER, TXT VARCHAR(200), PRIMARY KEY (ID))").ok())
                return QString();
            // One transaction for all 300 inserts.
            engine::Transaction t(db);
            for (int i = 1; i <= 300; ++i)
                (void)db.exec("INSERT INTO KLSongs (ID, TXT) VALUES (:I, :T)",
                    { { "I", i }, { "T", QString("song %1 ").arg(i).leftJustified(150, 'x') } });
            (void)t.commit();
        }
        const QString folder = m_home->newFolder(name);
        // An empty path on any failure, which later fails the test's checks on the files.
        if (!copyWithHotJournal(
                scratch + "/KLSongs.dat", "UPDATE KLSongs SET TXT = 'changed ' || TXT", folder))
            return QString();
        return folder;
    }
    QByteArray table(const QString &name, const QByteArray &text)
    {
        // Every table is made in the home's scratch folder, which tableBytes empties before and
        // after.
        return tableBytes(m_home->path() + "/scratch", name, text);
    }
    void fillSettings()
    {
        writeTestFile(m_appData + "KL.INI", "[General]\nCurrentDataset=/somewhere\n");
        writeTestFile(m_appData + "KLFilters.dat", table("KLFilters", "filters"));
        // A file in the settings folder that a backup must leave out.
        writeTestFile(m_appData + "KL.csl", "log, not backed up");
    }

    // Recreated by init and reset by cleanup for every test.
    std::unique_ptr<TestHome> m_home;
    QString m_program;
    QString m_appData;
    // What the message handler, the confirm handler and the log observer received during the test.
    QStringList m_messages;
    QStringList m_questions;
    QStringList m_log;
    // The answer the confirm handler gives to every question.
    bool m_answer = false;
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestBackupArchive)
#include "tst_backuparchive.moc"
