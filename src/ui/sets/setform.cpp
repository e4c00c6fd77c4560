/*
 * Implements the Set Manager, a record form over the sets table whose header fields bind to the
 * current set, while the set's song items and team members live in m_items, lists loaded from and
 * saved to the database beside the record. Moving to a set in browse state reloads the lists
 * (DataChange, loadLists, resetGrids). Every list change first goes through beginListChange, which
 * puts the record into edit or insert so the ordinary post covers it, and AfterPostRecord then
 * writes the lists with SaveSetItems. Present and print go through setManagerHooks after any
 * pending edit is posted. The flags m_suppressReload, m_posting and m_copying keep DataChange from
 * reloading or clearing the lists while opening, posting or copying.
 */
#include "ui/sets/setform.h"

#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/songs/songqueries.h"
#include "core/storage/databasemodule.h"
#include "core/storage/datasetmodules.h"
#include "core/teams/teamqueries.h"
#include "engine/table.h"
#include "ui/framework/datebox.h"
#include "ui/framework/historycombo.h"
#include "ui/framework/managerinstall.h"
#include "ui/framework/searchform.h"
#include "ui/sets/selectteamform.h"
#include "ui/sets/setgrids.h"
#include "ui/shell/helpwindow.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellservices.h"
#include "ui/songs/lyricform.h"
#include "ui/spell/spellcheck.h"
#include "ui/teams/teammail.h"
#include "ui/framework/listboxes.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using engine::Table;

namespace {

// Minimum height in pixels of the picker pane, and the starting splitter height when no positive
// height is stored.
constexpr int kPickerMinimum = 125;

// The per-user settings store that holds the picker's header layout.
QSettings userStore() { return QSettings(QStringLiteral("Orvando Technologies"), QStringLiteral("Cantora")); }

// Asked before a row's background or font is cleared.
const QString kClearQuestion = QStringLiteral("Are you sure you want to clear this entry?");

// Gives the caption of each entry in the Print menu; the empty string after the switch is reached
// only by a value outside the four kinds.
QString printCaption(SetPrintKind kind)
{
    switch (kind) {
    case SetPrintKind::SetList:
        return QStringLiteral("Set List");
    case SetPrintKind::Songsheet:
        return QStringLiteral("Songsheet");
    case SetPrintKind::LeadSheets:
        return QStringLiteral("Lead Sheets");
    case SetPrintKind::Overheads:
        return QStringLiteral("Overheads");
    }
    return QString();
}

// The database module's connection, or null when the module is missing or not connected; callers
// treat null as nothing to do.
engine::Database *dataset()
{
    TdmDatabase *dm = TdmDatabase::instance();
    return dm && dm->IsConnected() ? dm->connection() : nullptr;
}

// Gives all four grids the same look: whole-row single selection, rows 10 pixels taller than a
// line of the grid's font, and no row header.
QTableView *setUpGrid(QTableView *grid)
{
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setAlternatingRowColors(false);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 10);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setHighlightSections(false);
    return grid;
}

// Lets rows be dragged within the grid and dropped onto another row, moving rather than copying;
// cells go into editing on double click, click on a selected cell, the edit key or any typed key.
void setUpReorderGrid(QTableView *grid)
{
    grid->setDragEnabled(true);
    grid->setAcceptDrops(true);
    grid->setDragDropMode(QAbstractItemView::DragDrop);
    grid->setDefaultDropAction(Qt::MoveAction);
    grid->setDragDropOverwriteMode(true);
    grid->setDropIndicatorShown(true);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
        | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
}

} // namespace

// One instance, made on the first call, serves the whole process; other modules fill in present,
// print and closePresentation, and the Set Manager tests each callback before calling it.
SetManagerHooks &setManagerHooks()
{
    static SetManagerHooks hooks;
    return hooks;
}

// --- Construction ------------------------------------------------------------

TSetForm::TSetForm(QWidget *parent)
    : TVFBaseEntry2(parent)
{
    setObjectName(QStringLiteral("TSetForm"));
    setWindowTitle(QStringLiteral("Set Manager"));
    // Browsing follows set date, which OpenData uses when it moves to the last record to reach the
    // latest set.
    setDefaultIndex(QStringLiteral("SETDATE"));
    setReportName(QStringLiteral("Set Report"));
    setHelpTopic(HelpTopic::SetManager);
    setMinimumHeight(460);

    // When the sets module is missing or the table cannot be made, the form runs without a data
    // set and the binding below is skipped.
    if (TdmSets *sets = dmSets()) {
        auto table = sets->NewSetsTable();
        if (table) {
            sets->AddLeaderLookup(**table);
            SetFieldLabel(**table, QStringLiteral("LEADER"), QStringLiteral("Worship Leader"), true);
            setDataSet(std::move(*table));
        } else {
            showError(table.message());
        }
    }

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    // buildHeader adds its grid to central's layout, so the QVBoxLayout above must exist before
    // this call.
    buildHeader(central);
    m_pages = new QTabWidget(central);
    m_pages->setObjectName(QStringLiteral("pages"));
    // The song page must be built before the usage page, since buildUsagePage reuses the item
    // model created here.
    m_pages->addTab(buildSongPage(), QStringLiteral("Song Selection"));
    m_pages->addTab(buildTeamPage(), QStringLiteral("Worship Team"));
    m_pages->addTab(buildUsagePage(), QStringLiteral("Copyright Usage"));
    m_pages->addTab(buildNotesPage(), QStringLiteral("Set Notes"));
    layout->addWidget(m_pages, 1);
    setCentralWidget(central);
    // Comes after the pages because it connects to the item grid's selection model and to the item
    // model.
    buildCommands();

    if (DataSet()) {
        bindDateBox(m_date, QStringLiteral("SETDATE"));
        bindComboBox(m_descr, QStringLiteral("DESCR"));
        bindLookupCombo(m_leader, QStringLiteral("LEADERID"));
        bindCheckBox(m_cntUsage, QStringLiteral("CNTUSAGE"));
        bindPlainTextEdit(m_notes, QStringLiteral("NOTES"));
    }

    // Fills the leader combo and the member lists before the first record is shown, then refreshes
    // the controls so the bound leader combo can show its value.
    loadMembers();
    // Columns of the picker: the song table's, with its captions.
    if (TdmSongs *songs = dmSongs()) {
        if (auto table = songs->NewSongsTable()) {
            QList<SongPickerModel::ColumnInfo> columns;
            for (int i = 0; i < (*table)->fieldCount(); ++i) {
                const engine::Field *f = (*table)->field(i);
                const QString name = f->name().toUpper();
                // Hidden and calculated fields are left out, as are USER4, USER5 and BACKGROUND.
                if (!f->visible() || f->kind() != engine::Field::Kind::Data || name == QLatin1String("USER4")
                    || name == QLatin1String("USER5") || name == QLatin1String("BACKGROUND"))
                    continue;
                // Boolean fields are flagged so the model can show them as such.
                columns.append({ f->name(), f->displayLabel(), f->type() == engine::ColumnType::Boolean });
            }
            m_pickerModel->setColumns(columns);
        }
        // A song posted elsewhere resets the filter to all songs, which also reloads the picker so
        // the new song appears.
        connect(songs, &TdmSongs::songPosted, this, [this] { setPickerFilter(PickerFilter::All); });
    }
    // columnOf gives the title column, or a negative number when it is absent, so searching and
    // ascending sort fall back to column 0.
    const int title = m_pickerModel->columnOf(QStringLiteral("TITLE"));
    m_picker->setDefaultSearchColumn(std::max(0, title));
    m_picker->horizontalHeader()->setSortIndicator(std::max(0, title), Qt::AscendingOrder);
    m_picker->setSortingEnabled(true);
    // Loaded before the widths are fitted, so the widths follow the actual rows.
    reloadPicker();
    m_picker->resizeColumnsToContents();
    for (int c = 0; c < m_pickerModel->columnCount(); ++c)
        m_picker->setColumnWidth(c, std::min(m_picker->columnWidth(c), 220));
    // Runs after the fitted widths so that a stored header layout, when it matches, replaces them.
    restorePickerLayout();

    if (engine::Database *db = dataset())
        connect(db, &engine::Database::tableChanged, this, [this](const QString &table) {
            // A change to the member table reloads names and active members, then redraws the
            // member rows so renamed members show their new names.
            if (table.compare(QLatin1String("KLMember"), Qt::CaseInsensitive) == 0) {
                loadMembers();
                m_memberModel->refreshRows();
            } else if (table.compare(QLatin1String("KLSongs"), Qt::CaseInsensitive) == 0) {
                // A song added, changed or deleted anywhere: the picker offers
                // what exists, and the items show what became of theirs.
                reloadPicker();
                refreshItemSongs();
            }
        });
    // Whenever the framework updates its buttons, the pop-up menu entries follow.
    connect(this, &TVFBaseEntry2::buttonsUpdated, this, &TSetForm::updateCommandStates);
    m_pages->setCurrentIndex(0);
}

TSetForm::~TSetForm()
{
    // The picker layout and the history lists are saved while their widgets still exist.
    savePickerLayout();
    handBackHistoryLists();
    const QList<int> sizes = m_splitter->sizes();
    // A zero or missing first size is not stored, so the next open keeps the earlier height or
    // falls back to kPickerMinimum.
    if (!sizes.isEmpty() && sizes.first() > 0)
        settings().setManager.splitterHeight = sizes.first();
    if (Status s = SaveSettings(); !s.ok())
        showError(s.message());
}

void TSetForm::buildHeader(QWidget *central)
{
    m_date = new TDateBox(central);
    m_date->setObjectName(QStringLiteral("SetDate"));
    m_descr = new THistoryCombo(20, central);
    m_descr->setObjectName(QStringLiteral("Descr"));
    // The description history comes from the shared application lists and goes back there in
    // handBackHistoryLists.
    m_descr->setHistory(appGlobals().setDescHistory);
    m_descr->setMinimumWidth(220);
    m_leader = new QComboBox(central);
    m_leader->setObjectName(QStringLiteral("Leader"));
    m_leader->setMinimumWidth(220);
    m_cntUsage = new QCheckBox(QStringLiteral("Count in usage"), central);
    m_cntUsage->setObjectName(QStringLiteral("CntUsage"));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    auto *dateLabel = new QLabel(QStringLiteral("&Date"), central);
    dateLabel->setBuddy(m_date);
    // Their access keys are given with the others' (no main-menu title's).
    auto *descrLabel = new QLabel(QStringLiteral("Description"), central);
    descrLabel->setBuddy(m_descr);
    auto *leaderLabel = new QLabel(QStringLiteral("Worship Leader"), central);
    leaderLabel->setBuddy(m_leader);
    grid->addWidget(dateLabel, 0, 0);
    grid->addWidget(m_date, 0, 1);
    grid->addWidget(descrLabel, 0, 2);
    grid->addWidget(m_descr, 0, 3);
    grid->addWidget(leaderLabel, 1, 2);
    grid->addWidget(m_leader, 1, 3);
    grid->addWidget(m_cntUsage, 1, 1);
    // Column 4 holds nothing, so it shares the spare width equally with column 3, and the editors
    // take only about half of it.
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(4, 1);
    // Relies on central already having the QVBoxLayout made by the constructor.
    static_cast<QVBoxLayout *>(central->layout())->addLayout(grid);
}

// Registers each list-changing button in m_listButtons, so applyLocks can enable or disable them
// together and button can find one by object name; autoDefault is off so focusing one does not
// make it the default button.
QPushButton *TSetForm::addListButton(const QString &caption, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    m_listButtons.append(b);
    return b;
}

QWidget *TSetForm::buildSongPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("SongSelection"));
    m_splitter = new QSplitter(Qt::Vertical, page);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setChildrenCollapsible(false);

    // Upper pane: the picker with its commands.
    auto *top = new QWidget(m_splitter);
    top->setObjectName(QStringLiteral("pickerPane"));
    top->setMinimumHeight(kPickerMinimum);
    // The view shows the proxy, which sorts without regard to case, so rows of the view must be
    // mapped to the source model before values are read (see pickedSongId and addPickedSong).
    m_pickerModel = new SongPickerModel(this);
    m_pickerProxy = new QSortFilterProxyModel(this);
    m_pickerProxy->setSourceModel(m_pickerModel);
    m_pickerProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_picker = new TPickerGrid(top);
    m_picker->setObjectName(QStringLiteral("SongLookup"));
    setUpGrid(m_picker);
    m_picker->setModel(m_pickerProxy);
    // The picker is only for choosing; its cells never enter editing.
    m_picker->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_picker->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *addSong = addListButton(QStringLiteral("&Add Song"), QStringLiteral("btnAddSong"), top);
    auto *textGroup = new QGroupBox(QStringLiteral("Free &Text"), top);
    textGroup->setObjectName(QStringLiteral("gbFreeText"));
    m_freeText = new THistoryCombo(20, textGroup);
    m_freeText->setObjectName(QStringLiteral("FreeText"));
    m_freeText->setHistory(appGlobals().setTextHistory);
    // Starts blank even when a history exists.
    m_freeText->setEditText(QString());
    m_freeText->lineEdit()->setMaxLength(50);
    // Room for most of the 50 characters a free text may hold.
    m_freeText->setMinimumWidth(m_freeText->fontMetrics().averageCharWidth() * 34);
    auto *addText = addListButton(QStringLiteral("Add &Text"), QStringLiteral("btnAddText"), textGroup);
    auto *textLayout = new QVBoxLayout(textGroup);
    textLayout->addWidget(m_freeText);
    textLayout->addWidget(addText, 0, Qt::AlignRight);
    auto *side = new QVBoxLayout;
    side->addWidget(addSong);
    side->addSpacing(8);
    side->addWidget(textGroup);
    side->addStretch(1);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(m_picker, 1);
    topLayout->addLayout(side);

    // Lower pane: the set's items.
    auto *bottom = new QWidget(m_splitter);
    bottom->setObjectName(QStringLiteral("itemPane"));
    // The hooks tie the item model to the form: every edit in the grid first calls
    // beginListChange, the lock state comes from listsLocked, a drop goes through dropItem, and
    // songMissing marks items whose song refreshItemSongs could not find.
    SetGridHooks hooks;
    hooks.beginChange = [this] { return beginListChange(); };
    hooks.locked = [this] { return listsLocked(); };
    hooks.dropRow = [this](int from, int to) { dropItem(from, to); };
    hooks.songMissing = [this](qint64 songId) { return m_missingSongs.contains(songId); };
    // The model reads m_items.songs through a pointer, so changes made to m_items reach the grid
    // only after reload or refreshRows.
    m_itemModel = new SetItemsModel(&m_items.songs, hooks, this);
    m_itemGrid = new TSetGrid(bottom);
    m_itemGrid->setObjectName(QStringLiteral("SetItems"));
    setUpGrid(m_itemGrid);
    m_itemGrid->setModel(m_itemModel);
    setUpReorderGrid(m_itemGrid);
    m_itemGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *itemDelegate = new SetItemsDelegate(false, m_itemGrid);
    m_itemGrid->setItemDelegate(itemDelegate);
    for (int c = SetItemsModel::Single; c < SetItemsModel::ColumnCount; ++c)
        m_itemGrid->setColumnHidden(c, true);
    m_itemGrid->horizontalHeader()->setSectionResizeMode(SetItemsModel::Title, QHeaderView::Stretch);
    m_itemGrid->setColumnWidth(SetItemsModel::Key, 70);
    m_itemGrid->setColumnWidth(SetItemsModel::Background, 220);
    m_itemGrid->setColumnWidth(SetItemsModel::Font, 150);
    auto *caption = new QLabel(QStringLiteral("Songs in Current Set"), bottom);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    auto *up = addListButton(QStringLiteral("Move &Up"), QStringLiteral("btnMoveUp"), bottom);
    auto *down = addListButton(QStringLiteral("&Move Down"), QStringLiteral("btnMoveDown"), bottom);
    auto *remove = addListButton(QStringLiteral("De&lete Song"), QStringLiteral("btnDeleteSong"), bottom);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addSpacing(8);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    auto *gridRow = new QHBoxLayout;
    gridRow->addWidget(m_itemGrid, 1);
    gridRow->addLayout(buttons);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 4, 0, 0);
    bottomLayout->addWidget(caption);
    bottomLayout->addLayout(gridRow, 1);

    m_splitter->addWidget(top);
    m_splitter->addWidget(bottom);
    // The item pane takes any extra height when the window grows.
    m_splitter->setStretchFactor(1, 1);
    // Takes the stored picker height when positive, else kPickerMinimum, and never less than
    // kPickerMinimum; for example a stored 90 becomes 125, while the item pane starts at 200
    // before the splitter scales both.
    const int height
        = settings().setManager.splitterHeight > 0 ? settings().setManager.splitterHeight : kPickerMinimum;
    m_splitter->setSizes({ std::max(height, kPickerMinimum), 200 });
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(6, 6, 6, 6);
    pageLayout->addWidget(m_splitter);

    connect(addSong, &QPushButton::clicked, this, &TSetForm::addPickedSong);
    connect(addText, &QPushButton::clicked, this, &TSetForm::addFreeText);
    connect(up, &QPushButton::clicked, this, [this] { moveItem(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveItem(1); });
    connect(remove, &QPushButton::clicked, this, &TSetForm::deleteItem);
    // Double click, Enter or the Add Song button all add the song on the picker's current row.
    connect(m_picker, &QTableView::doubleClicked, this, &TSetForm::addPickedSong);
    connect(m_picker, &TSetGrid::rowEntered, this, &TSetForm::addPickedSong);
    connect(m_picker, &QWidget::customContextMenuRequested, this, &TSetForm::showPickerMenu);
    connect(m_itemGrid, &QWidget::customContextMenuRequested, this, &TSetForm::showItemMenu);
    // Pasting in the grid acts only on the Background column; other columns ignore it.
    connect(m_itemGrid, &TSetGrid::pasteRequested, this, [this](const QModelIndex &index) {
        if (index.column() == SetItemsModel::Background)
            pasteBackground(index.row());
    });
    // The delegate's ellipsis button opens the file dialog for a background or the font and colour
    // dialogs for a font, and its clear button clears the same column after confirmation.
    auto ellipsis = [this](const QModelIndex &index) {
        if (index.column() == SetItemsModel::Background)
            chooseBackground(index.row());
        else if (index.column() == SetItemsModel::Font)
            chooseFont(index.row());
    };
    auto clear = [this](const QModelIndex &index) {
        if (index.column() == SetItemsModel::Background)
            clearBackground(index.row());
        else if (index.column() == SetItemsModel::Font)
            clearFont(index.row());
    };
    connect(itemDelegate, &SetItemsDelegate::ellipsisClicked, this, ellipsis);
    connect(itemDelegate, &SetItemsDelegate::clearClicked, this, clear);
    // A paste through the delegate always goes to the row's background.
    connect(itemDelegate, &SetItemsDelegate::pasteRequested, this,
        [this](const QModelIndex &index) { pasteBackground(index.row()); });
    return page;
}

QWidget *TSetForm::buildTeamPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("WorshipTeam"));
    SetGridHooks hooks;
    hooks.beginChange = [this] { return beginListChange(); };
    hooks.locked = [this] { return listsLocked(); };
    hooks.dropRow = [this](int from, int to) { dropMember(from, to); };
    // Names come from m_memberNames, which holds every member, so rows of members no longer active
    // still show a name; the chosen-member callback fills in the role.
    m_memberModel = new SetMembersModel(
        &m_items.members, hooks, [this](qint64 id) { return m_memberNames.value(id); },
        [this](int row) { memberChosen(row); }, this);
    m_memberGrid = new TSetGrid(page);
    m_memberGrid->setObjectName(QStringLiteral("SetMembers"));
    setUpGrid(m_memberGrid);
    m_memberGrid->setModel(m_memberModel);
    setUpReorderGrid(m_memberGrid);
    // The delegate asks for the active members each time an editor opens, so it sees the list as
    // last reloaded by loadMembers.
    m_memberGrid->setItemDelegate(new SetMembersDelegate([this] { return m_activeMembers; }, m_memberGrid));
    m_memberGrid->setColumnWidth(SetMembersModel::MemberName, 240);
    m_memberGrid->horizontalHeader()->setSectionResizeMode(SetMembersModel::Role, QHeaderView::Stretch);

    auto *add = addListButton(QStringLiteral("Add"), QStringLiteral("btnAddMember"), page);
    auto *remove = addListButton(QStringLiteral("Delete"), QStringLiteral("btnDeleteMember"), page);
    auto *team = addListButton(QStringLiteral("Add Team"), QStringLiteral("btnAddTeam"), page);
    auto *up = addListButton(QStringLiteral("Move Up"), QStringLiteral("btnMemberUp"), page);
    auto *down = addListButton(QStringLiteral("Move Down"), QStringLiteral("btnMemberDown"), page);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : { add, remove, team })
        buttons->addWidget(b);
    buttons->addSpacing(8);
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addStretch(1);
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_memberGrid, 1);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &TSetForm::addMember);
    connect(remove, &QPushButton::clicked, this, &TSetForm::deleteMember);
    connect(team, &QPushButton::clicked, this, &TSetForm::addTeam);
    connect(up, &QPushButton::clicked, this, [this] { moveMember(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveMember(1); });
    return page;
}

QWidget *TSetForm::buildUsagePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("CopyrightUsage"));
    m_usageGrid = new TSetGrid(page);
    m_usageGrid->setObjectName(QStringLiteral("Usage"));
    setUpGrid(m_usageGrid);
    // Shares the item model with the song grid, so both show the same rows; this grid gets no drag
    // and drop, and items are ordered only on the song page.
    m_usageGrid->setModel(m_itemModel);
    m_usageGrid->setItemDelegate(new SetItemsDelegate(true, m_usageGrid));
    m_usageGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
        | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // The reverse of the song grid: presentation columns are hidden and the usage columns shown at
    // 84 pixels each.
    for (int c : { SetItemsModel::Key, SetItemsModel::Background, SetItemsModel::Font })
        m_usageGrid->setColumnHidden(c, true);
    m_usageGrid->horizontalHeader()->setSectionResizeMode(SetItemsModel::Title, QHeaderView::Stretch);
    for (int c = SetItemsModel::Single; c < SetItemsModel::ColumnCount; ++c)
        m_usageGrid->setColumnWidth(c, 84);
    auto *note = new QLabel(
        QStringLiteral("Song selection, removal, or ordering must be done from the Song Selection page."),
        page);
    note->setObjectName(QStringLiteral("lblUsageNote"));
    note->setWordWrap(true);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_usageGrid, 1);
    layout->addWidget(note);
    return page;
}

QWidget *TSetForm::buildNotesPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("SetNotes"));
    m_notes = new QPlainTextEdit(page);
    m_notes->setObjectName(QStringLiteral("Notes"));
    QFont font = m_notes->font();
    // The notes editor takes the notes font from the settings.
    ApplyFont(settings().notesFont, font);
    m_notes->setFont(font);
    auto *spell = addListButton(QStringLiteral("Spell"), QStringLiteral("btnSpell"), page);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(spell);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_notes, 1);
    layout->addLayout(buttons);
    connect(spell, &QPushButton::clicked, this, &TSetForm::spellCheckNotes);
    return page;
}

void TSetForm::buildCommands()
{
    // The standard bar with "Copy" after "Insert".
    QList<QStringList> bar = recordToolBarGroups();
    bar[1].insert(1, QStringLiteral("bbCopy"));
    // A last group with Print and Help is appended to the bar.
    setToolBarItems(bar << QStringList { QStringLiteral("bbPrint"), QStringLiteral("bbHelp") });
    // F5 triggers Present only while the focus is inside this form, so other windows keep their
    // own F5.
    m_present = new QAction(style()->standardIcon(QStyle::SP_ComputerIcon), QStringLiteral("Present"), this);
    m_present->setObjectName(QStringLiteral("bbPresent"));
    m_present->setToolTip(QStringLiteral("Present"));
    m_present->setShortcut(QKeySequence(Qt::Key_F5));
    m_present->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_present);
    // Present is placed just before Print on the bar.
    toolBar()->insertAction(action(QStringLiteral("bbPrint")), m_present);
    connect(m_present, &QAction::triggered, this, &TSetForm::presentSet);
    connect(action(QStringLiteral("bbCopy")), &QAction::triggered, this, &TSetForm::copySet);
    QMenu *print = action(QStringLiteral("bbPrint"))->menu();
    // Each print kind becomes an entry of the Print button's menu, kept in m_printActions by enum
    // value for printAction.
    for (SetPrintKind kind : { SetPrintKind::SetList, SetPrintKind::Songsheet, SetPrintKind::LeadSheets,
             SetPrintKind::Overheads }) {
        QAction *a = print->addAction(printCaption(kind));
        m_printActions.insert(static_cast<int>(kind), a);
        connect(a, &QAction::triggered, this, [this, kind] { printSet(kind); });
    }
    // These three names are the ones commandEnabled decides beyond the base rules.
    for (const char *name : { "bbPresent", "bbCopy", "bbPrint" })
        setCommandAvailable(QString::fromLatin1(name));

    // Pop-up menus.
    m_pickerMenu = new QMenu(this);
    m_pickerMenu->setObjectName(QStringLiteral("pmSongLookup"));
    QMenu *filter = m_pickerMenu->addMenu(QStringLiteral("&Filter"));
    // The exclusive group keeps exactly one filter checked; All starts checked.
    m_filterGroup = new QActionGroup(this);
    m_filterGroup->setExclusive(true);
    const QPair<PickerFilter, const char *> filters[] = { { PickerFilter::All, "All Songs" },
        { PickerFilter::Active, "Active Songs" }, { PickerFilter::Inactive, "Inactive Songs" } };
    for (const auto &[f, caption] : filters) {
        QAction *a = filter->addAction(QString::fromLatin1(caption));
        a->setCheckable(true);
        a->setChecked(f == PickerFilter::All);
        m_filterGroup->addAction(a);
        m_filterActions.insert(static_cast<int>(f), a);
        // The binding is copied first because the lambda takes it by value.
        const PickerFilter chosen = f;
        connect(a, &QAction::triggered, this, [this, chosen] { setPickerFilter(chosen); });
    }
    // Acts only when a song is current in the picker, since pickedSongId gives 0 otherwise.
    m_pickerLyrics = m_pickerMenu->addAction(QStringLiteral("&View/Edit Presentation  Lyrics"));
    connect(m_pickerLyrics, &QAction::triggered, this, [this] {
        if (const qint64 id = pickedSongId())
            editPresentationLyrics(id);
    });
    m_pickerView = m_pickerMenu->addAction(QStringLiteral("View in &Song Manager"));
    connect(m_pickerView, &QAction::triggered, this, [this] {
        if (const qint64 id = pickedSongId())
            viewSongInManager(id);
    });

    m_itemMenu = new QMenu(this);
    m_itemMenu->setObjectName(QStringLiteral("pmSetItems"));
    m_itemMenuFirst = m_itemMenu->addAction(QStringLiteral("&View/Edit Presentation Lyrics"));
    m_itemMenuView = m_itemMenu->addAction(QStringLiteral("View in &Song Manager"));
    // editItemText decides from the row's kind whether to open the song's lyrics or the item's
    // display text.
    connect(m_itemMenuFirst, &QAction::triggered, this, [this] {
        if (m_itemGrid->currentIndex().isValid())
            editItemText(m_itemGrid->currentIndex().row());
    });
    // Offered only for song rows within the list; free-text rows have no song to show.
    connect(m_itemMenuView, &QAction::triggered, this, [this] {
        const int row = m_itemGrid->currentIndex().row();
        if (row >= 0 && row < m_items.songs.size() && !m_items.songs.rows[row].isText())
            viewSongInManager(m_items.songs.rows[row].songId);
    });
    // The first entry names what it edits on the focused row.
    connect(m_itemGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this] { updateCommandStates(); });
    // A reload can change the current row, so the menu entries are updated again.
    connect(m_itemModel, &QAbstractItemModel::modelReset, this, [this] { updateCommandStates(); });
    updateCommandStates();
}

// --- Framework operations ----------------------------------------------------

QString TSetForm::IndexCaption(const QString &indexName) const
{
    // Any other index gets an empty caption.
    if (indexName.compare(QLatin1String("SETDATE"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Date");
    // The leader's index is named after its column, LEADERID; a table of
    // an older release may still call it LEADER.
    if (indexName.compare(QLatin1String("LEADERID"), Qt::CaseInsensitive) == 0
        || indexName.compare(QLatin1String("LEADER"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Worship Leader");
    return QString();
}

std::unique_ptr<Table> TSetForm::NewReaderTable()
{
    // Builds a table set up like the constructor's, with the leader lookup and label; a missing
    // module or a failed table gives null without a message.
    TdmSets *sets = dmSets();
    if (!sets)
        return nullptr;
    auto table = sets->NewSetsTable();
    if (!table)
        return nullptr;
    sets->AddLeaderLookup(**table);
    SetFieldLabel(**table, QStringLiteral("LEADER"), QStringLiteral("Worship Leader"), true);
    return std::move(*table);
}

bool TSetForm::OpenData()
{
    // The open lands on a first record before last moves on, so reloading lists there is
    // suppressed; the move to last loads them once.
    m_suppressReload = true;
    const bool open = TVFBaseEntry2::OpenData();
    m_suppressReload = false;
    if (!open)
        return false;
    // The latest set in date order; moving there loads its lists.
    if (Status s = DataSet()->last(); !s.ok())
        showError(s.message());
    // Locks and buttons are set only after the open, since listsLocked depends on the editing
    // state.
    applyLocks();
    UpdateButtons();
    return true;
}

void TSetForm::StateChange()
{
    TVFBaseEntry2::StateChange();
    const bool inserting = DataSet() && DataSet()->state() == Table::State::Insert;
    // Focus goes to the date only on entering insert, not on every state change while inserting.
    if (inserting && !m_wasInserting)
        m_date->setFocus();
    m_wasInserting = inserting;
    // Entering or leaving edit changes listsLocked, so buttons and drag and drop follow.
    applyLocks();
}

void TSetForm::DataChange()
{
    // Skipped during OpenData and between BeforePostRecord and AfterPostRecord, so the lists in
    // memory are not replaced before they are saved.
    if (m_suppressReload || m_posting)
        return;
    Table *t = DataSet();
    if (!t || !t->isOpen())
        return;
    switch (t->state()) {
    case Table::State::Insert:
        // A new set starts without items, unless it is a copy.
        if (!m_copying) {
            m_items.clear();
            resetGrids();
        }
        break;
    case Table::State::Browse:
        loadLists();
        break;
    // In edit state the lists stay as they are, keeping changes in progress.
    default:
        break;
    }
}

Status TSetForm::BeforePostRecord()
{
    // Open cell edits are committed first so their values are in m_items before the lists are
    // saved.
    for (TSetGrid *grid : { m_itemGrid, m_memberGrid, m_usageGrid })
        grid->commitPendingEdit();
    // The post shows no other set: its lists must not be reloaded until the
    // lists are saved. Should the post fail, the flag goes with the next turn
    // of the event loop.
    m_posting = true;
    QTimer::singleShot(0, this, [this] { m_posting = false; });
    return Status();
}

bool TSetForm::HasPendingChanges() const
{
    // Any unsaved change to either list, or any cell still being edited, counts as pending.
    if (m_items.songs.changed || m_items.members.changed)
        return true;
    for (const TSetGrid *grid : { m_itemGrid, m_memberGrid, m_usageGrid })
        if (grid->isEditingCell())
            return true;
    return false;
}

Status TSetForm::AfterPostRecord()
{
    // Without the sets module or the database module the lists are not saved and an OK status is
    // returned.
    TdmSets *sets = dmSets();
    TdmDatabase *dm = TdmDatabase::instance();
    Status result;
    if (sets && dm) {
        // currentSetId is read after the record post, together with the settings for marking songs
        // used and the role history.
        auto saved = SaveSetItems(
            *sets, *dm, currentSetId(), m_items, settings().general.autoMarkUsed, appGlobals().roleHistory);
        result = saved.status();
    }
    // Cleared here at once, ahead of the timer set in BeforePostRecord.
    m_posting = false;
    // Redraws both grids from the saved lists.
    m_itemModel->refreshRows();
    m_memberModel->refreshRows();
    return result;
}

void TSetForm::closeEvent(QCloseEvent *event)
{
    // A running presentation is closed through its hook before the form closes.
    if (setManagerHooks().closePresentation)
        setManagerHooks().closePresentation();
    TVFBaseEntry2::closeEvent(event);
}

// --- Lists -------------------------------------------------------------------

qint64 TSetForm::currentSetId() const
{
    // Gives 0 when there is no table, it is closed, or it has no SETID field.
    const Table *t = DataSet();
    const engine::Field *f = t && t->isOpen() ? t->fieldByName(QStringLiteral("SETID")) : nullptr;
    return f ? f->asInteger() : 0;
}

void TSetForm::loadLists()
{
    Table *t = DataSet();
    engine::Database *db = dataset();
    // An empty table or no connection gives empty lists; a failed load also gives empty lists,
    // with the error shown. The grids are reset in every case.
    if (!t || !db || t->isEmpty()) {
        m_items.clear();
    } else {
        auto loaded = LoadSetItems(*db, currentSetId());
        if (loaded)
            m_items = std::move(*loaded);
        else {
            m_items.clear();
            showError(loaded.message());
        }
    }
    resetGrids();
}

void TSetForm::resetGrids()
{
    // Titles and missing songs are refreshed before the models reload, so the reloaded rows show
    // them.
    refreshItemSongs();
    m_itemModel->reload();
    m_memberModel->reload();
}

// Collects the song ids of all non-text items and looks up their titles; a song whose id is not
// returned goes into m_missingSongs, and a changed title is copied into its item. For example,
// items for songs 7 and 9 with only 7 found leave 9 marked missing.
void TSetForm::refreshItemSongs()
{
    engine::Database *db = dataset();
    QList<qint64> ids;
    for (const SongData &d : std::as_const(m_items.songs.rows))
        if (!d.isText())
            ids << d.songId;
    // Cleared before any early return, so ids of an earlier set are never kept.
    m_missingSongs.clear();
    if (!db || ids.isEmpty())
        return;
    auto found = SongTitles(*db, ids);
    if (!found) {
        showError(found.message());
        return;
    }
    const QHash<qint64, QString> &titles = *found;
    bool changed = false;
    for (SongData &d : m_items.songs.rows) {
        if (d.isText())
            continue;
        const auto it = titles.constFind(d.songId);
        if (it == titles.constEnd()) {
            m_missingSongs.insert(d.songId);
        } else if (d.title != *it) {
            d.title = *it;
            changed = true;
        }
    }
    // Reached only with at least one song item, so the row range is never empty; the whole table
    // is redrawn only when a title changed or a song is missing.
    if (changed || !m_missingSongs.isEmpty())
        emit m_itemModel->dataChanged(m_itemModel->index(0, 0),
            m_itemModel->index(m_itemModel->rowCount() - 1, SetItemsModel::ColumnCount - 1));
}

// With the change-button setting on, the lists are locked unless the record is being edited; with
// it off they are never locked.
bool TSetForm::listsLocked() const { return settings().general.showChangeButton && !isEditing(); }

// Every list edit calls this first; it returns false and nothing may be changed when the lists are
// locked, there is no open table, or the record cannot enter edit or insert (the error is shown).
bool TSetForm::beginListChange()
{
    if (listsLocked())
        return false;
    Table *t = DataSet();
    if (!t || !t->isOpen())
        return false;
    if (t->state() == Table::State::Browse) {
        // With no set at all, the first item starts a new set.
        if (Status s = t->isEmpty() ? t->append() : t->edit(); !s.ok()) {
            showError(s.message());
            return false;
        }
    }
    // Writing the date back makes the set count as changed, so the post
    // stamps it along with its lists.
    if (Status s = t->setValue(QStringLiteral("SETDATE"), t->value(QStringLiteral("SETDATE"))); !s.ok()) {
        showError(s.message());
        return false;
    }
    // The framework's buttons are updated so Post and Cancel reflect the change.
    UpdateButtons();
    return true;
}

void TSetForm::applyLocks()
{
    const bool locked = listsLocked();
    for (QPushButton *b : std::as_const(m_listButtons))
        b->setEnabled(!locked);
    // The usage grid keeps its drag settings; with the lists locked, an open edit in the other two
    // grids is committed.
    for (TSetGrid *grid : { m_itemGrid, m_memberGrid }) {
        grid->setDragEnabled(!locked);
        grid->setAcceptDrops(!locked);
        if (locked)
            grid->commitPendingEdit();
    }
    updateCommandStates();
}

bool TSetForm::commandEnabled(const QString &name)
{
    // The base rules come first; a command they disable stays disabled.
    if (!TVFBaseEntry2::commandEnabled(name))
        return false;
    const Table *t = DataSet();
    const bool open = t && t->isOpen();
    if (name == QLatin1String("bbPresent"))
        return open && bool(setManagerHooks().present);
    if (name == QLatin1String("bbPrint"))
        return open && bool(setManagerHooks().print);
    // Copy needs a saved set in browse state, so a set not yet posted (id 0) cannot be copied.
    if (name == QLatin1String("bbCopy"))
        return open && !isEditing() && currentSetId() != 0;
    return true;
}

void TSetForm::updateCommandStates()
{
    const bool viewable = bool(shellServices().viewSongInManager);
    const int row = m_itemGrid->currentIndex().row();
    // For example, with the current row on a free-text item the first entry reads "View/Edit
    // Display Text"; with no current row (-1) it keeps the lyrics caption but is disabled.
    const bool songRow = row >= 0 && row < m_items.songs.size() && !m_items.songs.rows[row].isText();
    m_itemMenuFirst->setText(row >= 0 && !songRow ? QStringLiteral("&View/Edit Display Text")
                                                  : QStringLiteral("&View/Edit Presentation Lyrics"));
    m_itemMenuFirst->setEnabled(row >= 0 && row < m_items.songs.size());
    m_itemMenuView->setEnabled(songRow && viewable);
    // Viewing in the Song Manager depends only on the shell service being installed.
    m_pickerView->setEnabled(viewable);
}

void TSetForm::addPickedSong()
{
    const qint64 id = pickedSongId();
    if (listsLocked() || id == 0)
        return;
    // A song deleted since the picker was filled is not offered again.
    if (engine::Database *db = dataset()) {
        // Only a successful check that says the song is gone reloads the picker; a failed check
        // goes on to add the song.
        if (auto exists = SongExists(*db, id); exists && !*exists) {
            reloadPicker();
            return;
        }
    }
    // TITLE, PRIKEY and Background are read from the picker's row; reloadPicker always fetches
    // them, even when they are not shown as columns.
    const int row = m_pickerProxy->mapToSource(m_picker->currentIndex()).row();
    if (!beginListChange())
        return;
    PickedSong song;
    song.songId = id;
    song.title = m_pickerModel->value(row, QStringLiteral("TITLE")).toString();
    song.priKey = m_pickerModel->value(row, QStringLiteral("PRIKEY")).toString();
    song.background = m_pickerModel->value(row, QStringLiteral("Background")).toString();
    AddSong(m_items, song);
    resetGrids();
    // The new item, last in the list, becomes current, and focus goes back to the picker for the
    // next pick.
    m_itemGrid->setCurrentIndex(m_itemModel->index(m_items.songs.size() - 1, SetItemsModel::Title));
    m_picker->setFocus();
}

void TSetForm::addFreeText()
{
    const QString text = m_freeText->currentText().trimmed();
    // Blank text is ignored; the text enters the history only after the list change has begun.
    if (listsLocked() || text.isEmpty() || !beginListChange())
        return;
    m_freeText->addToHistory(text);
    AddText(m_items, text);
    resetGrids();
    m_itemGrid->setCurrentIndex(m_itemModel->index(m_items.songs.size() - 1, SetItemsModel::Title));
    m_picker->setFocus();
}

void TSetForm::moveItem(int delta)
{
    // With no current row the row is -1 and dropListRow rejects the move, as it does past either
    // end.
    const int row = m_itemGrid->currentIndex().row();
    dropItem(row, row + delta);
}

// Moves one row of a list onto another position through dropOnto, then reloads and selects the row
// at the target. For example, with 3 rows a move from 2 to 3 is out of range and is rejected, as
// are moves to the same row or while the lists are locked.
template <typename T>
bool TSetForm::dropListRow(SetList<T> &list, QTableView *grid, int column, int from, int to)
{
    const int n = list.size();
    if (listsLocked() || from < 0 || to < 0 || from >= n || to >= n || from == to || !beginListChange())
        return false;
    list.dropOnto(from, to);
    resetGrids();
    grid->setCurrentIndex(grid->model()->index(to, column));
    return true;
}

// Removes the current row and selects the row now in its place, or the new last row; for example,
// deleting index 4 of 5 rows selects index 3.
template <typename T> void TSetForm::deleteListRow(SetList<T> &list, QTableView *grid, int column)
{
    const int row = grid->currentIndex().row();
    if (listsLocked() || row < 0 || row >= list.size() || !beginListChange())
        return;
    list.removeAt(row);
    resetGrids();
    if (!list.isEmpty())
        grid->setCurrentIndex(grid->model()->index(std::min(row, list.size() - 1), column));
}

bool TSetForm::dropItem(int from, int to)
{
    return dropListRow(m_items.songs, m_itemGrid, SetItemsModel::Title, from, to);
}

void TSetForm::deleteItem() { deleteListRow(m_items.songs, m_itemGrid, SetItemsModel::Title); }

void TSetForm::addMember()
{
    if (listsLocked() || !beginListChange())
        return;
    AddMember(m_items);
    resetGrids();
    m_memberGrid->setFocus();
    // Focus first, then the new last row becomes current in the name column.
    m_memberGrid->setCurrentIndex(
        m_memberModel->index(m_items.members.size() - 1, SetMembersModel::MemberName));
}

void TSetForm::deleteMember() { deleteListRow(m_items.members, m_memberGrid, SetMembersModel::MemberName); }

void TSetForm::moveMember(int delta)
{
    const int row = m_memberGrid->currentIndex().row();
    dropMember(row, row + delta);
}

bool TSetForm::dropMember(int from, int to)
{
    return dropListRow(m_items.members, m_memberGrid, SetMembersModel::MemberName, from, to);
}

// Called by the member model when a member is chosen in a row; the member's primary role is filled
// in when one is found, otherwise the row's role stays.
void TSetForm::memberChosen(int row)
{
    engine::Database *db = dataset();
    if (!db || row < 0 || row >= m_items.members.size())
        return;
    auto role = MemberPrimaryRole(*db, m_items.members.rows[row].memberId);
    if (!role) {
        showError(role.message());
        return;
    }
    if (role->found)
        m_items.members.rows[row].role = role->role;
}

void TSetForm::addTeam()
{
    engine::Database *db = dataset();
    if (listsLocked() || !db)
        return;
    TSelectTeamForm dialog(this);
    // The dialog comes before beginListChange, so cancelling or choosing no team leaves the record
    // untouched.
    if (execDialog(&dialog) != QDialog::Accepted || dialog.teamId() == 0 || !beginListChange())
        return;
    auto added = AddTeam(*db, m_items, dialog.teamId());
    // A failed AddTeam shows its error, and the grids are reset either way.
    if (!added)
        showError(added.message());
    resetGrids();
}

void TSetForm::loadMembers()
{
    // Active members feed the leader combo and the member editor; m_memberNames names every member
    // for display. A failed query leaves its list empty with no message.
    m_activeMembers.clear();
    m_memberNames.clear();
    engine::Database *db = dataset();
    if (db) {
        if (auto active = ActiveMembers(*db))
            for (const NamedId &m : std::as_const(*active))
                m_activeMembers.append({ m.id, m.name });
        if (auto all = MemberNames(*db))
            m_memberNames = std::move(*all);
    }
    m_leader->clear();
    LimitDropDownRows(m_leader, 7);
    // A blank first entry with null data stands for no leader.
    m_leader->addItem(QString(), QVariant());
    for (const auto &[id, name] : std::as_const(m_activeMembers))
        m_leader->addItem(name, id);
    refreshControls();
}

// --- Per-item presentation settings ------------------------------------------

void TSetForm::chooseBackground(int row)
{
    // The dialog starts in the folder of the row's current file, with that file selected.
    if (listsLocked() || row < 0 || row >= m_items.songs.size())
        return;
    const QString current = m_items.songs.rows[row].bitmap;
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({ QStringLiteral("All (*.bmp *.jpg *.jpeg *.BMP *.JPG *.JPEG)"),
        QStringLiteral("Bitmap image file (*.bmp *.BMP)"),
        QStringLiteral("JPEG image file (*.jpg *.jpeg *.JPG *.JPEG)") });
    if (!current.isEmpty()) {
        dialog.setDirectory(QFileInfo(current).absolutePath());
        dialog.selectFile(current);
    }
    if (execDialog(&dialog) != QDialog::Accepted)
        return;
    const QStringList files = dialog.selectedFiles();
    // beginListChange comes after the dialog, so cancelling leaves the record untouched.
    if (files.isEmpty() || files.first().isEmpty() || !beginListChange())
        return;
    // The path is cut to 128 characters.
    m_items.songs.rows[row].bitmap = files.first().left(128);
    m_items.songs.changed = true;
    m_itemModel->refreshRows();
}

void TSetForm::clearBackground(int row)
{
    if (listsLocked() || row < 0 || row >= m_items.songs.size() || !ConfirmYesNo(kClearQuestion)
        || !beginListChange())
        return;
    m_items.songs.rows[row].bitmap.clear();
    m_items.songs.changed = true;
    m_itemModel->refreshRows();
}

void TSetForm::pasteBackground(int row)
{
    // Only the clipboard's first line is used, trimmed and cut to 128 characters.
    const QString text = QGuiApplication::clipboard()->text().section(QLatin1Char('\n'), 0, 0).trimmed();
    if (listsLocked() || row < 0 || row >= m_items.songs.size() || text.isEmpty() || !beginListChange())
        return;
    m_items.songs.rows[row].bitmap = text.left(128);
    m_items.songs.changed = true;
    m_itemModel->refreshRows();
}

void TSetForm::chooseFont(int row)
{
    if (listsLocked() || row < 0 || row >= m_items.songs.size())
        return;
    SongData &d = m_items.songs.rows[row];
    // Starts from the presentation lyric font, or from the row's own font when it has one.
    TFontSetup start = settings().presentation.lyricFont;
    if (!d.fontName.isEmpty()) {
        start.face = d.fontName;
        start.size = d.fontSize;
        // fontStyle holds bits 1 bold, 2 italic, 4 underline and 8 strikeout; for example 5 means
        // bold and underlined.
        start.bold = d.fontStyle & 1;
        start.italic = d.fontStyle & 2;
        start.underline = d.fontStyle & 4;
        start.strikeout = d.fontStyle & 8;
        start.color = d.fontColor;
    }
    QFont font;
    ApplyFont(start, font);
    QFontDialog fonts(font, this);
    fonts.setOption(QFontDialog::ScalableFonts);
    if (execDialog(&fonts) != QDialog::Accepted)
        return;
    const QFont chosen = fonts.currentFont();
    // The font dialog has no colour: the colour dialog follows it.
    QColorDialog colors(ColorFromWin(start.color), this);
    // Cancelling the colour dialog keeps the starting colour; the chosen font is still applied.
    const QColor color
        = execDialog(&colors) == QDialog::Accepted ? colors.currentColor() : ColorFromWin(start.color);
    if (!beginListChange())
        return;
    // The row is taken again by its index after the dialogs and beginListChange.
    SongData &row2 = m_items.songs.rows[row];
    const TFontSetup setup = FontSetupFrom(chosen, color);
    // The face name is cut to 20 characters.
    row2.fontName = setup.face.left(20);
    row2.fontSize = setup.size;
    row2.fontColor = setup.color;
    row2.fontStyle = (setup.bold ? 1 : 0) | (setup.italic ? 2 : 0) | (setup.underline ? 4 : 0)
        | (setup.strikeout ? 8 : 0);
    m_items.songs.changed = true;
    m_itemModel->refreshRows();
}

void TSetForm::clearFont(int row)
{
    if (listsLocked() || row < 0 || row >= m_items.songs.size() || !ConfirmYesNo(kClearQuestion)
        || !beginListChange())
        return;
    SongData &d = m_items.songs.rows[row];
    d.fontName.clear();
    // An empty name with size, colour and style all zero marks a row with no font of its own,
    // which is the test chooseFont uses.
    d.fontSize = d.fontColor = d.fontStyle = 0;
    m_items.songs.changed = true;
    m_itemModel->refreshRows();
}

void TSetForm::editItemText(int row)
{
    if (row < 0 || row >= m_items.songs.size())
        return;
    const SongData &d = m_items.songs.rows[row];
    // A song item edits the song's presentation lyrics instead of text held in the set.
    if (!d.isText()) {
        editPresentationLyrics(d.songId);
        return;
    }
    TLyricForm dialog(this);
    dialog.setWindowTitle(d.title);
    dialog.setLyrics(d.display);
    const bool locked = listsLocked();
    dialog.setReadOnly(locked);
    // With the lists locked the dialog only shows the text, and nothing is written back.
    if (execDialog(&dialog) != QDialog::Accepted || locked)
        return;
    const QString text = dialog.lyrics();
    // Unchanged text is not written, so no edit of the set is started.
    if (text == d.display || !beginListChange())
        return;
    m_items.songs.rows[row].display = text;
    m_items.songs.changed = true;
}

void TSetForm::editPresentationLyrics(qint64 songId)
{
    engine::Database *db = dataset();
    TdmDatabase *dm = TdmDatabase::instance();
    if (!db || !dm || songId == 0)
        return;
    auto lyrics = LoadPresentationLyrics(*db, songId);
    if (!lyrics) {
        showError(lyrics.message());
        return;
    }
    // A song not found closes nothing and shows nothing.
    if (!lyrics->found)
        return;
    TLyricForm dialog(this);
    dialog.setWindowTitle(lyrics->title);
    dialog.setLyrics(lyrics->lyrics2);
    if (execDialog(&dialog) != QDialog::Accepted)
        return;
    // The lyrics are written to the song itself through the database module, not held with the
    // set's lists for the next post.
    if (Status s = UpdatePresentationLyrics(*dm, songId, dialog.lyrics()); !s.ok())
        showError(s.message());
}

void TSetForm::viewSongInManager(qint64 songId)
{
    if (songId != 0 && shellServices().viewSongInManager)
        shellServices().viewSongInManager(songId);
}

void TSetForm::spellCheckNotes()
{
    Table *t = DataSet();
    if (listsLocked() || !t || !t->isOpen())
        return;
    // If the record was not being edited, the check enters edit and posts afterwards; an edit
    // already open is left for the user to post.
    bool entered = false;
    if (!isEditing()) {
        if (Status s = t->edit(); !s.ok()) {
            showError(s.message());
            return;
        }
        entered = true;
    }
    SpellCheckMemo(m_notes, this);
    if (entered)
        bbPostClick();
    UpdateButtons();
}

// --- Commands ----------------------------------------------------------------

bool TSetForm::postPending()
{
    // Returns true only when no edit is left open, after a successful post or when none was
    // pending.
    if (isEditing())
        bbPostClick();
    UpdateButtons();
    return !isEditing();
}

void TSetForm::copySet()
{
    Table *t = DataSet();
    if (!t || !t->isOpen() || !postPending() || t->isEmpty())
        return;
    const QStringList fields = { QStringLiteral("SETDATE"), QStringLiteral("DESCR"),
        QStringLiteral("LEADERID"), QStringLiteral("CNTUSAGE"), QStringLiteral("NOTES") };
    QVariantList values;
    // The header values are read before append, which moves to a new blank record.
    for (const QString &f : fields)
        values.append(t->value(f));
    // Keeps DataChange from clearing m_items when the new record enters insert, so the current
    // lists carry over to the copy.
    m_copying = true;
    const Status s = t->append();
    m_copying = false;
    if (!s.ok()) {
        showError(s.message());
        return;
    }
    // The lists are readied for the new set, then the saved header values, the date included, are
    // written into the new record.
    PrepareCopy(m_items);
    for (int i = 0; i < fields.size(); ++i)
        if (Status w = t->setValue(fields[i], values[i]); !w.ok())
            showError(w.message());
    refreshControls();
    resetGrids();
    UpdateButtons();
}

void TSetForm::presentSet()
{
    if (!postPending())
        return;
    // A search window opened by this form is closed first.
    if (TSearchForm *search = TSearchForm::instance(); search && search->owner() == this)
        search->close();
    // A non-empty text from PresentRefusal means the set cannot be presented; it is shown and
    // nothing starts.
    if (const QString refusal = PresentRefusal(m_items); !refusal.isEmpty()) {
        showInformation(refusal);
        return;
    }
    if (setManagerHooks().present)
        setManagerHooks().present(this, currentSetId());
}

void TSetForm::printSet(SetPrintKind kind)
{
    engine::Database *db = dataset();
    if (!db || !postPending())
        return;
    const qint64 setId = currentSetId();
    if (kind == SetPrintKind::LeadSheets || kind == SetPrintKind::Overheads) {
        // Lead sheets and overheads need the set to hold songs; the check's message is shown
        // otherwise.
        if (Status s = CheckSetHasSongs(*db, setId); !s.ok()) {
            showError(s.message());
            return;
        }
    }
    // The set's recipients are looked up before the print; a failed lookup cancels it.
    auto recipients = SetRecipients(*db, setId);
    if (!recipients) {
        showError(recipients.message());
        return;
    }
    if (setManagerHooks().print) {
        // The team is proposed to this print's e-mail only.
        PrintRecipientsScope proposed(*recipients);
        setManagerHooks().print(this, kind, setId);
    }
}

QAction *TSetForm::printAction(SetPrintKind kind) const
{
    // Null for a kind with no menu entry.
    return m_printActions.value(static_cast<int>(kind));
}

QAction *TSetForm::pickerFilterAction(PickerFilter filter) const
{
    // Null for a filter with no menu entry.
    return m_filterActions.value(static_cast<int>(filter));
}

QPushButton *TSetForm::button(const QString &name) const
{
    // Searches the registered list buttons by object name; null when none matches.
    for (QPushButton *b : m_listButtons)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

// --- Picker ------------------------------------------------------------------

void TSetForm::setPickerFilter(PickerFilter filter)
{
    // Checks the matching entry also when called from code, so the menu agrees with the filter.
    m_filter = filter;
    if (QAction *a = pickerFilterAction(filter))
        a->setChecked(true);
    reloadPicker();
}

void TSetForm::reloadPicker()
{
    engine::Database *db = dataset();
    if (!db)
        return;
    const qint64 picked = pickedSongId();
    // SONGID, PRIKEY and Background are always fetched because picking and adding read them; shown
    // fields follow without case-insensitive repeats. For example, fields TITLE and Prikey give
    // SONGID, PRIKEY, Background, TITLE.
    QStringList columns
        = { QStringLiteral("SONGID"), QStringLiteral("PRIKEY"), QStringLiteral("Background") };
    for (const QString &f : m_pickerModel->fieldNames())
        if (!columns.contains(f, Qt::CaseInsensitive))
            columns.append(f);
    const SongActivity activity = m_filter == PickerFilter::Active ? SongActivity::Active
        : m_filter == PickerFilter::Inactive                       ? SongActivity::Inactive
                                                                   : SongActivity::All;
    auto rows = PickerSongs(*db, columns, activity);
    if (!rows) {
        showError(rows.message());
        return;
    }
    m_pickerModel->setRows(std::move(*rows));
    // Stay on the song that was picked, or start at the top.
    int row = 0;
    // Finds the previously picked song by SONGID; if it is gone, or nothing was picked, row 0 is
    // used.
    for (int r = 0; picked != 0 && r < m_pickerModel->rowCount(); ++r)
        if (m_pickerModel->value(r, QStringLiteral("SONGID")).toLongLong() == picked) {
            row = r;
            break;
        }
    if (m_pickerModel->rowCount() > 0) {
        // The source row is mapped through the proxy, since the view is sorted, and the search
        // column is used so typing searches from there.
        const QModelIndex at
            = m_pickerProxy->mapFromSource(m_pickerModel->index(row, std::max(0, m_picker->searchColumn())));
        m_picker->setCurrentIndex(at);
    }
}

qint64 TSetForm::pickedSongId() const
{
    // Gives 0 when the picker has no current row.
    const QModelIndex at = m_pickerProxy->mapToSource(m_picker->currentIndex());
    return at.isValid() ? m_pickerModel->value(at.row(), QStringLiteral("SONGID")).toLongLong() : 0;
}

void TSetForm::restorePickerLayout()
{
    QSettings store = userStore();
    store.beginGroup(storageName(QStringLiteral("SongLookup")));
    const QByteArray state = store.value(QStringLiteral("View")).toByteArray();
    const QString fields = store.value(QStringLiteral("ViewFields")).toString();
    store.endGroup();
    // A stored layout is applied only with the same field list; for example, after a field of the
    // song table is shown or hidden the lists differ and the fitted widths stay.
    if (!state.isEmpty() && fields == m_pickerModel->fieldNames().join(QLatin1Char(';')))
        m_picker->horizontalHeader()->restoreState(state);
}

void TSetForm::savePickerLayout()
{
    QSettings store = userStore();
    store.beginGroup(storageName(QStringLiteral("SongLookup")));
    store.setValue(QStringLiteral("View"), m_picker->horizontalHeader()->saveState());
    // The columns the layout was made for: a layout of other columns is not applied.
    store.setValue(QStringLiteral("ViewFields"), m_pickerModel->fieldNames().join(QLatin1Char(';')));
    store.endGroup();
}

void TSetForm::showPickerMenu(const QPoint &pos)
{
    // Right-clicking a row makes it current first, so the entries act on the clicked row.
    const QModelIndex at = m_picker->indexAt(pos);
    if (at.isValid())
        m_picker->setCurrentIndex(at);
    updateCommandStates();
    m_pickerLyrics->setEnabled(pickedSongId() != 0);
    m_pickerMenu->popup(m_picker->viewport()->mapToGlobal(pos));
}

void TSetForm::showItemMenu(const QPoint &pos)
{
    const QModelIndex at = m_itemGrid->indexAt(pos);
    if (at.isValid())
        m_itemGrid->setCurrentIndex(at);
    updateCommandStates();
    // With no current row no menu opens.
    if (m_itemGrid->currentIndex().isValid())
        m_itemMenu->popup(m_itemGrid->viewport()->mapToGlobal(pos));
}

// --- History lists -----------------------------------------------------------

void TSetForm::handBackHistoryLists()
{
    // The histories are written back to the shared lists so other users of those lists see what
    // was added here.
    appGlobals().setDescHistory = m_descr->history();
    appGlobals().setTextHistory = m_freeText->history();
}

void TSetForm::reloadHistoryLists()
{
    // Text being typed in the free-text box is kept while its history list is replaced.
    const QString text = m_freeText->currentText();
    m_descr->setHistory(appGlobals().setDescHistory);
    m_freeText->setHistory(appGlobals().setTextHistory);
    m_freeText->setEditText(text);
    refreshControls();
}

// --- Main window -------------------------------------------------------------

QMdiSubWindow *TSetForm::create(QMdiArea *area) { return addToArea(new TSetForm, area); }

void installSetManager(TMainForm *mainForm)
{
    // Hands create to the main window as the factory for the Set kind.
    installManagerWithHistoryLists(mainForm, ManagerKind::Set, &TSetForm::create);
}
