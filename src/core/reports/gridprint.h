#pragma once

#include "core/reports/basereport.h"

#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace reports {

// A browse grid on paper: its visible columns in grid order, a header row of
// their captions on every page, one row per record.
struct GridPrintColumn
{
    QString caption;
    double width = 1; // inches
    Justify justify = Justify::Left;
};

struct GridPrintSource
{
    QString title1;
    QString title2;
    std::vector<GridPrintColumn> columns;
    int rowCount = 0;
    // The printed cells of row (0-based), one per column.
    std::function<QStringList(int row)> row;
};

// A grid cell as printed: integers in decimal, other numbers in the shortest
// form, booleans "True" or "False", dates (isDate) as the program shows them
// and other date and time values in the short time format, empty for a date
// or time of day 0; text as it stands, anything else empty. Dates are in the
// program's date format.
QString GridPrintValue(const QVariant &value, bool isDate);

class GridPrintLayout : public BaseReportLayout
{
public:
    GridPrintLayout(const Settings::DefaultReport &defaults, GridPrintSource source);

    void header(ReportCanvas &canvas) override;
    void print(ReportCanvas &canvas) override;

private:
    GridPrintSource m_source;
};

} // namespace reports
