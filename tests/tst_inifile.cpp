/*
 * Tests IniFile, a case-insensitive INI model that keeps section and key order, unknown lines and
 * first spellings. Its typed readers fall back to a default on text they cannot parse, and it has
 * helpers for fonts, margins, lists, day-number dates and Windows-style colours. The file tests
 * cover encoding detection, owner-only saving and a failed save leaving the old file untouched.
 * The later tests cover merging: ApplyIniChanges lays one run's edits over a file another process
 * rewrote, AddMissingIniKeys fills gaps, UpdateIniFile applies a change to what the file holds
 * when it writes, and IniFileLock keeps a second holder out.
 */
#include "core/shell/inifile.h"
#include "core/shell/inifileupdate.h"

#include "support/testsupport.h"

#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Parses text into a new IniFile, so data rows need no file on disk.
IniFile fromText(const QString &text)
{
    IniFile ini;
    ini.parse(text);
    return ini;
}

// Returns empty bytes if the file cannot be opened, so the comparisons that use it then fail.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A QVERIFY failure inside this void helper returns from the helper only, not from the calling
// test.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// Each _data slot fills rows that the slot of the same name reads with QFETCH; cleanup runs after
// every test function.
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    // Restores the C locale after every test, since the float tests change the default locale that
    // readFloat and writeFloat follow.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void namesIgnoreCase()
    {
        IniFile ini = fromText(u"[General]\nChurchName=Grace\n[EMail]\nSMTPServer=mail\n"_s);
        // Section and key are both looked up without regard to case.
        QCOMPARE(ini.readString(u"GENERAL"_s, u"churchname"_s), u"Grace"_s);
        ini.writeString(u"general"_s, u"CHURCHNAME"_s, u"Hope"_s);
        // "Email" finds the existing [EMail] section, so SSLPort goes there instead of into a new
        // section.
        ini.writeInteger(u"Email"_s, u"SSLPort"_s, 465);
        QVERIFY(ini.sectionExists(u"email"_s));
        QVERIFY(ini.valueExists(u"EMAIL"_s, u"sslport"_s));
        // First spellings kept, one section per name.
        QCOMPARE(ini.toText(), u"[General]\nChurchName=Hope\n\n[EMail]\nSMTPServer=mail\nSSLPort=465\n\n"_s);
    }

    void unknownContentSurvivesRewrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"KL.INI"_s);
        // The hand-made file has CRLF endings, a comment, a padded value, a line without '=', a
        // value holding a second '=', and a second spelling of [General].
        writeAll(path,
            "; made by hand\r\n"
            "[General]\r\n"
            "ChurchName = Grace \r\n"
            "odd line without equals\r\n"
            "\r\n"
            "[Custom Section]\r\n"
            "Zeta=last\r\n"
            "Alpha=first=with equals\r\n"
            "[general]\r\n"
            "Extra=joined\r\n");
        IniFile ini;
        QVERIFY(ini.load(path).ok());
        // Spaces around the key and the value are trimmed.
        QCOMPARE(ini.readString(u"General"_s, u"ChurchName"_s), u"Grace"_s);
        // The line is split at its first '=', so any later ones stay in the value.
        QCOMPARE(ini.readString(u"Custom Section"_s, u"Alpha"_s), u"first=with equals"_s);
        // Keys under the later [general] header join the first General section.
        QCOMPARE(ini.readString(u"General"_s, u"Extra"_s), u"joined"_s);
        // Sections and keys are listed in file order.
        QCOMPARE(ini.sections(), (QStringList { u"General"_s, u"Custom Section"_s }));
        QCOMPARE(ini.keys(u"Custom Section"_s), (QStringList { u"Zeta"_s, u"Alpha"_s }));

        ini.writeString(u"General"_s, u"ChurchName"_s, u"Hope"_s);
        QVERIFY(ini.save(path).ok());
        IniFile again;
        QVERIFY(again.load(path).ok());
        // After saving, endings are LF, the comment keeps its own block, the merged section is
        // written once, and the odd line stays in place.
        QCOMPARE(again.toText(),
            u"; made by hand\n\n"
            "[General]\nChurchName=Hope\nodd line without equals\nExtra=joined\n\n"
            "[Custom Section]\nZeta=last\nAlpha=first=with equals\n\n"_s);
    }

    void eraseAndDelete()
    {
        IniFile ini = fromText(u"[A]\nx=1\ny=2\n[B]\nz=3\n"_s);
        // Both calls ignore case in names.
        ini.deleteKey(u"a"_s, u"X"_s);
        ini.eraseSection(u"b"_s);
        QCOMPARE(ini.toText(), u"[A]\ny=2\n\n"_s);
        QVERIFY(!ini.valueExists(u"A"_s, u"x"_s));
        QVERIFY(!ini.sectionExists(u"B"_s));
        // Reading a key of an erased section yields the given default.
        QCOMPARE(ini.readString(u"B"_s, u"z"_s, u"def"_s), u"def"_s);
    }

    void valueWithLineBreakStaysOneLine()
    {
        IniFile ini;
        // Line breaks in a value become spaces, so "[Injected]" cannot start a line and be read as
        // a section header; "\r\n" yields one space, not two.
        ini.writeString(u"A"_s, u"Text"_s, u"one\r\ntwo\n[Injected]"_s);
        const IniFile back = fromText(ini.toText());
        QCOMPARE(back.sections(), QStringList { u"A"_s });
        QCOMPARE(back.readString(u"A"_s, u"Text"_s), u"one two [Injected]"_s);
    }

    // Rows give the stored text and the result readInteger must return with default 99.
    void integers_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << u"12"_s << 12;
        QTest::newRow("negative") << u"-5"_s << -5;
        QTest::newRow("spaces") << u" 7 "_s << 7;
        // Both the $ and the 0x prefix read as hexadecimal: $1F is 31, 0x10 is 16.
        QTest::newRow("dollar hex") << u"$1F"_s << 31;
        QTest::newRow("0x hex") << u"0x10"_s << 16;
        QTest::newRow("empty") << QString() << 99;
        QTest::newRow("words") << u"abc"_s << 99;
        // The whole text must parse, so trailing letters or a decimal point give the default.
        QTest::newRow("trailing junk") << u"12abc"_s << 99;
        QTest::newRow("float") << u"1.5"_s << 99;
        // A value past the int range gives the default rather than a truncated number.
        QTest::newRow("too big") << u"99999999999"_s << 99;
        // This marker row skips the write, so the key is absent.
        QTest::newRow("missing") << u"<missing>"_s << 99;
    }
    void integers()
    {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        IniFile ini;
        if (stored != u"<missing>"_s)
            ini.writeString(u"S"_s, u"K"_s, stored);
        QCOMPARE(ini.readInteger(u"S"_s, u"K"_s, 99), expected);
    }

    void booleans_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("def");
        QTest::addColumn<bool>("expected");
        // readBool parses an integer: any non-zero number is true, 0 is false, and anything else,
        // even the word true, gives the default; writeBool then writes 1 or 0.
        QTest::newRow("1") << u"1"_s << false << true;
        QTest::newRow("0") << u"0"_s << true << false;
        QTest::newRow("2 is true") << u"2"_s << false << true;
        QTest::newRow("-1 is true") << u"-1"_s << false << true;
        QTest::newRow("word true is not a number") << u"true"_s << false << false;
        QTest::newRow("yes is not a number") << u"yes"_s << true << true;
        QTest::newRow("empty") << QString() << true << true;
    }
    void booleans()
    {
        QFETCH(QString, stored);
        QFETCH(bool, def);
        QFETCH(bool, expected);
        IniFile ini;
        ini.writeString(u"S"_s, u"K"_s, stored);
        QCOMPARE(ini.readBool(u"S"_s, u"K"_s, def), expected);
        ini.writeBool(u"S"_s, u"K"_s, expected);
        QCOMPARE(ini.readString(u"S"_s, u"K"_s), expected ? u"1"_s : u"0"_s);
    }

    // Each row sets the default locale, then reads with default -1.
    void floats_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("expected");
        QTest::newRow("C point") << u"C"_s << u"0.75"_s << 0.75;
        QTest::newRow("German comma") << u"de_DE"_s << u"0,75"_s << 0.75;
        // A dot is accepted too and must not be taken for a group separator.
        QTest::newRow("German reading a point") << u"de_DE"_s << u"0.75"_s << 0.75;
        // The dot is taken as the decimal point, so 1.250 reads as 1.25, not 1250.
        QTest::newRow("German grouped point") << u"de_DE"_s << u"1.250"_s << 1.25;
        // In the C locale the comma is not accepted.
        QTest::newRow("C comma is not a number") << u"C"_s << u"0,75"_s << -1.0;
        QTest::newRow("integer") << u"C"_s << u"2"_s << 2.0;
        QTest::newRow("words") << u"C"_s << u"half"_s << -1.0;
        QTest::newRow("empty") << u"C"_s << QString() << -1.0;
        // Infinite and NaN values give the default.
        QTest::newRow("infinity") << u"C"_s << u"inf"_s << -1.0;
        QTest::newRow("nan") << u"C"_s << u"nan"_s << -1.0;
    }
    void floats()
    {
        QFETCH(QString, locale);
        QFETCH(QString, stored);
        QFETCH(double, expected);
        QLocale::setDefault(QLocale(locale));
        IniFile ini;
        ini.writeString(u"S"_s, u"K"_s, stored);
        QCOMPARE(ini.readFloat(u"S"_s, u"K"_s, -1.0), expected);
    }

    void floatsWrittenInLocale()
    {
        QLocale::setDefault(QLocale(u"de_DE"_s));
        IniFile ini;
        // writeFloat uses the default locale's decimal separator and no group separators.
        ini.writeFloat(u"S"_s, u"Gutter"_s, 0.25);
        ini.writeFloat(u"S"_s, u"Big"_s, 1234567.5);
        QCOMPARE(ini.readString(u"S"_s, u"Gutter"_s), u"0,25"_s);
        QCOMPARE(ini.readString(u"S"_s, u"Big"_s), u"1234567,5"_s);
        // The locale-written text reads back exactly.
        QCOMPARE(ini.readFloat(u"S"_s, u"Big"_s, 0), 1234567.5);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDate>("expected");
        const QDate def(2000, 1, 1);
        // Dates are stored as day numbers counted from 1899-12-30, so 45292 is 2024-01-01.
        QTest::newRow("day number") << u"45292"_s << QDate(2024, 1, 1);
        // The fraction is a time of day and is dropped.
        QTest::newRow("time of day dropped") << u"45292.75"_s << QDate(2024, 1, 1);
        QTest::newRow("zero date") << u"0"_s << QDate(1899, 12, 30);
        // The fraction is dropped toward zero: -1.5 becomes day -1, which is 1899-12-29.
        QTest::newRow("before the zero date") << u"-1.5"_s << QDate(1899, 12, 29);
        QTest::newRow("not a number") << u"yesterday"_s << def;
        // A number too large to be a date gives the default.
        QTest::newRow("absurd") << u"1e300"_s << def;
    }
    void dates()
    {
        QFETCH(QString, stored);
        QFETCH(QDate, expected);
        IniFile ini;
        ini.writeString(u"S"_s, u"K"_s, stored);
        QCOMPARE(ini.readDate(u"S"_s, u"K"_s, QDate(2000, 1, 1)), expected);
    }

    void dateWrittenAsDayNumber()
    {
        IniFile ini;
        ini.writeDate(u"S"_s, u"BeginDate"_s, QDate(2024, 1, 1));
        // An invalid QDate is written as 0.
        ini.writeDate(u"S"_s, u"EndDate"_s, QDate());
        QCOMPARE(ini.readString(u"S"_s, u"BeginDate"_s), u"45292"_s);
        QCOMPARE(ini.readString(u"S"_s, u"EndDate"_s), u"0"_s);
    }

    void lists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // With Count, only keys 0 to Count-1 are read, and empty items are skipped rather than
        // kept as empty strings.
        QTest::newRow("with Count, empty item skipped")
            << u"[L]\nCount=3\n0=a\n1=\n2=c\n3=beyond count\n"_s << QStringList { u"a"_s, u"c"_s };
        // Without a usable Count, keys 0 to 99 are read in number order, whatever their order in
        // the file.
        QTest::newRow("without Count reads 0 to 99") << u"[L]\n5=five\n0=zero\n99=last\n100=beyond\n"_s
                                                     << QStringList { u"zero"_s, u"five"_s, u"last"_s };
        QTest::newRow("Count 0") << u"[L]\nCount=0\n0=a\n"_s << QStringList();
        QTest::newRow("Count not a number") << u"[L]\nCount=x\n0=a\n"_s << QStringList { u"a"_s };
        // A huge Count still yields only the items present, in number order.
        QTest::newRow("huge Count") << u"[L]\nCount=2147483647\n1=b\n0=a\n"_s
                                    << QStringList { u"a"_s, u"b"_s };
        // Key names must be plain numbers: "01" and "-1" are skipped, while " 2 " is trimmed on
        // parse to "2".
        QTest::newRow("odd key spellings") << u"[L]\n01=x\n-1=y\n 2 =two\n"_s << QStringList { u"two"_s };
        QTest::newRow("missing section") << u"[Other]\n0=a\n"_s << QStringList();
        // A number given twice keeps the first item.
        QTest::newRow("a number given twice keeps its first item")
            << u"[L]\nCount=3\n1=first\n0=a\n1=second\n2=c\n"_s << QStringList { u"a"_s, u"first"_s, u"c"_s };
        // Long lists, as a hostile backup.ini holds them, read in one pass
        // (in reverse order, every item given twice).
        QString text = u"[L]\nCount=200000\n"_s;
        QStringList expected;
        // Writes keys from 199999 down to 0, each twice, "i=vi" then "i=again"; the first is kept,
        // so the items read v0 to v199999.
        for (int i = 199999; i >= 0; --i)
            text += u"%1=v%1\n%1=again\n"_s.arg(i);
        for (int i = 0; i < 200000; ++i)
            expected.append(u"v%1"_s.arg(i));
        QTest::newRow("200,000 items") << text << expected;
    }
    void lists()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(fromText(text).readList(u"L"_s), expected);
    }

    void writeListReplacesSection()
    {
        IniFile ini = fromText(u"[L]\nCount=3\n0=a\n1=b\n2=c\nStray=1\n[M]\nx=1\n"_s);
        // writeList clears the section, stray keys included, keeps the existing spelling "L", and
        // writes Count followed by 0, 1, and so on.
        ini.writeList(u"l"_s, { u"new"_s });
        QCOMPARE(ini.toText(), u"[L]\nCount=1\n0=new\n\n[M]\nx=1\n\n"_s);
        ini.writeList(u"Empty"_s, {});
        // An empty list still writes Count=0.
        QCOMPARE(ini.readString(u"Empty"_s, u"Count"_s), u"0"_s);
    }

    void fonts()
    {
        const TFontSetup def = MakeFontSetup(u"Arial"_s, 22, true);
        // Font keys are a prefix plus a property name; the unreadable Size and the Charset 300
        // leave their defaults, while Name and Italic apply.
        IniFile ini = fromText(u"[Overheads]\nTitleName=Verdana\nTitleItalic=1\nTitleSize=big\n"
                               "TitleCharset=300\n"_s);
        TFontSetup expected = def;
        expected.face = u"Verdana"_s;
        expected.italic = true;
        QCOMPARE(ini.readFont(u"Overheads"_s, u"Title"_s, def), expected);
        // With no keys under the prefix, the default comes back unchanged.
        QCOMPARE(ini.readFont(u"Overheads"_s, u"Lyric"_s, def), def);

        // Fields run face, size, bold, italic, underline, strikeout, colour and charset.
        TFontSetup font { u"Times New Roman"_s, 18, false, true, true, true, 0x00FF8000, 2 };
        // An empty prefix gives bare key names, written in the order checked next.
        ini.writeFont(u"Presentation"_s, QString(), font);
        QCOMPARE(ini.keys(u"Presentation"_s),
            (QStringList { u"Name"_s, u"Size"_s, u"Bold"_s, u"Italic"_s, u"Underline"_s, u"Strikeout"_s,
                u"Color"_s, u"Charset"_s }));
        // The colour is written as a decimal integer: 0x00FF8000 is 16744448.
        QCOMPARE(ini.readString(u"Presentation"_s, u"Color"_s), u"16744448"_s);
        QCOMPARE(ini.readFont(u"Presentation"_s, QString(), def), font);
    }

    void applyFontClearsStyle()
    {
        QFont font(u"Courier New"_s, 30);
        font.setBold(true);
        font.setItalic(true);
        const TFontSetup setup { u"Arial"_s, 12, false, false, true, true, 0, 0 };
        // ApplyFont sets every style flag from the setup, clearing the bold and italic the font
        // already had.
        ApplyFont(setup, font);
        QCOMPARE(font.family(), u"Arial"_s);
        QCOMPARE(font.pointSize(), 12);
        QVERIFY(!font.bold());
        QVERIFY(!font.italic());
        QVERIFY(font.underline());
        QVERIFY(font.strikeOut());
    }

    // Windows colour integers hold red in the low byte, then green, then blue.
    void colours_data()
    {
        QTest::addColumn<int>("win");
        QTest::addColumn<QColor>("color");
        QTest::newRow("black") << 0 << QColor(0, 0, 0);
        QTest::newRow("white") << 16777215 << QColor(255, 255, 255);
        // 8404992 is 0x804000: red 0x00, green 0x40, blue 0x80, giving QColor(0, 64, 128).
        QTest::newRow("dark blue is blue") << 8404992 << QColor(0, 64, 128);
        QTest::newRow("red in the low byte") << 0x0000FF << QColor(255, 0, 0);
    }
    void colours()
    {
        QFETCH(int, win);
        QFETCH(QColor, color);
        QCOMPARE(ColorFromWin(win), color);
        // Converting back gives the same integer.
        QCOMPARE(ColorToWin(color), win);
    }

    void systemColoursMapToPlainColours()
    {
        // Values with the high bit set are system colour codes and map to fixed plain colours.
        QCOMPARE(ColorFromWin(qint32(0xFF000008)), QColor(0, 0, 0)); // window text
        QCOMPARE(ColorFromWin(qint32(0x80000005)), QColor(255, 255, 255)); // window
    }

    void margins()
    {
        // Fields run left, right, top and bottom margins, then orientation.
        const TMarginSetup def { 0.75, 0.75, 0.75, 0.75, 0 };
        IniFile ini = fromText(u"[Overheads]\nLMargin=1\nOrientation=1\nBMargin=wide\n"_s);
        // Each key is read on its own: LMargin and Orientation apply, while the unreadable BMargin
        // keeps its default.
        QCOMPARE(ini.readMargins(u"Overheads"_s, def), (TMarginSetup { 1, 0.75, 0.75, 0.75, 1 }));
        const TMarginSetup m { 0.25, 0.5, 1.5, 2, 1 };
        ini.writeMargins(u"SetList"_s, m);
        QCOMPARE(ini.keys(u"SetList"_s),
            (QStringList { u"LMargin"_s, u"RMargin"_s, u"TMargin"_s, u"BMargin"_s, u"Orientation"_s }));
        QCOMPARE(ini.readMargins(u"SetList"_s, def), m);
    }

    void missingFileLoadsEmpty()
    {
        QTemporaryDir dir;
        IniFile ini = fromText(u"[Old]\nx=1\n"_s);
        // A missing file is not an error; the load clears what was parsed before.
        QVERIFY(ini.load(dir.filePath(u"none.ini"_s)).ok());
        QVERIFY(ini.sections().isEmpty());
        // A directory path fails to load, with a File error.
        const Status st = ini.load(dir.path());
        QVERIFY(!st.ok());
        QCOMPARE(st.error().code, Error::Code::File);
    }

    // Each row holds "Café" in a different encoding; loading must read it the same way.
    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("UTF-8") << QByteArray("[G]\nChurchName=Caf\xC3\xA9\n");
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF[G]\r\nChurchName=Caf\xC3\xA9\r\n");
        // Bytes that are not valid UTF-8 are read as Windows-1252.
        QTest::newRow("Windows-1252") << QByteArray("[G]\r\nChurchName=Caf\xE9\r\n");
    }
    void encodings()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"KL.INI"_s);
        writeAll(path, bytes);
        IniFile ini;
        QVERIFY(ini.load(path).ok());
        QCOMPARE(ini.readString(u"g"_s, u"ChurchName"_s), u"Caf\u00e9"_s);
        QVERIFY(ini.save(path).ok());
        // Saving writes UTF-8 without a BOM and with LF endings, whatever the input had.
        QCOMPARE(readAll(path), QByteArray("[G]\nChurchName=Caf\xC3\xA9\n\n"));
    }

    void ownerOnlyPermissions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"KL.INI"_s);
        writeAll(path, "[EMail]\nSMTPPassword=old\n");
        // The file starts out readable by group and others.
        QVERIFY(QFile::setPermissions(
            path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        IniFile ini = fromText(u"[EMail]\nSMTPPassword=secret\n"_s);
        // The second argument makes save restrict the file to its owner, even though it existed
        // with wider permissions.
        QVERIFY(ini.save(path, true).ok());
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        QCOMPARE(readAll(path), QByteArray("[EMail]\nSMTPPassword=secret\n\n"));
    }

    void failedSaveKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"KL.INI"_s);
        // The old content is over 200 bytes, which also exceeds the 100-byte limit set below.
        const QByteArray old = "[General]\nChurchName=" + QByteArray(200, 'x') + "\n";
        writeAll(path, old);

        IniFile ini;
        // The new content needs over 400 bytes.
        ini.writeString(u"General"_s, u"ChurchName"_s, QString(400, u'y'));
        // A file size limit makes the write fail part way, as a full disk would.
        rlimit saved {};
        // The current limit is saved so it can be restored right after the save.
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process.
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 100;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        const Status st = ini.save(path);
        // The limit is restored before any check, so a failing check cannot leave it in place.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!st.ok());
        QCOMPARE(st.error().code, Error::Code::File);
        // The error message names the file.
        QVERIFY(st.message().contains(path));
        QCOMPARE(readAll(path), old);
        // No temporary file is left beside it, hidden ones included.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { u"KL.INI"_s });
    }

    void saveIntoMissingFolderFails()
    {
        QTemporaryDir dir;
        IniFile ini = fromText(u"[A]\nx=1\n"_s);
        // Save does not create missing folders.
        QVERIFY(!ini.save(dir.filePath(u"no/such/KL.INI"_s)).ok());
    }

    // One run's settings as read (before) and as they are now (after), laid
    // over a file another process rewrote meanwhile (file).
    void applyChanges_data()
    {
        // Rows lay the "before" and "after" snapshots over "file", with "list" named as a list
        // section; the expected text goes through a parse round trip before comparing.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        const QString file
            = u"[General]\nChurchName=Theirs\nCCLI=9\n[List]\nCount=2\n0=a\n1=b\n[Other]\nx=1\n"_s;
        // Keys equal in before and after are not written, so the file's values stand.
        QTest::newRow("nothing changed keeps their values")
            << u"[General]\nChurchName=Mine\n"_s << u"[General]\nChurchName=Mine\n"_s << file << file;
        // Only ChurchName changed; CCLI=1 appears in both snapshots, so the file's CCLI=9 stays.
        QTest::newRow("a changed key alone is written")
            << u"[General]\nChurchName=Mine\nCCLI=1\n"_s << u"[General]\nChurchName=New\nCCLI=1\n"_s << file
            << u"[General]\nChurchName=New\nCCLI=9\n[List]\nCount=2\n0=a\n1=b\n[Other]\nx=1\n"_s;
        QTest::newRow("names match without regard to case")
            << u"[general]\nchurchname=Mine\n"_s << u"[GENERAL]\nCHURCHNAME=New\n"_s << file
            << u"[General]\nChurchName=New\nCCLI=9\n[List]\nCount=2\n0=a\n1=b\n[Other]\nx=1\n"_s;
        // An empty "before" makes every key of "after" new; new keys go at the end of their
        // section and new sections at the end of the file.
        QTest::newRow("a new key and a new section are added")
            << QString() << u"[General]\nAutoCaps=0\n[Fresh]\ny=2\n"_s << file
            << u"[General]\nChurchName=Theirs\nCCLI=9\nAutoCaps=0\n[List]\nCount=2\n0=a\n1=b\n[Other]\nx=1\n"
               u"[Fresh]\ny=2\n"_s;
        // A key in before but not in after is deleted from the file, and its section remains even
        // when empty.
        QTest::newRow("a key this run dropped is removed")
            << u"[Other]\nx=1\nz=3\n"_s << u"[Other]\nz=3\n"_s << file
            << u"[General]\nChurchName=Theirs\nCCLI=9\n[List]\nCount=2\n0=a\n1=b\n[Other]\n"_s;
        QTest::newRow("a section this run dropped is removed")
            << u"[Other]\nx=1\n"_s << QString() << file
            << u"[General]\nChurchName=Theirs\nCCLI=9\n[List]\nCount=2\n0=a\n1=b\n"_s;
        // A list section that changed replaces the file's section as a whole, Count and items
        // alike.
        QTest::newRow("a changed list replaces theirs whole")
            << u"[List]\nCount=3\n0=p\n1=q\n2=r\n"_s << u"[List]\nCount=1\n0=q\n"_s << file
            << u"[General]\nChurchName=Theirs\nCCLI=9\n[List]\nCount=1\n0=q\n[Other]\nx=1\n"_s;
        QTest::newRow("an unchanged list keeps theirs")
            << u"[List]\nCount=1\n0=q\n"_s << u"[List]\nCount=1\n0=q\n"_s << file << file;
        // The changed key is written even though the file no longer has its section.
        QTest::newRow("a key they removed and this run changed comes back")
            << u"[Gone]\nk=1\n"_s << u"[Gone]\nk=2\n"_s << file << file + u"[Gone]\nk=2\n"_s;
    }
    void applyChanges()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        IniFile ini = fromText(file);
        // "list" matches [List] without regard to case.
        ApplyIniChanges(ini, fromText(before), fromText(after), { u"list"_s });
        // Both sides go through parse and toText, so only content, not layout, is compared.
        QCOMPARE(ini.toText(), fromText(expected).toText());
    }

    void addMissingKeepsWhatIsThere()
    {
        IniFile ini = fromText(u"[A]\nx=theirs\n"_s);
        // AddMissingIniKeys adds absent keys and sections and leaves existing values as they are.
        AddMissingIniKeys(ini, fromText(u"[A]\nx=mine\ny=mine\n[B]\nz=1\n"_s));
        QCOMPARE(ini.toText(), fromText(u"[A]\nx=theirs\ny=mine\n[B]\nz=1\n"_s).toText());
    }

    // Two writers of one file: each one's change is made on what the file
    // holds when it writes, so neither undoes the other.
    void updateKeepsWhatOthersWrote()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"KL.INI"_s);
        writeAll(path, "[General]\nChurchName=Grace\n");
        // Each call applies the change to what the file holds at that moment and writes the
        // result.
        const auto set = [&path](const QString &key, const QString &value) {
            return UpdateIniFile(path, [&](IniFile &ini) {
                ini.writeString(u"General"_s, key, value);
                return Status();
            });
        };
        QVERIFY(set(u"ChurchName"_s, u"Hope"_s).ok());
        // Another writer appends a key between the two updates.
        writeAll(path, readAll(path) + "Other=theirs\n");
        QVERIFY(set(u"CCLINumber"_s, u"77"_s).ok());
        // The later update kept Other=theirs and added its own key after it.
        QCOMPARE(readAll(path), QByteArray("[General]\nChurchName=Hope\nOther=theirs\nCCLINumber=77\n\n"));
        struct stat mode;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &mode), 0);
        // UpdateIniFile leaves the file readable and writable by its owner only.
        QCOMPARE(mode.st_mode & 0777, mode_t(0600));

        // A change that changes nothing is not written.
        const QDateTime written = QFileInfo(path).lastModified();
        // The inode identifies the file, so an unchanged inode with the same modification time
        // shows that nothing was written or replaced.
        const ino_t inode = [&] {
            struct stat info;
            ::stat(QFile::encodeName(path).constData(), &info);
            return info.st_ino;
        }();
        QVERIFY(set(u"CCLINumber"_s, u"77"_s).ok());
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_ino, inode);
        QCOMPARE(QFileInfo(path).lastModified(), written);

        // An error from the change leaves the file as it was.
        const QByteArray kept = readAll(path);
        // The change edits the model and then fails; its error is returned and nothing is written.
        const Status refused = UpdateIniFile(path, [](IniFile &ini) {
            ini.writeString(u"General"_s, u"ChurchName"_s, u"Half"_s);
            return Status(Error(Error::Code::Invalid, u"no"_s));
        });
        QCOMPARE(refused.message(), u"no"_s);
        QCOMPARE(readAll(path), kept);
    }

    void lockIsExclusiveAndWaitsABoundedTime()
    {
        QTemporaryDir dir;
        IniFileLock first;
        QVERIFY(first.lock(dir.path()).ok());
        QVERIFY(first.locked());
        IniFileLock second;
        // A second lock on the same folder waits at most 50, then fails with a File error.
        const Status busy = second.lock(dir.path(), 50);
        QVERIFY(!busy.ok());
        QCOMPARE(busy.error().code, Error::Code::File);
        QVERIFY2(busy.message().contains(u"another copy of the program"_s), qPrintable(busy.message()));
        // A failed lock leaves the object unlocked.
        QVERIFY(!second.locked());
        first.unlock();
        // Once the first holder unlocks, the second can take the lock.
        QVERIFY(second.lock(dir.path(), 50).ok());
    }

    void lockRefusesALinkInItsPlace()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"elsewhere"_s);
        writeAll(target, "keep");
        // A symlink sits where the lock file goes, pointing at another file.
        QVERIFY(QFile::link(target, dir.filePath(u".settings.lock"_s)));
        IniFileLock lock;
        // The lock refuses to go through the link, and the target's contents stay as they were.
        QVERIFY(!lock.lock(dir.path(), 50).ok());
        QCOMPARE(readAll(target), QByteArray("keep"));
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
