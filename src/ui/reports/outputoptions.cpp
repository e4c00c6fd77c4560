/*
 * Builds the output options dialog, which edits a caller's ReportRunOptions in place. In
 * Destination mode it chooses printer, preview or an export file; in PageRange mode it chooses all
 * pages, a typed selection or a from/to range. The constructor fills the controls from the
 * options, hides the group the mode does not use, and connects the radio buttons to
 * updateDestination or updateRange, which enable only the controls that apply. accept writes the
 * choices back only on OK, while done writes the e-mail choice on every close. TKLSetupForm adds a
 * Page Setup button that calls a supplied callback.
 */
#include "ui/reports/outputoptions.h"

#include "ui/reports/reportprinter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The validator only lets the box hold text that fully matches the pattern: with "[0-9]*", "12" is
// kept and "1a" is refused. parent owns the validator.
QValidator *keyFilter(const char *pattern, QObject *parent)
{
    return new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), parent);
}

// A whole number typed into a box, or fallback.
int wholeNumber(const QLineEdit *edit, int fallback)
{
    // Spaces around the number are ignored; a blank or non-numeric box, such as "" or "x", gives
    // fallback.
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

// One function-local callback is shared by every dialog. It stays empty until assigned through
// this reference, and the dialogs test it with bool() to decide whether mailing is offered.
std::function<void(const QString &, QWidget *)> &TVFSetupForm::emailWindow()
{
    static std::function<void(const QString &, QWidget *)> window;
    return window;
}

// options is held by reference and must outlive the dialog. pageCount is only read in PageRange
// mode, where it prefills the range.
TVFSetupForm::TVFSetupForm(
    const QString &caption, Mode mode, ReportRunOptions &options, int pageCount, QWidget *parent)
    : QDialog(parent)
    , m_mode(mode)
    , m_options(options)
    , m_printersInstalled(PrintersInstalled())
{
    setObjectName(QStringLiteral("TVFSetupForm"));
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);

    auto *printerGroup = new QGroupBox(QStringLiteral("Selected Printer"), this);
    auto *printerLayout = new QHBoxLayout(printerGroup);
    // The caption shows the printer chosen when the dialog opens; printerSetup refreshes it.
    m_selectedPrinter = new QLabel(SelectedPrinterCaption(), printerGroup);
    m_selectedPrinter->setObjectName(QStringLiteral("selectedPrinter"));
    printerLayout->addWidget(m_selectedPrinter, 1);
    layout->addWidget(printerGroup);

    // Destination.
    m_destinationGroup = new QGroupBox(QStringLiteral("Report Destination"), this);
    auto *dest = new QGridLayout(m_destinationGroup);
    m_printer = new QRadioButton(QStringLiteral("&Printer"), m_destinationGroup);
    m_preview = new QRadioButton(QStringLiteral("Pre&view"), m_destinationGroup);
    m_file = new QRadioButton(QStringLiteral("&File"), m_destinationGroup);
    // The button group makes the three destinations mutually exclusive.
    auto *destinations = new QButtonGroup(this);
    for (QRadioButton *b : { m_printer, m_preview, m_file })
        destinations->addButton(b);
    m_fileName = new QLineEdit(m_destinationGroup);
    m_fileName->setObjectName(QStringLiteral("fileName"));
    m_fileName->setMinimumWidth(260);
    m_browse = new QToolButton(m_destinationGroup);
    m_browse->setText(QStringLiteral("..."));
    m_browse->setToolTip(QStringLiteral("Choose the file"));
    m_format = new QComboBox(m_destinationGroup);
    m_format->setObjectName(QStringLiteral("format"));
    // Each item carries its ExportFormat as int data, so the constructor can find it with findData
    // and accept can read it back.
    for (const reports::ExportFormatInfo &info : reports::ExportFormats())
        m_format->addItem(info.description, int(info.format));
    m_email = new QCheckBox(QStringLiteral("Email file after printing"), m_destinationGroup);
    dest->addWidget(m_printer, 0, 0);
    dest->addWidget(m_preview, 1, 0);
    dest->addWidget(m_file, 2, 0);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_fileName, 1);
    fileRow->addWidget(m_browse);
    dest->addLayout(fileRow, 2, 1);
    auto *formatLabel = new QLabel(QStringLiteral("Format:"), m_destinationGroup);
    formatLabel->setBuddy(m_format);
    dest->addWidget(formatLabel, 3, 0, Qt::AlignRight);
    dest->addWidget(m_format, 3, 1);
    dest->addWidget(m_email, 4, 1);
    layout->addWidget(m_destinationGroup);

    // Print range.
    m_rangeGroup = new QGroupBox(QStringLiteral("Print Range"), this);
    auto *range = new QGridLayout(m_rangeGroup);
    m_all = new QRadioButton(QStringLiteral("All"), m_rangeGroup);
    m_selection = new QRadioButton(QStringLiteral("Selection"), m_rangeGroup);
    m_pages = new QRadioButton(QStringLiteral("Pages"), m_rangeGroup);
    auto *ranges = new QButtonGroup(this);
    for (QRadioButton *b : { m_all, m_selection, m_pages })
        ranges->addButton(b);
    m_selectionText = new QLineEdit(m_rangeGroup);
    // The selection box accepts only digits, commas and dashes, as in "1-3,5".
    m_selectionText->setValidator(keyFilter("[0-9,-]*", this));
    m_from = new QLineEdit(m_rangeGroup);
    m_from->setValidator(keyFilter("[0-9]*", this));
    m_to = new QLineEdit(m_rangeGroup);
    m_to->setValidator(keyFilter("[0-9]*", this));
    m_fromLabel = new QLabel(QStringLiteral("From"), m_rangeGroup);
    m_toLabel = new QLabel(QStringLiteral("to"), m_rangeGroup);
    range->addWidget(m_all, 0, 0);
    range->addWidget(m_selection, 1, 0);
    range->addWidget(m_selectionText, 1, 1, 1, 4);
    range->addWidget(m_pages, 2, 0);
    range->addWidget(m_fromLabel, 2, 1);
    range->addWidget(m_from, 2, 2);
    range->addWidget(m_toLabel, 2, 3);
    range->addWidget(m_to, 2, 4);
    layout->addWidget(m_rangeGroup);

    // Options.
    auto *optionGroup = new QGroupBox(QStringLiteral("Options"), this);
    auto *optionLayout = new QHBoxLayout(optionGroup);
    auto *copiesLabel = new QLabel(QStringLiteral("&Copies"), optionGroup);
    m_copies = new QLineEdit(optionGroup);
    m_copies->setObjectName(QStringLiteral("copies"));
    m_copies->setValidator(keyFilter("[0-9]*", this));
    m_copies->setMaximumWidth(60);
    copiesLabel->setBuddy(m_copies);
    m_collate = new QCheckBox(QStringLiteral("C&ollate"), optionGroup);
    m_duplex = new QCheckBox(QStringLiteral("&Duplex"), optionGroup);
    optionLayout->addWidget(copiesLabel);
    optionLayout->addWidget(m_copies);
    optionLayout->addWidget(m_collate);
    optionLayout->addWidget(m_duplex);
    optionLayout->addStretch(1);
    layout->addWidget(optionGroup);

    m_buttons = new QHBoxLayout;
    m_ok = new QPushButton(QStringLiteral("   OK   "), this);
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_setup = new QPushButton(QStringLiteral("&Setup"), this);
    m_buttons->addStretch(1);
    m_buttons->addWidget(m_ok);
    m_buttons->addWidget(cancel);
    m_buttons->addWidget(m_setup);
    layout->addLayout(m_buttons);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_setup, &QPushButton::clicked, this, &TVFSetupForm::printerSetup);
    connect(m_browse, &QToolButton::clicked, this, &TVFSetupForm::browse);

    // Copies, collate and duplex are filled in both modes, because both show the Options group.
    m_copies->setText(QString::number(options.copies));
    m_collate->setChecked(options.collate);
    m_duplex->setChecked(options.duplex);
    if (mode == Mode::Destination) {
        m_rangeGroup->hide();
        // A stored format that is not listed (findData gives -1) falls back to the first format.
        const int index = m_format->findData(int(options.format));
        m_format->setCurrentIndex(index >= 0 ? index : 0);
        m_fileName->setText(options.outputFile);
        // The box is ticked only when the option is set and an e-mail callback exists; without a
        // callback it shows cleared.
        m_email->setChecked(options.emailAfterPrint && emailWindow());
        // Without a printer only the printer is out of reach: a file (and
        // mailing it) never needs one.
        m_printer->setEnabled(m_printersInstalled);
        // A saved Printer destination opens as Preview when no printer is installed, because the
        // printer button is then disabled.
        switch (options.destination) {
        case ReportRunOptions::Destination::Printer:
            (m_printersInstalled ? m_printer : m_preview)->setChecked(true);
            break;
        case ReportRunOptions::Destination::Preview:
            m_preview->setChecked(true);
            break;
        case ReportRunOptions::Destination::File:
            m_file->setChecked(true);
            break;
        }
        // The signals are connected after the initial check, so updateDestination below sets the
        // starting state once.
        for (QRadioButton *b : { m_printer, m_preview, m_file })
            connect(b, &QRadioButton::toggled, this, &TVFSetupForm::updateDestination);
        connect(m_fileName, &QLineEdit::textChanged, this, &TVFSetupForm::updateDestination);
        updateDestination();
    } else {
        m_destinationGroup->hide();
        m_all->setChecked(true);
        // The range starts as the whole document. For example, pageCount 12 gives From 1, To 12
        // and Selection "1-12".
        m_from->setText(QStringLiteral("1"));
        m_to->setText(QString::number(pageCount));
        m_selectionText->setText(QStringLiteral("1-") + QString::number(pageCount));
        for (QRadioButton *b : { m_all, m_selection, m_pages })
            connect(b, &QRadioButton::toggled, this, &TVFSetupForm::updateRange);
        updateRange();
    }
}

// File-only controls follow the File button, and OK stays disabled while File is chosen with a
// blank name. Copies, collate and duplex are editable only for the printer, and only when one is
// installed. accept skips disabled controls, so their option values stay unchanged.
void TVFSetupForm::updateDestination()
{
    const bool file = m_file->isChecked();
    const bool printer = m_printer->isChecked();
    m_fileName->setEnabled(file);
    m_browse->setEnabled(file);
    m_format->setEnabled(file);
    m_email->setEnabled(file && bool(emailWindow()));
    m_setup->setEnabled(m_printersInstalled && !file);
    m_ok->setEnabled(!file || !m_fileName->text().trimmed().isEmpty());
    for (QWidget *w : std::initializer_list<QWidget *> { m_copies, m_collate, m_duplex })
        w->setEnabled(m_printersInstalled && printer);
}

// Only the controls of the chosen range are visible and enabled. Copies, collate, duplex and Setup
// depend only on whether a printer is installed, not on the range choice.
void TVFSetupForm::updateRange()
{
    m_selectionText->setVisible(m_selection->isChecked());
    m_selectionText->setEnabled(m_selection->isChecked());
    for (QWidget *w : std::initializer_list<QWidget *> { m_from, m_to, m_fromLabel, m_toLabel }) {
        w->setVisible(m_pages->isChecked());
        w->setEnabled(m_pages->isChecked());
    }
    for (QWidget *w : std::initializer_list<QWidget *> { m_copies, m_collate, m_duplex })
        w->setEnabled(m_printersInstalled);
    m_setup->setEnabled(m_printersInstalled);
}

// The format box and the file dialog's filters are matched by their text. The current format
// preselects a filter, and a chosen filter whose text equals a format item selects that format.
void TVFSetupForm::browse()
{
    QFileDialog dialog(this, QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Overwrite confirmation stays on.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setNameFilters(reports::ExportDescriptions());
    dialog.selectNameFilter(m_format->currentText());
    if (!m_fileName->text().trimmed().isEmpty())
        dialog.selectFile(m_fileName->text().trimmed());
    // Cancelling, or returning no file, leaves the name and the format unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_fileName->setText(dialog.selectedFiles().first());
    const int index = m_format->findText(dialog.selectedNameFilter());
    if (index >= 0)
        m_format->setCurrentIndex(index);
}

// Edits the shared report printer. On OK the choice is kept with RememberReportPrinter, and the
// printer's copies, collate and duplex are copied into the boxes, so accept picks them up while
// those boxes are enabled.
void TVFSetupForm::printerSetup()
{
    QPrintDialog dialog(&ReportPrinter(), this);
    // The print dialog's own print-to-file choice is removed; file output goes through the File
    // destination here.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    if (dialog.exec() == QDialog::Accepted) {
        RememberReportPrinter();
        m_selectedPrinter->setText(SelectedPrinterCaption());
        m_copies->setText(QString::number(ReportPrinter().copyCount()));
        m_collate->setChecked(ReportPrinter().collateCopies());
        m_duplex->setChecked(ReportPrinter().duplex() != QPrinter::DuplexNone);
    }
}

// A blank file name returns without closing the dialog.
void TVFSetupForm::accept()
{
    if (m_mode == Mode::Destination) {
        if (m_printer->isChecked()) {
            m_options.destination = ReportRunOptions::Destination::Printer;
        } else if (m_file->isChecked()) {
            const QString name = m_fileName->text().trimmed();
            if (name.isEmpty())
                return;
            m_options.destination = ReportRunOptions::Destination::File;
            m_options.format = reports::ExportFormat(m_format->currentData().toInt());
            m_options.outputFile = name;
            // A name without a dot gets the format's extension, so "songs" becomes "songs." plus
            // that extension. A dot anywhere in the text, even in a folder name, keeps the name as
            // typed.
            if (!name.contains(QLatin1Char('.')))
                m_options.outputFile += QLatin1Char('.') + reports::FormatInfo(m_options.format).extension;
        } else {
            m_options.destination = ReportRunOptions::Destination::Preview;
        }
    } else {
        // The defaults 1 to 9999 with an empty selection mean the whole document, so choosing All
        // resets any earlier range.
        m_options.firstPage = 1;
        m_options.lastPage = 9999;
        m_options.selection.clear();
        if (m_selection->isChecked()) {
            m_options.selection = m_selectionText->text().trimmed();
        } else if (m_pages->isChecked()) {
            // A blank or unreadable From or To falls back to 1 or 9999.
            m_options.firstPage = wholeNumber(m_from, 1);
            m_options.lastPage = wholeNumber(m_to, 9999);
        }
    }
    if (m_copies->isEnabled())
        m_options.copies = std::max(1, wholeNumber(m_copies, m_options.copies));
    if (m_collate->isEnabled())
        m_options.collate = m_collate->isChecked();
    if (m_duplex->isEnabled())
        m_options.duplex = m_duplex->isChecked();
    QDialog::accept();
}

// This runs for OK and Cancel alike, so the e-mail choice is stored however the dialog closes. In
// PageRange mode the box is hidden and not read.
void TVFSetupForm::done(int result)
{
    if (m_mode == Mode::Destination)
        m_options.emailAfterPrint = m_email->isChecked();
    QDialog::done(result);
}

// The button goes after OK, Cancel and Setup in the base class's row. It stays disabled without a
// callback, and the lambda holds its own copy of pageSetup and tests it again before calling it.
TKLSetupForm::TKLSetupForm(const QString &caption, Mode mode, ReportRunOptions &options, int pageCount,
    std::function<void(QWidget *)> pageSetup, QWidget *parent)
    : TVFSetupForm(caption, mode, options, pageCount, parent)
{
    m_pageSetup = new QPushButton(QStringLiteral("&Page Setup"), this);
    m_pageSetup->setEnabled(bool(pageSetup));
    buttonRow()->addWidget(m_pageSetup);
    connect(m_pageSetup, &QPushButton::clicked, this, [this, pageSetup] {
        if (pageSetup)
            pageSetup(this);
    });
}
