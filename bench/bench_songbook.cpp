// The songbook of 1,000 songs with chords written as PDF by klcli, against
// the same songs written as ChordPro files and typeset by chordii piped into
// ps2pdf, both without chord diagrams. Each side runs as its own process, timed from start to end, with
// the peak memory the kernel records for it and the processes it waited for.
#include "bench.h"
#include "benchdataset.h"

#include "engine/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// This process's environment, which runProcess copies into each spawned process.
extern char **environ;

namespace {

// Songs in the dataset, and ChordPro files written.
constexpr int kSongs = 1000;

// Eight chords, which songLines picks by index modulo 8.
const char *const kChords[] = { "G", "C", "D", "Em", "Am", "D/F#", "Bm", "A7" };

// One song: four sections of four chord lines over their lyrics.
QStringList songLines(int song)
{
    // Each call yields 40 lines: per section a heading, four chord lines each followed by its
    // lyric, and a blank line.
    QStringList lines;
    for (int section = 1; section <= 4; ++section) {
        // Section 3 is the chorus; sections 1, 2 and 4 are numbered verses.
        lines << (section == 3 ? QStringLiteral("[Chorus]") : QStringLiteral("[Verse %1]").arg(section));
        for (int line = 1; line <= 4; ++line) {
            const int c = song + section + line;
            // The leading dot marks a chord line; the negative widths left-justify each chord so
            // the columns fall at fixed places over the lyric.
            lines << QStringLiteral(".%1       %2          %3      %4")
                         .arg(QLatin1String(kChords[c % 8]), -3)
                         .arg(QLatin1String(kChords[(c + 3) % 8]), -4)
                         .arg(QLatin1String(kChords[(c + 5) % 8]), -4)
                         .arg(QLatin1String(kChords[(c + 1) % 8]));
            // The leading space marks a lyric line; writeChordPro strips both markers.
            lines << QStringLiteral(" Line %1 of part %2 sings of grace and of mercy in song %3")
                         .arg(line)
                         .arg(section)
                         .arg(song);
        }
        lines << QString();
    }
    return lines;
}

QString sqlText(const QString &text)
{
    // Doubles each single quote inside the SQL literal: it's becomes 'it''s'.
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''"))
        + QLatin1Char('\'');
}

bool fillDataset(engine::Database &db)
{
    // One INSERT per song, all run together as a single script.
    QStringList script;
    for (int i = 1; i <= kSongs; ++i) {
        // %1 serves as both the id and the song number; authors cycle through 97 values and years
        // through 30.
        script << QStringLiteral(
            "INSERT INTO KLSongs (SONGID, SONGNR, TITLE, AUTHOR, COPYRIGHT, PRIKEY, SONGBOOK, LYRICS) VALUES "
            "(%1, %1, 'Song %1 of praise', 'Author %2', '%3 Example Music', 'G', TRUE, %4)")
                      .arg(i)
                      .arg(i % 97)
                      .arg(1990 + i % 30)
                      .arg(sqlText(songLines(i).join(QStringLiteral("\r\n"))));
    }
    // The statements joined with ';' go to the engine in one call, so a failure reports one
    // message for the whole load.
    const Status filled = db.runScript(script.join(QLatin1Char(';')));
    if (!filled)
        std::printf("  %s\n", qPrintable(filled.message()));
    return filled.ok();
}

// A chord line over its lyric as one ChordPro line: each chord in brackets
// before the character it stands over.
QString chordProLine(const QString &chords, QString lyric)
{
    // Pads the lyric so chords that reach past its end still have a column to land on.
    if (lyric.size() < chords.size())
        lyric = lyric.leftJustified(chords.size());
    // Walks from right to left so inserting a bracketed chord never shifts the columns of chords
    // still to be placed.
    for (qsizetype i = chords.size() - 1; i >= 0; --i) {
        // A chord starts at a non-space at column 0 or right after a space; the other characters
        // of a chord are skipped.
        if (chords.at(i) == QLatin1Char(' ') || (i > 0 && chords.at(i - 1) != QLatin1Char(' ')))
            continue;
        // The chord runs up to the next space, or to the end of the line when no space follows.
        const qsizetype end = chords.indexOf(QLatin1Char(' '), i);
        // Example: chords "G   C" over "Sing to" give "Sing[C] to" first, then "[G]Sing[C] to".
        lyric.insert(i, QLatin1Char('[') + chords.mid(i, end < 0 ? -1 : end - i) + QLatin1Char(']'));
    }
    // Trimming drops the padding added above.
    return lyric.trimmed();
}

bool writeChordPro(const QString &folder, QStringList &files)
{
    QDir().mkpath(folder);
    for (int i = 1; i <= kSongs; ++i) {
        const QStringList lines = songLines(i);
        QString text
            = QStringLiteral("{title: Song %1 of praise}\n{subtitle: Author %2}\n").arg(i).arg(i % 97);
        for (qsizetype n = 0; n < lines.size(); ++n) {
            const QString &line = lines.at(n);
            // A chord line takes the next line as its lyric, both without their first character
            // (the marker), and ++n skips that lyric.
            if (line.startsWith(QLatin1Char('.'))) {
                text += chordProLine(line.mid(1), lines.value(n + 1).mid(1)) + QLatin1Char('\n');
                ++n;
            } else if (line.startsWith(QLatin1Char('['))) {
                // Headings such as "[Verse 1]" lose their brackets and become comment directives.
                text += QStringLiteral("{comment: %1}\n").arg(line.mid(1, line.size() - 2));
            } else {
                // In songLines' output only the blank lines between sections reach here.
                text += line.trimmed() + QLatin1Char('\n');
            }
        }
        text += QStringLiteral("{subtitle: © %1 Example Music}\n").arg(1990 + i % 30);
        // Four-digit zero-padded names, 0001.cho to 1000.cho.
        const QString path = QStringLiteral("%1/%2.cho").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        QFile file(path);
        // Stops at the first file that cannot be opened or written; files then holds only the
        // paths written so far.
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            return false;
        files << path;
    }
    return true;
}

// Result of runProcess; all fields keep their defaults when the process could not be spawned or
// waited for.
struct ProcessRun
{
    // True only for a normal exit with status 0.
    bool ok = false;
    double ms = 0;
    // Taken from ru_maxrss, which Linux gives in kilobytes.
    double peakMegabytes = 0;
};

// Runs argv with env added to this process's environment; the peak memory is
// the largest of the process and the children it waited for.
ProcessRun runProcess(const QStringList &argv, const QStringList &env = {})
{
    // The byte arrays must outlive argp, whose pointers point into them.
    std::vector<QByteArray> args;
    for (const QString &a : argv)
        args.push_back(a.toLocal8Bit());
    std::vector<char *> argp;
    for (QByteArray &a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<QByteArray> vars;
    // Copies every entry of environ, then adds the extra variables after them.
    for (char **e = environ; *e; ++e)
        vars.emplace_back(*e);
    for (const QString &v : env)
        vars.push_back(v.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    ProcessRun run;
    // The clock starts before the spawn, so process start-up is counted.
    Stopwatch sw;
    pid_t pid = 0;
    // posix_spawnp looks up argp[0] on PATH when it contains no slash.
    if (posix_spawnp(&pid, argp[0], nullptr, nullptr, argp.data(), envp.data()) != 0)
        return run;
    int status = 0;
    rusage usage {};
    // wait4 blocks until the child ends and fills usage with its resource figures.
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.ms = sw.ms();
    // For example a ru_maxrss of 51200 gives 50 MB.
    run.peakMegabytes = usage.ru_maxrss / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

QString shellQuote(const QString &s)
{
    // Each inner quote closes the quoting, adds an escaped quote and reopens it: a'b becomes
    // 'a'\''b'.
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("'\\''"))
        + QLatin1Char('\'');
}

// The page count pdfinfo reads from a PDF file; 0 when it cannot.
double pdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), { pdf });
    // Gives up after 30 seconds.
    if (!p.waitForFinished(30000))
        return 0;
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    // Without a Pages line the capture is empty, and empty text converts to 0.
    return pages.match(QString::fromUtf8(p.readAllStandardOutput())).captured(1).toDouble();
}

void songbookBench()
{
    QTemporaryDir work;
    // Any failure here ends the benchmark before either side is run.
    BenchDataset dataset;
    if (!dataset.isOpen() || !fillDataset(dataset.database())) {
        std::printf("  filling the dataset failed\n");
        return;
    }

    // klcli in a private home whose settings print the chords.
    const QString home = work.path() + QStringLiteral("/home");
    // HOME and the XDG variables passed below point klcli at this private tree, so its settings
    // come from the KL.INI written here.
    const QString dataHome = home + QStringLiteral("/.local/share");
    const QString appData = dataHome + QStringLiteral("/Orvando Technologies/Cantora");
    QDir().mkpath(appData);
    QFile ini(appData + QStringLiteral("/KL.INI"));
    // Turns chords on for song sheets, matching the chordii side.
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[SongSheets]\r\nIncludeChords=1\r\n") < 0) {
        std::printf("  writing the settings failed\n");
        return;
    }
    // Closing flushes the settings to disk before klcli reads them.
    ini.close();
    // klcli is expected beside the bench executable.
    const QString klcli = QCoreApplication::applicationDirPath() + QStringLiteral("/klcli");
    const QString ours = work.path() + QStringLiteral("/songbook.pdf");
    const ProcessRun cantora
        = runProcess({ klcli, QStringLiteral("print"), QStringLiteral("--dataset"),
                         dataset.folder() + QStringLiteral("/dataset"), QStringLiteral("songbook"),
                         QStringLiteral("--format"), QStringLiteral("pdf"), QStringLiteral("--out"), ours },
            { QStringLiteral("HOME=") + home, QStringLiteral("XDG_DATA_HOME=") + dataHome,
                QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/.config") });
    if (!cantora.ok) {
        std::printf("  klcli print songbook failed\n");
        return;
    }

    QStringList files;
    if (!writeChordPro(work.path() + QStringLiteral("/chordpro"), files)) {
        std::printf("  writing the ChordPro files failed\n");
        return;
    }
    // -G: no chord diagrams, as the songbook prints none.
    QString pipeline = QStringLiteral("chordii -G");
    // All files go on a single chordii command line, each quoted for the shell.
    for (const QString &f : files)
        pipeline += QLatin1Char(' ') + shellQuote(f);
    const QString theirs = work.path() + QStringLiteral("/chordii.pdf");
    // chordii warns about chords it has no diagram for; those warnings are not figures.
    pipeline += QStringLiteral(" 2>/dev/null | ps2pdf - ") + shellQuote(theirs);
    // The shell runs the whole pipeline, so the time covers both chordii and ps2pdf.
    const ProcessRun chordii = runProcess({ QStringLiteral("/bin/sh"), QStringLiteral("-c"), pipeline });
    if (!chordii.ok) {
        std::printf("  chordii | ps2pdf failed (are chordii and ghostscript installed?)\n");
        return;
    }

    std::printf("  songbook of %d songs with chords\n", kSongs);
    benchFigure("Cantora (klcli print songbook, PDF)", cantora.ms, "ms");
    benchFigure("Cantora peak memory", cantora.peakMegabytes, "MB");
    // Bytes divided twice by 1024 give megabytes.
    benchFigure("Cantora PDF size", QFileInfo(ours).size() / 1024.0 / 1024.0, "MB");
    benchFigure("chordii | ps2pdf", chordii.ms, "ms");
    benchFigure("chordii | ps2pdf peak memory (larger process)", chordii.peakMegabytes, "MB");
    benchFigure("chordii PDF size", QFileInfo(theirs).size() / 1024.0 / 1024.0, "MB");
    benchFigure("Cantora pages", pdfPages(ours), "pages");
    benchFigure("chordii pages", pdfPages(theirs), "pages");
    // Below 1 means Cantora was faster; for example 3,000 ms against 8,000 ms gives 0.38.
    std::printf("  %-58s %12.2f\n", "time ratio (goal at most 0.5)", cantora.ms / chordii.ms);
    std::printf(
        "  %-58s %12.2f\n", "memory ratio (goal at most 2)", cantora.peakMegabytes / chordii.peakMegabytes);
}

} // namespace

KL_BENCH("songbook", songbookBench);
