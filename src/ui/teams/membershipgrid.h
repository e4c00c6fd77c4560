#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>

#include <memory>

namespace engine {
class Table;
}

// The members of one worship team as a one-column grid: one row per
// KLTemMem row in the memberships table object's index order and range,
// plus the row being appended while that table is inserting. A cell shows
// the member's full name; its edit value is the MEMBERID.
//
// Rows are read through a second table object (the reader) that follows
// the memberships object's index and range, so painting never moves the
// window's cursor. Names come from the member list set by the window.
class TMembershipModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Member
    {
        qint64 id = 0;
        QString fullName;
    };

    // memberships is not owned and must outlive the model; reader is owned.
    TMembershipModel(
        engine::Table *memberships, std::unique_ptr<engine::Table> reader, QObject *parent = nullptr);
    ~TMembershipModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Writes the member into the row and stores it at once.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    bool editable() const { return m_editable; }
    void setEditable(bool editable);

    // The lookup list, in the member table's name order.
    const QList<Member> &members() const { return m_members; }
    void setMembers(const QList<Member> &members);

    // Row identifier of a stored row (0 for the appended row or none).
    qint64 rowIdAt(int row) const;
    bool isAppendRow(int row) const;
    // The row the memberships object is on (the appended row while
    // inserting), or -1.
    int currentRow() const;

    // Re-reads the rows (after the range or the table changed).
    void reload();

signals:
    // A write into the memberships table failed: the engine's text.
    void writeFailed(const QString &message);

private:
    struct Row
    {
        qint64 rowid = 0;
        QVariant memberId;
    };

    QPointer<engine::Table> m_table;
    std::unique_ptr<engine::Table> m_reader;
    QList<Row> m_rows;
    QList<Member> m_members;
    QHash<qint64, QString> m_names;
    bool m_editable = false;
    bool m_appendShown = false;
};

// The drop-down of a membership cell: the members by full name, 7 rows
// visible; picking one commits it at once.
class TMemberLookupDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};
