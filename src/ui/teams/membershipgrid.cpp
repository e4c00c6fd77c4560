/*
 * Shows the rows of a memberships table as a one-column list of member names for a grid. reload
 * takes the row ids the window's table holds and, for each, positions a separate reader table to
 * read its MEMBERID, caching id and member per row. While the table inserts, an extra append row
 * at the end shows the pending value. Display text maps member ids to names through the list given
 * to setMembers. Edits go through setData, which moves the table to the row, edits or continues
 * the insert, sets MEMBERID and posts, with failures reported through writeFailed.
 * TMemberLookupDelegate edits a cell with a combo box of those members.
 */
#include "ui/teams/membershipgrid.h"

#include "engine/table.h"
#include "ui/framework/listboxes.h"

#include <QComboBox>

using engine::Table;

TMembershipModel::TMembershipModel(Table *memberships, std::unique_ptr<Table> reader, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(memberships)
    , m_reader(std::move(reader))
{
    if (m_table) {
        connect(m_table, &Table::tableDataChanged, this, &TMembershipModel::reload);
        // Entering or leaving Insert adds or drops the append row, so the whole model is reset.
        // Any other state change only repaints the current row, which may now show the table's
        // live value instead of the cached one.
        connect(m_table, &Table::stateChanged, this, [this] {
            if (m_table && (m_table->state() == Table::State::Insert) != m_appendShown)
                reload();
            else if (const int row = currentRow(); row >= 0)
                emit dataChanged(index(row, 0), index(row, 0));
        });
    }
}

TMembershipModel::~TMembershipModel() = default;

void TMembershipModel::reload()
{
    beginResetModel();
    m_rows.clear();
    // The append row is shown whenever the table is inserting, even when no rows can be read.
    m_appendShown = m_table && m_table->state() == Table::State::Insert;
    if (m_table && m_table->isOpen() && m_reader) {
        // The reader follows the table's index and is refreshed before reading, so row ids from
        // the table resolve against current data. Failures here are not reported; ids that cannot
        // be found are simply left out below.
        if (!m_reader->isOpen())
            (void)m_reader->open();
        if (m_reader->indexName().compare(m_table->indexName(), Qt::CaseInsensitive) != 0)
            (void)m_reader->setIndex(m_table->indexName());
        (void)m_reader->refresh();
        // The window's object holds the range; the reader repeats it.
        auto ids = m_table->rowIds();
        if (ids) {
            for (qint64 id : *ids)
                if (m_reader->gotoRowId(id).ok())
                    m_rows.append(Row { id, m_reader->value(QStringLiteral("MEMBERID")) });
        }
    }
    endResetModel();
}

int TMembershipModel::rowCount(const QModelIndex &parent) const
{
    // One extra row for a pending insert. For example, three cached rows during an insert give
    // four rows, with the append row at 3.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size()) + (m_appendShown ? 1 : 0);
}

int TMembershipModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 1; }

bool TMembershipModel::isAppendRow(int row) const { return m_appendShown && row == m_rows.size(); }

qint64 TMembershipModel::rowIdAt(int row) const
{
    // 0 means no row: setData refuses such a row.
    return row >= 0 && row < m_rows.size() ? m_rows[row].rowid : 0;
}

int TMembershipModel::currentRow() const
{
    if (!m_table || !m_table->isOpen())
        return -1;
    if (m_table->state() == Table::State::Insert)
        return m_appendShown ? static_cast<int>(m_rows.size()) : -1;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].rowid == m_table->rowId())
            return i;
    return -1;
}

QVariant TMembershipModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() != 0 || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    QVariant id;
    // The append row and a row under edit read MEMBERID from the table itself, so an unposted pick
    // shows at once. Other rows use the value cached at reload.
    const bool live = isAppendRow(index.row())
        || (m_table && m_table->state() == Table::State::Edit && rowIdAt(index.row()) == m_table->rowId());
    if (live)
        id = m_table->value(QStringLiteral("MEMBERID"));
    else if (index.row() < m_rows.size())
        id = m_rows[index.row()].memberId;
    if (role == Qt::EditRole)
        return id;
    // The edit role gives the raw id for the lookup editor. Display maps it to a name, and an id
    // missing from the member list shows as empty text.
    return id.isNull() ? QVariant() : QVariant(m_names.value(id.toLongLong()));
}

Qt::ItemFlags TMembershipModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    return m_editable && index.isValid() ? f | Qt::ItemIsEditable : f;
}

bool TMembershipModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !m_editable || !m_table || !m_table->isOpen())
        return false;
    if (!isAppendRow(index.row())) {
        const qint64 id = rowIdAt(index.row());
        if (id == 0)
            return false;
        // Editing another row first cancels any pending insert or edit, then moves the table
        // there. For the append row the table is already inserting, so the value goes into that
        // insert.
        if (m_table->state() == Table::State::Insert || id != m_table->rowId()) {
            if (m_table->state() != Table::State::Browse)
                m_table->cancel();
            if (Status s = m_table->gotoRowId(id); !s.ok()) {
                emit writeFailed(s.message());
                return false;
            }
        }
        if (Status s = m_table->edit(); !s.ok()) {
            emit writeFailed(s.message());
            return false;
        }
    }
    // An invalid value is written as null, which clears the member.
    Status s = m_table->setValue(QStringLiteral("MEMBERID"), value.isValid() ? value : QVariant());
    if (s.ok())
        s = m_table->post();
    if (!s.ok()) {
        emit writeFailed(s.message());
        return false;
    }
    return true;
}

void TMembershipModel::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    // Flags change for every row, so the whole column is reported changed for views to re-read.
    if (!m_rows.isEmpty() || m_appendShown)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

void TMembershipModel::setMembers(const QList<Member> &members)
{
    m_members = members;
    m_names.clear();
    for (const Member &m : members)
        m_names.insert(m.id, m.fullName);
    // Names for existing ids may have changed, so every row's display text is refreshed.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

// --- Lookup editor ------------------------------------------------------------

QWidget *TMemberLookupDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("memberLookup"));
    LimitDropDownRows(box, 7);
    // Item data holds the member id, which setEditorData and setModelData match against the cell's
    // edit value.
    if (const auto *model = qobject_cast<const TMembershipModel *>(index.model()))
        for (const TMembershipModel::Member &m : model->members())
            box->addItem(m.fullName, m.id);
    // A pick is the whole edit: close the cell, then store the pick (storing
    // rebuilds the grid, which must not happen under an open editor).
    const QPersistentModelIndex cell(index);
    connect(box, &QComboBox::activated, this, [this, box, cell] {
        emit const_cast<TMemberLookupDelegate *>(this)->closeEditor(box);
        if (cell.isValid())
            setModelData(box, const_cast<QAbstractItemModel *>(cell.model()), cell);
    });
    return box;
}

void TMemberLookupDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = qobject_cast<QComboBox *>(editor);
    if (!box)
        return;
    const QVariant id = index.data(Qt::EditRole);
    // An empty cell, or an id not in the list, leaves the box without a selection.
    box->setCurrentIndex(id.isNull() ? -1 : box->findData(id.toLongLong()));
}

void TMemberLookupDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = qobject_cast<QComboBox *>(editor);
    // No pick, or the same member as stored, writes nothing, so the table is not put into edit
    // needlessly.
    if (!box || box->currentIndex() < 0)
        return;
    const QVariant chosen = box->currentData();
    if (chosen == index.data(Qt::EditRole))
        return;
    model->setData(index, chosen, Qt::EditRole);
}
