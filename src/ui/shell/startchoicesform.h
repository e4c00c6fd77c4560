#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;

// The start choices dialog, captioned "Cantora". The caller
// reads choice() (0 open the current dataset, 1 open the Sample dataset,
// 2 open a dataset in another location, 3 close the program) and
// dontShowAgain() after it closed.
class TStartChoicesForm : public QDialog
{
    Q_OBJECT

public:
    enum Choice { OpenCurrent = 0, OpenSample = 1, OpenOther = 2, CloseProgram = 3 };

    // currentFolder: shown under "Current dataset location:"; showStartChoices
    // sets the check box (ticked when it is false).
    TStartChoicesForm(const QString &currentFolder, bool showStartChoices, QWidget *parent = nullptr);

    int choice() const;
    void setChoice(int choice);
    bool dontShowAgain() const;
    void setDontShowAgain(bool on);

    QPushButton *helpButton() const { return m_help; }

    static constexpr int helpContext = 60;

private:
    QButtonGroup *m_choices = nullptr;
    QCheckBox *m_dontShow = nullptr;
    QPushButton *m_help = nullptr;
};
