// The song import and export on 10,000 songs of about two kilobytes each,
// against the engine's raw insert rate of the same rows.
#include "bench.h"
#include "benchdataset.h"

#include "core/exchange/delimitedtext.h"
#include "core/exchange/songexport.h"
#include "core/exchange/songimport.h"
#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "engine/database.h"
#include "engine/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

namespace {

constexpr int kSongs = 10000;

QString lyricsOfSize(int i, int size)
{
    QString text;
    while (text.size() < size)
        text += QStringLiteral(".G        C        D\r\n Sing to the Lord a new song %1, all the earth\r\n")
                    .arg(i);
    return text;
}

// songs songs with lyrics of about lyricBytes each, written as the export
// writes them, one line at a time.
void writeSizedSongFile(const QString &path, int songs, int lyricBytes)
{
    const QList<DelimitedColumn> columns = {
        { QStringLiteral("TITLE"), FieldType::Text, true },
        { QStringLiteral("AUTHOR"), FieldType::Text, true },
        { QStringLiteral("COPYRIGHT"), FieldType::Text, true },
        { QStringLiteral("PRIKEY"), FieldType::Text, true },
        { QStringLiteral("ACTIVE"), FieldType::Boolean, true },
        { QStringLiteral("INTRODUCED"), FieldType::Date, true },
        { QStringLiteral("TIMESUSED"), FieldType::Integer, true },
        { QStringLiteral("LYRICS"), FieldType::Memo, true },
    };
    int i = 0;
    (void)DelimitedText::writeRows(path, columns, [&](QVariantList &row) -> Result<bool> {
        if (++i > songs)
            return false;
        row = { QStringLiteral("Song %1 of praise").arg(i), QStringLiteral("Author %1").arg(i % 97),
            QStringLiteral("Public Domain"), QStringLiteral("G"), i % 3 != 0,
            QDate(2020, 1, 1).addDays(i % 1000), i % 50, lyricsOfSize(i, lyricBytes) };
        return true;
    });
}

void exchangeBench()
{
    BenchDataset dataset;
    if (!dataset.isOpen())
        return;
    const QString rawFolder = dataset.folder() + QStringLiteral("/raw");
    QDir().mkpath(rawFolder);

    const QString source = dataset.folder() + QStringLiteral("/songs.csv");
    writeSizedSongFile(source, kSongs, 2000);

    SongImport session;
    {
        auto songs = dmSongs()->NewSongsTable();
        session.setSongColumns(**songs);
    }
    session.setFileName(source);
    session.setFirstLineHasNames(true);
    session.setDuplicates(DuplicateRule::Allow);
    Stopwatch sw;
    const Status read = session.enterMapping();
    session.mapAll();
    const Status step3 = session.loadTemporary();
    const double step3Ms = sw.ms();
    sw.restart();
    auto step4 = session.importIntoSongs(*dmSongs());
    const double step4Ms = sw.ms();

    // The same file again: every row now meets its song and replaces it.
    session.setDuplicates(DuplicateRule::Replace);
    sw.restart();
    auto replaced = session.importIntoSongs(*dmSongs());
    const double replaceMs = sw.ms();

    const QString target = dataset.folder() + QStringLiteral("/export.csv");
    sw.restart();
    auto exported = ExportSongs(*dmSongs(), target, FilterCondition());
    const double exportMs = sw.ms();

    // The same rows through a bare table object: no rules, one bulk write.
    double rawMs = 0;
    {
        engine::Database raw;
        (void)raw.open(rawFolder);
        engine::TableDef def = *dataset.database().tableDef(QStringLiteral("KLSongs"));
        (void)raw.createTable(def);
        engine::Table t(&raw, QStringLiteral("KLSongs"));
        (void)t.open();
        const ImportTable &rows = session.temporary();
        sw.restart();
        (void)raw.setBulkWrite(true);
        qint64 id = 1;
        for (const QVariantList &row : rows.rows) {
            (void)t.append();
            (void)t.setValue(QStringLiteral("SONGID"), id++);
            for (qsizetype c = 0; c < rows.columns.size(); ++c)
                if (!row[c].isNull())
                    (void)t.setValue(rows.columns[c].name, row[c]);
            (void)t.setValue(QStringLiteral("UPDATED"), QDateTime::currentDateTimeUtc());
            (void)t.post();
        }
        (void)raw.setBulkWrite(false);
        rawMs = sw.ms();
    }

    const bool ok = read.ok() && step3.ok() && step4.ok() && exported.ok() && replaced.ok()
        && replaced->replaced == kSongs;
    std::printf("  %d songs of about 2 KB, duplicates allowed%s\n", kSongs, ok ? "" : " (a step failed)");
    if (!ok)
        std::printf("  %s%s%s%s\n", qPrintable(read.message()), qPrintable(step3.message()),
            qPrintable(step4.message()), qPrintable(exported.message()));
    const auto rate = [](double ms) { return ms > 0 ? kSongs / (ms / 1000.0) : 0.0; };
    benchFigure("import step 3 (file into the temporary table)", step3Ms, "ms");
    benchFigure("import step 4 (temporary table into KLSongs)", step4Ms, "ms");
    benchFigure("import, steps 3 and 4", rate(step3Ms + step4Ms), "songs/s");
    benchFigure("import step 4 again, every song replaced", rate(replaceMs), "songs/s");
    benchFigure("export (all songs)", rate(exportMs), "songs/s");
    benchFigure("engine raw insert of the same rows (bulk write)", rate(rawMs), "songs/s");
}

// ---- The text import and export in processes of their own, against the
// sqlite3 program's .import and CSV output of the same file and rows: time,
// peak memory, and whether the cost follows the file's size.

void writeMs(const QString &path, double ms)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray::number(ms));
}

double readMs(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toDouble() : 0;
}

// The frame of both children: the dataset in ROOT (args[0]) opened, work
// on the file (args[1]) timed, the time written to RESULT (args[2]).
int timedOnDataset(
    const QStringList &args, const char *what, const std::function<Status(const QString &)> &work)
{
    if (args.size() != 3)
        return 2;
    BenchDataset dataset(args[0]);
    if (!dataset.isOpen())
        return 1;
    Stopwatch sw;
    const Status done = work(args[1]);
    if (!done.ok()) {
        std::printf("  %s failed: %s\n", what, qPrintable(done.message()));
        return 1;
    }
    writeMs(args[2], sw.ms());
    return 0;
}

// klbench --child csv-import ROOT FILE RESULT: the file into the dataset as
// klcli imports it (names on the first line, every field mapped by name,
// duplicates allowed).
int csvImportChild(const QStringList &args)
{
    return timedOnDataset(args, "import", [](const QString &file) -> Status {
        SongImport session;
        {
            auto songs = dmSongs()->NewSongsTable();
            if (!songs)
                return songs.error();
            session.setSongColumns(**songs);
        }
        session.setFileName(file);
        session.setFirstLineHasNames(true);
        session.setDuplicates(DuplicateRule::Allow);
        KL_TRY(session.enterMapping());
        session.mapAll();
        return session.importFile(*dmSongs()).status();
    });
}
KL_BENCH_CHILD("csv-import", csvImportChild);

// klbench --child csv-export ROOT FILE RESULT: every song of the dataset.
int csvExportChild(const QStringList &args)
{
    return timedOnDataset(args, "export",
        [](const QString &file) { return ExportSongs(*dmSongs(), file, FilterCondition()).status(); });
}
KL_BENCH_CHILD("csv-export", csvExportChild);

struct CsvCase
{
    const char *name;
    int songs;
    int lyricBytes;
};

void csvBench()
{
    QTemporaryDir dir;
    // KL_BENCH_KEEP=1 leaves the datasets and files behind, for a profiler
    // to run one child on them again.
    if (qEnvironmentVariableIsSet("KL_BENCH_KEEP")) {
        dir.setAutoRemove(false);
        std::printf("  kept in %s\n", qPrintable(dir.path()));
    }
    const QString result = dir.filePath(QStringLiteral("ms"));
    std::printf("  each step in a process of its own, best of five; sqlite3 = the sqlite3 program on the "
                "same file and rows\n");
    std::printf("  %-34s %9s %9s %9s %8s %9s %9s %8s\n", "", "file MB", "ms", "sqlite3", "speed", "peak MB",
        "x file", "sqlite3");
    const auto line = [](const char *name, double fileMb, double ms, double sqliteMs, double peakMb,
                          double sqlitePeakMb) {
        std::printf("  %-34s %9.1f %9.0f %9.0f %7.2fx %9.1f %8.2fx %8.1f\n", name, fileMb, ms, sqliteMs,
            ms > 0 ? sqliteMs / ms : 0.0, peakMb, fileMb > 0 ? peakMb / fileMb : 0.0, sqlitePeakMb);
        std::fflush(stdout);
    };
    const CsvCase cases[] = {
        { "import 10,000 songs of 2 KB", 10000, 2000 },
        { "import 1,000 songs of 32 KB", 1000, 32000 },
        { "import 20,000 songs of 2 KB", 20000, 2000 },
    };
    // The machine's noise moves a single run by a tenth: each side's best
    // of five runs counts (on a fresh dataset and database each time), and
    // its largest peak.
    constexpr int kRuns = 5;
    struct Best
    {
        bool ok = true;
        double ms = 0;
        double peakMb = 0;
        void take(const ChildRun &run, double ms_)
        {
            ok = ok && run.ok;
            ms = ms == 0 ? ms_ : std::min(ms, ms_);
            peakMb = std::max(peakMb, run.peakMb);
        }
    };
    // The exports of the 2 KB datasets: memory that stays level while the
    // songs double.
    QList<std::pair<int, QString>> exportRoots;
    for (const CsvCase &c : cases) {
        const QString base
            = dir.filePath(QString::number(c.songs) + QLatin1Char('-') + QString::number(c.lyricBytes));
        const QString file = base + QStringLiteral(".csv");
        writeSizedSongFile(file, c.songs, c.lyricBytes);
        const double fileMb = QFileInfo(file).size() / (1024.0 * 1024.0);
        Best ours, plain;
        QString root;
        for (int run = 0; run < kRuns; ++run) {
            root = base + QLatin1Char('-') + QString::number(run);
            QDir().mkpath(root);
            {
                BenchDataset made(root);
                if (!made.isOpen())
                    return;
            }
            QFile::remove(result);
            const ChildRun one = runChild(QString(), { QStringLiteral("csv-import"), root, file, result });
            ours.take(one, readMs(result));
            const ChildRun other = runChild(QStringLiteral("sqlite3"),
                { QStringLiteral("-batch"), root + QStringLiteral("/plain.db"), QStringLiteral(".mode csv"),
                    QStringLiteral(".import '%1' KLSongs").arg(file) });
            plain.take(other, other.ms);
        }
        if (!ours.ok || !plain.ok)
            std::printf("  %s: a run failed (ours %d, sqlite3 %d)\n", c.name, ours.ok, plain.ok);
        line(c.name, fileMb, ours.ms, plain.ms, ours.peakMb, plain.peakMb);
        if (c.lyricBytes == 2000)
            exportRoots.append({ c.songs, root });
    }
    std::sort(exportRoots.begin(), exportRoots.end());
    for (const auto &[songs, exportRoot] : exportRoots) {
        const QString out = exportRoot + QStringLiteral("/export.csv");
        Best ours, plain;
        for (int run = 0; run < kRuns; ++run) {
            QFile::remove(result);
            const ChildRun one
                = runChild(QString(), { QStringLiteral("csv-export"), exportRoot, out, result });
            ours.take(one, readMs(result));
            const ChildRun other = runChild(QStringLiteral("sqlite3"),
                { QStringLiteral("-batch"), exportRoot + QStringLiteral("/plain.db"),
                    QStringLiteral(".headers on"), QStringLiteral(".mode csv"),
                    QStringLiteral(".once '%1'").arg(exportRoot + QStringLiteral("/plain.csv")),
                    QStringLiteral("SELECT * FROM KLSongs;") });
            plain.take(other, other.ms);
        }
        const double outMb = QFileInfo(out).size() / (1024.0 * 1024.0);
        if (!ours.ok || !plain.ok)
            std::printf("  export: a run failed (ours %d, sqlite3 %d)\n", ours.ok, plain.ok);
        const QByteArray name = QStringLiteral("export %1,%2 songs of 2 KB")
                                    .arg(songs / 1000)
                                    .arg(songs % 1000, 3, 10, QLatin1Char('0'))
                                    .toLatin1();
        line(name.constData(), outMb, ours.ms, plain.ms, ours.peakMb, plain.peakMb);
    }
}

} // namespace

KL_BENCH("exchange", exchangeBench);
KL_BENCH("csv", csvBench);
