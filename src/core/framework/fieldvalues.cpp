/*
 * Lists the values a field takes by running SELECT DISTINCT queries, either on a table's own
 * column or on a lookup field's source table, and turns the first column of each row into text. An
 * empty list comes back when there is no database or no source; a failed query passes its error
 * back.
 */
#include "core/framework/fieldvalues.h"

#include "engine/database.h"
#include "engine/table.h"

#include <algorithm>

Result<QStringList> DistinctColumnValues(const engine::Table &table, const engine::Field &field)
{
    engine::Database *db = table.database();
    if (!db)
        return QStringList();
    // The quoted column appears through %1 in the SELECT, in the WHERE and later in the ORDER BY.
    const QString column = engine::quoteIdent(field.name());
    QString sql = QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 IS NOT NULL")
                      .arg(column, engine::quoteIdent(table.tableName()));
    // The filter is the engine's own expression, every value in it bound or quoted.
    if (!table.filter().isEmpty())
        sql += QStringLiteral(" AND (") + table.filter() + QLatin1Char(')');
    const bool text = field.type() == engine::ColumnType::VarChar || field.type() == engine::ColumnType::Char;
    // Only VarChar and Char get COLLATE NOCASE; every other column type, Memo included, is ordered
    // by the engine's plain comparison.
    sql += QStringLiteral(" ORDER BY %1%2").arg(column, text ? QStringLiteral(" COLLATE NOCASE") : QString());
    auto rows = db->query(sql);
    if (!rows)
        return rows.error();
    QStringList values;
    for (const QVariantList &row : std::as_const(rows->rows))
        values.append(row.value(0).toString());
    return values;
}

Result<QStringList> LookupFieldValues(const engine::Table &table, const engine::Field &field)
{
    engine::Database *db = table.database();
    const engine::LookupSource &source = field.lookupSource();
    if (!db || source.isEmpty())
        return QStringList();
    auto r = db->query(QStringLiteral("SELECT DISTINCT %1 FROM %2")
                           .arg(source.resultSql(), engine::quoteIdent(source.table)));
    if (!r)
        return r.error();
    QStringList values;
    for (const QVariantList &row : std::as_const(r->rows)) {
        const QString v = row.value(0).toString();
        // Duplicates are removed here on the text form, so two source values that print alike
        // appear once, and a null or empty result is dropped.
        if (!v.isEmpty() && !values.contains(v))
            values.append(v);
    }
    // Case-insensitive first, then the plain comparison as a tie-break, so "ABC" and "abc" keep a
    // fixed order: "ABC" comes first because 'A' sorts before 'a'.
    std::sort(values.begin(), values.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return values;
}
