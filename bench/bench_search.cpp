// The manager windows' text search over a dataset-sized songs table: 20,000
// songs of about two kilobytes each, walked in title order; against plain
// SQLite finding the same word with LIKE over the same columns.
#include "bench.h"

#include "core/framework/search.h"
#include "engine/database.h"
#include "engine/table.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Rows in the songs table; 7919 and 20,000 share no factor, which the load order in both loaders
// relies on.
constexpr int kSongs = 20000;
// Each figure is the fastest of this many runs.
constexpr int kRuns = 5;

// The number is zero-padded to five digits so title order matches number order: "Song 00009" sorts
// before "Song 00010".
QString title(int i) { return QStringLiteral("Song %1 of praise").arg(i, 5, 10, QLatin1Char('0')); }

// Repeats a chord line and its lyric until the text reaches at least 2,000 characters; only the
// marked song gets the extra line holding the word searched for.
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

// Starts at 1e9 ms so the first run always replaces it; keeping the smallest time damps one-off
// delays.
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

// Plain SQLite: the same rows, every text column tested with LIKE (which
// folds ASCII letters only) in one full scan.
double sqliteLikeMs(const QString &folder, const QString &word)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(folder + QStringLiteral("/plain.db")).constData(), &db);
    // Same columns as the engine's table, with a NOCASE title index to match it, although a LIKE
    // with a leading '%' scans every row regardless.
    sqlite3_exec(db,
        "CREATE TABLE KLSongs (SONGID INTEGER PRIMARY KEY, TITLE TEXT, AUTHOR TEXT, COPYRIGHT TEXT,"
        " THEME TEXT, UPDATED TEXT, LYRICS TEXT, INFO TEXT); CREATE INDEX t ON KLSongs (TITLE COLLATE "
        "NOCASE)",
        nullptr, nullptr, nullptr);
    // One transaction around all inserts, so SQLite commits once rather than per row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT INTO KLSongs VALUES (?,?,'Anon','Public domain','Praise',NULL,?,"
        "'Sung at the evening service')",
        -1, &ins, nullptr);
    for (int n = 1; n <= kSongs; ++n) {
        // Same order as searchBench: n = 1 gives 7920, n = 2 gives 15839, n = 20000 gives 1, and
        // each i from 1 to 20,000 comes up exactly once.
        const int i = (n * 7919) % kSongs + 1;
        const QByteArray t = title(i).toUtf8();
        // The same song carries the marker word as in searchBench, although the word timed here is
        // a different one.
        const QByteArray l = lyrics(i, i == kSongs - 20).toUtf8();
        sqlite3_bind_int(ins, 1, n);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since t and l are gone after each turn.
        sqlite3_bind_text(ins, 2, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 3, l.constData(), int(l.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        // Resetting lets the one prepared insert run again with new bindings.
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt *like = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT SONGID FROM KLSongs WHERE TITLE LIKE ?1 OR AUTHOR LIKE ?1 OR COPYRIGHT LIKE ?1"
        " OR THEME LIKE ?1 OR LYRICS LIKE ?1 OR INFO LIKE ?1",
        -1, &like, nullptr);
    // Wrapping the word in '%' makes it match anywhere inside a column.
    const QByteArray pattern = (QLatin1Char('%') + word + QLatin1Char('%')).toUtf8();
    int found = 0;
    const double ms = bestOf([&] {
        // Resetting before rebinding makes each run scan from the first row.
        sqlite3_reset(like);
        sqlite3_bind_text(like, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(like) == SQLITE_ROW)
            ++found;
    });
    sqlite3_finalize(like);
    sqlite3_close(db);
    // found adds up rows over all runs; a negative time tells the caller that LIKE matched
    // something, and searchBench prints a warning for it.
    return found == 0 ? ms : -ms;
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
    // Same permutation as sqliteLikeMs, so the stored order differs from title order.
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

    // found keeps only the last run's result; an error counts as not found through valueOr(false).
    bool found = false;
    // Each run rewinds to the first record in title order, so every search covers the same
    // distance to the marked song.
    const double nearEnd = bestOf([&] {
        (void)t.first();
        found = SearchRecords(t, QStringLiteral("maranatha"), false).valueOr(false);
    });
    // Read after the runs, this is the title of the record the table is on, printed beside the
    // found flag.
    const QString where = t.value(QStringLiteral("TITLE")).toString();
    // An error yields valueOr(true), which makes missing false, so a failed search is not reported
    // as missing.
    bool missing = true;
    const double absent = bestOf([&] {
        (void)t.first();
        // "hallelujah" is in no song, so the search goes round the whole table.
        missing = !SearchRecords(t, QStringLiteral("hallelujah"), true).valueOr(true);
    });
    // Every lyric holds "Sing", which differs from this word only in case, so this is the shortest
    // search.
    const double nextRecord = bestOf([&] {
        (void)t.first();
        (void)SearchRecords(t, QStringLiteral("sing"), true);
    });

    // Comes back negative when LIKE found a row, hence std::abs below.
    const double like = sqliteLikeMs(dir.path(), QStringLiteral("hallelujah"));

    std::printf(
        "  %d songs of about 2 KB, 6 text and memo columns, title order; best of %d\n", kSongs, kRuns);
    benchFigure("find first: a word in the 20th record from the end", nearEnd, "ms");
    benchFigure("find next: a word that does not occur (full turn)", absent, "ms");
    benchFigure("find next: a word in the next record", nextRecord, "ms");
    benchFigure("SQLite: LIKE over the same columns, the absent word", std::abs(like), "ms");
    // The guard avoids dividing by zero; for example 30 ms against 12 ms prints 2.50x.
    std::printf("  full turn against SQLite's LIKE: %.2fx the time%s\n",
        like != 0 ? absent / std::abs(like) : 0.0, like < 0 ? " (LIKE found rows!)" : "");
    std::printf("  found: %s (%s); absent word reported missing: %s\n", found ? "yes" : "no",
        qPrintable(where), missing ? "yes" : "no");
    std::fflush(stdout);
}

} // namespace

KL_BENCH("search", searchBench);
