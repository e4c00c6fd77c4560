// The table engine against plain SQLite doing the same work, on a
// dataset-sized songs table: 20,000 songs of about two kilobytes each.
#include "bench.h"

#include "core/shell/appglobals.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "engine/database.h"
#include "engine/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

// Number of songs written to both the engine table and the plain SQLite table. It is also the
// modulus for the title numbers and the locate keys, so both stay within 1..kSongs.
constexpr int kSongs = 20000;
// Number of key lookups in each locate loop; the locate figure is their total time divided by this
// count.
constexpr int kLocates = 2000;

// Engine schema for the songs table: SONGID is the primary key, stored uncompressed. PRIKEY is
// declared but never set by the insert loop.
const char *const kCreate = R"(CREATE TABLE KLSongs (SONGID INTEGER, SONGNR INTEGER, TITLE VARCHAR(50),
  AUTHOR VARCHAR(50), PRIKEY VARCHAR(3), ACTIVE BOOLEAN, UPDATED TIMESTAMP, LYRICS MEMO,
  PRIMARY KEY (SONGID) COMPRESS NONE))";

QString title(int i)
{
    return QStringLiteral("Song %1 of praise").arg((i * 7919) % kSongs, 5, 10, QLatin1Char('0'));
}

// Repeats the chord-and-lyric pair, carrying the song number, until the text reaches at least 2000
// characters. The result ends slightly past that length.
QString lyrics(int i)
{
    QString text;
    while (text.size() < 2000)
        text += QStringLiteral(".G        C        D\r\n Sing to the Lord a new song %1, all the earth\r\n")
                    .arg(i);
    return text;
}

// Fills and measures the engine table, handing results back through the out-pointers. The status
// of every engine call is discarded, so a failing step only shows up as odd figures.
void engineFigures(const QString &folder, double *insertMs, double *walkMs, double *heldWalkMs,
    double *locateMs, int *walked)
{
    // The table and both indexes must exist before the Table object below is opened on them.
    engine::Database db;
    (void)db.open(folder);
    (void)db.exec(QString::fromLatin1(kCreate));
    (void)db.exec(QStringLiteral("CREATE NOCASE INDEX TITLE ON KLSongs (TITLE)"));
    (void)db.exec(QStringLiteral("CREATE INDEX SONGNR ON KLSongs (SONGNR)"));
    engine::Table t(&db, QStringLiteral("KLSongs"));
    (void)t.open();
    // Timing starts before bulk write is switched on, so entering and leaving bulk mode count
    // toward the insert figure.
    Stopwatch sw;
    (void)db.setBulkWrite(true);
    // Each row is appended, has every field except PRIKEY set, then posted.
    for (int i = 1; i <= kSongs; ++i) {
        (void)t.append();
        (void)t.setValue(QStringLiteral("SONGID"), i);
        (void)t.setValue(QStringLiteral("SONGNR"), i);
        (void)t.setValue(QStringLiteral("TITLE"), title(i));
        (void)t.setValue(QStringLiteral("AUTHOR"), QStringLiteral("Anon"));
        (void)t.setValue(QStringLiteral("ACTIVE"), true);
        (void)t.setValue(QStringLiteral("UPDATED"), QDateTime::currentDateTimeUtc());
        (void)t.setValue(QStringLiteral("LYRICS"), lyrics(i));
        (void)t.post();
    }
    (void)db.setBulkWrite(false);
    *insertMs = sw.ms();

    // The walk time includes switching the table to the TITLE index.
    sw.restart();
    (void)t.setIndex(QStringLiteral("TITLE"));
    *walked = 0;
    qint64 bytes = 0;
    // The field is looked up once and read on every row. Summing the lyric lengths into bytes
    // makes each memo actually get read.
    engine::Field *lyric = t.fieldByName(QStringLiteral("LYRICS"));
    // The walk stops at the first failing step or at eof; walked counts the rows visited.
    for (Status s = t.first(); s.ok() && !t.eof(); s = t.next()) {
        bytes += lyric->asString().size();
        ++*walked;
    }
    *walkMs = sw.ms();

    // The same walk as an export or a report makes it, its reads held in one
    // read transaction.
    sw.restart();
    {
        // Holds one read transaction for the whole block; it is released at the closing brace.
        engine::ReadTransaction hold(&db);
        for (Status s = t.first(); s.ok() && !t.eof(); s = t.next())
            bytes += lyric->asString().size();
    }
    *heldWalkMs = sw.ms();

    (void)t.setIndex(QStringLiteral("SONGNR"));
    // Keys are (i * 31) % kSongs + 1, for example i = 645 gives 19996. Because 31 shares no factor
    // with 20000, the 2000 keys are all different.
    sw.restart();
    for (int i = 0; i < kLocates; ++i)
        (void)t.findKey({ (i * 31) % kSongs + 1 });
    *locateMs = sw.ms() / kLocates;
}

// Does the same inserts, walk and locates through the SQLite C API. Return codes are not checked.
void sqliteFigures(const QString &folder, double *insertMs, double *walkMs, double *locateMs)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(folder + QStringLiteral("/plain.db")).constData(), &db);
    // INTEGER PRIMARY KEY makes SONGID the rowid. The NOCASE title index and the SONGNR index
    // mirror the two engine indexes.
    sqlite3_exec(db,
        "CREATE TABLE KLSongs (SONGID INTEGER PRIMARY KEY, SONGNR INTEGER, TITLE TEXT, AUTHOR TEXT,"
        " PRIKEY TEXT, ACTIVE INTEGER, UPDATED TEXT, LYRICS TEXT);"
        "CREATE INDEX t ON KLSongs (TITLE COLLATE NOCASE); CREATE INDEX n ON KLSongs (SONGNR);",
        nullptr, nullptr, nullptr);
    Stopwatch sw;
    // A single explicit transaction around all inserts is the plain counterpart of the engine's
    // bulk write.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO KLSongs VALUES (?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
    for (int i = 1; i <= kSongs; ++i) {
        const QByteArray t = title(i).toUtf8();
        const QByteArray l = lyrics(i).toUtf8();
        // UPDATED goes in as the text engine::timestampText makes of the current UTC time. All
        // three byte arrays live until the step below, and SQLITE_TRANSIENT has SQLite copy them.
        const QByteArray u = engine::timestampText(QDateTime::currentDateTimeUtc()).toUtf8();
        sqlite3_bind_int(ins, 1, i);
        sqlite3_bind_int(ins, 2, i);
        sqlite3_bind_text(ins, 3, t.constData(), t.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 4, "Anon", -1, SQLITE_STATIC);
        // PRIKEY is bound as null, just as the engine loop leaves it unset.
        sqlite3_bind_null(ins, 5);
        sqlite3_bind_int(ins, 6, 1);
        sqlite3_bind_text(ins, 7, u.constData(), u.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 8, l.constData(), l.size(), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        // Reset lets the prepared statement run again; every parameter is bound afresh on the next
        // row.
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    *insertMs = sw.ms();

    sw.restart();
    sqlite3_stmt *walk = nullptr;
    // The COLLATE NOCASE ordering matches index t, so SQLite can walk that index.
    sqlite3_prepare_v2(db, "SELECT * FROM KLSongs ORDER BY TITLE COLLATE NOCASE", -1, &walk, nullptr);
    qint64 bytes = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) {
        // All eight columns are converted to QVariants on each row, so value conversion is part of
        // the plain walk time.
        QVariantList row;
        for (int c = 0; c < 8; ++c)
            row.append(engine::columnValue(walk, c));
        bytes += row[7].toString().size();
    }
    sqlite3_finalize(walk);
    *walkMs = sw.ms();

    sw.restart();
    sqlite3_stmt *find = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM KLSongs WHERE SONGNR=? LIMIT 1", -1, &find, nullptr);
    for (int i = 0; i < kLocates; ++i) {
        // The same keys as the engine locate loop, looked up through index n.
        sqlite3_bind_int(find, 1, (i * 31) % kSongs + 1);
        if (sqlite3_step(find) == SQLITE_ROW) {
            QVariantList row;
            for (int c = 0; c < 8; ++c)
                row.append(engine::columnValue(find, c));
        }
        sqlite3_reset(find);
    }
    sqlite3_finalize(find);
    *locateMs = sw.ms() / kLocates;
    sqlite3_close(db);
}

void engineBench()
{
    // Both folders live inside the temporary directory, which is removed with everything in it
    // when this function returns.
    QTemporaryDir dir;
    const QString engineFolder = dir.path() + QStringLiteral("/engine");
    const QString plainFolder = dir.path() + QStringLiteral("/plain");
    QDir().mkpath(engineFolder);
    QDir().mkpath(plainFolder);

    double eInsert, eWalk, eHeldWalk, eLocate, sInsert, sWalk, sLocate;
    int walked = 0;
    engineFigures(engineFolder, &eInsert, &eWalk, &eHeldWalk, &eLocate, &walked);
    sqliteFigures(plainFolder, &sInsert, &sWalk, &sLocate);

    // Opening: the program's dataset opening on the folder just built, with
    // every table module as the program has them, against opening the plain
    // file. The first opening takes the shipped chord table in; the second
    // is measured.
    InitProgramValues(QCoreApplication::applicationDirPath());
    // Points the program's data folder and settings file into the temporary directory before any
    // dataset is opened.
    AppGlobals &g = appGlobals();
    g.appDataFolder = dir.path() + QStringLiteral("/appdata/");
    g.settingsPath = g.appDataFolder + QStringLiteral("KL.INI");
    QDir().mkpath(g.appDataFolder);
    TdmDatabase dm;
    g.currentDataset = engineFolder;
    {
        IniFile ini;
        // Writes KLData.ini with the current program version into the engine folder before it is
        // opened as a dataset.
        ini.writeString(QStringLiteral("Data"), QStringLiteral("ProgramVer"), g.programVersion);
        (void)ini.save(engineFolder + QStringLiteral("/KLData.ini"));
    }
    // Resets the dataset steps to a fresh value before the modules are installed.
    datasetSteps() = DatasetSteps();
    InstallDatasetModules();
    (void)CreateFiltersModule();
    // Only the second opening is timed, and it runs only if the first succeeded. Otherwise eOpen
    // is close to zero and the failure message is printed below.
    Status opened = OpenDataset();
    CloseDataset();
    g.currentDataset = engineFolder;
    Stopwatch sw;
    if (opened.ok())
        opened = OpenDataset();
    const double eOpen = sw.ms();
    CloseDataset();
    sw.restart();
    sqlite3 *db = nullptr;
    // Opens without SQLITE_OPEN_CREATE, so the file built by sqliteFigures must already exist. The
    // query on sqlite_master makes SQLite actually read the schema, which a bare open does not.
    sqlite3_open_v2(QFile::encodeName(plainFolder + QStringLiteral("/plain.db")).constData(), &db,
        SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const double sOpen = sw.ms();

    std::printf(
        "  %d songs of about 2 KB; engine = table objects; plain = SQLite C API, same rows\n", kSongs);
    if (!opened.ok())
        std::printf("  opening the dataset failed: %s\n", qPrintable(opened.message()));
    std::printf("  %-40s %12s %12s %8s\n", "", "engine", "plain", "ratio");
    // The ratio is engine over plain, so above 1 means the engine is slower; 30 ms against 10 ms
    // prints 3.00x. The ratio is 0 when the plain time is 0.
    auto row = [](const char *name, double e, double s, const char *unit) {
        std::printf("  %-40s %9.2f %s %9.2f %s %7.2fx\n", name, e, unit, s, unit, s > 0 ? e / s : 0.0);
    };
    row("insert all rows (bulk write)", eInsert, sInsert, "ms");
    row("walk all rows in title order", eWalk, sWalk, "ms");
    row("the same walk, reads held (export, search)", eHeldWalk, sWalk, "ms");
    // Converts the per-lookup times from milliseconds to microseconds.
    row("locate one record by indexed key", eLocate * 1000, sLocate * 1000, "us");
    row("open the dataset", eOpen, sOpen, "ms");
    // The inverse ratio, plain over engine: here above 1 means the engine walk is faster.
    std::printf("  walk speed against plain stepping: %.2fx, reads held %.2fx\n",
        eWalk > 0 ? sWalk / eWalk : 0.0, eHeldWalk > 0 ? sWalk / eHeldWalk : 0.0);
    // Rows per second is kSongs divided by seconds; 20,000 rows in 500 ms gives 40,000 rows/s.
    std::printf("  rows walked: %d; insert rate: %.0f rows/s (engine), %.0f rows/s (plain)\n", walked,
        kSongs / (eInsert / 1000), kSongs / (sInsert / 1000));
    std::fflush(stdout);
}

} // namespace

KL_BENCH("engine", engineBench);
