/*
 * Runs klcli's transpose and screens commands, which work on lyric text from a file or standard
 * input without a dataset. Each test compares stdout, stderr and the exit code exactly. Table rows
 * feed each command its arguments and input bytes. Failures are checked for a non-zero exit and
 * empty stdout, and wrong argument lists for exit code 2 with the usage text.
 */
#include "support/testsupport.h"

#include <QTest>

namespace {

// As the expected outputs show, chord lines in this sample start with '.' and sections start with
// bracketed markers.
QString graceFile() { return testDataDir() + QStringLiteral("/songs/grace.txt"); }

} // namespace

class TestCliLyrics : public QObject
{
    Q_OBJECT

private slots:
    void transposeFile()
    {
        const CliRun run = runCli({ QStringLiteral("transpose"), QStringLiteral("--from"),
            QStringLiteral("G"), QStringLiteral("--to"), QStringLiteral("A"), graceFile() });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        // Only the chord lines, those starting with '.', change. The lyric, comment, [PAGE] and
        // section lines come back as they were.
        QCOMPARE(run.out,
            QStringLiteral("Amazing Grace\n[V1]\n.A        D    A\n A*maz*ing grace, how sweet\n;slowly\n\n"
                           "[C]\n.F#m7/C# E\n<I>Praise* the Lord\n[PAGE]\n[V2]\n Second verse\n\n\n"));
    }

    void transposeStandardInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("output");
        // C to Eb is three semitones, so C becomes Eb, G7 becomes Bb7 and Am becomes Cm. The flat
        // key gives flat names, and CR LF input comes out with LF.
        QTest::newRow("flat key, CR LF input")
            << QStringList { QStringLiteral("--from"), QStringLiteral("C"), QStringLiteral("--to"),
                   QStringLiteral("Eb") }
            << QByteArray(".C  G7  Am\r\n Words\r\n") << QStringLiteral(".Eb Bb7 Cm\n Words\n");
        // With --hchord, H is read as B and B as Bb. Going up two semitones, H becomes C#, C
        // becomes D, and B (Bb) becomes C.
        QTest::newRow("H notation") << QStringList { QStringLiteral("--hchord"), QStringLiteral("--from=G"),
            QStringLiteral("--to=A") }
                                    << QByteArray(".H  C\n.B\n") << QStringLiteral(".C# D\n.C\n");
        // Am to Dm is five semitones, so F becomes A#, spelled with a sharp. A lone "-" reads
        // standard input, and a last line with no line end gets one.
        QTest::newRow("minor keys, stdin dash") << QStringList { QStringLiteral("--from"),
            QStringLiteral("Am"), QStringLiteral("--to"), QStringLiteral("Dm"), QStringLiteral("-") }
                                                << QByteArray(".Am  F") << QStringLiteral(".Dm  A#\n");
        // Empty input gives empty output and still exits 0.
        QTest::newRow("empty input") << QStringList { QStringLiteral("--from"), QStringLiteral("C"),
            QStringLiteral("--to"), QStringLiteral("D") }
                                     << QByteArray() << QString();
    }
    void transposeStandardInput()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QString, output);
        const CliRun run = runCli(QStringList { QStringLiteral("transpose") } + args, input);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, output);
    }

    void transposeFailures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // C major to A minor is refused because the two keys must have the same mode.
        QTest::newRow("mode") << QStringList {
            QStringLiteral("--from"), QStringLiteral("C"), QStringLiteral("--to"), QStringLiteral("Am")
        } << QStringLiteral("Cannot transpose from a major key to a minor key or visa-versa\n");
        QTest::newRow("unknown key") << QStringList { QStringLiteral("--from"), QStringLiteral("C"),
            QStringLiteral("--to"), QStringLiteral("Q") }
                                     << QStringLiteral("\"Q\" is not a key\n");
        // /dev/zero never ends, so the 64 MB read limit is what stops the command.
        QTest::newRow("input without end")
            << QStringList { QStringLiteral("--from"), QStringLiteral("C"), QStringLiteral("--to"),
                   QStringLiteral("D"), QStringLiteral("/dev/zero") }
            << QStringLiteral("The file \"/dev/zero\" is larger than 64 MB and cannot be read.\n");
        // The wording for a missing file is not fixed; an empty expected message means only the
        // path must appear in stderr.
        QTest::newRow("missing file") << QStringList { QStringLiteral("--from"), QStringLiteral("C"),
            QStringLiteral("--to"), QStringLiteral("D"), QStringLiteral("/nonexistent/song.txt") }
                                      << QString();
    }
    void transposeFailures()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // Every case also gets input on stdin, so no failure can come from a lack of input.
        const CliRun run = runCli(QStringList { QStringLiteral("transpose") } + args, QByteArray(".C  G\n"));
        QVERIFY(run.exitCode != 0);
        QCOMPARE(run.out, QString());
        if (message.isEmpty())
            QVERIFY(run.err.contains(QStringLiteral("/nonexistent/song.txt")));
        else
            QCOMPARE(run.err, message);
    }

    void usageErrors()
    {
        // Each list is missing a required key, has an unknown option, or gives screens two files.
        // All must exit 2 with nothing on stdout.
        const QList<QStringList> calls = {
            { QStringLiteral("transpose"), QStringLiteral("--from"), QStringLiteral("C") },
            { QStringLiteral("transpose"), QStringLiteral("--to"), QStringLiteral("C") },
            { QStringLiteral("transpose"), QStringLiteral("--from"), QStringLiteral("C"),
                QStringLiteral("--to"), QStringLiteral("D"), QStringLiteral("--bogus") },
            { QStringLiteral("screens"), QStringLiteral("a.txt"), QStringLiteral("b.txt") },
        };
        for (const QStringList &args : calls) {
            const CliRun run = runCli(args);
            QVERIFY2(run.exitCode == 2, qPrintable(args.join(u' ')));
            QVERIFY(run.out.isEmpty());
            QVERIFY(run.err.startsWith(QStringLiteral("usage: klcli ")));
        }
    }

    void screens_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("output");
        // Without --roadmap, sections come in the order of the text. Chord lines, the ';' comment
        // and [PAGE] are dropped, and asterisks are removed from the words.
        QTest::newRow("text order") << QStringList { graceFile() } << QByteArray()
                                    << QStringLiteral(
                                           "[V1]\n Amazing grace, how sweet\n[C]\n<I>Praise the Lord\n[V2]\n"
                                           " Second verse\n");
        // The roadmap is split on commas, spaces are trimmed and empty items skipped. C is printed
        // twice because it is named twice.
        QTest::newRow("roadmap with repeats")
            << QStringList { QStringLiteral("--roadmap"), QStringLiteral("V1, C,V2,,C"), graceFile() }
            << QByteArray()
            << QStringLiteral(
                   "[V1]\n Amazing grace, how sweet\n[C]\n<I>Praise the Lord\n[V2]\n Second verse\n"
                   "[C]\n<I>Praise the Lord\n");
        // A roadmap in lower case gives the same output as no roadmap: the sections in text order.
        QTest::newRow("roadmap in other case falls back")
            << QStringList { QStringLiteral("--roadmap=v1,c"), graceFile() } << QByteArray()
            << QStringLiteral(
                   "[V1]\n Amazing grace, how sweet\n[C]\n<I>Praise the Lord\n[V2]\n Second verse\n");
        // Without markers the text is one section printed as []. Chord lines are dropped, a blank
        // line inside is kept, and blank lines at the end are removed.
        QTest::newRow("no markers, stdin")
            << QStringList() << QByteArray(".G\n one\n\n two\n\n\n") << QStringLiteral("[]\n one\n\n two\n");
        // [C] and [c] count as one name, and only the later section's text, second, is printed
        // under [C].
        QTest::newRow("later section of a name")
            << QStringList { QStringLiteral("--roadmap"), QStringLiteral("C") }
            << QByteArray("[C]\nfirst\n[c]\nsecond\n") << QStringLiteral("[C]\nsecond\n");
        // A section with no lines is still printed as its marker.
        QTest::newRow("empty section")
            << QStringList() << QByteArray("[A]\n[B]\nb\n") << QStringLiteral("[A]\n[B]\nb\n");
        // Empty input still prints one empty section marker.
        QTest::newRow("no lyrics") << QStringList() << QByteArray() << QStringLiteral("[]\n");
    }
    void screens()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QString, output);
        const CliRun run = runCli(QStringList { QStringLiteral("screens") } + args, input);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, output);
    }

    void screensMissingFile()
    {
        // A lyrics file that does not exist must fail with its path in stderr and nothing on
        // stdout.
        const CliRun run = runCli({ QStringLiteral("screens"), QStringLiteral("/nonexistent/lyrics.txt") });
        QVERIFY(run.exitCode != 0);
        QVERIFY(run.out.isEmpty());
        QVERIFY(run.err.contains(QStringLiteral("/nonexistent/lyrics.txt")));
    }
};

QTEST_GUILESS_MAIN(TestCliLyrics)
#include "tst_cli_lyrics.moc"
