// Transposing and cutting a whole song library must be instant: 20,000
// generated songs of about two kilobytes each.
#include "bench.h"

#include "core/songs/notation.h"
#include "core/songs/transpose.h"

#include <QStringList>

namespace {

// Number of songs generated and then processed in the timed loop.
constexpr int kSongs = 20000;

// Builds a song from four sections of three chord and lyric line pairs each, plus a comment line
// per section. Sections repeat until the text reaches at least 2000 characters. The line counter
// starts at n, so neighbouring songs pick different lines: chords by line % 5, lyrics by line % 6.
QString generateSong(int n)
{
    static const char *const chordLines[] = {
        ".G        C/G    G       D/F#",
        ".Em7      Cmaj7  Am7     Dsus4  D",
        ".Bb   F/A   Gm7   Eb2",
        ".A#m7b5   D#/G   G#  C#",
        ".E  B/D#  C#m  A",
    };
    static const char *const lyricLines[] = {
        " A*maz*ing grace, how sweet the sound that saved",
        " Through ma*ny dan*gers, toils and snares we come",
        " <I>The Lord has pro*mised good to me, His word",
        " When we've been there ten thou*sand years, bright",
        " Praise God from whom all bless*ings flow, praise",
        " Yea, when this flesh and heart shall fail, and",
    };
    QString text;
    text.reserve(2200);
    const char *const sections[] = { "[V1]", "[C]", "[V2]", "[B]" };
    int line = n;
    while (text.size() < 2000) {
        for (const char *section : sections) {
            text += QLatin1StringView(section);
            text += QLatin1StringView("\r\n");
            for (int i = 0; i < 3; ++i, ++line) {
                text += QLatin1StringView(chordLines[line % 5]);
                text += QLatin1StringView("\r\n");
                text += QLatin1StringView(lyricLines[line % 6]);
                text += QLatin1StringView("\r\n");
            }
            text += QLatin1StringView(";repeat softly\r\n\r\n");
        }
    }
    return text;
}

void benchLyrics()
{
    QStringList library;
    library.reserve(kSongs);
    qsizetype bytes = 0;
    for (int i = 0; i < kSongs; ++i) {
        library.append(generateSong(i));
        bytes += library.last().size();
    }
    // 1 + i % 15 picks entries 1..15 and never entry 0, so the key list needs at least sixteen
    // entries.
    const QStringList &keys = transposeKeyList();
    const QString roadmap = QStringLiteral("V1,C,V2,C,B,C,C");

    // Song generation happened above and is left out of the timing.
    Stopwatch watch;
    qsizetype check = 0;
    for (int i = 0; i < kSongs; ++i) {
        QStringList lines = splitLines(library.at(i));
        const QString &to = keys.at(1 + i % 15);
        // Every song is transposed from G. The check value grows only when transposing succeeds.
        if (TransposeLines(lines, u"G", to).ok())
            check += lines.first().size();
        // Splits the transposed lines into screens along the roadmap and counts the lines of each
        // screen.
        const PresentationText screens = preparePresentationText(lines, roadmap);
        for (int p = 0; p < screens.order.size(); ++p)
            check += presentationScreenLines(screens, p).size();
    }
    const double ms = watch.ms();
    benchFigure("songs transposed and split (2 KB each)", kSongs / (ms / 1000.0), "songs/s");
    // bytes holds QString lengths, so this figure is characters per second rather than encoded
    // bytes.
    benchFigure("lyric text processed", double(bytes) / (1024.0 * 1024.0) / (ms / 1000.0), "MB/s");
    // The check sum gives the loop a used result; zero means no work got through.
    if (check == 0)
        std::printf("  (nothing processed)\n");
}

} // namespace

KL_BENCH("lyrics", benchLyrics);
