#pragma once

#include "core/reports/reportwriters.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// Where and how one run of a report goes.
struct ReportRunOptions
{
    enum class Destination : int { Printer = 0, Preview = 1, File = 2 };
    Destination destination = Destination::Preview;
    QString outputFile;
    reports::ExportFormat format = reports::ExportFormat::Pdf;
    bool emailAfterPrint = false;
    int copies = 1;
    bool collate = false;
    bool duplex = false;
    // Page range (printing from the preview).
    int firstPage = 1;
    int lastPage = 9999;
    QString selection; // "1-3,5"; empty = the range above
};

// The "Output Options" dialog. In destination mode it asks where a report
// goes (printer, preview or a file in one of the export formats); in page
// range mode, opened from the preview's Print, which pages to print.
class TVFSetupForm : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { Destination, PageRange };

    TVFSetupForm(const QString &caption, Mode mode, ReportRunOptions &options, int pageCount = 0,
        QWidget *parent = nullptr);

    QRadioButton *printerButton() const { return m_printer; }
    QRadioButton *previewButton() const { return m_preview; }
    QRadioButton *fileButton() const { return m_file; }
    QLineEdit *fileNameEdit() const { return m_fileName; }
    QComboBox *formatBox() const { return m_format; }
    QCheckBox *emailBox() const { return m_email; }
    QLineEdit *copiesEdit() const { return m_copies; }
    QLineEdit *fromEdit() const { return m_from; }
    QLineEdit *toEdit() const { return m_to; }
    QLineEdit *selectionEdit() const { return m_selectionText; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *setupButton() const { return m_setup; }

    void accept() override;
    void done(int result) override;

    // Opens the e-mail window with a written file attached; while no
    // e-mail window is installed, "Email file after printing" stays off.
    static std::function<void(const QString &file, QWidget *parent)> &emailWindow();

protected:
    // Where the report-level form adds its "Page Setup" button.
    QHBoxLayout *buttonRow() const { return m_buttons; }

private:
    void updateDestination();
    void updateRange();
    void browse();
    void printerSetup();

    Mode m_mode;
    ReportRunOptions &m_options;
    QLabel *m_selectedPrinter = nullptr;
    QGroupBox *m_destinationGroup = nullptr;
    QRadioButton *m_printer = nullptr;
    QRadioButton *m_preview = nullptr;
    QRadioButton *m_file = nullptr;
    QLineEdit *m_fileName = nullptr;
    QToolButton *m_browse = nullptr;
    QComboBox *m_format = nullptr;
    QCheckBox *m_email = nullptr;
    QGroupBox *m_rangeGroup = nullptr;
    QRadioButton *m_all = nullptr;
    QRadioButton *m_selection = nullptr;
    QRadioButton *m_pages = nullptr;
    QLineEdit *m_selectionText = nullptr;
    QLineEdit *m_from = nullptr;
    QLineEdit *m_to = nullptr;
    QLabel *m_toLabel = nullptr;
    QLabel *m_fromLabel = nullptr;
    QLineEdit *m_copies = nullptr;
    QCheckBox *m_collate = nullptr;
    QCheckBox *m_duplex = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_setup = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    bool m_printersInstalled = false;
};

// The output dialog of the program's reports: also "Page Setup", which
// opens the page settings of this report's kind.
class TKLSetupForm : public TVFSetupForm
{
    Q_OBJECT

public:
    // pageSetup opens the page settings; without it the button stays off.
    TKLSetupForm(const QString &caption, Mode mode, ReportRunOptions &options, int pageCount,
        std::function<void(QWidget *)> pageSetup, QWidget *parent = nullptr);

    QPushButton *pageSetupButton() const { return m_pageSetup; }

private:
    QPushButton *m_pageSetup = nullptr;
};
