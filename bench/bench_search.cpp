// The manager windows' text search over a dataset-sized songs table: 20,000
// songs of about two kilobytes each, walked in title order.
#include "bench.h"

#include "core/framework/search.h"
#include "engine/database.h"
#include "engine/table.h"

#include <QTemporaryDir>

#include <algorithm>
#include <functional>

namespace {

constexpr int kSongs = 20000;
constexpr int kRuns = 5;

QString title(int i) { return QStringLiteral("Song %1 of praise").arg(i, 5, 10, QLatin1Char('0')); }

QString lyrics(int i, bool marked)
{
    QString text;
    while (text.size() < 2000)
        text += QStringLiteral(".G        C        D\r\n Sing to the Lord a new song %1, all the earth\r\n")
                    .arg(i);
    if (marked)
        text += QStringLiteral(" Maranatha\r\n");
    return text;
}

double bestOf(const std::function<void()> &run)
{
    double best = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        Stopwatch sw;
        run();
        best = std::min(best, sw.ms());
    }
    return best;
}

void searchBench()
{
    QTemporaryDir dir;
    engine::Database db;
    (void)db.open(dir.path());
    (void)db.exec(
        QStringLiteral("CREATE TABLE KLSongs (SONGID INTEGER, TITLE VARCHAR(50), AUTHOR VARCHAR(50), "
                       "COPYRIGHT VARCHAR(75), THEME VARCHAR(30), UPDATED TIMESTAMP, LYRICS MEMO, INFO MEMO, "
                       "PRIMARY KEY (SONGID))"));
    (void)db.exec(QStringLiteral("CREATE NOCASE INDEX TITLE ON KLSongs (TITLE)"));
    engine::Table t(&db, QStringLiteral("KLSongs"));
    (void)t.open();
    // The word sits in the song 20 records before the end of title order;
    // rows go in in another order than the titles.
    const int marked = kSongs - 20;
    (void)db.setBulkWrite(true);
    for (int n = 1; n <= kSongs; ++n) {
        const int i = (n * 7919) % kSongs + 1;
        (void)t.append();
        (void)t.setValue(QStringLiteral("SONGID"), n);
        (void)t.setValue(QStringLiteral("TITLE"), title(i));
        (void)t.setValue(QStringLiteral("AUTHOR"), QStringLiteral("Anon"));
        (void)t.setValue(QStringLiteral("COPYRIGHT"), QStringLiteral("Public domain"));
        (void)t.setValue(QStringLiteral("THEME"), QStringLiteral("Praise"));
        (void)t.setValue(QStringLiteral("LYRICS"), lyrics(i, i == marked));
        (void)t.setValue(QStringLiteral("INFO"), QStringLiteral("Sung at the evening service"));
        (void)t.post();
    }
    (void)db.setBulkWrite(false);
    (void)t.setIndex(QStringLiteral("TITLE"));

    bool found = false;
    const double nearEnd = bestOf([&] {
        (void)t.first();
        found = SearchRecords(t, QStringLiteral("maranatha"), false).valueOr(false);
    });
    const QString where = t.value(QStringLiteral("TITLE")).toString();
    bool missing = true;
    const double absent = bestOf([&] {
        (void)t.first();
        missing = !SearchRecords(t, QStringLiteral("hallelujah"), true).valueOr(true);
    });
    const double nextRecord = bestOf([&] {
        (void)t.first();
        (void)SearchRecords(t, QStringLiteral("sing"), true);
    });

    std::printf(
        "  %d songs of about 2 KB, 6 text and memo columns, title order; best of %d\n", kSongs, kRuns);
    benchFigure("find first: a word in the 20th record from the end", nearEnd, "ms");
    benchFigure("find next: a word that does not occur (full turn)", absent, "ms");
    benchFigure("find next: a word in the next record", nextRecord, "ms");
    std::printf("  found: %s (%s); absent word reported missing: %s\n", found ? "yes" : "no",
        qPrintable(where), missing ? "yes" : "no");
    std::fflush(stdout);
}

} // namespace

KL_BENCH("search", searchBench);
