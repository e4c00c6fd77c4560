/*
 * Turns a filter typed as text into a FilterCondition, and writes the songs of a table object as
 * delimited text. tokenize splits the text into bare words, quoted values and comparison symbols.
 * FilterTextReader walks those tokens from left to right. It matches each field name against the
 * FilterField list and each operator against kPhrases. Each run of conditions joined by "and"
 * becomes an And group, and these groups are put under an Or group when "or" appears. ExportSongs
 * first puts the table in primary order and applies the filter expression. It then streams one row
 * per record through DelimitedText::writeRows, so the whole file is never held at once.
 */
#include "core/exchange/songexport.h"

#include "core/exchange/songimport.h"
#include "core/storage/songtables.h"
#include "engine/database.h"
#include "engine/table.h"

#include <optional>

namespace {

using Operator = FilterCondition::Operator;

// The phrases an operator may be typed as, longest first where one starts
// another.
struct OperatorPhrase
{
    const char *text;
    Operator op;
};

// The table is scanned top to bottom and the first match wins, so a longer phrase must come before
// a phrase that begins it: "is less than" would otherwise match the first three tokens of "is less
// than or equal to" and leave "or equal to" behind. Symbols need no such care, because tokenize
// already makes "<=" a single token.
const OperatorPhrase kPhrases[] = {
    { "is less than or equal to", Operator::LessOrEqual },
    { "is greater than or equal to", Operator::GreaterOrEqual },
    { "is less than", Operator::Less },
    { "is greater than", Operator::Greater },
    { "is not empty", Operator::IsNotEmpty },
    { "is empty", Operator::IsEmpty },
    { "is between", Operator::Between },
    { "does not equal", Operator::NotEqual },
    { "does not contain", Operator::NotContains },
    { "begins with", Operator::BeginsWith },
    { "between", Operator::Between },
    { "contains", Operator::Contains },
    { "equals", Operator::Equal },
    { "<=", Operator::LessOrEqual },
    { ">=", Operator::GreaterOrEqual },
    { "<>", Operator::NotEqual },
    { "!=", Operator::NotEqual },
    { "=", Operator::Equal },
    { "<", Operator::Less },
    { ">", Operator::Greater },
};

// One unit of the typed filter. quoted is set for text taken from quotes, so such a token is never
// read as "and", "or" or an operator word, and a value such as 'and' can still be searched for.
struct Token
{
    QString text;
    bool quoted = false;
};

// Every failure in reading the filter comes back as Error::Code::Invalid, with this lead-in ahead
// of the detail.
Error filterError(const QString &detail)
{
    return Error(Error::Code::Invalid, QStringLiteral("The filter cannot be read: %1").arg(detail));
}

// These characters end a bare word and start a symbol token, so "Tempo>=90" splits into "Tempo",
// ">=" and "90" without needing blanks.
bool isSymbol(QChar c)
{
    return c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('!');
}

// Goes through the text once and fails only on an unclosed quote. Bare words run until a blank, a
// symbol or a quote character, so each bare token has at least one character. A quoted token may
// be empty, as with ''.
Result<QList<Token>> tokenize(const QString &text)
{
    QList<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            Token t { QString(), true };
            ++i;
            for (;;) {
                if (i >= n)
                    return filterError(QStringLiteral("a quoted value has no closing quote"));
                // Inside quotes, a doubled quote character stands for one literal quote: 'it''s'
                // gives the value it's and continues reading. A single quote character closes the
                // value.
                if (text[i] == c) {
                    if (i + 1 < n && text[i + 1] == c) {
                        t.text += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += text[i++];
            }
            tokens.append(t);
        } else if (isSymbol(c)) {
            Token t { QString(c), false };
            ++i;
            // A second character joins the symbol only when it is "=" (after any symbol) or ">"
            // after "<". So "<=" and "<>" become one token, while "><" becomes two tokens.
            if (i < n
                && (text[i] == QLatin1Char('=') || (c == QLatin1Char('<') && text[i] == QLatin1Char('>'))))
                t.text += text[i++];
            tokens.append(t);
        } else {
            Token t;
            while (i < n && !text[i].isSpace() && !isSymbol(text[i]) && text[i] != QLatin1Char('\'')
                && text[i] != QLatin1Char('"'))
                t.text += text[i++];
            tokens.append(t);
        }
    }
    return tokens;
}

// A recursive-descent reader over the token list. It holds references to the tokens and fields, so
// both must outlive it; FilterConditionFromText keeps them alive for the single read() call. m_pos
// is the only moving state.
class FilterTextReader
{
public:
    FilterTextReader(const QList<Token> &tokens, const QList<FilterField> &fields)
        : m_tokens(tokens)
        , m_fields(fields)
    {
    }

    // "and" binds closer than "or". For example, "a = 1 and b = 2 or c = 3" gives Or(And(a = 1, b
    // = 2), c = 3). Input without any "or" returns the And group as it stands, even when that
    // group has only one condition.
    Result<FilterCondition> read()
    {
        QList<FilterCondition> orGroups;
        FilterCondition andGroup = FilterCondition::group(FilterCondition::Join::And);
        while (m_pos < m_tokens.size()) {
            auto leaf = readCondition();
            if (!leaf)
                return leaf;
            andGroup.append(*leaf);
            if (m_pos >= m_tokens.size())
                break;
            if (isWord(m_pos, "and")) {
                ++m_pos;
            } else if (isWord(m_pos, "or")) {
                ++m_pos;
                orGroups.append(andGroup);
                andGroup = FilterCondition::group(FilterCondition::Join::And);
            } else {
                return filterError(QStringLiteral("'%1' was not expected").arg(m_tokens[m_pos].text));
            }
            // A joining word with nothing after it, as in "a = 1 and", is refused here rather than
            // accepted as a complete filter.
            if (m_pos >= m_tokens.size())
                return filterError(QStringLiteral("a condition is missing at the end"));
        }
        if (orGroups.isEmpty())
            return andGroup;
        orGroups.append(andGroup);
        FilterCondition top = FilterCondition::group(FilterCondition::Join::Or);
        for (const FilterCondition &g : std::as_const(orGroups))
            top.append(g.children().size() == 1 ? g.children().first() : g);
        return top;
    }

private:
    bool isWord(qsizetype at, const char *word) const
    {
        return at < m_tokens.size() && !m_tokens[at].quoted
            && m_tokens[at].text.compare(QLatin1StringView(word), Qt::CaseInsensitive) == 0;
    }

    // The operator phrase starting at token at: its operator and length.
    std::optional<std::pair<Operator, int>> operatorAt(qsizetype at) const
    {
        for (const OperatorPhrase &p : kPhrases) {
            const QStringList words = QString::fromLatin1(p.text).split(QLatin1Char(' '));
            // The phrase can match only if all of its words fit in the tokens that remain. The int
            // returned is the number of tokens the phrase takes up, which the caller then skips.
            bool match = at + words.size() <= m_tokens.size();
            for (qsizetype k = 0; match && k < words.size(); ++k)
                match = !m_tokens[at + k].quoted
                    && m_tokens[at + k].text.compare(words[k], Qt::CaseInsensitive) == 0;
            if (match)
                return std::make_pair(p.op, int(words.size()));
        }
        return std::nullopt;
    }

    // Column names are tried across all fields before any display label is tried, so a column
    // whose name equals another field's label wins. The pointer returned points into m_fields.
    const FilterField *findField(const QString &name) const
    {
        for (const FilterField &f : m_fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return &f;
        for (const FilterField &f : m_fields)
            if (f.label.compare(name, Qt::CaseInsensitive) == 0)
                return &f;
        return nullptr;
    }

    // The next token is the value whatever it is, quoted or not. In "Title = and", for example,
    // the value is the word "and".
    Result<QString> readValue(const FilterField &field)
    {
        if (m_pos >= m_tokens.size())
            return filterError(QStringLiteral("a value for %1 is missing").arg(field.label));
        return m_tokens[m_pos++].text;
    }

    Result<FilterCondition> readCondition()
    {
        // The field's name runs up to the operator (labels may have blanks).
        QStringList nameWords;
        std::optional<std::pair<Operator, int>> op;
        // The first token always goes into the name, even when it looks like an operator, so a
        // column called "contains" can still be filtered. Tokens are then added until an operator
        // phrase starts. For example, "Song Number = 5" gives the name "Song Number" and the
        // operator "=". When the loop stops, op holds the match that was found.
        while (m_pos < m_tokens.size() && !(op = nameWords.isEmpty() ? std::nullopt : operatorAt(m_pos)))
            nameWords.append(m_tokens[m_pos++].text);
        const QString name = nameWords.join(QLatin1Char(' '));
        if (!op)
            return filterError(nameWords.isEmpty() ? QStringLiteral("a condition is missing")
                                                   : QStringLiteral("no operator follows '%1'").arg(name));
        const FilterField *field = findField(name);
        if (!field)
            return filterError(QStringLiteral("there is no column '%1'").arg(name));
        // The operator's tokens are skipped only after the field is found, so the error message
        // names the field as it was typed.
        m_pos += op->second;
        FilterCondition leaf = FilterCondition::leaf(field->name, op->first);
        leaf.setLabel(field->label);
        // The operand count decides how many values follow the operator. With two values, they
        // must be joined by an unquoted "and", as in "Tempo between 60 and 90". That "and" is
        // consumed here, so read() never sees it as a join between conditions.
        const int operands = FilterCondition::operandCount(op->first);
        if (operands >= 1) {
            auto value = readValue(*field);
            if (!value)
                return value.error();
            leaf.setValue(*value);
        }
        if (operands == 2) {
            if (!isWord(m_pos, "and"))
                return filterError(QStringLiteral("'between' needs two values joined by 'and'"));
            ++m_pos;
            auto value = readValue(*field);
            if (!value)
                return value.error();
            leaf.setValue2(*value);
        }
        return leaf;
    }

    const QList<Token> &m_tokens;
    const QList<FilterField> &m_fields;
    qsizetype m_pos = 0;
};

} // namespace

// Data columns are kept in table order. SONGID and UPDATED (compared without regard to case) are
// marked as not exported rather than removed, so the other columns keep their positions.
QList<DelimitedColumn> SongExportColumns(const engine::Table &songs)
{
    QList<DelimitedColumn> columns;
    for (int i = 0; i < songs.fieldCount(); ++i) {
        const engine::Field *f = songs.field(i);
        if (f->kind() != engine::Field::Kind::Data)
            continue;
        const bool skipped = f->name().compare(QLatin1StringView("SONGID"), Qt::CaseInsensitive) == 0
            || f->name().compare(QLatin1StringView("UPDATED"), Qt::CaseInsensitive) == 0;
        columns.append({ f->name(), SongImport::fieldType(f->type()), !skipped });
    }
    return columns;
}

QList<FilterField> SongFilterFields(const engine::Table &songs)
{
    QList<FilterField> fields;
    for (int i = 0; i < songs.fieldCount(); ++i) {
        const engine::Field *f = songs.field(i);
        // Only visible data columns that are not blobs can be named in a filter.
        if (f->kind() != engine::Field::Kind::Data || !f->visible() || f->type() == engine::ColumnType::Blob)
            continue;
        fields.append(FilterField(f->name(), f->displayLabel(), f->type()));
    }
    return fields;
}

Result<FilterCondition> FilterConditionFromText(const QString &text, const QList<FilterField> &fields)
{
    auto tokens = tokenize(text);
    if (!tokens)
        return tokens.error();
    return FilterTextReader(*tokens, fields).read();
}

Result<int> ExportSongs(engine::Table &songs, const QString &fileName, const QString &filterExpression)
{
    if (fileName.trimmed().isEmpty())
        return Error(Error::Code::Invalid, QStringLiteral("Please specify a filename"));
    // An empty index name gives primary order. The filter is applied after it, and the record walk
    // below then follows both.
    KL_TRY(songs.setIndex(QString()));
    KL_TRY(songs.setFilter(filterExpression));
    const QList<DelimitedColumn> columns = SongExportColumns(songs);
    QList<engine::Field *> fields;
    // Each Field pointer is looked up once, in the same order as columns, so the row callback can
    // index it by position.
    for (const DelimitedColumn &c : columns)
        fields.append(songs.fieldByName(c.name));

    // Each song is written as the walk reaches it: the file is never held
    // whole, whatever the number of songs.
    int written = 0;
    bool started = false;
    // The whole walk over the records runs inside one read transaction on the table's database.
    engine::ReadTransaction walk(songs.database());
    // writeRows calls this once per row: true means row has been filled, and false means there are
    // no more records. The first call moves to the first record and each later call moves to the
    // next one.
    KL_TRY(DelimitedText::writeRows(fileName, columns, [&](QVariantList &row) -> Result<bool> {
        KL_TRY(started ? songs.next() : songs.first());
        started = true;
        if (songs.eof())
            return false;
        row.clear();
        row.reserve(columns.size());
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const engine::Field *f = fields[i];
            // A column that is not exported, or a null field, still gets a cell: false for Boolean
            // and an empty value for any other type, so each line keeps the full column count.
            if (!columns[i].exported || f->isNull()) {
                row.append(columns[i].type == FieldType::Boolean ? QVariant(false) : QVariant());
                continue;
            }
            switch (columns[i].type) {
            case FieldType::Boolean:
                row.append(f->asBoolean());
                break;
            case FieldType::Date:
                row.append(f->asDate());
                break;
            case FieldType::Time:
                row.append(f->asTime());
                break;
            case FieldType::DateTime:
                row.append(f->asDateTime());
                break;
            case FieldType::Text:
            // Integer and Memo columns are written as their string form, the same as Text.
            case FieldType::Integer:
            case FieldType::Memo:
                row.append(f->asString());
                break;
            }
        }
        ++written;
        return true;
    }));
    return written;
}

// The work is done on a new songs table object. The condition becomes an expression using this
// table's filter fields, and any failure from opening the table or building the expression is
// passed back as it is.
Result<int> ExportSongs(TdmSongs &songs, const QString &fileName, const FilterCondition &filter)
{
    if (fileName.trimmed().isEmpty())
        return Error(Error::Code::Invalid, QStringLiteral("Please specify a filename"));
    auto opened = songs.NewSongsTable();
    if (!opened)
        return opened.error();
    auto expression = filter.toExpression(SongFilterFields(**opened));
    if (!expression)
        return expression.error();
    return ExportSongs(**opened, fileName, *expression);
}
