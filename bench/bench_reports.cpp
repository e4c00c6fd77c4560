// The CCLI report over 20,000 songs used in two years of sets: generation
// and PDF writing in pages a second, and the peak memory of the run; then
// the same rows repeated into a report of about 1,000 pages.
#include "bench.h"
#include "benchdataset.h"

#include "core/reports/cclireport.h"
#include "core/reports/reportwriters.h"
#include "core/shell/settings.h"
#include "engine/database.h"

#include <QFileInfo>

#include <sys/resource.h>

namespace {

// kSongs songs are spread over kWeeks weekly sets.
constexpr int kSongs = 20000;
constexpr int kWeeks = 104;

// Reads the whole process's peak resident size so far and treats ru_maxrss as kilobytes, giving
// megabytes after dividing by 1024.
double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Songs, weekly counted sets over two years, and every song in one of them,
// as one script (one transaction).
bool fillDataset(engine::Database &db)
{
    // One statement per song, per week and per song use; the capacity is reserved for all of them.
    QStringList script;
    script.reserve(2 * kSongs + kWeeks);
    for (int i = 1; i <= kSongs; ++i) {
        script << QStringLiteral(
            "INSERT INTO KLSongs (SONGID, TITLE, AUTHOR, CCLINR) VALUES (%1, 'Song %1 of praise', "
            "'Author %2', '%3')")
                      .arg(i)
                      .arg(i % 97)
                      .arg(1000000 + i);
    }
    // The first date is 104 weeks back and set w falls 7 * w days after it, so set 104 lands on
    // today.
    const QDate first = QDate::currentDate().addDays(-7 * kWeeks);
    for (int w = 1; w <= kWeeks; ++w) {
        script << QStringLiteral("INSERT INTO KLSets (SETID, SETDATE, CNTUSAGE) VALUES (%1, '%2', 1)")
                      .arg(w)
                      .arg(first.addDays(7 * w).toString(Qt::ISODate));
    }
    // Song i goes into set 1 + i % 104, about 192 songs per set. PROJECTION cycles through 0, 1
    // and 2.
    for (int i = 1; i <= kSongs; ++i) {
        script << QStringLiteral(
            "INSERT INTO KLSetSng (SETSNGID, SETID, SONGID, SINGLE, PROJECTION) VALUES (%1, %2, "
            "%1, 1, %3)")
                      .arg(i)
                      .arg(1 + i % kWeeks)
                      .arg(i % 3);
    }
    // All statements are joined with ';' and run as one script.
    const Status filled = db.runScript(script.join(QLatin1Char(';')));
    if (!filled)
        std::printf("  %s\n", qPrintable(filled.message()));
    return filled.ok();
}

// The rows are taken by value and moved into the layout. Generation and PDF writing are timed
// separately, and either failure ends the run with its message.
void runReport(const char *label, std::vector<reports::CCLIReportRow> rows, const QString &pdf)
{
    reports::CCLIReportLayout layout(settings().defaultReport, settings().ccliReport, std::move(rows));
    reports::ReportCanvas canvas;
    Stopwatch sw;
    auto snapshot = canvas.generate(layout, layout.reportCaption);
    const double generateMs = sw.ms();
    if (!snapshot) {
        std::printf("  %s: generation failed: %s\n", label, qPrintable(snapshot.message()));
        return;
    }
    const double pages = double(snapshot->pages.size());
    sw.restart();
    const Status written = reports::WritePdf(pdf, *snapshot);
    const double writeMs = sw.ms();
    if (!written) {
        std::printf("  %s: writing failed: %s\n", label, qPrintable(written.message()));
        return;
    }
    std::printf("  %s\n", label);
    benchFigure("pages", pages, "pages");
    benchFigure("generation", pages / (generateMs / 1000), "pages/s");
    benchFigure("PDF writing", pages / (writeMs / 1000), "pages/s");
    benchFigure("PDF size", QFileInfo(pdf).size() / 1024.0 / 1024.0, "MB");
    // The peak covers the whole process, so the second report's figure includes everything before
    // it.
    benchFigure("peak memory of the run so far", peakMegabytes(), "MB");
}

void reportsBench()
{
    BenchDataset dataset;
    if (!dataset.isOpen())
        return;
    engine::Database &db = dataset.database();
    if (!fillDataset(db)) {
        std::printf("  filling the dataset failed\n");
        return;
    }
    Stopwatch sw;
    // The date range starts three years back, which covers all 104 weeks of sets.
    auto rows = reports::CCLIReportRows(db, QDate::currentDate().addYears(-3), QDate::currentDate());
    benchFigure("CCLI query (20,000 songs)", sw.ms(), "ms");
    if (!rows)
        return;
    runReport("CCLI report of 20,000 songs", *rows, dataset.folder() + QStringLiteral("/ccli.pdf"));
    // Three copies of the query rows give roughly three times the pages of the first report.
    std::vector<reports::CCLIReportRow> repeated;
    for (int copy = 0; copy < 3; ++copy)
        repeated.insert(repeated.end(), rows->begin(), rows->end());
    runReport("the same rows three times over", std::move(repeated),
        dataset.folder() + QStringLiteral("/ccli3.pdf"));
}

} // namespace

KL_BENCH("reports", reportsBench);
