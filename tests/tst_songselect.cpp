#include "core/exchange/songselect.h"
#include "support/exchangesongs.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Serves as the expected content of the text export file, as a round-trip source and as the song
// written to disk.
ExchangeSong wideAsTheSky()
{
    ExchangeSong song;
    song.title = QStringLiteral("Wide As The Sky");
    song.author = QStringLiteral("Mary Ellen Hart/Tom Reyes");
    song.copyright = QStringLiteral("2015 Riverbend Songs (Admin. by Example Music)");
    song.ccliNumber = QStringLiteral("1234567");
    // "[Misc 2]" keeps its full name, and the accented letter checks that non-ASCII text survives
    // decoding.
    song.lyrics = QStringList { "[V1]", " Wide as the sky, deep as the sea", " Your mercy reaches me", "",
        "[C]", " Oh how I love You", " J\u00e9sus, my King", "", "[V2]", " Every morning new",
        " Your faithfulness is true", "", "[P]", " Lift up your eyes", "", "[Misc 2]", " Ooh", "", "[T]",
        " Forever" };
    return song;
}

} // namespace

class TestSongSelect : public QObject
{
    Q_OBJECT

private slots:
    void readFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<ExchangeSong>>("expected");

        // UTF-8 with a byte-order mark and CR LF; every kind of footer line.
        QTest::newRow("text export") << exchangeDataFile("songselect", "wide-as-the-sky.txt")
                                     << QList<ExchangeSong> { wideAsTheSky() };

        // Windows-1252, the author line under the title, the copyright
        // before "CCLI #", headings without and with a number.
        ExchangeSong quiet;
        quiet.title = QStringLiteral("Quiet Waters");
        quiet.author = QStringLiteral("Anna Berg/Erik Lind");
        quiet.copyright = QStringLiteral("2001 Stillwater Songs");
        quiet.ccliNumber = QStringLiteral("7654321");
        quiet.lyrics = QStringList { "[V]", " Quiet waters, still my soul",
            " Stille Wasser, s\u00fc\u00dfe Ruh", "", "[C1]", " Rest, rest" };
        QTest::newRow("copied from the web page")
            << exchangeDataFile("songselect", "quiet-waters-1252.txt") << QList<ExchangeSong> { quiet };

        // Two songs; more words than field names; an unknown field name.
        ExchangeSong great;
        great.title = QStringLiteral("Great Is The Morning");
        // The import file gives names in "Last, First" form separated by "/", and it also fills
        // theme and key, which the text export lacks.
        great.author = QStringLiteral("Hart, Mary Ellen/Reyes, Tom");
        great.copyright = QStringLiteral("2010 Riverbend Songs");
        great.ccliNumber = QStringLiteral("1234567");
        great.theme = QStringLiteral("Praise; Morning");
        great.key = QStringLiteral("D");
        great.lyrics = QStringList { "[V1]", " Great is the morning", " Bright is the day", "", "[C]",
            " Sing, sing", "   All the earth sing", "", "[B]", " Higher", "", "[Interlude]", " La la la" };
        ExchangeSong berge;
        berge.title = QStringLiteral("\u00dcber den Bergen");
        berge.author = QStringLiteral("Berg, Anna");
        berge.copyright = QStringLiteral("Public Domain");
        berge.ccliNumber = QStringLiteral("7654321");
        // An unknown heading is kept as its own marker.
        berge.lyrics = QStringList { "[V1]", " \u00dcber den Bergen", "", "[Eigener Teil]", " Zweiter Teil",
            "", " Ohne Namen" };
        QTest::newRow("import file") << exchangeDataFile("songselect", "two-songs.usr")
                                     << QList<ExchangeSong> { great, berge };
    }
    void readFiles()
    {
        QFETCH(QString, path);
        QFETCH(QList<ExchangeSong>, expected);
        const Result<QList<ExchangeSong>> songs = SongSelect::read(path);
        QVERIFY2(songs.ok(), qPrintable(songs.ok() ? QString() : songs.error().message));
        QCOMPARE(songs->size(), expected.size());
        // compareExchangeSongs uses QCOMPARE, which returns only from that helper, so
        // currentTestFailed stops the loop at the first song that differs.
        for (qsizetype i = 0; i < expected.size(); ++i) {
            compareExchangeSongs(songs->at(i), expected[i]);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void sectionNames_data()
    {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("written");
        // Headings map to a letter plus an optional number, ignoring case and spaces: " verse10 "
        // becomes V10. The number is written back after a space: "Verse 10".
        QTest::newRow("verse 1") << "Verse 1"
                                 << "V1"
                                 << "Verse 1";
        QTest::newRow("verse") << "VERSE"
                               << "V"
                               << "Verse";
        QTest::newRow("verse10 no blank") << " verse10 "
                                          << "V10"
                                          << "Verse 10";
        QTest::newRow("chorus 2") << "Chorus 2"
                                  << "C2"
                                  << "Chorus 2";
        // "Pre-Chorus", "Pre Chorus" and "Prechorus" all map to P, and P2 is written back as
        // "Pre-Chorus 2".
        QTest::newRow("pre-chorus") << "Pre-Chorus"
                                    << "P"
                                    << "Pre-Chorus";
        QTest::newRow("pre chorus") << "Pre Chorus 2"
                                    << "P2"
                                    << "Pre-Chorus 2";
        QTest::newRow("prechorus") << "Prechorus"
                                   << "P"
                                   << "Pre-Chorus";
        QTest::newRow("bridge") << "Bridge"
                                << "B"
                                << "Bridge";
        QTest::newRow("tag") << "Tag"
                             << "T"
                             << "Tag";
        QTest::newRow("ending") << "Ending"
                                << "E"
                                << "Ending";
        QTest::newRow("intro") << "Intro"
                               << "I"
                               << "Intro";
        // Interlude and "Misc N" headings have no short code and are kept whole in both
        // directions.
        QTest::newRow("interlude kept") << "Interlude"
                                        << "Interlude"
                                        << "Interlude";
        QTest::newRow("misc kept") << "Misc 2"
                                   << "Misc 2"
                                   << "Misc 2";
        // A heading with other words after the kind, such as "Verse of joy", or a longer word such
        // as "Tagline", is not a section and gives an empty marker.
        QTest::newRow("words") << "Verse of joy"
                               << ""
                               << "";
        QTest::newRow("tagline") << "Tagline"
                                 << ""
                                 << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void sectionNames()
    {
        QFETCH(QString, heading);
        QFETCH(QString, marker);
        QFETCH(QString, written);
        QCOMPARE(SongSelect::sectionMarker(heading), marker);
        // Only a marker that was found is mapped back to a heading.
        if (!marker.isEmpty())
            QCOMPARE(SongSelect::sectionHeading(marker), written);
    }

    void sectionHeadings_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("heading");
        // Markers that are not a known upper-case letter followed only by digits come back
        // unchanged: a lower-case code, an unknown letter and a trailing word all count.
        QTest::newRow("own name") << "Schluss"
                                  << "Schluss";
        QTest::newRow("lower case code") << "v1"
                                         << "v1";
        QTest::newRow("letter not known") << "X2"
                                          << "X2";
        QTest::newRow("letter and word") << "V1a"
                                         << "V1a";
    }
    void sectionHeadings()
    {
        QFETCH(QString, marker);
        QFETCH(QString, heading);
        QCOMPARE(SongSelect::sectionHeading(marker), heading);
    }

    void parseText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ExchangeSong>("expected");

        ExchangeSong plain;
        plain.title = QStringLiteral("Only Words");
        plain.lyrics = QStringList { " first line", " second line" };
        // Blank lines around the text are skipped and the first non-blank line is the title. Words
        // with no heading get no marker, only the leading blank.
        QTest::newRow("no headings, no footer")
            << QStringLiteral("\n\nOnly Words\n\nfirst line\nsecond line\n\n") << plain;

        ExchangeSong footerAuthors;
        footerAuthors.title = QStringLiteral("T");
        footerAuthors.author = QStringLiteral("Newton, John/Ann Lee/Bo Kim");
        footerAuthors.copyright = QStringLiteral("Public Domain; 1990 Other");
        footerAuthors.lyrics = QStringList { "[C]", " la" };
        QTest::newRow("footer first, two copyright lines") << QStringLiteral(
            "T\nChorus\nla\n\nNewton, John\nAnn Lee, Bo Kim\n(c) Public Domain\n"
            "Copyright \u00a9 1990 Other\nCCLI Song No. ") << footerAuthors;

        ExchangeSong headingAbove;
        headingAbove.title = QStringLiteral("T");
        headingAbove.ccliNumber = QStringLiteral("42");
        headingAbove.lyrics = QStringList { "[T]", " words" };
        // "CCLI Song #42" gives 42, and the terms-of-use line adds nothing to the song.
        QTest::newRow("footer right under the words")
            << QStringLiteral("T\nTag\nwords\nCCLI Song #42\nFor use solely with the SongSelect Terms")
            << headingAbove;
    }
    void parseText()
    {
        QFETCH(QString, text);
        QFETCH(ExchangeSong, expected);
        const Result<QList<ExchangeSong>> songs = SongSelect::parse(text, QStringLiteral("mem"));
        QVERIFY2(songs.ok(), qPrintable(songs.ok() ? QString() : songs.error().message));
        QCOMPARE(songs->size(), 1);
        compareExchangeSongs(songs->first(), expected);
    }

    void contentErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Every content error has code Invalid and names the file given as parse's second
        // argument.
        QTest::newRow("empty") << QString() << QStringLiteral("The file \"in.txt\" holds no song.");
        QTest::newRow("blank lines") << QStringLiteral(" \r\n\t\r\n")
                                     << QStringLiteral("The file \"in.txt\" holds no song.");
        QTest::newRow("import file without songs")
            << QStringLiteral("[File]\nType=SongSelect Import File\nVersion=3.0\n")
            << QStringLiteral("The file \"in.txt\" holds no song.");
        QTest::newRow("song without title")
            << QStringLiteral("[File]\n[S A1]\nTitle=One\n\n[S A2]\nAuthor=X\nWords=a")
            << QStringLiteral("The file \"in.txt\" has a song without a title (line 5).");
    }
    void contentErrors()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        const Result<QList<ExchangeSong>> songs = SongSelect::parse(text, QStringLiteral("in.txt"));
        QVERIFY(!songs.ok());
        QCOMPARE(songs.error().code, Error::Code::Invalid);
        QCOMPARE(songs.error().message, message);
    }

    // The written text, line by line.
    void formatText()
    {
        ExchangeSong song;
        song.title = QStringLiteral("Wide As The Sky");
        song.author = QStringLiteral("Hart, Mary Ellen/Tom Reyes");
        song.copyright = QStringLiteral("2015 Riverbend Songs");
        song.ccliNumber = QStringLiteral("1234567");
        song.key = QStringLiteral("G"); // not in the format
        song.lyrics = QStringList { " Before any section", "[V1]", ";sing softly", ".G      C",
            " Wide as the sky*", "[PAGE]", "[C]", " Oh how I lo*ve You", "", "[Schluss]", ".D", "no blank" };
        const QByteArray expected
            = "Wide As The Sky\r\n\r\nBefore any section\r\n\r\nVerse 1\r\nWide as the sky\r\n\r\n"
              "Chorus\r\nOh how I love You\r\n\r\nSchluss\r\nno blank\r\n\r\n"
              "CCLI Song # 1234567\r\nHart, Mary Ellen | Tom Reyes\r\n\xC2\xA9 2015 Riverbend "
              "Songs\r\n";
        QCOMPARE(SongSelect::format(song), expected);

        ExchangeSong bare;
        bare.title = QStringLiteral("Bare");
        QCOMPARE(SongSelect::format(bare), QByteArray("Bare\r\n\r\nCCLI Song # \r\n"));
    }

    // Every field the text form holds comes back.
    void roundTrip_data()
    {
        QTest::addColumn<ExchangeSong>("song");
        QTest::newRow("export file") << wideAsTheSky();

        // Covers a non-ASCII title, a single name in "Last, First" form and no CCLI number.
        ExchangeSong lastFirst;
        lastFirst.title = QStringLiteral("\u00c9glise \u266b");
        lastFirst.author = QStringLiteral("Newton, John");
        lastFirst.lyrics = QStringList { "[E]", " Amen" };
        QTest::newRow("one last-first name, no number") << lastFirst;

        ExchangeSong names;
        names.title = QStringLiteral("Names");
        names.author = QStringLiteral("Newton, John/Ann Lee/Lee, Bo");
        names.copyright = QStringLiteral("Public Domain");
        names.ccliNumber = QStringLiteral("1");
        // Mixes plain and "Last, First" names and puts words before the first section. The " "
        // line is replaced on the next line because it reads back empty.
        names.lyrics = QStringList { " loose words", "", "[B2]", " x", " ", "[I]", " y" };
        names.lyrics[4] = QString(); // a blank lyric line reads back as an empty line
        QTest::newRow("several names, words before the sections") << names;
    }
    void roundTrip()
    {
        QFETCH(ExchangeSong, song);
        // format gives bytes, which are decoded as UTF-8 before parsing.
        const Result<QList<ExchangeSong>> back
            = SongSelect::parse(QString::fromUtf8(SongSelect::format(song)), QStringLiteral("mem"));
        QVERIFY2(back.ok(), qPrintable(back.ok() ? QString() : back.error().message));
        QCOMPARE(back->size(), 1);
        compareExchangeSongs(back->first(), song);
    }

    void writeAndRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sky.txt"));
        // Writing an empty song list fails and creates no file.
        QVERIFY(!SongSelect::write(path, {}).ok());
        QVERIFY(!QFile::exists(path));
        const Status written = SongSelect::write(path, { wideAsTheSky() });
        QVERIFY2(written.ok(), qPrintable(written.message()));
        const Result<QList<ExchangeSong>> back = SongSelect::read(path);
        QVERIFY(back.ok());
        compareExchangeSongs(back->first(), wideAsTheSky());

        const Result<QList<ExchangeSong>> missing
            = SongSelect::read(dir.filePath(QStringLiteral("none.txt")));
        QVERIFY(!missing.ok());
        // A file that cannot be read reports code File, not Invalid as the content errors do.
        QCOMPARE(missing.error().code, Error::Code::File);
    }
};

QTEST_GUILESS_MAIN(TestSongSelect)
#include "tst_songselect.moc"
