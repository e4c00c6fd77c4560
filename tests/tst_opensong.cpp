/*
 * Qt Test cases for the OpenSong reader and writer. Sample files in UTF-8 and Windows-1252 are
 * read into ExchangeSong values, and lyricsFromOpenSong is fed small texts to show how verse
 * digits, '|' breaks and chord columns turn into the app's lyric lines: '[' sections, '.' chords,
 * ';' comments and lyrics that start with a blank. Malformed, foreign or empty input must fail
 * with code Invalid and a message that names the file and the line, while a missing file fails
 * with code File. Recognition, UTF-16 input, escaping, and writing followed by reading back are
 * checked, with xmllint as an outside check when it is installed.
 */
#include "core/exchange/opensong.h"
#include "core/songs/notation.h"
#include "support/exchangesongs.h"
#include "support/testsupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The expected content of the Morning_Light sample file; roundTrip and writeAndRead reuse it as
// input.
ExchangeSong morningLight()
{
    ExchangeSong song;
    song.title = QStringLiteral("Morning Light");
    song.author = QStringLiteral("Anna Berg/Lind, Erik");
    song.copyright = QStringLiteral("2019 Brightwater Music");
    song.ccliNumber = QStringLiteral("7654321");
    song.key = QStringLiteral("G");
    song.tempo = QStringLiteral("Medium");
    song.timeSignature = QStringLiteral("4/4");
    song.theme = QStringLiteral("Morning; Praise");
    song.roadmap = QStringLiteral("V1,C,V2,C,B");
    const QString chords1 = QStringLiteral(".G          C/G      G");
    const QString chords2 = QStringLiteral(".Em    Am7  D                G");
    const QString sing = QStringLiteral(" Sing to the Lord of the day");
    // V2 reuses V1's chord lines and last line, matching the sample's verses kept under one marker
    // with shared chord lines; the ".D" after the chorus has no lyric below it.
    song.lyrics = QStringList { QStringLiteral("[V1]"), QStringLiteral(";Gently"), chords1,
        QStringLiteral(" Morning has broken, light on the water"), chords2, sing, QStringLiteral("[V2]"),
        chords1, QStringLiteral(" Gr\u00fc\u00dfe den Morgen, Licht \u00fcberm Wasser"), chords2, sing,
        QStringLiteral("[C]"), QStringLiteral(".C   D    Em"), QStringLiteral(" Hal-le-lu-jah"),
        QStringLiteral(".     G          Am7"), QStringLiteral(" Over the fields and the hills"),
        QStringLiteral(".D"), QStringLiteral("[B]"), QStringLiteral(".G   Dsus4 D"),
        QStringLiteral(" Wake my soul") };
    return song;
}

// Ten levels of entities, each ten of the one below: 10^10 characters.
QByteArray entityBomb()
{
    QByteArray xml("<?xml version=\"1.0\"?>\n<!DOCTYPE song [\n<!ENTITY e0 \"ha\">\n");
    // Each entity e(n) is ten references to e(n-1), so e10 stands for ten to the tenth copies of
    // e0.
    for (int level = 1; level <= 10; ++level) {
        const QByteArray below = "&e" + QByteArray::number(level - 1) + ';';
        xml += "<!ENTITY e" + QByteArray::number(level) + " \"" + below.repeated(10) + "\">\n";
    }
    return xml + "]>\n<song><title>&e10;</title></song>";
}

} // namespace

class TestOpenSong : public QObject
{
    Q_OBJECT

private slots:
    void readFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<ExchangeSong>("expected");

        // Verses under one marker, a comment, chords past the line's end,
        // a break between words, a line of only breaks, unknown elements.
        QTest::newRow("utf-8, verses and breaks")
            << exchangeDataFile("opensong", "Morning_Light") << morningLight();

        // Windows-1252 without a declaration, the older <timesig>, lines
        // without their leading blank, a break inside a word.
        ExchangeSong still;
        still.title = QStringLiteral("Stille W\u00e4sser");
        still.author = QStringLiteral("Unknown");
        still.timeSignature = QStringLiteral("3/4");
        still.theme = QStringLiteral("Peace; Rest");
        still.lyrics = QStringList { QStringLiteral(".D        A"),
            QStringLiteral(" Still waters, s\u00fc\u00dfe Ruh"), QStringLiteral(".    D"),
            QStringLiteral(" Rest my soul") };
        // Besides the encoding, this file covers the older <timesig> element and lines that lack
        // their leading blank.
        QTest::newRow("windows-1252, timesig") << exchangeDataFile("opensong", "Stille_Waesser") << still;
    }
    void readFiles()
    {
        QFETCH(QString, path);
        QFETCH(ExchangeSong, expected);
        const Result<QList<ExchangeSong>> songs = OpenSong::read(path);
        QVERIFY2(songs.ok(), qPrintable(songs.ok() ? QString() : songs.error().message));
        QCOMPARE(songs->size(), 1);
        compareExchangeSongs(songs->first(), expected);
    }

    void lyrics_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // A leading digit picks the verse: "1One" goes to V1 as " One", "2 Two" to V2 as "  Two",
        // and the chord line and " Both" are copied into every verse.
        QTest::newRow("verses before any marker")
            << QStringLiteral(".C  F\n1One\n2 Two\n Both")
            << QStringList { "[V1]", ".C  F", " One", " Both", "[V2]", ".C  F", "  Two", " Both" };
        // Under [C], the verse digits make C1 and C2 in numeric order, so "1a" comes first though
        // it is written after "2b", and the empty line is kept in each.
        QTest::newRow("verses of a chorus, empty line kept") << QStringLiteral(
            "[C]\n2b\n1a\n\n[B]\n x") << QStringList { "[C1]", " a", "", "[C2]", " b", "", "[B]", " x" };
        // A '|' with no blanks around it becomes one blank, so "ab|cd" reads "ab cd".
        QTest::newRow("break with no blanks around")
            << QStringLiteral(".G   D\n ab|cd") << QStringList { ".G   D", " ab cd" };
        // Removing "|| " moves 'g' from column 4 to column 1, and G follows it.
        QTest::newRow("breaks at the start, chord moves left")
            << QStringLiteral(".   G\n || go") << QStringList { ".G", " go" };
        // The breaks would bring C to column 3, right after "Am", so it stops at column 4 to keep
        // one blank between them.
        QTest::newRow("chords keep a blank between them")
            << QStringLiteral(".Am  C\n a ||| b") << QStringList { ".Am C", " a b" };
        // E lies past the end of " a | b"; removing the bar and one blank shortens the line by
        // two, so E moves from column 10 to column 8.
        QTest::newRow("chord past the end moves with the line")
            << QStringLiteral(".         E\n a | b") << QStringList { ".       E", " a b" };
        // 60 chords three columns apart over 180 letters; the break in
        // front moves all but the first one column left.
        QString manyChords = QStringLiteral(".");
        QString movedChords = QStringLiteral(".C");
        // Chords in manyChords sit at columns 1, 4, 7 and so on; movedChords puts the first at 1
        // and the rest at 3, 6, 9 and so on, and trimmed() drops the trailing blank.
        for (int i = 0; i < 60; ++i) {
            manyChords += QStringLiteral("C  ");
            if (i > 0)
                movedChords += QStringLiteral(" C ");
        }
        QTest::newRow("long chord line")
            << QStringLiteral("%1\n |%2").arg(manyChords, QString(180, QLatin1Char('x')))
            << QStringList { movedChords.trimmed(), QStringLiteral(" ") + QString(180, QLatin1Char('x')) };
        // The break is in the second lyric line, so the chord line above " one" stays as it is.
        QTest::newRow("a lyric line below another keeps its chords") << QStringLiteral(
            ".C    G\n one\n two | three") << QStringList { ".C    G", " one", " two three" };
        QTest::newRow("empty lines around dropped")
            << QStringLiteral("\n\n[V1]\n a\n\n") << QStringList { "[V1]", " a" };
        // A marker without its closing bracket is read as a lyric, so it gets a leading blank.
        QTest::newRow("unclosed marker is a lyric line")
            << QStringLiteral("[V1\n a") << QStringList { " [V1", " a" };
    }
    void lyrics()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(OpenSong::lyricsFromOpenSong(text), lines);
    }

    void contentErrors_data()
    {
        // Each row holds the bytes and the start of the message; rows ending at "): " or "(line "
        // leave the rest of the message unchecked.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // A <song> root in the OpenLyrics namespace is refused, and the message names that
        // namespace.
        QTest::newRow("openlyrics root")
            << QByteArray(
                   "<?xml version=\"1.0\"?>\n<song xmlns=\"http://openlyrics.info/namespace/2009/song\"/>")
            << QStringLiteral(
                   "The file \"in.xml\" is not an OpenSong song (line 2): its <song> belongs to the "
                   "namespace \"http://openlyrics.info/namespace/2009/song\".");
        QTest::newRow("other root") << QByteArray("<set><song/></set>")
                                    << QStringLiteral(
                                           "The file \"in.xml\" is not an OpenSong song (line 1): its root "
                                           "element is <set>, not <song>.");
        QTest::newRow("not closed") << QByteArray("<song>\n<title>A</title>\n<lyrics> a\n")
                                    << QStringLiteral(
                                           "The file \"in.xml\" is not an OpenSong song (line 4): ");
        QTest::newRow("mismatched tag late")
            << QByteArray("<song>\n<title>A</title>\n<lyrics> a</title>\n</song>")
            << QStringLiteral("The file \"in.xml\" is not an OpenSong song (line 3): ");
        // Entities that would grow to gigabytes are refused, not expanded.
        QTest::newRow("entity bomb") << entityBomb()
                                     << QStringLiteral("The file \"in.xml\" is not an OpenSong song (line ");
        // Empty input still gets the same start of the message.
        QTest::newRow("empty") << QByteArray()
                               << QStringLiteral("The file \"in.xml\" is not an OpenSong song (line ");
        QTest::newRow("plain text") << QByteArray("Amazing grace\n how sweet")
                                    << QStringLiteral(
                                           "The file \"in.xml\" is not an OpenSong song (line 1): ");
    }
    void contentErrors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const Result<QList<ExchangeSong>> songs = OpenSong::parse(bytes, QStringLiteral("in.xml"));
        QVERIFY(!songs.ok());
        // All these content failures carry code Invalid; readMissing shows a missing file carrying
        // code File.
        QCOMPARE(songs.error().code, Error::Code::Invalid);
        QVERIFY2(songs.error().message.startsWith(message), qPrintable(songs.error().message));
    }

    void recognizes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("openSong");
        // An XML declaration and a comment before the root do not stop recognition.
        QTest::newRow("opensong") << QByteArray("<?xml version=\"1.0\"?><!-- c --><song><title/></song>")
                                  << true;
        // A document cut short is still recognized, so recognition does not need the whole
        // document.
        QTest::newRow("truncated opensong") << QByteArray("<song><title>A") << true;
        // A <song> in the OpenLyrics namespace is not taken as OpenSong.
        QTest::newRow("openlyrics") << QByteArray(
            "<song xmlns=\"http://openlyrics.info/namespace/2009/song\" version=\"0.9\"/>")
                                    << false;
        QTest::newRow("chord file") << QByteArray("Title: A\n[C]word") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void recognizes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, openSong);
        QCOMPARE(OpenSong::recognizes(bytes), openSong);
    }

    void utf16File()
    {
        const QString xml
            = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><song><title>\u00c5 \u4e16</title>"
                             "<lyrics> x</lyrics></song>");
        // The byte order mark comes first, followed by the string's UTF-16 code units, two bytes
        // each, which is why xml.size() * 2 bytes are appended.
        QByteArray bytes("\xFF\xFE");
        bytes.append(reinterpret_cast<const char *>(xml.utf16()), xml.size() * 2);
        const Result<QList<ExchangeSong>> songs = OpenSong::parse(bytes, QStringLiteral("u16"));
        QVERIFY2(songs.ok(), qPrintable(songs.ok() ? QString() : songs.error().message));
        // Characters beyond Latin-1 must survive the decoding.
        QCOMPARE(songs->first().title, QStringLiteral("\u00c5 \u4e16"));
        QCOMPARE(songs->first().lyrics, QStringList { " x" });
    }

    // Every field the format holds and every chord's column come back.
    void roundTrip()
    {
        ExchangeSong song = morningLight();
        // The title holds &, <, > and quotes, which the writer has to escape.
        song.title = QStringLiteral("Fish & Chips <live> \"encore\"");
        song.author = QStringLiteral("Smith, John/Jane Doe/\u00c9mile Zola");
        // Adds a [PAGE] marker, another section, a chord line, a lyric with markup characters, an
        // empty line and a comment with a non-ASCII symbol.
        song.lyrics.append(QStringLiteral("[PAGE]"));
        song.lyrics.append(QStringLiteral("[Ending]"));
        song.lyrics.append(QStringLiteral(".     A7sus4/E"));
        song.lyrics.append(QStringLiteral(" 3 times <& more>"));
        song.lyrics.append(QString());
        song.lyrics.append(QStringLiteral("; \u266b hum"));
        const QByteArray bytes = OpenSong::format(song);
        const Result<QList<ExchangeSong>> back = OpenSong::parse(bytes, QStringLiteral("mem"));
        QVERIFY2(back.ok(), qPrintable(back.ok() ? QString() : back.error().message));
        QCOMPARE(back->size(), 1);
        compareExchangeSongs(back->first(), song);
        // Each line is compared again through placeChords, so chord columns are checked as well as
        // the text.
        for (int i = 0; i < song.lyrics.size(); ++i)
            QCOMPARE(placeChords(back->first().lyrics[i]), placeChords(song.lyrics[i]));
    }

    void formatText()
    {
        ExchangeSong song;
        // The BEL control character is dropped from the written title.
        song.title = QStringLiteral("Bell\u0007 Song");
        song.author = QStringLiteral("Smith, John/Doe, Jane");
        // Stray blanks and empty entries are dropped from the roadmap, which is written with
        // blanks between the names and read back with commas.
        song.roadmap = QStringLiteral(" V1, C ,,V2 ");
        // '*' is written as a blank, and lines without a leading blank get one; " 1 numbered" can
        // then no longer be taken as verse 1, as a leading digit would be.
        song.lyrics = QStringList { "[V1]", ".G    C", " Ring*ing out", "no blank", ".D", "1 numbered" };
        const QString xml = QString::fromUtf8(OpenSong::format(song));
        QVERIFY2(xml.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<song>\n")),
            qPrintable(xml));
        QVERIFY2(xml.contains(QStringLiteral("<title>Bell Song</title>")), qPrintable(xml));
        // The '/' between authors is written as " & " and read back as '/'.
        QVERIFY2(
            xml.contains(QStringLiteral("<author>Smith, John &amp; Doe, Jane</author>")), qPrintable(xml));
        QVERIFY2(xml.contains(QStringLiteral("<presentation>V1 C V2</presentation>")), qPrintable(xml));
        // An empty time signature is still written, as an empty element.
        QVERIFY2(xml.contains(QStringLiteral("<time_sig></time_sig>")), qPrintable(xml));
        QVERIFY2(xml.contains(QStringLiteral(
                     "<lyrics>[V1]\n.G    C\n Ring ing out\n no blank\n.D\n 1 numbered</lyrics>")),
            qPrintable(xml));
        const Result<QList<ExchangeSong>> back = OpenSong::parse(xml.toUtf8(), QStringLiteral("mem"));
        QVERIFY(back.ok());
        QCOMPARE(back->first().roadmap, QStringLiteral("V1,C,V2"));
        QCOMPARE(back->first().author, QStringLiteral("Smith, John/Doe, Jane"));
    }

    void writeAndRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Morning Light"));
        // Writing an empty list fails, and no file is created.
        QVERIFY(!OpenSong::write(path, {}).ok());
        QVERIFY(!QFile::exists(path));
        // The second song is empty; only the first one is compared after reading back.
        const Status written = OpenSong::write(path, { morningLight(), ExchangeSong() });
        QVERIFY2(written.ok(), qPrintable(written.message()));
        const Result<QList<ExchangeSong>> back = OpenSong::read(path);
        QVERIFY(back.ok());
        compareExchangeSongs(back->first(), morningLight());

        // An independent XML reader finds the file well-formed.
        const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
        if (xmllint.isEmpty())
            QSKIP("xmllint is not installed");
        QProcess lint;
        lint.start(xmllint, { QStringLiteral("--noout"), path });
        QVERIFY(lint.waitForFinished(30000));
        QCOMPARE(lint.exitCode(), 0);
    }

    void readMissing()
    {
        const Result<QList<ExchangeSong>> songs
            = OpenSong::read(exchangeDataFile("opensong", "no such song"));
        QVERIFY(!songs.ok());
        // A missing file fails with code File, and the message names the path.
        QCOMPARE(songs.error().code, Error::Code::File);
        QVERIFY(songs.error().message.contains(QStringLiteral("no such song")));
    }
};

QTEST_GUILESS_MAIN(TestOpenSong)
#include "tst_opensong.moc"
