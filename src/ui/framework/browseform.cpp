/*
 * Shows a manager's dataset in its own window as a grid, through a TTableModel under a sorting and
 * filtering proxy. The grid's current row and the table's current record follow each other in both
 * directions. followTable selects the table's row in the grid, and onGridRowChanged moves the
 * table to the selected grid row; m_syncing stops each from setting off the other. The column
 * layout is stored per manager and applied only when its field list still matches. Editing keys in
 * the grid are handed to the manager when browse editing is allowed.
 */
#include "ui/framework/browseform.h"

#include "core/framework/xlsxexport.h"
#include "core/shell/appglobals.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "engine/table.h"
#include "ui/framework/tablemodel.h"
#include "ui/reports/reportwindows.h"
#include "ui/shell/shellservices.h"
#include "ui/shell/windowplacement.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Sorts by the model's values (numbers as numbers, dates as dates), not by
// the shown text.
class BrowseProxy : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        const QVariant l = left.data(Qt::EditRole);
        const QVariant r = right.data(Qt::EditRole);
        // Nulls sort first: null against 5 is true, 5 against null is false, and two nulls are
        // false.
        if (l.isNull() || r.isNull())
            return l.isNull() && !r.isNull();
        const QPartialOrdering o = QVariant::compare(l, r);
        if (o == QPartialOrdering::Unordered)
            return QString::localeAwareCompare(l.toString(), r.toString()) < 0;
        // Strings are compared by locale even when QVariant can order them, so text follows the
        // user's locale rather than code-point order.
        if (l.metaType().id() == QMetaType::QString)
            return QString::localeAwareCompare(l.toString(), r.toString()) < 0;
        return o == QPartialOrdering::Less;
    }
};

} // namespace

TBrowseForm::TBrowseForm(TVFBaseEntry2 *manager)
    : QWidget(manager, Qt::Window)
    , m_manager(manager)
{
    // Closing destroys the window; m_closed lets the destructor know whether closeEvent has
    // already emitted browseClosed.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("TBrowseForm"));
    setWindowTitle(manager->windowTitle());

    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each action is stored under its object name, which is what action() looks it up by.
    auto add = [this](const char *name, const char *caption) {
        auto *a = m_toolBar->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        m_actions.insert(QString::fromLatin1(name), a);
        return a;
    };
    QAction *loadAll = add("btnLoadAllRecords", "&Load All Records");
    loadAll->setCheckable(true);
    add("btnCustomize", "&Customize");
    add("btnReset", "&Reset all Columns");
    m_toolBar->addSeparator();
    add("btnPrint", "&Print");
    add("bbExportXLS", "Save to &XLS");
    m_toolBar->addSeparator();
    auto *filterLabel = new QLabel(QStringLiteral("&Quick filter:"), this);
    m_quickFilter = new QLineEdit(this);
    m_quickFilter->setObjectName(QStringLiteral("quickFilter"));
    m_quickFilter->setClearButtonEnabled(true);
    m_quickFilter->setPlaceholderText(QStringLiteral("text in any column"));
    m_quickFilter->setMaximumWidth(220);
    // Room for the hint and the clear button.
    m_quickFilter->setMinimumWidth(
        m_quickFilter->fontMetrics().horizontalAdvance(m_quickFilter->placeholderText())
        + m_quickFilter->fontMetrics().averageCharWidth() * 6);
    filterLabel->setBuddy(m_quickFilter);
    m_toolBar->addWidget(filterLabel);
    m_toolBar->addWidget(m_quickFilter);
    m_toolBar->addSeparator();
    add("btnClose", "&Close");

    m_model = new TTableModel(
        manager->DataSet(), [manager] { return manager->NewReaderTable(); }, this);
    m_proxy = new BrowseProxy(this);
    m_proxy->setSourceModel(m_model);
    // Column -1 makes the quick filter match text in any column.
    m_proxy->setFilterKeyColumn(-1);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setSortLocaleAware(true);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setModel(m_proxy);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionsMovable(true);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->horizontalHeader()->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_grid->setWordWrap(false);
    m_grid->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_grid);

    connect(loadAll, &QAction::toggled, this, &TBrowseForm::setLoadAllRecords);
    connect(m_actions.value(QStringLiteral("btnCustomize")), &QAction::triggered, this,
        &TBrowseForm::customizeColumns);
    connect(
        m_actions.value(QStringLiteral("btnReset")), &QAction::triggered, this, &TBrowseForm::resetColumns);
    connect(
        m_actions.value(QStringLiteral("bbExportXLS")), &QAction::triggered, this, &TBrowseForm::saveToXls);
    connect(m_actions.value(QStringLiteral("btnPrint")), &QAction::triggered, this, &TBrowseForm::print);
    connect(m_actions.value(QStringLiteral("btnClose")), &QAction::triggered, this, &QWidget::close);
    // After filtering, the table's record is selected again if it is still in the grid.
    connect(m_quickFilter, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_proxy->setFilterFixedString(text);
        followTable();
        emit gridOrderChanged();
    });
    // After the proxy has sorted (the header's own signal comes before).
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, [this] {
        followTable();
        emit gridOrderChanged();
    });
    // A double click picks the row (the selection has already moved the table) and closes the
    // browse window.
    connect(m_grid, &QTableView::doubleClicked, this, [this] { close(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, &TBrowseForm::followTable);
    // Moves and state changes made through the manager are followed by the grid.
    connect(manager->DataSet(), &engine::Table::currentChanged, this, &TBrowseForm::followTable);
    connect(manager->DataSet(), &engine::Table::stateChanged, this, &TBrowseForm::followTable);

    auto *hideColumn = new QAction(QStringLiteral("&Customize..."), m_grid->horizontalHeader());
    connect(hideColumn, &QAction::triggered, this, &TBrowseForm::customizeColumns);
    m_grid->horizontalHeader()->addAction(hideColumn);

    applyEditRule();
    // No grid sorting until the user asks for it (or a saved layout has it).
    m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_grid->resizeColumnsToContents();
    // Widths are kept between 60 and 320 pixels: 400 becomes 320 and 30 becomes 60.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_grid->setColumnWidth(c, std::clamp(m_grid->columnWidth(c), 60, 320));
    // Runs after the defaults, so a matching saved layout overrides both the widths and the
    // cleared sort indicator.
    restoreLayout();
    // The action starts unchecked, so this emits toggled and runs setLoadAllRecords(true), which
    // turns on sorting and the quick filter.
    loadAll->setChecked(true);

    // A saved position and size win; otherwise the window gets a default size and place.
    auto *placement = new TWindowPlacement(this, manager->storageName(QStringLiteral("Browse")));
    if (!placement->restore()) {
        resize(720, 460);
        // First time: over the manager, a little below its tool bar.
        move(manager->mapToGlobal(QPoint(40, 60)));
    }
    followTable();
}

TBrowseForm::~TBrowseForm()
{
    if (!m_closed)
        emit browseClosed();
}

QAction *TBrowseForm::action(const QString &name) const { return m_actions.value(name); }

// Editable grids select single cells so a cell can be edited; read-only grids select whole rows.
// UniqueConnection keeps a repeated call from connecting the row signal twice.
void TBrowseForm::applyEditRule()
{
    const bool edit = settings().general.allowBrowseEdit;
    m_model->setEditable(edit);
    if (edit) {
        m_grid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
            | QAbstractItemView::SelectedClicked);
        m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    } else {
        m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        &TBrowseForm::onGridRowChanged, Qt::UniqueConnection);
}

bool TBrowseForm::loadAllRecords() const { return m_model->loadAll(); }

void TBrowseForm::setLoadAllRecords(bool on)
{
    // When the action disagrees, only the action is changed; its toggled signal calls back with a
    // matching state and runs the body. A call made from toggled itself already matches and goes
    // straight on.
    if (QAction *a = m_actions.value(QStringLiteral("btnLoadAllRecords")); a->isChecked() != on) {
        a->setChecked(on); // comes back here through toggled
        return;
    }
    // The header state is taken before the model changes and put back when loading all, so column
    // order, widths and the sort indicator survive the switch.
    const QByteArray state = m_grid->horizontalHeader()->saveState();
    m_model->setLoadAll(on);
    // Sorting and the quick filter work only with every record loaded.
    m_grid->setSortingEnabled(on);
    m_quickFilter->setEnabled(on);
    if (!on) {
        // Up: the table's index order, nothing filtered in the grid.
        m_quickFilter->clear();
        m_proxy->sort(-1);
        m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    } else {
        m_grid->horizontalHeader()->restoreState(state);
    }
    followTable();
    emit gridOrderChanged();
}

int TBrowseForm::currentProxyRow() const
{
    const int source = m_model->currentRow();
    if (source < 0)
        return -1;
    // A source row that the filter hides maps to an invalid index, so this also returns -1.
    return m_proxy->mapFromSource(m_model->index(source, 0)).row();
}

void TBrowseForm::selectProxyRow(int row)
{
    // Out-of-range rows are ignored. The grid's current column is kept, and whole rows are
    // selected only in row selection mode.
    if (row < 0 || row >= m_proxy->rowCount() || m_proxy->columnCount() == 0)
        return;
    const int column = std::max(0, m_grid->currentIndex().column());
    const QModelIndex index = m_proxy->index(row, column);
    m_grid->selectionModel()->setCurrentIndex(index,
        QItemSelectionModel::ClearAndSelect
            | (m_grid->selectionBehavior() == QAbstractItemView::SelectRows ? QItemSelectionModel::Rows
                                                                            : QItemSelectionModel::NoUpdate));
    m_grid->scrollTo(index);
}

void TBrowseForm::followTable()
{
    // m_syncing also stops onGridRowChanged from moving the table back while the grid's selection
    // is being set here.
    if (m_syncing)
        return;
    m_syncing = true;
    const int row = currentProxyRow();
    // A record hidden by the filter (-1) leaves the grid's selection where it is.
    if (row >= 0 && row != m_grid->currentIndex().row())
        selectProxyRow(row);
    m_syncing = false;
}

void TBrowseForm::onGridRowChanged()
{
    if (m_syncing)
        return;
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return;
    const int source = m_proxy->mapToSource(current).row();
    const qint64 rowid = m_model->rowIdAt(source);
    engine::Table *table = m_manager->DataSet();
    // A row id of 0 is treated as no row, and moving to the record that is already current is
    // skipped.
    if (rowid == 0 || !table || rowid == table->rowId())
        return;
    m_syncing = true;
    if (Status s = table->gotoRowId(rowid); !s.ok())
        showError(s.message());
    m_syncing = false;
    // Posting the record we left may have rebuilt the rows.
    followTable();
    m_manager->UpdateButtons();
}

void TBrowseForm::moveGrid(TVFBaseEntry2::Move move)
{
    // Moves go by the grid's sorted and filtered order, not the table's. Example: 5 rows with the
    // current row at 4 and Next gives min(4, 5) = 4, the same row, so nothing happens.
    const int count = m_proxy->rowCount();
    if (count == 0)
        return;
    const int current = currentProxyRow();
    int target = current;
    switch (move) {
    case TVFBaseEntry2::Move::First:
        target = 0;
        break;
    case TVFBaseEntry2::Move::Prior:
        // A current record hidden by the filter (-1) sends both Prior and Next to the first grid
        // row.
        target = current < 0 ? 0 : std::max(0, current - 1);
        break;
    case TVFBaseEntry2::Move::Next:
        target = current < 0 ? 0 : std::min(count - 1, current + 1);
        break;
    case TVFBaseEntry2::Move::Last:
        target = count - 1;
        break;
    }
    if (target == current)
        return;
    const qint64 rowid = m_model->rowIdAt(m_proxy->mapToSource(m_proxy->index(target, 0)).row());
    if (Status s = m_manager->DataSet()->gotoRowId(rowid); !s.ok())
        showError(s.message());
    followTable();
}

bool TBrowseForm::gridAtStart() const
{
    // An empty grid counts as both start and end; a current record hidden by the filter counts as
    // neither.
    const int row = currentProxyRow();
    return m_proxy->rowCount() == 0 || row == 0;
}

bool TBrowseForm::gridAtEnd() const
{
    const int row = currentProxyRow();
    return m_proxy->rowCount() == 0 || row == m_proxy->rowCount() - 1;
}

// --- Columns -----------------------------------------------------------------

QString TBrowseForm::layoutGroup() const { return m_manager->storageName(QStringLiteral("Browse")); }

QString TBrowseForm::layoutKey() const { return m_manager->storageName(QStringLiteral("View")); }

void TBrowseForm::saveLayout()
{
    // The field names are stored next to the header state, joined with ';', for example
    // "Title;Artist".
    QSettings store = userStore();
    store.beginGroup(layoutGroup());
    store.setValue(layoutKey(), m_grid->horizontalHeader()->saveState());
    // The columns the layout was made for: a layout of other columns is not applied.
    store.setValue(layoutKey() + QStringLiteral("Fields"), m_model->fieldNames().join(QLatin1Char(';')));
    store.endGroup();
}

bool TBrowseForm::restoreLayout()
{
    QSettings store = userStore();
    store.beginGroup(layoutGroup());
    const QByteArray state = store.value(layoutKey()).toByteArray();
    const QString fields = store.value(layoutKey() + QStringLiteral("Fields")).toString();
    store.endGroup();
    // An empty state or a different field list leaves the default layout and returns false.
    if (state.isEmpty() || fields != m_model->fieldNames().join(QLatin1Char(';')))
        return false;
    return m_grid->horizontalHeader()->restoreState(state);
}

void TBrowseForm::resetColumns()
{
    QSettings store = userStore();
    store.beginGroup(layoutGroup());
    store.remove(layoutKey());
    store.remove(layoutKey() + QStringLiteral("Fields"));
    store.endGroup();
    m_model->reload();
    QHeaderView *header = m_grid->horizontalHeader();
    // Showing every section and moving each logical column to its own visual place, in ascending
    // order, rebuilds the original column order without disturbing columns already placed.
    for (int logical = 0; logical < header->count(); ++logical) {
        header->showSection(logical);
        header->moveSection(header->visualIndex(logical), logical);
    }
    header->setSortIndicator(-1, Qt::AscendingOrder);
    m_proxy->sort(-1);
    m_grid->resizeColumnsToContents();
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_grid->setColumnWidth(c, std::clamp(m_grid->columnWidth(c), 60, 320));
    // The manager gets the last word on the reset grid's setup.
    m_manager->SetupBrowseGrid(m_grid);
    followTable();
    emit gridOrderChanged();
}

void TBrowseForm::customizeColumns()
{
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Customize"));
    dialog.setObjectName(QStringLiteral("columnChooser"));
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("columns"));
    QHeaderView *header = m_grid->horizontalHeader();
    // Listed in visual order, and each item keeps its logical column in UserRole.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        auto *item = new QListWidgetItem(m_model->headerData(logical, Qt::Horizontal).toString(), list);
        item->setData(Qt::UserRole, logical);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(header->isSectionHidden(logical) ? Qt::Unchecked : Qt::Checked);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Columns shown in the grid:"), &dialog));
    layout->addWidget(list);
    layout->addWidget(buttons);
    if (execDialog(&dialog) != QDialog::Accepted)
        return;
    // When no box is checked, shown stays 0 and every column is shown.
    int shown = 0;
    for (int i = 0; i < list->count(); ++i)
        shown += list->item(i)->checkState() == Qt::Checked ? 1 : 0;
    for (int i = 0; i < list->count(); ++i) {
        const int logical = list->item(i)->data(Qt::UserRole).toInt();
        // At least one column stays: a grid without columns cannot be used.
        header->setSectionHidden(logical, shown > 0 && list->item(i)->checkState() != Qt::Checked);
    }
}

// --- Export ------------------------------------------------------------------

Status TBrowseForm::exportToXlsx(const QString &fileName)
{
    // Only visible columns are written, in their on-screen order, with their header captions.
    QHeaderView *header = m_grid->horizontalHeader();
    QList<int> columns;
    XlsxTable table;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        columns.append(logical);
        table.headers.append(m_proxy->headerData(logical, Qt::Horizontal).toString());
    }
    // Rows come from the proxy, so the file has the grid's filtering and sort order.
    table.rowCount = m_proxy->rowCount();
    table.row = [this, columns](int row) {
        QVariantList values;
        for (int c : columns) {
            const QModelIndex index = m_proxy->index(row, c);
            QVariant v = index.data(Qt::CheckStateRole);
            // Columns that carry a check state are written as true or false; all others are
            // written as their edit-role values.
            v = v.isValid() ? QVariant(v.toInt() == Qt::Checked) : index.data(Qt::EditRole);
            values.append(v);
        }
        return values;
    };
    // The wait cursor is restored whether or not the write succeeded.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Status s = WriteXlsxWorkbook(fileName, table, m_manager->ReportName());
    QGuiApplication::restoreOverrideCursor();
    return s;
}

void TBrowseForm::print()
{
    TGridPrintForm report(this, m_grid, windowTitle(), appGlobals().currentDataset);
    report.RunReport();
}

void TBrowseForm::saveToXls()
{
    QFileDialog dialog(this, QStringLiteral("Save to Excel Spreadsheet"));
    dialog.setObjectName(QStringLiteral("saveToXls"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Excel Workbook (*.xlsx)"));
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    // A cancelled dialog, or one with no file, writes nothing.
    if (execDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    if (Status s = exportToXlsx(dialog.selectedFiles().constFirst()); !s.ok())
        showError(s.message());
}

// --- Window ------------------------------------------------------------------

bool TBrowseForm::eventFilter(QObject *watched, QEvent *event)
{
    // The setting is read at each key, so the keys follow a change of setting at once.
    if (watched == m_grid && event->type() == QEvent::KeyPress && settings().general.allowBrowseEdit) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // Editing keys of the grid (an open cell editor gets its keys itself):
        // insert a record, delete one, post or cancel.
        if (ke->key() == Qt::Key_Insert && ke->modifiers() == Qt::NoModifier) {
            m_manager->insertRecord();
            return true;
        }
        if (ke->key() == Qt::Key_Delete && ke->modifiers() == Qt::ControlModifier) {
            m_manager->bbDeleteClick();
            m_manager->UpdateButtons();
            return true;
        }
        if (ke->key() == Qt::Key_Escape) {
            m_manager->cancelRecord();
            return true;
        }
        // Return and Enter post only while a record is being edited; otherwise they pass on to the
        // grid.
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && m_manager->isEditing()) {
            m_manager->bbPostClick();
            m_manager->UpdateButtons();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TBrowseForm::closeEvent(QCloseEvent *event)
{
    // The layout is saved on every close. m_closed stops the destructor from emitting browseClosed
    // a second time.
    saveLayout();
    m_closed = true;
    emit browseClosed();
    QWidget::closeEvent(event);
}
