/*
 * Runs a four-page import wizard: choose the source, map its fields, load it into an editable
 * temporary table, then store that table as songs. Two sessions back the pages. m_session handles
 * delimited text and also holds the saved settings and the duplicate rule. m_fileSession handles
 * song files, whose fields need no mapping. Each session's temporary table has its own
 * ImportTableModel, and the single grid shows whichever one matches the chosen format. Each load
 * or store step reports progress through setProgress, and the settings are read in the constructor
 * and written once in done.
 */
#include "ui/exchange/importform.h"

#include "ui/exchange/exchangefiles.h"
#include "ui/shell/helpwindow.h"

#include "core/shell/log.h"
#include "core/shell/messages.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

// The temporary table in the grid: its visible columns; cells can be
// edited (by the import's conversion rules) and rows removed, not added.
class ImportTableModel : public QAbstractTableModel
{
public:
    // Holds a reference to the session's temporary table, so the table must outlive the model;
    // reload builds the first column map.
    ImportTableModel(ImportTable &table, QObject *parent)
        : QAbstractTableModel(parent)
        , m_table(table)
    {
        // With m_reloading still false, reload opens its own reset here and closes it at once.
        reload();
    }

    // A load of the temporary table changes its rows while it runs and lets
    // the window repaint in between: the views let go of the old rows first.
    void beginReload()
    {
        // Opens the reset only once, so a load that calls beginReload and then reload produces
        // exactly one beginResetModel/endResetModel pair; views drop their old rows before the
        // load starts repainting.
        if (!m_reloading)
            beginResetModel();
        m_reloading = true;
    }

    // Maps grid columns to the visible table columns in order, e.g. with table columns 0, 2 and 3
    // visible, grid column 1 shows table column 2.
    void reload()
    {
        beginReload();
        // Cleared before the reset ends so that the next beginReload opens a fresh reset.
        m_reloading = false;
        m_columns.clear();
        for (qsizetype i = 0; i < m_table.columns.size(); ++i)
            if (m_table.columns[i].visible)
                m_columns.append(int(i));
        endResetModel();
    }

    // A flat table: only the invisible root has rows.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_table.rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size());
    }

    // Horizontal headers come from the label of the mapped table column; anything else, including
    // row numbers, falls back to the base class.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
            && section < m_columns.size())
            return m_table.columns[m_columns[section]].label;
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    // Boolean cells get a check box and are not text-editable; every other cell opens an editor.
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (!index.isValid())
            return f;
        if (isBoolean(index))
            return f | Qt::ItemIsUserCheckable;
        return f | Qt::ItemIsEditable;
    }

    // Boolean cells answer only CheckStateRole; other cells give text for display and edit. Memo
    // values are formatted as Text, and for display their CRLFs become " / " so one row shows
    // them, e.g. "Verse\r\nChorus" shows as "Verse / Chorus" but edits with its line break.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!hasRow(index))
            return {};
        const int column = m_columns[index.column()];
        const QVariant v = m_table.rows[index.row()].value(column);
        if (isBoolean(index))
            return role == Qt::CheckStateRole ? QVariant(v.toBool() ? Qt::Checked : Qt::Unchecked)
                                              : QVariant();
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        // An empty cell shows as an empty string, not as a formatted null.
        if (v.isNull())
            return QString();
        const FieldType type = SongImport::fieldType(m_table.columns[column].type);
        QString text = DelimitedText::formatValue(v, type == FieldType::Memo ? FieldType::Text : type);
        if (role == Qt::DisplayRole && type == FieldType::Memo)
            text.replace(QLatin1StringView("\r\n"), QLatin1StringView(" / "));
        return text;
    }

    // Check boxes store a bool; typed text goes through the table's convert rule for that column,
    // and a failed conversion shows its message and keeps the old value.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!hasRow(index))
            return false;
        const int column = m_columns[index.column()];
        QVariant stored;
        if (isBoolean(index)) {
            if (role != Qt::CheckStateRole)
                return false;
            // Any check state other than Checked is stored as false.
            stored = value.toInt() == Qt::Checked;
        } else {
            if (role != Qt::EditRole)
                return false;
            auto converted = m_table.convert(column, value.toString());
            if (!converted) {
                showError(converted.message());
                return false;
            }
            stored = *converted;
        }
        m_table.rows[index.row()][column] = stored;
        // DisplayRole is listed too, because the shown text changes along with the edited value.
        emit dataChanged(index, index, { role, Qt::DisplayRole });
        return true;
    }

    // Rejects a parent index, a negative row, a zero count or a range past the end; e.g. with 5
    // rows, row 3 with count 3 needs rows 3–5 and is refused.
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override
    {
        if (parent.isValid() || row < 0 || count <= 0 || row + count > m_table.rows.size())
            return false;
        beginRemoveRows(parent, row, row + count - 1);
        m_table.rows.remove(row, count);
        endRemoveRows();
        return true;
    }

private:
    // A cell of a row the temporary table holds now (a view may still ask
    // for one from before a load).
    bool hasRow(const QModelIndex &index) const
    {
        return index.isValid() && index.row() < m_table.rows.size() && index.column() < m_columns.size();
    }

    // Callers must pass an index whose column is inside m_columns.
    bool isBoolean(const QModelIndex &index) const
    {
        return m_table.columns[m_columns[index.column()]].type == engine::ColumnType::Boolean;
    }

    ImportTable &m_table;
    QList<int> m_columns; // temporary table column of each grid column
    // True between beginReload and reload, while a model reset is open.
    bool m_reloading = false;
};

namespace {

// A flat, single-selection list whose focus spans all columns, used for both field lists of the
// mapping page.
QTreeWidget *newList(const QString &objectName, const QStringList &headers)
{
    auto *list = new QTreeWidget;
    list->setObjectName(objectName);
    list->setRootIsDecorated(false);
    list->setHeaderLabels(headers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    return list;
}

// The percentage shown while a step of the import runs.
QProgressBar *newProgressBar(const QString &objectName)
{
    auto *bar = new QProgressBar;
    bar->setObjectName(objectName);
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

// Returns -1 when nothing is current; that value goes straight to the session's map and clear
// calls.
int selectedRow(QTreeWidget *list)
{
    QTreeWidgetItem *item = list->currentItem();
    return item ? list->indexOfTopLevelItem(item) : -1;
}

} // namespace

// Both sessions get the song table's columns so both temporary tables share the song fields; if
// dmSongs gives nothing, neither session gets columns.
TImportForm::TImportForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TImportForm"));
    setWindowTitle(QStringLiteral("Import Songs"));

    if (TdmSongs *songs = dmSongs()) {
        auto table = songs->NewSongsTable();
        if (table) {
            m_session.setSongColumns(**table);
            m_fileSession.setSongColumns(**table);
        } else
            showError(table.message());
    }
    // A settings read failure is only logged, and the session keeps whatever values it already
    // had.
    if (Status s = m_session.loadSettings(); !s.ok())
        LogError(QStringLiteral("Reading the import settings"), s.message());

    // The order of addWidget gives the page indexes 0 to 3 that showPage, goNext and goBack count
    // on.
    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("pages"));
    m_pages->addWidget(buildFilePage());
    m_pages->addWidget(buildMappingPage());
    m_pages->addWidget(buildTemporaryPage());
    m_pages->addWidget(buildImportPage());

    m_back = new QPushButton(QStringLiteral("< &Back"));
    m_back->setObjectName(QStringLiteral("back"));
    m_next = new QPushButton(QStringLiteral("&Next >"));
    m_next->setObjectName(QStringLiteral("next"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_help = new QPushButton(QStringLiteral("&Help"));
    m_help->setObjectName(QStringLiteral("help"));
    // Next is the default button, so Enter advances the wizard.
    m_next->setDefault(true);
    connect(m_back, &QPushButton::clicked, this, &TImportForm::goBack);
    connect(m_next, &QPushButton::clicked, this, &TImportForm::goNext);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_help, &QPushButton::clicked, this, [this] { showHelpTopic(HelpTopic::ImportText, this); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_help);
    buttons->addStretch();
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    resize(640, 480);
    // Runs after all pages exist because formatChanged uses m_grid and m_instruction. Without a
    // saved format the combo stays on index 0 and emits no change, so formatChanged is called
    // directly to match the source page, grid model and instruction.
    setSongFileFormat(SongFileFormatNamed(m_session.songFileFormat()));
    formatChanged();
    showPage(0);
}

TImportForm::~TImportForm() = default;

// Builds a page from a bold heading at 1.2 times the size, a wrapped instruction and the body. The
// first instruction label built, the file page's, is kept so formatChanged can rewrite the Step 1
// text.
QWidget *TImportForm::buildPage(const QString &heading, const QString &instruction, QWidget *body)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *title = new QLabel(heading);
    title->setObjectName(QStringLiteral("heading"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    auto *text = new QLabel(instruction);
    text->setObjectName(QStringLiteral("instruction"));
    if (!m_instruction)
        m_instruction = text;
    text->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(body, 1);
    return page;
}

QWidget *TImportForm::buildFilePage()
{
    auto *body = new QWidget;
    auto *outer = new QVBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    // Item data is -1 for delimited text and otherwise the SongFileFormat value as an int;
    // songFileFormat reads it back.
    m_format = new QComboBox;
    m_format->setObjectName(QStringLiteral("format"));
    m_format->addItem(QStringLiteral("Delimited text"), -1);
    for (const SongFileFormatInfo &info : SongFileFormats())
        m_format->addItem(info.label, static_cast<int>(info.format));
    auto *formatLabel = new QLabel(QStringLiteral("F&ormat"));
    formatLabel->setBuddy(m_format);
    auto *formatRow = new QHBoxLayout;
    formatRow->addWidget(formatLabel);
    formatRow->addWidget(m_format, 1);
    outer->addLayout(formatRow);
    // Index 0 is the single delimited file, index 1 is the song file list; formatChanged picks
    // between them by this order.
    m_sources = new QStackedWidget;
    m_sources->setObjectName(QStringLiteral("sources"));
    outer->addWidget(m_sources, 1);

    auto *delimited = new QWidget;
    auto *layout = new QVBoxLayout(delimited);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(QStringLiteral("File to Import"));
    // Prefilled with the file name from the saved settings.
    m_fileName = new QLineEdit(m_session.fileName());
    m_fileName->setObjectName(QStringLiteral("fileName"));
    label->setBuddy(m_fileName);
    m_browse = new QToolButton;
    m_browse->setObjectName(QStringLiteral("browse"));
    m_browse->setText(QStringLiteral("..."));
    connect(m_browse, &QToolButton::clicked, this, &TImportForm::browseFile);
    auto *row = new QHBoxLayout;
    row->addWidget(m_fileName, 1);
    row->addWidget(m_browse);
    m_firstLine = new QCheckBox(QStringLiteral("First Line contains field names"));
    m_firstLine->setObjectName(QStringLiteral("firstLine"));
    layout->addWidget(label);
    layout->addLayout(row);
    layout->addWidget(m_firstLine);
    layout->addStretch();
    m_sources->addWidget(delimited);

    auto *songFiles = new QWidget;
    auto *filesLayout = new QHBoxLayout(songFiles);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    m_files = new QListWidget;
    m_files->setObjectName(QStringLiteral("files"));
    m_files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *fileButtons = new QVBoxLayout;
    // Each caption pairs with its slot; the object name drops '&', spaces and dots, e.g. "Add
    // &Files..." becomes "AddFiles".
    const std::pair<const char *, void (TImportForm::*)()> buttons[] = {
        { "Add &Files...", &TImportForm::browseSongFiles },
        { "Add F&older...", &TImportForm::browseSongFolder },
        { "&Remove", &TImportForm::removeSelectedFiles },
    };
    for (const auto &[caption, slot] : buttons) {
        auto *b = new QPushButton(QString::fromLatin1(caption));
        b->setObjectName(QString::fromLatin1(caption)
                             .remove(QLatin1Char('&'))
                             .remove(QLatin1Char(' '))
                             .remove(QLatin1Char('.')));
        // These buttons never become the default, so Enter still goes to Next.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        fileButtons->addWidget(b);
    }
    fileButtons->addStretch();
    auto *listColumn = new QVBoxLayout;
    listColumn->addWidget(new QLabel(QStringLiteral("Files and folders to import")));
    listColumn->addWidget(m_files, 1);
    filesLayout->addLayout(listColumn, 1);
    filesLayout->addLayout(fileButtons);
    m_sources->addWidget(songFiles);
    // Connected only after the items exist: adding the first item to an empty combo changes its
    // current index, and formatChanged would then run before m_grid and m_instruction are built.
    connect(m_format, &QComboBox::currentIndexChanged, this, &TImportForm::formatChanged);

    return buildPage(QStringLiteral("Step 1: Select Import Source"),
        QStringLiteral("Select the name of the file that contains the songs you want to import into "
                       "Cantora. Check the box below if the first line of the file contains the field "
                       "names."),
        body);
}

QWidget *TImportForm::buildMappingPage()
{
    auto *body = new QWidget;
    auto *layout = new QHBoxLayout(body);
    m_sourceList
        = newList(QStringLiteral("sourceList"), { QStringLiteral("Source"), QStringLiteral("Mapped To") });
    m_destList = newList(
        QStringLiteral("destinationList"), { QStringLiteral("Field Name"), QStringLiteral("Data Type") });
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Import Source Fields")));
    left->addWidget(m_sourceList);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Cantora Fields")));
    right->addWidget(m_destList);
    auto *middle = new QVBoxLayout;
    middle->addStretch();
    const std::pair<const char *, void (TImportForm::*)()> buttons[] = {
        { "Map", &TImportForm::mapSelected },
        { "Map All", &TImportForm::mapAll },
        { "Clear", &TImportForm::clearSelected },
        { "Clear All", &TImportForm::clearAll },
    };
    for (const auto &[caption, slot] : buttons) {
        auto *b = new QPushButton(QString::fromLatin1(caption));
        // Object names are the captions without spaces in lower case, e.g. "Map All" becomes
        // "mapall".
        b->setObjectName(QString::fromLatin1(caption).remove(QLatin1Char(' ')).toLower());
        connect(b, &QPushButton::clicked, this, slot);
        middle->addWidget(b);
    }
    middle->addStretch();
    layout->addLayout(left, 1);
    layout->addLayout(middle);
    layout->addLayout(right, 1);
    return buildPage(QStringLiteral("Step 2: Map Fields"),
        QStringLiteral("Select which fields in the import file should be mapped to which fields in "
                       "Cantora."),
        body);
}

QWidget *TImportForm::buildTemporaryPage()
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    m_importTemporary = new QPushButton(QStringLiteral("Import to Temporary Table"));
    m_importTemporary->setObjectName(QStringLiteral("importTemporary"));
    connect(m_importTemporary, &QPushButton::clicked, this, &TImportForm::importToTemporary);
    m_temporaryProgress = newProgressBar(QStringLiteral("temporaryProgress"));
    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("temporaryGrid"));
    // Both models are made here; the grid starts on the delimited one and formatChanged swaps it.
    m_model = new ImportTableModel(m_session.temporary(), this);
    m_fileModel = new ImportTableModel(m_fileSession.temporary(), this);
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed);
    // The filter turns Ctrl+Del into row removal and swallows Insert.
    m_grid->installEventFilter(this);
    auto *row = new QHBoxLayout;
    row->addWidget(m_importTemporary);
    row->addWidget(m_temporaryProgress, 1);
    layout->addLayout(row);
    layout->addWidget(m_grid, 1);
    m_refusedLabel = new QLabel(QStringLiteral("These files were not imported:"));
    m_refused = new QListWidget;
    m_refused->setObjectName(QStringLiteral("refused"));
    // The refused list stays hidden until a song file load reports files it could not read.
    m_refused->setMaximumHeight(90);
    m_refusedLabel->setVisible(false);
    m_refused->setVisible(false);
    layout->addWidget(m_refusedLabel);
    layout->addWidget(m_refused);
    return buildPage(QStringLiteral("Step 3: Import to Temporary Table"),
        QStringLiteral("Click the button to import the data into a temporary table, then remove unwanted "
                       "records by selecting them and pressing Ctrl-Del."),
        body);
}

QWidget *TImportForm::buildImportPage()
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    auto *group = new QGroupBox(QStringLiteral("How should duplicates be handled?"));
    group->setObjectName(QStringLiteral("duplicates"));
    auto *groupLayout = new QVBoxLayout(group);
    m_duplicates = new QButtonGroup(this);
    const char *const choices[] = { "Replace duplicates with items imported",
        "Allow duplicates to be created", "Do not import duplicate items" };
    // Button ids 0 to 2 are cast to and from DuplicateRule, so the order of the choices must
    // follow that enum.
    for (int i = 0; i < 3; ++i) {
        auto *radio = new QRadioButton(QString::fromLatin1(choices[i]));
        radio->setObjectName(QStringLiteral("duplicates%1").arg(i));
        m_duplicates->addButton(radio, i);
        groupLayout->addWidget(radio);
    }
    m_duplicates->button(static_cast<int>(m_session.duplicates()))->setChecked(true);
    m_importSongs = new QPushButton(QStringLiteral("Import to Cantora"));
    m_importSongs->setObjectName(QStringLiteral("importSongs"));
    connect(m_importSongs, &QPushButton::clicked, this, &TImportForm::importToSongs);
    m_songsProgress = newProgressBar(QStringLiteral("songsProgress"));
    layout->addWidget(group);
    layout->addWidget(m_importSongs, 0, Qt::AlignLeft);
    layout->addWidget(m_songsProgress);
    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("summary"));
    layout->addWidget(m_summary);
    layout->addStretch();
    return buildPage(QStringLiteral("Step 4: Import to Cantora"),
        QStringLiteral("Select how you want duplicate records handled, then click the button below to "
                       "import the records in the temporary table into Cantora data files."),
        body);
}

int TImportForm::currentPage() const { return m_pages->currentIndex(); }

// Back is enabled from page 1 on and Next up to page 2. Each visit to the mapping page reads the
// source again, so a changed file name or first-line box takes effect there.
void TImportForm::showPage(int page)
{
    m_pages->setCurrentIndex(page);
    m_back->setEnabled(page >= 1);
    m_next->setEnabled(page <= 2);
    if (page == 1)
        enterMapping();
}

void TImportForm::goNext()
{
    // For song formats the mapping page is skipped both ways, e.g. Next goes from page 0 to 2 and
    // Back goes from 2 to 0.
    if (currentPage() >= 3)
        return;
    // Song files carry their fields by name: there is nothing to map.
    const int step = songFileFormat() && currentPage() == 0 ? 2 : 1;
    showPage(currentPage() + step);
}

void TImportForm::goBack()
{
    if (currentPage() <= 0)
        return;
    const int step = songFileFormat() && currentPage() == 2 ? 2 : 1;
    showPage(currentPage() - step);
}

// Data -1, the delimited text item, gives nullopt.
std::optional<SongFileFormat> TImportForm::songFileFormat() const
{
    const int data = m_format->currentData().toInt();
    if (data < 0)
        return std::nullopt;
    return static_cast<SongFileFormat>(data);
}

void TImportForm::setSongFileFormat(std::optional<SongFileFormat> format)
{
    // nullopt selects the delimited text item at index 0.
    m_format->setCurrentIndex(format ? m_format->findData(static_cast<int>(*format)) : 0);
}

// Swaps the source page and the grid model for the format and hides the refused list left over
// from an earlier load. A song format is also passed on to the file session.
void TImportForm::formatChanged()
{
    const auto format = songFileFormat();
    m_sources->setCurrentIndex(format ? 1 : 0);
    m_grid->setModel(format ? m_fileModel : m_model);
    m_refusedLabel->setVisible(false);
    m_refused->setVisible(false);
    if (format) {
        m_fileSession.setFormat(*format);
        m_instruction->setText(
            QStringLiteral("Choose the format, then add the files that contain the songs you want to import "
                           "into Cantora, or whole folders of them."));
    } else {
        m_instruction->setText(
            QStringLiteral("Select the name of the file that contains the songs you want to import into "
                           "Cantora. Check the box below if the first line of the file contains the field "
                           "names."));
    }
}

// Paths are shown with native separators, and a path already in the list exactly is not added
// again.
void TImportForm::addFiles(const QStringList &paths)
{
    for (const QString &path : paths) {
        const QString shown = QDir::toNativeSeparators(path);
        if (m_files->findItems(shown, Qt::MatchExactly).isEmpty())
            m_files->addItem(shown);
    }
}

// The filter lists the format's non-empty suffixes as "*.suffix" patterns, plus a catch-all.
// Without a chosen format, the ChordPro format's info is used.
void TImportForm::browseSongFiles()
{
    const SongFileFormatInfo &info
        = SongFileFormatInfoOf(songFileFormat().value_or(SongFileFormat::ChordPro));
    QStringList patterns;
    for (const QString &suffix : info.suffixes)
        if (!suffix.isEmpty())
            patterns.append(QStringLiteral("*.") + suffix);
    ExchangeFileRequest request;
    request.mode = ExchangeFileRequest::Mode::OpenMany;
    request.title = QStringLiteral("Add Files");
    request.filter
        = QStringLiteral("%1 files (%2);;Any file (*)").arg(info.label, patterns.join(QLatin1Char(' ')));
    // The multi-file answer is split on newlines into separate paths; an empty answer adds
    // nothing.
    const QString chosen = chooseExchangeFile(this, request);
    if (!chosen.isEmpty())
        addFiles(chosen.split(QLatin1Char('\n')));
}

void TImportForm::browseSongFolder()
{
    ExchangeFileRequest request;
    request.mode = ExchangeFileRequest::Mode::Folder;
    request.title = QStringLiteral("Add Folder");
    const QString chosen = chooseExchangeFile(this, request);
    if (!chosen.isEmpty())
        addFiles({ chosen });
}

// Deleting the selected items removes them from the list.
void TImportForm::removeSelectedFiles() { qDeleteAll(m_files->selectedItems()); }

// Events are processed with user input excluded, so the bar repaints during a long step but no
// click or key runs in the middle of it; this is why each load opens its model reset first.
void TImportForm::setProgress(QProgressBar *bar, int percent)
{
    bar->setValue(percent);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The dialog starts from the current file name; a cancelled choice leaves the name and the session
// as they were.
void TImportForm::browseFile()
{
    ExchangeFileRequest request;
    request.mode = ExchangeFileRequest::Mode::Open;
    request.title = QStringLiteral("Open");
    request.fileName = m_fileName->text();
    request.filter = QStringLiteral("Text file (*.txt *.csv);;Any file (*)");
    const QString chosen = chooseExchangeFile(this, request);
    if (chosen.isEmpty())
        return;
    m_session.setFileName(chosen, true);
    m_fileName->setText(chosen);
}

// Pushes the current file name and first-line flag into the session before entering the mapping
// step. Both lists are refilled even when that fails, so lists from an earlier file are replaced,
// and then the error is shown.
void TImportForm::enterMapping()
{
    m_session.setFileName(m_fileName->text());
    m_session.setFirstLineHasNames(m_firstLine->isChecked());
    const Status s = m_session.enterMapping();
    fillSourceList();
    fillDestinationList();
    if (!s.ok())
        showError(s.message());
}

// Keeps the selected row across the refill, so after mapping one field the same row stays
// selected; value(i) gives an empty "Mapped To" when mappedDisplay is shorter.
void TImportForm::fillSourceList()
{
    const int keep = selectedRow(m_sourceList);
    m_sourceList->clear();
    const QStringList &sources = m_session.sourceFields();
    for (qsizetype i = 0; i < sources.size(); ++i)
        m_sourceList->addTopLevelItem(
            new QTreeWidgetItem({ sources[i], m_session.mappedDisplay().value(i) }));
    if (keep >= 0 && keep < m_sourceList->topLevelItemCount())
        m_sourceList->setCurrentItem(m_sourceList->topLevelItem(keep));
}

// The display name is shown, while the real field name rides in UserRole.
void TImportForm::fillDestinationList()
{
    m_destList->clear();
    const QStringList &names = m_session.destFields();
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto *item
            = new QTreeWidgetItem({ m_session.destDisplay().value(i), m_session.destTypes().value(i) });
        item->setData(0, Qt::UserRole, names[i]);
        m_destList->addTopLevelItem(item);
    }
}

// Only the source list is refilled, as mapping changes just its "Mapped To" column.
void TImportForm::mapSelected()
{
    m_session.map(selectedRow(m_sourceList), selectedRow(m_destList));
    fillSourceList();
}

void TImportForm::mapAll()
{
    m_session.mapAll();
    fillSourceList();
}

void TImportForm::clearSelected()
{
    m_session.clear(selectedRow(m_sourceList));
    fillSourceList();
}

void TImportForm::clearAll()
{
    m_session.clearAll();
    fillSourceList();
}

// List entries are turned back to '/' separators. The Step 3 button is disabled and the model
// reset opened before the load, the wait cursor wraps it, and the model is reloaded afterwards.
// The refused list and its label appear only when at least one file was refused.
void TImportForm::loadSongFiles()
{
    QStringList paths;
    for (int i = 0; i < m_files->count(); ++i)
        paths.append(QDir::fromNativeSeparators(m_files->item(i)->text()));
    if (paths.isEmpty()) {
        showError(QStringLiteral("Please add the files to import in Step 1."));
        return;
    }
    m_temporaryProgress->setValue(0);
    m_importTemporary->setEnabled(false);
    m_fileModel->beginReload();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_fileSession.load(paths, [this](int percent) { setProgress(m_temporaryProgress, percent); });
    QApplication::restoreOverrideCursor();
    m_importTemporary->setEnabled(true);
    m_fileModel->reload();
    m_refused->clear();
    for (const RefusedSongFile &refused : m_fileSession.refused())
        m_refused->addItem(refused.message);
    m_refusedLabel->setVisible(m_refused->count() > 0);
    m_refused->setVisible(m_refused->count() > 0);
}

// Song formats take the file path; delimited text reads the first-line box again, as it may have
// changed since Step 2.
void TImportForm::importToTemporary()
{
    if (songFileFormat()) {
        loadSongFiles();
        return;
    }
    m_session.setFirstLineHasNames(m_firstLine->isChecked());
    m_temporaryProgress->setValue(0);
    m_importTemporary->setEnabled(false);
    m_model->beginReload();
    const Status s
        = m_session.loadTemporary([this](int percent) { setProgress(m_temporaryProgress, percent); });
    m_importTemporary->setEnabled(true);
    // The model reloads even after a failure, so the grid matches whatever rows the table now
    // holds.
    m_model->reload();
    if (!s.ok())
        showError(s.message());
}

// Does nothing without the songs module. Before storing, rows that may match songs already stored
// or other rows of this import are listed, and the user may drop them. The store runs afterwards
// in either case, with whatever rows are left.
void TImportForm::storeSongFiles()
{
    TdmSongs *songs = dmSongs();
    if (!songs)
        return;
    auto near = m_fileSession.nearDuplicates(*songs->connection());
    if (!near) {
        showError(near.message());
        return;
    }
    if (!near->isEmpty()) {
        // The TITLE column supplies the imported song's name in each listed line.
        const int titleColumn = m_fileSession.temporary().columnIndex(QStringLiteral("TITLE"));
        QStringList lines;
        QList<int> rows;
        for (const NearDuplicate &d : std::as_const(*near)) {
            rows.append(d.row);
            // Only 12 lines are written, but every row is still collected, e.g. 15 near duplicates
            // give 12 lines plus "... and 3 more".
            if (lines.size() == 12)
                continue;
            // songId 0 marks a match with another row of this same import.
            lines.append(QStringLiteral("\"%1\" looks like \"%2\"%3 (same %4)")
                             .arg(m_fileSession.temporary().rows[d.row].value(titleColumn).toString(),
                                 d.otherTitle, d.songId != 0 ? QString() : QStringLiteral(" of this import"),
                                 d.reason == NearDuplicate::Reason::Title ? QStringLiteral("title")
                                                                          : QStringLiteral("first line")));
        }
        if (rows.size() > lines.size())
            lines.append(QStringLiteral("... and %1 more").arg(rows.size() - lines.size()));
        const QString question
            = QStringLiteral("%1 of the songs to import may already be in Cantora under another title, "
                             "author or spelling:\n\n%2\n\nImport them anyway? Choose No to leave them out.")
                  .arg(rows.size())
                  .arg(lines.join(QLatin1Char('\n')));
        // Answering No removes all collected rows inside a model reset so the grid never shows
        // removed rows.
        if (!ConfirmYesNo(question)) {
            m_fileModel->beginReload();
            m_fileSession.removeRows(rows);
            m_fileModel->reload();
        }
    }
    runImportStep([&](const ImportProgress &progress) {
        // The duplicate rule is read from m_session, which holds the radio choice for both
        // sources.
        return m_fileSession.store(*songs, dmChords(), m_session.duplicates(), progress);
    });
}

// Disables the Step 4 button and shows the wait cursor while the store runs. A failure shows its
// error and leaves the summary untouched. Success shows the summary and relabels Cancel as Close;
// that button still rejects the dialog.
void TImportForm::runImportStep(const std::function<Result<ImportSummary>(const ImportProgress &)> &store)
{
    m_songsProgress->setValue(0);
    m_importSongs->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto summary = store([this](int percent) { setProgress(m_songsProgress, percent); });
    QApplication::restoreOverrideCursor();
    m_importSongs->setEnabled(true);
    if (!summary) {
        showError(summary.message());
        return;
    }
    m_summary->setText(ImportSummaryText(*summary));
    m_cancel->setText(QStringLiteral("Close"));
}

void TImportForm::importToSongs()
{
    // checkedId is -1 when no radio is checked, which is clamped to rule 0.
    m_session.setDuplicates(static_cast<DuplicateRule>(std::max(0, m_duplicates->checkedId())));
    if (songFileFormat()) {
        if (!m_fileSession.loaded()) {
            showError(QStringLiteral("You must first complete Step 3!"));
            return;
        }
        storeSongFiles();
        return;
    }
    if (!m_session.temporaryLoaded()) {
        showError(QStringLiteral("You must first complete Step 3!"));
        return;
    }
    // Without the songs module the step ends silently.
    TdmSongs *songs = dmSongs();
    if (!songs)
        return;
    runImportStep(
        [&](const ImportProgress &progress) { return m_session.importIntoSongs(*songs, progress); });
}

// Collects each selected row once, or the current row when nothing is selected. Removing from the
// bottom up keeps later indexes valid, e.g. rows 2 and 5: removing 5 first, then 2; in ascending
// order, 5 would then name the old row 6. It goes through m_grid->model(), so it trims whichever
// table is shown.
void TImportForm::deleteSelectedRows()
{
    QList<int> rows;
    for (const QModelIndex &index : m_grid->selectionModel()->selectedIndexes())
        if (!rows.contains(index.row()))
            rows.append(index.row());
    if (rows.isEmpty() && m_grid->currentIndex().isValid())
        rows.append(m_grid->currentIndex().row());
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : std::as_const(rows))
        m_grid->model()->removeRows(row, 1);
}

bool TImportForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only Ctrl alone counts; Ctrl+Shift+Del is passed on.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            deleteSelectedRows();
            return true;
        }
        // Rows are trimmed, never added.
        if (key->key() == Qt::Key_Insert)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Writes the settings once, whether the dialog is accepted, rejected or closed, even if done runs
// again. The format is saved by name, or as an empty string for delimited text. A write failure is
// only logged.
void TImportForm::done(int result)
{
    if (!m_settingsWritten) {
        m_settingsWritten = true;
        m_session.setFileName(m_fileName->text());
        m_session.setDuplicates(static_cast<DuplicateRule>(std::max(0, m_duplicates->checkedId())));
        const auto format = songFileFormat();
        m_session.setSongFileFormat(format ? SongFileFormatInfoOf(*format).name : QString());
        if (Status s = m_session.saveSettings(); !s.ok())
            LogError(QStringLiteral("Writing the import settings"), s.message());
    }
    QDialog::done(result);
}
