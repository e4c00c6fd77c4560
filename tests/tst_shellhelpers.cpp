/*
 * Checks the small shell helpers and the formatted logger against fixed inputs, mostly through Qt
 * data-driven tests where each _data slot fills a table of rows that the slot of the same name
 * then runs once per row. The expected values pin the edge behaviour: which version pieces count,
 * how empty and trailing pieces split, how padding and path trimming treat short or bare input,
 * and how printf-style placeholders take their arguments.
 */
#include "core/shell/helpers.h"
#include "core/shell/log.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// Registered so VersionBytes can be a QTest column and pass through QFETCH.
Q_DECLARE_METATYPE(VersionBytes)

class TestShellHelpers : public QObject
{
    Q_OBJECT

private slots:
    void parseVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<VersionBytes>("expected");
        QTest::newRow("four parts") << u"4.6.2.1"_s << VersionBytes { 4, 6, 2, 1 };
        // The rows show that each of the first three parts is taken only when a dot follows it,
        // and the fourth is the whole rest after the third dot, so "4.6" yields just 4 and "4.6.2"
        // yields 4 and 6.
        QTest::newRow("two parts take only the first") << u"4.6"_s << VersionBytes { 4, 0, 0, 0 };
        QTest::newRow("one part takes nothing") << u"4"_s << VersionBytes { 0, 0, 0, 0 };
        QTest::newRow("three parts") << u"4.6.2"_s << VersionBytes { 4, 6, 0, 0 };
        QTest::newRow("empty") << QString() << VersionBytes { 0, 0, 0, 0 };
        // The rest after the third dot is "1.5", which is not a plain number, so the fourth part
        // is 0 while the first three stay.
        QTest::newRow("rest after third dot") << u"4.6.2.1.5"_s << VersionBytes { 4, 6, 2, 0 };
        // A piece that is not a number becomes 0 without spoiling the pieces around it.
        QTest::newRow("not numbers") << u"a.6.b.1"_s << VersionBytes { 0, 6, 0, 1 };
        QTest::newRow("empty pieces") << u"..."_s << VersionBytes { 0, 0, 0, 0 };
        // Values outside 0..255, here 300 and -1, become 0 instead of wrapping into a byte.
        QTest::newRow("beyond a byte") << u"4.300.2.-1"_s << VersionBytes { 4, 0, 2, 0 };
        QTest::newRow("largest") << u"255.255.255.255"_s << VersionBytes { 255, 255, 255, 255 };
    }
    void parseVersion()
    {
        QFETCH(QString, text);
        QFETCH(VersionBytes, expected);
        QCOMPARE(ParseVersion(text), expected);
    }

    void formatVersion3()
    {
        // Only the first three parts are printed; the fourth, here 1 or 7, is dropped.
        QCOMPARE(FormatVersion3(VersionBytes { 4, 6, 2, 1 }), u"4.6.2"_s);
        QCOMPARE(FormatVersion3(VersionBytes { 10, 0, 255, 7 }), u"10.0.255"_s);
    }

    void splitString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("delimiter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("pieces") << u"a,b,c"_s << QChar(u',') << QStringList { u"a"_s, u"b"_s, u"c"_s };
        QTest::newRow("no delimiter in text") << u"abc"_s << QChar(u',') << QStringList { u"abc"_s };
        QTest::newRow("trailing delimiter gives an empty last piece")
            << u"a,b,"_s << QChar(u',') << QStringList { u"a"_s, u"b"_s, QString() };
        // A lone delimiter gives two empty pieces, one on each side of it.
        QTest::newRow("only the delimiter") << u","_s << QChar(u',') << QStringList { QString(), QString() };
        QTest::newRow("inner empty piece")
            << u"a,,b"_s << QChar(u',') << QStringList { u"a"_s, QString(), u"b"_s };
        // Empty text and a null delimiter both append nothing, not even a single empty piece.
        QTest::newRow("empty text") << QString() << QChar(u',') << QStringList();
        QTest::newRow("no delimiter") << u"a,b"_s << QChar() << QStringList();
    }
    void splitString()
    {
        QFETCH(QString, text);
        QFETCH(QChar, delimiter);
        QFETCH(QStringList, expected);
        // The list starts with one entry so the comparison shows that SplitString appends to what
        // is there instead of replacing it.
        QStringList list { u"kept"_s };
        SplitString(text, delimiter, list);
        QCOMPARE(list, QStringList { u"kept"_s } + expected);
    }

    void smallTextHelpers()
    {
        QCOMPARE(PadRight(u"ab"_s, u'.', 5), u"ab..."_s);
        // Text already longer than the width comes back unchanged, not cut down to 3.
        QCOMPARE(PadRight(u"abcdef"_s, u'.', 3), u"abcdef"_s);
        // The base name stops at the first dot of the last path segment, so dots in folder names
        // and a double extension do not matter.
        QCOMPARE(FileBaseName(u"/data/v1.2/song.tar.gz"_s), u"song"_s);
        QCOMPARE(FileBaseName(u"KLSongs"_s), u"KLSongs"_s);
        // A name that starts with a dot has an empty base name.
        QCOMPARE(FileBaseName(u"/x/.hidden"_s), QString());
        QCOMPARE(WithTrailingDelimiter(u"/a/b"_s), u"/a/b/"_s);
        QCOMPARE(WithTrailingDelimiter(u"/a/b/"_s), u"/a/b/"_s);
        // An empty path stays empty instead of becoming a lone delimiter.
        QCOMPARE(WithTrailingDelimiter(QString()), QString());
        QCOMPARE(WithoutTrailingDelimiter(u"/a/b//"_s), u"/a/b"_s);
        // Every trailing delimiter is removed, but a root made of a single delimiter is kept.
        QCOMPARE(WithoutTrailingDelimiter(u"/"_s), u"/"_s);
    }

    void dateText()
    {
        // A fixed US English default makes the short date format predictable, so "3/9/" can be
        // checked below.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(DateText(QDate()), QString());
        // Both an invalid date and this particular date give empty text.
        QCOMPARE(DateText(QDate(1899, 12, 30)), QString());
        QCOMPARE(DateText(QDate(2024, 3, 9)), QLocale().toString(QDate(2024, 3, 9), QLocale::ShortFormat));
        QVERIFY(DateText(QDate(2024, 3, 9)).contains(u"3/9/"_s));
        // The default locale is process-wide, so it is put back to C for the slots that follow.
        QLocale::setDefault(QLocale::c());
    }

    void findFileNoCase()
    {
        QTemporaryDir dir;
        QFile(dir.filePath(u"KLDATA.INI"_s)).open(QIODevice::WriteOnly);
        QDir(dir.path()).mkdir(u"klsongs.dat"_s); // a folder is not the file
        // Either spelling of the name finds the file stored as KLDATA.INI, and the path returned
        // uses the spelling on disk.
        QCOMPARE(::findFileNoCase(dir.path(), u"KLData.ini"_s), dir.filePath(u"KLDATA.INI"_s));
        QCOMPARE(::findFileNoCase(dir.path(), u"KLdata.ini"_s), dir.filePath(u"KLDATA.INI"_s));
        // Only the folder matches this name and folders are not returned, so the result is empty.
        QCOMPARE(::findFileNoCase(dir.path(), u"KLSongs.dat"_s), QString());
        QCOMPARE(::findFileNoCase(dir.path(), QString()), QString());
        // pathNoCase gives the found path when there is one, otherwise the folder joined with the
        // name exactly as asked.
        QCOMPARE(pathNoCase(dir.path(), u"KLData.ini"_s), dir.filePath(u"KLDATA.INI"_s));
        QCOMPARE(pathNoCase(dir.path(), u"KLSongs.dat"_s), dir.filePath(u"KLSongs.dat"_s));

        // With two spellings present the exact one wins.
        QFile(dir.filePath(u"KLData.ini"_s)).open(QIODevice::WriteOnly);
        QCOMPARE(::findFileNoCase(dir.path(), u"KLData.ini"_s), dir.filePath(u"KLData.ini"_s));
    }

    void formatPrintf_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        // Arguments are used in order whatever the letter after the percent sign, so %d simply
        // takes the text "-1".
        QTest::newRow("in order") << u"%s does not exist, code=%d, setting to %s"_s
                                  << QStringList { u"/x"_s, u"-1"_s, u"/d/"_s }
                                  << u"/x does not exist, code=-1, setting to /d/"_s;
        QTest::newRow("percent sign") << u"100%% of %s"_s << QStringList { u"songs"_s } << u"100% of songs"_s;
        // A placeholder with no argument left becomes empty text.
        QTest::newRow("missing argument") << u"a=%s b=%d"_s << QStringList { u"1"_s } << u"a=1 b="_s;
        // Inserted arguments are not scanned again, so the "%s" coming from the first argument
        // stays literal.
        QTest::newRow("argument holding a placeholder")
            << u"%s and %s"_s << QStringList { u"%s"_s, u"two"_s } << u"%s and two"_s;
        // An unknown placeholder and a lone percent sign at the end are left as written.
        QTest::newRow("unknown and trailing percent") << u"%q %"_s << QStringList() << u"%q %"_s;
    }
    void formatPrintf()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        QCOMPARE(FormatPrintf(format, args), expected);
    }

    void logFormattedConvertsArguments()
    {
        QStringList seen;
        // The observer collects each logged line into a local list captured by reference.
        SetLogObserver([&seen](const QString &text) { seen.append(text); });
        // The int 42 and the bool true are turned into text, the bool becoming "true".
        LogFormatted(u"%s has %d songs (%s)"_s, u"Sample"_s, 42, true);
        // The observer is cleared before seen goes out of scope, so later logging cannot reach the
        // destroyed list.
        SetLogObserver({});
        QCOMPARE(seen, QStringList { u"Sample has 42 songs (true)"_s });
    }
};

QTEST_GUILESS_MAIN(TestShellHelpers)
#include "tst_shellhelpers.moc"
