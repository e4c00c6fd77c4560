/*
 * Shows a merge file's songs above the open dataset's songs, each in a grid over a TTableModel.
 * Each model is given a factory that makes fresh reader tables for its side. A grid's current row
 * and its table's cursor are kept in step both ways. followTable moves the grid to the model's
 * current row, and onGridRowChanged moves the table to the row the user picked. m_syncing keeps
 * each direction from feeding the other. Copy, filter and sort commands act on the tables and then
 * call followTable. The merge path lives in the line edit and is saved in done().
 */
#include "ui/songs/mergeform.h"

#include "core/shell/log.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/songs/songmerge.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"
#include "ui/framework/tablemodel.h"
#include "ui/framework/vffilterdialog.h"
#include "ui/shell/helpwindow.h"
#include "ui/shell/shellservices.h"
#include "ui/songs/lyricform.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// These index names are also the field names compared, case-insensitively, to decide which grid
// columns show.
const QString kTitleIndex = QStringLiteral("TITLE");
const QString kAuthorIndex = QStringLiteral("AUTHOR");

QString chooseSongFile(QWidget *parent, const QString &startPath)
{
    QFileDialog dialog(parent, QStringLiteral("Select Song File"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The file's name comes in any case of its letters.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    // The name filter lists a single exact file name rather than a pattern. Together with the case
    // flag above, it offers only that file, in any letter case.
    dialog.setNameFilter(QStringLiteral("KL Song Files (klsongs.dat)"));
    dialog.setDefaultSuffix(QStringLiteral("dat"));
    if (!startPath.isEmpty())
        dialog.selectFile(startPath);
    // Cancel or an empty selection gives an empty string, which browse() treats as cancelled.
    if (execDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QTableView *newGrid(QWidget *parent, const QString &name)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid never sorts for itself; the row order is that of the table's index, which
    // setSortIndex chooses.
    grid->setSortingEnabled(false);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionsMovable(false);
    // Header sections cannot be moved or clicked, so the column order stays that of the model's
    // fields, which showTitleAndAuthor relies on.
    grid->horizontalHeader()->setSectionsClickable(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setMinimumSize(460, 170);
    return grid;
}

// Only "Title" and "Author" of the songs are shown.
void showTitleAndAuthor(QTableView *grid, const TTableModel *model)
{
    const QStringList fields = model->fieldNames();
    for (int c = 0; c < fields.size(); ++c) {
        // The match ignores case, so "Title" and "TITLE" both count; every other field's column is
        // hidden.
        const bool shown = fields[c].compare(kTitleIndex, Qt::CaseInsensitive) == 0
            || fields[c].compare(kAuthorIndex, Qt::CaseInsensitive) == 0;
        grid->setColumnHidden(c, !shown);
        // Only the title column gets a set width of 260 pixels.
        if (shown && fields[c].compare(kTitleIndex, Qt::CaseInsensitive) == 0)
            grid->setColumnWidth(c, 260);
    }
}

} // namespace

TMergeForm::TMergeForm(QWidget *parent)
    : QDialog(parent)
    , m_chooser(chooseSongFile)
{
    setObjectName(QStringLiteral("TMergeForm"));
    setWindowTitle(QStringLiteral("Merge Songs"));

    m_fileEdit = new QLineEdit(this);
    m_fileEdit->setObjectName(QStringLiteral("edtMergeDataset"));
    // Read-only: the path changes only through browse() or openMergeFile(), never by typing.
    m_fileEdit->setReadOnly(true);
    m_browse = new QPushButton(QStringLiteral("..."), this);
    m_browse->setObjectName(QStringLiteral("btnBrowse"));
    m_browse->setFixedWidth(32);
    auto *fileLabel = new QLabel(QStringLiteral("Merge Dataset"), this);
    fileLabel->setBuddy(m_fileEdit);

    m_mergeGrid = newGrid(this, QStringLiteral("grdMerge"));
    m_mergeLyrics = new QPushButton(QStringLiteral("Lyrics"), this);
    m_mergeLyrics->setObjectName(QStringLiteral("btnMergeLyrics"));
    m_mergeFilter = new QPushButton(QStringLiteral("Filter"), this);
    m_mergeFilter->setObjectName(QStringLiteral("btnMergeFilter"));

    m_sortBy = new QComboBox(this);
    m_sortBy->setObjectName(QStringLiteral("cbSortBy"));
    m_sortBy->addItems({ QStringLiteral("Title"), QStringLiteral("Author") });
    auto *sortLabel = new QLabel(QStringLiteral("Sort By"), this);
    sortLabel->setBuddy(m_sortBy);
    m_copyUp = new QPushButton(QStringLiteral("Copy Up"), this);
    m_copyUp->setObjectName(QStringLiteral("btnCopyUp"));
    m_copyDown = new QPushButton(QStringLiteral("Copy Down"), this);
    m_copyDown->setObjectName(QStringLiteral("btnCopyDown"));

    auto *currentLabel = new QLabel(QStringLiteral("Current Dataset"), this);
    m_currentGrid = newGrid(this, QStringLiteral("grdCurrent"));
    m_currentLyrics = new QPushButton(QStringLiteral("Lyrics"), this);
    m_currentLyrics->setObjectName(QStringLiteral("btnCurrentLyrics"));
    m_currentFilter = new QPushButton(QStringLiteral("Filter"), this);
    m_currentFilter->setObjectName(QStringLiteral("btnCurrentFilter"));

    m_close = new QPushButton(QStringLiteral("&Close"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    m_help = new QPushButton(QStringLiteral("&Help"), this);
    m_help->setObjectName(QStringLiteral("btnHelp"));

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(m_fileEdit, 1);
    fileRow->addWidget(m_browse);

    // Builds a column of two buttons, pushed to its top by the trailing stretch.
    auto sideButtons = [](QPushButton *a, QPushButton *b) {
        auto *column = new QVBoxLayout;
        column->addWidget(a);
        column->addWidget(b);
        column->addStretch(1);
        return column;
    };
    auto *grids = new QGridLayout;
    grids->addWidget(m_mergeGrid, 0, 0);
    grids->addLayout(sideButtons(m_mergeLyrics, m_mergeFilter), 0, 1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(sortLabel);
    middle->addWidget(m_sortBy);
    middle->addStretch(1);
    middle->addWidget(m_copyUp);
    middle->addWidget(m_copyDown);
    grids->addLayout(middle, 1, 0);
    grids->addWidget(currentLabel, 2, 0);
    grids->addWidget(m_currentGrid, 3, 0);
    grids->addLayout(sideButtons(m_currentLyrics, m_currentFilter), 3, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_close);
    bottom->addWidget(m_help);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addLayout(grids);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_browse, &QPushButton::clicked, this, &TMergeForm::browse);
    connect(m_mergeLyrics, &QPushButton::clicked, this, &TMergeForm::showMergeLyrics);
    connect(m_currentLyrics, &QPushButton::clicked, this, &TMergeForm::showCurrentLyrics);
    connect(m_mergeFilter, &QPushButton::clicked, this, &TMergeForm::filterMerge);
    connect(m_currentFilter, &QPushButton::clicked, this, &TMergeForm::filterCurrent);
    // activated fires only on the user's choice, not when setSortIndex sets the index itself.
    connect(m_sortBy, &QComboBox::activated, this, &TMergeForm::setSortIndex);
    connect(m_copyUp, &QPushButton::clicked, this, &TMergeForm::copyUp);
    connect(m_copyDown, &QPushButton::clicked, this, &TMergeForm::copyDown);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_help, &QPushButton::clicked, this, [this] { showHelpTopic(HelpTopic::MergeSongs, this); });

    // The current side: the open dataset's songs with all their rules.
    if (TdmSongs *songs = dmSongs()) {
        auto table = songs->NewSongsTable();
        // The table is used only if the title index can be set. If that fails, the current side
        // stays empty without a message; only a failure to make the table is shown.
        if (table && (*table)->setIndex(kTitleIndex).ok()) {
            m_current = std::move(*table);
            // The open dataset's version numbers are kept for MergeSongFile::open, which checks
            // each merge file against them.
            m_currentMajor = m_current->definition().userMajor;
            m_currentMinor = m_current->definition().userMinor;
            m_currentModel = new TTableModel(
                m_current.get(),
                []() -> std::unique_ptr<engine::Table> {
                    TdmSongs *module = dmSongs();
                    if (!module)
                        return nullptr;
                    auto reader = module->NewSongsTable();
                    return reader ? std::move(*reader) : nullptr;
                },
                this);
            attachGrid(m_currentGrid, m_currentModel);
        } else if (!table) {
            showError(table.message());
        }
    }

    // A remembered file that cannot be opened leaves the merge side empty.
    m_fileEdit->setText(settings().general.mergeLocation);
    // A refusal is shown as information. Other failures are only logged here, while openMergeFile
    // shows them as errors.
    if (!m_fileEdit->text().isEmpty())
        if (Status s = tryOpenMergeFile(m_fileEdit->text()); !s.ok()) {
            if (s.error().code == Error::Code::Refused)
                showInformation(s.message());
            else
                LogError(QStringLiteral("Opening the merge song file"), s.message());
        }
    // The buttons follow which of the two sides ended up open.
    EnableButtons();
}

TMergeForm::~TMergeForm()
{
    // The models read through the tables: they go first.
    m_mergeGrid->setModel(nullptr);
    m_currentGrid->setModel(nullptr);
    // Deleting the models here, in the destructor's body, runs before the unique_ptr members
    // m_merge and m_current release the tables the models read.
    delete m_mergeModel;
    delete m_currentModel;
}

engine::Table *TMergeForm::mergeTable() const
{
    // Null while no merge file is loaded or while it is not open; every merge command checks for
    // this.
    return m_merge && m_merge->isOpen() ? m_merge->table() : nullptr;
}

void TMergeForm::attachGrid(QTableView *grid, TTableModel *model)
{
    grid->setModel(model);
    showTitleAndAuthor(grid, model);
    // A reset may change the columns, so visibility is applied again before the grid goes back to
    // the table's current row. The connection's receiver is the grid, so it ends with the grid.
    connect(model, &QAbstractItemModel::modelReset, grid, [this, grid, model] {
        showTitleAndAuthor(grid, model);
        followTable(grid);
    });
    // A row the user picks moves the table; followTable's own moves are turned away by m_syncing.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this, grid] { onGridRowChanged(grid); });
    // The first sync puts the grid on the row where the table already stands.
    followTable(grid);
}

void TMergeForm::followTable(QTableView *grid)
{
    auto *model = qobject_cast<TTableModel *>(grid->model());
    // A sync in progress in either direction is not answered, so the two never call each other in
    // a loop.
    if (!model || m_syncing)
        return;
    const int row = model->currentRow();
    // Nothing is done when the model has no current row or when the grid already stands on it.
    if (row < 0 || row == grid->currentIndex().row())
        return;
    m_syncing = true;
    int column = 0;
    // The index goes on the first visible column, stopping at the last one. For fields SONGID,
    // TITLE, AUTHOR with SONGID hidden, column is 1.
    while (column < model->columnCount() - 1 && grid->isColumnHidden(column))
        ++column;
    const QModelIndex index = model->index(row, column);
    // Setting the current index raises currentRowChanged, which onGridRowChanged ignores while
    // m_syncing is set.
    grid->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(index);
    m_syncing = false;
}

void TMergeForm::onGridRowChanged(QTableView *grid)
{
    if (m_syncing)
        return;
    auto *model = qobject_cast<TTableModel *>(grid->model());
    // Each grid drives its own table; the merge side is checked through mergeTable(), so a closed
    // file gives null.
    engine::Table *table = grid == m_mergeGrid ? mergeTable() : m_current.get();
    const QModelIndex current = grid->currentIndex();
    if (!model || !table || !current.isValid())
        return;
    const qint64 rowid = model->rowIdAt(current.row());
    // A rowid of 0 means the row has none known. A row the table already stands on needs no move.
    if (rowid == 0 || rowid == table->rowId())
        return;
    // m_syncing is held during the move, so followTable does not answer any model signal the move
    // may raise.
    m_syncing = true;
    const Status s = table->gotoRowId(rowid);
    m_syncing = false;
    if (!s.ok())
        showError(s.message());
}

Status TMergeForm::tryOpenMergeFile(const QString &filePath)
{
    // The old model is detached and deleted before the old file is released, for the reason given
    // in the destructor. If the open fails, the merge side stays empty.
    m_mergeGrid->setModel(nullptr);
    delete m_mergeModel;
    m_mergeModel = nullptr;
    m_merge.reset();

    auto file = std::make_unique<MergeSongFile>();
    // On failure, that status is returned and m_merge stays empty, since it was reset above.
    KL_TRY(file->open(filePath, m_currentMajor, m_currentMinor));
    m_merge = std::move(file);
    engine::Table *table = m_merge->table();
    // The same captions as the current side, for the grid and the filter.
    TdmSongs::PrepareSongFields(*table);
    // A newly opened file follows the "Author" choice if made; the status of this setIndex is
    // discarded.
    if (m_sortBy->currentIndex() == 1)
        (void)table->setIndex(kAuthorIndex);
    // The factory keeps a raw MergeSongFile pointer. It remains valid because the model is always
    // deleted before m_merge is reset or destroyed.
    m_mergeModel = new TTableModel(
        table, [file = m_merge.get()] { return file->newReader(); }, this);
    attachGrid(m_mergeGrid, m_mergeModel);
    return Status();
}

bool TMergeForm::openMergeFile(const QString &filePath)
{
    // The path is shown even when opening fails, so done() still saves the path that was tried.
    m_fileEdit->setText(filePath);
    const Status s = tryOpenMergeFile(filePath);
    if (!s.ok()) {
        if (s.error().code == Error::Code::Refused)
            showInformation(s.message());
        else
            showError(s.message());
    }
    // The buttons follow the outcome, including the merge side being cleared by a failed open.
    EnableButtons();
    return s.ok();
}

void TMergeForm::browse()
{
    // An empty answer, or no chooser at all, leaves the open file as it is.
    const QString chosen = m_chooser ? m_chooser(this, m_fileEdit->text()) : QString();
    if (!chosen.isEmpty())
        openMergeFile(chosen);
}

void TMergeForm::EnableButtons()
{
    const bool merge = mergeTable() != nullptr;
    const bool current = m_current && m_current->isOpen();
    m_mergeLyrics->setEnabled(merge);
    m_mergeFilter->setEnabled(merge);
    m_currentLyrics->setEnabled(current);
    m_currentFilter->setEnabled(current);
    // Copying either way needs both sides open.
    m_copyUp->setEnabled(merge && current);
    m_copyDown->setEnabled(merge && current);
}

void TMergeForm::copyUp()
{
    engine::Table *merge = mergeTable();
    if (!merge || !m_current)
        return;
    // Repaints are held off while the copy works; after it, the grid is moved to where the copy
    // left the merge table.
    m_mergeGrid->setUpdatesEnabled(false);
    const Status s = CopySongUp(*m_current, *merge, settings().mysql.stationId);
    m_mergeGrid->setUpdatesEnabled(true);
    followTable(m_mergeGrid);
    if (!s.ok())
        showError(s.message());
}

void TMergeForm::copyDown()
{
    engine::Table *merge = mergeTable();
    if (!merge || !m_current)
        return;
    m_currentGrid->setUpdatesEnabled(false);
    const Status s = CopySongDown(*merge, *m_current);
    m_currentGrid->setUpdatesEnabled(true);
    followTable(m_currentGrid);
    if (!s.ok())
        showError(s.message());
}

void TMergeForm::showLyrics(engine::Table *table)
{
    // With no table, or an empty one, there is no song to show.
    if (!table || table->isEmpty())
        return;
    TLyricForm form(this);
    form.setWindowTitle(table->fieldByName(QStringLiteral("TITLE"))->asString());
    form.setLyrics(table->fieldByName(QStringLiteral("LYRICS"))->asString());
    // The lyric form is used only for viewing here, and its text is never read back.
    form.setReadOnly(true);
    execDialog(&form);
}

void TMergeForm::showMergeLyrics() { showLyrics(mergeTable()); }

void TMergeForm::showCurrentLyrics() { showLyrics(m_current.get()); }

void TMergeForm::runFilter(engine::Table *table, const QString &title, const QString &name)
{
    if (!table)
        return;
    TVFFilterDialog dialog(this);
    dialog.setWindowTitle(title);
    dialog.setTable(table);
    dialog.setFilterName(name);
    dialog.execute();
    // The filter may move the table's cursor, so the filtered side's grid follows it.
    followTable(table == m_current.get() ? m_currentGrid : m_mergeGrid);
}

void TMergeForm::filterMerge()
{
    runFilter(mergeTable(), QStringLiteral("Filter Merge Dataset"), QStringLiteral("MergeRemote"));
}

void TMergeForm::filterCurrent()
{
    runFilter(m_current.get(), QStringLiteral("Filter Current Dataset"), QStringLiteral("MergeLocal"));
}

void TMergeForm::setSortIndex(int choice)
{
    // Any choice other than 1 means the title index.
    const QString index = choice == 1 ? kAuthorIndex : kTitleIndex;
    // Keeps the combo in step when setSortIndex is called from code; setCurrentIndex does not emit
    // activated, so this does not call it again.
    if (m_sortBy->currentIndex() != choice)
        m_sortBy->setCurrentIndex(choice);
    // Both open tables take the same index. A failure on one is shown and does not stop the other.
    for (engine::Table *table : { mergeTable(), m_current.get() })
        if (table)
            if (Status s = table->setIndex(index); !s.ok())
                showError(s.message());
    followTable(m_mergeGrid);
    followTable(m_currentGrid);
}

void TMergeForm::done(int result)
{
    // done runs for every way of closing, so the path in the edit is always written back; a
    // failure to write the settings is only logged.
    settings().general.mergeLocation = m_fileEdit->text();
    if (Status s = SaveSettings(); !s.ok())
        LogError(QStringLiteral("Writing INI file"), s.message());
    QDialog::done(result);
}
