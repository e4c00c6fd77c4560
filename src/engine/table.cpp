/*
 * Implements a cursor over one SQLite table of the engine. Table keeps m_order, a vector of row
 * identifiers that ensureOrder builds from the current index, range and filter, plus a position in
 * it whose column values sit in m_values. Navigation goes through positionAt, which posts a
 * pending edit, rebuilds the order when m_orderValid is false and loads the row through readRow;
 * readRow serves rows from a batched read-ahead cache when the database reports stable reads.
 * Field objects read through their table: data fields from the stored values, lookup fields
 * through a cached query keyed on another field, and calculated fields through a callback. Edits
 * follow append or edit, then setValue, then post or cancel. post wraps the write and its hooks in
 * one transaction, and the database's tableChanged signal marks the order, the current record and
 * the lookup caches stale.
 */
#include "engine/table.h"

#include "engine/dialect.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace engine {

namespace {

    // Rows read in one statement under a held read.
    constexpr int kReadAhead = 64;

    Error notEditing(const QString &table)
    {
        return Error(
            Error::Code::Engine, QStringLiteral("Table %1 is not in edit or insert mode").arg(table));
    }

    // toStored uses this when a value cannot be converted to the field's column type; the message
    // shows the value's text form.
    Error invalidValue(const Field &f, const QVariant &v)
    {
        return Error(Error::Code::Invalid,
            QStringLiteral("'%1' is not a valid value for the field %2").arg(v.toString(), f.name()));
    }

    // The names (plain or quoted words) in a piece of SQL, once each.
    QStringList namesIn(const QString &sql)
    {
        // Matching is case-insensitive and keeps the first spelling seen, so "Orders" and "orders"
        // give one entry.
        QStringList names;
        auto tokens = tokenize(sql);
        // SQL that does not tokenize yields no names rather than an error, so such an expression
        // watches and attaches no tables.
        if (!tokens)
            return names;
        // Keywords and function names are words too, so the list holds more than table names;
        // attachForQuery and onTableChanged only act on names that match a table.
        for (const Token &t : *tokens) {
            if ((t.kind == Token::Kind::Word || t.kind == Token::Kind::Quoted)
                && !names.contains(t.text, Qt::CaseInsensitive))
                names.append(t.text);
        }
        return names;
    }

} // namespace

// ---------------------------------------------------------------- LookupSource

QString LookupSource::resultSql() const
{
    // Built once. A bare identifier such as Price is quoted as an identifier; anything else, such
    // as Price * Qty, is wrapped in parentheses so that it stays one expression in the SELECT
    // list.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QString e = resultExpression.trimmed();
    if (plainName.match(e).hasMatch())
        return quoteIdent(e);
    return QLatin1Char('(') + e + QLatin1Char(')');
}

// ---------------------------------------------------------------- Field

QVariant Field::value() const
{
    // Data fields read the table's stored value, which may reload a stale record. Lookup fields
    // are null when the key field is missing or null, or when no lookup function is set.
    // Calculated fields call their callback with the owning table.
    switch (m_kind) {
    case Kind::Data:
        return m_table->storedValue(m_column);
    case Kind::Lookup: {
        const Field *key = m_table->fieldByName(m_keyField);
        if (!key || key->isNull() || !m_lookup)
            return QVariant();
        return m_lookup(key->value());
    }
    case Kind::Calculated:
        return m_calc ? m_calc(*m_table) : QVariant();
    }
    return QVariant();
}

// Only data fields are writable, and only in Edit or Insert state. The value goes through toStored
// first; when the conversion fails, neither m_values nor m_modified changes.
Status Field::setValue(const QVariant &v)
{
    if (m_kind != Kind::Data)
        return Error(Error::Code::Engine, QStringLiteral("Field %1 cannot be modified").arg(m_name));
    if (m_table->m_state != Table::State::Edit && m_table->m_state != Table::State::Insert)
        return notEditing(m_table->m_name);
    Status err;
    // toStored sets err only on failure; a null result with an ok status means the field is
    // cleared.
    QVariant stored = m_table->toStored(*this, v, &err);
    if (!err.ok())
        return err;
    m_table->m_values[m_column] = stored;
    m_table->m_modified = true;
    return Status();
}

// An invalid QVariant counts as null as well, which is what a lookup without a key yields.
bool Field::isNull() const
{
    const QVariant v = value();
    return v.isNull() || !v.isValid();
}

// Floats print in 'g' form with 15 significant digits, so a stored 0.1 prints as "0.1" rather than
// a long binary expansion, and 1e20 prints as "1e+20".
QString Field::asString() const
{
    const QVariant v = value();
    if (v.isNull())
        return QString();
    if (m_type == ColumnType::Float)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

qint64 Field::asInteger() const
{
    const QVariant v = value();
    return v.isNull() ? 0 : v.toLongLong();
}

// Text counts as true when it reads "true" in any case or parses as a non-zero integer: " TRUE "
// and "7" are true, while "yes" and "0" are false.
bool Field::asBoolean() const
{
    const QVariant v = value();
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s.toLongLong() != 0;
    }
    return v.toLongLong() != 0;
}

double Field::asFloat() const
{
    const QVariant v = value();
    return v.isNull() ? 0.0 : v.toDouble();
}

// Only the first ten characters of a text value go to dateFromText, so a longer text, such as a
// timestamp's, is cut down before it is parsed.
QDate Field::asDate() const
{
    const QVariant v = value();
    if (v.isNull())
        return QDate();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return dateFromText(QStringView(v.toString()).left(10));
}

// Accepts hh:mm:ss first and falls back to hh:mm, the same two forms toStored accepts; toStored
// always writes hh:mm:ss.
QTime Field::asTime() const
{
    const QVariant v = value();
    if (v.isNull())
        return QTime();
    const QString s = v.toString();
    QTime t = QTime::fromString(s, QStringLiteral("hh:mm:ss"));
    return t.isValid() ? t : QTime::fromString(s, QStringLiteral("hh:mm"));
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (v.isNull())
        return QDateTime();
    return parseTimestamp(v.toString());
}

// Text becomes its UTF-8 bytes, which mirrors how toStored stores non-byte-array values in a Blob
// column.
QByteArray Field::asBytes() const
{
    const QVariant v = value();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

// ---------------------------------------------------------------- Table

Table::Table(Database *db, const QString &tableName, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_name(tableName)
{
}

Table::~Table() = default;

// Attaches the table's file, reads its definition and takes the definition's spelling of the name.
// Calling it on a table that is already open does nothing.
Status Table::open()
{
    if (isOpen())
        return Status();
    if (!m_db)
        return Error(Error::Code::Engine, QStringLiteral("No dataset connection"));
    auto schema = m_db->attach(m_name);
    if (!schema)
        return schema.status();
    auto def = m_db->tableDef(m_name);
    if (!def)
        return def.status();
    m_schema = *schema;
    m_def = *def;
    m_name = m_def.name;
    // When the primary key is the rowid alias, m_aliasColumn holds that column's index, so posts
    // and reads can use the row identifier in place of the column; otherwise it is -1.
    m_alias = isRowidAlias(m_def);
    m_aliasColumn = m_alias ? m_def.columnIndex(m_def.primary.columns[0].name) : -1;
    // Lookup and calculated fields added before opening stay after the columns.
    std::vector<std::unique_ptr<Field>> extra;
    // Data Field objects are created anew on each open. Lookup and calculated Field objects are
    // moved across, so they keep their addresses.
    for (auto &f : m_fields)
        if (f->m_kind != Field::Kind::Data)
            extra.push_back(std::move(f));
    m_fields.clear();
    for (int i = 0; i < m_def.columns.size(); ++i) {
        auto f = std::make_unique<Field>();
        f->m_table = this;
        f->m_column = i;
        f->m_name = m_def.columns[i].name;
        f->m_type = m_def.columns[i].type;
        f->m_size = m_def.columns[i].size;
        m_fields.push_back(std::move(f));
    }
    for (auto &f : extra)
        m_fields.push_back(std::move(f));
    // The statements are built once per open with one placeholder per column in definition order.
    // readRow, readAhead and writeRecord rely on m_values following that same order; the UPDATE
    // takes the rowid as one extra, last parameter.
    QStringList cols, marks, sets;
    for (const ColumnDef &c : m_def.columns) {
        cols.append(quoteIdent(c.name));
        marks.append(QStringLiteral("?"));
        sets.append(quoteIdent(c.name) + QStringLiteral("=?"));
    }
    m_loadSql
        = QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?").arg(cols.join(QLatin1Char(',')), fromClause());
    m_insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(fromClause(), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    m_updateSql
        = QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(fromClause(), sets.join(QLatin1Char(',')));
    // The read-ahead statement always has kReadAhead placeholders for rowids; readAhead binds the
    // first to the wanted row and the others to its neighbours in the order.
    QStringList aheadMarks;
    for (int i = 0; i < kReadAhead; ++i)
        aheadMarks.append(QStringLiteral("?"));
    m_aheadSql = QStringLiteral("SELECT rowid,%1 FROM %2 WHERE rowid IN (%3)")
                     .arg(cols.join(QLatin1Char(',')), fromClause(), aheadMarks.join(QLatin1Char(',')));
    m_ahead.clear();
    // UniqueConnection keeps a reopen from connecting the change handler twice; close disconnects
    // it.
    connect(m_db, &Database::tableChanged, this, &Table::onTableChanged, Qt::UniqueConnection);
    clearLookupCaches();
    m_state = State::Browse;
    m_orderValid = false;
    // One null per column until first() loads the current row.
    m_values = QVariantList(m_def.columns.size());
    // An index name remembered by setIndex while closed is dropped when the definition has no such
    // index.
    if (!m_indexName.isEmpty() && !m_def.findIndex(m_indexName))
        m_indexName.clear();
    emit stateChanged();
    // Opening ends on the first record, so its status is the status of that first read.
    return first();
}

// The definition, the chosen index name and m_fields stay in place, so computed fields and the
// index choice survive a close and a reopen.
void Table::close()
{
    if (!isOpen())
        return;
    if (m_db)
        disconnect(m_db, &Database::tableChanged, this, &Table::onTableChanged);
    m_state = State::Inactive;
    m_ahead.clear();
    m_order.clear();
    m_orderValid = false;
    m_pos = -1;
    m_rowid = 0;
    m_values.clear();
    clearLookupCaches();
    emit stateChanged();
}

// Linear and case-insensitive; the first match wins. After open, data fields come first, so a
// computed field named like a column is shadowed by that column.
Field *Table::fieldByName(const QString &name) const
{
    for (const auto &f : m_fields)
        if (f->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

// Computed fields are owned by the table and appended after the data fields; they can be added
// before or after open.
Field *Table::addComputedField(Field::Kind kind, const QString &name, ColumnType type, int size)
{
    auto f = std::make_unique<Field>();
    f->m_table = this;
    f->m_kind = kind;
    f->m_name = name;
    f->m_type = type;
    f->m_size = size;
    m_fields.push_back(std::move(f));
    return m_fields.back().get();
}

Field *Table::addLookupField(const QString &name, ColumnType type, int size, const QString &keyField,
    std::function<QVariant(const QVariant &)> lookup)
{
    Field *f = addComputedField(Field::Kind::Lookup, name, type, size);
    f->m_keyField = keyField;
    f->m_lookup = std::move(lookup);
    return f;
}

Field *Table::addLookupField(
    const QString &name, ColumnType type, int size, const QString &keyField, const LookupSource &source)
{
    // The cache maps a key's text to its result. It is shared between the closure and the field,
    // so clearLookupCaches and onTableChanged can empty it from outside.
    auto cache = std::make_shared<QHash<QString, QVariant>>();
    // The query selects the source's result expression from the source table, matching the key
    // column against the bound :Key.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :Key")
                            .arg(source.resultSql(), quoteIdent(source.table), quoteIdent(source.keyColumn));
    // The closure holds the database through a QPointer, so a lookup made after the database is
    // destroyed gives null instead of querying.
    QPointer<Database> db = m_db;
    const bool text = type == ColumnType::VarChar || type == ColumnType::Char || type == ColumnType::Memo;
    auto read = [db, sql, cache, text](const QVariant &key) -> QVariant {
        // Keys are cached by their text form, so the integer 5 and the text "5" share one entry.
        const QString k = key.toString();
        const auto hit = cache->constFind(k);
        if (hit != cache->constEnd())
            return *hit;
        if (!db)
            return QVariant();
        auto r = db->query(sql, { { QStringLiteral("Key"), key } });
        if (!r)
            return QVariant(); // not kept: the next read tries again
        // A missing source row caches a null, so repeated misses do not query again until the
        // cache is cleared.
        QVariant v = r->isEmpty() ? QVariant() : r->rows[0][0];
        // A text field reads as text whatever the source column holds.
        if (text && !v.isNull() && v.typeId() != QMetaType::QString)
            v = v.toString();
        cache->insert(k, v);
        return v;
    };
    Field *f = addLookupField(name, type, size, keyField, std::move(read));
    f->m_source = source;
    // m_sourceNames holds every name in the result expression plus the source table;
    // onTableChanged clears this cache when any table with one of those names changes.
    f->m_sourceNames = namesIn(source.resultExpression);
    if (!f->m_sourceNames.contains(source.table, Qt::CaseInsensitive))
        f->m_sourceNames.append(source.table);
    f->m_lookupCache = std::move(cache);
    return f;
}

void Table::clearLookupCaches()
{
    for (const auto &f : m_fields)
        if (f->m_lookupCache)
            f->m_lookupCache->clear();
}

Field *Table::addCalculatedField(
    const QString &name, ColumnType type, int size, std::function<QVariant(const Table &)> calc)
{
    Field *f = addComputedField(Field::Kind::Calculated, name, type, size);
    f->m_calc = std::move(calc);
    return f;
}

QVariant Table::value(const QString &fieldName) const
{
    const Field *f = fieldByName(fieldName);
    return f ? f->value() : QVariant();
}

Status Table::setValue(const QString &fieldName, const QVariant &v)
{
    Field *f = fieldByName(fieldName);
    if (!f)
        return Error(
            Error::Code::NotFound, QStringLiteral("Field %1 not found in table %2").arg(fieldName, m_name));
    return f->setValue(v);
}

// In Browse state, after a post or an outside change, reading a value reloads the record lazily.
// The reload updates the cursor's own state, hence the const_cast.
QVariant Table::storedValue(int column) const
{
    if (m_state == State::Browse && m_recordStale) {
        // A rule asking for the identifier of the record it just posted
        // (every post's after-rules do) needs no reading: a primary key
        // that is the row identifier is the row identifier.
        if (m_justPosted && m_rowid != 0 && column == m_aliasColumn && column >= 0)
            return QVariant(static_cast<qlonglong>(m_rowid));
        auto *self = const_cast<Table *>(this);
        // The record just posted (or changed elsewhere) is read by its row
        // identifier; the order is rebuilt only when the table moves, so a
        // rule reading back a new record does not scan the whole table.
        auto found = m_rowid != 0 ? self->readRow(m_rowid) : Result<bool>(false);
        // When the row is gone or cannot be read, the order is rebuilt and the record now at the
        // same position is loaded. If the rebuild fails, the record stays stale, so the next read
        // tries again, and the old values are returned.
        if (found.ok() && *found)
            self->m_recordStale = false;
        else if (self->ensureOrder().ok())
            (void)self->loadCurrent();
    }
    // QList::value gives a default QVariant for an index out of range, such as -1.
    return m_values.value(column);
}

// Converts a value to the form written to SQLite: integers as qlonglong, booleans as 0 or 1,
// floats as double, dates, times and timestamps as text, text as QString, and blobs as bytes.
// Invalid or null input, and blank text for non-text types, give null with no error. A failed
// conversion breaks out of the switch to the invalid-value error.
QVariant Table::toStored(const Field &f, const QVariant &v, Status *error) const
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    const bool isText = v.typeId() == QMetaType::QString;
    const QString s = isText ? v.toString() : QString();
    bool ok = true;
    switch (f.m_type) {
    case ColumnType::Integer:
    case ColumnType::SmallInt:
    case ColumnType::AutoInc:
    case ColumnType::LargeInt: {
        // Blank or all-space text clears an integer field rather than failing.
        if (isText && s.trimmed().isEmpty())
            return QVariant();
        const qlonglong n = isText ? s.trimmed().toLongLong(&ok) : v.toLongLong(&ok);
        if (!ok && v.typeId() == QMetaType::Bool)
            return QVariant(v.toBool() ? 1LL : 0LL);
        if (!ok)
            break;
        // A value the column cannot hold would wrap where it is used, or be
        // refused when an export of it is read back.
        qlonglong low = std::numeric_limits<qint32>::min(), high = std::numeric_limits<qint32>::max();
        if (f.m_type == ColumnType::SmallInt)
            low = -32768, high = 32767;
        if (f.m_type != ColumnType::LargeInt && (n < low || n > high)) {
            *error = Error(Error::Code::Invalid,
                QStringLiteral("The value %1 of field %2 is outside the range %3 to %4")
                    .arg(n)
                    .arg(f.m_name)
                    .arg(low)
                    .arg(high));
            return QVariant();
        }
        return QVariant(n);
    }
    case ColumnType::Boolean: {
        if (v.typeId() == QMetaType::Bool)
            return QVariant(v.toBool() ? 1LL : 0LL);
        // Text accepts TRUE, Y and T, or FALSE, N and F, in any case and with surrounding spaces,
        // and blank text gives null. Anything else must parse as an integer, and any non-zero
        // value becomes 1: " y " gives 1, "2" gives 1, and "maybe" is an error.
        if (isText) {
            const QString t = s.trimmed().toUpper();
            if (t == QLatin1String("TRUE") || t == QLatin1String("Y") || t == QLatin1String("T"))
                return QVariant(1LL);
            if (t == QLatin1String("FALSE") || t == QLatin1String("N") || t == QLatin1String("F"))
                return QVariant(0LL);
            if (t.isEmpty())
                return QVariant();
        }
        const qlonglong n = isText ? s.trimmed().toLongLong(&ok) : v.toLongLong(&ok);
        if (!ok)
            break;
        return QVariant(n != 0 ? 1LL : 0LL);
    }
    case ColumnType::Float: {
        if (isText && s.trimmed().isEmpty())
            return QVariant();
        const double d = isText ? s.trimmed().toDouble(&ok) : v.toDouble(&ok);
        if (!ok)
            break;
        return QVariant(d);
    }
    // Only QDate, QDateTime and text are read; for a QDateTime the time of day is dropped. For any
    // other type, s is empty. The result is stored in dateText's form.
    case ColumnType::Date: {
        QDate d;
        if (v.typeId() == QMetaType::QDate)
            d = v.toDate();
        else if (v.typeId() == QMetaType::QDateTime)
            d = v.toDateTime().date();
        else if (isText && s.trimmed().isEmpty())
            return QVariant();
        else
            d = dateFromText(QStringView(s).trimmed().left(10));
        if (!d.isValid())
            break;
        return QVariant(dateText(d));
    }
    // The stored form is always hh:mm:ss, so "09:05" is stored as "09:05:00".
    case ColumnType::Time: {
        QTime t;
        if (v.typeId() == QMetaType::QTime)
            t = v.toTime();
        else if (isText && s.trimmed().isEmpty())
            return QVariant();
        else {
            t = QTime::fromString(s.trimmed(), QStringLiteral("hh:mm:ss"));
            if (!t.isValid())
                t = QTime::fromString(s.trimmed(), QStringLiteral("hh:mm"));
        }
        if (!t.isValid())
            break;
        return QVariant(t.toString(QStringLiteral("hh:mm:ss")));
    }
    // A QDateTime is taken directly, and text goes through parseTimestamp; the result is stored in
    // timestampText's form.
    case ColumnType::Timestamp: {
        QDateTime dt;
        if (v.typeId() == QMetaType::QDateTime)
            dt = v.toDateTime();
        else if (isText && s.trimmed().isEmpty())
            return QVariant();
        else
            dt = parseTimestamp(s.trimmed());
        if (!dt.isValid())
            break;
        return QVariant(timestampText(dt));
    }
    // Text is cut to size characters when size is positive, so "abcdef" written to VARCHAR(4)
    // stores "abcd"; a size of 0 leaves the text whole.
    case ColumnType::VarChar:
    case ColumnType::Char: {
        QString t = isText ? s : v.toString();
        if (f.m_size > 0 && t.size() > f.m_size)
            t.truncate(f.m_size);
        return QVariant(t);
    }
    case ColumnType::Memo:
        return QVariant(isText ? s : v.toString());
    // Byte arrays are kept as they are; anything else is stored as the UTF-8 of its text, which
    // matches asBytes.
    case ColumnType::Blob:
        return QVariant(v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8());
    }
    *error = invalidValue(f, v);
    return QVariant();
}

// While the table is closed, the name is only remembered and is checked at open. "PrimaryKey" or
// an empty name selects the primary index, stored as an empty name; a secondary name is stored in
// the definition's spelling. A change of index drops any range, since range values belong to the
// index's columns.
Status Table::setIndex(const QString &indexName)
{
    if (!isOpen()) {
        m_indexName = indexName;
        return Status();
    }
    const bool primary
        = indexName.isEmpty() || indexName.compare(QLatin1String("PrimaryKey"), Qt::CaseInsensitive) == 0;
    if (!primary && !m_def.findIndex(indexName))
        return Error(
            Error::Code::NotFound, QStringLiteral("Index %1 not found in table %2").arg(indexName, m_name));
    m_indexName = primary ? QString() : m_def.indexes[m_def.indexOf(indexName)].name;
    m_hasRange = false;
    m_orderValid = false;
    KL_TRY(ensureOrder());
    emit currentChanged();
    return Status();
}

QStringList Table::indexNames() const
{
    QStringList names;
    for (const IndexDef &ix : m_def.indexes)
        names.append(ix.name);
    return names;
}

// findIndex maps an empty name to the primary index. A null result makes orderClause fall back to
// rowid order.
const IndexDef *Table::currentIndex() const { return m_def.findIndex(m_indexName); }

QStringList Table::indexFieldNames() const
{
    const IndexDef *ix = currentIndex();
    return ix ? ix->columnNames() : QStringList();
}

// Start and end each give values for a leading prefix of the current index's columns. Start must
// not be empty, while an empty end leaves the range open above. The cursor then moves to the first
// record inside the range.
Status Table::setRange(const QVariantList &start, const QVariantList &end)
{
    const IndexDef *ix = currentIndex();
    if (!ix || start.size() > ix->columns.size() || end.size() > ix->columns.size() || start.isEmpty())
        return Error(Error::Code::Engine,
            QStringLiteral("The range does not fit the current index of %1").arg(m_name));
    m_hasRange = true;
    m_rangeStart = start;
    m_rangeEnd = end;
    m_orderValid = false;
    return first();
}

// Any error from repositioning is dropped.
void Table::cancelRange()
{
    m_hasRange = false;
    m_orderValid = false;
    (void)first();
}

// The expression goes into the WHERE clause as SQL. Its names, minus this table's own name, decide
// which table files attachForQuery attaches. While closed, the filter is only stored. When the new
// filter fails to run, the old one is restored and applied again, and the failure is still
// returned.
Status Table::setFilter(const QString &expression)
{
    const QString old = m_filter;
    const QStringList oldNames = m_filterNames;
    m_filter = expression.trimmed();
    m_filterNames = namesIn(m_filter);
    m_filterNames.removeIf(
        [this](const QString &n) { return n.compare(m_def.name, Qt::CaseInsensitive) == 0; });
    m_orderValid = false;
    if (!isOpen())
        return Status();
    Status s = first();
    if (!s.ok()) {
        m_filter = old;
        m_filterNames = oldNames;
        m_orderValid = false;
        (void)first();
    }
    return s;
}

QString Table::fromClause() const { return quoteIdent(m_schema) + QLatin1Char('.') + quoteIdent(m_def.name); }

// The no-case collation is added only to text columns of a nocase index; a column missing from the
// definition is left plain.
QString Table::columnExpr(const IndexColumn &c, bool nocase) const
{
    QString e = quoteIdent(c.name);
    const ColumnDef *col = m_def.column(c.name);
    if (nocase && col && col->isText())
        e += QStringLiteral(" COLLATE ") + QLatin1String(kNoCaseCollation);
    return e;
}

// Bind values are appended in the order their placeholders appear: the range start values, then
// the end values; the filter has no placeholders. With two start values the bound reads (a,b) >=
// (?,?), a SQLite row-value comparison, so a prefix range compares column by column, left to
// right.
QString Table::whereClause(QVariantList *binds) const
{
    QStringList parts;
    if (m_hasRange) {
        const IndexDef *ix = currentIndex();
        auto bound = [&](const QVariantList &values, const char *op) {
            QStringList cols, marks;
            for (int i = 0; i < values.size(); ++i) {
                cols.append(columnExpr(ix->columns[i], ix->nocase));
                marks.append(QStringLiteral("?"));
                binds->append(values[i]);
            }
            if (cols.size() == 1)
                parts.append(QStringLiteral("%1 %2 ?").arg(cols[0], QLatin1String(op)));
            else
                parts.append(
                    QStringLiteral("(%1) %2 (%3)")
                        .arg(cols.join(QLatin1Char(',')), QLatin1String(op), marks.join(QLatin1Char(','))));
        };
        if (!m_rangeStart.isEmpty())
            bound(m_rangeStart, ">=");
        if (!m_rangeEnd.isEmpty())
            bound(m_rangeEnd, "<=");
    }
    if (!m_filter.isEmpty())
        parts.append(QLatin1Char('(') + m_filter + QLatin1Char(')'));
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

// True when there is no index, or when the current index is the primary one over the single
// ascending rowid-alias column; in both cases key order equals rowid order.
bool Table::ordersByRowid() const
{
    const IndexDef *ix = currentIndex();
    return !ix
        || (m_alias && m_indexName.isEmpty() && ix->columns.size() == 1 && !ix->columns[0].descending
            && m_def.columnIndex(ix->columns[0].name) == m_aliasColumn);
}

// rowid is appended as a tie-breaker, so rows with equal keys keep a fixed order. The exception is
// the alias primary key, whose values are the rowid.
QString Table::orderClause() const
{
    const IndexDef *ix = currentIndex();
    if (!ix)
        return QStringLiteral(" ORDER BY rowid");
    QStringList parts;
    for (const IndexColumn &c : ix->columns)
        parts.append(columnExpr(c, ix->nocase) + (c.descending ? QStringLiteral(" DESC") : QString()));
    if (!(m_alias && m_indexName.isEmpty()))
        parts.append(QStringLiteral("rowid"));
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

// offset shifts the parameter numbers, since SQLite numbers parameters from 1.
Status Table::bindAll(sqlite3_stmt *stmt, const QVariantList &binds, int offset)
{
    for (int i = 0; i < binds.size(); ++i)
        if (bindValue(stmt, offset + i + 1, binds[i]) != SQLITE_OK)
            return m_db->lastError(m_name);
    return Status();
}

Status Table::ensureOrder()
{
    // Cheap when the order is valid; callers force a rebuild by clearing m_orderValid.
    if (m_orderValid)
        return Status();
    if (!isOpen() || !m_db)
        return Error(Error::Code::Engine, QStringLiteral("Table %1 is not open").arg(m_name));
    KL_TRY(attachForQuery());
    QVariantList binds;
    // In row identifier order SQLite would walk the whole table for the
    // identifiers; unordered it reads them from its smallest index, and
    // sorting them here costs next to nothing.
    const bool byRowid = ordersByRowid();
    const QString sql = QStringLiteral("SELECT rowid FROM ") + fromClause() + whereClause(&binds)
        + (byRowid ? QString() : orderClause());
    auto stmt = m_db->prepare(sql);
    if (!stmt)
        return stmt.status();
    KL_TRY(bindAll(*stmt, binds));
    std::vector<qint64> order;
    // Sized for about the previous row count to avoid regrowing on a rebuild.
    order.reserve(m_order.size() + 16);
    int rc;
    while ((rc = sqlite3_step(*stmt)) == SQLITE_ROW)
        order.push_back(sqlite3_column_int64(*stmt, 0));
    if (rc != SQLITE_DONE) {
        Error e = m_db->lastError(sql);
        sqlite3_reset(*stmt);
        return e;
    }
    sqlite3_reset(*stmt);
    if (byRowid)
        std::sort(order.begin(), order.end());
    m_order = std::move(order);
    m_positions.clear();
    m_orderValid = true;
    // Keep the current record where it is, or the same position when it left.
    const auto it = std::find(m_order.begin(), m_order.end(), m_rowid);
    if (it != m_order.end()) {
        m_pos = static_cast<int>(it - m_order.begin());
    } else {
        m_pos = m_order.empty() ? -1 : std::clamp(m_pos, 0, static_cast<int>(m_order.size()) - 1);
        // When the current row has left the order, the cursor keeps its index, clamped to the new
        // size: position 7 in an order now five rows long becomes 4. The record is marked stale,
        // so the next read loads the row now there.
        m_recordStale = true;
        m_justPosted = false;
    }
    if (m_pos >= 0)
        m_rowid = m_order[static_cast<size_t>(m_pos)];
    return Status();
}

// Returns true with m_values filled when the row exists, false when it does not, or an error.
// Under stable reads, rows come from the read-ahead cache, which is dropped whenever the database
// reports a generation other than the one it was filled under; otherwise the cache is cleared and
// the row is read alone.
Result<bool> Table::readRow(qint64 rowid)
{
    if (Status s = attachForQuery(); !s.ok())
        return s.error();
    quint64 generation = 0;
    if (m_db->stableReads(&generation)) {
        if (generation != m_aheadGeneration) {
            m_ahead.clear();
            m_aheadGeneration = generation;
        }
        return readAhead(rowid);
    }
    m_ahead.clear();
    const QString &sql = m_loadSql;
    auto stmt = m_db->prepare(sql);
    if (!stmt)
        return stmt.error();
    sqlite3_bind_int64(*stmt, 1, rowid);
    const int rc = sqlite3_step(*stmt);
    if (rc == SQLITE_ROW) {
        QVariantList values;
        values.reserve(m_def.columns.size());
        for (int i = 0; i < m_def.columns.size(); ++i)
            values.append(columnValue(*stmt, i));
        m_values = std::move(values);
        sqlite3_reset(*stmt);
        return true;
    }
    Error e = rc == SQLITE_DONE ? Error() : m_db->lastError(sql);
    sqlite3_reset(*stmt);
    if (rc != SQLITE_DONE)
        return e;
    return false;
}

Result<bool> Table::readAhead(qint64 rowid)
{
    // A hit is moved out of the cache, so each kept row is used once.
    if (auto kept = m_ahead.find(rowid); kept != m_ahead.end()) {
        m_values = std::move(*kept);
        m_ahead.erase(kept);
        return true;
    }
    // The row and those after it in the order (or before it, walking back).
    m_ahead.clear();
    // Neighbours are fetched only when rowid is the row at the current position of a valid order;
    // otherwise only the row itself is bound.
    const bool inPlace = m_orderValid && m_pos >= 0 && m_pos < static_cast<int>(m_order.size())
        && m_order[static_cast<size_t>(m_pos)] == rowid;
    // When the previous batch started after the current position, the cursor is walking backward.
    // For example, a batch filled at position 100 covers positions 100 to 163; on stepping to 99
    // there is no hit, m_aheadPos 100 is greater than 99, and the new batch takes positions 99
    // down to 36.
    const bool back = inPlace && m_aheadPos > m_pos;
    m_aheadPos = inPlace ? m_pos : -1;
    auto stmt = m_db->prepare(m_aheadSql);
    if (!stmt)
        return stmt.error();
    sqlite3_bind_int64(*stmt, 1, rowid);
    for (int i = 1; inPlace && i < kReadAhead; ++i) {
        const int at = back ? m_pos - i : m_pos + i;
        if (at < 0 || at >= static_cast<int>(m_order.size()))
            break;
        sqlite3_bind_int64(*stmt, i + 1, m_order[static_cast<size_t>(at)]);
    }
    int rc;
    const int columns = static_cast<int>(m_def.columns.size());
    // Column 0 is the rowid, and the row's values start at column 1.
    while ((rc = sqlite3_step(*stmt)) == SQLITE_ROW) {
        QVariantList values;
        values.reserve(columns);
        for (int i = 0; i < columns; ++i)
            values.append(columnValue(*stmt, i + 1));
        m_ahead.insert(sqlite3_column_int64(*stmt, 0), std::move(values));
    }
    Error e = rc == SQLITE_DONE ? Error() : m_db->lastError(m_aheadSql);
    sqlite3_reset(*stmt);
    if (rc != SQLITE_DONE) {
        // A failed batch leaves nothing cached, so rows are never half read.
        m_ahead.clear();
        return e;
    }
    auto found = m_ahead.find(rowid);
    if (found == m_ahead.end())
        return false;
    m_values = std::move(*found);
    m_ahead.erase(found);
    return true;
}

// The stale and just-posted flags are cleared first. A position outside the order loads an
// all-null record with rowid 0.
Status Table::loadCurrent()
{
    m_recordStale = false;
    m_justPosted = false;
    if (m_pos < 0 || m_pos >= static_cast<int>(m_order.size())) {
        m_values = QVariantList(m_def.columns.size());
        m_rowid = 0;
        return Status();
    }
    m_rowid = m_order[static_cast<size_t>(m_pos)];
    auto found = readRow(m_rowid);
    if (!found)
        return found.status();
    if (*found)
        return Status();
    // The row vanished behind our back: rebuild the order and try again.
    m_orderValid = false;
    KL_TRY(ensureOrder());
    // The load is retried only when the rebuild put a different row at this position. If the same
    // rowid is still there but cannot be read, the record is left all null.
    if (m_pos >= 0 && m_order[static_cast<size_t>(m_pos)] != m_rowid)
        return loadCurrent();
    m_values = QVariantList(m_def.columns.size());
    return Status();
}

// Navigation posts a pending edit or insert before moving. An empty order gives bof and eof with
// no record. Indexes are clamped, so -1 lands on the first record and any index past the end on
// the last.
Status Table::positionAt(int index)
{
    if (m_state == State::Edit || m_state == State::Insert)
        KL_TRY(post());
    KL_TRY(ensureOrder());
    if (m_order.empty()) {
        m_pos = -1;
        m_bof = m_eof = true;
        m_rowid = 0;
        m_values = QVariantList(m_def.columns.size());
        emit currentChanged();
        return Status();
    }
    m_pos = std::clamp(index, 0, static_cast<int>(m_order.size()) - 1);
    KL_TRY(loadCurrent());
    emit currentChanged();
    return Status();
}

// positionAt sets bof and eof only for an empty order, so each mover sets them itself afterwards.
Status Table::first()
{
    KL_TRY(positionAt(0));
    m_bof = true;
    m_eof = m_order.empty();
    return Status();
}

// The order is built first so its size is known; on an empty order the target -1 is handled by
// positionAt's empty branch.
Status Table::last()
{
    KL_TRY(ensureOrder());
    KL_TRY(positionAt(static_cast<int>(m_order.size()) - 1));
    m_eof = true;
    m_bof = m_order.empty();
    return Status();
}

// At the last record, next only sets eof and leaves the cursor where it is; in that case a pending
// edit is not posted.
Status Table::next()
{
    KL_TRY(ensureOrder());
    if (m_pos + 1 >= static_cast<int>(m_order.size())) {
        m_eof = true;
        return Status();
    }
    KL_TRY(positionAt(m_pos + 1));
    m_bof = m_eof = false;
    return Status();
}

Status Table::prior()
{
    KL_TRY(ensureOrder());
    if (m_pos <= 0) {
        m_bof = true;
        return Status();
    }
    KL_TRY(positionAt(m_pos - 1));
    m_bof = m_eof = false;
    return Status();
}

// The target is clamped by positionAt, and bof or eof records whether it fell outside: from
// position 2, a delta of -5 lands on 0 with bof set.
Status Table::moveBy(int delta)
{
    KL_TRY(ensureOrder());
    const int target = m_pos + delta;
    KL_TRY(positionAt(target));
    m_bof = target < 0 || m_order.empty();
    m_eof = target >= static_cast<int>(m_order.size()) || m_order.empty();
    return Status();
}

// An order that cannot be built counts as empty.
bool Table::isEmpty() { return !ensureOrder().ok() || m_order.empty(); }

int Table::recordCount()
{
    if (!ensureOrder().ok())
        return 0;
    return static_cast<int>(m_order.size());
}

// Numbered from 1; gives 0 when there is no record (position -1) or when the order cannot be
// built.
int Table::recNo()
{
    if (!ensureOrder().ok())
        return 0;
    return m_pos + 1;
}

// bof and eof follow the clamped position, so on a one-record table both are set.
Status Table::setRecNo(int recNo)
{
    KL_TRY(positionAt(recNo - 1));
    m_bof = m_pos <= 0;
    m_eof = m_pos >= static_cast<int>(m_order.size()) - 1;
    return Status();
}

Result<std::vector<qint64>> Table::rowIds()
{
    KL_TRY(ensureOrder());
    return m_order;
}

// The map from rowid to position is built on first use from m_order. It is cleared whenever the
// order is rebuilt or an entry is erased, so it is built at most once per order.
int Table::positionOf(qint64 rowid)
{
    if (m_positions.isEmpty() && !m_order.empty()) {
        m_positions.reserve(static_cast<qsizetype>(m_order.size()));
        for (size_t i = 0; i < m_order.size(); ++i)
            m_positions.insert(m_order[i], static_cast<int>(i));
    }
    return m_positions.value(rowid, -1);
}

// Only rows inside the current range and filter can be reached, since only those are in m_order.
Status Table::gotoRowId(qint64 rowid)
{
    KL_TRY(ensureOrder());
    const int at = positionOf(rowid);
    if (at < 0)
        return Error(Error::Code::NotFound, QStringLiteral("Record not found"));
    KL_TRY(positionAt(at));
    m_bof = m_eof = false;
    return Status();
}

// The condition's placeholders come after the range placeholders, matching the order the binds are
// appended in. Returns the first match in current index order, or an empty optional.
Result<std::optional<qint64>> Table::firstRowWhere(const QString &condition, const QVariantList &binds)
{
    if (m_state == State::Edit || m_state == State::Insert)
        KL_TRY(post());
    KL_TRY(attachForQuery());
    QVariantList all;
    QString where = whereClause(&all);
    where = where.isEmpty() ? QStringLiteral(" WHERE ") + condition
                            : where + QStringLiteral(" AND ") + condition;
    all.append(binds);
    const QString sql = QStringLiteral("SELECT rowid FROM ") + fromClause() + where + orderClause()
        + QStringLiteral(" LIMIT 1");
    auto stmt = m_db->prepare(sql);
    if (!stmt)
        return stmt.error();
    KL_TRY(bindAll(*stmt, all));
    const int rc = sqlite3_step(*stmt);
    std::optional<qint64> found;
    if (rc == SQLITE_ROW)
        found = sqlite3_column_int64(*stmt, 0);
    Error e = (rc == SQLITE_ROW || rc == SQLITE_DONE) ? Error() : m_db->lastError(sql);
    sqlite3_reset(*stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return e;
    return found;
}

// Only data fields can be searched. Null values match through IS NULL and bind nothing. With
// partialKey, a text field compares its first n characters, n being the length of the sought text,
// so seeking "Sm" builds substr(col, 1, 2) = ?.
Result<bool> Table::locate(
    const QStringList &fields, const QVariantList &values, bool caseInsensitive, bool partialKey)
{
    if (fields.size() != values.size() || fields.isEmpty())
        return Error(Error::Code::Engine, QStringLiteral("Locate needs one value per field"));
    QStringList conds;
    QVariantList binds;
    for (int i = 0; i < fields.size(); ++i) {
        const Field *f = fieldByName(fields[i]);
        if (!f || f->kind() != Field::Kind::Data)
            return Error(Error::Code::NotFound,
                QStringLiteral("Field %1 not found in table %2").arg(fields[i], m_name));
        const QString col = quoteIdent(f->name());
        const QVariant v = storedForm(values[i]);
        if (v.isNull() || !v.isValid()) {
            conds.append(col + QStringLiteral(" IS NULL"));
            continue;
        }
        const bool text = m_def.columns[f->m_column].isText();
        const QString collate = caseInsensitive && text
            ? QStringLiteral(" COLLATE ") + QLatin1String(kNoCaseCollation)
            : QString();
        if (partialKey && text) {
            conds.append(
                QStringLiteral("substr(%1, 1, %2) = ?%3").arg(col).arg(v.toString().size()).arg(collate));
        } else {
            conds.append(col + QStringLiteral(" = ?") + collate);
        }
        binds.append(v);
    }
    auto row = firstRowWhere(conds.join(QStringLiteral(" AND ")), binds);
    if (!row)
        return row.error();
    if (!*row)
        return false;
    KL_TRY(gotoRowId(**row));
    return true;
}

// Equality on a prefix of the current index's columns, using that index's no-case collation; the
// first match in index order becomes current.
Result<bool> Table::findKey(const QVariantList &values)
{
    const IndexDef *ix = currentIndex();
    if (!ix || values.size() > ix->columns.size() || values.isEmpty())
        return Error(
            Error::Code::Engine, QStringLiteral("The key does not fit the current index of %1").arg(m_name));
    QStringList conds;
    QVariantList binds;
    for (int i = 0; i < values.size(); ++i) {
        conds.append(columnExpr(ix->columns[i], ix->nocase) + QStringLiteral(" = ?"));
        binds.append(storedForm(values[i]));
    }
    auto row = firstRowWhere(conds.join(QStringLiteral(" AND ")), binds);
    if (!row)
        return row.error();
    if (!*row)
        return false;
    KL_TRY(gotoRowId(**row));
    return true;
}

Status Table::findNearest(const QVariantList &values)
{
    const IndexDef *ix = currentIndex();
    if (!ix || values.size() > ix->columns.size() || values.isEmpty())
        return Error(
            Error::Code::Engine, QStringLiteral("The key does not fit the current index of %1").arg(m_name));
    // (k1 after v1) OR (k1 = v1 AND k2 after v2) ... OR (all equal), where
    // "after" follows each column's direction and NULLs sort lowest.
    QStringList ors;
    QVariantList binds;
    const int n = values.size();
    // For two ascending columns and values (A, 5), this builds (k1 > A) OR (k1 = A AND k2 >= 5),
    // binding A, A and 5. Only the last column uses an inclusive operator, so an exact match is
    // found too.
    for (int i = 0; i < n; ++i) {
        QStringList ands;
        for (int j = 0; j < i; ++j) {
            ands.append(columnExpr(ix->columns[j], ix->nocase) + QStringLiteral(" = ?"));
            binds.append(storedForm(values[j]));
        }
        const IndexColumn &c = ix->columns[i];
        const bool lastOne = i == n - 1;
        const QString op = c.descending ? (lastOne ? QStringLiteral("<=") : QStringLiteral("<"))
                                        : (lastOne ? QStringLiteral(">=") : QStringLiteral(">"));
        QString cmp = columnExpr(c, ix->nocase) + QLatin1Char(' ') + op + QStringLiteral(" ?");
        // A descending column also accepts NULL, because NULLs sort lowest and so come last when
        // the column sorts descending.
        if (c.descending)
            cmp = QStringLiteral("(%1 OR %2 IS NULL)").arg(cmp, quoteIdent(c.name));
        ands.append(cmp);
        binds.append(storedForm(values[i]));
        ors.append(QLatin1Char('(') + ands.join(QStringLiteral(" AND ")) + QLatin1Char(')'));
    }
    auto row = firstRowWhere(QLatin1Char('(') + ors.join(QStringLiteral(" OR ")) + QLatin1Char(')'), binds);
    if (!row)
        return row.status();
    // When no record sits at or after the key, the cursor goes to the last record.
    if (!*row)
        return last();
    return gotoRowId(**row);
}

// Drops the lookup and read-ahead caches and rebuilds the order. The current row is kept when it
// is still in the order.
Status Table::refresh()
{
    if (!isOpen())
        return Status();
    clearLookupCaches();
    m_ahead.clear();
    m_orderValid = false;
    KL_TRY(ensureOrder());
    KL_TRY(loadCurrent());
    emit currentChanged();
    return Status();
}

Status Table::runHooks(const std::vector<Hook> &hooks)
{
    for (const Hook &h : hooks)
        KL_TRY(h(*this));
    return Status();
}

// Posts any pending edit, then saves the current values and position so cancel can restore them,
// and starts an all-null record. m_onNew hooks may fill in defaults; if one fails, the insert is
// cancelled and its error returned.
Status Table::append()
{
    if (!isOpen())
        return Error(Error::Code::Engine, QStringLiteral("Table %1 is not open").arg(m_name));
    if (m_state == State::Edit || m_state == State::Insert)
        KL_TRY(post());
    m_saved = m_values;
    m_insertReturnPos = m_pos;
    m_values = QVariantList(m_def.columns.size());
    m_state = State::Insert;
    m_modified = false;
    Status s = runHooks(m_onNew);
    if (!s.ok()) {
        cancel();
        return s;
    }
    emit stateChanged();
    emit currentChanged();
    return Status();
}

// Calling edit during an edit or insert does nothing. A stale record is reloaded first, so the
// saved copy and the edit start from the stored row.
Status Table::edit()
{
    if (!isOpen())
        return Error(Error::Code::Engine, QStringLiteral("Table %1 is not open").arg(m_name));
    if (m_state == State::Edit || m_state == State::Insert)
        return Status();
    KL_TRY(ensureOrder());
    if (m_pos < 0)
        return Error(Error::Code::Engine, QStringLiteral("There is no record to edit in %1").arg(m_name));
    if (m_recordStale)
        KL_TRY(loadCurrent());
    m_saved = m_values;
    m_state = State::Edit;
    m_modified = false;
    emit stateChanged();
    return Status();
}

// Restores the values saved by edit or append; an insert also returns to the position it started
// from.
void Table::cancel()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    const bool inserting = m_state == State::Insert;
    m_values = m_saved;
    m_state = State::Browse;
    m_modified = false;
    if (inserting)
        m_pos = m_insertReturnPos;
    emit stateChanged();
    emit currentChanged();
}

Status Table::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return Status();
    // The record, every rule it triggers (identifier, stamp, journal row,
    // the window's own lists) and their cascades are one unit: should any
    // of them fail, nothing of it stays and the record is still being
    // edited with the values it had before the post.
    const QVariantList typed = m_values;
    const State editing = m_state;
    const qint64 rowidBefore = m_rowid;
    const int posBefore = m_pos;
    const bool modifiedBefore = m_modified;
    Transaction tx(*m_db);
    KL_TRY(tx.status());
    // writeRecord reports whether the current order still holds after the write.
    bool keepOrder = false;
    Status s = writeRecord(&keepOrder);
    if (s.ok())
        s = runHooks(m_afterPost);
    if (s.ok())
        s = tx.commit();
    // Every cursor field that writeRecord may have changed is put back, and the order is marked
    // invalid so the next read rebuilds it from the rolled-back table.
    if (!s.ok()) {
        tx.rollback();
        m_values = typed;
        m_state = editing;
        m_rowid = rowidBefore;
        m_justPosted = false;
        m_pos = posBefore;
        m_modified = modifiedBefore;
        m_orderValid = false;
        return s;
    }
    // The after-post hooks may have rebuilt the order themselves, so the order stays valid if
    // writeRecord kept it or if it is valid now.
    m_orderValid = keepOrder || m_orderValid;
    emit stateChanged();
    emit recordPosted(m_rowid);
    return Status();
}

// Runs the m_beforePost hooks, then binds m_values in column order to the INSERT, or to the
// UPDATE, whose extra last parameter is the rowid.
Status Table::writeRecord(bool *keepOrder)
{
    KL_TRY(runHooks(m_beforePost));
    qint64 rowid = m_rowid;
    const bool inserting = m_state == State::Insert;
    const QString &sql = inserting ? m_insertSql : m_updateSql;
    KL_TRY(m_db->attach(m_name).status());
    auto stmt = m_db->prepare(sql);
    if (!stmt)
        return stmt.status();
    KL_TRY(bindAll(*stmt, m_values));
    if (!inserting)
        sqlite3_bind_int64(*stmt, m_values.size() + 1, rowid);
    const int rc = sqlite3_step(*stmt);
    if (rc != SQLITE_DONE) {
        Error e = m_db->lastError(QString());
        sqlite3_reset(*stmt);
        return Error(Error::Code::Engine, QStringLiteral("%1 (table %2)").arg(e.message, m_name));
    }
    sqlite3_reset(*stmt);
    // A new row's identifier comes from SQLite's last insert rowid. An edit of the alias key
    // column moves the row to its new identifier, so m_rowid follows it.
    if (inserting) {
        rowid = sqlite3_last_insert_rowid(m_db->handle());
    } else if (m_alias) {
        if (!m_values[m_aliasColumn].isNull())
            rowid = m_values[m_aliasColumn].toLongLong();
    }
    // An edit that leaves the index columns, the row identifier, range and
    // filter alone keeps the record's place: walking a table and editing
    // every record must not rebuild the order at each step.
    bool keep = !inserting && m_orderValid && m_filter.isEmpty() && rowid == m_rowid;
    // For example, changing a Name column while browsing by a Code index keeps the order, while
    // changing Code drops it.
    if (keep) {
        QStringList keyColumns = indexFieldNames();
        for (const QString &c : std::as_const(keyColumns)) {
            const int i = m_def.columnIndex(c);
            if (i >= 0 && m_saved.value(i) != m_values.value(i))
                keep = false;
        }
    }
    m_rowid = rowid;
    m_state = State::Browse;
    m_modified = false;
    m_orderValid = false;
    m_recordStale = true;
    // m_ownChange is set only while flushChanges runs. If that reaches this table's
    // onTableChanged, the handler treats the write as this table's own and keeps the order and the
    // just-posted flag.
    m_ownChange = true;
    m_db->flushChanges();
    m_ownChange = false;
    // m_justPosted lets storedValue answer the alias key from m_rowid without reading the row.
    m_justPosted = true;
    m_orderValid = keep;
    *keepOrder = keep;
    return Status();
}

// Deleting during an insert only cancels the new record; during an edit, the edit is dropped
// before the stored row is deleted.
Status Table::deleteRecord()
{
    if (m_state == State::Insert) {
        cancel();
        return Status();
    }
    if (m_state == State::Edit)
        cancel();
    KL_TRY(ensureOrder());
    if (m_pos < 0)
        return Error(Error::Code::Engine, QStringLiteral("There is no record to delete in %1").arg(m_name));
    if (m_recordStale)
        KL_TRY(loadCurrent());
    // Captured before the hooks run, since they may move the cursor.
    const qint64 rowid = m_rowid;
    {
        // The record, its journal row and its cascades go together or not at all.
        Transaction tx(*m_db);
        KL_TRY(tx.status());
        KL_TRY(runHooks(m_beforeDelete));
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(fromClause());
        auto stmt = m_db->prepare(sql);
        if (!stmt)
            return stmt.status();
        sqlite3_bind_int64(*stmt, 1, rowid);
        const int rc = sqlite3_step(*stmt);
        if (rc != SQLITE_DONE) {
            Error e = m_db->lastError(QString());
            sqlite3_reset(*stmt);
            return e;
        }
        sqlite3_reset(*stmt);
        m_ownChange = true;
        m_db->flushChanges();
        m_ownChange = false;
        KL_TRY(runHooks(m_afterDelete));
        KL_TRY(tx.commit());
    }
    // The record after the deleted one becomes current (the one before at the end).
    KL_TRY(ensureOrder());
    // A kept order may still hold the deleted rowid, so it is erased here, found at the current
    // position or through positionOf. Deleting the last of three rows leaves the cursor on the new
    // last row, the second.
    const bool inPlace = m_pos >= 0 && m_pos < static_cast<int>(m_order.size())
        && m_order[static_cast<size_t>(m_pos)] == rowid;
    const int at = inPlace ? m_pos : positionOf(rowid);
    if (at >= 0) {
        m_order.erase(m_order.begin() + at);
        m_positions.clear();
        m_pos = at;
    }
    if (m_pos >= static_cast<int>(m_order.size()))
        m_pos = static_cast<int>(m_order.size()) - 1;
    m_rowid = m_pos >= 0 ? m_order[static_cast<size_t>(m_pos)] : 0;
    KL_TRY(loadCurrent());
    // bof and eof are both set only when the table is left empty.
    m_eof = m_order.empty();
    m_bof = m_order.empty();
    emit recordDeleted(rowid);
    emit currentChanged();
    return Status();
}

Status Table::attachForQuery()
{
    // Names in the filter that are no table (columns, functions, aliases)
    // are skipped; a table that is missing shows in the statement's error.
    for (const QString &n : std::as_const(m_filterNames))
        if (!m_db->tableFilePath(n).isEmpty())
            (void)m_db->attach(n);
    // Last, so that attaching the others never closes this table's file.
    return m_db->attach(m_name).status();
}

// A change to any table clears the lookup caches whose source names include it. Only this table's
// own change drops the read-ahead rows and, for changes made elsewhere, the order and the
// just-posted flag. In Browse state the record is marked stale so the next read reloads it; during
// an edit the user's values are left alone.
void Table::onTableChanged(const QString &table)
{
    for (const auto &f : m_fields)
        if (f->m_lookupCache && f->m_sourceNames.contains(table, Qt::CaseInsensitive))
            f->m_lookupCache->clear();
    if (table.compare(m_def.name, Qt::CaseInsensitive) != 0)
        return;
    m_ahead.clear();
    if (!m_ownChange)
        m_orderValid = false;
    if (m_state == State::Browse)
        m_recordStale = true;
    if (!m_ownChange)
        m_justPosted = false;
    emit tableDataChanged();
}

} // namespace engine
