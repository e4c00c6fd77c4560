/*
 * Shows a table's records in a grid without ever moving the table's own cursor. Rows are read
 * through a separate reader table that syncReader keeps on the same index and filter. storedRows
 * counts rows lazily, and m_count of -1 means not yet counted. In load-all mode that same count
 * reads every row into m_all and m_rowOfId; otherwise rowAt fills m_cache in aligned blocks of
 * kBlock rows. data shows the table's edit buffer for the row being edited or inserted, and
 * setData writes through the table itself. The table's signals reset the model when its rows,
 * state, index or filter change.
 */
#include "ui/framework/tablemodel.h"

#include "engine/table.h"
#include "ui/framework/datebox.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

using engine::ColumnType;
using engine::Table;

namespace {

// Rows read together when the view asks for one that is not cached, and
// the number of cached rows kept in on-demand mode.
constexpr int kBlock = 64;
// When the cache grows past this it is emptied whole, not trimmed.
constexpr int kCacheLimit = 4096;

QVariantList readValues(const Table &t, const QStringList &fields)
{
    QVariantList values;
    values.reserve(fields.size());
    for (const QString &name : fields) {
        const engine::Field *f = t.fieldByName(name);
        // A field the reader lacks yields a null value, which shows as an empty cell.
        values.append(f ? f->value() : QVariant());
    }
    return values;
}

} // namespace

TTableModel::TTableModel(Table *table, ReaderFactory readerFactory, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_factory(std::move(readerFactory))
{
    buildColumns();
    if (m_table) {
        connect(m_table, &Table::tableDataChanged, this, &TTableModel::reload);
        connect(m_table, &Table::stateChanged, this, &TTableModel::onStateChanged);
        connect(m_table, &Table::currentChanged, this, &TTableModel::onCurrentChanged);
        // The index and filter are remembered so that onCurrentChanged can tell when the row order
        // changes.
        m_index = m_table->indexName();
        m_filter = m_table->filter();
    }
}

TTableModel::~TTableModel() = default;

void TTableModel::buildColumns()
{
    m_fields.clear();
    m_types.clear();
    if (!m_table)
        return;
    for (int i = 0; i < m_table->fieldCount(); ++i) {
        const engine::Field *f = m_table->field(i);
        // Hidden fields get no column; m_fields and m_types stay parallel, index for index.
        if (!f->visible())
            continue;
        m_fields.append(f->name());
        m_types.append(static_cast<int>(f->type()));
    }
}

void TTableModel::syncReader() const
{
    if (!m_table || !m_table->isOpen())
        return;
    if (!m_reader) {
        // The factory is tried first; without a reader from it, a plain table on the same database
        // and table name is opened, and that open's status is not checked.
        m_reader = m_factory ? m_factory() : nullptr;
        if (!m_reader) {
            m_reader = std::make_unique<Table>(m_table->database(), m_table->tableName());
            (void)m_reader->open();
        }
    }
    // The index name is compared ignoring case and the filter exactly; each is set only when it
    // differs from the table's.
    if (m_reader->indexName().compare(m_table->indexName(), Qt::CaseInsensitive) != 0)
        (void)m_reader->setIndex(m_table->indexName());
    if (m_reader->filter() != m_table->filter())
        (void)m_reader->setFilter(m_table->filter());
}

int TTableModel::storedRows() const
{
    if (m_count < 0) {
        syncReader();
        m_count = m_reader && m_reader->isOpen() ? m_reader->recordCount() : 0;
        // Only load-all mode reads rows here; on demand, the count alone is kept.
        if (m_loadAll && m_reader && m_count > 0) {
            m_all.clear();
            m_all.reserve(static_cast<size_t>(m_count));
            if (m_reader->first().ok()) {
                for (int i = 0; i < m_count; ++i) {
                    m_all.push_back(Row { m_reader->rowId(), readValues(*m_reader, m_fields) });
                    m_rowOfId.insert(m_reader->rowId(), i);
                    ++m_rowsRead;
                    // next is called only between rows; a failed step stops the loop. With
                    // recordCount 10 and a failure after row 7, the count becomes 7.
                    if (i + 1 < m_count && !m_reader->next().ok())
                        break;
                }
            }
            m_count = static_cast<int>(m_all.size());
        }
    }
    return m_count;
}

bool TTableModel::hasInsertRow() const
{
    return m_editable && m_table && m_table->state() == Table::State::Insert;
}

int TTableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_table || !m_table->isOpen())
        return 0;
    return storedRows() + (m_insertShown ? 1 : 0);
}

int TTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

void TTableModel::fetchBlock(int first) const
{
    // Emptied before the fetch, so the block about to be read survives.
    if (m_cache.size() > kCacheLimit)
        m_cache.clear();
    syncReader();
    // Record numbers start at 1: row 0 is record 1.
    if (!m_reader || !m_reader->setRecNo(first + 1).ok())
        return;
    // Example: first 128 with 150 rows reads rows 128 to 149.
    const int last = std::min(first + kBlock, storedRows());
    for (int r = first; r < last; ++r) {
        m_cache.insert(r, Row { m_reader->rowId(), readValues(*m_reader, m_fields) });
        ++m_rowsRead;
        if (r + 1 < last && !m_reader->next().ok())
            break;
    }
}

const TTableModel::Row *TTableModel::rowAt(int row) const
{
    if (row < 0 || row >= storedRows())
        return nullptr;
    if (m_loadAll)
        return row < static_cast<int>(m_all.size()) ? &m_all[static_cast<size_t>(row)] : nullptr;
    auto it = m_cache.constFind(row);
    if (it == m_cache.constEnd()) {
        // Blocks are aligned: row 70 fetches rows 64 to 127.
        fetchBlock(row - row % kBlock);
        it = m_cache.constFind(row);
        if (it == m_cache.constEnd())
            return nullptr;
    }
    return &*it;
}

QVariant TTableModel::displayValue(const QVariant &v, int type)
{
    if (v.isNull())
        return QVariant();
    switch (static_cast<ColumnType>(type)) {
    case ColumnType::Date:
        // Dates arrive as ISO text. Timestamps arrive as UTC text with milliseconds and are shown
        // in local time.
        return QDate::fromString(v.toString(), Qt::ISODate);
    case ColumnType::Timestamp: {
        QDateTime t = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        t.setTimeZone(QTimeZone::utc());
        return t.toLocalTime();
    }
    case ColumnType::Memo: {
        // One line per cell: the grid shows the start of a memo.
        QString text = v.toString();
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    }
    case ColumnType::Blob:
        // Blobs show nothing in the grid.
        return QVariant();
    default:
        return v;
    }
}

QVariant TTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_table || index.column() >= m_fields.size())
        return QVariant();
    const int type = m_types[index.column()];
    const bool boolean = static_cast<ColumnType>(type) == ColumnType::Boolean;
    if (role != Qt::DisplayRole && role != Qt::EditRole && !(boolean && role == Qt::CheckStateRole))
        return QVariant();
    QVariant raw;
    // The insert row sits just past the stored rows.
    const bool insertRow = m_insertShown && index.row() == storedRows();
    const Row *row = insertRow ? nullptr : rowAt(index.row());
    if (!insertRow && !row)
        return QVariant();
    // The insert row and the record under edit show the table's current field values instead of
    // the values that were read.
    const bool live = insertRow || (m_table->state() == Table::State::Edit && row->rowid == m_table->rowId());
    if (live) {
        const engine::Field *f = m_table->fieldByName(m_fields[index.column()]);
        raw = f ? f->value() : QVariant();
    } else {
        raw = row->values.value(index.column());
    }
    if (boolean) {
        // An empty check box value reads as unchecked.
        const bool on = !raw.isNull() && raw.toLongLong() != 0;
        if (role == Qt::CheckStateRole)
            return on ? Qt::Checked : Qt::Unchecked;
        // Booleans have no display text, so the cell shows only its check box.
        return role == Qt::EditRole ? QVariant(on) : QVariant();
    }
    if (role == Qt::EditRole && static_cast<ColumnType>(type) == ColumnType::Memo)
        return raw;
    const QVariant value = displayValue(raw, type);
    // Shown in the date boxes' format, not the locale's; edited and sorted
    // as dates.
    if (role == Qt::DisplayRole && value.typeId() == QMetaType::QDate)
        return value.toDate().toString(TDateBox::displayFormat());
    if (role == Qt::DisplayRole && value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(TDateBox::displayFormat() + QStringLiteral(" hh:mm:ss"));
    return value;
}

QVariant TTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_fields.size()
        || !m_table)
        return QAbstractTableModel::headerData(section, orientation, role);
    const engine::Field *f = m_table->fieldByName(m_fields[section]);
    return f ? f->displayLabel() : m_fields[section];
}

Qt::ItemFlags TTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid() || !m_editable || !m_table)
        return f;
    const engine::Field *field = m_table->fieldByName(m_fields.value(index.column()));
    // Only data fields other than blobs and auto-increment fields can be changed; booleans are
    // checked rather than edited.
    if (!field || field->kind() != engine::Field::Kind::Data || field->type() == ColumnType::Blob
        || field->type() == ColumnType::AutoInc)
        return f;
    if (field->type() == ColumnType::Boolean)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

bool TTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !m_editable || !m_table
        || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const bool insertRow = m_insertShown && index.row() == storedRows();
    if (!insertRow) {
        const qint64 id = rowIdAt(index.row());
        // When the table is on another record or inserting, it is moved to this row's record
        // first; when the move fails, nothing is set.
        if (id != m_table->rowId() || m_table->state() == Table::State::Insert)
            if (!m_table->gotoRowId(id).ok())
                return false;
        if (!m_table->edit().ok())
            return false;
    }
    QVariant v = value;
    if (role == Qt::CheckStateRole)
        v = value.toInt() == Qt::Checked;
    else if (role != Qt::EditRole)
        return false;
    if (!m_table->setValue(m_fields[index.column()], v).ok())
        return false;
    // The whole row is reported changed, not just the edited cell.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

void TTableModel::setLoadAll(bool all)
{
    if (all == m_loadAll)
        return;
    beginResetModel();
    m_loadAll = all;
    // Switching mode drops every row read so far; the next count reads again in the new mode.
    m_count = -1;
    m_all.clear();
    m_cache.clear();
    m_rowOfId.clear();
    endResetModel();
}

void TTableModel::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    beginResetModel();
    m_editable = editable;
    // Turning editing on or off also decides whether an inserted record appears as the extra last
    // row.
    m_insertShown = hasInsertRow();
    endResetModel();
}

int TTableModel::columnOf(const QString &fieldName) const
{
    // Field names match ignoring case.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

qint64 TTableModel::rowIdAt(int row) const
{
    const Row *r = rowAt(row);
    return r ? r->rowid : 0;
}

int TTableModel::rowOf(qint64 rowid) const
{
    // Id 0 has no row; rowIdAt gives 0 for the insert row and for missing rows.
    if (rowid == 0)
        return -1;
    // Called for its side effect: in load-all mode this fills m_rowOfId.
    storedRows();
    if (m_loadAll)
        return m_rowOfId.value(rowid, -1);
    for (auto it = m_cache.constBegin(); it != m_cache.constEnd(); ++it)
        if (it->rowid == rowid)
            return it.key();
    // Not cached: the reader walks the same order as the manager's table.
    syncReader();
    if (m_reader && m_reader->gotoRowId(rowid).ok())
        return m_reader->recNo() - 1;
    return -1;
}

int TTableModel::currentRow() const
{
    if (!m_table || !m_table->isOpen())
        return -1;
    if (m_table->state() == Table::State::Insert)
        return m_insertShown ? storedRows() : -1;
    return rowOf(m_table->rowId());
}

void TTableModel::reload()
{
    beginResetModel();
    // The reader may hear of the change after this model does: re-read now.
    if (m_reader)
        (void)m_reader->refresh();
    buildColumns();
    m_count = -1;
    m_all.clear();
    m_cache.clear();
    m_rowOfId.clear();
    m_insertShown = hasInsertRow();
    if (m_table) {
        m_index = m_table->indexName();
        m_filter = m_table->filter();
    }
    endResetModel();
}

void TTableModel::onStateChanged()
{
    if (!m_table)
        return;
    if (!m_table->isOpen()) {
        reload();
        return;
    }
    // The insert row appearing or going away changes the row count, so the whole model resets;
    // otherwise only the current row is repainted.
    if (hasInsertRow() != m_insertShown) {
        reload();
        return;
    }
    const int row = currentRow();
    if (row >= 0 && !m_fields.isEmpty())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TTableModel::onCurrentChanged()
{
    // A new index or filter on the manager's table means a new row order.
    if (m_table && (m_table->indexName() != m_index || m_table->filter() != m_filter))
        reload();
}
