#pragma once

#include "core/reports/basereport.h"
#include "engine/result.h"

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

namespace engine {
class Database;
}

namespace reports {

// One song of the copyright report: its sums over every set item of the
// period.
struct CCLIReportRow
{
    qint64 songId = 0;
    QString ccliNumber;
    QString title;
    QString author;
    qint64 single = 0;
    qint64 projection = 0;
    qint64 print = 0;
    qint64 arrange = 0;
    qint64 recording = 0;
};

// Every song with a usage count in a set dated begin to end (both
// included), whatever the set's "Count in usage", by title.
Result<std::vector<CCLIReportRow>> CCLIReportRows(engine::Database &db, const QDate &begin, const QDate &end);

// The copyright report: two header rows on every page, one row per song.
class CCLIReportLayout : public BaseReportLayout
{
public:
    CCLIReportLayout(const Settings::DefaultReport &defaults, const Settings::CCLIReport &setup,
        std::vector<CCLIReportRow> rows);

    void beforePrint(ReportCanvas &canvas) override;
    void header(ReportCanvas &canvas) override;
    void footer(ReportCanvas &canvas) override;
    bool usesPrintPage() const override { return true; }
    bool printPage(ReportCanvas &canvas) override;

private:
    void setStops(ReportCanvas &canvas, bool headings);

    Settings::CCLIReport m_ccli;
    std::vector<CCLIReportRow> m_rows;
    size_t m_next = 0;
};

// A song whose usage the calculation set.
struct SongUsage
{
    qint64 songId = 0;
    QString title;
    int timesUsed = 0;
    QDate introduced;
    QDate lastUsed;
};

// Counts, for every song, its uses in the sets dated begin to end that count
// in usage, and widens its first and last use to cover them; every other
// song's count becomes 0. Songs keep their change stamps and no journal entry
// is written. All of it is one transaction: a failure leaves every song as it
// was. progress gets 0 to 100. Returns the songs that were used, by title.
Result<std::vector<SongUsage>> CalculateUsage(engine::Database &db, const QDate &begin, const QDate &end,
    const std::function<void(int percent)> &progress = {});

} // namespace reports
