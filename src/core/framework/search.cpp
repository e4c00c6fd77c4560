#include "core/framework/search.h"

#include "engine/database.h"
#include "engine/table.h"

#include <QSet>
#include <QLocale>

#include <sqlite3.h>

#include <memory>
#include <vector>

namespace {

constexpr const char *kMatchFunction = "kl_search_contains";
// Rows looked at per statement: small enough to stop soon after a match,
// large enough that statement overhead does not count.
constexpr int kChunk = 256;

struct Needle
{
    QLocale locale = QLocale::system();
    QString upper;
};

// kl_search_contains(text, value, ...): 1 when one of the values, upper-cased
// by the system locale, contains the upper-cased text. The upper-cased text
// is kept with the statement between rows.
void containsFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc < 1) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    auto *needle = static_cast<Needle *>(sqlite3_get_auxdata(ctx, 0));
    if (!needle) {
        auto fresh = std::make_unique<Needle>();
        const auto *raw = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
        fresh->upper = fresh->locale.toUpper(QString::fromUtf8(raw, sqlite3_value_bytes(argv[0])));
        needle = fresh.get();
        sqlite3_set_auxdata(ctx, 0, fresh.release(), [](void *p) { delete static_cast<Needle *>(p); });
        // SQLite may free it at once (out of memory): then give up.
        if (sqlite3_get_auxdata(ctx, 0) != needle) {
            sqlite3_result_error(ctx, "search text lost", -1);
            return;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) != SQLITE_TEXT)
            continue;
        const auto *raw = reinterpret_cast<const char *>(sqlite3_value_text(argv[i]));
        const int bytes = sqlite3_value_bytes(argv[i]);
        if (needle->locale.toUpper(QString::fromUtf8(raw, bytes)).contains(needle->upper)) {
            sqlite3_result_int(ctx, 1);
            return;
        }
    }
    sqlite3_result_int(ctx, 0);
}

// Registers the function on the connection unless it is there already
// (redefining a function fails while any statement is running).
Status ensureFunction(engine::Database *db)
{
    sqlite3 *handle = db->handle();
    sqlite3_stmt *probe = nullptr;
    const QByteArray sql = QByteArray("SELECT ") + kMatchFunction + "('', '')";
    if (sqlite3_prepare_v2(handle, sql.constData(), -1, &probe, nullptr) == SQLITE_OK) {
        sqlite3_finalize(probe);
        return Status();
    }
    sqlite3_finalize(probe);
    if (sqlite3_create_function_v2(handle, kMatchFunction, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
            containsFunction, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return db->lastError(QString::fromLatin1(kMatchFunction));
    return Status();
}

} // namespace

Result<bool> SearchRecords(engine::Table &table, const QString &text, bool fromNextRecord, bool *wrapped)
{
    if (wrapped)
        *wrapped = false;
    if (!table.isOpen() || !table.database())
        return Error(Error::Code::Engine, QStringLiteral("Table %1 is not open").arg(table.tableName()));
    if (table.state() == engine::Table::State::Edit || table.state() == engine::Table::State::Insert)
        KL_TRY(table.post());
    if (text.isEmpty())
        return false;

    QStringList columns;
    for (const engine::ColumnDef &c : table.definition().columns)
        if (c.isText())
            columns.append(engine::quoteIdent(c.name));
    if (columns.isEmpty())
        return false;

    engine::Database *db = table.database();
    auto schema = db->attach(table.tableName());
    if (!schema)
        return schema.error();
    KL_TRY(ensureFunction(db));
    const QString from
        = engine::quoteIdent(*schema) + QLatin1Char('.') + engine::quoteIdent(table.definition().name);

    // The table's own order, under its range and filter.
    auto order = table.rowIds();
    if (!order)
        return order.error();
    const std::vector<qint64> &rows = *order;
    const int n = static_cast<int>(rows.size());
    if (n == 0)
        return false;

    int start = 0;
    int current = -1;
    if (fromNextRecord) {
        for (int i = 0; i < n; ++i)
            if (rows[static_cast<size_t>(i)] == table.rowId()) {
                current = i;
                break;
            }
        start = current + 1 < n ? current + 1 : 0;
    }

    QStringList marks;
    for (int i = 0; i < kChunk; ++i)
        marks.append(QStringLiteral("?"));
    const QString chunkSql = QStringLiteral("SELECT rowid FROM %1 WHERE rowid IN (%2) AND %3(?, %4)")
                                 .arg(from, marks.join(QLatin1Char(',')), QLatin1String(kMatchFunction),
                                     columns.join(QStringLiteral(", ")));
    const QByteArray needle = text.toUtf8();

    // Every record once, from start round to the one before it.
    for (int done = 0; done < n; done += kChunk) {
        const int count = std::min(kChunk, n - done);
        auto stmt = db->prepare(chunkSql);
        if (!stmt)
            return stmt.error();
        for (int i = 0; i < count; ++i)
            sqlite3_bind_int64(*stmt, i + 1, rows[static_cast<size_t>((start + done + i) % n)]);
        sqlite3_bind_text(*stmt, kChunk + 1, needle.constData(), needle.size(), SQLITE_TRANSIENT);
        QSet<qint64> matched;
        int rc;
        while ((rc = sqlite3_step(*stmt)) == SQLITE_ROW)
            matched.insert(sqlite3_column_int64(*stmt, 0));
        Error e = rc == SQLITE_DONE ? Error() : db->lastError(chunkSql);
        sqlite3_reset(*stmt);
        if (rc != SQLITE_DONE)
            return e;
        if (matched.isEmpty())
            continue;
        for (int i = 0; i < count; ++i) {
            const int at = (start + done + i) % n;
            const qint64 rowid = rows[static_cast<size_t>(at)];
            if (!matched.contains(rowid))
                continue;
            Status moved = table.gotoRowId(rowid);
            if (moved.ok()) {
                if (wrapped)
                    *wrapped = fromNextRecord && current >= 0 && at <= current;
                return true;
            }
            return moved.error();
        }
    }
    return false;
}
