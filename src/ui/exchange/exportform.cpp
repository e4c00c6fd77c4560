/*
 * Runs the Export Songs dialog: it opens its own songs table, offers comma-separated text plus
 * every writable song file format, and builds a song filter on that table. The format and the
 * one-file box decide, through targetIsFolder, whether the target is a file or a folder. That
 * choice sets the target label, the browse dialog's mode and the export's one-file flag.
 * exportSongs checks the target and the filter, then writes with ExportSongs for text or
 * ExportSongFiles for the other formats.
 */
#include "ui/exchange/exportform.h"

#include "ui/exchange/exchangefiles.h"
#include "ui/framework/filtereditor.h"
#include "ui/framework/vffilterdialog.h"
#include "ui/shell/helpwindow.h"

#include "core/exchange/songexport.h"
#include "core/exchange/songfileexport.h"
#include "core/shell/messages.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TExportForm::TExportForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TExportForm"));
    setWindowTitle(QStringLiteral("Export Songs"));

    if (TdmSongs *songs = dmSongs()) {
        auto table = songs->NewSongsTable();
        // When the table cannot be made the error is shown and m_songs stays empty, so the filter
        // editor gets no fields and exportSongs writes nothing.
        if (table)
            m_songs = std::move(*table);
        else
            showError(table.message());
    }

    m_format = new QComboBox;
    m_format->setObjectName(QStringLiteral("format"));
    // The item data is the format code: -1 for comma-separated text, otherwise the SongFileFormat
    // value, which the other methods read back with toInt.
    m_format->addItem(QStringLiteral("Comma-separated text"), -1);
    for (const SongFileFormatInfo &info : SongFileFormats())
        if (info.writable)
            m_format->addItem(info.label, static_cast<int>(info.format));
    auto *formatLabel = new QLabel(QStringLiteral("F&ormat"));
    formatLabel->setBuddy(m_format);
    m_oneFile = new QCheckBox(QStringLiteral("All songs in &one file"));
    m_oneFile->setObjectName(QStringLiteral("oneFile"));
    auto *formatRow = new QHBoxLayout;
    formatRow->addWidget(formatLabel);
    formatRow->addWidget(m_format, 1);
    formatRow->addWidget(m_oneFile);

    m_targetLabel = new QLabel(QStringLiteral("Export to &filename"));
    m_fileName = new QLineEdit;
    m_fileName->setObjectName(QStringLiteral("exportFile"));
    m_targetLabel->setBuddy(m_fileName);
    m_browse = new QToolButton;
    m_browse->setObjectName(QStringLiteral("browse"));
    m_browse->setText(QStringLiteral("..."));
    connect(m_browse, &QToolButton::clicked, this, &TExportForm::browseFile);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_fileName, 1);
    fileRow->addWidget(m_browse);

    auto *filterGroup = new QGroupBox(QStringLiteral("&Song Filter"));
    m_builder = new TFilterEditor;
    m_builder->setObjectName(QStringLiteral("songFilter"));
    if (m_songs)
        SetupConditionBuilder(m_builder, *m_songs);
    auto *filterLayout = new QVBoxLayout(filterGroup);
    filterLayout->addWidget(m_builder);

    auto *exportButton = new QPushButton(QStringLiteral("E&xport"));
    exportButton->setObjectName(QStringLiteral("export"));
    auto *close = new QPushButton(QStringLiteral("&Close"));
    close->setObjectName(QStringLiteral("close"));
    auto *help = new QPushButton(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("help"));
    // With auto-default off, Enter in the file box presses none of these buttons.
    exportButton->setAutoDefault(false);
    close->setAutoDefault(false);
    help->setAutoDefault(false);
    connect(exportButton, &QPushButton::clicked, this, [this] { exportSongs(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(HelpTopic::ExportSongs, this); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(exportButton);
    buttons->addWidget(close);
    buttons->addWidget(help);

    connect(m_format, &QComboBox::currentIndexChanged, this, &TExportForm::formatChanged);
    connect(m_oneFile, &QCheckBox::toggled, this, &TExportForm::formatChanged);
    // Called once by hand so that the label and the one-file box match the first format from the
    // start.
    formatChanged();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(formatRow);
    layout->addWidget(m_targetLabel);
    layout->addLayout(fileRow);
    layout->addWidget(filterGroup, 1);
    layout->addLayout(buttons);
    resize(600, 440);
}

TExportForm::~TExportForm() = default;

void TExportForm::formatChanged()
{
    const int format = m_format->currentData().toInt();
    // For other formats the box is hidden, and a tick left in it is ignored because targetIsFolder
    // also checks for ChordPro.
    m_oneFile->setVisible(format == static_cast<int>(SongFileFormat::ChordPro));
    m_targetLabel->setText(
        targetIsFolder() ? QStringLiteral("Export to &folder") : QStringLiteral("Export to &filename"));
}

bool TExportForm::targetIsFolder() const
{
    const int format = m_format->currentData().toInt();
    // For example, CSV (-1) is a file and ChordPro with one file ticked is a file, while ChordPro
    // unticked or any other song format is a folder.
    return format >= 0 && !(format == static_cast<int>(SongFileFormat::ChordPro) && m_oneFile->isChecked());
}

void TExportForm::browseFile()
{
    ExchangeFileRequest request;
    request.mode = ExchangeFileRequest::Mode::Save;
    request.title = QStringLiteral("Select Export File");
    request.fileName = m_fileName->text();
    request.filter = QStringLiteral("CSV files (*.csv)");
    request.defaultSuffix = QStringLiteral("csv");
    if (m_format->currentData().toInt() >= 0) {
        request.filter = QStringLiteral("ChordPro files (*.cho)");
        request.defaultSuffix = QStringLiteral("cho");
    }
    // A folder target drops the filter and the suffix chosen above.
    if (targetIsFolder()) {
        request.mode = ExchangeFileRequest::Mode::Folder;
        request.title = QStringLiteral("Select Export Folder");
        request.filter.clear();
        request.defaultSuffix.clear();
    }
    const QString chosen = chooseExchangeFile(this, request);
    // A cancelled dialog leaves the typed name as it was.
    if (!chosen.isEmpty())
        m_fileName->setText(chosen);
}

bool TExportForm::exportSongs()
{
    // A name of only whitespace counts as empty, and the message asks for a folder or a filename
    // to match the target.
    if (m_fileName->text().trimmed().isEmpty()) {
        showError(targetIsFolder() ? QStringLiteral("Please specify a folder")
                                   : QStringLiteral("Please specify a filename"));
        return false;
    }
    if (!m_songs)
        return false;
    // The built condition becomes an expression over the builder's fields; one that cannot be made
    // is reported and nothing is written.
    auto expression = m_builder->condition().toExpression(m_builder->fields());
    if (!expression) {
        showError(expression.message());
        return false;
    }
    // The wait cursor is restored before any message box appears, on success and on failure alike.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Status status;
    const int format = m_format->currentData().toInt();
    if (format < 0) {
        status = ExportSongs(*m_songs, m_fileName->text(), *expression).status();
    } else {
        status = ExportSongFiles(
            *m_songs, *expression, static_cast<SongFileFormat>(format), m_fileName->text(), !targetIsFolder())
                     .status();
    }
    QApplication::restoreOverrideCursor();
    if (!status.ok()) {
        showError(status.message());
        return false;
    }
    showInformation(QStringLiteral("Export completed"));
    return true;
}
