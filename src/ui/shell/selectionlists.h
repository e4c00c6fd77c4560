#pragma once

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QListWidget;
struct AppGlobals;

// The "Selection Lists" dialog: the nine history lists of
// appGlobals() that feed the manager windows' drop-down boxes.
//
// One list is shown at a time as editable rows. Whenever another list is
// chosen, and when the dialog closes in any way, the rows shown are written
// back to their list (empty rows dropped, row order kept); closing then runs
// SaveSettings, and a failed save is shown as an error.
class TSelectListForm : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(TSelectListForm)

public:
    // A list as the radio group offers it: its caption and its place in
    // appGlobals(), in the order of the radio group.
    struct ListEntry
    {
        QString caption;
        QStringList AppGlobals::*list;
    };
    static const QList<ListEntry> &lists();

    explicit TSelectListForm(QWidget *parent = nullptr);
    ~TSelectListForm() override;

    void done(int result) override;

private:
    void onListChosen(int index, bool checked);
    void onAdd();
    void onDelete();
    void onMove(int step);

    void showList(int index);
    void writeBack();

    QButtonGroup *m_choice = nullptr;
    QListWidget *m_rows = nullptr;
    int m_shown = -1; // index into lists() of the rows shown
};

// Shows the Selection Lists dialog modally over parent. The caller hands the
// managers' history boxes back to appGlobals() before and reloads them after
//.
void showSelectionListsDialog(QWidget *parent);
