#pragma once

#include "core/sets/setitems.h"
#include "engine/database.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class QLineEdit;
class QToolButton;

// What the set's grids ask of the window that owns the lists: whether the
// lists may change now (and, if so, the set record is put into edit first),
// reordering by drag-and-drop, and member names for display.
// The title a set item shows when its song no longer exists.
QString deletedSongCaption();

struct SetGridHooks
{
    std::function<bool()> beginChange; // false: the change is refused
    std::function<bool()> locked; // grids read-only
    std::function<void(int from, int to)> dropRow;
    // True for a song that no longer exists (its item shows so).
    std::function<bool(qint64 songId)> songMissing;
};

// What the set's list grids share: one row per entry of a list, and rows
// moved within their own grid by drag-and-drop (hooks.dropRow does the
// move). Drags of another MIME type are refused.
class SetListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
        const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
        const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

    // The list changed as a whole (loaded, reordered, rows added or removed).
    void reload();
    // Some rows' values changed.
    void refreshRows();

protected:
    // mimeType must outlive the model (a string literal).
    SetListModel(const char *mimeType, int columnCount, SetGridHooks hooks, QObject *parent);
    virtual int listSize() const = 0;

    SetGridHooks m_hooks;

private:
    const char *m_mimeType;
    int m_columnCount;
};

// The set's items for the "Songs in Current Set" and "Copyright Usage"
// grids: one row per item, free-text rows painted in their own colour.
class SetItemsModel : public SetListModel
{
    Q_OBJECT

public:
    enum Column { Title, Key, Background, Font, Single, Projection, Print, Arrange, Recording, ColumnCount };
    static constexpr const char *kMimeType = "application/x-cantora-set-item";

    SetItemsModel(SetList<SongData> *list, SetGridHooks hooks, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    static QColor freeTextColor();

protected:
    int listSize() const override { return m_list->size(); }

private:
    SetList<SongData> *m_list;
};

// The set's team for the "Worship Team" grid.
class SetMembersModel : public SetListModel
{
    Q_OBJECT

public:
    enum Column { MemberName, Role, ColumnCount };
    static constexpr const char *kMimeType = "application/x-cantora-set-member";

    // memberName gives the display name of a member identifier;
    // memberChosen runs after the member of a row changed.
    SetMembersModel(SetList<TeamData> *list, SetGridHooks hooks, std::function<QString(qint64)> memberName,
        std::function<void(int row)> memberChosen, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

protected:
    int listSize() const override { return m_list->size(); }

private:
    SetList<TeamData> *m_list;
    std::function<QString(qint64)> m_memberName;
    std::function<void(int)> m_memberChosen;
};

// The song picker's rows: the songs of a query, with the song table's
// column captions.
class SongPickerModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct ColumnInfo
    {
        QString field;
        QString caption;
        bool boolean = false;
    };

    explicit SongPickerModel(QObject *parent = nullptr);

    void setColumns(const QList<ColumnInfo> &columns);
    void setRows(engine::QueryResult rows);
    QStringList fieldNames() const;
    int columnOf(const QString &field) const;
    QVariant value(int row, const QString &field) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<ColumnInfo> m_columns;
    QList<int> m_sourceColumns; // column of the query result per grid column
    engine::QueryResult m_rows;
};

// A grid that can finish the cell being edited on request (before a post).
class TSetGrid : public QTableView
{
    Q_OBJECT

public:
    using QTableView::QTableView;
    void commitPendingEdit();
    // A cell editor is open.
    bool isEditingCell() const { return state() == QAbstractItemView::EditingState; }

signals:
    // Ctrl+V on a cell (the window decides what it means).
    void pasteRequested(const QModelIndex &index);
    // Enter on a row.
    void rowEntered(const QModelIndex &index);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The picker grid: typing finds the first row whose sort column starts
// with the typed text.
class TPickerGrid : public TSetGrid
{
    Q_OBJECT

public:
    using TSetGrid::TSetGrid;
    void keyboardSearch(const QString &search) override;
    // The column incremental search runs on.
    int searchColumn() const;
    void setDefaultSearchColumn(int column) { m_defaultSearchColumn = column; }

private:
    int m_defaultSearchColumn = 0;
};

// A read-only text with an ellipsis and an "X" button, as the Background
// and Font cells show while edited.
class TEllipsisCell : public QWidget
{
    Q_OBJECT

public:
    explicit TEllipsisCell(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;
    QToolButton *ellipsisButton() const { return m_ellipsis; }
    QToolButton *clearButton() const { return m_clear; }

signals:
    void ellipsisClicked();
    void clearClicked();
    void pasteRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_edit;
    QToolButton *m_ellipsis;
    QToolButton *m_clear;
};

// Editors of the item grids: the key list on song rows, the ellipsis cells
// for Background and Font, whole numbers from 0 for the usage counts; the
// Title cell is read-only where titleReadOnly is set.
class SetItemsDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit SetItemsDelegate(bool titleReadOnly, QObject *parent = nullptr);

    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

signals:
    void ellipsisClicked(const QModelIndex &index);
    void clearClicked(const QModelIndex &index);
    void pasteRequested(const QModelIndex &index);

private:
    bool m_titleReadOnly;
};

// Editors of the team grid: the member list (active members, 7 rows shown)
// and the role box over the role history.
class SetMembersDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // members: (identifier, full name) of the active members.
    using MemberList = std::function<QList<QPair<qint64, QString>>()>;
    SetMembersDelegate(MemberList members, QObject *parent = nullptr);

    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    MemberList m_members;
};
