#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// "Report Status": shown while a report is generated or printed, with the
// page at work and a Cancel that stops the report.
class TVFStatusForm : public QDialog
{
    Q_OBJECT

public:
    explicit TVFStatusForm(const QString &caption, QWidget *parent = nullptr);

    // Shows "Generating page 3" or "Printing page 3" and lets the window
    // answer clicks; false once Cancel was pressed.
    bool step(const QString &text, int page);
    bool cancelled() const { return m_cancelled; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void reject() override;

private:
    QLabel *m_status = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_cancelled = false;
};
