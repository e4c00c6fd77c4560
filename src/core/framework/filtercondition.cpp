/*
 * Models a filter as a tree: groups join their children with AND or OR, and each leaf names a
 * field, an operator and up to two values. The tree is stored as JSON through toJson and fromJson,
 * with a format number and a root that is always a group. toExpression turns it into SQL condition
 * text, checked against the FilterField list that FilterFieldsOf builds from a table. describe
 * turns it into readable text. Values reach the SQL only through literal and likePattern, which
 * convert a value to the column's type or quote it through the engine. A lookup field is filtered
 * through a subquery on its source table, matched through the table's key field.
 */
#include "core/framework/filtercondition.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

#include <cmath>
#include <limits>
#include <optional>

using engine::ColumnType;

namespace {

// The root is read at depth 0, so a group more than 32 levels below it is refused; kFormat is
// written as "format", and fromJson takes only this exact number.
constexpr int kMaxDepth = 32;
constexpr int kFormat = 1;

struct OperatorName
{
    FilterCondition::Operator op;
    const char *key; // stored form
    const char *text; // shown to the user
};

// key is what nodeToJson writes and nodeFromJson searches for; text is what operatorText gives to
// describe and to error messages.
const OperatorName kOperators[] = {
    { FilterCondition::Operator::Equal, "equals", "equals" },
    { FilterCondition::Operator::NotEqual, "notEquals", "does not equal" },
    { FilterCondition::Operator::Less, "less", "is less than" },
    { FilterCondition::Operator::LessOrEqual, "lessOrEqual", "is less than or equal to" },
    { FilterCondition::Operator::Greater, "greater", "is greater than" },
    { FilterCondition::Operator::GreaterOrEqual, "greaterOrEqual", "is greater than or equal to" },
    { FilterCondition::Operator::BeginsWith, "beginsWith", "begins with" },
    { FilterCondition::Operator::Contains, "contains", "contains" },
    { FilterCondition::Operator::NotContains, "notContains", "does not contain" },
    { FilterCondition::Operator::IsEmpty, "isEmpty", "is empty" },
    { FilterCondition::Operator::IsNotEmpty, "isNotEmpty", "is not empty" },
    { FilterCondition::Operator::Between, "between", "is between" },
};

const OperatorName *findOperator(FilterCondition::Operator op)
{
    for (const OperatorName &o : kOperators)
        if (o.op == op)
            return &o;
    return nullptr;
}

bool isTextType(ColumnType t)
{
    // Memo counts as text here, so it is quoted, compared without regard to case and tested for
    // empty text.
    return t == ColumnType::VarChar || t == ColumnType::Char || t == ColumnType::Memo;
}

bool isIntegerType(ColumnType t)
{
    return t == ColumnType::Integer || t == ColumnType::SmallInt || t == ColumnType::AutoInc
        || t == ColumnType::LargeInt;
}

bool isIntegerVariant(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

Error badValue(const FilterCondition &c, const QVariant &v)
{
    // The message names the condition's label when it has one, otherwise its field.
    const QString name = c.label().isEmpty() ? c.field() : c.label();
    return Error(
        Error::Code::Invalid, QStringLiteral("'%1' is not a valid value for %2").arg(v.toString(), name));
}

// ---------------------------------------------------------------- values

std::optional<qlonglong> integerOf(const QVariant &v)
{
    // Text is trimmed and must parse as a whole number, so "12.0" is refused as text, while a
    // double 12.0 is accepted; the 9.0e18 bound keeps the cast inside the qlonglong range of about
    // 9.22e18.
    bool ok = false;
    if (v.typeId() == QMetaType::QString) {
        const qlonglong n = v.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qlonglong>(n) : std::nullopt;
    }
    if (isIntegerVariant(v)) {
        const qlonglong n = v.toLongLong(&ok);
        return ok ? std::optional<qlonglong>(n) : std::nullopt;
    }
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e18)
            return static_cast<qlonglong>(d);
    }
    return std::nullopt;
}

std::optional<double> floatOf(const QVariant &v)
{
    bool ok = false;
    double d = 0;
    if (v.typeId() == QMetaType::QString)
        d = v.toString().trimmed().toDouble(&ok);
    else if (isIntegerVariant(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        d = v.toDouble(&ok);
    // NaN and infinities are refused, so the literal written is always a finite number.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<bool> booleanOf(const QVariant &v)
{
    // Any nonzero integer reads as true; text accepts only true, false, 1 or 0, in any case, once
    // trimmed.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isIntegerVariant(v))
        return v.toLongLong() != 0;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("1"))
            return true;
        if (s == QLatin1String("false") || s == QLatin1String("0"))
            return false;
    }
    return std::nullopt;
}

QDate dateOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        // Only the exact ten-character yyyy-MM-dd form is read from text; a date without leading
        // zeros has another length and gives an invalid date.
        if (s.size() == 10)
            return QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
    }
    return QDate();
}

QTime timeOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QTime)
        return v.toTime();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        QTime t = QTime::fromString(s, QStringLiteral("hh:mm:ss"));
        // Seconds are optional: "hh:mm" is tried when "hh:mm:ss" fails.
        return t.isValid() ? t : QTime::fromString(s, QStringLiteral("hh:mm"));
    }
    return QTime();
}

// The value as an SQL literal of the column's type: a number checked to be
// one, or text quoted by the engine. Nothing else reaches the statement.
Result<QString> literal(const FilterCondition &c, ColumnType type, const QVariant &v)
{
    if (isTextType(type))
        return engine::quoteText(v.isNull() ? QString() : v.toString());
    if (isIntegerType(type)) {
        if (auto n = integerOf(v))
            return QString::number(*n);
    } else if (type == ColumnType::Float) {
        if (auto d = floatOf(v))
            return QString::number(*d, 'g', 17);
    } else if (type == ColumnType::Boolean) {
        if (auto b = booleanOf(v))
            return *b ? QStringLiteral("1") : QStringLiteral("0");
    } else if (type == ColumnType::Date || type == ColumnType::Timestamp) {
        const QDate d = dateOf(v);
        if (d.isValid())
            return engine::quoteText(d.toString(QStringLiteral("yyyy-MM-dd")));
    } else if (type == ColumnType::Time) {
        const QTime t = timeOf(v);
        if (t.isValid())
            return engine::quoteText(t.toString(QStringLiteral("hh:mm:ss")));
    }
    return badValue(c, v);
}

// LIKE pattern with the wildcards and the escape character of the typed
// text taken literally.
QString likePattern(const QString &text, bool leadingWildcard)
{
    // For "contains 50%_off" the pattern before quoting is %50\%\_off%: each backslash, '%' and
    // '_' gets a backslash, which the ESCAPE clause makes literal.
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    return engine::quoteText((leadingWildcard ? QStringLiteral("%") : QString()) + escaped + QLatin1Char('%'))
        + QStringLiteral(" ESCAPE '\\'");
}

// One leaf over a value expression (a quoted column, or a lookup's result
// expression). matchesEmpty: an empty value meets the condition.
struct LeafSql
{
    // The condition as SQL over the value expression handed to leafSql.
    QString sql;
    // Read by toExpression to choose between the IN and the NOT IN subquery for a lookup.
    bool matchesEmpty = false;
};

Result<LeafSql> leafSql(const FilterCondition &c, const FilterField &f, const QString &ident)
{
    using Op = FilterCondition::Operator;
    const bool text = isTextType(f.type);
    // Stamps are compared by their date, the part the date editor gives.
    const QString col
        = f.type == ColumnType::Timestamp ? QStringLiteral("substr(%1, 1, 10)").arg(ident) : ident;
    // Case does not matter when comparing texts.
    const QString cmp = text ? col + QStringLiteral(" COLLATE NOCASE") : col;
    // SQL leaves a row out when a test on NULL is unknown; this form keeps null rows for the
    // negated tests, so "does not equal 'x'" matches a null value.
    const QString orNull = QStringLiteral("(%1 IS NULL OR %2)");
    auto plain = [](const QString &sql) { return LeafSql { sql, false }; };
    auto withEmpty = [](const QString &sql) { return LeafSql { sql, true }; };

    switch (c.op()) {
    case Op::IsEmpty:
        // Text is empty when null or ''; a Blob when null or of length zero; any other type only
        // when null.
        if (text)
            return withEmpty(QStringLiteral("(%1 IS NULL OR %1 = '')").arg(ident));
        if (f.type == ColumnType::Blob)
            return withEmpty(QStringLiteral("(%1 IS NULL OR length(%1) = 0)").arg(ident));
        return withEmpty(ident + QStringLiteral(" IS NULL"));
    case Op::IsNotEmpty:
        if (text)
            return plain(QStringLiteral("(%1 IS NOT NULL AND %1 <> '')").arg(ident));
        if (f.type == ColumnType::Blob)
            return plain(QStringLiteral("(%1 IS NOT NULL AND length(%1) > 0)").arg(ident));
        return plain(ident + QStringLiteral(" IS NOT NULL"));
    case Op::BeginsWith:
    case Op::Contains:
    case Op::NotContains: {
        const QString typed = c.value().isNull() ? QString() : c.value().toString();
        // BeginsWith gets no leading wildcard; Contains and NotContains get one on both sides.
        const QString like = ident + QStringLiteral(" LIKE ") + likePattern(typed, c.op() != Op::BeginsWith);
        if (c.op() == Op::NotContains)
            return withEmpty(orNull.arg(ident, QStringLiteral("NOT (%1)").arg(like)));
        return plain(like);
    }
    default:
        break;
    }

    // Every remaining operator needs the first value in the column's type; a value that does not
    // convert fails the whole expression.
    auto v1 = literal(c, f.type, c.value());
    if (!v1)
        return v1.error();
    if (f.type == ColumnType::Boolean) {
        // An empty check box reads as unchecked, so it matches "false".
        const bool wantTrue = (*v1 == QLatin1String("1")) == (c.op() == Op::Equal);
        return wantTrue ? plain(ident + QStringLiteral(" = 1"))
                        : withEmpty(orNull.arg(ident, ident + QStringLiteral(" = 0")));
    }
    switch (c.op()) {
    // cmp carries the NOCASE collation or the timestamp's date part; the null test in orNull uses
    // the bare ident.
    case Op::Equal:
        return plain(cmp + QStringLiteral(" = ") + *v1);
    case Op::NotEqual:
        return withEmpty(orNull.arg(ident, cmp + QStringLiteral(" <> ") + *v1));
    case Op::Less:
        return plain(cmp + QStringLiteral(" < ") + *v1);
    case Op::LessOrEqual:
        return plain(cmp + QStringLiteral(" <= ") + *v1);
    case Op::Greater:
        return plain(cmp + QStringLiteral(" > ") + *v1);
    case Op::GreaterOrEqual:
        return plain(cmp + QStringLiteral(" >= ") + *v1);
    case Op::Between: {
        auto v2 = literal(c, f.type, c.value2());
        if (!v2)
            return v2.error();
        // BETWEEN includes both ends; when the first value is above the second, nothing matches.
        return plain(QStringLiteral("%1 BETWEEN %2 AND %3").arg(cmp, *v1, *v2));
    }
    default:
        break;
    }
    // Reached by any operator that none of the switches above handles.
    return Error(Error::Code::Invalid, QStringLiteral("Unknown filter condition"));
}

QString valueText(const QVariant &v)
{
    // Builds the value as shown by describe, never as SQL: text in single quotes, dates and times
    // in ISO form, a double to fifteen digits.
    switch (v.typeId()) {
    case QMetaType::QString:
        return QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime:
        return v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.isNull() ? QStringLiteral("''") : v.toString();
    }
}

// ---------------------------------------------------------------- JSON

QJsonValue valueToJson(const QVariant &v)
{
    // Null and invalid values become JSON null, which nodeToJson leaves out. Every other value is
    // an object holding its type and value, so reading restores the QVariant's type.
    if (!v.isValid() || v.isNull())
        return QJsonValue();
    QJsonObject o;
    switch (v.typeId()) {
    case QMetaType::Bool:
        o.insert(QStringLiteral("type"), QStringLiteral("boolean"));
        o.insert(QStringLiteral("value"), v.toBool());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        o.insert(QStringLiteral("type"), QStringLiteral("float"));
        o.insert(QStringLiteral("value"), v.toDouble());
        break;
    case QMetaType::QDate:
        o.insert(QStringLiteral("type"), QStringLiteral("date"));
        o.insert(QStringLiteral("value"), v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
        break;
    case QMetaType::QDateTime:
        o.insert(QStringLiteral("type"), QStringLiteral("date"));
        o.insert(QStringLiteral("value"), v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd")));
        break;
    case QMetaType::QTime:
        o.insert(QStringLiteral("type"), QStringLiteral("time"));
        o.insert(QStringLiteral("value"), v.toTime().toString(QStringLiteral("hh:mm:ss")));
        break;
    default:
        if (isIntegerVariant(v)) {
            // As text: JSON numbers lose 64-bit precision.
            o.insert(QStringLiteral("type"), QStringLiteral("integer"));
            o.insert(QStringLiteral("value"), QString::number(v.toLongLong()));
        } else {
            o.insert(QStringLiteral("type"), QStringLiteral("text"));
            o.insert(QStringLiteral("value"), v.toString());
        }
    }
    return o;
}

bool valueFromJson(const QJsonValue &j, QVariant *out)
{
    // A missing or null value reads as a null QVariant. The type and the value's JSON kind must
    // agree: {"type":"integer","value":5} is refused because integers are stored as text.
    if (j.isUndefined() || j.isNull()) {
        *out = QVariant();
        return true;
    }
    if (!j.isObject())
        return false;
    const QJsonObject o = j.toObject();
    const QString type = o.value(QStringLiteral("type")).toString();
    const QJsonValue v = o.value(QStringLiteral("value"));
    if (type == QLatin1String("text") && v.isString()) {
        *out = v.toString();
    } else if (type == QLatin1String("integer") && v.isString()) {
        bool ok = false;
        const qlonglong n = v.toString().toLongLong(&ok);
        if (!ok)
            return false;
        *out = n;
    } else if (type == QLatin1String("float") && v.isDouble()) {
        *out = v.toDouble();
    } else if (type == QLatin1String("boolean") && v.isBool()) {
        *out = v.toBool();
    } else if (type == QLatin1String("date") && v.isString()) {
        const QDate d = QDate::fromString(v.toString(), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            return false;
        *out = d;
    } else if (type == QLatin1String("time") && v.isString()) {
        const QTime t = QTime::fromString(v.toString(), QStringLiteral("hh:mm:ss"));
        if (!t.isValid())
            return false;
        *out = t;
    } else {
        return false;
    }
    return true;
}

QJsonObject nodeToJson(const FilterCondition &c)
{
    // A group writes "join" and "conditions"; a leaf writes "field" and "op", and adds "label",
    // "value" and "value2" only when present. nodeFromJson tells the two apart by "conditions".
    QJsonObject o;
    if (c.isGroup()) {
        o.insert(QStringLiteral("join"),
            c.join() == FilterCondition::Join::Or ? QStringLiteral("or") : QStringLiteral("and"));
        QJsonArray items;
        for (const FilterCondition &child : c.children())
            items.append(nodeToJson(child));
        o.insert(QStringLiteral("conditions"), items);
        return o;
    }
    o.insert(QStringLiteral("field"), c.field());
    if (!c.label().isEmpty())
        o.insert(QStringLiteral("label"), c.label());
    o.insert(QStringLiteral("op"), QLatin1String(findOperator(c.op())->key));
    const QJsonValue v = valueToJson(c.value());
    if (!v.isNull())
        o.insert(QStringLiteral("value"), v);
    const QJsonValue v2 = valueToJson(c.value2());
    if (!v2.isNull())
        o.insert(QStringLiteral("value2"), v2);
    return o;
}

Error malformed(const QString &why)
{
    return Error(Error::Code::Invalid, QStringLiteral("The saved filter cannot be read: %1").arg(why));
}

Result<FilterCondition> nodeFromJson(const QJsonObject &o, int depth)
{
    // One malformed child anywhere fails the whole tree; nothing partial is returned.
    if (depth > kMaxDepth)
        return malformed(QStringLiteral("groups nested too deeply"));
    if (o.contains(QStringLiteral("conditions"))) {
        const QString join = o.value(QStringLiteral("join")).toString();
        if (join != QLatin1String("and") && join != QLatin1String("or"))
            return malformed(QStringLiteral("unknown join '%1'").arg(join));
        const QJsonValue items = o.value(QStringLiteral("conditions"));
        if (!items.isArray())
            return malformed(QStringLiteral("conditions is not a list"));
        FilterCondition g = FilterCondition::group(
            join == QLatin1String("or") ? FilterCondition::Join::Or : FilterCondition::Join::And);
        for (const QJsonValue &item : items.toArray()) {
            if (!item.isObject())
                return malformed(QStringLiteral("a condition is not an object"));
            auto child = nodeFromJson(item.toObject(), depth + 1);
            if (!child)
                return child.error();
            g.append(*child);
        }
        return g;
    }
    const QJsonValue field = o.value(QStringLiteral("field"));
    if (!field.isString() || field.toString().isEmpty())
        return malformed(QStringLiteral("a condition names no field"));
    const QString key = o.value(QStringLiteral("op")).toString();
    const OperatorName *op = nullptr;
    // Keys are distinct, so at most one entry matches.
    for (const OperatorName &candidate : kOperators)
        if (key == QLatin1String(candidate.key))
            op = &candidate;
    if (!op)
        return malformed(QStringLiteral("unknown operator '%1'").arg(key));
    QVariant v1, v2;
    if (!valueFromJson(o.value(QStringLiteral("value")), &v1)
        || !valueFromJson(o.value(QStringLiteral("value2")), &v2))
        return malformed(QStringLiteral("a value of %1 is malformed").arg(field.toString()));
    FilterCondition c = FilterCondition::leaf(field.toString(), op->op, v1, v2);
    // A missing label reads as empty text, the same as having none.
    c.setLabel(o.value(QStringLiteral("label")).toString());
    return c;
}

} // namespace

// ---------------------------------------------------------------- FilterCondition

FilterCondition FilterCondition::group(Join join, const QList<FilterCondition> &children)
{
    FilterCondition c;
    c.m_join = join;
    c.m_children = children;
    return c;
}

FilterCondition FilterCondition::leaf(
    const QString &field, Operator op, const QVariant &value, const QVariant &value2)
{
    FilterCondition c;
    c.m_group = false;
    c.m_field = field;
    c.m_op = op;
    c.m_value = value;
    c.m_value2 = value2;
    return c;
}

bool FilterCondition::isEmpty() const
{
    // A leaf is never empty; a group is empty when it has no children or only empty groups beneath
    // it.
    if (!m_group)
        return false;
    for (const FilterCondition &child : m_children)
        if (!child.isEmpty())
            return false;
    return true;
}

QByteArray FilterCondition::toJson() const
{
    QJsonObject doc;
    doc.insert(QStringLiteral("format"), kFormat);
    // A lone leaf is kept inside a group so that the root is always a group.
    doc.insert(QStringLiteral("condition"), nodeToJson(m_group ? *this : group(Join::And, { *this })));
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

Result<FilterCondition> FilterCondition::fromJson(const QByteArray &data)
{
    // Blank data reads as a default condition, not as an error.
    if (data.trimmed().isEmpty())
        return FilterCondition();
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return malformed(
            err.error != QJsonParseError::NoError ? err.errorString() : QStringLiteral("not an object"));
    const QJsonObject o = doc.object();
    // A missing "format" reads as 0 and is refused like any other number.
    if (o.value(QStringLiteral("format")).toInt() != kFormat)
        return malformed(QStringLiteral("unknown format"));
    const QJsonValue root = o.value(QStringLiteral("condition"));
    if (!root.isObject())
        return malformed(QStringLiteral("no condition"));
    auto c = nodeFromJson(root.toObject(), 0);
    if (!c)
        return c.error();
    // A root leaf is wrapped the same way toJson wraps it, so the result is always a group.
    if (!c->isGroup())
        return group(Join::And, { *c });
    return c;
}

Result<QString> FilterCondition::toExpression(const QList<FilterField> &fields) const
{
    // Children that give empty text are dropped. A single part comes back without parentheses, and
    // none at all gives empty text, meaning no filter. For example, And of a, an empty group and b
    // gives "(a AND b)".
    if (m_group) {
        QStringList parts;
        for (const FilterCondition &child : m_children) {
            auto e = child.toExpression(fields);
            // The first child that fails stops the walk, and its error is returned as it stands.
            if (!e)
                return e;
            if (!e->isEmpty())
                parts.append(*e);
        }
        if (parts.size() <= 1)
            return parts.value(0);
        return QLatin1Char('(')
            + parts.join(m_join == Join::Or ? QStringLiteral(" OR ") : QStringLiteral(" AND "))
            + QLatin1Char(')');
    }

    const FilterField *f = nullptr;
    // Field names match without regard to case; when several match, the last one is used.
    for (const FilterField &candidate : fields)
        if (candidate.name.compare(m_field, Qt::CaseInsensitive) == 0)
            f = &candidate;
    if (!f)
        return Error(
            Error::Code::Invalid, QStringLiteral("The filter names an unknown field: %1").arg(m_field));
    // The name used in messages is the condition's label, else the field's label, else the field's
    // name.
    const QString name = m_label.isEmpty() ? (f->label.isEmpty() ? f->name : f->label) : m_label;
    // An operator outside the column type's list is refused; for example, Between on a VarChar
    // column fails here.
    if (!operatorsFor(f->type).contains(m_op))
        return Error(Error::Code::Invalid,
            QStringLiteral("The condition \"%1\" cannot be used on %2").arg(operatorText(m_op), name));

    // A lookup's leaf is built over the source's result expression, so it tests rows of the source
    // table, not of this one.
    auto leaf = leafSql(*this, *f, f->isLookup() ? f->lookup.resultSql() : engine::quoteIdent(f->name));
    if (!leaf)
        return leaf.error();
    if (!f->isLookup())
        return leaf->sql;
    // The subquery links through a key field of this table; without one, the lookup cannot be
    // filtered.
    if (f->keyField.isEmpty())
        return Error(Error::Code::Invalid, QStringLiteral("The column %1 cannot be filtered").arg(name));
    const QString key = engine::quoteIdent(f->keyField);
    const QString keyColumn = engine::quoteIdent(f->lookup.keyColumn);
    const QString table = engine::quoteIdent(f->lookup.table);
    // Plain case: keep a row when its key is among the source keys whose row meets the condition.
    if (!leaf->matchesEmpty)
        return QStringLiteral("%1 IN (SELECT %2 FROM %3 WHERE %4)").arg(key, keyColumn, table, leaf->sql);
    // A key that finds no row has an empty value, which this condition
    // takes: leave out only the keys whose row fails it. A test that comes
    // out unknown counts as failed, as it does on a stored column.
    return QStringLiteral("(%1 IS NULL OR %1 NOT IN (SELECT %2 FROM %3 WHERE %2 IS NOT NULL "
                          "AND NOT COALESCE(%4, 0)))")
        .arg(key, keyColumn, table, leaf->sql);
}

QString FilterCondition::describe() const
{
    // Empty children are skipped. A subgroup of more than one child is put in parentheses, and the
    // join is written in lower case.
    if (m_group) {
        QStringList parts;
        for (const FilterCondition &child : m_children) {
            if (child.isEmpty())
                continue;
            QString d = child.describe();
            if (child.isGroup() && child.m_children.size() > 1)
                d = QLatin1Char('(') + d + QLatin1Char(')');
            parts.append(d);
        }
        return parts.join(m_join == Join::Or ? QStringLiteral(" or ") : QStringLiteral(" and "));
    }
    QString d = (m_label.isEmpty() ? m_field : m_label) + QLatin1Char(' ') + operatorText(m_op);
    // The operator decides how many values follow, as in "Price is between 1 and 5"; the empty
    // tests show none.
    const int n = operandCount(m_op);
    if (n >= 1)
        d += QLatin1Char(' ') + valueText(m_value);
    if (n == 2)
        d += QStringLiteral(" and ") + valueText(m_value2);
    return d;
}

QList<FilterCondition::Operator> FilterCondition::operatorsFor(ColumnType type)
{
    using O = Operator;
    // Blob allows only the empty tests and Boolean only equality; the default list serves numbers,
    // dates, times and timestamps, and is the only one with Between.
    switch (type) {
    case ColumnType::VarChar:
    case ColumnType::Char:
        return { O::Equal, O::NotEqual, O::BeginsWith, O::Contains, O::NotContains, O::Less, O::LessOrEqual,
            O::Greater, O::GreaterOrEqual, O::IsEmpty, O::IsNotEmpty };
    case ColumnType::Memo:
        return { O::Contains, O::NotContains, O::BeginsWith, O::Equal, O::NotEqual, O::IsEmpty,
            O::IsNotEmpty };
    case ColumnType::Boolean:
        return { O::Equal, O::NotEqual };
    case ColumnType::Blob:
        return { O::IsEmpty, O::IsNotEmpty };
    default:
        return { O::Equal, O::NotEqual, O::Less, O::LessOrEqual, O::Greater, O::GreaterOrEqual, O::Between,
            O::IsEmpty, O::IsNotEmpty };
    }
}

QString FilterCondition::operatorText(Operator op)
{
    const OperatorName *o = findOperator(op);
    // An operator missing from kOperators gives empty text.
    return o ? QLatin1String(o->text) : QString();
}

int FilterCondition::operandCount(Operator op)
{
    switch (op) {
    case Operator::IsEmpty:
    case Operator::IsNotEmpty:
        return 0;
    case Operator::Between:
        return 2;
    default:
        return 1;
    }
}

bool FilterCondition::operator==(const FilterCondition &o) const
{
    // Groups compare their join and their children, recursively; leaves compare field, label,
    // operator and both values.
    if (m_group != o.m_group)
        return false;
    if (m_group)
        return m_join == o.m_join && m_children == o.m_children;
    return m_field == o.m_field && m_label == o.m_label && m_op == o.m_op && m_value == o.m_value
        && m_value2 == o.m_value2;
}

QList<FilterField> FilterFieldsOf(const engine::Table &table)
{
    QList<FilterField> fields;
    // Hidden fields and Blob columns are left out. Data fields are kept, and Lookup fields only
    // when they have a source; every other kind is skipped.
    for (int i = 0; i < table.fieldCount(); ++i) {
        const engine::Field *f = table.field(i);
        if (!f->visible() || f->type() == engine::ColumnType::Blob)
            continue;
        const bool lookup = f->kind() == engine::Field::Kind::Lookup && !f->lookupSource().isEmpty();
        if (f->kind() != engine::Field::Kind::Data && !lookup)
            continue;
        FilterField field(f->name(), f->displayLabel(), f->type());
        // A lookup keeps its key field and source, which toExpression needs to build the subquery.
        if (lookup) {
            field.keyField = f->keyField();
            field.lookup = f->lookupSource();
        }
        fields.append(field);
    }
    return fields;
}
