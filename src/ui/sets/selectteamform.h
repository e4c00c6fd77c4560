#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

// "Add Worship Team": picks one worship team of the dataset (by name) for
// the Set Manager to add its members to the set.
class TSelectTeamForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSelectTeamForm(QWidget *parent = nullptr);

    QComboBox *teamBox() const { return m_team; }
    QPushButton *okButton() const { return m_ok; }
    // The chosen worship team's identifier; 0 when none is chosen.
    qint64 teamId() const;

private:
    QComboBox *m_team = nullptr;
    QPushButton *m_ok = nullptr;
};
