#pragma once

#include "core/reports/listreport.h"

#include <QDialog>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTabWidget;
class TFilterEditor;
class TKLReportForm;

namespace engine {
class Table;
}

// The list report windows: templates of a list of songs or team members
// (title, orientation, columns, filter, sort order), read from KL.INI when
// the window opens and written back when it closes, and printed through the
// report framework.
class TListReportForm : public QDialog
{
    Q_OBJECT

public:
    TListReportForm(reports::ListReportKind kind, QWidget *parent);
    ~TListReportForm() override;

    reports::ListReportKind kind() const { return m_kind; }
    const QList<reports::TListReport> &templates() const { return m_templates; }
    // The selected template's position; -1 none.
    int currentTemplate() const;
    // The report run by "&Print" (its output options, for tests).
    TKLReportForm *report() const;

    // The controls (for tests).
    QTabWidget *pages() const { return m_pages; }
    QComboBox *nameBox() const { return m_name; }
    QLineEdit *titleEdit() const { return m_title; }
    QRadioButton *orientationButton(int orientation) const { return m_orientation[size_t(orientation)]; }
    QComboBox *sortBox() const { return m_sort; }
    TFilterEditor *filterEditor() const { return m_filter; }
    QListWidget *allFields() const { return m_allFields; }
    QTableWidget *reportFields() const { return m_reportFields; }
    QRadioButton *teamFilterButton(int choice) const { return m_teamFilter[size_t(choice)]; }
    QComboBox *teamBox() const { return m_team; }
    // Says, before printing, when the report fields are wider than the page.
    QLabel *widthWarning() const { return m_widthWarning; }
    // The push button with this caption ("New", "Save As", "&Add", "&Print", ...).
    QPushButton *button(const QString &caption) const;

    // The buttons' work.
    void newTemplate();
    void saveTemplate();
    // Asks for the new name; false when the user cancelled.
    bool saveTemplateAs();
    void deleteTemplate();
    void addField();
    void removeField();
    void removeAllFields();
    void moveField(int step);
    // Checks, saves and prints; false when nothing was printed.
    bool print();

    // Writes the templates and the default report settings, then closes.
    void done(int result) override;

private:
    friend class TListReportRun;
    std::unique_ptr<reports::ReportLayout> createLayout();
    void buildSetupPage(QWidget *page);
    void buildFieldsPage(QWidget *page);
    void fillAllFields();
    void fillTeams();
    void readTemplates();
    Status writeTemplates();
    void selectTemplate(int position);
    void loadTemplate(int position);
    void appendField(const QString &caption, const QString &name, const QString &width);
    void updateButtons();
    void updateWidthWarning();
    // The title, orientation and report fields as the controls hold them.
    void takeLayoutFromControls(reports::TListReport &t) const;
    QString filterName(int position) const;

    reports::ListReportKind m_kind;
    std::unique_ptr<engine::Table> m_table;
    std::unique_ptr<engine::Table> m_teams;
    std::unique_ptr<TKLReportForm> m_report;
    QList<reports::TListReport> m_templates;
    int m_countAtReading = 0;
    bool m_loading = false;

    QTabWidget *m_pages = nullptr;
    QComboBox *m_name = nullptr;
    QLineEdit *m_title = nullptr;
    std::array<QRadioButton *, 2> m_orientation {};
    QComboBox *m_sort = nullptr;
    TFilterEditor *m_filter = nullptr;
    QListWidget *m_allFields = nullptr;
    QTableWidget *m_reportFields = nullptr;
    std::array<QRadioButton *, 3> m_teamFilter {};
    QComboBox *m_team = nullptr;
    QLabel *m_widthWarning = nullptr;
};

// "Song Reports": list reports of the songs.
class TSongReportForm : public TListReportForm
{
    Q_OBJECT

public:
    explicit TSongReportForm(QWidget *parent = nullptr);
};

// "Worship Team Reports": list reports of the team members, optionally only
// those in (or not in) one worship team.
class TTeamReportForm : public TListReportForm
{
    Q_OBJECT

public:
    explicit TTeamReportForm(QWidget *parent = nullptr);
};
