/*
 * Reads and writes comma-separated text whose fields may be quoted and may span lines. A
 * DelimitedRecordSplitter takes text in pieces and tracks whether an odd quote count has left a
 * record open. It hands out whole records, each with the index of the line where it ends. parse
 * feeds it a whole text at once, while DelimitedReader feeds it file pieces on demand, and
 * splitFields then cuts each record into fields. Writing quotes every value produced by
 * formatValue, and writeRows streams rows through a buffer into a replaced file; parseValue turns
 * field text back into typed values.
 */
#include "core/exchange/delimitedtext.h"

#include "core/exchange/textencoding.h"
#include "core/shell/filewrite.h"
#include "core/songs/notation.h"
#include "engine/database.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>

#include <cstring>
#include <utility>

namespace {

constexpr QChar kQuote = QLatin1Char('"');
constexpr QChar kComma = QLatin1Char(',');

// The end of a field that starts at from: the first comma outside quotes.
// Quotes toggle protection whether or not the field begins with one.
qsizetype fieldEnd(QStringView line, qsizetype from)
{
    bool quoted = false;
    const qsizetype n = line.size();
    for (qsizetype i = from; i < n; ++i) {
        const QChar c = line[i];
        if (c == kQuote)
            quoted = !quoted;
        else if (c == kComma && !quoted)
            return i;
    }
    return n;
}

QString quotedFieldValue(QStringView raw)
{
    // raw starts with a quote, so the search for the closing quote begins after it. Without a
    // closing quote, the value is the rest of the field with the opening quote removed.
    const qsizetype close = raw.indexOf(kQuote, 1);
    if (close < 0)
        return raw.sliced(1).toString();
    // When the closing quote is doubled, the field is returned as written, quotes included.
    if (close + 1 < raw.size() && raw[close + 1] == kQuote)
        return raw.toString();
    // Text after the closing quote (before the comma) is kept, not lost.
    QString value = raw.sliced(1, close - 1).toString();
    // For example, "ab"c gives abc.
    value += raw.sliced(close + 1);
    return value;
}

bool allDigits(QStringView s, int minLength, int maxLength)
{
    // Only ASCII digits count, and the length must lie between minLength and maxLength inclusive.
    if (s.size() < minLength || s.size() > maxLength)
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QDate parseDate(QStringView text)
{
    const QList<QStringView> parts = text.split(QLatin1Char('-'));
    // The year must have exactly four digits, the month and day one or two. Out-of-range numbers
    // pass here but give an invalid QDate, which parseValue reports.
    if (parts.size() != 3 || !allDigits(parts[0], 4, 4) || !allDigits(parts[1], 1, 2)
        || !allDigits(parts[2], 1, 2))
        return QDate();
    return QDate(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
}

QTime parseTime(QStringView text)
{
    const QList<QStringView> parts = text.split(QLatin1Char(':'));
    // Takes hours and minutes, with optional seconds that default to 0, each part one or two
    // digits. So "9:5" is 09:05:00, while "25:00" gives an invalid QTime.
    if (parts.size() < 2 || parts.size() > 3)
        return QTime();
    for (const QStringView part : parts)
        if (!allDigits(part, 1, 2))
            return QTime();
    return QTime(parts[0].toInt(), parts[1].toInt(), parts.size() == 3 ? parts[2].toInt() : 0);
}

Result<QVariant> conversionError(const QString &text, const char *what)
{
    return Error(
        Error::Code::Invalid, QStringLiteral("'%1' is not a valid %2").arg(text, QLatin1StringView(what)));
}

// Walks the exported columns and puts a comma after every value except the
// one of the table's last column.
template <typename ValueFn> QString buildLine(const QList<DelimitedColumn> &columns, ValueFn &&value)
{
    QString line;
    const qsizetype last = columns.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        if (!columns[i].exported)
            continue;
        value(line, i);
        if (i < last)
            line += kComma;
    }
    return line;
}

} // namespace

QList<QStringList> DelimitedData::records(bool firstLineHasNames) const
{
    QList<QStringList> out;
    // The first line is skipped as column names when asked. Empty lines, which parse leaves where
    // joined records began, are skipped too.
    for (qsizetype i = firstLineHasNames ? 1 : 0; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            out.append(DelimitedText::splitFields(lines[i]));
    return out;
}

QStringList DelimitedText::joinRecords(QStringList lines)
{
    // The open record grows in one string and each line's quotes are counted
    // once, so a quote left open over many lines costs each line once.
    QString record;
    bool open = false;
    const qsizetype n = lines.size();
    for (qsizetype i = 0; i < n; ++i) {
        const bool oddQuotes = lines[i].count(kQuote) % 2 != 0;
        if (!open) {
            if (oddQuotes && i + 1 < n) {
                record = std::exchange(lines[i], QString());
                open = true;
            }
            continue;
        }
        record += QLatin1StringView("\r\n");
        record += lines[i];
        // An odd count on this line closes the record the earlier lines opened.
        if (oddQuotes || i + 1 == n) {
            lines[i] = std::exchange(record, QString());
            open = false;
        } else {
            lines[i].clear();
        }
    }
    return lines;
}

QStringList DelimitedText::splitFields(QStringView line)
{
    QStringList fields;
    const qsizetype n = line.size();
    // An empty line gives no fields at all, while a line ending in a comma gives an empty last
    // field. So a,"b,c", gives a, then b,c, then an empty field.
    if (n == 0)
        return fields;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = fieldEnd(line, start);
        const QStringView raw = line.sliced(start, end - start);
        // Only a field whose first character is a quote is unquoted; blanks before a quote keep
        // the field as written.
        if (!raw.isEmpty() && raw.front() == kQuote)
            fields.append(quotedFieldValue(raw));
        else
            fields.append(raw.toString());
        if (end == n)
            break;
        start = end + 1;
        if (start == n) {
            fields.append(QString());
            break;
        }
    }
    return fields;
}

void DelimitedRecordSplitter::takeLine(QStringView line, QList<Record> *out)
{
    takeLine(line, line.count(kQuote) % 2 != 0, out);
}

void DelimitedRecordSplitter::takeLine(QStringView line, bool oddQuotes, QList<Record> *out)
{
    // m_line is the index of the line being taken. A record closed over several lines carries the
    // index of its closing line, and an empty line outside a record gives no record but is still
    // counted.
    if (!m_open) {
        if (oddQuotes) {
            m_record = line.toString();
            m_open = true;
        } else if (!line.isEmpty()) {
            out->append({ line.toString(), m_line });
        }
    } else {
        // Line breaks inside a record are stored as CR LF, whatever the source used.
        m_record += QLatin1StringView("\r\n");
        m_record += line;
        // An odd count on this line closes the record the earlier lines opened.
        if (oddQuotes) {
            out->append({ std::exchange(m_record, QString()), m_line });
            m_open = false;
        }
    }
    ++m_line;
}

namespace {

// The lines of text joined with CR LF, whatever ended them there.
QString joinedWithCrLf(QStringView text, qsizetype lines)
{
    QString joined;
    // Each LF or lone CR becomes two characters, so the text size plus the line count bounds the
    // result. A CR LF pair counts as one break.
    joined.reserve(text.size() + lines);
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        joined += text.sliced(start, i - start);
        joined += QLatin1StringView("\r\n");
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    joined += text.sliced(start);
    return joined;
}

} // namespace

void DelimitedRecordSplitter::takeLineOf(QStringView piece, qsizetype from, qsizetype to, QList<Record> *out)
{
    // A record whose lines are all in the piece is joined once it ends, in
    // one string of its final size, instead of growing line by line.
    const QStringView line = piece.sliced(from, to - from);
    const bool oddQuotes = line.count(kQuote) % 2 != 0;
    // m_sliceFrom is at least 0 only while the open record began in this same piece. Until its
    // closing line, only the end offset and line count grow and no text is copied.
    if (m_open && m_sliceFrom >= 0) {
        m_sliceTo = to;
        ++m_sliceLines;
        if (oddQuotes) {
            out->append(
                { joinedWithCrLf(piece.sliced(m_sliceFrom, to - m_sliceFrom), m_sliceLines), m_line });
            m_open = false;
            m_sliceFrom = -1;
        }
        ++m_line;
        return;
    }
    // An odd line that opens a record starts a slice of piece offsets instead of a copy.
    if (!m_open && oddQuotes) {
        m_open = true;
        m_sliceFrom = from;
        m_sliceTo = to;
        m_sliceLines = 1;
        ++m_line;
        return;
    }
    // Other lines, and lines of a record begun in an earlier piece, take the string path.
    takeLine(line, oddQuotes, out);
}

void DelimitedRecordSplitter::feed(QStringView piece, QList<Record> *out)
{
    qsizetype start = 0;
    const qsizetype n = piece.size();
    // A CR that ended the previous piece and an LF that starts this one are one line break, so the
    // LF is skipped.
    if (m_afterCr && n > 0) {
        if (piece[0] == QLatin1Char('\n'))
            start = 1;
        m_afterCr = false;
    }
    for (qsizetype i = start; i < n; ++i) {
        const QChar c = piece[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        // m_partial holds the unterminated end of earlier pieces. Once its line ends here, it is
        // completed and taken by the string path, because its text is not all in this piece.
        if (m_partial.isEmpty()) {
            takeLineOf(piece, start, i, out);
        } else {
            m_partial += piece.sliced(start, i - start);
            takeLine(m_partial, out);
            m_partial.clear();
        }
        // A CR at the very end of a piece leaves m_afterCr set for the next feed. A CR LF inside
        // the piece is consumed as one break.
        if (c == QLatin1Char('\r')) {
            if (i + 1 == n)
                m_afterCr = true;
            else if (piece[i + 1] == QLatin1Char('\n'))
                ++i;
        }
        start = i + 1;
    }
    // A record going on into the next piece is held as text from here.
    if (m_sliceFrom >= 0) {
        // From here on, m_record grows through takeLine with the lines of the following pieces.
        m_record = joinedWithCrLf(piece.sliced(m_sliceFrom, m_sliceTo - m_sliceFrom), m_sliceLines);
        m_sliceFrom = -1;
    }
    // Text after the last break is held until a later piece ends its line or finish takes it.
    if (start < n)
        m_partial += piece.sliced(start);
}

void DelimitedRecordSplitter::finish(QList<Record> *out)
{
    // A last line without a line break is taken here.
    if (!m_partial.isEmpty()) {
        takeLine(m_partial, out);
        m_partial.clear();
    }
    // A record still open runs to the end of the text.
    if (m_open) {
        // m_line was already advanced past the last line taken, so the open record is placed at
        // that line.
        out->append({ std::exchange(m_record, QString()), m_line - 1 });
        m_open = false;
    }
    m_afterCr = false;
}

DelimitedData DelimitedText::parse(QStringView text)
{
    DelimitedRecordSplitter splitter;
    QList<DelimitedRecordSplitter::Record> records;
    splitter.feed(text, &records);
    splitter.finish(&records);
    // A record joined from several lines stands at its last line, the lines
    // before it and empty lines staying as empty lines.
    DelimitedData data;
    data.lines.reserve(splitter.lineCount());
    for (DelimitedRecordSplitter::Record &r : records) {
        while (data.lines.size() < r.line)
            data.lines.append(QString());
        data.lines.append(std::move(r.text));
    }
    while (data.lines.size() < splitter.lineCount())
        data.lines.append(QString());
    // sourceFields are the fields of the first line, the header when the file has one.
    if (!data.lines.isEmpty())
        data.sourceFields = splitFields(data.lines.first());
    return data;
}

Result<DelimitedData> DelimitedText::read(const QString &path)
{
    auto text = readTextFile(path, MaxDelimitedFileBytes);
    if (!text)
        return text.error();
    return parse(*text);
}

Status DelimitedReader::open(const QString &path)
{
    m_splitter = DelimitedRecordSplitter();
    m_ready.clear();
    m_taken = 0;
    // m_finished is set before the open and cleared only after it succeeds, so next on a reader
    // whose open failed returns false.
    m_finished = true;
    KL_TRY(m_text.open(path, MaxDelimitedFileBytes));
    m_finished = false;
    return Status();
}

Result<bool> DelimitedReader::next(QStringList *fields, qsizetype *line)
{
    // Pieces are read until the splitter yields a record. An empty piece at the end of the file
    // runs finish once, and after that next returns false when the ready records are used up.
    while (m_taken >= m_ready.size()) {
        m_ready.clear();
        m_taken = 0;
        if (m_finished)
            return false;
        auto piece = m_text.read();
        if (!piece)
            return piece.error();
        if (piece->isEmpty() && m_text.atEnd()) {
            m_splitter.finish(&m_ready);
            m_finished = true;
        } else {
            m_splitter.feed(*piece, &m_ready);
        }
    }
    DelimitedRecordSplitter::Record &r = m_ready[m_taken++];
    *fields = DelimitedText::splitFields(r.text);
    *line = r.line;
    // The taken record's text is released, since only its fields go to the caller.
    r.text = QString();
    return true;
}

int DelimitedReader::percentRead() const
{
    // An empty or unknown size reports 100. Otherwise the result is the share of bytes read: 512
    // of 2048 bytes gives 25.
    if (m_text.size() <= 0)
        return 100;
    return static_cast<int>(m_text.bytesRead() * 100 / m_text.size());
}

QString DelimitedText::formatValue(const QVariant &value, FieldType type)
{
    switch (type) {
    case FieldType::Boolean:
        // Y and N are among the spellings parseValue reads back.
        return value.toBool() ? QStringLiteral("Y") : QStringLiteral("N");
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: {
        // An empty date stays empty rather than becoming some day in the past.
        if (value.isNull())
            return QString();
        // A QDate value goes straight to engine::dateText. Other values are converted for the
        // column's type, and text that gives nothing valid is written as it stands.
        if (type == FieldType::Date && value.typeId() == QMetaType::QDate)
            return engine::dateText(value.toDate());
        if (value.toString().isEmpty())
            return QString();
        if (type == FieldType::Date && value.toDate().isValid())
            return engine::dateText(value.toDate());
        if (type == FieldType::Time && value.toTime().isValid())
            return value.toTime().toString(QStringLiteral("hh:mm:ss"));
        if (type == FieldType::DateTime && value.toDateTime().isValid())
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return value.toString();
    }
    case FieldType::Memo: {
        QString text = value.toString();
        // Only carriage returns are replaced, each by a blank; line feeds stay.
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        return text;
    }
    case FieldType::Text:
    case FieldType::Integer:
        break;
    }
    // Text and integer values give their string, and a null value gives an empty string.
    return value.isNull() ? QString() : value.toString();
}

QString DelimitedText::headerLine(const QList<DelimitedColumn> &columns)
{
    // Column names are written without quotes.
    return buildLine(columns, [&](QString &line, qsizetype i) { line += columns[i].name; });
}

QString DelimitedText::recordLine(const QList<DelimitedColumn> &columns, const QVariantList &values)
{
    return buildLine(columns, [&](QString &line, qsizetype i) {
        // Each value is quoted with its inner quotes doubled. A row shorter than the columns gives
        // null values for the missing cells.
        QString text = formatValue(values.value(i), columns[i].type);
        text.replace(kQuote, QLatin1StringView("\"\""));
        line += kQuote;
        line += text;
        line += kQuote;
    });
}

QByteArray DelimitedText::format(const QList<DelimitedColumn> &columns, const QList<QVariantList> &rows)
{
    // Every line, the last included, ends in CR LF.
    QString text = headerLine(columns) + QLatin1StringView("\r\n");
    for (const QVariantList &row : rows) {
        text += recordLine(columns, row);
        text += QLatin1StringView("\r\n");
    }
    return text.toUtf8();
}

Status DelimitedText::write(
    const QString &path, const QList<DelimitedColumn> &columns, const QList<QVariantList> &rows)
{
    qsizetype next = 0;
    // Serves the list to writeRows one row per call; false ends the rows.
    return writeRows(path, columns, [&](QVariantList &row) -> Result<bool> {
        if (next == rows.size())
            return false;
        row = rows[next++];
        return true;
    });
}

namespace {

// Appends text between quotes as UTF-8, each quote doubled and, for a memo,
// each carriage return a blank: in one pass, the bytes that formatting the
// value, doubling its quotes and toUtf8 give (a lone surrogate becomes a
// question mark, as toUtf8 makes it).
void appendQuotedUtf8(QByteArray &out, QStringView text, bool memo)
{
    const qsizetype at = out.size();
    const qsizetype n = text.size();
    // No UTF-16 unit needs more than three bytes: a doubled quote takes two, and a surrogate pair
    // takes four for its two units. So at + 2 + 3n covers the worst case, and out is cut back to
    // the bytes written.
    out.resize(at + 2 + 3 * n);
    char *p = out.data() + at;
    *p++ = '"';
    const char16_t *s = text.utf16();
    // Four characters at a time while they are plain ASCII, no quote and
    // (in a memo) no carriage return: most of a song's text.
    constexpr quint64 kOnes = 0x0001000100010001ULL;
    constexpr quint64 kNotAscii = 0xFF80FF80FF80FF80ULL;
    // In x, each 16-bit lane equal to c becomes zero. Subtracting one from every lane sets bit 15
    // of a zero lane, and ~x keeps that bit only where x had it clear. Every lane has bit 15
    // clear, because holds runs only after the kNotAscii test found all four units below 0x80.
    const auto holds = [](quint64 four, char16_t c) {
        const quint64 x = four ^ (kOnes * c);
        return ((x - kOnes) & ~x & (kOnes << 15)) != 0;
    };
    for (qsizetype i = 0; i < n; ++i) {
        while (i + 4 <= n) {
            quint64 four;
            std::memcpy(&four, s + i, sizeof four);
            if ((four & kNotAscii) != 0 || holds(four, u'"') || (memo && holds(four, u'\r')))
                break;
            for (int k = 0; k < 4; ++k)
                *p++ = char(s[i + k]);
            i += 4;
        }
        // The fast loop may have consumed the rest of the text.
        if (i == n)
            break;
        const char16_t c = s[i];
        // ASCII takes one byte, with a quote written twice and, in a memo, a carriage return
        // written as a blank. Units below 0x800 take two bytes, a valid surrogate pair takes four
        // (its low half consumed), a lone surrogate becomes a question mark, and every other unit
        // takes three.
        if (c < 0x80) {
            if (c == u'"')
                *p++ = '"';
            *p++ = memo && c == u'\r' ? ' ' : char(c);
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            const char32_t u = QChar::surrogateToUcs4(c, s[++i]);
            *p++ = char(0xF0 | (u >> 18));
            *p++ = char(0x80 | ((u >> 12) & 0x3F));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(c)) {
            *p++ = '?';
        } else {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    *p++ = '"';
    // Drops the unused part of the worst-case reservation.
    out.truncate(p - out.constData());
}

} // namespace

Status DelimitedText::writeRows(
    const QString &path, const QList<DelimitedColumn> &columns, const RowSource &nextRow)
{
    // WriteFileReplacing supplies the temporary path to write. Errors name the destination path
    // and give the file's error text.
    return WriteFileReplacing(path, [&](const QString &temporaryPath) -> Status {
        QFile file(temporaryPath);
        const auto failed = [&] {
            return Error(Error::Code::File,
                QStringLiteral("Cannot write file \"%1\": %2").arg(path, file.errorString()));
        };
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return failed();
        // Lines gather in a buffer of about a megabyte between writes.
        constexpr qsizetype kFlushBytes = 1 << 20;
        // The header is written unquoted, as headerLine makes it; only the row values go through
        // appendQuotedUtf8.
        QByteArray buffer = (headerLine(columns) + QLatin1StringView("\r\n")).toUtf8();
        const qsizetype last = columns.size() - 1;
        QVariantList row;
        for (;;) {
            // An error from the row source stops writing and is returned; false ends the rows.
            auto more = nextRow(row);
            if (!more)
                return more.error();
            if (!*more)
                break;
            for (qsizetype i = 0; i <= last; ++i) {
                if (!columns[i].exported)
                    continue;
                // A memo's text goes in as it stands, its carriage returns
                // made blanks on the way, rather than through a changed copy.
                const bool memo = columns[i].type == FieldType::Memo;
                const QVariant &value = row.value(i);
                // A null memo gives empty quotes. Other types go through formatValue, as in
                // recordLine, so the quoted bytes of each value match what format produces.
                appendQuotedUtf8(buffer,
                    memo ? (value.isNull() ? QString() : value.toString())
                         : formatValue(value, columns[i].type),
                    memo);
                if (i < last)
                    buffer += ',';
            }
            buffer += "\r\n";
            // The buffer is written whenever it reaches kFlushBytes, and once more, followed by a
            // flush, after the last row.
            if (buffer.size() >= kFlushBytes) {
                if (file.write(buffer) != buffer.size())
                    return failed();
                buffer.truncate(0);
            }
        }
        if (file.write(buffer) != buffer.size() || !file.flush())
            return failed();
        return Status();
    });
}

Result<QVariant> DelimitedText::parseValue(const QString &text, FieldType type)
{
    // Text and memo values are returned as given, even when empty. For every other type, empty
    // text means a null value.
    if (type == FieldType::Text || type == FieldType::Memo)
        return QVariant(text);
    if (text.isEmpty())
        return QVariant();
    switch (type) {
    case FieldType::Boolean:
        // Booleans accept exactly 0, N, 1 and Y, or true and false in any case. A lower-case y or
        // n is an error.
        if (text == QLatin1StringView("0") || text == QLatin1StringView("N"))
            return QVariant(false);
        if (text == QLatin1StringView("1") || text == QLatin1StringView("Y"))
            return QVariant(true);
        if (text.compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0)
            return QVariant(true);
        if (text.compare(QLatin1StringView("false"), Qt::CaseInsensitive) == 0)
            return QVariant(false);
        return conversionError(text, "boolean value");
    case FieldType::Integer: {
        bool ok = false;
        // Blanks around an integer are ignored, and text that does not fit an int fails.
        const int number = text.trimmed().toInt(&ok);
        if (!ok)
            return conversionError(text, "integer value");
        return QVariant(number);
    }
    case FieldType::Date: {
        const QDate date = parseDate(text);
        if (!date.isValid())
            return conversionError(text, "date");
        return QVariant(date);
    }
    case FieldType::Time: {
        const QTime time = parseTime(text);
        if (!time.isValid())
            return conversionError(text, "time");
        return QVariant(time);
    }
    case FieldType::DateTime: {
        // Date and time are split at the first blank, and both halves must be valid. A date alone
        // gives midnight.
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        const QDate date = parseDate(QStringView(text).first(blank < 0 ? text.size() : blank));
        const QTime time = blank < 0 ? QTime(0, 0) : parseTime(QStringView(text).sliced(blank + 1));
        if (!date.isValid() || !time.isValid())
            return conversionError(text, "date and time");
        return QVariant(QDateTime(date, time));
    }
    case FieldType::Text:
    case FieldType::Memo:
        break;
    }
    return QVariant(text);
}
