/*
 * Report windows built on the shared report forms. The CCLI form queries its rows from the
 * connected database over the date range in the settings. The grid form turns a table view's
 * visible columns and its rows into a print source that reads cells when they are printed. The
 * usage dialog runs the usage calculation over two dates with a progress bar. openDatabase is
 * shared by the CCLI and usage code and yields null when no database is connected.
 */
#include "ui/reports/reportwindows.h"

#include "core/reports/cclireport.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "ui/framework/datebox.h"
#include "ui/shell/helpwindow.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Null when there is no database module or it is not connected. Callers then stop without a
// message: the CCLI form returns no layout, and the usage dialog rejects.
engine::Database *openDatabase()
{
    TdmDatabase *dm = TdmDatabase::instance();
    return dm && dm->IsConnected() ? dm->connection() : nullptr;
}

constexpr int kCCLIPageSetupPage = 6;

} // namespace

TCCLIReportForm::TCCLIReportForm(QWidget *parentWindow)
    : TKLReportForm(parentWindow, kCCLIPageSetupPage)
{
    ReportCaption = QStringLiteral("CCLI Report");
}

// Returns null both when no database is open and, after a warning, when the row query fails; only
// a successful query yields a layout.
std::unique_ptr<reports::ReportLayout> TCCLIReportForm::createLayout()
{
    engine::Database *db = openDatabase();
    if (!db)
        return nullptr;
    const Settings::CCLIReport &setup = settings().ccliReport;
    auto rows = reports::CCLIReportRows(*db, setup.beginDate, setup.endDate);
    if (!rows) {
        QMessageBox::warning(parentWindow(), ReportCaption, rows.message());
        return nullptr;
    }
    auto layout
        = std::make_unique<reports::CCLIReportLayout>(settings().defaultReport, setup, std::move(*rows));
    layout->reportCaption = ReportCaption;
    return layout;
}

TGridPrintForm::TGridPrintForm(
    QWidget *parentWindow, QTableView *grid, const QString &title1, const QString &title2)
    : TVFReportForm(parentWindow)
    , m_grid(grid)
    , m_title1(title1)
    , m_title2(title2)
{
    ReportCaption = title1;
}

// Without a grid or model the source holds only the two titles and no columns.
reports::GridPrintSource TGridPrintForm::source() const
{
    reports::GridPrintSource source;
    source.title1 = m_title1;
    source.title2 = m_title2;
    if (!m_grid || !m_grid->model())
        return source;
    QAbstractItemModel *model = m_grid->model();
    // The rows a grid reading on demand has not fetched yet belong in the print.
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    const QHeaderView *header = m_grid->horizontalHeader();
    const double dpi = m_grid->logicalDpiX();
    std::vector<int> columns;
    // Walking visual positions and mapping them to logical columns makes the print follow columns
    // the user has moved, and hidden columns are skipped. The width is in inches: a 192-pixel
    // column at 96 dpi prints 2.0 inches wide.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical))
            continue;
        columns.push_back(logical);
        reports::GridPrintColumn column;
        column.caption = model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        column.width = header->sectionSize(logical) / dpi;
        const int align = model->headerData(logical, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
        // Right alignment takes precedence over center, so AlignRight|AlignVCenter prints
        // right-justified, and a column with no horizontal flag prints left-justified.
        column.justify = (align & Qt::AlignRight) ? reports::Justify::Right
            : (align & Qt::AlignHCenter)          ? reports::Justify::Center
                                                  : reports::Justify::Left;
        source.columns.push_back(column);
    }
    source.rowCount = model->rowCount();
    QPointer<QAbstractItemModel> guarded(model);
    // Rows are read when printed, through the captured logical columns; if the model has been
    // destroyed by then, each row comes back empty. Edit-role values are used, and QDate values
    // are flagged as dates.
    source.row = [guarded, columns](int row) {
        QStringList cells;
        if (!guarded)
            return cells;
        for (const int column : columns) {
            const QVariant value = guarded->data(guarded->index(row, column), Qt::EditRole);
            cells << reports::GridPrintValue(value, value.typeId() == QMetaType::QDate);
        }
        return cells;
    };
    return source;
}

std::unique_ptr<reports::ReportLayout> TGridPrintForm::createLayout()
{
    return std::make_unique<reports::GridPrintLayout>(settings().defaultReport, source());
}

TUsageForm::TUsageForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TUsageForm"));
    setWindowTitle(QStringLiteral("Calculate Usage"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_start = new TDateBox(this);
    m_start->setObjectName(QStringLiteral("startDate"));
    m_end = new TDateBox(this);
    m_end->setObjectName(QStringLiteral("endDate"));
    form->addRow(QStringLiteral("Start Date"), m_start);
    form->addRow(QStringLiteral("End Date"), m_end);
    layout->addLayout(form);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TUsageForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TUsageForm::reject);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(HelpTopic::CalculateUsage, this); });

    // The period defaults to the last 365 days, ending today.
    const QDate today = QDate::currentDate();
    m_start->setDate(today.addDays(-365));
    m_end->setDate(today);
}

// Missing dates warn and leave the dialog open, while a missing database closes it as cancelled. A
// failed calculation warns and keeps the dialog open for another try.
void TUsageForm::accept()
{
    const QDate start = m_start->date();
    const QDate end = m_end->date();
    if (!start.isValid() || !end.isValid()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Enter a start date and an end date."));
        return;
    }
    engine::Database *db = openDatabase();
    if (!db)
        return reject();
    // The dialog is disabled and the progress callback excludes user input while it processes
    // events, so the bar repaints but nothing can be clicked during the run.
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto result = reports::CalculateUsage(*db, start, end, [this](int percent) {
        m_progress->setValue(percent);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    if (!result) {
        QMessageBox::warning(this, windowTitle(), result.message());
        return;
    }
    QDialog::accept();
}
