#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;

namespace engine {
class Table;
}

// The Find dialog: jumps to a record by the value of the table's current
// sort key. The first column of the current index decides the editor: a
// date editor for a date column (preset with the record's date, or today),
// otherwise a drop-down over the column's values in the table (preset with
// the record's value; a leading part may be typed).
class TFindForm : public QDialog
{
    Q_OBJECT

public:
    TFindForm(engine::Table &table, QWidget *parent = nullptr);

    bool usesDateEditor() const { return m_dateMode; }
    QComboBox *valueList() const { return m_list; }
    QDateEdit *dateEditor() const { return m_date; }

    // Moves the table to the record for the dialog's value: the nearest
    // record by the index for a date, else the first whose key starts with
    // the text (case as typed). True when the table moved to a match.
    bool applyFind();

    // Runs the dialog modally for table and moves on OK.
    static void findIn(QWidget *parent, engine::Table &table);

private:
    engine::Table &m_table;
    QString m_field;
    bool m_dateMode = false;
    QComboBox *m_list = nullptr;
    QDateEdit *m_date = nullptr;
};
