/*
 * Runs the song and team list reports through a dialog. The constructor opens the report's own
 * table (and for teams the teams table), builds a Setup page with templates, title, orientation,
 * sort order, page setup and filter, and a Fields page that moves fields into a table with a width
 * per field, then fills the lists and reads the stored templates. m_templates and the Name combo
 * hold the same templates at the same positions, and m_loading keeps programmatic combo changes
 * from loading a template twice. "Print" saves the current template, filters the table and runs
 * TListReportRun, which calls createLayout back to read the rows. Every way of closing writes the
 * templates back through done.
 */
#include "ui/reports/listreportforms.h"

#include "core/shell/appglobals.h"
#include "core/shell/log.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"
#include "ui/framework/filtereditor.h"
#include "ui/framework/vffilterdialog.h"
#include "ui/reports/pagesetupform.h"
#include "ui/reports/reportform.h"
#include "ui/reports/reportprinter.h"
#include "ui/shell/helpwindow.h"
#include "core/shell/inifileupdate.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using reports::ListReportKind;

namespace {

// The item data under this role holds the table's field name, while the item text shows the
// field's display label.
constexpr int kColumnRole = Qt::UserRole;

// The width column takes one digit, the decimal separator and one digit.
class WidthDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // When the default editor is not a line edit, qobject_cast gives null and no validator is
        // set.
        auto *editor = qobject_cast<QLineEdit *>(QStyledItemDelegate::createEditor(parent, option, index));
        if (editor)
            editor->setValidator(widthValidator(editor));
        return editor;
    }

    static QValidator *widthValidator(QObject *parent)
    {
        // The locale's separator is escaped so that "." matches only itself. The pattern accepts
        // "", "1", "1.", "1.5" and ".5" but not "12" or "1.25".
        const QString point = QRegularExpression::escape(QLocale().decimalPoint());
        return new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("\\d?(%1\\d?)?").arg(point)), parent);
    }
};

// Gives "1.0" with a point separator or "1,0" with a comma.
QString newFieldWidth() { return u"1"_s + QLocale().decimalPoint() + u"0"_s; }

} // namespace

// The report "&Print" runs: the layout comes from the window, after the
// output dialog, so a page setup made there applies.
class TListReportRun : public TKLReportForm
{
public:
    TListReportRun(TListReportForm *form, int pageSetupPage)
        : TKLReportForm(form, pageSetupPage)
        , m_form(form)
    {
    }

protected:
    std::unique_ptr<reports::ReportLayout> createLayout() override { return m_form->createLayout(); }

private:
    TListReportForm *m_form;
};

TListReportForm::TListReportForm(ListReportKind kind, QWidget *parent)
    : QDialog(parent)
    , m_kind(kind)
{
    const reports::ListReportKindInfo &info = reports::ListReportInfo(kind);
    setObjectName(kind == ListReportKind::Songs ? u"TSongReportForm"_s : u"TTeamReportForm"_s);
    setWindowTitle(info.caption);
    m_report = std::make_unique<TListReportRun>(this, info.pageSetupPage);

    // The report's own table objects, ordered as the lists show them.
    if (kind == ListReportKind::Songs && dmSongs()) {
        if (auto songs = dmSongs()->NewSongsTable())
            m_table = std::move(*songs);
        else
            LogError(u"Opening the songs for the song reports"_s, songs.message());
        if (m_table)
            (void)SetIndexByName(*m_table, u"TITLE"_s);
    } else if (kind == ListReportKind::Team && dmTeam()) {
        if (auto members = dmTeam()->NewMembersTable())
            m_table = std::move(*members);
        else
            LogError(u"Opening the members for the team reports"_s, members.message());
        if (m_table)
            (void)SetIndexByName(*m_table, u"NAME"_s);
        // A teams table that cannot open is not logged; the Team Name combo then stays empty.
        if (auto teams = dmTeam()->NewTeamsTable()) {
            m_teams = std::move(*teams);
            (void)SetIndexByName(*m_teams, u"TEAMNAME"_s);
        }
    }

    auto *layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(u"pages"_s);
    auto *setup = new QWidget(m_pages);
    auto *fields = new QWidget(m_pages);
    // Both pages are built before the fill and read steps below, which use their widgets.
    buildSetupPage(setup);
    buildFieldsPage(fields);
    m_pages->addTab(setup, u"Setup"_s);
    m_pages->addTab(fields, u"Fields"_s);
    layout->addWidget(m_pages, 1);

    m_widthWarning = new QLabel(this);
    m_widthWarning->setObjectName(u"widthWarning"_s);
    m_widthWarning->setWordWrap(true);
    m_widthWarning->setStyleSheet(u"color: #b00000;"_s);
    m_widthWarning->hide();
    layout->addWidget(m_widthWarning);

    auto *buttons = new QDialogButtonBox(this);
    // Each button's object name is its caption, ampersand included, which is how button() finds
    // it.
    QPushButton *print = buttons->addButton(u"&Print"_s, QDialogButtonBox::ActionRole);
    QPushButton *close = buttons->addButton(u"&Close"_s, QDialogButtonBox::RejectRole);
    QPushButton *help = buttons->addButton(u"&Help"_s, QDialogButtonBox::HelpRole);
    print->setObjectName(u"&Print"_s);
    close->setObjectName(u"&Close"_s);
    help->setObjectName(u"&Help"_s);
    print->setDefault(true);
    layout->addWidget(buttons);
    // The bool result of print() is dropped here.
    connect(print, &QPushButton::clicked, this, [this] { this->print(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        showHelpTopic(
            m_kind == ListReportKind::Songs ? HelpTopic::SongReports : HelpTopic::TeamReports, this);
    });

    // The order matters: fillTeams must come before readTemplates, because loading the selected
    // template looks the team up in the Team Name combo.
    fillAllFields();
    fillTeams();
    readTemplates();
    m_pages->setCurrentIndex(0);
    resize(640, 540);
}

TListReportForm::~TListReportForm() = default;

TKLReportForm *TListReportForm::report() const { return m_report.get(); }

QPushButton *TListReportForm::button(const QString &caption) const
{
    // findChild searches all descendants by object name and returns null when no button has that
    // name; callers use the result without checking.
    return findChild<QPushButton *>(caption);
}

QString TListReportForm::filterName(int position) const
{
    return reports::ListReportFilterName(m_kind, position);
}

int TListReportForm::currentTemplate() const
{
    const int position = m_name->currentIndex();
    // -1 when the combo is empty or its index lies outside m_templates.
    return position >= 0 && position < m_templates.size() ? position : -1;
}

void TListReportForm::buildSetupPage(QWidget *page)
{
    const reports::ListReportKindInfo &info = reports::ListReportInfo(m_kind);
    auto *layout = new QVBoxLayout(page);

    auto *templates = new QGroupBox(u"&Report Templates"_s, page);
    auto *templateRow = new QHBoxLayout(templates);
    auto *nameLabel = new QLabel(u"Name"_s, templates);
    m_name = new QComboBox(templates);
    m_name->setObjectName(u"name"_s);
    m_name->setMinimumContentsLength(24);
    nameLabel->setBuddy(m_name);
    templateRow->addWidget(nameLabel);
    templateRow->addWidget(m_name, 1);
    const std::pair<const char *, const char *> templateButtons[]
        = { { "New", "Create a new untitled template" },
              { "Save", "Save current settings to current template" },
              { "Save As", "Save the current template to a different name" },
              { "Delete", "Delete the current template" } };
    for (const auto &[caption, hint] : templateButtons) {
        auto *b = new QPushButton(QString::fromLatin1(caption), templates);
        b->setObjectName(QString::fromLatin1(caption));
        b->setToolTip(QString::fromLatin1(hint));
        // Turning auto-default off keeps Enter going to the default "Print" button even when one
        // of these has focus.
        b->setAutoDefault(false);
        templateRow->addWidget(b);
    }
    connect(button(u"New"_s), &QPushButton::clicked, this, &TListReportForm::newTemplate);
    connect(button(u"Save"_s), &QPushButton::clicked, this, &TListReportForm::saveTemplate);
    connect(button(u"Save As"_s), &QPushButton::clicked, this, [this] { saveTemplateAs(); });
    connect(button(u"Delete"_s), &QPushButton::clicked, this, &TListReportForm::deleteTemplate);
    // Only changes made by the user load a template; code that sets the combo raises m_loading
    // first.
    connect(m_name, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_loading)
            loadTemplate(index);
    });
    layout->addWidget(templates);

    auto *grid = new QGridLayout;
    auto *titleLabel = new QLabel(u"Report &Title"_s, page);
    m_title = new QLineEdit(page);
    m_title->setObjectName(u"title"_s);
    titleLabel->setBuddy(m_title);
    grid->addWidget(titleLabel, 0, 0);
    grid->addWidget(m_title, 0, 1, 1, 3);

    auto *orientation = new QGroupBox(u"&Orientation"_s, page);
    orientation->setObjectName(u"orientation"_s);
    auto *orientationColumn = new QVBoxLayout(orientation);
    auto *orientationGroup = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        // Button ids 0 and 1 match the template's orientation values 0 (portrait) and 1
        // (landscape).
        m_orientation[size_t(i)] = new QRadioButton(i == 0 ? u"Portrait"_s : u"Landscape"_s, orientation);
        orientationGroup->addButton(m_orientation[size_t(i)], i);
        orientationColumn->addWidget(m_orientation[size_t(i)]);
    }
    m_orientation[0]->setChecked(true);
    grid->addWidget(orientation, 1, 0, 2, 2);

    auto *sortLabel = new QLabel(u"&Sort Order"_s, page);
    m_sort = new QComboBox(page);
    m_sort->setObjectName(u"sortOrder"_s);
    m_sort->addItems(info.sortCaptions);
    // Shows every sort entry without scrolling.
    m_sort->setMaxVisibleItems(int(info.sortCaptions.size()));
    sortLabel->setBuddy(m_sort);
    grid->addWidget(sortLabel, 1, 2, Qt::AlignBottom);
    grid->addWidget(m_sort, 2, 2, Qt::AlignTop);
    auto *pageSetup = new QPushButton(u"Page Setup"_s, page);
    pageSetup->setObjectName(u"Page Setup"_s);
    pageSetup->setAutoDefault(false);
    grid->addWidget(pageSetup, 2, 3, Qt::AlignTop | Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    connect(pageSetup, &QPushButton::clicked, this, [this] {
        // The page setup can change margins or paper, so the width warning is worked out again
        // afterwards.
        ShowPageSetup(reports::ListReportInfo(m_kind).pageSetupPage, this);
        updateWidthWarning();
    });
    // A change of orientation changes the usable width, so the warning is recomputed.
    connect(orientationGroup, &QButtonGroup::idToggled, this, [this] { updateWidthWarning(); });
    layout->addLayout(grid);

    auto *filters = new QGroupBox(u"&Filters"_s, page);
    auto *filterColumn = new QVBoxLayout(filters);
    m_filter = new TFilterEditor(filters);
    m_filter->setObjectName(u"filters"_s);
    if (m_table)
        SetupConditionBuilder(m_filter, *m_table);
    filterColumn->addWidget(m_filter);
    layout->addWidget(filters, 1);
}

void TListReportForm::buildFieldsPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    auto *lists = new QHBoxLayout;

    auto *allColumn = new QVBoxLayout;
    auto *allLabel = new QLabel(u"All Fields"_s, page);
    m_allFields = new QListWidget(page);
    m_allFields->setObjectName(u"allFields"_s);
    allLabel->setBuddy(m_allFields);
    allColumn->addWidget(allLabel);
    allColumn->addWidget(m_allFields, 1);
    lists->addLayout(allColumn, 2);

    auto *buttonColumn = new QVBoxLayout;
    buttonColumn->addStretch(1);
    // Each caption, ampersand included, is also the object name looked up with button().
    for (const char *caption : { "&Add", "&Remove", "Re&move All", "Move &Up", "Move &Down" }) {
        auto *b = new QPushButton(QString::fromLatin1(caption), page);
        b->setObjectName(QString::fromLatin1(caption));
        b->setAutoDefault(false);
        buttonColumn->addWidget(b);
        // A gap separates the add and remove buttons from the two move buttons.
        if (QString::fromLatin1(caption) == u"Re&move All"_s)
            buttonColumn->addSpacing(12);
    }
    buttonColumn->addStretch(1);
    lists->addLayout(buttonColumn);

    auto *reportColumn = new QVBoxLayout;
    auto *reportLabel = new QLabel(u"Report Fields"_s, page);
    m_reportFields = new QTableWidget(0, 2, page);
    m_reportFields->setObjectName(u"reportFields"_s);
    m_reportFields->setHorizontalHeaderLabels({ u"Field Name"_s, u"Width (Inches)"_s });
    m_reportFields->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_reportFields->setSelectionMode(QAbstractItemView::SingleSelection);
    m_reportFields->verticalHeader()->hide();
    m_reportFields->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_reportFields->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Only the width column gets the restricted editor; the name cells are made read-only in
    // appendField.
    m_reportFields->setItemDelegateForColumn(1, new WidthDelegate(m_reportFields));
    // Any trigger, typing included, starts editing a width cell.
    m_reportFields->setEditTriggers(QAbstractItemView::AllEditTriggers);
    reportLabel->setBuddy(m_reportFields);
    reportColumn->addWidget(reportLabel);
    reportColumn->addWidget(m_reportFields, 1);
    lists->addLayout(reportColumn, 3);
    layout->addLayout(lists, 1);

    connect(button(u"&Add"_s), &QPushButton::clicked, this, &TListReportForm::addField);
    connect(button(u"&Remove"_s), &QPushButton::clicked, this, &TListReportForm::removeField);
    connect(button(u"Re&move All"_s), &QPushButton::clicked, this, &TListReportForm::removeAllFields);
    connect(button(u"Move &Up"_s), &QPushButton::clicked, this, [this] { moveField(-1); });
    connect(button(u"Move &Down"_s), &QPushButton::clicked, this, [this] { moveField(1); });
    // A double-click makes the item current first, so addField takes that item.
    connect(m_allFields, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        m_allFields->setCurrentItem(item);
        addField();
    });
    connect(m_allFields, &QListWidget::currentRowChanged, this, &TListReportForm::updateButtons);
    connect(m_reportFields, &QTableWidget::currentCellChanged, this, &TListReportForm::updateButtons);
    // The warning follows width edits and any rows added or removed.
    connect(m_reportFields, &QTableWidget::itemChanged, this, &TListReportForm::updateWidthWarning);
    connect(m_reportFields->model(), &QAbstractItemModel::rowsInserted, this,
        &TListReportForm::updateWidthWarning);
    connect(m_reportFields->model(), &QAbstractItemModel::rowsRemoved, this,
        &TListReportForm::updateWidthWarning);

    // The By Team group exists only for team reports; for songs m_team and m_teamFilter stay null.
    if (m_kind != ListReportKind::Team)
        return;
    auto *byTeam = new QGroupBox(u"By &Team"_s, page);
    auto *teamRow = new QHBoxLayout(byTeam);
    auto *teamGroup = new QButtonGroup(this);
    const char *choices[] = { "No Team Filter", "Person in Team", "Person not in Team" };
    // Button ids 0, 1 and 2 match the template's teamFilter values.
    for (int i = 0; i < 3; ++i) {
        m_teamFilter[size_t(i)] = new QRadioButton(QString::fromLatin1(choices[i]), byTeam);
        teamGroup->addButton(m_teamFilter[size_t(i)], i);
        teamRow->addWidget(m_teamFilter[size_t(i)]);
    }
    m_teamFilter[0]->setChecked(true);
    teamRow->addSpacing(12);
    auto *teamLabel = new QLabel(u"Team &Name"_s, byTeam);
    m_team = new QComboBox(byTeam);
    m_team->setObjectName(u"teamName"_s);
    m_team->setMinimumContentsLength(16);
    teamLabel->setBuddy(m_team);
    teamRow->addWidget(teamLabel);
    teamRow->addWidget(m_team, 1);
    layout->addWidget(byTeam);
}

void TListReportForm::fillAllFields()
{
    m_allFields->clear();
    if (!m_table)
        return;
    std::vector<std::pair<QString, QString>> fields;
    // Hidden fields and Blob fields are left out of the list.
    for (int i = 0; i < m_table->fieldCount(); ++i) {
        const engine::Field *f = m_table->field(i);
        if (f->visible() && f->type() != engine::ColumnType::Blob)
            fields.emplace_back(f->displayLabel(), f->name());
    }
    // Sorted by label, ignoring case; std::sort is not stable, so labels that differ only in case
    // may come in either order.
    std::sort(fields.begin(), fields.end(),
        [](const auto &a, const auto &b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    for (const auto &[label, name] : fields) {
        auto *item = new QListWidgetItem(label, m_allFields);
        item->setData(kColumnRole, name);
    }
}

void TListReportForm::fillTeams()
{
    // Nothing to do for song reports, which have no team combo, or when the teams table did not
    // open.
    if (!m_team || !m_teams)
        return;
    m_team->clear();
    // The walk stops at the end of the table or at the first move that fails.
    for (Status walk = m_teams->first(); walk.ok() && !m_teams->eof(); walk = m_teams->next())
        m_team->addItem(m_teams->value(u"TEAMNAME"_s).toString(), m_teams->value(u"TEAMID"_s).toLongLong());
    // No team is selected until a template names one.
    m_team->setCurrentIndex(-1);
}

void TListReportForm::readTemplates()
{
    const Settings::ListReport &page
        = m_kind == ListReportKind::Songs ? settings().songReports : settings().teamReports;
    IniFile ini;
    // A failed load is logged and reading goes on with whatever the ini object holds.
    if (Status s = ini.load(appGlobals().settingsPath); !s.ok())
        LogError(u"Reading the report templates"_s, s.message());
    const reports::ListReportTemplates stored
        = reports::ReadListReportTemplates(ini, m_kind, page.margins.orientation);
    // The default report settings are read from the same file into settings().defaultReport.
    ReadDefaultReport(ini, settings().defaultReport);
    m_templates = stored.templates;
    // Kept for WriteListReportTemplates when the templates are written back.
    m_countAtReading = stored.countAtReading;
    // Without m_loading, the first addItem would make index 0 current and load that template
    // during the fill.
    m_loading = true;
    m_name->clear();
    for (const reports::TListReport &t : std::as_const(m_templates))
        m_name->addItem(t.name);
    m_loading = false;
    int last = stored.lastTemplate;
    // When no last template is stored but templates exist, the first one is selected.
    if (last == -1 && !m_templates.isEmpty())
        last = 0;
    // Set before selecting, so the sort order still shows its first entry when no template loads.
    m_sort->setCurrentIndex(0);
    selectTemplate(last);
    // A template without a sort order of its own shows the first entry.
    if (m_sort->currentIndex() < 0)
        m_sort->setCurrentIndex(0);
}

void TListReportForm::selectTemplate(int position)
{
    // The combo is set silently and the template loaded explicitly, so it loads exactly once, even
    // when the index did not change and the combo emits nothing.
    m_loading = true;
    m_name->setCurrentIndex(position);
    m_loading = false;
    loadTemplate(currentTemplate());
}

void TListReportForm::loadTemplate(int position)
{
    // An invalid position leaves the controls as they are and only updates the buttons.
    if (position < 0 || position >= m_templates.size()) {
        updateButtons();
        return;
    }
    const reports::TListReport &t = m_templates.at(position);
    m_title->setText(t.title);
    // Any orientation value other than 1 shows portrait.
    m_orientation[t.orientation == 1 ? 1 : 0]->setChecked(true);
    m_reportFields->setRowCount(0);
    for (int i = 0; i < t.fieldNames.size(); ++i) {
        // A stored field the table does not have keeps its raw name as caption; widths.value(i)
        // gives an empty width when fewer widths than names are stored.
        const engine::Field *f = m_table ? m_table->fieldByName(t.fieldNames.at(i)) : nullptr;
        appendField(f ? f->displayLabel() : t.fieldNames.at(i), t.fieldNames.at(i), t.widths.value(i));
    }
    // Cleared first, so a position with no stored filter does not keep the previous template's
    // condition.
    m_filter->setCondition(FilterCondition());
    LoadFilterIntoBuilder(filterName(position), m_filter);
    // A stored condition this table cannot take (written for other columns)
    // leaves the editor empty.
    if (auto usable = m_filter->condition().toExpression(m_filter->fields()); !usable) {
        LogError(u"Loading the filter %1"_s.arg(filterName(position)), usable.message());
        m_filter->setCondition(FilterCondition());
    }
    // The stored sort text is mapped back to a combo index.
    m_sort->setCurrentIndex(reports::ListReportSortEntry(m_kind, t.sortOrder));
    if (m_kind == ListReportKind::Team) {
        // An out-of-range teamFilter is clamped into 0..2 before indexing the three buttons.
        m_teamFilter[size_t(std::clamp(t.teamFilter, 0, 2))]->setChecked(true);
        // A teamId of 0, or one the combo does not hold (findData gives -1), leaves no team
        // selected.
        m_team->setCurrentIndex(t.teamId != 0 ? m_team->findData(qlonglong(t.teamId)) : -1);
    }
    updateButtons();
    updateWidthWarning();
}

void TListReportForm::appendField(const QString &caption, const QString &name, const QString &width)
{
    const int row = m_reportFields->rowCount();
    m_reportFields->insertRow(row);
    auto *nameItem = new QTableWidgetItem(caption);
    nameItem->setData(kColumnRole, name);
    // Only the width cell can be edited; the name cell holds the field name under kColumnRole.
    nameItem->setFlags(nameItem->flags() & ~Qt::ItemIsEditable);
    m_reportFields->setItem(row, 0, nameItem);
    m_reportFields->setItem(row, 1, new QTableWidgetItem(width));
    // rowsInserted fired before the two items were set, so the warning is worked out again with
    // the full row.
    updateWidthWarning();
}

void TListReportForm::updateButtons()
{
    const int position = currentTemplate();
    const bool selected = position >= 0;
    // New is off while the untitled name is shown, and Save stays off for it, so an untitled
    // template can only be kept through Save As.
    const bool untitled = m_name->currentText() == reports::UntitledTemplateName();
    button(u"New"_s)->setEnabled(!untitled);
    button(u"Save"_s)->setEnabled(selected && !untitled);
    button(u"Save As"_s)->setEnabled(selected);
    button(u"Delete"_s)->setEnabled(selected);
    m_title->setEnabled(selected);
    // The radio buttons' parent is the Orientation group, so both are enabled or disabled
    // together.
    m_orientation[0]->parentWidget()->setEnabled(selected);

    const int row = m_reportFields->currentRow();
    const int rows = m_reportFields->rowCount();
    button(u"&Add"_s)->setEnabled(m_allFields->currentRow() >= 0);
    button(u"&Remove"_s)->setEnabled(row >= 0 && row < rows);
    button(u"Re&move All"_s)->setEnabled(rows > 0);
    // Example with 3 rows: row 0 enables only Down, row 2 only Up, row 1 both.
    button(u"Move &Up"_s)->setEnabled(row > 0 && row < rows);
    button(u"Move &Down"_s)->setEnabled(row >= 0 && row < rows - 1);
}

void TListReportForm::takeLayoutFromControls(reports::TListReport &t) const
{
    t.title = m_title->text();
    t.orientation = m_orientation[1]->isChecked() ? 1 : 0;
    t.fieldNames.clear();
    t.widths.clear();
    for (int row = 0; row < m_reportFields->rowCount(); ++row) {
        const QTableWidgetItem *name = m_reportFields->item(row, 0);
        const QTableWidgetItem *width = m_reportFields->item(row, 1);
        // Missing cells become empty strings, so fieldNames and widths keep the same length.
        t.fieldNames.append(name ? name->data(kColumnRole).toString() : QString());
        t.widths.append(width ? width->text() : QString());
    }
}

void TListReportForm::updateWidthWarning()
{
    // Does nothing while the warning label does not exist yet.
    if (!m_widthWarning)
        return;
    // A scratch template built from the controls, so unsaved edits are measured rather than the
    // stored template.
    reports::TListReport shown;
    takeLayoutFromControls(shown);
    const Settings::ListReport &page
        = m_kind == ListReportKind::Songs ? settings().songReports : settings().teamReports;
    // An empty text means the fields fit, and the label is hidden.
    const QString warning = reports::ListReportWidthWarning(shown, page, ReportPaperSize());
    m_widthWarning->setText(warning);
    m_widthWarning->setVisible(!warning.isEmpty());
}

void TListReportForm::newTemplate()
{
    reports::TListReport t;
    t.name = reports::UntitledTemplateName();
    // Appended to m_templates and the combo alike, keeping their positions matched.
    m_templates.append(t);
    m_loading = true;
    m_name->addItem(t.name);
    m_loading = false;
    // Selecting it loads the blank template: empty title and no report fields.
    selectTemplate(int(m_templates.size()) - 1);
    // The position may still hold the filter of a template deleted before.
    m_filter->setCondition(FilterCondition());
    m_sort->setCurrentIndex(0);
    updateButtons();
}

void TListReportForm::saveTemplate()
{
    const int position = currentTemplate();
    if (position < 0)
        return;
    // A reference into m_templates; the name is kept, everything else is taken from the controls.
    reports::TListReport &t = m_templates[position];
    takeLayoutFromControls(t);
    // A failed filter save is shown to the user, but the rest of the template is still updated.
    if (Status s = SaveBuilderFilter(filterName(position), m_filter); !s.ok())
        showError(s.message());
    // An empty sort text is stored when no sort entry is selected.
    t.sortOrder = m_sort->currentIndex() >= 0 ? m_sort->currentText() : QString();
    if (m_kind == ListReportKind::Team) {
        // Checked buttons map to 1 or 2; otherwise 0, no team filter.
        t.teamFilter = m_teamFilter[1]->isChecked() ? 1 : m_teamFilter[2]->isChecked() ? 2 : 0;
        // 0 means no team; the combo's 64-bit id is narrowed to qint32.
        t.teamId = m_team->currentIndex() >= 0 ? qint32(m_team->currentData().toLongLong()) : 0;
    }
}

bool TListReportForm::saveTemplateAs()
{
    const int position = currentTemplate();
    if (position < 0)
        return false;
    bool ok = false;
    // ok is false when the user cancels the dialog.
    const QString name = QInputDialog::getText(
        this, u"Report Name"_s, u"New Report Name"_s, QLineEdit::Normal, QString(), &ok);
    // A template without a name could not be told from no template at all.
    if (!ok || name.trimmed().isEmpty())
        return false;
    // The current settings are saved into the selected template, which is then renamed in place;
    // m_templates gets no new entry.
    saveTemplate();
    m_templates[position].name = name;
    m_loading = true;
    m_name->setItemText(position, name);
    m_loading = false;
    updateButtons();
    return true;
}

void TListReportForm::deleteTemplate()
{
    const int position = currentTemplate();
    if (position < 0)
        return;
    // The count before removal lets MoveListReportFiltersUp shift the filters stored for the later
    // positions down by one, since filters are named by position.
    const int count = int(m_templates.size());
    m_templates.removeAt(position);
    if (Status s = reports::MoveListReportFiltersUp(m_kind, position, count); !s.ok())
        LogError(u"Moving the filters of the report templates"_s, s.message());
    m_loading = true;
    m_name->removeItem(position);
    m_loading = false;
    // After a delete the first remaining template is selected; with none left the combo shows
    // nothing, the filter is cleared and updateButtons disables the template controls.
    if (!m_templates.isEmpty()) {
        selectTemplate(0);
        return;
    }
    m_loading = true;
    m_name->setCurrentIndex(-1);
    m_loading = false;
    m_filter->setCondition(FilterCondition());
    updateButtons();
}

void TListReportForm::addField()
{
    const QListWidgetItem *item = m_allFields->currentItem();
    if (!item)
        return;
    // A new field starts with a width of one inch, written with the locale's separator.
    appendField(item->text(), item->data(kColumnRole).toString(), newFieldWidth());
    updateButtons();
}

void TListReportForm::removeField()
{
    const int row = m_reportFields->currentRow();
    if (row < 0)
        return;
    // Removing the row fires rowsRemoved, which updates the width warning.
    m_reportFields->removeRow(row);
    updateButtons();
}

void TListReportForm::removeAllFields()
{
    m_reportFields->setRowCount(0);
    updateButtons();
}

void TListReportForm::moveField(int step)
{
    const int row = m_reportFields->currentRow();
    const int target = row + step;
    // A move past either end does nothing; e.g. with 3 rows, step +1 from row 2 gives target 3 and
    // returns.
    if (row < 0 || target < 0 || target >= m_reportFields->rowCount())
        return;
    for (int column = 0; column < 2; ++column) {
        // Both cells of the two rows are taken out and put back swapped, so a field's name and
        // width move together.
        QTableWidgetItem *a = m_reportFields->takeItem(row, column);
        QTableWidgetItem *b = m_reportFields->takeItem(target, column);
        m_reportFields->setItem(row, column, b);
        m_reportFields->setItem(target, column, a);
    }
    // The current cell follows the moved field, keeping the current column, or column 0 when there
    // is none.
    m_reportFields->setCurrentCell(
        target, m_reportFields->currentColumn() < 0 ? 0 : m_reportFields->currentColumn());
    updateButtons();
}

bool TListReportForm::print()
{
    // Checks run in order: fields chosen, a named template, the template saved, a table open, a
    // filter that converts and applies; the first failure shows a message and returns false.
    if (m_reportFields->rowCount() == 0) {
        showError(u"No fields have been selected to print"_s);
        return false;
    }
    const int position = currentTemplate();
    if (position < 0 || m_templates.at(position).name.isEmpty()) {
        showError(
            u"A report template has not been defined.\r\nClick the New button on the Setup page to create "
            "a template."_s);
        return false;
    }
    // An untitled template must first get a name through Save As; cancelling that dialog cancels
    // the print.
    if (m_templates.at(position).name == reports::UntitledTemplateName()) {
        if (!saveTemplateAs())
            return false;
    } else {
        saveTemplate();
    }
    if (!m_table) {
        showError(u"No dataset is open."_s);
        return false;
    }
    auto expression = m_filter->condition().toExpression(m_filter->fields());
    if (!expression) {
        showError(expression.message());
        return false;
    }
    // The filter stays set on the table after the report.
    if (Status s = m_table->setFilter(*expression); !s.ok()) {
        showError(s.message());
        return false;
    }
    const reports::TListReport &t = m_templates.at(position);
    // The church name heads the report; the caption falls back to the window title when the
    // template has no title.
    m_report->HeaderLine1 = settings().general.churchName;
    m_report->ReportCaption = t.title.isEmpty() ? windowTitle() : t.title;
    // RunReport gets its layout from TListReportRun, which calls createLayout below.
    return m_report->RunReport();
}

std::unique_ptr<reports::ReportLayout> TListReportForm::createLayout()
{
    // No layout without a table or a selected template.
    const int position = currentTemplate();
    if (!m_table || position < 0)
        return nullptr;
    const reports::TListReport &t = m_templates.at(position);
    // The rows come from the table as filtered by print().
    auto rows = reports::ReadListReportRows(*m_table, m_kind, t);
    if (!rows) {
        showError(rows.message());
        return nullptr;
    }
    const Settings::ListReport &page
        = m_kind == ListReportKind::Songs ? settings().songReports : settings().teamReports;
    return std::make_unique<reports::ListReportLayout>(
        settings().defaultReport, page, settings().general.churchName, t, std::move(*rows));
}

Status TListReportForm::writeTemplates()
{
    // A file that cannot be read is left alone rather than rewritten from
    // nothing.
    KL_TRY(UpdateIniFile(appGlobals().settingsPath, [this](IniFile &ini) {
        // All templates are written with the current position and the count seen at reading.
        reports::WriteListReportTemplates(ini, m_kind, m_templates, currentTemplate(), m_countAtReading);
        WriteDefaultReport(ini, settings().defaultReport);
        return Status();
    }));
    // The count now matches what the file holds, for any later write.
    m_countAtReading = int(m_templates.size());
    return {};
}

void TListReportForm::done(int result)
{
    // Runs for every close, Close and Escape included, so the templates are always written; a
    // failure is shown but the dialog still closes.
    if (Status s = writeTemplates(); !s.ok())
        showError(s.message());
    QDialog::done(result);
}

TSongReportForm::TSongReportForm(QWidget *parent)
    : TListReportForm(ListReportKind::Songs, parent)
{
}

TTeamReportForm::TTeamReportForm(QWidget *parent)
    : TListReportForm(ListReportKind::Team, parent)
{
}
