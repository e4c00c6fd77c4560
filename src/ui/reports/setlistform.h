#pragma once

#include "ui/reports/reportform.h"

// "Set List": the order of service of one set with its date, leader, team
// and notes, laid out by the page settings of set lists.
class TSetPrintForm : public TKLReportForm
{
    Q_OBJECT

public:
    TSetPrintForm(QWidget *parentWindow, qint64 setId);

    qint64 setId() const { return m_setId; }

protected:
    // Reads the set when the run starts; a set that cannot be read is said
    // and the run ends.
    std::unique_ptr<reports::ReportLayout> createLayout() override;

private:
    qint64 m_setId;
};
