/*
 * Provides the Qt table models, views and delegates behind a set's grids: the set's items, its
 * team members and the song picker. Both list models share SetListModel, which takes its row count
 * from listSize() and reorders rows by drag-and-drop. The drag carries only the dragged row number
 * under the model's own MIME type, and the actual move is handed to the dropRow hook. Edits flow
 * from a delegate's editor through setModelData into the model's setData. setData asks the
 * beginChange hook first, then writes into the SetList rows, sets its changed flag and reports the
 * whole row. The locked hook turns off editing, dragging and dropping in every list grid, and
 * reload() or refreshRows() must be called when the lists change outside the models.
 */
#include "ui/sets/setgrids.h"

#include "core/shell/appglobals.h"
#include "core/songs/transpose.h"
#include "ui/framework/listboxes.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSpinBox>
#include <QToolButton>

namespace {

// Only the first index's row goes into the data, as decimal text: dragging row 3 gives "3", and
// extra cells of the same row add nothing. An empty selection gives no drag data.
QMimeData *rowMime(const char *type, const QModelIndexList &indexes)
{
    if (indexes.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(QLatin1String(type), QByteArray::number(indexes.first().row()));
    return data;
}

// The row dragged, or -1.
int draggedRow(const QMimeData *data, const char *type)
{
    if (!data || !data->hasFormat(QLatin1String(type)))
        return -1;
    // Text that is not a number fails toInt, so the drag counts as foreign and gets -1.
    bool ok = false;
    const int row = data->data(QLatin1String(type)).toInt(&ok);
    return ok ? row : -1;
}

// A row is dropped onto a row: the target is the row under the mouse.
int dropTarget(int row, const QModelIndex &parent, int rowCount)
{
    // Dropped onto an item: Qt passes that item as parent, so its row is the target.
    if (parent.isValid())
        return parent.row();
    // Dropped between rows, row is an insertion position that can equal rowCount. It is clamped to
    // the last row, so with 5 rows a row of 5 becomes 4.
    if (row >= 0)
        return std::min(row, rowCount - 1);
    // Dropped on empty space (row -1): the target is the last row, or -1 for an empty list.
    return rowCount - 1;
}

// An unset hook never refuses.
bool callAllowed(const std::function<bool()> &f) { return !f || f(); }
// An unset hook means the grid is never locked.
bool isLocked(const SetGridHooks &h) { return h.locked && h.locked(); }

} // namespace

// --- Lists -------------------------------------------------------------------

SetListModel::SetListModel(const char *mimeType, int columnCount, SetGridHooks hooks, QObject *parent)
    : QAbstractTableModel(parent)
    , m_hooks(std::move(hooks))
    , m_mimeType(mimeType)
    , m_columnCount(columnCount)
{
}

// The table is flat: no index has children.
int SetListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : listSize(); }

int SetListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columnCount;
}

// Only this model's own type is offered and accepted, so items and members, which use different
// types, cannot be dragged between grids.
QStringList SetListModel::mimeTypes() const { return { QLatin1String(m_mimeType) }; }

QMimeData *SetListModel::mimeData(const QModelIndexList &indexes) const
{
    return rowMime(m_mimeType, indexes);
}

bool SetListModel::canDropMimeData(
    const QMimeData *data, Qt::DropAction, int row, int, const QModelIndex &parent) const
{
    // Refused when locked, when the dragged row no longer exists in this list, or when the target
    // equals the source. Dragging row 2 onto row 2 is a no-op and is refused.
    const int from = draggedRow(data, m_mimeType);
    return !isLocked(m_hooks) && from >= 0 && from < listSize()
        && dropTarget(row, parent, listSize()) != from;
}

bool SetListModel::dropMimeData(
    const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent) || !m_hooks.dropRow)
        return false;
    // With 4 rows, dragging row 0 into the space below the last row calls dropRow(0, 3).
    m_hooks.dropRow(draggedRow(data, m_mimeType), dropTarget(row, parent, listSize()));
    // The rows were reordered here: the view must not remove anything.
    return false;
}

void SetListModel::reload()
{
    // Nothing happens between the two calls: the owner has already changed the list, and the reset
    // makes views re-read everything, rows included.
    beginResetModel();
    endResetModel();
}

void SetListModel::refreshRows()
{
    // Guarded because an empty list would make index(-1, …) invalid; otherwise every cell of every
    // row is reported.
    if (listSize() > 0)
        emit dataChanged(index(0, 0), index(listSize() - 1, m_columnCount - 1));
}

// --- Items -------------------------------------------------------------------

SetItemsModel::SetItemsModel(SetList<SongData> *list, SetGridHooks hooks, QObject *parent)
    : SetListModel(kMimeType, ColumnCount, std::move(hooks), parent)
    , m_list(list)
{
}

// The same fixed shade is returned by every call; it is the background of free-text rows in
// data().
QColor SetItemsModel::freeTextColor() { return QColor(0xC0, 0xDC, 0xC0); }

QString deletedSongCaption() { return QStringLiteral("(deleted song)"); }

QVariant SetItemsModel::data(const QModelIndex &index, int role) const
{
    // An index left over from before the list shrank, and not yet followed by reload(), gets
    // nothing.
    if (!index.isValid() || index.row() >= m_list->size())
        return QVariant();
    const SongData &d = m_list->rows[index.row()];
    // Only song rows can be missing, and an unset songMissing hook means none is.
    const bool missing = !d.isText() && m_hooks.songMissing && m_hooks.songMissing(d.songId);
    if (role == Qt::BackgroundRole)
        return d.isText() ? QVariant(freeTextColor()) : QVariant();
    if (role == Qt::ForegroundRole) {
        // The missing-song red wins over the black of text rows; text rows are never missing
        // anyway.
        if (missing)
            return QColor(Qt::darkRed);
        return d.isText() ? QVariant(QColor(Qt::black)) : QVariant();
    }
    // Only the displayed title is replaced. EditRole still gives the stored title, which setData
    // compares against.
    if (missing && index.column() == Title && role == Qt::DisplayRole)
        return deletedSongCaption();
    // Roles such as tooltips get nothing from any column.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    switch (index.column()) {
    case Title:
        return d.title;
    case Key:
        return d.priKey;
    case Background:
        return d.bitmap;
    case Font:
        // Font shows a value derived by fontDesc(). setData has no Font case, and the delegate's
        // ellipsis cell never writes through setData.
        return d.fontDesc();
    case Single:
        return d.single;
    case Projection:
        return d.projection;
    case Print:
        return d.print;
    case Arrange:
        return d.arrangement;
    case Recording:
        return d.recording;
    default:
        return QVariant();
    }
}

QVariant SetItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The order must follow the Column enum, so adding a column means changing both.
    static const char *const captions[]
        = { "Title", "Key", "Background", "Font", "Single", "Projection", "Print", "Arrange", "Recording" };
    // Sections past the enum get no caption.
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(captions[section]) : QVariant();
}

Qt::ItemFlags SetItemsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid()) {
        // The empty area below the rows accepts drops, which dropTarget maps to the last row.
        return isLocked(m_hooks) ? f : f | Qt::ItemIsDropEnabled;
    }
    // Locked: no cell can be dragged, dropped onto or edited.
    if (isLocked(m_hooks))
        return f;
    f |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    const bool text = m_list->rows[index.row()].isText();
    switch (index.column()) {
    case Title:
        // Only free-text rows have an editable title.
        return text ? f | Qt::ItemIsEditable : f;
    case Key:
        // Only song rows have an editable key.
        return text ? f : f | Qt::ItemIsEditable;
    default:
        // Every other column, Font included, is editable on both kinds of row.
        return f | Qt::ItemIsEditable;
    }
}

bool SetItemsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Checking flags() here applies the same lock and row-kind rules to programmatic edits as to
    // the grid.
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    SongData &d = m_list->rows[index.row()];
    // No-op edits return before beginChange, so the record is not put into edit for nothing. The
    // string comparison catches editor text equal to a stored number: stored 3 against the string
    // "3" counts as unchanged.
    if (data(index, Qt::EditRole) == value
        || (value.typeId() == QMetaType::QString && data(index, Qt::EditRole).toString() == value.toString()))
        return false;
    // A refusal leaves the row untouched.
    if (!callAllowed(m_hooks.beginChange))
        return false;
    switch (index.column()) {
    case Title:
        // Stored lengths are capped: a 60-character title keeps its first 50 characters, matching
        // the title editor's 50-character limit.
        d.title = value.toString().left(50);
        break;
    case Key:
        d.priKey = value.toString().left(5);
        break;
    case Background:
        d.bitmap = value.toString().left(128);
        break;
    case Single:
        // Text that is not a number is stored as 0.
        d.single = value.toInt();
        break;
    case Projection:
        d.projection = value.toInt();
        break;
    case Print:
        d.print = value.toInt();
        break;
    case Arrange:
        d.arrangement = value.toInt();
        break;
    case Recording:
        d.recording = value.toInt();
        break;
    default:
        // Font, and any column without a case, is rejected after beginChange has already run.
        return false;
    }
    // The flag is set only after a value was actually written.
    m_list->changed = true;
    // The whole row is reported, from column 0 to the last column.
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColumnCount - 1));
    return true;
}

// --- Members -----------------------------------------------------------------

SetMembersModel::SetMembersModel(SetList<TeamData> *list, SetGridHooks hooks,
    std::function<QString(qint64)> memberName, std::function<void(int)> memberChosen, QObject *parent)
    : SetListModel(kMimeType, ColumnCount, std::move(hooks), parent)
    , m_list(list)
    , m_memberName(std::move(memberName))
    , m_memberChosen(std::move(memberChosen))
{
}

QVariant SetMembersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_list->size())
        return QVariant();
    const TeamData &m = m_list->rows[index.row()];
    if (index.column() == MemberName) {
        // EditRole gives the identifier, which the member delegate looks up by item data. Display
        // gives the name, and identifier 0 means no member and shows as empty.
        if (role == Qt::EditRole)
            return m.memberId;
        if (role == Qt::DisplayRole)
            return m.memberId != 0 && m_memberName ? m_memberName(m.memberId) : QString();
    } else if (index.column() == Role && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        return m.role;
    }
    return QVariant();
}

QVariant SetMembersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == MemberName ? QStringLiteral("Member Name")
        : section == Role        ? QStringLiteral("Role")
                                 : QVariant();
}

Qt::ItemFlags SetMembersModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Locked: not even the empty area accepts drops.
    if (isLocked(m_hooks))
        return f;
    if (!index.isValid())
        return f | Qt::ItemIsDropEnabled;
    return f | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

bool SetMembersModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    TeamData &m = m_list->rows[index.row()];
    if (index.column() == MemberName) {
        // Comes from the combo's item data. The blank first entry carries 0, which clears the
        // member.
        const qint64 id = value.toLongLong();
        if (id == m.memberId || !callAllowed(m_hooks.beginChange))
            return false;
        m.memberId = id;
    } else {
        // The role is truncated before comparing. So 60 typed characters whose first 50 equal the
        // stored role count as no change.
        const QString role50 = value.toString().left(50);
        if (role50 == m.role || !callAllowed(m_hooks.beginChange))
            return false;
        m.role = role50;
    }
    m_list->changed = true;
    // The callback runs after the write and the changed flag, but before views are told of the
    // change.
    if (index.column() == MemberName && m_memberChosen)
        m_memberChosen(index.row());
    // The whole row is reported.
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColumnCount - 1));
    return true;
}

// --- Picker ------------------------------------------------------------------

SongPickerModel::SongPickerModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void SongPickerModel::setColumns(const QList<ColumnInfo> &columns)
{
    beginResetModel();
    // Either setColumns or setRows may come first: each one rebuilds the field-to-result mapping
    // against the current rows.
    m_columns = columns;
    m_sourceColumns.clear();
    // data() treats a negative source column as holding no value.
    for (const ColumnInfo &c : m_columns)
        m_sourceColumns.append(m_rows.columnIndex(c.field));
    endResetModel();
}

void SongPickerModel::setRows(engine::QueryResult rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_sourceColumns.clear();
    for (const ColumnInfo &c : m_columns)
        m_sourceColumns.append(m_rows.columnIndex(c.field));
    endResetModel();
}

QStringList SongPickerModel::fieldNames() const
{
    QStringList names;
    for (const ColumnInfo &c : m_columns)
        names.append(c.field);
    return names;
}

// The match ignores case, so "title" finds a "Title" field. A field with no column gives -1.
int SongPickerModel::columnOf(const QString &field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Reads the query result directly by field name, whether or not that field is one of the shown
// columns.
QVariant SongPickerModel::value(int row, const QString &field) const { return m_rows.value(row, field); }

int SongPickerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int SongPickerModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

QVariant SongPickerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return QVariant();
    // value() with a default keeps an index past m_sourceColumns at -1, which means no value.
    const int source = m_sourceColumns.value(index.column(), -1);
    const QVariant v = source >= 0 ? m_rows.rows[index.row()].value(source) : QVariant();
    // Boolean fields appear only as a check box. Their display text stays empty, so no true or
    // false is printed.
    if (m_columns[index.column()].boolean) {
        if (role == Qt::CheckStateRole)
            return v.toBool() ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole)
            return QVariant();
        if (role == Qt::EditRole)
            return v.toBool();
        return QVariant();
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return v.isNull() ? QVariant(QString()) : v;
    return QVariant();
}

QVariant SongPickerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Captions come from m_columns. Other orientations and roles get the base header.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < m_columns.size())
        return m_columns[section].caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// --- Grids -------------------------------------------------------------------

void TSetGrid::commitPendingEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // The open editor belongs to the current cell. commitData writes it through the delegate's
    // setModelData, and NoHint closes it without moving to another cell.
    if (QWidget *editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool TSetGrid::event(QEvent *event)
{
    // Ctrl+V belongs to the grid (a cell decides what it pastes), not to a
    // window's Paste shortcut.
    if (event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

void TSetGrid::keyPressEvent(QKeyEvent *event)
{
    // With a current cell, paste becomes a signal and the base view never sees it.
    if (event->matches(QKeySequence::Paste) && currentIndex().isValid()) {
        emit pasteRequested(currentIndex());
        event->accept();
        return;
    }
    // Enter while an editor is open goes to the base view, which commits. Only otherwise does it
    // report the row.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && state() != QAbstractItemView::EditingState && currentIndex().isValid()) {
        emit rowEntered(currentIndex());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

int TPickerGrid::searchColumn() const
{
    const QHeaderView *header = horizontalHeader();
    // The sort column is used only when sorting is on and the section is within the model. A grid
    // sorted by column 2 searches column 2.
    if (isSortingEnabled() && header->sortIndicatorSection() >= 0
        && header->sortIndicatorSection() < model()->columnCount())
        return header->sortIndicatorSection();
    return m_defaultSearchColumn;
}

void TPickerGrid::keyboardSearch(const QString &search)
{
    // The base search runs on the current cell's column: put it on the
    // sort column first.
    if (model() && model()->rowCount() > 0) {
        // The current row is kept, or row 0 when there is none.
        const int row = currentIndex().isValid() ? currentIndex().row() : 0;
        const QModelIndex cell = model()->index(row, searchColumn());
        // NoUpdate moves the current cell without changing the selection.
        if (cell != currentIndex())
            selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
    }
    TSetGrid::keyboardSearch(search);
}

// --- Ellipsis cell -----------------------------------------------------------

TEllipsisCell::TEllipsisCell(QWidget *parent)
    : QWidget(parent)
{
    // The filled background hides the grid's own cell text beneath the editor.
    setAutoFillBackground(true);
    m_edit = new QLineEdit(this);
    // Read-only, so the text changes only through the buttons or a paste request.
    m_edit->setReadOnly(true);
    m_edit->setFrame(false);
    // The filter sees the line edit's keys first, so paste can be intercepted.
    m_edit->installEventFilter(this);
    m_ellipsis = new QToolButton(this);
    m_ellipsis->setObjectName(QStringLiteral("btnEllipsis"));
    m_ellipsis->setText(QStringLiteral("..."));
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("btnClear"));
    m_clear->setText(QStringLiteral("X"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_edit, 1);
    row->addWidget(m_ellipsis);
    row->addWidget(m_clear);
    // Focus handed to the cell lands in the line edit, where the filter watches keys.
    setFocusProxy(m_edit);
    connect(m_ellipsis, &QToolButton::clicked, this, &TEllipsisCell::ellipsisClicked);
    connect(m_clear, &QToolButton::clicked, this, &TEllipsisCell::clearClicked);
}

void TEllipsisCell::setText(const QString &text) { m_edit->setText(text); }

QString TEllipsisCell::text() const { return m_edit->text(); }

bool TEllipsisCell::eventFilter(QObject *watched, QEvent *event)
{
    const bool paste = (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste);
    if (watched == m_edit && paste) {
        // Claimed before any window shortcut: the keystroke is the cell's.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        // The key press is swallowed after the signal, so the line edit never handles the paste
        // itself.
        emit pasteRequested();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- Delegates ---------------------------------------------------------------

SetItemsDelegate::SetItemsDelegate(bool titleReadOnly, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_titleReadOnly(titleReadOnly)
{
}

QWidget *SetItemsDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    switch (index.column()) {
    case SetItemsModel::Title:
        // No editor means the cell cannot be edited in this grid, even though the model allows it.
        if (m_titleReadOnly)
            return nullptr;
        if (auto *edit
            = qobject_cast<QLineEdit *>(QStyledItemDelegate::createEditor(parent, option, index))) {
            // The 50-character limit matches the truncation in SetItemsModel::setData.
            edit->setMaxLength(50);
            return edit;
        }
        return nullptr;
    case SetItemsModel::Key: {
        auto *box = new QComboBox(parent);
        box->addItems(transposeKeyList());
        // At most 16 keys are shown when the list drops down.
        LimitDropDownRows(box, 16);
        installListTyping(box);
        // A pick is the user's answer: it goes in at once.
        connect(box, &QComboBox::activated, this, [this, box] {
            // createEditor is const but emitting needs a non-const object. activated fires only on
            // a user pick, not on the setCurrentIndex in setEditorData.
            auto *self = const_cast<SetItemsDelegate *>(this);
            emit self->commitData(box);
        });
        return box;
    }
    case SetItemsModel::Background:
    case SetItemsModel::Font: {
        auto *cell = new TEllipsisCell(parent);
        // A persistent index follows the row when rows move and becomes invalid on a reset, hence
        // the isValid checks.
        const QPersistentModelIndex at(index);
        auto *self = const_cast<SetItemsDelegate *>(this);
        connect(cell, &TEllipsisCell::ellipsisClicked, this, [self, at, cell] {
            emit self->ellipsisClicked(at);
            // The text is re-read after the signal, so a model change made by a directly connected
            // receiver shows in the open cell at once.
            if (at.isValid())
                cell->setText(at.data().toString());
        });
        connect(cell, &TEllipsisCell::clearClicked, this, [self, at, cell] {
            emit self->clearClicked(at);
            if (at.isValid())
                cell->setText(at.data().toString());
        });
        // Only Background reacts to paste. On a Font cell the filter still swallows Ctrl+V, but
        // nothing is connected.
        if (index.column() == SetItemsModel::Background)
            connect(cell, &TEllipsisCell::pasteRequested, this, [self, at, cell] {
                emit self->pasteRequested(at);
                if (at.isValid())
                    cell->setText(at.data().toString());
            });
        return cell;
    }
    default: {
        auto *box = new QSpinBox(parent);
        box->setFrame(false);
        // Usage counts run from 0 up to the largest int.
        box->setRange(0, std::numeric_limits<int>::max());
        return box;
    }
    }
}

void SetItemsDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // A stored key not in the list, or an empty one, selects the first key instead of leaving
        // the box blank.
        box->setCurrentIndex(std::max(0, box->findText(index.data(Qt::EditRole).toString())));
    } else if (auto *cell = qobject_cast<TEllipsisCell *>(editor)) {
        cell->setText(index.data().toString());
    } else {
        // Spin boxes and the title line edit are filled by the base delegate from EditRole.
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void SetItemsDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor))
        model->setData(index, box->currentText());
    else if (qobject_cast<TEllipsisCell *>(editor))
        return; // changed only through its buttons
    else
        QStyledItemDelegate::setModelData(editor, model, index);
}

SetMembersDelegate::SetMembersDelegate(MemberList members, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_members(std::move(members))
{
}

QWidget *SetMembersDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *box = new QComboBox(parent);
    auto *self = const_cast<SetMembersDelegate *>(this);
    if (index.column() == SetMembersModel::MemberName) {
        LimitDropDownRows(box, 7);
        // The blank first entry carries 0, so a member can be cleared.
        box->addItem(QString(), 0LL);
        // With no member hook, only the blank entry is offered.
        const auto members = m_members ? m_members() : QList<QPair<qint64, QString>>();
        for (const auto &[id, name] : members)
            box->addItem(name, id);
        connect(box, &QComboBox::activated, this, [self, box] { emit self->commitData(box); });
    } else {
        // The role box takes free text. NoInsert keeps typed text out of the list, and the
        // 50-character limit matches setData's truncation.
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(appGlobals().roleHistory);
        box->lineEdit()->setMaxLength(50);
        // A pick commits at once; typed text is committed by setModelData when the editor closes.
        connect(box, &QComboBox::activated, this, [self, box] { emit self->commitData(box); });
    }
    return box;
}

void SetMembersDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = qobject_cast<QComboBox *>(editor);
    if (!box)
        return;
    if (index.column() == SetMembersModel::MemberName) {
        // The lookup is by identifier, so 0 finds the blank entry.
        const int row = box->findData(index.data(Qt::EditRole).toLongLong());
        if (row >= 0) {
            box->setCurrentIndex(row);
        } else {
            // A member no longer active still shows under its name.
            box->addItem(index.data().toString(), index.data(Qt::EditRole).toLongLong());
            // The appended entry carries the stored identifier, so closing the editor without a
            // pick writes the same value, and setData sees no change.
            box->setCurrentIndex(box->count() - 1);
        }
    } else {
        // The box is editable, so the stored role is set as its edit text even when it is not in
        // the history.
        box->setEditText(index.data(Qt::EditRole).toString());
    }
}

void SetMembersDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = qobject_cast<QComboBox *>(editor);
    if (!box)
        return;
    if (index.column() == SetMembersModel::MemberName)
        model->setData(index, box->currentData());
    else
        model->setData(index, box->currentText());
}
