#pragma once

#include "engine/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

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
