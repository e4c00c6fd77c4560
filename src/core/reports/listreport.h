#pragma once

#include "core/framework/filtercondition.h"
#include "core/reports/basereport.h"
#include "core/shell/inifile.h"
#include "core/shell/settings.h"
#include "engine/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace engine {
class Database;
class Table;
} // namespace engine

// The song and team list reports: templates the user designs (title,
// orientation, columns with their widths, filter and sort order) kept in
// KL.INI, and the page they print.

namespace reports {

enum class ListReportKind { Songs, Team };

// Who a team report lists, by worship team.
enum class TeamFilter : int { None = 0, InTeam = 1, NotInTeam = 2 };

// One template. The team fields are kept (and stored) by team reports only.
struct TListReport
{
    QString name;
    QString title;
    int orientation = 0;
    QStringList fieldNames; // column names, in print order
    QStringList widths; // inches as decimal text, one per field name
    QString filterText; // kept as read, never used: the condition is in the saved-filter store
    QString sortOrder; // the sort entry's caption
    int teamFilter = 0; // TeamFilter
    qint32 teamId = 0;

    bool operator==(const TListReport &) const = default;
};
using TSongReport = TListReport;
using TTeamReport = TListReport;

// What a kind of list report is called and where it keeps its things.
struct ListReportKindInfo
{
    QString section; // "SongReports": the list, then the templates numbered from 1
    QString legacySection; // "SongReport": the same in files of older releases
    QString filterKey; // "SongFilter"
    QString filterPrefix; // saved filters: prefix + the template's position
    QStringList sortCaptions; // entry k selects the table's index at position k + 1
    int pageSetupPage = 4;
    QString caption; // the window's
};
const ListReportKindInfo &ListReportInfo(ListReportKind kind);

// The name a template's filter condition is saved under: its 0-based
// position in the template list after the kind's prefix.
QString ListReportFilterName(ListReportKind kind, int position);

// After the template at removed was deleted from a list of count templates:
// the filter conditions of the templates after it move one position up with
// them, and the last position keeps none, so that every template keeps its
// own filter.
Status MoveListReportFiltersUp(ListReportKind kind, int removed, int count);

// The name a new template carries until it is saved under a name of its own.
QString UntitledTemplateName();

// The templates as a window holds them between opening and closing.
struct ListReportTemplates
{
    QList<TListReport> templates;
    int lastTemplate = -1; // as stored; -1 none
    // How many template sections the file held at reading: closing erases
    // them all before writing the templates again.
    int countAtReading = 0;
};

// Reads the kind's templates. The section of an older release is read
// instead of the current one while it exists. defaultOrientation is the
// orientation of the kind's page settings.
ListReportTemplates ReadListReportTemplates(const IniFile &ini, ListReportKind kind, int defaultOrientation);

// Replaces the kind's templates in ini: erases the older release's section,
// writes the count and the selected position (-1 none), erases every
// template section of either name up to the count read at opening (or the
// count written, when larger) and writes the templates from number 1.
void WriteListReportTemplates(
    IniFile &ini, ListReportKind kind, const QList<TListReport> &templates, int selected, int countAtReading);

// A stored width in inches: the user's decimal separator or a point; 1 when
// the text is not a positive number.
double ListReportWidth(const QString &text);

// The width a template's columns need and the width the page gives them
// (inches): the paper laid as the template's orientation says, less the
// left and right margins of the kind's page settings.
double ListReportColumnsWidth(const TListReport &report);
double ListReportRoom(const Settings::ListReport &page, int orientation, const QSizeF &paper);
// What the report window says before printing when the columns are wider
// than the page: they are printed narrowed in proportion to fit. Empty when
// they fit.
QString ListReportWidthWarning(
    const TListReport &report, const Settings::ListReport &page, const QSizeF &paper);

// The index a sort entry selects: the table's index definition at position
// entry + 1; the primary key (an empty name) for no entry.
QString ListReportIndexName(const engine::Table &table, int sortEntry);

// The position of a caption in the kind's sort entries; -1 when absent.
int ListReportSortEntry(ListReportKind kind, const QString &caption);

// Whether a member passes the worship-team filter.
Result<bool> MemberPassesTeamFilter(engine::Database &db, qint64 memberId, TeamFilter filter, qint64 teamId);

struct ListReportColumn
{
    QString name; // column name
    QString caption; // display name
    double width = 1; // inches
};

// The printed cells of a report, read from its table object.
struct ListReportRows
{
    std::vector<ListReportColumn> columns;
    std::vector<QStringList> rows;
};

// Walks the table's records in the order of the template's sort entry
// through the filter the table holds (team reports: only the members that
// pass the template's worship-team filter) and gives each field's printed
// text: "X" for a true boolean and nothing for a false one, dates in the
// program's format, anything else as text on one line. A field the table
// does not have prints empty under its own name. The table keeps the index.
Result<ListReportRows> ReadListReportRows(
    engine::Table &table, ListReportKind kind, const TListReport &report);

// The list report's page: the base header with the church name and the
// template's title, a caption row over the columns with a thick line under
// it, one line per record and the base footer.
class ListReportLayout : public BaseReportLayout
{
public:
    ListReportLayout(const Settings::DefaultReport &defaults, const Settings::ListReport &page,
        const QString &churchName, const TListReport &report, ListReportRows rows);

    void beforePrint(ReportCanvas &canvas) override;
    void header(ReportCanvas &canvas) override;
    void print(ReportCanvas &canvas) override;

private:
    Settings::ListReport m_page;
    int m_orientation = 0;
    ListReportRows m_rows;
};

// Everything klcli print needs: the stored template of that name (its
// filter condition and sort order applied) printed from a new table object
// of the open dataset. An unknown name is Error::Code::NotFound.
Result<ReportSnapshot> MakeListReport(ListReportKind kind, const QString &templateName, const QSizeF &paper);

} // namespace reports
