// Importing 10,000 ChordPro files from a folder, beside the delimited-text
// import of the same songs in the same run, each into a new dataset.
#include "bench.h"
#include "benchdataset.h"

#include "core/exchange/chordpro.h"
#include "core/exchange/delimitedtext.h"
#include "core/exchange/songfileimport.h"
#include "core/exchange/songimport.h"
#include "core/songs/notation.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Songs generated, files written, and the row count each import must report.
constexpr int kSongs = 10000;

ExchangeSong song(int i)
{
    ExchangeSong s;
    s.title = QStringLiteral("Song %1 of praise").arg(i);
    s.author = QStringLiteral("Author, Number %1").arg(i % 97);
    s.copyright = QStringLiteral("Public Domain");
    s.key = QStringLiteral("G");
    int verse = 0;
    // Adds six-line blocks (label, two chord lines with lyrics, blank) until the joined lyrics
    // reach 2,000 characters.
    while (joinLines(s.lyrics).size() < 2000) {
        // Verse labels count up from V1 within each song.
        s.lyrics << QStringLiteral("[V%1]").arg(++verse) << QStringLiteral(".G        C        D")
                 << QStringLiteral(" Sing to the Lord a new song %1, all the earth").arg(i)
                 << QStringLiteral(".Em       C     G/B  D")
                 << QStringLiteral(" Tell of His glory day after day") << QString();
    }
    return s;
}

double importCsv(const QList<ExchangeSong> &songs, const QString &folder, bool &ok)
{
    const QString path = folder + QStringLiteral("/songs.csv");
    // The columns are listed in the same order as the values in each row built below.
    const QList<DelimitedColumn> columns = {
        { QStringLiteral("TITLE"), FieldType::Text, true },
        { QStringLiteral("AUTHOR"), FieldType::Text, true },
        { QStringLiteral("COPYRIGHT"), FieldType::Text, true },
        { QStringLiteral("PRIKEY"), FieldType::Text, true },
        { QStringLiteral("LYRICS"), FieldType::Memo, true },
    };
    QList<QVariantList> rows;
    for (const ExchangeSong &s : songs)
        rows.append({ s.title, s.author, s.copyright, s.key, joinLines(s.lyrics) });
    // Writing the file falls outside the timed span.
    ok = DelimitedText::write(path, columns, rows).ok();

    BenchDataset dataset;
    if (!dataset.isOpen())
        return 0;
    SongImport session;
    session.setSongColumns(**dmSongs()->NewSongsTable());
    session.setFileName(path);
    session.setFirstLineHasNames(true);
    session.setDuplicates(DuplicateRule::Allow);
    // The timed span runs from entering the mapping through the import into the songs table.
    Stopwatch sw;
    ok = ok && session.enterMapping().ok();
    session.mapAll();
    ok = ok && session.loadTemporary().ok();
    auto summary = session.importIntoSongs(*dmSongs());
    const double ms = sw.ms();
    // ok stays false if any step failed or if fewer than all the songs were imported.
    ok = ok && summary.ok() && summary->imported == kSongs;
    return ms;
}

double importChordPro(const QString &folder, bool &ok, double &readMs)
{
    BenchDataset dataset;
    if (!dataset.isOpen())
        return 0;
    SongFileImport session;
    session.setSongColumns(**dmSongs()->NewSongsTable());
    session.setFormat(SongFileFormat::ChordPro);
    // The stopwatch is never restarted, so readMs covers loading alone while the returned time
    // also covers the check and the store.
    Stopwatch sw;
    session.load({ folder });
    readMs = sw.ms();
    // The window looks for near duplicates before it stores.
    const bool checked = session.nearDuplicates(dataset.database()).ok();
    auto summary = session.store(*dmSongs(), dmChords(), DuplicateRule::Allow);
    const double ms = sw.ms();
    // Success needs the near-duplicate check, no refused file, a good store and every song
    // imported.
    ok = checked && session.refused().isEmpty() && summary.ok() && summary->imported == kSongs;
    return ms;
}

void songFilesBench()
{
    QTemporaryDir dir;
    QList<ExchangeSong> songs;
    songs.reserve(kSongs);
    for (int i = 1; i <= kSongs; ++i)
        songs.append(song(i));
    const QString folder = dir.path() + QStringLiteral("/chordpro");
    QDir().mkpath(folder);
    bool written = true;
    qint64 bytes = 0;
    // Files song00000.cho to song09999.cho; file i holds songs[i], which is song(i + 1).
    for (int i = 0; i < kSongs; ++i) {
        QFile f(QStringLiteral("%1/song%2.cho").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        const QByteArray text = ChordPro::format({ songs[i] });
        bytes += text.size();
        // Once written turns false, the && skips opening the remaining files.
        written = written && f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }

    bool csvOk = false, choOk = false;
    double readMs = 0;
    // Each import works in a new dataset of its own.
    const double csvMs = importCsv(songs, dir.path(), csvOk);
    const double choMs = importChordPro(folder, choOk, readMs);
    // Songs per second, and 0 for a time that is not positive; for example 10,000 songs in 2,500
    // ms gives 4,000 songs/s.
    const auto rate = [](double ms) { return ms > 0 ? kSongs / (ms / 1000.0) : 0.0; };
    std::printf("  %d songs, ChordPro files of %lld bytes on average%s\n", kSongs,
        static_cast<long long>(bytes / kSongs), written && csvOk && choOk ? "" : " (a step failed)");
    benchFigure("ChordPro folder import: reading the files", rate(readMs), "songs/s");
    benchFigure(
        "ChordPro folder import, read, checked for near duplicates and stored", rate(choMs), "songs/s");
    benchFigure("delimited-text import of the same songs (steps 3 and 4)", rate(csvMs), "songs/s");
    // Above 1 means the ChordPro import was faster: 4,000 ms against 2,000 ms gives 2.
    benchFigure("ChordPro import speed / delimited-text import speed", csvMs / choMs, "x");
}

} // namespace

KL_BENCH("songfiles", songFilesBench);
