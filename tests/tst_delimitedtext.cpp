/*
 * Tests the delimited-text exchange code. It covers splitting a line into fields, joining lines
 * whose quote is left open into one record, turning values into text and back by field type, and
 * reading and writing whole files. Several tests check one path against another. The
 * piece-by-piece DelimitedReader and DelimitedText::parse are both held to referenceRecords, which
 * reads the whole file at once, and DelimitedText::write is compared byte for byte with
 * DelimitedText::format. Files go into a QTemporaryDir that is removed when each test ends. Every
 * row list follows songColumns: one QVariant per column, in that order, with unwritten columns
 * included.
 */
#include "core/exchange/delimitedtext.h"
#include "core/songs/notation.h"
#include "support/testsupport.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

// Lets FieldType be a QTest data column, so the _data functions can add it and the test functions
// can take it back with QFETCH.
Q_DECLARE_METATYPE(FieldType)

namespace {

QStringList L(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

// A slice of the songs table: identifier and change stamp are not exported.
QList<DelimitedColumn> songColumns()
{
    // The third member set to false marks a column that is not written. exportLines shows SONGID
    // and UPDATED left out of both the header line and every record line. The rows in the tests
    // give values by position in this list, so reordering it changes which value lands in which
    // column.
    return {
        { QStringLiteral("SONGID"), FieldType::Integer, false },
        { QStringLiteral("SONGNR"), FieldType::Integer },
        { QStringLiteral("TITLE"), FieldType::Text },
        { QStringLiteral("ACTIVE"), FieldType::Boolean },
        { QStringLiteral("INTRODUCED"), FieldType::Date },
        { QStringLiteral("UPDATED"), FieldType::DateTime, false },
        { QStringLiteral("LYRICS"), FieldType::Memo },
        { QStringLiteral("Background"), FieldType::Text },
    };
}

// The reader as it was before it read files piece by piece: the whole file
// decoded, split into lines, and records joined line by line. The records
// are what DelimitedData::records gives, each with the index of its line.
QList<std::pair<QStringList, qsizetype>> referenceRecords(const QByteArray &bytes)
{
    QStringList lines = splitLines(decodeText(bytes));
    QString record;
    bool open = false;
    const qsizetype n = lines.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Every quote counts, and a doubled quote counts as two. So "\"a\"\"" has three quotes,
        // which is odd, and it opens a record.
        const bool oddQuotes = lines[i].count(QLatin1Char('"')) % 2 != 0;
        if (!open) {
            // An odd line that is the last line is left as it stands, because nothing follows it
            // to join.
            if (oddQuotes && i + 1 < n) {
                // std::exchange moves the line into the record and leaves an empty string behind,
                // so the final loop skips that index.
                record = std::exchange(lines[i], QString());
                open = true;
            }
            continue;
        }
        // Joined lines always meet with CRLF, whichever break the file used.
        record += QStringLiteral("\r\n") + lines[i];
        // Reaching the last line closes the record even when that line's quotes are even. A quote
        // that is never closed therefore takes the rest of the file.
        if (oddQuotes || i + 1 == n) {
            lines[i] = std::exchange(record, QString());
            open = false;
        } else {
            lines[i].clear();
        }
    }
    // Empty lines give no record, whether they were blank in the file or absorbed into a record.
    // The index still counts them.
    QList<std::pair<QStringList, qsizetype>> out;
    for (qsizetype i = 0; i < n; ++i)
        if (!lines[i].isEmpty())
            out.append({ DelimitedText::splitFields(lines[i]), i });
    return out;
}

// Text that crosses the reader's pieces (a megabyte) at an awkward byte.
QByteArray acrossPieces(const QByteArray &atBoundary)
{
    // The header "TITLE,LYRICS\r\n" is 14 bytes and "A,\"" adds 3, making 17. The padding of 2^20
    // - 17 - 1 x's brings the total to 2^20 - 1, so atBoundary starts at the last byte of the
    // first megabyte. For "\r\n" the CR is byte 1048575 and the LF is byte 1048576. The quote
    // opened before the padding keeps the whole run inside one LYRICS field.
    QByteArray bytes = "TITLE,LYRICS\r\nA,\"";
    bytes += QByteArray((1 << 20) - bytes.size() - 1, 'x');
    return bytes + atBoundary + "\",z\r\nB,y";
}

} // namespace

class TestDelimitedText : public QObject
{
    Q_OBJECT

private slots:
    void splitFields_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("plain") << QStringLiteral("a,b,c") << L({ "a", "b", "c" });
        // An empty line gives no fields at all, while a lone comma gives two empty ones.
        QTest::newRow("empty line") << QString() << QStringList();
        QTest::newRow("empty between") << QStringLiteral("a,,b") << L({ "a", "", "b" });
        QTest::newRow("trailing comma") << QStringLiteral("a,b,") << L({ "a", "b", "" });
        QTest::newRow("only comma") << QStringLiteral(",") << L({ "", "" });
        QTest::newRow("blanks kept") << QStringLiteral(" a , b") << L({ " a ", " b" });
        QTest::newRow("quoted comma") << QStringLiteral("\"a,b\",c") << L({ "a,b", "c" });
        QTest::newRow("quoted empty") << QStringLiteral("\"\",\"x\"") << L({ "", "x" });
        // A field that holds a doubled quote comes back verbatim, outer quotes and doubled quotes
        // included, instead of being unquoted.
        QTest::newRow("doubled quote whole")
            << QStringLiteral("\"say \"\"hi\"\"\",x") << L({ "\"say \"\"hi\"\"\"", "x" });
        QTest::newRow("doubled quote, comma inside")
            << QStringLiteral("\"a \"\" b, c\",d") << L({ "\"a \"\" b, c\"", "d" });
        // Quotes inside a field still shield the commas between them, and they stay in the field
        // text.
        QTest::newRow("inner quotes protect") << QStringLiteral("ab\"c,d\"e,f") << L({ "ab\"c,d\"e", "f" });
        // An opening quote that is never closed takes the rest of the line as one field, without
        // the quote.
        QTest::newRow("unclosed quote") << QStringLiteral("a,\"bc,d") << L({ "a", "bc,d" });
        QTest::newRow("unclosed inner quote") << QStringLiteral("ab\"c,d") << L({ "ab\"c,d" });
        QTest::newRow("text after closing quote") << QStringLiteral("\"abc\"def,x") << L({ "abcdef", "x" });
        // A blank before the quote means the field does not start with a quote. The quotes are
        // kept, yet they still shield the comma, as inner quotes do.
        QTest::newRow("blank before quote") << QStringLiteral(" \"a,b\",c") << L({ " \"a,b\"", "c" });
        QTest::newRow("line break inside") << QStringLiteral("\"A \r\nB\",\"C\"") << L({ "A \r\nB", "C" });
    }
    void splitFields()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        QCOMPARE(DelimitedText::splitFields(line), fields);
    }

    void joinRecords_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("joined");
        // The output always has as many entries as the input. A joined record sits on its last
        // line, and the lines before it are emptied.
        QTest::newRow("nothing to join") << L({ "a,b", "\"c\",d" }) << L({ "a,b", "\"c\",d" });
        QTest::newRow("three lines") << L({ "x,\"A", "B", "C\",y", "z" })
                                     << L({ "", "", "x,\"A\r\nB\r\nC\",y", "z" });
        QTest::newRow("doubled quotes count")
            << L({ "\"a\"\"", "b\"", "c" }) << L({ "", "\"a\"\"\r\nb\"", "c" });
        QTest::newRow("open last line") << L({ "a", "\"open" }) << L({ "a", "\"open" });
        QTest::newRow("runs to the end") << L({ "\"open", "b" }) << L({ "", "\"open\r\nb" });
        QTest::newRow("one after another")
            << L({ "\"a", "b\"", "\"c", "d\"" }) << L({ "", "\"a\r\nb\"", "", "\"c\r\nd\"" });
    }
    void joinRecords()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, joined);
        QCOMPARE(DelimitedText::joinRecords(lines), joined);
    }

    // One quote left open makes the rest of the file one record, as the
    // format says. Each line is handled once: 200,000 following lines take a
    // fraction of a second, where copying and recounting the growing record
    // at every line took minutes.
    void unterminatedQuoteJoinsInLinearTime()
    {
        // Each following line adds "\r\nx", which is three characters, so reserve sizes the text
        // once for the whole loop.
        constexpr int following = 200000;
        QString text = QStringLiteral("TITLE\r\n\"open");
        text.reserve(text.size() + following * 3);
        for (int i = 0; i < following; ++i)
            text += QStringLiteral("\r\nx");
        const DelimitedData data = DelimitedText::parse(text);
        // The expected count is the header, the line "\"open" and 200,000 lines of "x", which
        // makes following + 2.
        QCOMPARE(data.lines.size(), following + 2);
        QVERIFY(data.lines.at(1).isEmpty());
        // The last line holds "\"open" (5 characters) plus 3 characters (CRLF and x) for each
        // following line, which makes 600,005.
        QCOMPARE(data.lines.last().size(), 5 + following * 3);
        const QList<QStringList> records = data.records(true);
        // records(true) skips the names line. The one record that remains has a single field,
        // because its quote never closes and so swallows every comma-free line after it.
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().size(), 1);
    }

    // The reader going through a file piece by piece finds the records, and
    // the lines they end on, that reading the whole file found.
    void readerMatchesTheWholeFileReading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // A lone CR, a lone LF and CRLF each end a line, and the empty lines between them keep
        // their indexes.
        QTest::newRow("breaks of every kind") << QByteArray("a,b\rc,d\ne,f\r\n\r\n\rg\n");
        QTest::newRow("no final break") << QByteArray("TITLE\r\nx,\"y\"");
        QTest::newRow("final CR") << QByteArray("TITLE\r\nx\r");
        QTest::newRow("record over lines")
            << QByteArray("T,L\r\n\"A\",\"one\r\n\r\ntwo\rthree\"\r\nB,\"\"\"q\"\"\"\r\n");
        QTest::newRow("record lines ending every way")
            << QByteArray("T\r\n\"a\nb\r\nc\rd\"\r\n\"e\r\n\r\nf\"\n\"g\r\nh\"");
        QTest::newRow("first line opens a record") << QByteArray("\"T\r\nL\",M\r\nx,y\r\n");
        QTest::newRow("quote never closed") << QByteArray("T\r\n\"open\r\nb\r\n\r\nc");
        QTest::newRow("odd last line") << QByteArray("T\r\na\r\n\"b");
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFT,\xC3\xA9\r\nx,y");
        QTest::newRow("two byte order marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFT\r\nx");
        QTest::newRow("Windows-1252") << QByteArray("T,A\r\nCaf\xE9,\x93Q\x94\r\n");
        // Every expectation comes from decodeText run on the whole file. The reader only has to
        // match it, whatever that decoding does with marks and invalid UTF-8.
        QTest::newRow("mark before Windows-1252") << QByteArray("\xEF\xBB\xBFT\r\n\xE9\r\n");
        QTest::newRow("cut UTF-8 at the end") << QByteArray("T\r\n\xC3\xA9\xE2\x82");
        QTest::newRow("UTF-8 across pieces") << acrossPieces("\xE2\x82\xAC");
        QTest::newRow("CR LF across pieces") << acrossPieces("\r\n");
        QTest::newRow("record lines across pieces") << acrossPieces("\r\nmid\nend\r\n");
        QTest::newRow("Windows-1252 after a megabyte") << acrossPieces("\x80\xE9");
    }
    void readerMatchesTheWholeFileReading()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("odd.csv"));
        QFile file(path);
        // The file must be written in full, or the comparison below would test a shorter input.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();

        QList<std::pair<QStringList, qsizetype>> read;
        DelimitedReader reader;
        QVERIFY(reader.open(path).ok());
        QStringList fields;
        qsizetype line = 0;
        // next fills fields and line through the pointers. valueOr(false) ends the loop both at
        // the end of the file and on a failed read.
        for (auto more = reader.next(&fields, &line); more.valueOr(false); more = reader.next(&fields, &line))
            read.append({ fields, line });
        // percentRead must reach 100 once every record has been read, the empty file included.
        QCOMPARE(reader.percentRead(), 100);
        const auto expected = referenceRecords(bytes);
        QCOMPARE(read, expected);

        // The whole-text reading gives the same records and first line.
        const DelimitedData data = DelimitedText::parse(decodeText(bytes));
        QList<std::pair<QStringList, qsizetype>> parsed;
        for (qsizetype i = 0; i < data.lines.size(); ++i)
            if (!data.lines[i].isEmpty())
                parsed.append({ DelimitedText::splitFields(data.lines[i]), i });
        QCOMPARE(parsed, expected);
        const QStringList firstFields
            = expected.isEmpty() || expected.first().second != 0 ? QStringList() : expected.first().first;
        QCOMPARE(data.sourceFields, firstFields);
    }

    // The file written a line at a time is the text the whole-file format gives.
    void writerMatchesTheWholeFileFormat()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        // The rows contain lone surrogates, a plain string in a date column and stray quotes and
        // CRs. Because the comparison is byte for byte, write must handle each of these exactly as
        // format does.
        QList<QVariantList> rows = {
            { 1, 5, QStringLiteral("Caf\u00E9, \u201CSong\u201D"), true, QDate(2008, 12, 31), QVariant(),
                QStringLiteral("A\r\nB\r"), QStringLiteral("\"") },
            { QVariant(), QVariant(), QString(), false, QStringLiteral("not a date"), QVariant(),
                QStringLiteral("\"\"\n"), QVariant() },
            { 3, 7, QString(QChar(0xD800)) + QStringLiteral("\U0001F3B5\""), QVariant(), QVariant(),
                QVariant(), QString(QChar(0xDC00)), QStringLiteral("a,\"b\"") },
        };
        // Quotes, carriage returns and wider characters at every offset
        // within runs of plain text, in a memo and in a text column.
        for (int shift = 0; shift < 8; ++shift) {
            const QString mixed = QString(shift, QLatin1Char('x'))
                + QStringLiteral("ab\"cd\r\nefgh\u00E9ijkl\u20ACmnop\U0001F3B5qrst") + QChar(0xDC00)
                + QStringLiteral("uvwxyz01\"\"23456789");
            rows.append({ shift, shift, mixed, true, QVariant(), QVariant(), mixed + mixed, mixed });
        }
        // Enough rows that the lines are written in more than one go.
        const QString longLyrics(5000, QLatin1Char('y'));
        // The 300 lyrics of 5000 characters add up to about 1.5 million characters.
        for (int i = 0; i < 300; ++i)
            rows.append({ i, i, QStringLiteral("Song %1").arg(i), i % 2 == 0, QDate(2020, 1, 1).addDays(i),
                QVariant(), longLyrics, QVariant() });
        QVERIFY(DelimitedText::write(path, songColumns(), rows).ok());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // format returns encoded bytes, so the file is compared with it directly and not through a
        // decoding step.
        QCOMPARE(file.readAll(), DelimitedText::format(songColumns(), rows));
    }

    // A file from an older program: Windows-1252, a lyric over three lines,
    // an empty line, a doubled quote and a short line.
    void readFile()
    {
        const Result<DelimitedData> data
            = DelimitedText::read(testDataDir() + QStringLiteral("/exchange/songs-1252.csv"));
        QVERIFY2(data.ok(), qPrintable(data.message()));
        QCOMPARE(data->sourceFields, L({ "TITLE", "AUTHOR", "LYRICS", "ACTIVE", "INTRODUCED" }));
        QCOMPARE(data->lines.size(), 7);
        QVERIFY(data->lines.at(1).isEmpty() && data->lines.at(2).isEmpty());
        const QList<QStringList> records = data->records(true);
        QCOMPARE(records.size(), 3);
        QCOMPARE(records.at(0),
            L({ "Caf\u00E9 Song", "Doe, Jane", "Line one \r\nLine two \r\nLine three", "Y", "2008-12-31" }));
        QCOMPARE(records.at(1), L({ "\"Say \"\"Amen\"\"\"", "Smith", "", "N", "" }));
        // A short line gives only the fields it has; records are not padded to the header's width.
        QCOMPARE(records.at(2), L({ "Short", "Lee" }));
        // Without a names line the first line is a record too.
        QCOMPARE(data->records(false).size(), 4);

        // A missing file gives a failed Result, not empty data.
        QVERIFY(!DelimitedText::read(testDataDir() + QStringLiteral("/exchange/missing.csv")).ok());
    }

    void exportLines()
    {
        const QList<DelimitedColumn> columns = songColumns();
        QCOMPARE(DelimitedText::headerLine(columns),
            QStringLiteral("SONGNR,TITLE,ACTIVE,INTRODUCED,LYRICS,Background"));
        const QVariantList song = { 17, 0, QStringLiteral("Say \"Amen\""), true, QDate(2008, 12, 31),
            QDateTime(QDate(2009, 1, 1), QTime(1, 2, 3)), QStringLiteral("A\r\nB"), QVariant() };
        // SONGID (17) and UPDATED are skipped. Every written value is quoted, including the
        // integer 0, and an inner quote is doubled. true becomes Y, the date is written year
        // first, and the memo's CR becomes a space, so "A\r\nB" is written as "A \nB". A null text
        // value is written as "".
        QCOMPARE(DelimitedText::recordLine(columns, song),
            QStringLiteral("\"0\",\"Say \"\"Amen\"\"\",\"Y\",\"2008-12-31\",\"A \nB\",\"\""));
        const QVariantList empty = { QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
            QVariant(), QVariant() };
        // A null boolean is written as N; every other null is written as an empty quoted value.
        QCOMPARE(DelimitedText::recordLine(columns, empty), QStringLiteral("\"\",\"\",\"N\",\"\",\"\",\"\""));

        // The comma goes after every value but the table's last column, even
        // when that column is not written.
        const QList<DelimitedColumn> lastHidden
            = { { QStringLiteral("A"), FieldType::Text }, { QStringLiteral("B"), FieldType::Text, false } };
        QCOMPARE(DelimitedText::headerLine(lastHidden), QStringLiteral("A,"));
        QCOMPARE(DelimitedText::recordLine(lastHidden, { QStringLiteral("x"), QStringLiteral("y") }),
            QStringLiteral("\"x\","));
    }

    void formatValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("false") << QVariant(false) << FieldType::Boolean << QStringLiteral("N");
        QTest::newRow("null boolean") << QVariant() << FieldType::Boolean << QStringLiteral("N");
        // Text given for a date column passes through unchanged.
        QTest::newRow("date text") << QVariant(QStringLiteral("2001-02-03")) << FieldType::Date
                                   << QStringLiteral("2001-02-03");
        QTest::newRow("time") << QVariant(QTime(7, 8, 9)) << FieldType::Time << QStringLiteral("07:08:09");
        QTest::newRow("date and time") << QVariant(QDateTime(QDate(2001, 2, 3), QTime(14, 5, 6)))
                                       << FieldType::DateTime << QStringLiteral("2001-02-03 14:05:06");
        QTest::newRow("number") << QVariant(-42) << FieldType::Integer << QStringLiteral("-42");
        // In a memo a CR becomes a space and an LF is kept, so "a\rb\nc" becomes "a b\nc".
        QTest::newRow("memo lone cr")
            << QVariant(QStringLiteral("a\rb\nc")) << FieldType::Memo << QStringLiteral("a b\nc");
    }
    void formatValue()
    {
        QFETCH(QVariant, value);
        QFETCH(FieldType, type);
        QFETCH(QString, text);
        QCOMPARE(DelimitedText::formatValue(value, type), text);
    }

    void parseValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<QVariant>("value"); // invalid QVariant: conversion fails
        QTest::addColumn<bool>("ok");
        QTest::newRow("Y") << QStringLiteral("Y") << FieldType::Boolean << QVariant(true) << true;
        QTest::newRow("N") << QStringLiteral("N") << FieldType::Boolean << QVariant(false) << true;
        QTest::newRow("1") << QStringLiteral("1") << FieldType::Boolean << QVariant(true) << true;
        QTest::newRow("0") << QStringLiteral("0") << FieldType::Boolean << QVariant(false) << true;
        QTest::newRow("True") << QStringLiteral("True") << FieldType::Boolean << QVariant(true) << true;
        // The boolean check is case-sensitive: "Y" and "True" are accepted, but "y" is refused.
        QTest::newRow("y is not Y") << QStringLiteral("y") << FieldType::Boolean << QVariant() << false;
        // Empty text succeeds, with a value that compares equal to an invalid QVariant.
        QTest::newRow("empty boolean") << QString() << FieldType::Boolean << QVariant() << true;
        QTest::newRow("integer") << QStringLiteral("12") << FieldType::Integer << QVariant(12) << true;
        QTest::newRow("bad integer") << QStringLiteral("12a") << FieldType::Integer << QVariant() << false;
        QTest::newRow("date") << QStringLiteral("2008-12-31") << FieldType::Date
                              << QVariant(QDate(2008, 12, 31)) << true;
        QTest::newRow("short date parts")
            << QStringLiteral("2008-1-5") << FieldType::Date << QVariant(QDate(2008, 1, 5)) << true;
        // Only year-month-day order is accepted, although one-digit month and day parts are
        // allowed.
        QTest::newRow("other date form")
            << QStringLiteral("12/31/2008") << FieldType::Date << QVariant() << false;
        QTest::newRow("impossible date")
            << QStringLiteral("2008-02-30") << FieldType::Date << QVariant() << false;
        QTest::newRow("time") << QStringLiteral("07:08:09") << FieldType::Time << QVariant(QTime(7, 8, 9))
                              << true;
        QTest::newRow("date and time") << QStringLiteral("2001-02-03 14:05:06") << FieldType::DateTime
                                       << QVariant(QDateTime(QDate(2001, 2, 3), QTime(14, 5, 6))) << true;
        QTest::newRow("memo as is") << QStringLiteral(" a\r\nb ") << FieldType::Memo
                                    << QVariant(QStringLiteral(" a\r\nb ")) << true;
    }
    void parseValue()
    {
        QFETCH(QString, text);
        QFETCH(FieldType, type);
        QFETCH(QVariant, value);
        QFETCH(bool, ok);
        // On failure the expected message names the value and a kind. Boolean gives "boolean
        // value", Integer gives "integer value", and every other type gives "date".
        const Result<QVariant> parsed = DelimitedText::parseValue(text, type);
        QCOMPARE(parsed.ok(), ok);
        if (ok)
            QCOMPARE(*parsed, value);
        else
            QCOMPARE(parsed.message(),
                QStringLiteral("'%1' is not a valid ").arg(text)
                    + (type == FieldType::Boolean        ? QStringLiteral("boolean value")
                            : type == FieldType::Integer ? QStringLiteral("integer value")
                                                         : QStringLiteral("date")));
    }

    // Export, then import: the values come back as the import defines them.
    void roundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("songs.csv"));
        const QList<QVariantList> rows = {
            { 1, 5, QStringLiteral("Caf\u00E9, \u201CSong\u201D"), true, QDate(2008, 12, 31), QVariant(),
                QStringLiteral("A\r\nB"), QStringLiteral("sky.jpg") },
            { 2, 0, QStringLiteral("Say \"Amen\""), false, QVariant(), QVariant(),
                QStringLiteral("\"Q\"\r\nR,S\r\n"), QVariant() },
        };
        QVERIFY(DelimitedText::write(path, songColumns(), rows).ok());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The header is unquoted, the values are quoted, the header line ends with CRLF and é is
        // written as the UTF-8 bytes C3 A9.
        QVERIFY(file.readAll().startsWith(
            "SONGNR,TITLE,ACTIVE,INTRODUCED,LYRICS,Background\r\n\"5\",\"Caf\xC3\xA9, "));

        const Result<DelimitedData> data = DelimitedText::read(path);
        QVERIFY(data.ok());
        QCOMPARE(
            data->sourceFields, L({ "SONGNR", "TITLE", "ACTIVE", "INTRODUCED", "LYRICS", "Background" }));
        const QList<QStringList> records = data->records(true);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0),
            L({ "5", "Caf\u00E9, \u201CSong\u201D", "Y", "2008-12-31", "A \r\nB", "sky.jpg" }));
        // A doubled quote makes the import take the value whole.
        QCOMPARE(
            records.at(1), L({ "0", "\"Say \"\"Amen\"\"\"", "N", "", "\"\"\"Q\"\" \r\nR,S \r\n\"", "" }));
        QCOMPARE(*DelimitedText::parseValue(records.at(0).at(2), FieldType::Boolean), QVariant(true));
        QCOMPARE(*DelimitedText::parseValue(records.at(1).at(2), FieldType::Boolean), QVariant(false));
        QCOMPARE(
            *DelimitedText::parseValue(records.at(0).at(3), FieldType::Date), QVariant(QDate(2008, 12, 31)));
        // Empty date text parses to a null value.
        QVERIFY(DelimitedText::parseValue(records.at(1).at(3), FieldType::Date)->isNull());

        // The header alone when no song passes.
        QVERIFY(DelimitedText::write(path, songColumns(), {}).ok());
        const Result<DelimitedData> headerOnly = DelimitedText::read(path);
        QVERIFY(headerOnly.ok());
        QCOMPARE(headerOnly->lines.size(), 1);
        QVERIFY(headerOnly->records(true).isEmpty());

        // Writing into a folder that does not exist fails; write does not create the folder.
        QVERIFY(
            !DelimitedText::write(dir.filePath(QStringLiteral("no/folder/x.csv")), songColumns(), rows).ok());
    }
};

// Runs the tests with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestDelimitedText)
#include "tst_delimitedtext.moc"
