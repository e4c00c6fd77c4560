#pragma once

#include "engine/database.h"
#include "engine/result.h"
#include "engine/schema.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Table;

// Where a lookup field's value comes from: the row of `table` whose
// `keyColumn` equals the key field's value gives `resultExpression`.
// resultExpression is a column of that table, or an SQL expression over
// that one row: its columns by name, the row itself by the table's name
// (so a value found through a further table is a correlated subquery such
// as "(SELECT M.FULLNAME FROM KLMember M WHERE M.MEMBERID = KLSets.LEADERID)").
// Only the program's own table modules write sources; they become part of
// statements as they stand.
struct LookupSource
{
    QString table;
    QString keyColumn;
    QString resultExpression;

    bool isEmpty() const { return table.isEmpty(); }
    // resultExpression ready for a statement: a plain column name quoted,
    // any other expression in parentheses.
    QString resultSql() const;
};

// One column of a table object: a stored column, or a lookup or calculated
// column computed from the current record.
class Field
{
public:
    enum class Kind { Data, Lookup, Calculated };

    QString name() const { return m_name; }
    Kind kind() const { return m_kind; }
    ColumnType type() const { return m_type; }
    int size() const { return m_size; }
    QString displayLabel() const { return m_label.isEmpty() ? m_name : m_label; }
    void setDisplayLabel(const QString &label) { m_label = label; }
    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    // Lookup fields: the field of this table holding the key, and where the
    // value comes from (empty for a lookup given only as a function).
    QString keyField() const { return m_keyField; }
    const LookupSource &lookupSource() const { return m_source; }

    // The value in its stored form (integers as qlonglong, text, blobs as
    // QByteArray, dates and timestamps as their stored text), null when empty.
    QVariant value() const;
    // Sets the value of the record being edited or inserted; dates, times,
    // timestamps and booleans may be given as QDate, QTime, QDateTime, bool.
    Status setValue(const QVariant &value);
    void clear() { (void)setValue(QVariant()); }

    bool isNull() const;
    QString asString() const;
    qint64 asInteger() const;
    int asInt() const { return static_cast<int>(asInteger()); }
    bool asBoolean() const;
    double asFloat() const;
    QDate asDate() const;
    QTime asTime() const;
    QDateTime asDateTime() const; // UTC
    QByteArray asBytes() const;

private:
    friend class Table;
    Table *m_table = nullptr;
    Kind m_kind = Kind::Data;
    int m_column = -1; // position in the record buffer (data fields)
    QString m_name;
    ColumnType m_type = ColumnType::Integer;
    int m_size = 0;
    QString m_label;
    bool m_visible = true;
    QString m_keyField; // lookup
    std::function<QVariant(const QVariant &)> m_lookup; // lookup
    LookupSource m_source; // lookup
    QStringList m_sourceNames; // lookup: names whose changes drop the cache
    std::shared_ptr<QHash<QString, QVariant>> m_lookupCache; // key text -> value
    std::function<QVariant(const Table &)> m_calc; // calculated
};

// A navigational cursor over one table: a current index, an optional range
// and filter, the browse / edit / insert states and record hooks. Order is
// kept as a list of row identifiers built on demand, so stepping through
// records never reloads the table; the list is rebuilt lazily after a
// change to the table.
class Table : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Table)

public:
    enum class State { Inactive, Browse, Edit, Insert };
    using Hook = std::function<Status(Table &)>;

    Table(Database *db, const QString &tableName, QObject *parent = nullptr);
    ~Table() override;

    Database *database() const { return m_db; }
    QString tableName() const { return m_name; }
    const TableDef &definition() const { return m_def; }

    Status open();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    // Fields: the table's columns, then added lookup and calculated fields.
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    Field *field(int i) const { return m_fields[static_cast<size_t>(i)].get(); }
    Field *fieldByName(const QString &name) const; // nullptr when absent
    Field *addLookupField(const QString &name, ColumnType type, int size, const QString &keyField,
        std::function<QVariant(const QVariant &key)> lookup);
    // A lookup read from source: one query per key, the value kept per key
    // until a table the source names changes through this connection, or
    // this table object is opened, closed or refreshed. A key that finds no
    // row gives a null value; a text field's value is always text.
    Field *addLookupField(
        const QString &name, ColumnType type, int size, const QString &keyField, const LookupSource &source);
    Field *addCalculatedField(
        const QString &name, ColumnType type, int size, std::function<QVariant(const Table &)> calc);
    // Convenience for the stored value of a field.
    QVariant value(const QString &fieldName) const;
    Status setValue(const QString &fieldName, const QVariant &value);

    // Index: "PrimaryKey" or an empty name selects the primary index.
    Status setIndex(const QString &indexName);
    QString indexName() const { return m_indexName; }
    QStringList indexNames() const; // secondary indexes in definition order
    const IndexDef *currentIndex() const;
    QStringList indexFieldNames() const;

    // Range over the leading fields of the current index (inclusive).
    Status setRange(const QVariantList &start, const QVariantList &end);
    void cancelRange();
    // Filter: an SQL WHERE condition over the table's columns. It may name
    // other tables of the dataset in subqueries (a condition on a lookup
    // field does); they are opened along with this one.
    Status setFilter(const QString &expression);
    QString filter() const { return m_filter; }

    Status first();
    Status last();
    Status next();
    Status prior();
    Status moveBy(int delta);
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    bool isEmpty();
    int recordCount();
    int recNo(); // 1-based; 0 when empty
    Status setRecNo(int recNo);
    qint64 rowId() const { return m_rowid; }
    // The row identifiers in view (range and filter applied), in index order.
    Result<std::vector<qint64>> rowIds();
    Status gotoRowId(qint64 rowid); // false-positioned when the row is not in view: NotFound

    // Positions on the first record (in index order) whose fields equal the
    // values; true when found. Text comparisons optionally ignore case or
    // match a leading part.
    Result<bool> locate(const QStringList &fields, const QVariantList &values, bool caseInsensitive = false,
        bool partialKey = false);
    // Exact match on the leading fields of the current index.
    Result<bool> findKey(const QVariantList &values);
    // The first record at or after the values in index order (else the last).
    Status findNearest(const QVariantList &values);
    // Re-reads the order and the current record.
    Status refresh();

    Status append();
    Status edit();
    Status post();
    void cancel();
    Status deleteRecord();
    bool modified() const { return m_modified; }

    void addOnNewRecord(Hook hook) { m_onNew.push_back(std::move(hook)); }
    void addBeforePost(Hook hook) { m_beforePost.push_back(std::move(hook)); }
    void addAfterPost(Hook hook) { m_afterPost.push_back(std::move(hook)); }
    void addBeforeDelete(Hook hook) { m_beforeDelete.push_back(std::move(hook)); }
    void addAfterDelete(Hook hook) { m_afterDelete.push_back(std::move(hook)); }

signals:
    void currentChanged();
    void stateChanged();
    void recordPosted(qint64 rowid);
    void recordDeleted(qint64 rowid);
    // The table's rows changed (through any table object or statement).
    void tableDataChanged();

private:
    friend class Field;

    QVariant storedValue(int column) const;
    Field *addComputedField(Field::Kind kind, const QString &name, ColumnType type, int size);
    Status ensureOrder();
    Status loadCurrent();
    // Reads row rowid into the record's values; false when it is gone.
    // Under a held read (ReadTransaction) the rows after it in the order
    // are read along with it and kept until the read ends or the table
    // changes.
    Result<bool> readRow(qint64 rowid);
    Result<bool> readAhead(qint64 rowid);
    Status positionAt(int index);
    int positionOf(qint64 rowid);
    QString fromClause() const;
    QString whereClause(QVariantList *binds) const;
    bool ordersByRowid() const;
    QString orderClause() const;
    QString columnExpr(const IndexColumn &c, bool nocase) const;
    Result<std::optional<qint64>> firstRowWhere(const QString &condition, const QVariantList &binds);
    Status runHooks(const std::vector<Hook> &hooks);
    // The post's write and its before-hooks; leaves the object in browse
    // state on success.
    Status writeRecord(bool *keepOrder);
    void onTableChanged(const QString &table);
    void clearLookupCaches();
    Status attachForQuery();
    Status bindAll(sqlite3_stmt *stmt, const QVariantList &binds, int offset = 0);
    QVariant toStored(const Field &f, const QVariant &v, Status *error) const;

    QPointer<Database> m_db;
    QString m_name;
    QString m_schema;
    TableDef m_def;
    bool m_alias = false;
    int m_aliasColumn = -1; // the primary key's column when it is the row identifier
    bool m_justPosted = false; // the record is the one this object posted, unchanged since
    std::vector<std::unique_ptr<Field>> m_fields;
    State m_state = State::Inactive;
    QString m_indexName;
    bool m_hasRange = false;
    QVariantList m_rangeStart, m_rangeEnd;
    QString m_filter;
    QStringList m_filterNames; // names in the filter that may be tables to attach

    std::vector<qint64> m_order;
    QHash<qint64, int> m_positions; // row identifier -> place in m_order, built on demand
    bool m_orderValid = false;
    QString m_loadSql, m_insertSql, m_updateSql;
    int m_pos = -1;
    qint64 m_rowid = 0;
    bool m_bof = true, m_eof = true;
    bool m_recordStale = true;
    bool m_ownChange = false; // the change being announced is this object's own post or delete

    QHash<qint64, QVariantList> m_ahead; // rows read ahead under a held read
    quint64 m_aheadGeneration = 0;
    int m_aheadPos = -1; // place of the last row read ahead from: the walk's direction
    QString m_aheadSql;

    QVariantList m_values; // current record (data fields)
    QVariantList m_saved; // before edit, for cancel
    bool m_modified = false;
    int m_insertReturnPos = -1;

    std::vector<Hook> m_onNew, m_beforePost, m_afterPost, m_beforeDelete, m_afterDelete;
};

} // namespace engine
