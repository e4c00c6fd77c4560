#pragma once

#include "ui/reports/reportform.h"

// "Song Sheet": the songs of one set, each in its set item's key, flowing
// through columns. With the caption "Songbook" it prints every song marked
// for the songbook instead.
class TSongSheetForm : public TKLReportForm
{
    Q_OBJECT

public:
    explicit TSongSheetForm(QWidget *parentWindow);

    // The set of set mode.
    qint64 SetID = 0;

    bool songbookMode() const { return ReportCaption == QLatin1String("Songbook"); }

protected:
    std::unique_ptr<reports::ReportLayout> createLayout() override;
};
