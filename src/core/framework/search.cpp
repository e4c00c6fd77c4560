#include "core/framework/search.h"

#include "engine/database.h"
#include "engine/table.h"

#include <QSet>
#include <QLocale>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

constexpr const char *kMatchFunction = "kl_search_contains";
// Rows looked at per statement: small enough to stop soon after a match,
// large enough that statement overhead does not count.
constexpr int kChunk = 256;

// The upper-cased text, and what the quick comparison of plain ASCII values
// needs. The system locale upper-cases a value that holds only ASCII as
// ASCII does (outside Turkish and Azeri, where "i" becomes a dotted capital),
// and upper-casing never moves or changes the ASCII letters between other
// characters; so when the locale keeps to that, an ASCII needle found in the
// value's bytes with ASCII letters folded is a match, and a value of plain
// ASCII that does not show it holds no match. Anything else takes the
// locale's own upper-casing.
struct Needle
{
    QLocale locale = QLocale::system();
    QString upper;
    bool quick = false; // the ASCII comparison decides for ASCII values
    QByteArray asciiUpper; // upper as bytes, when it is plain ASCII
    std::array<int, 256> skip {}; // bytes to move on, by the folded last byte in view

    void prepare(const QString &text)
    {
        upper = locale.toUpper(text);
        QString ascii;
        for (char16_t c = 0x20; c < 0x7F; ++c)
            ascii.append(QChar(c));
        quick = locale.toUpper(ascii) == ascii.toUpper();
        bool plain = true;
        for (const QChar c : std::as_const(upper))
            plain = plain && c.unicode() < 0x80;
        if (plain)
            asciiUpper = upper.toLatin1();
        const int m = int(asciiUpper.size());
        skip.fill(std::max(m, 1));
        for (int i = 0; i + 1 < m; ++i)
            skip[static_cast<unsigned char>(asciiUpper[i])] = m - 1 - i;
    }
};

constexpr unsigned char foldAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

bool isPlainAscii(const unsigned char *p, int n)
{
    unsigned char any = 0;
    for (int i = 0; i < n; ++i)
        any |= p[i];
    return any < 0x80;
}

// Whether the needle's ASCII upper case occurs in the bytes with their
// ASCII letters folded to upper case (Horspool's search).
bool foldedContains(const Needle &needle, const unsigned char *text, int n)
{
    const auto *pattern = reinterpret_cast<const unsigned char *>(needle.asciiUpper.constData());
    const int m = int(needle.asciiUpper.size());
    if (m == 0 || n < m)
        return false;
    const unsigned char lastByte = pattern[m - 1];
    for (int i = 0; i <= n - m;) {
        const unsigned char c = foldAscii(text[i + m - 1]);
        if (c == lastByte) {
            int k = 0;
            while (k < m - 1 && foldAscii(text[i + k]) == pattern[k])
                ++k;
            if (k == m - 1)
                return true;
        }
        i += needle.skip[c];
    }
    return false;
}

bool valueContains(const Needle &needle, const char *raw, int bytes)
{
    const auto *text = reinterpret_cast<const unsigned char *>(raw);
    if (needle.quick) {
        if (!needle.asciiUpper.isEmpty() && foldedContains(needle, text, bytes))
            return true;
        if (isPlainAscii(text, bytes))
            return false;
    }
    return needle.locale.toUpper(QString::fromUtf8(raw, bytes)).contains(needle.upper);
}

// kl_search_contains(text, value, ...): 1 when one of the values, upper-cased
// by the system locale, contains the upper-cased text. The prepared needle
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
        fresh->prepare(QString::fromUtf8(raw, sqlite3_value_bytes(argv[0])));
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
        if (valueContains(*needle, raw, sqlite3_value_bytes(argv[i]))) {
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
    // One read transaction for the whole turn, not one per statement.
    engine::ReadTransaction walk(db);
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

    // Rows that match, of the records from the done-th after start on:
    // looked up by identifier a chunk at a time while few are left or the
    // match may be near; the rest of the table read in its stored order in
    // one scan when most of it is still to be looked at (reading in order
    // costs much less than looking rows up one by one).
    const auto stepMatches = [&](sqlite3_stmt *stmt, const QString &sql, QSet<qint64> *matched) -> Status {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            matched->insert(sqlite3_column_int64(stmt, 0));
        Error e = rc == SQLITE_DONE ? Error() : db->lastError(sql);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            return e;
        return Status();
    };
    const auto goTo = [&](int at) -> Result<bool> {
        KL_TRY(table.gotoRowId(rows[static_cast<size_t>(at)]));
        if (wrapped)
            *wrapped = fromNextRecord && current >= 0 && at <= current;
        return true;
    };
    qint64 tableRows = -1; // an estimate, read when first needed

    // Every record once, from start round to the one before it.
    for (int done = 0; done < n; done += kChunk) {
        if (done > 0 && tableRows < 0) {
            auto highest = db->prepare(QStringLiteral("SELECT max(rowid) FROM ") + from);
            if (!highest)
                return highest.error();
            tableRows = sqlite3_step(*highest) == SQLITE_ROW ? sqlite3_column_int64(*highest, 0) : 0;
            sqlite3_reset(*highest);
        }
        if (done > 0 && 2 * qint64(n - done) >= tableRows) {
            const QString scanSql
                = QStringLiteral("SELECT rowid FROM %1 WHERE %2(?, %3)")
                      .arg(from, QLatin1String(kMatchFunction), columns.join(QStringLiteral(", ")));
            auto scan = db->prepare(scanSql);
            if (!scan)
                return scan.error();
            sqlite3_bind_text(*scan, 1, needle.constData(), needle.size(), SQLITE_TRANSIENT);
            QSet<qint64> matched;
            KL_TRY(stepMatches(*scan, scanSql, &matched));
            for (int i = done; i < n && !matched.isEmpty(); ++i) {
                const int at = (start + i) % n;
                if (matched.contains(rows[static_cast<size_t>(at)]))
                    return goTo(at);
            }
            return false;
        }
        const int count = std::min(kChunk, n - done);
        auto stmt = db->prepare(chunkSql);
        if (!stmt)
            return stmt.error();
        for (int i = 0; i < count; ++i)
            sqlite3_bind_int64(*stmt, i + 1, rows[static_cast<size_t>((start + done + i) % n)]);
        sqlite3_bind_text(*stmt, kChunk + 1, needle.constData(), needle.size(), SQLITE_TRANSIENT);
        QSet<qint64> matched;
        KL_TRY(stepMatches(*stmt, chunkSql, &matched));
        for (int i = 0; i < count && !matched.isEmpty(); ++i) {
            const int at = (start + done + i) % n;
            if (matched.contains(rows[static_cast<size_t>(at)]))
                return goTo(at);
        }
    }
    return false;
}
