/*
 * Converts column types between their dialect names and ColumnType, reads and writes table
 * definitions as JSON, looks up columns and indexes by name, and quotes names and text for SQL.
 * TableDef::toJson and TableDef::fromJson are meant as a pair: the column type is stored as its
 * integer enum value, and the primary key is stored only when the table has one. Name lookups
 * ignore case and return the first match. parseTypeName accepts more spellings than typeText
 * produces.
 */
#include "engine/schema.h"

#include <QJsonArray>

namespace engine {

namespace {

    struct TypeName
    {
        const char *name;
        ColumnType type;
    };

    // Several words map to one type (INT, WORD, DOUBLE, MONEY, GRAPHIC), so a parsed type printed
    // again by typeText takes the main spelling: "DOUBLE" comes back as "FLOAT".
    const TypeName kTypeNames[] = {
        { "INTEGER", ColumnType::Integer },
        { "INT", ColumnType::Integer },
        { "SMALLINT", ColumnType::SmallInt },
        { "WORD", ColumnType::SmallInt },
        { "AUTOINC", ColumnType::AutoInc },
        { "VARCHAR", ColumnType::VarChar },
        { "CHAR", ColumnType::Char },
        { "BOOLEAN", ColumnType::Boolean },
        { "BOOL", ColumnType::Boolean },
        { "DATE", ColumnType::Date },
        { "TIME", ColumnType::Time },
        { "TIMESTAMP", ColumnType::Timestamp },
        { "FLOAT", ColumnType::Float },
        { "DOUBLE", ColumnType::Float },
        { "MONEY", ColumnType::Float },
        { "MEMO", ColumnType::Memo },
        { "BLOB", ColumnType::Blob },
        { "GRAPHIC", ColumnType::Blob },
        { "LARGEINT", ColumnType::LargeInt },
    };

    QJsonArray indexColumnsToJson(const QList<IndexColumn> &cols)
    {
        QJsonArray a;
        for (const IndexColumn &c : cols)
            a.append(
                QJsonObject { { QStringLiteral("name"), c.name }, { QStringLiteral("desc"), c.descending } });
        return a;
    }

    // The keys written here are the ones indexFromJson reads; renaming one on either side breaks
    // every stored definition.
    QJsonObject indexToJson(const IndexDef &ix)
    {
        return QJsonObject { { QStringLiteral("name"), ix.name },
            { QStringLiteral("columns"), indexColumnsToJson(ix.columns) },
            { QStringLiteral("nocase"), ix.nocase }, { QStringLiteral("unique"), ix.unique },
            { QStringLiteral("compress"), ix.compression } };
    }

    // Missing keys give false or an empty string, so a sparse object still yields an index with no
    // columns rather than an error.
    IndexDef indexFromJson(const QJsonObject &o)
    {
        IndexDef ix;
        ix.name = o.value(QStringLiteral("name")).toString();
        const QJsonArray cols = o.value(QStringLiteral("columns")).toArray();
        for (const QJsonValue &v : cols) {
            const QJsonObject c = v.toObject();
            ix.columns.append(IndexColumn {
                c.value(QStringLiteral("name")).toString(), c.value(QStringLiteral("desc")).toBool() });
        }
        ix.nocase = o.value(QStringLiteral("nocase")).toBool();
        ix.unique = o.value(QStringLiteral("unique")).toBool();
        ix.compression = o.value(QStringLiteral("compress")).toString();
        return ix;
    }

} // namespace

// Only VarChar and Char carry a size: size 40 gives "VARCHAR(40)". A value outside the enum gives
// an empty string.
QString ColumnDef::typeText() const
{
    switch (type) {
    case ColumnType::Integer:
        return QStringLiteral("INTEGER");
    case ColumnType::SmallInt:
        return QStringLiteral("SMALLINT");
    case ColumnType::AutoInc:
        return QStringLiteral("AUTOINC");
    case ColumnType::VarChar:
        return QStringLiteral("VARCHAR(%1)").arg(size);
    case ColumnType::Char:
        return QStringLiteral("CHAR(%1)").arg(size);
    case ColumnType::Boolean:
        return QStringLiteral("BOOLEAN");
    case ColumnType::Date:
        return QStringLiteral("DATE");
    case ColumnType::Time:
        return QStringLiteral("TIME");
    case ColumnType::Timestamp:
        return QStringLiteral("TIMESTAMP");
    case ColumnType::Float:
        return QStringLiteral("FLOAT");
    case ColumnType::Memo:
        return QStringLiteral("MEMO");
    case ColumnType::Blob:
        return QStringLiteral("BLOB");
    case ColumnType::LargeInt:
        return QStringLiteral("LARGEINT");
    }
    return QString();
}

QStringList IndexDef::columnNames() const
{
    QStringList names;
    for (const IndexColumn &c : columns)
        names.append(c.name);
    return names;
}

// The comparison ignores case, so "Name" finds a column "NAME"; the first match wins and -1 means
// none.
int TableDef::columnIndex(const QString &n) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const ColumnDef *TableDef::column(const QString &n) const
{
    const int i = columnIndex(n);
    return i < 0 ? nullptr : &columns[i];
}

int TableDef::indexOf(const QString &indexName) const
{
    for (int i = 0; i < indexes.size(); ++i)
        if (indexes[i].name.compare(indexName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// An empty name or "PrimaryKey" in any case means the primary key, and the result is null when the
// table has none; an entry in indexes named "PrimaryKey" is never reached by this lookup.
const IndexDef *TableDef::findIndex(const QString &indexName) const
{
    if (indexName.isEmpty() || indexName.compare(QLatin1String("PrimaryKey"), Qt::CaseInsensitive) == 0)
        return hasPrimary ? &primary : nullptr;
    const int i = indexOf(indexName);
    return i < 0 ? nullptr : &indexes[i];
}

// The type is stored as the enum's integer value, so the order of ColumnType fixes the meaning of
// every stored definition.
QJsonObject TableDef::toJson() const
{
    QJsonArray cols;
    for (const ColumnDef &c : columns)
        cols.append(QJsonObject { { QStringLiteral("name"), c.name },
            { QStringLiteral("type"), static_cast<int>(c.type) }, { QStringLiteral("size"), c.size },
            { QStringLiteral("description"), c.description } });
    QJsonArray ixs;
    for (const IndexDef &ix : indexes)
        ixs.append(indexToJson(ix));
    QJsonObject o { { QStringLiteral("name"), name }, { QStringLiteral("columns"), cols },
        { QStringLiteral("indexes"), ixs }, { QStringLiteral("major"), userMajor },
        { QStringLiteral("minor"), userMinor }, { QStringLiteral("description"), description } };
    if (hasPrimary)
        o.insert(QStringLiteral("primary"), indexToJson(primary));
    return o;
}

// The order of checks decides which error is returned: a column with an unknown type fails before
// the check for an empty name or empty column list.
Result<TableDef> TableDef::fromJson(const QJsonObject &o)
{
    TableDef def;
    def.name = o.value(QStringLiteral("name")).toString();
    const QJsonArray cols = o.value(QStringLiteral("columns")).toArray();
    for (const QJsonValue &v : cols) {
        const QJsonObject c = v.toObject();
        ColumnDef col;
        col.name = c.value(QStringLiteral("name")).toString();
        const int t = c.value(QStringLiteral("type")).toInt(-1);
        // A missing or non-numeric type reads as -1 and is refused, as is any value above
        // LargeInt's, such as 99.
        if (t < 0 || t > static_cast<int>(ColumnType::LargeInt))
            return Error(Error::Code::Engine,
                QStringLiteral("Unknown column type %1 in table %2").arg(t).arg(def.name));
        col.type = static_cast<ColumnType>(t);
        col.size = c.value(QStringLiteral("size")).toInt();
        col.description = c.value(QStringLiteral("description")).toString();
        def.columns.append(col);
    }
    // This check runs only after every column has been read, so a table with no columns array at
    // all reports a damaged definition.
    if (def.name.isEmpty() || def.columns.isEmpty())
        return Error(Error::Code::Engine, QStringLiteral("Damaged table definition"));
    if (o.contains(QStringLiteral("primary"))) {
        def.hasPrimary = true;
        def.primary = indexFromJson(o.value(QStringLiteral("primary")).toObject());
        // The primary key's name is cleared, so findIndex reaches it only through an empty name or
        // "PrimaryKey", never through a stored name.
        def.primary.name.clear();
    }
    const QJsonArray ixs = o.value(QStringLiteral("indexes")).toArray();
    for (const QJsonValue &v : ixs)
        def.indexes.append(indexFromJson(v.toObject()));
    // Missing version numbers read as 0.
    def.userMajor = o.value(QStringLiteral("major")).toInt();
    def.userMinor = o.value(QStringLiteral("minor")).toInt();
    def.description = o.value(QStringLiteral("description")).toString();
    return def;
}

// On false, *type is left unchanged; the match ignores case and the first table entry wins.
bool parseTypeName(const QString &word, ColumnType *type)
{
    for (const TypeName &t : kTypeNames) {
        if (word.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) {
            *type = t.type;
            return true;
        }
    }
    return false;
}

// True only for a primary key of exactly one ascending column whose type is Integer, AutoInc or
// LargeInt. A key column missing from columns gives false.
bool isRowidAlias(const TableDef &def)
{
    if (!def.hasPrimary || def.primary.columns.size() != 1 || def.primary.columns[0].descending)
        return false;
    const ColumnDef *c = def.column(def.primary.columns[0].name);
    return c
        && (c->type == ColumnType::Integer || c->type == ColumnType::AutoInc
            || c->type == ColumnType::LargeInt);
}

// Embedded double quotes are doubled inside the quotes: a"b becomes "a""b".
QString quoteIdent(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Apostrophes are doubled: it's becomes 'it''s'. A text a, NUL, b becomes ('a' || char(0) || 'b').
QString quoteText(const QString &text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    // SQLite's tokenizer ends a literal at a NUL, so a NUL goes in as char(0)
    // joined to the text around it.
    if (q.contains(QChar(0)))
        return QStringLiteral("('") + q.replace(QChar(0), QLatin1String("' || char(0) || '"))
            + QStringLiteral("')");
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

} // namespace engine
