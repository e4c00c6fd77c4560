#pragma once

#include "engine/table.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// A grid model over a manager's table object: one column per visible field
// (captioned with its display label), one row per record in the table's
// current index order, range and filter.
//
// The manager's table object is the cursor the windows share; reading rows
// for the grid must not move it, so rows are read through a second table
// object (the reader, made by the factory with the same module rules so that
// lookup and calculated fields are there) that follows the manager's index
// and filter. Reading is on demand: rows come in blocks when the view asks
// for them and only a bounded number stay cached. With loadAll the whole
// table is read once (the grid may then sort and filter it in memory).
//
// While the manager's record is being edited, its row shows the edit buffer;
// with editing allowed an inserted record shows as an extra last row. The
// model resets itself when the table's rows change through any table object.
class TTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using ReaderFactory = std::function<std::unique_ptr<engine::Table>()>;

    // table is not owned and must outlive the model.
    TTableModel(engine::Table *table, ReaderFactory readerFactory, QObject *parent = nullptr);
    ~TTableModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Puts the manager's table on the row and into edit state, then sets the
    // field; the record is posted when the user leaves it (or posts).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    bool loadAll() const { return m_loadAll; }
    void setLoadAll(bool all);
    bool editable() const { return m_editable; }
    void setEditable(bool editable);

    // The visible fields, one per column, and the column of a field (-1).
    QStringList fieldNames() const { return m_fields; }
    int columnOf(const QString &fieldName) const;
    // Row identifier of a row (0 for the insert row), row of an identifier (-1).
    qint64 rowIdAt(int row) const;
    int rowOf(qint64 rowid) const;
    // The row the manager's table is on, or -1.
    int currentRow() const;
    // Number of row reads done through the reader (for tests of on-demand loading).
    int rowsRead() const { return m_rowsRead; }

    // Re-reads the columns and every row.
    void reload();

private:
    struct Row
    {
        qint64 rowid = 0;
        QVariantList values;
    };

    void buildColumns();
    void syncReader() const;
    const Row *rowAt(int row) const;
    void fetchBlock(int first) const;
    bool hasInsertRow() const;
    int storedRows() const;
    void onStateChanged();
    void onCurrentChanged();
    static QVariant displayValue(const QVariant &v, int type);

    QPointer<engine::Table> m_table;
    ReaderFactory m_factory;
    mutable std::unique_ptr<engine::Table> m_reader;
    QStringList m_fields;
    QList<int> m_types; // engine::ColumnType per column
    bool m_loadAll = false;
    bool m_editable = false;
    bool m_insertShown = false;
    QString m_index, m_filter;
    mutable int m_count = -1;
    mutable std::vector<Row> m_all; // loadAll
    mutable QHash<int, Row> m_cache; // on demand
    mutable QHash<qint64, int> m_rowOfId; // loadAll
    mutable int m_rowsRead = 0;
};
