#pragma once

#include "core/exchange/textencoding.h"
#include "engine/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <functional>

// Column types as the song export and import know them.
enum class FieldType : int {
    Text = 0,
    Integer = 1,
    Boolean = 2,
    Date = 3,
    Time = 4,
    DateTime = 5,
    Memo = 6,
};

// One column of the table being exported. A column that is not exported
// (the record identifier, the change stamp) still counts for the comma rule.
struct DelimitedColumn
{
    QString name;
    FieldType type = FieldType::Text;
    bool exported = true;
};

// A delimited file as the import reads it.
struct DelimitedData
{
    // The file's lines after multi-line records are joined. A record joined
    // from several lines stands at the index of its last line; the lines it
    // was joined from stay as empty lines, so indexes still count file lines.
    QStringList lines;
    // The fields of the first line, whether or not it holds names.
    QStringList sourceFields;

    // Field lists of the lines from the first (or the second, when the first
    // holds names) on, with empty lines left out.
    QList<QStringList> records(bool firstLineHasNames) const;
};

// Comma-separated song text: the export writes it, the import reads it back.
//
// Export: a header line of column names, then one line per record, every
// value in double quotes with inner quotes doubled; booleans as Y/N, dates
// yyyy-mm-dd, times hh:mm:ss, memos with CR replaced by a blank (their LFs
// stay, so a memo spans file lines inside its quotes). Lines end with CR LF,
// the file is UTF-8.
//
// Import: UTF-8 when valid, else Windows-1252; a line with an odd number of
// quotes continues on the next line (joined with CR LF); fields are split by
// splitFields.
class DelimitedText
{
public:
    // Fails with the file's error text when the file cannot be read, and
    // with a message when it holds more than MaxDelimitedFileBytes (textencoding.h).
    static Result<DelimitedData> read(const QString &path);
    // Writes by WriteFileReplacing (filewrite.h): through a temporary file,
    // so a failure leaves an old file whole; only an ordinary file is replaced.
    // Each row holds one value per column, exported or not.
    static Status write(
        const QString &path, const QList<DelimitedColumn> &columns, const QList<QVariantList> &rows);
    // The same with the rows given one at a time, each written as it comes,
    // so the file is never held whole: nextRow fills the row and gives true,
    // or gives false after the last one (an error stops the write and leaves
    // an old file whole).
    using RowSource = std::function<Result<bool>(QVariantList &row)>;
    static Status writeRows(
        const QString &path, const QList<DelimitedColumn> &columns, const RowSource &nextRow);

    static DelimitedData parse(QStringView text);
    static QByteArray format(const QList<DelimitedColumn> &columns, const QList<QVariantList> &rows);

    static QStringList joinRecords(QStringList lines);
    // Fields at single commas (an empty field between two commas or after a
    // trailing comma is an empty value). A field that begins with a quote
    // runs to its closing quote and loses both quotes, unless it holds a
    // doubled quote: then it is taken whole, quotes and all. Quotes inside a
    // field that does not begin with one protect commas and stay in the
    // value. A field whose closing quote is missing runs to the end of the
    // line without its opening quote. An empty line has no fields.
    static QStringList splitFields(QStringView line);

    static QString headerLine(const QList<DelimitedColumn> &columns);
    static QString recordLine(const QList<DelimitedColumn> &columns, const QVariantList &values);
    // One value in its export form, before quoting.
    static QString formatValue(const QVariant &value, FieldType type);

    // The import's conversion of one field text for a column of that type:
    // empty text is an empty (null) value; booleans take exactly "0"/"N" as
    // false and "1"/"Y" as true, or true/false in any case; dates
    // yyyy-mm-dd, times hh:mm:ss. Fails with the conversion's message.
    static Result<QVariant> parseValue(const QString &text, FieldType type);
};

// Splits delimited text into records as DelimitedText::parse does, taking
// the text piece by piece in one pass: lines end at CR LF, CR or LF, a line
// with an odd number of quotes opens a record that the next such line (or
// the end of the text) closes, and the lines of a record are joined with
// CR LF. Empty lines outside a record give no record.
class DelimitedRecordSplitter
{
public:
    struct Record
    {
        QString text;
        qsizetype line = 0; // index of the file line the record ends on
    };

    // Takes the next piece of text; the records it completes go to out.
    void feed(QStringView piece, QList<Record> *out);
    // The end of the text: its last line, and a record still open.
    void finish(QList<Record> *out);
    // File lines seen so far.
    qsizetype lineCount() const { return m_line; }

private:
    void takeLine(QStringView line, QList<Record> *out);
    void takeLine(QStringView line, bool oddQuotes, QList<Record> *out);
    void takeLineOf(QStringView piece, qsizetype from, qsizetype to, QList<Record> *out);

    QString m_partial; // the start of a line the next piece goes on with
    QString m_record; // the open record's lines so far
    bool m_open = false;
    bool m_afterCr = false; // the last piece ended with CR: a leading LF belongs to it
    qsizetype m_line = 0;
    // The open record while it is still a part of the piece being fed
    // (from the start of its first line to the end of its last), or -1.
    qsizetype m_sliceFrom = -1;
    qsizetype m_sliceTo = 0;
    qsizetype m_sliceLines = 0;
};

// Reads a delimited file record by record, as DelimitedText::read and
// DelimitedData::records see it, holding no more than the record being read
// and a piece of the file.
class DelimitedReader
{
public:
    // Fails as DelimitedText::read does.
    Status open(const QString &path);
    // The next record that is not an empty line: its fields (splitFields)
    // and the index of the file line it ends on. False at the end.
    Result<bool> next(QStringList *fields, qsizetype *line);
    // How much of the file has been read, 0 to 100.
    int percentRead() const;

private:
    TextFileReader m_text;
    DelimitedRecordSplitter m_splitter;
    QList<DelimitedRecordSplitter::Record> m_ready;
    qsizetype m_taken = 0;
    bool m_finished = true;
};
