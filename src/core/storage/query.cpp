/*
 * Both runners refuse when the guarded database pointer is null and otherwise pass the statement
 * and its named parameters to the engine. open clears earlier rows first, so a failed open leaves
 * the query empty at row 0.
 */
#include "core/storage/query.h"

Status Query::open()
{
    close();
    if (!m_db)
        return Error(Error::Code::Engine, QStringLiteral("No dataset connection"));
    auto r = m_db->query(m_sql, m_params);
    if (!r)
        return r.status();
    m_result = std::move(*r);
    return Status();
}

Result<qint64> Query::execSQL()
{
    if (!m_db)
        return Error(Error::Code::Engine, QStringLiteral("No dataset connection"));
    return m_db->exec(m_sql, m_params);
}
