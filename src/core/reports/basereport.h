#pragma once

#include "core/reports/reportcanvas.h"
#include "core/shell/settings.h"

#include <QDateTime>
#include <QString>

namespace reports {

// What every report shares: the default margins with room for a header and
// a footer, a header of up to three centred lines and a footer with the page
// number and the time of printing. A report replaces any of the handlers by
// its own.
class BaseReportLayout : public ReportLayout
{
public:
    explicit BaseReportLayout(const Settings::DefaultReport &setup);

    QString headerLine1;
    QString reportCaption;
    QString headerLine3;
    // The time the footers show; the start of the generation when not set.
    QDateTime printedAt;

    void beforePrint(ReportCanvas &canvas) override;
    void header(ReportCanvas &canvas) override;
    void footer(ReportCanvas &canvas) override;

    // The date and time as footers print them: the program's date format
    // and the user's long time.
    QString printedText() const;

protected:
    Settings::DefaultReport m_setup;
};

} // namespace reports
