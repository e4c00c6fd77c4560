#pragma once

#include "core/reports/gridprint.h"
#include "ui/reports/reportform.h"

#include <QDialog>

class QProgressBar;
class QPushButton;
class QTableView;
class TDateBox;

// "CCLI Report": the copyright usage of the songs over the period the page
// settings hold.
class TCCLIReportForm : public TKLReportForm
{
    Q_OBJECT

public:
    explicit TCCLIReportForm(QWidget *parentWindow);

protected:
    std::unique_ptr<reports::ReportLayout> createLayout() override;
};

// The grid print of a browse window: the grid's visible columns in their
// order, its rows in grid order.
class TGridPrintForm : public TVFReportForm
{
    Q_OBJECT

public:
    TGridPrintForm(QWidget *parentWindow, QTableView *grid, const QString &title1, const QString &title2);

    // The columns and rows the grid shows, as printed.
    reports::GridPrintSource source() const;

protected:
    std::unique_ptr<reports::ReportLayout> createLayout() override;

private:
    QPointer<QTableView> m_grid;
    QString m_title1;
    QString m_title2;
};

// "Calculate Usage": counts every song's uses in a period.
class TUsageForm : public QDialog
{
    Q_OBJECT

public:
    explicit TUsageForm(QWidget *parent = nullptr);

    TDateBox *startDate() const { return m_start; }
    TDateBox *endDate() const { return m_end; }
    QProgressBar *progressBar() const { return m_progress; }
    QPushButton *okButton() const { return m_ok; }

    void accept() override;

private:
    TDateBox *m_start = nullptr;
    TDateBox *m_end = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_ok = nullptr;
};
