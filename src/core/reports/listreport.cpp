/*
 * Builds printed list reports of songs or worship team members from templates kept in the settings
 * INI file. ReadListReportTemplates and WriteListReportTemplates move templates between numbered
 * INI sections and TListReport values, while each template's filter lives in the filters module
 * under a name built from the kind's prefix and the template's position. Because of that,
 * MoveListReportFiltersUp shifts stored filters down when a template position is removed, so later
 * filters keep matching their templates. MakeListReport finds a template by name, opens a table
 * for the kind, applies the template's filter, reads the rows and hands them to ListReportLayout,
 * which sets one tab stop per column and prints a row per record.
 */
#include "core/reports/listreport.h"

#include "core/shell/appglobals.h"
#include "core/shell/helpers.h"
#include "core/storage/databasemodule.h"
#include "core/storage/datasetmodules.h"
#include "engine/database.h"
#include "engine/table.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace reports {

namespace {

    // FieldCount read from a template is cut to this many, so a large stored count cannot drive
    // that many reads.
    constexpr int kMaxFields = 1000;

    // A prefix "X" with number 3 gives "X3".
    QString sectionFor(const QString &prefix, int number) { return prefix + QString::number(number); }

    // The section a template is read from: the current name, or the older
    // release's when only that exists (the list section of an older file may
    // have been replaced by the settings writer while its templates stayed).
    QString templateSection(const IniFile &ini, const ListReportKindInfo &info, bool legacy, int number)
    {
        // The preferred name follows the list section that was found; if neither name exists the
        // preferred one is returned, so reads from it yield their defaults.
        const QString current = sectionFor(legacy ? info.legacySection : info.section, number);
        if (ini.sectionExists(current))
            return current;
        const QString other = sectionFor(legacy ? info.section : info.legacySection, number);
        return ini.sectionExists(other) ? other : current;
    }

    // Either naming counts, so counting numbered sections without a TemplateCount stops only at
    // the first number missing under both names.
    bool templateExists(const IniFile &ini, const ListReportKindInfo &info, int number)
    {
        return ini.sectionExists(sectionFor(info.section, number))
            || ini.sectionExists(sectionFor(info.legacySection, number));
    }

    // One line of text in a tab stop: a tab or a line break inside a value
    // would move the rest of the row to other columns or lines.
    QString oneLine(QString text)
    {
        // The pair is replaced before single characters so that a CRLF becomes one blank, not two.
        text.replace("\r\n"_L1, " "_L1);
        for (QChar &c : text)
            if (c == u'\t' || c == u'\r' || c == u'\n')
                c = u' ';
        return text;
    }

    // Null values print empty whatever the type; booleans print "X" or nothing; invalid dates
    // print empty.
    QString printedValue(const engine::Field &field)
    {
        if (field.isNull())
            return QString();
        switch (field.type()) {
        case engine::ColumnType::Boolean:
            return field.asBoolean() ? u"X"_s : QString();
        case engine::ColumnType::Date: {
            const QDate date = field.asDate();
            return date.isValid() ? date.toString(ProgramDateFormat()) : QString();
        }
        default:
            return oneLine(field.asString());
        }
    }

} // namespace

// Built once on first call; any kind other than Songs gets the team description.
const ListReportKindInfo &ListReportInfo(ListReportKind kind)
{
    static const ListReportKindInfo songs { u"SongReports"_s, u"SongReport"_s, u"SongFilter"_s,
        u"SongReport"_s,
        { u"Song #"_s, u"Title"_s, u"Author"_s, u"First Line"_s, u"Key"_s, u"Theme"_s, u"User 1"_s,
            u"Introduced"_s, u"Last Used"_s, u"Count"_s },
        4, u"Song Reports"_s };
    static const ListReportKindInfo team { u"TeamReports"_s, u"TeamReport"_s, u"Filter"_s, u"TeamReport"_s,
        { u"Name"_s, u"Birthdate"_s }, 5, u"Worship Team Reports"_s };
    return kind == ListReportKind::Songs ? songs : team;
}

QString ListReportFilterName(ListReportKind kind, int position)
{
    return ListReportInfo(kind).filterPrefix + QString::number(position);
}

// Each slot from removed on takes the next slot's filter, and the last slot gets an empty
// condition: removed 1, count 4 copies 2 to 1 and 3 to 2, then clears 3. Without a filters module,
// or with removed outside 0..count-1, nothing is changed and an ok status is returned.
Status MoveListReportFiltersUp(ListReportKind kind, int removed, int count)
{
    TdmFilters *filters = filtersModule();
    if (!filters || removed < 0 || removed >= count)
        return {};
    for (int position = removed; position < count - 1; ++position)
        KL_TRY(filters->SaveFilter(ListReportFilterName(kind, position),
            filters->LoadFilter(ListReportFilterName(kind, position + 1))));
    return filters->SaveFilter(ListReportFilterName(kind, count - 1), FilterCondition().toJson());
}

QString UntitledTemplateName() { return u"<untitled>"_s; }

ListReportTemplates ReadListReportTemplates(const IniFile &ini, ListReportKind kind, int defaultOrientation)
{
    const ListReportKindInfo &info = ListReportInfo(kind);
    // The presence of the older list section decides which names are preferred for the list and
    // its numbered sections.
    const bool legacy = ini.sectionExists(info.legacySection);
    const QString list = legacy ? info.legacySection : info.section;
    ListReportTemplates result;
    int count = 0;
    // LastTemplate is read only next to a TemplateCount; the range check below settles it either
    // way.
    if (ini.valueExists(list, u"TemplateCount"_s)) {
        count = std::max(0, ini.readInteger(list, u"TemplateCount"_s, 0));
        result.lastTemplate = ini.readInteger(list, u"LastTemplate"_s, -1);
    } else {
        // No count: the templates are the numbered sections there are.
        while (templateExists(ini, info, count + 1))
            ++count;
    }
    result.countAtReading = count;
    for (int n = 1; n <= count; ++n) {
        const QString section = templateSection(ini, info, legacy, n);
        TListReport t;
        t.name = ini.readString(section, u"Name"_s);
        t.title = ini.readString(section, u"Title"_s);
        t.orientation = ini.readInteger(section, u"Orientation"_s, defaultOrientation);
        // A negative count reads no fields.
        const int fields = std::min(kMaxFields, ini.readInteger(section, u"FieldCount"_s, 0));
        for (int i = 0; i < fields; ++i) {
            const QString entry = ini.readString(section, u"Field"_s + QString::number(i));
            // The split is at the first comma, so "Title,1,5" gives name "Title" and width "1,5",
            // which a comma-decimal locale can read. Entries without a comma are skipped, keeping
            // fieldNames and widths the same length.
            const qsizetype comma = entry.indexOf(u',');
            if (entry.isEmpty() || comma < 0)
                continue;
            t.fieldNames.append(entry.left(comma));
            t.widths.append(entry.mid(comma + 1).trimmed());
        }
        t.filterText = ini.readString(section, info.filterKey);
        t.sortOrder = ini.readString(section, u"SortOrder"_s);
        if (kind == ListReportKind::Team) {
            t.teamFilter = ini.readInteger(section, u"TeamFilter"_s, 0);
            t.teamId = ini.readInteger(section, u"TeamID"_s, 0);
        }
        result.templates.append(t);
    }
    // An out-of-range selection falls back to the first template, or to -1 when there are none.
    if (result.lastTemplate >= result.templates.size() || result.lastTemplate < -1)
        result.lastTemplate = result.templates.isEmpty() ? -1 : 0;
    return result;
}

void WriteListReportTemplates(
    IniFile &ini, ListReportKind kind, const QList<TListReport> &templates, int selected, int countAtReading)
{
    const ListReportKindInfo &info = ListReportInfo(kind);
    // Writing always uses the current names, so the older list section and numbered sections are
    // dropped here.
    ini.eraseSection(info.legacySection);
    ini.writeInteger(info.section, u"TemplateCount"_s, int(templates.size()));
    ini.writeInteger(info.section, u"LastTemplate"_s, selected);
    // A template written over an old section keeps none of its keys (the
    // fields of a longer template, say).
    const int erase = std::max(countAtReading, int(templates.size()));
    for (int n = 1; n <= erase; ++n) {
        ini.eraseSection(sectionFor(info.legacySection, n));
        ini.eraseSection(sectionFor(info.section, n));
    }
    for (int n = 1; n <= templates.size(); ++n) {
        const TListReport &t = templates.at(n - 1);
        const QString section = sectionFor(info.section, n);
        ini.writeString(section, u"Name"_s, t.name);
        ini.writeString(section, u"Title"_s, t.title);
        ini.writeInteger(section, u"Orientation"_s, t.orientation);
        ini.writeInteger(section, u"FieldCount"_s, int(t.fieldNames.size()));
        for (int i = 0; i < t.fieldNames.size(); ++i)
            ini.writeString(
                section, u"Field"_s + QString::number(i), t.fieldNames.at(i) + u',' + t.widths.value(i));
        ini.writeString(section, info.filterKey, t.filterText);
        ini.writeString(section, u"SortOrder"_s, t.sortOrder);
        if (kind == ListReportKind::Team) {
            ini.writeInteger(section, u"TeamFilter"_s, t.teamFilter);
            ini.writeInteger(section, u"TeamID"_s, t.teamId);
        }
    }
}

double ListReportWidth(const QString &text)
{
    bool ok = false;
    // The user's locale is tried first, then the C locale, so a width with either decimal
    // separator can be read.
    double width = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        width = QLocale::c().toDouble(text.trimmed(), &ok);
    // Unreadable, zero or negative widths count as 1 inch.
    return ok && width > 0 ? width : 1.0;
}

double ListReportColumnsWidth(const TListReport &report)
{
    double total = 0;
    for (qsizetype i = 0; i < report.fieldNames.size(); ++i)
        total += ListReportWidth(report.widths.value(i));
    return total;
}

double ListReportRoom(const Settings::ListReport &page, int orientation, const QSizeF &paper)
{
    // Orientation 1 (landscape, per the warning text below) takes the paper's height as the
    // printable width.
    const double width = orientation == 1 ? paper.height() : paper.width();
    return width - page.margins.left - page.margins.right;
}

QString ListReportWidthWarning(
    const TListReport &report, const Settings::ListReport &page, const QSizeF &paper)
{
    const double needed = ListReportColumnsWidth(report);
    const double room = ListReportRoom(page, report.orientation, paper);
    // Widths are typed to a tenth of an inch.
    if (needed <= room + 0.005)
        return QString();
    const QLocale locale;
    QString text = u"The report fields are %1 inches wide, but the page has room for %2 inches: the columns "
                   "will be narrowed to fit."_s.arg(
                       locale.toString(needed, 'f', 2), locale.toString(std::max(0.0, room), 'f', 2));
    if (report.orientation != 1)
        text += u" Choose Landscape or narrower widths to print them as they are."_s;
    else
        text += u" Choose narrower widths to print them as they are."_s;
    return text;
}

QString ListReportIndexName(const engine::Table &table, int sortEntry)
{
    // A caption not in the list (entry -1) gives an empty index name; otherwise entry n names
    // index n + 1.
    return sortEntry < 0 ? QString() : IndexDisplayName(table, sortEntry + 1);
}

int ListReportSortEntry(ListReportKind kind, const QString &caption)
{
    // -1 when the caption is not one of the kind's sort captions.
    return int(ListReportInfo(kind).sortCaptions.indexOf(caption));
}

Result<bool> MemberPassesTeamFilter(engine::Database &db, qint64 memberId, TeamFilter filter, qint64 teamId)
{
    // None passes every member without a query.
    if (filter == TeamFilter::None)
        return true;
    auto rows
        = db.query(u"SELECT * FROM KLTemMem TM WHERE (TM.MemberID = :MemberID) and (TM.TeamID = :TeamID)"_s,
            { { u"MemberID"_s, memberId }, { u"TeamID"_s, teamId } });
    if (!rows)
        return rows.error();
    const bool inTeam = !rows->rows.isEmpty();
    // InTeam passes members with at least one membership row for the team; any other filter passes
    // those with none.
    return filter == TeamFilter::InTeam ? inTeam : !inTeam;
}

Result<ListReportRows> ReadListReportRows(
    engine::Table &table, ListReportKind kind, const TListReport &report)
{
    ListReportRows result;
    std::vector<const engine::Field *> fields;
    // A field name the table does not know still gets a column, captioned with its name and
    // printed empty.
    for (int i = 0; i < report.fieldNames.size(); ++i) {
        const engine::Field *f = table.fieldByName(report.fieldNames.at(i));
        ListReportColumn column;
        column.name = report.fieldNames.at(i);
        column.caption = f ? f->displayLabel() : column.name;
        column.width = ListReportWidth(report.widths.value(i));
        result.columns.push_back(column);
        fields.push_back(f);
    }
    // The index is set before the walk, so rows come out in the template's sort order.
    KL_TRY(SetIndexByName(table, ListReportIndexName(table, ListReportSortEntry(kind, report.sortOrder))));
    const auto filter = kind == ListReportKind::Team ? TeamFilter(report.teamFilter) : TeamFilter::None;
    const engine::Field *memberId = table.fieldByName(u"MEMBERID"_s);
    // The team filter looks up each member by MEMBERID in the database, so both must be there
    // before any row is read.
    if (filter != TeamFilter::None && (!memberId || !table.database()))
        return Error(Error::Code::NotFound, u"The worship team filter needs the team members' table"_s);
    // The read transaction is held for the whole walk, including the membership queries made per
    // row.
    engine::ReadTransaction held(table.database());
    Status walk = table.first();
    // The walk stops at the first failed first() or next(); that failure is returned after the
    // loop instead of a partial result.
    for (; walk.ok() && !table.eof(); walk = table.next()) {
        if (filter != TeamFilter::None) {
            auto passes
                = MemberPassesTeamFilter(*table.database(), memberId->asInteger(), filter, report.teamId);
            if (!passes)
                return passes.error();
            if (!*passes)
                continue;
        }
        QStringList cells;
        for (const engine::Field *f : fields)
            cells.append(f ? printedValue(*f) : QString());
        result.rows.push_back(cells);
    }
    if (!walk)
        return walk.error();
    return result;
}

ListReportLayout::ListReportLayout(const Settings::DefaultReport &defaults, const Settings::ListReport &page,
    const QString &churchName, const TListReport &report, ListReportRows rows)
    : BaseReportLayout(defaults)
    , m_page(page)
    , m_orientation(report.orientation)
    , m_rows(std::move(rows))
{
    // The church name and the template title fill the base layout's header fields.
    headerLine1 = churchName;
    reportCaption = report.title;
}

void ListReportLayout::beforePrint(ReportCanvas &canvas)
{
    BaseReportLayout::beforePrint(canvas);
    // Orientation 1 is kept; any other value prints as 0.
    canvas.setOrientation(m_orientation == 1 ? 1 : 0);
    const TMarginSetup &m = m_page.margins;
    // The page settings' margins are widened by 0.75 inch at the top and 0.5 inch at the bottom.
    canvas.setMargins(m.left, m.right, m.top + 0.75, m.bottom + 0.5);
}

void ListReportLayout::header(ReportCanvas &canvas)
{
    BaseReportLayout::header(canvas);
    canvas.clearTabs();
    std::vector<double> widths;
    for (const ListReportColumn &column : m_rows.columns)
        widths.push_back(column.width);
    // Columns wider than the page would run off the paper: they narrow in
    // proportion (the report window has said so before printing).
    widths = FitColumnWidths(std::move(widths), canvas.sectionWidth());
    for (const double width : widths) {
        TabStop stop;
        stop.width = width;
        stop.justify = Justify::Left;
        stop.innerMargin = 1;
        canvas.setTab(stop);
    }
    canvas.setFont(m_page.captionFont);
    canvas.home();
    for (const ListReportColumn &column : m_rows.columns)
        canvas.printTab(column.caption);
    canvas.newLine();
    // The rule under the captions reaches 0.1 inch past each side of the section.
    canvas.line(
        canvas.sectionLeft() - 0.1, canvas.lineTop(), canvas.sectionRight() + 0.1, canvas.lineTop(), 2);
    canvas.setFont(m_page.itemsFont);
}

void ListReportLayout::print(ReportCanvas &canvas)
{
    for (const QStringList &row : m_rows.rows) {
        // A page break comes before a row, only when no line is left for it.
        if (canvas.linesLeft() <= 0)
            canvas.newPage();
        for (size_t c = 0; c < m_rows.columns.size(); ++c)
            canvas.printTab(row.value(qsizetype(c)));
        canvas.newLine();
    }
}

Result<ReportSnapshot> MakeListReport(ListReportKind kind, const QString &templateName, const QSizeF &paper)
{
    const ListReportKindInfo &info = ListReportInfo(kind);
    const Settings::ListReport &page
        = kind == ListReportKind::Songs ? settings().songReports : settings().teamReports;
    IniFile ini;
    KL_TRY(ini.load(appGlobals().settingsPath));
    const ListReportTemplates stored = ReadListReportTemplates(ini, kind, page.margins.orientation);
    qsizetype position = -1;
    // The first template with the name wins; its position also names its stored filter.
    for (qsizetype i = 0; i < stored.templates.size() && position < 0; ++i)
        if (stored.templates.at(i).name == templateName)
            position = i;
    if (position < 0) {
        return Error(Error::Code::NotFound,
            u"There is no %1 template named \"%2\"."_s.arg(
                kind == ListReportKind::Songs ? u"song report"_s : u"team report"_s, templateName));
    }
    const TListReport &report = stored.templates.at(position);

    // Starts as an error so that a kind whose data module is not open returns it below.
    Result<std::unique_ptr<engine::Table>> table = Error(Error::Code::NotFound, u"No dataset is open"_s);
    if (kind == ListReportKind::Songs && dmSongs())
        table = dmSongs()->NewSongsTable();
    else if (kind == ListReportKind::Team && dmTeam())
        table = dmTeam()->NewMembersTable();
    if (!table)
        return table.error();
    FilterCondition condition;
    // Without a filters module the empty condition is used, and every row of the table is read.
    if (TdmFilters *filters = filtersModule()) {
        auto read = FilterCondition::fromJson(filters->LoadFilter(ListReportFilterName(kind, int(position))));
        if (!read)
            return Error(Error::Code::Invalid,
                u"The filter of the template \"%1\" cannot be read: %2"_s.arg(templateName, read.message()));
        condition = *read;
    }
    auto expression = condition.toExpression(FilterFieldsOf(**table));
    if (!expression)
        return expression.error();
    KL_TRY((*table)->setFilter(*expression));
    auto rows = ReadListReportRows(**table, kind, report);
    if (!rows)
        return rows.error();
    ListReportLayout layout(
        settings().defaultReport, page, settings().general.churchName, report, std::move(*rows));
    ReportCanvas canvas;
    canvas.setPaperSize(paper);
    // A template without a title is printed under the kind's caption.
    return canvas.generate(layout, report.title.isEmpty() ? info.caption : report.title);
}

} // namespace reports
