/*
 * Qt Test cases for the OpenLyrics reader and writer, using the lyric line layout the tests share:
 * a line starting with '[' names a section, '.' holds chords, ';' holds a comment and a leading
 * blank marks a sung line. Files and in-memory XML are parsed into ExchangeSong values and
 * compared field by field and line by line. Error cases check messages that name the file and the
 * line. Bound cases feed nesting depth, attribute counts and sizes at and past the limits and time
 * the parser. Writing is checked by formatting a song, reading it back and, where xmllint is
 * installed, checking the written files.
 */
#include "core/exchange/openlyrics.h"
#include "support/exchangesongs.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringEncoder>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a song with every field set, with lyrics that mix sections, chord lines, comments, an
// empty line, non-ASCII letters and XML special characters, so that one round trip reaches each
// branch of the writer.
ExchangeSong fullSong()
{
    ExchangeSong song;
    song.title = "River of Grace";
    song.author = "Field, Anna/Baker, Tom";
    song.copyright = "2020 Meadow Songs";
    song.ccliNumber = "1234567";
    song.key = "D";
    song.tempo = "84";
    song.timeSignature = "6/8";
    song.theme = "Grace; Hope";
    song.roadmap = "V1,C,V2,C,Coda";
    // Notes keep a CRLF; readsVersion09 expects the same CRLF from its file, so line endings in
    // notes pass through unchanged.
    song.notes = "Play softly\r\nSongbook: Meadow Hymnal #48";
    song.lyrics = QStringList {
        "[V1]",
        ".D        G/B",
        " River of grace",
        ";quietly",
        "",
        ".     Em7        Asus4",
        " flow through me",
        "[C]",
        ".D  A",
        QStringLiteral(" Für immer & <ever>"),
        "[V2]",
        ".G  C",
        ";twice",
        " Second",
        "[Coda]",
        ".        C",
        " Hold me",
    };
    return song;
}

} // namespace

class TestOpenLyrics : public QObject
{
    Q_OBJECT

private slots:
    // The expected lyrics show the reader's layout: sections are parted by one empty line,
    // comments become ';' lines, and a lyric without chords gets no '.' line above it.
    void readsVersion09()
    {
        const auto songs = OpenLyrics::read(exchangeDataFile("openlyrics", "song09.xml"));
        QVERIFY2(songs.ok(), qPrintable(songs.ok() ? QString() : songs.error().message));
        QCOMPARE(songs->size(), 1);
        const ExchangeSong &song = songs->first();
        QCOMPARE(song.title, "River of Grace");
        // Several authors come back joined with '/' into the one author field.
        QCOMPARE(song.author, QStringLiteral("Field, Anna/Baker, Tom/Müller, Jörg"));
        QCOMPARE(song.copyright, "2020 Meadow Songs");
        QCOMPARE(song.ccliNumber, "1234567");
        QCOMPARE(song.key, "D");
        QCOMPARE(song.tempo, "84");
        QCOMPARE(song.timeSignature, "6/8");
        QCOMPARE(song.roadmap, "V1,C,V2,C,B");
        // Several themes come back joined with "; ".
        QCOMPARE(song.theme, "Grace; Gnade");
        QCOMPARE(song.notes, "Play softly\r\nSongbook: Meadow Hymnal #48");
        const QStringList lyrics {
            "[V1]",
            ".D        G/B",
            " River of grace",
            ".     Em7        Asus4",
            " flow through me",
            QStringLiteral(" Für immer"),
            ";quietly",
            "",
            "[C]",
            ";women",
            ".     D",
            " Sing out",
            ";men",
            ".     A",
            " Sing loud",
            "",
            "[V2]",
            ".D  A",
            " Second",
            "",
            "[B]",
            " Bridge",
        };
        QCOMPARE(song.lyrics, lyrics);
    }

    // Tempo text that is not a number is kept as it is.
    void readsVersion08()
    {
        const auto songs = OpenLyrics::read(exchangeDataFile("openlyrics", "song08.xml"));
        QVERIFY(songs.ok());
        const ExchangeSong &song = songs->first();
        QCOMPARE(song.title, "Old Song");
        QCOMPARE(song.author, "Single");
        QCOMPARE(song.tempo, "Moderate");
        // The second chord moves right to keep a blank after the first.
        QCOMPARE(song.lyrics, (QStringList { "[V1]", ".Am7 D/F#", " Hallelujah", " Amen" }));
    }

    // In the 0.7 layout each <line> becomes one lyric line, the whitespace between <line> elements
    // is dropped, verse "c" becomes section "[C]", and the text inside <tag> is kept while the tag
    // itself is dropped.
    void readsLineElements()
    {
        const QByteArray xml
            = "<song xmlns=\"http://openlyrics.info/namespace/2009/song\" version=\"0.7\">"
              "<properties><titles><title>Older</title></titles></properties><lyrics>"
              "<verse name=\"c\"><lines>\n  <line>One</line>\n  <line><chord name=\"G\"/>Two "
              "<tag name=\"b\">bold</tag></line>\n</lines></verse></lyrics></song>";
        // parse takes the bytes and a name, and the name is the one used in error messages.
        const auto songs = OpenLyrics::parse(xml, "older.xml");
        QVERIFY(songs.ok());
        QCOMPARE(songs->first().lyrics, (QStringList { "[C]", " One", ".G", " Two bold" }));
    }

    // Each row pairs a sample file with a fragment the error message must contain; the broken-file
    // row checks only the part naming the file and the line.
    void contentErrors_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("not well-formed") << "broken.xml"
                                         << "broken.xml, line 5: ";
        QTest::newRow("not a song") << "notasong.xml"
                                    << "notasong.xml, line 2: this is not an OpenLyrics song";
        QTest::newRow("missing") << "none.xml"
                                 << "Cannot open file";
    }
    void contentErrors()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        const auto songs = OpenLyrics::read(exchangeDataFile("openlyrics", file.toLatin1().constData()));
        QVERIFY(!songs.ok());
        QVERIFY2(songs.error().message.contains(message), qPrintable(songs.error().message));
    }

    // Markup past the bounds is refused at once, naming the line of the
    // element; at the bounds, and where only comments or quoted values hold
    // the characters, it is read.
    void markupBounds_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("message"); // empty: read
        // The wrapper already nests four levels (song, properties, titles, title), so 252 <b>
        // levels make 256 in all and 253 make 257.
        const auto nested = [](int levels) {
            return "<song xmlns=\"http://openlyrics.info/namespace/2009/song\" version=\"0.9\"><properties>"
                   "<titles><title>"
                + QByteArray("<b>").repeated(levels) + "T" + QByteArray("</b>").repeated(levels)
                + "</title></titles></properties></song>";
        };
        // Each value is "x=>", so '=' and '>' occur inside quotes, and the count must not stop at
        // them.
        const auto attributes = [](int count) {
            QByteArray xml = "<song>\n<properties><titles><title";
            for (int i = 0; i < count; ++i)
                xml += " a" + QByteArray::number(i) + "=\"x=>\"";
            return xml + ">T</title></titles></properties></song>";
        };
        QTest::newRow("256 levels") << nested(252) << QString();
        QTest::newRow("257 levels") << nested(253)
                                    << "x.xml, line 1: the elements are nested more than 256 deep.";
        QTest::newRow("60,000 levels")
            << nested(60000) << "x.xml, line 1: the elements are nested more than 256 deep.";
        QTest::newRow("64 attributes") << attributes(64) << QString();
        QTest::newRow("65 attributes")
            << attributes(65) << "x.xml, line 2: an element has more than 64 attributes.";
        // The 300 tags inside the comment, with two attributes each, must count neither as depth
        // nor as attributes.
        QTest::newRow("elements inside a comment")
            << "<song><!-- " + QByteArray("<b a='1' b='2'>").repeated(300)
                + " --><properties><titles><title>T"
                  "</title></titles></properties></song>"
            << QString();
        // 300 levels plus the four of the wrapper are past the limit; the same file is then sent
        // as UTF-16LE behind its byte order mark, so the depth check and the line count must work
        // after decoding too.
        const QByteArray deep = nested(300);
        QStringEncoder utf16(QStringEncoder::Utf16LE);
        QTest::newRow("UTF-16 too deep")
            << QByteArray("\xFF\xFE") + QByteArray(utf16(QString::fromLatin1(deep)))
            << "x.xml, line 1: the elements are nested more than 256 deep.";
    }
    // An empty message means the parse must succeed with the title "T"; otherwise the whole
    // message must match exactly.
    void markupBounds()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        const auto songs = OpenLyrics::parse(xml, "x.xml");
        if (message.isEmpty()) {
            QVERIFY2(songs.ok(), qPrintable(songs.message()));
            QCOMPARE(songs->first().title, QStringLiteral("T"));
        } else {
            QVERIFY(!songs.ok());
            QCOMPARE(songs.message(), message);
        }
    }

    // Inputs under the size limit take time in proportion to their size:
    // well under a second per megabyte.
    void largeInputsInLinearTime_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("read");
        const QByteArray head = "<song><lyrics><verse name=\"v1\"><lines>";
        const QByteArray tail = "</lines></verse></lyrics></song>";
        // 500,000 chords of 17 bytes each in one line must all be read; the test below counts them
        // back as 'C' letters.
        QTest::newRow("500,000 chords in a line")
            << head + QByteArray("<chord name=\"C\"/>").repeated(500000) + tail << true;
        // 200,000 attributes are far past the limit of 64, so this row must be refused, and
        // refused quickly.
        QByteArray many = "<song><properties><titles><title";
        for (int i = 0; i < 200000; ++i)
            many += " a" + QByteArray::number(i) + "=\"\"";
        QTest::newRow("200,000 attributes") << many + ">T</title></titles></properties></song>" << false;
        // 60,000 levels with no song element are refused too.
        QTest::newRow("60,000 levels")
            << QByteArray("<b>").repeated(60000) + QByteArray("</b>").repeated(60000) << false;
    }
    void largeInputsInLinearTime()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, read);
        QElapsedTimer timer;
        timer.start();
        const auto songs = OpenLyrics::parse(xml, "x.xml");
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(songs.ok(), read);
        if (read)
            QCOMPARE(songs->first().lyrics.join(QLatin1Char(' ')).count(QLatin1Char('C')), 500000);
        // The budget is one second per whole mebibyte and never less than one second: the chord
        // row holds about 8,500,000 bytes, 8,500,000 >> 20 is 8, so it gets 8000 ms.
        QVERIFY2(elapsed < 1000 * std::max<qint64>(1, xml.size() >> 20),
            qPrintable(QStringLiteral("%1 ms for %2 bytes").arg(elapsed).arg(xml.size())));
    }

    void roundTrip()
    {
        // A fixed UTC time makes the written modifiedDate known, so it can be matched exactly.
        const QByteArray xml
            = OpenLyrics::format(fullSong(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
        const auto back = OpenLyrics::parse(xml, "memory");
        QVERIFY(back.ok());
        ExchangeSong expected = fullSong();
        // Sections are parted by one empty line.
        for (const char *marker : { "[C]", "[V2]", "[Coda]" })
            expected.lyrics.insert(expected.lyrics.indexOf(marker), QString());
        QCOMPARE(back->first().lyrics, expected.lyrics);
        // Comparing the whole song checks that every other field survives the trip as well.
        QCOMPARE(back->first(), expected);

        QVERIFY(xml.contains("<song xmlns=\"http://openlyrics.info/namespace/2009/song\" version=\"0.9\" "
                             "createdIn=\"Cantora "));
        QVERIFY(xml.contains("modifiedDate=\"2026-01-02T03:04:05Z\""));
        // The numeric tempo is written with type "bpm"; sectionWithoutVerseName shows 300 written
        // with type "text".
        QVERIFY(xml.contains("<tempo type=\"bpm\">84</tempo>"));
        // Section names go through verseNameFor: V1 becomes v1, C becomes c and Coda stays Coda.
        QVERIFY(xml.contains("<verseOrder>v1 c v2 c Coda</verseOrder>"));
        // Chord columns match lyric columns because '.' and ' ' each take one column: in ".D  A"
        // over " Für immer", D at column 1 sits over 'F' and A at column 4 over the blank after
        // "Für".
        QVERIFY(xml.contains(
            "<lines><chord name=\"D\"/>Für<chord name=\"A\"/> immer &amp; &lt;ever&gt;</lines>"));
        // Here the chord line has a comment below it rather than a lyric, so it is written on its
        // own, with blanks keeping C three columns after G, and then a break.
        QVERIFY(xml.contains("<lines><chord name=\"G\"/>   <chord "
                             "name=\"C\"/><br/><comment>twice</comment><br/>Second</lines>"));
    }

    void writesFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("song.xml");
        ExchangeSong song;
        song.title = "Words Only";
        // The lyrics hold no section marker.
        song.lyrics = { " One line" };
        QVERIFY(OpenLyrics::write(path, song).ok());
        const auto back = OpenLyrics::read(path);
        QVERIFY(back.ok());
        // A song without sections is written as one verse.
        QCOMPARE(back->first().lyrics, (QStringList { "[V1]", " One line" }));

        // The check with xmllint runs only where the tool is found; --noout prints nothing and
        // reports problems in the exit code and on stderr.
        const QString xmllint = QStandardPaths::findExecutable("xmllint");
        if (xmllint.isEmpty())
            QSKIP("xmllint is not installed");
        QTemporaryDir full;
        QVERIFY(OpenLyrics::write(full.filePath("full.xml"), fullSong()).ok());
        QProcess process;
        process.start(xmllint, { "--noout", path, full.filePath("full.xml") });
        // The wait is capped at 30 seconds.
        QVERIFY(process.waitForFinished(30000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    }

    void sectionWithoutVerseName()
    {
        ExchangeSong song;
        song.title = "Names";
        // "End 2" has no verse name, so the writer gives it the name "o1", and both places where
        // it occurs in the roadmap use that same name.
        song.roadmap = "End 2,V1,End 2";
        song.tempo = "300";
        song.lyrics = { "[End 2]", " Last", "[V1]", " First" };
        const QByteArray xml = OpenLyrics::format(song);
        QVERIFY(xml.contains("<verseOrder>o1 v1 o1</verseOrder>"));
        QVERIFY(xml.contains("<verse name=\"o1\">"));
        QVERIFY(xml.contains("<tempo type=\"text\">300</tempo>"));
        // An xs:dateTime with its offset, as the format asks.
        static const QRegularExpression date(
            "modifiedDate=\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)\"");
        QVERIFY2(date.match(QString::fromUtf8(xml)).hasMatch(), xml.constData());
    }

    // An empty result means the section has no verse name; sectionWithoutVerseName shows the
    // writer then giving it an "o" name.
    void verseNames_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("verse");
        QTest::newRow("V1") << "V1"
                            << "v1";
        QTest::newRow("C") << "C"
                           << "c";
        QTest::newRow("C2a") << "C2a"
                             << "c2a";
        QTest::newRow("Chorus") << "Chorus"
                                << "c";
        QTest::newRow("Verse 3") << "Verse 3"
                                 << "v3";
        QTest::newRow("Coda") << "Coda"
                              << "Coda";
        QTest::newRow("two words") << "End 2"
                                   << "";
    }
    void verseNames()
    {
        QFETCH(QString, section);
        QFETCH(QString, verse);
        QCOMPARE(OpenLyrics::verseNameFor(section), verse);
    }
};

// Runs the slots with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestOpenLyrics)
#include "tst_openlyrics.moc"
