/*
 * Tests the ChordPro import and export: read and parse turn files or text into ExchangeSong
 * values, format and write turn them back, and both directions are checked against fixtures from
 * exchangeDataFile and against fullSong. In the lyrics, as the expected values show, "[name]"
 * starts a section, "." lines hold chords placed over the " " lyric line after them, and ";" lines
 * are comments, including directives with no field of their own. Further tests cover chord
 * definitions, file errors, parse time on large inputs, section names, format detection and
 * acceptance by the external chordii program.
 */
#include "core/exchange/chordpro.h"
#include "core/exchange/textencoding.h"
#include "support/exchangesongs.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each tuple is (row, string, mark) as ChordDiagram::setCell takes it, row 0 being above the nut.
ChordDiagram diagram(const QString &name, int fret, const QList<std::tuple<int, int, char>> &cells)
{
    ChordDiagram d;
    d.chord = name;
    d.fret = fret;
    for (const auto &[row, string, mark] : cells)
        d.setCell(row, string, QLatin1Char(mark));
    return d;
}

// A song that uses every field ChordPro holds and the odd corners of the
// notation.
ExchangeSong fullSong()
{
    // The notes keep a "\r\n" break, and the lyrics hold a comment before any section, a chord
    // line with no lyric under it, a lyric with an extra leading space, a "[PAGE]" marker and
    // non-ASCII text, so the round trip covers each of these.
    ExchangeSong song;
    song.title = "Morning Light";
    song.author = "Field, Anna/O'Neill, Grace";
    song.copyright = "2019 Meadow Songs";
    song.ccliNumber = "7654321";
    song.key = "G";
    song.tempo = "72";
    song.timeSignature = "3/4";
    song.notes = "Subtitle: For the first hour\r\nCapo: 2";
    // G at fret 1 sounds 3,2,0,0,0,3, the define roundTrip looks for; Bm7 starts at fret 2 with
    // string 6 silent, sounding x,2,4,2,3,2.
    song.chords = {
        diagram("G", 1,
            { { 3, 6, 'X' }, { 2, 5, 'X' }, { 0, 4, 'o' }, { 0, 3, 'o' }, { 0, 2, 'o' }, { 3, 1, 'X' } }),
        diagram("Bm7", 2,
            { { 0, 6, 'X' }, { 1, 5, 'X' }, { 3, 4, 'X' }, { 1, 3, 'X' }, { 2, 2, 'X' }, { 1, 1, 'X' } })
    };
    song.lyrics = QStringList {
        ";before any section",
        "[V1]",
        ".G           D           Em       C",
        " Morning has broken, the day is begun",
        ".        C",
        " Hold me",
        "",
        "[C]",
        ".Gsus4 D",
        " Lord",
        ".G D  Em",
        ";Slowly",
        "",
        "  Indented words",
        "[PAGE]",
        "[V2]",
        ".D      A",
        " Grüße, schön",
        "[Coda]",
        " Amen",
    };
    return song;
}

} // namespace

class TestChordPro : public QObject
{
    Q_OBJECT

private slots:
    void readsSongs()
    {
        // The fixture holds two songs; the first carries every metadata directive, the second ends
        // inside an unclosed chorus.
        const auto songs = ChordPro::read(exchangeDataFile("chordpro", "songs.cho"));
        QVERIFY2(songs.ok(), qPrintable(songs.ok() ? QString() : songs.error().message));
        QCOMPARE(songs->size(), 2);
        const ExchangeSong &first = songs->at(0);
        QCOMPARE(first.title, "Morning Light");
        // Several artists in the file are joined with "/" in one author field.
        QCOMPARE(first.author, "Field, Anna/Baker, Tom/O'Neill, Grace");
        QCOMPARE(first.copyright, "2019 Meadow Songs");
        QCOMPARE(first.key, "G");
        QCOMPARE(first.tempo, "72");
        QCOMPARE(first.timeSignature, "3/4");
        QCOMPARE(first.ccliNumber, "7654321");
        // Subtitle and capo have no field of their own and are kept in notes as "Name: value"
        // lines joined by "\r\n".
        QCOMPARE(first.notes, "Subtitle: A hymn for the first hour\r\nCapo: 2");
        // Directives with no counterpart, such as display settings and tab blocks, survive as ";"
        // comment lines with their braces.
        const QStringList lyrics {
            ";{x_display_mode: compact}",
            "; a remark only the file keeps",
            "[V1]",
            ".G           D           Em       C",
            " Morning has broken, the day is begun",
            ".             G    D",
            " Light on the river",
            "",
            "[C]",
            ".C     G    D",
            " Sing, sing",
            ".Gsus4 D",
            " Lord",
            "",
            "[V2]",
            ".          G  C",
            " Every new morning",
            ";Slowly",
            ".G D  Em",
            "",
            ";{start_of_tab}",
            ";e|--3--|",
            ";{end_of_tab}",
            "[V5]",
            ".D      A",
            " Grüße, schön",
        };
        QCOMPARE(first.lyrics, lyrics);
        // Cadd9 reaches past the five fret rows and is left out.
        QCOMPARE(first.chords.size(), 2);
        // The two kept diagrams must equal the ones fullSong builds by hand.
        QCOMPARE(first.chords.at(0), fullSong().chords.at(0));
        QCOMPARE(first.chords.at(1), fullSong().chords.at(1));

        const ExchangeSong &second = songs->at(1);
        QCOMPARE(second.title, "Second Song");
        QCOMPARE(second.author, QStringLiteral("López, Maria"));
        // The chorus is kept though the file never closes it.
        QCOMPARE(second.lyrics, (QStringList { "[C]", ".A               E", " Unclosed chorus" }));
    }

    void chorusRepeatMakesRoadmap()
    {
        // {soc} and {eoc} enclose a chorus, text outside a section becomes V1, V2 in order, and
        // each {chorus} recall appends C to the roadmap while staying in the lyrics as a comment
        // line.
        const QList<ExchangeSong> songs = ChordPro::parse(
            u"{soc}\nSing\n{eoc}\nFirst verse\n{chorus}\n\nSecond verse\n{chorus: Chorus}\n");
        QCOMPARE(songs.size(), 1);
        QCOMPARE(songs.first().roadmap, "C,V1,C,V2,C");
        QCOMPARE(songs.first().lyrics,
            (QStringList { "[C]", " Sing", "[V1]", " First verse", ";{chorus}", "", "[V2]", " Second verse",
                ";{chorus: Chorus}" }));
        // A song that never recalls its chorus gets no roadmap.
        QVERIFY(ChordPro::parse(u"{soc}\nSing\n{eoc}\n").first().roadmap.isEmpty());
    }

    void readsWindows1252()
    {
        // The fixture is not UTF-8; its accented letters must come out as the Windows-1252
        // characters ë and é.
        const auto songs = ChordPro::read(exchangeDataFile("chordpro", "cp1252.pro"));
        QVERIFY(songs.ok());
        QCOMPARE(songs->size(), 1);
        QCOMPARE(songs->at(0).author, QStringLiteral("Winter, Zoë"));
        QCOMPARE(songs->at(0).lyrics, (QStringList { ".C       G", QStringLiteral(" Café au lait") }));
    }

    void roundTrip()
    {
        ExchangeSong second;
        second.title = "Short";
        second.lyrics = { " Only words" };
        const QList<ExchangeSong> songs { fullSong(), second };
        // format returns UTF-8 bytes, so the text is decoded before parse.
        const QByteArray text = ChordPro::format(songs);
        const QList<ExchangeSong> back = ChordPro::parse(QString::fromUtf8(text));
        QCOMPARE(back.size(), 2);
        // The lyrics are compared first so a mismatch shows the differing lines rather than a bare
        // song inequality.
        QCOMPARE(back.at(0).lyrics, songs.at(0).lyrics);
        QCOMPARE(back.at(0), songs.at(0));
        QCOMPARE(back.at(1), songs.at(1));
        // Each song after the first opens with new_song followed by its title.
        QVERIFY(text.contains("{new_song}\n{title: Short}"));
        // A chord line and its lyric merge into one line with bracketed chords at their columns,
        // padded with spaces where a chord lies past the words ("Lord  [D]"); a chord line without
        // lyrics becomes chords separated by spaces, and a ";" line becomes a comment directive.
        QVERIFY(text.contains(
            "{start_of_chorus: Chorus}\n[Gsus4]Lord  [D]\n[G]  [D]   [Em]\n{comment: Slowly}\n"));
        QVERIFY(text.contains("{define: G base-fret 1 frets 3 2 0 0 0 3}"));
    }

    void writesAndReadsFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.cho");
        // The written file must read back equal to the song it came from.
        QVERIFY(ChordPro::write(path, { fullSong() }).ok());
        const auto back = ChordPro::read(path);
        QVERIFY(back.ok());
        QCOMPARE(*back, QList<ExchangeSong> { fullSong() });
    }

    void fileErrors()
    {
        QTemporaryDir dir;
        // A missing file and an oversized one both fail with a message naming the file.
        const auto missing = ChordPro::read(dir.filePath("none.cho"));
        QVERIFY(!missing.ok());
        QVERIFY(missing.error().message.contains("none.cho"));

        QFile big(dir.filePath("big.cho"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One byte over MaxExchangeFileBytes; resize fills it with zero bytes, so only the size
        // matters.
        QVERIFY(big.resize(MaxExchangeFileBytes + 1));
        big.close();
        const auto tooBig = ChordPro::read(big.fileName());
        QVERIFY(!tooBig.ok());
        QVERIFY(tooBig.error().message.contains("big.cho"));
    }

    void defines_data()
    {
        // fret is the base fret expected after parsing, 0 meaning the define is dropped; frets is
        // the fret list as format writes it, with silent strings as "x".
        QTest::addColumn<QString>("define");
        QTest::addColumn<int>("fret"); // 0: dropped
        QTest::addColumn<QString>("frets"); // as written back
        QTest::newRow("base-fret") << "{define: A base-fret 1 frets x 0 2 2 2 0}" << 1 << "x 0 2 2 2 0";
        // Without a colon, the name is followed by the base fret and then six frets.
        QTest::newRow("old form") << "{define A 5 1 3 3 2 1 1}" << 5 << "1 3 3 2 1 1";
        QTest::newRow("frets alone") << "{define: D frets x x 0 2 3 2}" << 1 << "x x 0 2 3 2";
        // Both "N" and "-" mark a silent string, and both are written back as "x".
        QTest::newRow("muted as N and -")
            << "{define: D base-fret 3 frets N - 1 1 1 1}" << 3 << "x x 1 1 1 1";
        QTest::newRow("fingers ignored")
            << "{define: E base-fret 1 frets 0 2 2 1 0 0 fingers 0 2 3 1 0 0}" << 1 << "0 2 2 1 0 0";
        // Fret 6 from base fret 1 needs more than the five fret rows, so the define is dropped.
        QTest::newRow("fret beyond the grid") << "{define: C base-fret 1 frets x 3 2 0 6 0}" << 0 << "";
        QTest::newRow("seven strings") << "{define: C base-fret 1 frets 0 x 3 2 0 1 0}" << 0 << "";
        QTest::newRow("five frets") << "{define: C base-fret 1 frets x 3 2 0 1}" << 0 << "";
        QTest::newRow("base-fret 0") << "{define: C base-fret 0 frets x 3 2 0 1 0}" << 0 << "";
        QTest::newRow("letters") << "{define: C base-fret 1 frets x 3 2 o 1 0}" << 0 << "";
    }
    void defines()
    {
        QFETCH(QString, define);
        QFETCH(int, fret);
        QFETCH(QString, frets);
        // Every define is followed by the same lyric, so the lyrics can be checked in every case.
        const QList<ExchangeSong> songs = ChordPro::parse(define + "\n[C]Word\n");
        QCOMPARE(songs.size(), 1);
        // Nothing of the lyrics is lost either way.
        QCOMPARE(songs.first().lyrics, (QStringList { ".C", " Word" }));
        if (fret == 0) {
            QVERIFY(songs.first().chords.isEmpty());
            return;
        }
        QCOMPARE(songs.first().chords.size(), 1);
        QCOMPARE(songs.first().chords.first().fret, fret);
        const QByteArray written = ChordPro::format(songs);
        // The written define must end with the frets, so fingers read from the file are not
        // written out.
        QVERIFY2(written.contains(" frets " + frets.toUtf8() + "}"), written.constData());
    }

    // Inputs under the size limit take time in proportion to their size:
    // well under a second per megabyte, and nothing of them is lost.
    void largeInputsInLinearTime_data()
    {
        // chords is how many "C" chords should reach the lyrics' chord lines; diagrams is how many
        // diagrams the song keeps.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("chords"); // in the lyrics
        QTest::addColumn<int>("diagrams");
        QTest::newRow("400,000 chords in a line") << QString("[C]la").repeated(400000) << 400000 << 0;
        // Two million unclosed brackets yield no chord at all.
        QTest::newRow("2,000,000 [ without ]") << "{title: T}\n" + QString("[").repeated(2000000) << 0 << 0;
        // 100,000 identical defines collapse to one diagram.
        QTest::newRow("100,000 defines")
            << QString("{define: C base-fret 1 frets x 3 2 0 1 0}\n").repeated(100000) + "[C]la\n"
            << 1 << 1;
    }
    void largeInputsInLinearTime()
    {
        QFETCH(QString, text);
        QFETCH(int, chords);
        QFETCH(int, diagrams);
        QElapsedTimer timer;
        timer.start();
        const QList<ExchangeSong> songs = ChordPro::parse(text);
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(songs.size(), 1);
        const QStringList &lyrics = songs.first().lyrics;
        // Joins all "." lines and counts 'C': each [C] adds exactly one, and no other chord is
        // used.
        QCOMPARE(lyrics.filter(QRegularExpression("^\\.")).join(' ').count('C'), chords);
        QCOMPARE(songs.first().chords.size(), diagrams);
        // The allowance is one second per whole MiB of UTF-8, at least one. Example: 100,000
        // defines of 42 bytes plus "[C]la\n" come to 4,200,006 bytes, which shifts down to 4, so
        // that row may take up to 4000 ms.
        const qint64 megabytes = std::max<qint64>(1, text.toUtf8().size() >> 20);
        QVERIFY2(elapsed < 1000 * megabytes, qPrintable(QString("%1 ms").arg(elapsed)));
    }

    void sectionNames_data()
    {
        // label is a section title as read, name the short section name it maps to, written the
        // title formatted back from that name; "Refrain 2" becomes C2 and is written as "Chorus
        // 2", and a "]" is dropped from the name.
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("verse") << "Verse 2"
                               << "V2"
                               << "Verse 2";
        QTest::newRow("chorus") << "chorus"
                                << "C"
                                << "Chorus";
        QTest::newRow("refrain") << "Refrain 2"
                                 << "C2"
                                 << "Chorus 2";
        QTest::newRow("pre-chorus") << "Pre-Chorus"
                                    << "P"
                                    << "Pre-Chorus";
        QTest::newRow("bridge") << "Bridge"
                                << "B"
                                << "Bridge";
        QTest::newRow("unknown") << "Coda"
                                 << "Coda"
                                 << "Coda";
        QTest::newRow("bracket") << "A]B"
                                 << "AB"
                                 << "AB";
    }
    void sectionNames()
    {
        QFETCH(QString, label);
        QFETCH(QString, name);
        QFETCH(QString, written);
        QCOMPARE(ChordPro::sectionNameForLabel(label), name);
        QCOMPARE(ChordPro::labelForSectionName(name), written);
    }

    void looksLikeChordPro_data()
    {
        // A directive line or a bracketed chord marks the text as ChordPro; section markers, a
        // non-chord in brackets, an unclosed brace and empty text do not.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("chordPro");
        QTest::newRow("directive") << "Some words\n{title: X}\n" << true;
        QTest::newRow("inline chord") << "Title\n[G]Amazing grace" << true;
        QTest::newRow("chord sheet") << "Title: X\nG    D\nAmazing grace\n" << false;
        QTest::newRow("section markers") << "[Chorus]\n[C]\nwords" << false;
        QTest::newRow("braces in words") << "{not a directive line" << false;
        QTest::newRow("bracketed non-chord") << "[x]words" << false;
        QTest::newRow("empty") << "" << false;
    }
    void looksLikeChordPro()
    {
        QFETCH(QString, text);
        QFETCH(bool, chordPro);
        QCOMPARE(ChordPro::looksLikeChordPro(text), chordPro);
    }

    // Another reader of the format takes what the writer gives.
    void independentReaderAccepts()
    {
        // Skipped where chordii is not on the executable search path.
        const QString chordii = QStandardPaths::findExecutable("chordii");
        if (chordii.isEmpty())
            QSKIP("chordii is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath("song.cho");
        // Two songs in one file also test the song separator against that reader.
        QVERIFY(ChordPro::write(path, { fullSong(), fullSong() }).ok());
        QProcess process;
        process.start(chordii, { "-o", dir.filePath("song.ps"), path });
        // Fails if chordii runs longer than 30 seconds.
        QVERIFY(process.waitForFinished(30000));
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(process.exitCode() == 0, qPrintable(errors));
        // "rror" matches both "Error" and "error".
        QVERIFY2(!errors.contains("rror"), qPrintable(errors));
        // That reader predates the newer metadata and section directives; it
        // warns about those and about nothing else.
        static const QStringList newer { "artist", "copyright", "ccli", "key", "capo", "tempo", "time",
            "start_of_verse", "end_of_verse", "start_of_bridge", "end_of_bridge" };
        // Each "Invalid Directive" warning captures the directive name; any name outside the list
        // above fails the test.
        static const QRegularExpression invalid(R"(Invalid Directive : \[([a-z_]+)\])");
        for (auto it = invalid.globalMatch(errors); it.hasNext();) {
            const QString name = it.next().captured(1);
            QVERIFY2(newer.contains(name), qPrintable(name));
        }
        // chordii must also have written a non-empty PostScript file.
        QVERIFY(QFile(dir.filePath("song.ps")).size() > 0);
    }
};

// Creates a QCoreApplication without a GUI and runs every slot.
QTEST_GUILESS_MAIN(TestChordPro)
#include "tst_chordpro.moc"
