#pragma once

#include "engine/database.h"
#include "engine/result.h"

#include <QPointer>
#include <QString>
#include <QVariant>

// A query object as the data modules and windows use it: a statement of the
// engine dialect with named parameters, opened into rows that are walked
// with first / next / eof. The caller owns it.
class Query
{
public:
    Query(engine::Database *db, const QString &sql)
        : m_db(db)
        , m_sql(sql)
    {
    }

    QString sql() const { return m_sql; }
    void setSql(const QString &sql) { m_sql = sql; }
    void setParam(const QString &name, const QVariant &value) { m_params.insert(name, value); }

    // Runs the statement and keeps its rows; the first row becomes current.
    Status open();
    // Runs a statement that changes data; gives the rows affected.
    Result<qint64> execSQL();
    void close()
    {
        m_result = engine::QueryResult();
        m_row = 0;
    }

    bool eof() const { return m_row >= m_result.size(); }
    void first() { m_row = 0; }
    void next() { ++m_row; }
    int recordCount() const { return m_result.size(); }
    QVariant value(const QString &column) const { return m_result.value(m_row, column); }
    const engine::QueryResult &result() const { return m_result; }

private:
    QPointer<engine::Database> m_db;
    QString m_sql;
    engine::Params m_params;
    engine::QueryResult m_result;
    int m_row = 0;
};
