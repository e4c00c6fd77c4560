#pragma once

#include "ui/framework/vfbaseentry2.h"

#include <QWidget>

class QAction;
class QLineEdit;
class QSortFilterProxyModel;
class QTableView;
class QToolBar;
class TTableModel;

// The browse window of a manager: a grid over the manager's table object
// (moving in one moves the other) with "Load All Records", the column
// chooser, "Reset all Columns", print, "Save to XLS" and "Close".
//
// With "Load All Records" down (the window opens so) the grid holds every
// record and its own column sorting and quick filter apply, and the
// manager's First/Prior/Next/Last follow the grid's rows; up, the grid
// reads rows on demand in the table's index order.
//
// The column layout (order, widths, hidden columns, sorting) is kept per
// manager in the user's settings (group class name + "Browse", value class
// name + "View") and restored when the window opens again.
class TBrowseForm : public QWidget
{
    Q_OBJECT

public:
    // manager owns the window (it is a separate top-level window).
    explicit TBrowseForm(TVFBaseEntry2 *manager);
    ~TBrowseForm() override;

    QTableView *grid() const { return m_grid; }
    TTableModel *tableModel() const { return m_model; }
    QSortFilterProxyModel *proxyModel() const { return m_proxy; }
    QAction *action(const QString &name) const;
    QLineEdit *quickFilter() const { return m_quickFilter; }

    bool loadAllRecords() const;
    void setLoadAllRecords(bool on);
    // Grid-order navigation used by the manager in "Load All" mode.
    void moveGrid(TVFBaseEntry2::Move move);
    bool gridAtStart() const;
    bool gridAtEnd() const;

    // Writes the visible columns in grid order and the rows in grid order
    // to an .xlsx workbook.
    Status exportToXlsx(const QString &fileName);
    // Asks for a file name ("Save to Excel Spreadsheet") and exports.
    void saveToXls();
    // Prints the visible columns and the rows in grid order.
    void print();
    // Opens the column chooser.
    void customizeColumns();
    // Throws the column layout away and rebuilds the columns from the table.
    void resetColumns();

    void saveLayout();
    bool restoreLayout();

signals:
    void browseClosed();
    // The grid's order or filter changed, or its current row moved.
    void gridOrderChanged();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyEditRule();
    void followTable();
    void onGridRowChanged();
    int currentProxyRow() const;
    void selectProxyRow(int row);
    QString layoutGroup() const;
    QString layoutKey() const;

    TVFBaseEntry2 *m_manager;
    QToolBar *m_toolBar = nullptr;
    QTableView *m_grid = nullptr;
    TTableModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QLineEdit *m_quickFilter = nullptr;
    QHash<QString, QAction *> m_actions;
    bool m_syncing = false;
    bool m_closed = false;
};
