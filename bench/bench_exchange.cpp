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
#include <QTemporaryDir>

namespace {

constexpr int kSongs = 10000;

QString lyrics(int i)
{
    QString text;
    while (text.size() < 2000)
        text += QStringLiteral(".G        C        D\r\n Sing to the Lord a new song %1, all the earth\r\n")
                    .arg(i);
    return text;
}

// The file as the export writes it.
void writeSongFile(const QString &path)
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
    QList<QVariantList> rows;
    rows.reserve(kSongs);
    for (int i = 1; i <= kSongs; ++i)
        rows.append({ QStringLiteral("Song %1 of praise").arg(i), QStringLiteral("Author %1").arg(i % 97),
            QStringLiteral("Public Domain"), QStringLiteral("G"), i % 3 != 0,
            QDate(2020, 1, 1).addDays(i % 1000), i % 50, lyrics(i) });
    (void)DelimitedText::write(path, columns, rows);
}

void exchangeBench()
{
    BenchDataset dataset;
    if (!dataset.isOpen())
        return;
    const QString rawFolder = dataset.folder() + QStringLiteral("/raw");
    QDir().mkpath(rawFolder);

    const QString source = dataset.folder() + QStringLiteral("/songs.csv");
    writeSongFile(source);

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

} // namespace

KL_BENCH("exchange", exchangeBench);
