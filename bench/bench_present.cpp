// The presentation must keep up with a projector: composing a full HD
// screen with a background picture and a shadow has to fit inside one frame
// at 60 Hz, and a set of twenty songs has to load without a pause.
#include "bench.h"
#include "benchdataset.h"

#include "core/present/presentscreen.h"
#include "core/present/songlist.h"
#include "core/shell/settings.h"
#include "engine/database.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

// kItems songs make up the set; kChanges screens are drawn for the composing figure.
constexpr int kItems = 20;
constexpr int kChanges = 500;

// Four sections of four long lines each, with a blank line after each section, so lines wrap on a
// wide screen.
QString songText(int n)
{
    QString text;
    for (const char *section : { "V1", "C", "V2", "B" }) {
        text += QStringLiteral("[%1]\r\n").arg(QLatin1StringView(section));
        for (int line = 0; line < 4; ++line)
            text += QStringLiteral("Song %1 sings line %2 of %3, long enough to wrap on a wide screen\r\n")
                        .arg(n)
                        .arg(line + 1)
                        .arg(QLatin1StringView(section));
        text += QStringLiteral("\r\n");
    }
    return text;
}

// Inserts set 1 and kItems songs, each linked to the set at list position n, using named
// parameters. Returns false at the first statement that fails.
bool fillSet(engine::Database &db)
{
    if (!db.exec(
               QStringLiteral("INSERT INTO KLSets (SETID, SETDATE, DESCR) VALUES (1, '2026-12-20', 'Bench')"))
             .ok())
        return false;
    for (int n = 1; n <= kItems; ++n) {
        const QVariantMap song { { QStringLiteral("Id"), n },
            { QStringLiteral("Title"), QStringLiteral("Song %1").arg(n) },
            { QStringLiteral("Text"), songText(n) } };
        if (!db.exec(QStringLiteral(
                         "INSERT INTO KLSongs (SONGID, TITLE, LYRICS2, ROADMAP, AUTHOR, COPYRIGHT) "
                         "VALUES (:Id, :Title, :Text, 'V1,C,V2,C,B,C', 'Writer, Some', '2020 Music')"),
                   song)
                 .ok()
            || !db.exec(QStringLiteral(
                            "INSERT INTO KLSetSng (SETSNGID, SETID, LISTPOS, SONGID, ISTEXT, THETEXT) "
                            "VALUES (:Id, 1, :Id, :Id, FALSE, '')"),
                      { { QStringLiteral("Id"), n } })
                    .ok())
            return false;
    }
    return true;
}

// Takes a copy and sorts it, then returns the element at size / 2: the upper middle for an even
// count, index 25 of 50. The vector must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void presentBench()
{
    BenchDataset dataset;
    if (!dataset.isOpen())
        return;
    if (!fillSet(dataset.database())) {
        std::printf("  filling the dataset failed\n");
        return;
    }

    std::vector<double> loads;
    // Each of the 50 runs loads into a fresh list, and the time includes building the list. Any
    // run that does not add exactly kItems songs ends the benchmark.
    for (int run = 0; run < 50; ++run) {
        Stopwatch sw;
        TSongList list;
        auto added = list.addSet(dataset.database(), 1);
        loads.push_back(sw.ms());
        if (!added || *added != kItems) {
            std::printf("  loading the set failed\n");
            return;
        }
    }
    benchFigure("load a set of 20 songs (median of 50)", median(loads), "ms");

    // A photograph-like picture, written and read back as the window reads
    // it: once per item, prepared for the screen.
    const QSize screen(1920, 1080);
    // A synthetic pattern saved as a JPEG at quality 90, so the picture is read back through the
    // JPEG decoder.
    QImage photo(2400, 1600, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb((x * 7 + y) & 0xff, (y * 3) & 0xff, (x ^ y) & 0xff);
    }
    const QString file = dataset.folder() + QStringLiteral("/background.jpg");
    photo.save(file, "JPEG", 90);

    // A copy of the presentation settings, with fontStyle and bitmapPosition overridden for this
    // run only.
    Settings::Presentation setup = settings().presentation;
    setup.fontStyle = 1;
    setup.bitmapPosition = 0;
    TPresentScreen renderer(setup.copyFont, 1);
    renderer.setLyricFont(setup.lyricFont);
    TSongList list;
    (void)list.addSet(dataset.database(), 1);
    Stopwatch prepare;
    // The picture is prepared once, timed on its own, and reused for every draw.
    const QImage picture = LoadScreenPicture(file, screen, setup.bitmapPosition);
    benchFigure("read and prepare a 2400 x 1600 JPEG picture", prepare.ms(), "ms");

    QImage target(screen, QImage::Format_RGB32);
    std::vector<double> draws;
    list.start();
    // When nextScreen reports the end of the set, the list starts again, so the set is cycled.
    // Only drawScreen itself is timed.
    for (int change = 0; change < kChanges; ++change) {
        if (!list.nextScreen())
            list.start();
        Stopwatch sw;
        renderer.drawScreen(target, ScreenContentOf(*list.current(), picture), setup);
        draws.push_back(sw.ms());
    }
    benchFigure("compose a 1920 x 1080 screen, picture + shadow (median)", median(draws), "ms");
    std::sort(draws.begin(), draws.end());
    // The index is draws.size() * 95 / 100; for 500 draws that is element 475 of the sorted times.
    benchFigure("  the same, 95th percentile", draws[draws.size() * 95 / 100], "ms");
}

} // namespace

KL_BENCH("present", presentBench);
