#pragma once

#include "engine/result.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace engine {

// Column types of the table engine's dialect. Stored numbers: never renumber.
enum class ColumnType : int {
    Integer = 0,
    SmallInt = 1,
    AutoInc = 2,
    VarChar = 3,
    Char = 4,
    Boolean = 5,
    Date = 6,
    Time = 7,
    Timestamp = 8,
    Float = 9,
    Memo = 10,
    Blob = 11,
    LargeInt = 12,
};

struct ColumnDef
{
    QString name;
    ColumnType type = ColumnType::Integer;
    int size = 0; // characters, for VarChar and Char
    QString description;

    bool isText() const
    {
        return type == ColumnType::VarChar || type == ColumnType::Char || type == ColumnType::Memo;
    }
    bool isInteger() const
    {
        return type == ColumnType::Integer || type == ColumnType::SmallInt || type == ColumnType::AutoInc
            || type == ColumnType::LargeInt;
    }
    // The dialect's spelling: "VARCHAR(50)", "MEMO", "AUTOINC".
    QString typeText() const;
};

struct IndexColumn
{
    QString name;
    bool descending = false;
};

struct IndexDef
{
    QString name; // empty for the primary index
    QList<IndexColumn> columns;
    bool nocase = false;
    bool unique = false;
    QString compression; // NONE, DUPBYTE, TRAILBYTE, FULL: kept for the record only

    QStringList columnNames() const;
};

// A table's definition as the engine keeps it in the table file.
struct TableDef
{
    QString name;
    QList<ColumnDef> columns;
    bool hasPrimary = false;
    IndexDef primary; // valid when hasPrimary
    QList<IndexDef> indexes; // secondary indexes
    int userMajor = 0;
    int userMinor = 0;
    QString description;

    int columnIndex(const QString &name) const; // case-insensitive; -1 when absent
    const ColumnDef *column(const QString &name) const;
    int indexOf(const QString &indexName) const; // case-insensitive; -1 when absent
    // "PrimaryKey" (or an empty name) names the primary index.
    const IndexDef *findIndex(const QString &indexName) const;

    QJsonObject toJson() const;
    static Result<TableDef> fromJson(const QJsonObject &o);
};

// Parses a dialect type name ("VARCHAR", "CHAR", "MEMO", ...) with an
// optional size; false when the name is not a type of the dialect.
bool parseTypeName(const QString &word, ColumnType *type);

// Whether the SQLite column for this definition may be the rowid alias.
bool isRowidAlias(const TableDef &def);

// Quotes an identifier for SQLite ("name" with doubled quotes).
QString quoteIdent(const QString &name);
// Quotes a text literal for SQLite ('text' with doubled quotes). A text
// holding a NUL becomes a parenthesised expression joining char(0), still
// usable wherever a literal is.
QString quoteText(const QString &text);

} // namespace engine
