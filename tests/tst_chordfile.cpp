/*
 * Tests the chord file exchange code with Qt Test: decoding raw bytes to text, deciding which
 * lines are chord lines, parsing headers and song text into a ChordFileSong, formatting a song as
 * bytes, a write-then-read round trip, a size-capped read, and file error reporting. Each
 * data-driven slot named with a _data suffix fills the rows that the slot of the same name fetches
 * and checks. Fixture files are found through exchangeFile under the shared test data directory.
 */
#include "core/exchange/chordfile.h"
#include "core/exchange/textencoding.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the path of a fixture under the exchange subfolder of testDataDir, so fixtures resolve
// the same way wherever the test runs from.
QString exchangeFile(const char *name)
{
    return testDataDir() + QStringLiteral("/exchange/") + QString::fromLatin1(name);
}

} // namespace

class TestChordFile : public QObject
{
    Q_OBJECT

private slots:
    void decodeText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("abc") << QStringLiteral("abc");
        QTest::newRow("utf-8") << QByteArray("\xC2\xA9 caf\xC3\xA9") << QStringLiteral("\u00A9 caf\u00E9");
        QTest::newRow("bom dropped") << QByteArray("\xEF\xBB\xBFG") << QStringLiteral("G");
        // The BOM is removed even though the byte after it is not valid UTF-8, so that remaining
        // byte is decoded as Windows-1252 (0xE9 gives é).
        QTest::newRow("bom dropped before 1252")
            << QByteArray("\xEF\xBB\xBF\xE9") << QStringLiteral("\u00E9");
        QTest::newRow("1252 copyright") << QByteArray("\xA9 2001") << QStringLiteral("\u00A9 2001");
        // Defined Windows-1252 positions map to their letters and quotes (0x80 gives the euro
        // sign, 0x9F gives Ÿ), while the undefined positions 0x81 and 0x9D come through as the
        // same code points.
        QTest::newRow("1252 table") << QByteArray("\x80\x81\x8A\x91\x92\x9D\x9F\xFF")
                                    << QStringLiteral("\u20AC\u0081\u0160\u2018\u2019\u009D\u0178\u00FF");
        // A UTF-8 lead byte cut off at the end is not dropped; 0xC3 is read as Windows-1252 Ã.
        QTest::newRow("cut utf-8 sequence") << QByteArray("ab\xC3") << QStringLiteral("ab\u00C3");
        // The explicit length of 3 keeps the NUL byte in the array, and the decoder must keep it
        // in the string rather than stop there.
        QTest::newRow("nul kept") << QByteArray("a\0b", 3)
                                  << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    }
    void decodeText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(::decodeText(bytes), text);
    }

    void chordLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("chords");
        // Accepted forms: a root letter with optional sharp or flat, suffixes such as maj7, sus4,
        // m7 or 9, a slash bass, dash-joined chords, and surrounding blanks and tabs.
        const char *const chordLines[]
            = { "Cmaj7", "Dsus4", "Am7", "F#m", "Bb/D", "G/B", "Em-C", " \tG   D  ", "A9 M" };
        for (const char *line : chordLines)
            QTest::newRow(line) << QString::fromLatin1(line) << true;
        // Rejected: suffixes add9, dim, (9), + and 0, the letter H, a lowercase word, empty or
        // blank-only lines, a trailing period and a trailing no-break space.
        const char *const lyricLines[]
            = { "Cadd9", "Bdim", "C(9)", "E7+", "A0", "H", "Gm i", "", "   ", "G.", "C\u00a0" };
        for (const char *line : lyricLines)
            QTest::newRow(line) << QString::fromUtf8(line) << false;
    }
    void chordLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, chords);
        QCOMPARE(ChordFile::isChordLine(line), chords);
    }

    // Windows-1252 file with all three header kinds, a copyright sign and a
    // header line that comes late.
    void readWindows1252()
    {
        const Result<ChordFileSong> song = ChordFile::read(exchangeFile("morning-1252.crd"));
        QVERIFY2(song.ok(), qPrintable(song.message()));
        QCOMPARE(song->title, QStringLiteral("Morning Song"));
        QCOMPARE(song->author, QStringLiteral("Smith, John"));
        QCOMPARE(song->copyright, QStringLiteral(" Hymn House")); // the later header wins, blank kept
        // Read lines carry a mark in front: a chord line gets a period, any other non-empty line a
        // blank, and empty lines stay empty; Cadd9 and E7+ A0 fail isChordLine, so they are marked
        // as text.
        const QStringList lines
            = { QString(), QStringLiteral(".G       C    G"), QStringLiteral(" Morning has come again"),
                  QStringLiteral(".  Am7  D/F#  Em-C  "), QStringLiteral(" It\u2019s a new day"),
                  QStringLiteral(" Cadd9"), QStringLiteral(" E7+ A0"), QString() };
        QCOMPARE(song->lines, lines);
    }

    // No header: the first non-empty line names the song and stays in the text
    // unmarked; a copyright sign line after it is the copyright.
    void readWithoutHeader()
    {
        const Result<ChordFileSong> song = ChordFile::read(exchangeFile("noheader-utf8.crd"));
        QVERIFY2(song.ok(), qPrintable(song.message()));
        QCOMPARE(song->title, QStringLiteral("First Light \u00E9t\u00E9"));
        QCOMPARE(song->author, QString());
        QCOMPARE(song->copyright, QStringLiteral(" is a lyric here"));
        // The title line keeps its place in the text without a mark, while the lines after it are
        // marked.
        const QStringList lines = { QString(), QStringLiteral("First Light \u00E9t\u00E9"),
            QStringLiteral(".G  D"), QStringLiteral(".Bb/D  F#m"), QStringLiteral(" words") };
        QCOMPARE(song->lines, lines);
    }

    void parseEdgeCases()
    {
        // A copyright sign before the title is known makes the title.
        ChordFileSong song = ChordFile::parse(u"\u00A9 2001 X\r\nG");
        QCOMPARE(song.title, QStringLiteral("\u00A9 2001 X"));
        QCOMPARE(song.copyright, QString());
        // Header values keep everything after the colon; headers compare with case.
        song = ChordFile::parse(u"Title: Hymn\r\ntitle:low\r\nAuthor:\r\nCopyright:");
        QCOMPARE(song.title, QStringLiteral(" Hymn"));
        // The lowercase title:low is not a header, so it becomes a text line with a blank in
        // front; the empty Author header leaves author empty.
        QCOMPARE(song.lines, QStringList { QStringLiteral(" title:low") });
        QCOMPARE(song.author, QString());
        // An empty title header leaves the next line to name the song.
        song = ChordFile::parse(u"Title:\r\nGrace");
        QCOMPARE(song.title, QStringLiteral("Grace"));
        QCOMPARE(song.lines, QStringList { QStringLiteral("Grace") });
    }

    void writeFormat()
    {
        const ChordFileSong song { QStringLiteral("Caf\u00E9"), QStringLiteral("Smith, John"),
            QStringLiteral("\u00A9 Dawn"), { QStringLiteral(".G  C"), QStringLiteral(" Words"), QString() } };
        // Headers are written with no blank after the colon, text is encoded as UTF-8, every line
        // including the final empty one ends in CRLF, and song lines are written without change.
        QCOMPARE(ChordFile::format(song),
            QByteArray("Title:Caf\xC3\xA9\r\nAuthor:Smith, John\r\nCopyright:\xC2\xA9 Dawn\r\n.G  C\r\n "
                       "Words\r\n\r\n"));
    }

    // Export then import: header values come back; the stored notation gains
    // one blank in front of every non-empty line, chord lines included.
    void roundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("song.crd"));
        const ChordFileSong song { QStringLiteral("Hymn \u00E9"), QStringLiteral("Doe, Jane/Smith"),
            QStringLiteral("2001 X"),
            { QStringLiteral(".G     D/F#"), QStringLiteral(" Glory be"), QString(),
                QStringLiteral("[Chorus]") } };
        QVERIFY(ChordFile::write(path, song).ok());
        const Result<ChordFileSong> back = ChordFile::read(path);
        QVERIFY(back.ok());
        QCOMPARE(back->title, song.title);
        QCOMPARE(back->author, song.author);
        QCOMPARE(back->copyright, song.copyright);
        // The period in .G is not read back as a chord mark, because the whole line gains a
        // leading blank like any other non-empty line.
        const QStringList lines = { QStringLiteral(" .G     D/F#"), QStringLiteral("  Glory be"), QString(),
            QStringLiteral(" [Chorus]") };
        QCOMPARE(back->lines, lines);
    }

    // An input without end (a device, a pipe) is refused at the limit
    // rather than read until memory runs out; a regular file is measured
    // before it is read.
    void readAllLimited_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("size"); // of a regular file made first; -1 for none
        QTest::addColumn<bool>("fits");
        // /dev/zero never reaches an end, so only the byte limit can stop the read.
        QTest::newRow("device without end") << "/dev/zero" << qint64(-1) << false;
        // Exactly 1000 bytes against a limit of 1000 fits, while 1001 bytes is refused.
        QTest::newRow("file at the limit") << "file" << qint64(1000) << true;
        QTest::newRow("file one byte over") << "file" << qint64(1001) << false;
    }
    void readAllLimited()
    {
        QFETCH(QString, path);
        QFETCH(qint64, size);
        QFETCH(bool, fits);
        QTemporaryDir dir;
        if (size >= 0) {
            // For these rows the path column holds a bare file name, which is turned into a path
            // inside the temporary folder.
            path = dir.filePath(path);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // f is closed by its destructor at the end of this block, which flushes the bytes
            // before the file is opened again for reading.
            f.write(QByteArray(size, 'x'));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Result<QByteArray> bytes = ::readAllLimited(file, path, 1000);
        QCOMPARE(bytes.ok(), fits);
        if (fits)
            QCOMPARE(bytes->size(), size);
        else
            QCOMPARE(bytes.message(),
                QStringLiteral("The file \"%1\" is larger than 1000 bytes and cannot be read.").arg(path));
    }

    void fileErrors()
    {
        QTemporaryDir dir;
        const Result<ChordFileSong> missing = ChordFile::read(dir.filePath(QStringLiteral("missing.crd")));
        QVERIFY(!missing.ok());
        // A missing file is reported with the File error code, and the message names the file.
        QCOMPARE(missing.error().code, Error::Code::File);
        QVERIFY(missing.message().contains(QStringLiteral("missing.crd")));

        // Writing into folders that do not exist fails with the File code instead of succeeding.
        const Status refused
            = ChordFile::write(dir.filePath(QStringLiteral("no/such/folder/song.crd")), ChordFileSong {});
        QVERIFY(!refused.ok());
        QCOMPARE(refused.error().code, Error::Code::File);
    }
};

// Runs the slots without creating a GUI application; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestChordFile)
#include "tst_chordfile.moc"
