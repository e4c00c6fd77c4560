/*
 * Builds the printed set list of one set. LoadSetList reads the set's date, description, notes and
 * leader, then its members and its items, into a SetListData, and MakeSetList hands that data with
 * the settings to a SetListLayout for a ReportCanvas to generate. The layout prints a header
 * block, the members in two tab columns, the items as a tab-stop table and the wrapped notes, all
 * on the canvas's shared cursor, font and tab stops. Each block sets the font and stops it needs
 * and clears its stops when done, so no block inherits another's columns.
 */
#include "core/reports/setlist.h"

#include "core/shell/helpers.h"
#include "core/shell/log.h"
#include "engine/database.h"

namespace reports {

namespace {

    // Column widths in inches (kNarrowWidth is the roadmap's "half inch" in setItemStops): two for
    // each member column, a half for number, key, time and roadmap, five for the title.
    constexpr double kMemberWidth = 2;
    constexpr double kNarrowWidth = 0.5;
    constexpr double kTitleWidth = 5;
    // The rule under the column headers reaches a little past the section.
    constexpr double kRuleOverhang = 0.1;
    constexpr double kRulePen = 2;

    // SETDATE may arrive as a QDate or as text; text keeps only its first ten characters, the
    // yyyy-MM-dd part of a date followed by a time, and text that does not parse gives an invalid
    // QDate, whose date line prints with an empty date.
    QDate dateOf(const QVariant &value)
    {
        if (value.typeId() == QMetaType::QDate)
            return value.toDate();
        return QDate::fromString(value.toString().left(10), Qt::ISODate);
    }

    // A tab would move to a stop; in the set's own texts it is a space.
    QString plain(const QString &text) { return QString(text).replace(QLatin1Char('\t'), QLatin1Char(' ')); }

} // namespace

QString NoSuchSetMessage(qint64 setId)
{
    return QStringLiteral("There is no set with the number %1.").arg(setId);
}

// All three queries share the SetID parameter, and any failing query returns its error unchanged.
// A set with no row is NotFound before the member and item queries run. Members and items sort by
// LISTPOS with their own id breaking ties, so equal positions still come out in a fixed order.
Result<SetListData> LoadSetList(engine::Database &db, qint64 setId)
{
    const engine::Params bySet { { QStringLiteral("SetID"), setId } };
    auto set
        = db.query(QStringLiteral("SELECT S.SETDATE, S.DESCR, S.NOTES, M.MEMBERID, M.FULLNAME "
                                  "FROM KLSets AS S LEFT JOIN KLMember AS M ON (M.MEMBERID = S.LEADERID) "
                                  "WHERE S.SETID = :SetID"),
            bySet);
    if (!set)
        return set.error();
    if (set->isEmpty())
        return Error(Error::Code::NotFound, NoSuchSetMessage(setId));
    SetListData data;
    data.setId = setId;
    const QVariantList &row = set->rows.first();
    data.date = dateOf(row.value(0));
    data.description = row.value(1).toString();
    data.notes = row.value(2).toString();
    // The left join leaves MEMBERID null both when LEADERID matches no member and when that member
    // was deleted, so either case hides the leader line.
    data.hasLeader = !row.value(3).isNull();
    data.leader = row.value(4).toString();

    // A member deleted since keeps the name stored with the set.
    auto members
        = db.query(QStringLiteral("SELECT COALESCE(M.FULLNAME, SM.NAME), SM.ROLE FROM KLSetMem AS SM "
                                  "LEFT JOIN KLMember AS M ON (M.MEMBERID = SM.MEMBERID) "
                                  "WHERE SM.SETID = :SetID ORDER BY SM.LISTPOS, SM.SETMEMID"),
            bySet);
    if (!members)
        return members.error();
    for (const QVariantList &member : std::as_const(members->rows))
        data.members.push_back({ member.value(0).toString(), member.value(1).toString() });

    auto items = db.query(QStringLiteral("SELECT SS.SETSNGID, SS.SONGID, SS.PRIKEY, SS.THETEXT, S.SONGID, "
                                         "S.SONGNR, S.TITLE, S.TIMESIG, S.ROADMAP FROM KLSetSng AS SS "
                                         "LEFT JOIN KLSongs AS S ON (S.SONGID = SS.SONGID) "
                                         "WHERE SS.SETID = :SetID ORDER BY SS.LISTPOS, SS.SETSNGID"),
        bySet);
    if (!items)
        return items.error();
    // Each item row gives exactly one SetListItem. The key is read before the branch, so it still
    // prints in the row of an item whose song is gone.
    for (const QVariantList &values : std::as_const(items->rows)) {
        SetListItem item;
        const qint64 songId = values.value(1).toLongLong();
        item.key = values.value(2).toString();
        // SONGID 0 marks a free-text item: its text goes in title and song stays false, so it
        // prints in the free-text font.
        if (songId == 0) {
            item.title = values.value(3).toString();
        } else if (values.value(4).isNull()) {
            LogFormatted(QStringLiteral("Set list of set %d: item %d names the song %d, which no longer "
                                        "exists; it prints as an empty row"),
                setId, values.value(0).toLongLong(), songId);
        } else {
            item.song = true;
            item.number = values.value(5).toInt();
            item.title = values.value(6).toString();
            item.timeSignature = values.value(7).toString();
            item.roadmap = values.value(8).toString();
        }
        data.items.push_back(std::move(item));
    }
    return data;
}

SetListLayout::SetListLayout(const Settings::SetList &setup, SetListData data)
    : m_setup(setup)
    , m_data(std::move(data))
{
}

void SetListLayout::beforePrint(ReportCanvas &canvas)
{
    const TMarginSetup &m = m_setup.margins;
    canvas.setOrientation(m.orientation);
    // The bottom margin is the configured one plus half an inch.
    canvas.setMargins(m.left, m.right, m.top, m.bottom + 0.5);
}

void SetListLayout::keepLines(ReportCanvas &canvas, int lines)
{
    if (canvas.linesLeft() < lines)
        canvas.newPage();
}

void SetListLayout::print(ReportCanvas &canvas)
{
    // The first line takes the height of the font it prints in.
    canvas.setFont(m_setup.headerFont);
    canvas.home();
    // Copies print one after another on the same cursor. The check after each copy stops once
    // output has reached page two: with three copies per page, a second copy that runs onto page
    // two is finished there and the third never prints.
    for (int copy = 0; copy < m_setup.copiesPerPage; ++copy) {
        printHeaderBlock(canvas);
        if (m_setup.includeMembers)
            printMemberBlock(canvas);
        printItemTable(canvas);
        if (m_setup.includeNotes)
            printNotesBlock(canvas);
        canvas.newLine();
        if (canvas.pageNumber() >= 2)
            break;
    }
}

void SetListLayout::printHeaderBlock(ReportCanvas &canvas)
{
    canvas.setFont(m_setup.headerFont);
    // Each line starts a new page first when none is left, and its text goes through plain so a
    // tab prints as a space.
    const auto line = [&canvas](const QString &text) {
        keepLines(canvas);
        canvas.print(plain(text));
        canvas.newLine();
    };
    line(QStringLiteral("Date: ") + m_data.date.toString(ProgramDateFormat()));
    if (!m_data.description.isEmpty())
        line(QStringLiteral("Description: ") + m_data.description);
    if (m_setup.includeLeader && m_data.hasLeader)
        line(QStringLiteral("Leader: ") + m_data.leader);
    canvas.newLine();
}

void SetListLayout::printMemberBlock(ReportCanvas &canvas)
{
    canvas.setFont(m_setup.songFont);
    canvas.clearTabs();
    // Only the name stop is pinned to the left margin; the role stop is given a width and no
    // position.
    TabStop name;
    name.position = canvas.marginLeft();
    name.width = kMemberWidth;
    canvas.setTab(name);
    TabStop role;
    role.width = kMemberWidth;
    canvas.setTab(role);
    for (const SetListMember &member : m_data.members) {
        keepLines(canvas);
        canvas.printTab(member.name);
        canvas.printTab(member.role);
        canvas.newLine();
    }
    canvas.newLine();
    canvas.clearTabs();
}

// Builds one stop per enabled column in the order number, key, time, title, roadmap, the same
// order printItemRow prints cells and indexes tabs() by. The last column is widened to
// sectionRight: with every column on, a left margin of 1 and sectionRight 9.5, the widths sum to 7
// and end at 8, so the roadmap gets 0.5 + 1.5 = 2. Columns already past sectionRight are not
// narrowed.
void SetListLayout::setItemStops(ReportCanvas &canvas) const
{
    std::vector<double> widths;
    if (m_setup.includeNumbers)
        widths.push_back(kNarrowWidth);
    if (m_setup.includeKey)
        widths.push_back(kNarrowWidth);
    if (m_setup.includeTime)
        widths.push_back(kNarrowWidth);
    widths.push_back(kTitleWidth);
    if (m_setup.includeRoadmap)
        widths.push_back(kNarrowWidth);
    // The last column may use the rest of the line: a roadmap such as
    // "V1 C V2 C B C" is wider than its half inch and must not be cut.
    double end = canvas.marginLeft();
    for (const double w : widths)
        end += w;
    widths.back() += std::max(0.0, canvas.sectionRight() - end);

    canvas.clearTabs();
    for (size_t i = 0; i < widths.size(); ++i) {
        TabStop stop;
        stop.position = i == 0 ? canvas.marginLeft() : -1;
        stop.width = widths[i];
        canvas.setTab(stop);
    }
}

void SetListLayout::printItemTable(ReportCanvas &canvas)
{
    setItemStops(canvas);
    // Headers print in a bold copy of the song font; the rule is drawn at lineTop after the
    // newLine, between headers and first row, reaching kRuleOverhang past both section edges.
    if (m_setup.printColumnHeaders) {
        TFontSetup bold = m_setup.songFont;
        bold.bold = true;
        canvas.setFont(bold);
        // The headers stay with the first row below them.
        keepLines(canvas, 2);
        if (m_setup.includeNumbers)
            canvas.printTab(QStringLiteral("#"));
        if (m_setup.includeKey)
            canvas.printTab(QStringLiteral("Key"));
        if (m_setup.includeTime)
            canvas.printTab(QStringLiteral("Time"));
        canvas.printTab(QStringLiteral("Title"));
        if (m_setup.includeRoadmap)
            canvas.printTab(QStringLiteral("Roadmap"));
        canvas.newLine();
        const double y = canvas.lineTop();
        canvas.line(
            canvas.sectionLeft() - kRuleOverhang, y, canvas.sectionRight() + kRuleOverhang, y, kRulePen);
    }
    for (const SetListItem &item : m_data.items)
        printItemRow(canvas, item);
    canvas.newLine();
    canvas.clearTabs();
}

void SetListLayout::printItemRow(ReportCanvas &canvas, const SetListItem &item)
{
    // The font is set before wrapping so titles and roadmaps are measured in the font they print
    // in.
    canvas.setFont(item.song ? m_setup.songFont : m_setup.freeTextFont);
    // A title or roadmap wider than its column goes on in the lines below
    // rather than being cut; the row stays on one page when it fits on one.
    const size_t titleStop
        = size_t(m_setup.includeNumbers) + size_t(m_setup.includeKey) + size_t(m_setup.includeTime);
    const QStringList title = canvas.wrap(item.title, canvas.tabs().at(titleStop).width);
    const QStringList roadmap = m_setup.includeRoadmap
        ? canvas.wrap(item.roadmap, canvas.tabs().at(titleStop + 1).width)
        : QStringList();
    const int lines = int(std::max(title.size(), roadmap.size()));
    const int perPage = int((canvas.sectionBottom() - canvas.sectionTop()) / canvas.lineHeight());
    // perPage is how many whole lines the section holds. Only a row of two or more lines that fits
    // on one page but not in the lines left is moved whole: three lines with two left and perPage
    // 40 starts a new page, while a row taller than perPage splits wherever the page fills.
    const bool keepTogether = lines > 1 && lines <= perPage && canvas.linesLeft() < lines;
    for (int line = 0; line < lines; ++line) {
        if (line > 0)
            canvas.newLine();
        if (canvas.linesLeft() <= 0 || (line == 0 && keepTogether)) {
            // Column headers are not repeated on the following pages.
            canvas.newPage();
            setItemStops(canvas);
        }
        const bool first = line == 0;
        // Number, key and time fill only the first line of a row; continuation lines get empty
        // cells there, and a number of 0 prints nothing.
        if (m_setup.includeNumbers)
            canvas.printTab(first && item.number != 0 ? QString::number(item.number) : QString());
        if (m_setup.includeKey)
            canvas.printTab(first ? item.key : QString());
        if (m_setup.includeTime)
            canvas.printTab(first ? item.timeSignature : QString());
        canvas.printTab(title.value(line));
        if (m_setup.includeRoadmap)
            canvas.printTab(roadmap.value(line));
    }
    canvas.newLine();
}

void SetListLayout::printNotesBlock(ReportCanvas &canvas)
{
    canvas.setFont(m_setup.songFont);
    // Notes wrap to the section width and print at its left edge; no newLine follows the last note
    // line, the one print adds after each copy ends it.
    const QStringList lines = canvas.wrap(plain(m_data.notes), canvas.sectionWidth());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            canvas.newLine();
        // Notes that do not fit go on at the top of the next page.
        keepLines(canvas);
        canvas.printLeft(lines.at(i), canvas.sectionLeft());
    }
}

Result<ReportSnapshot> MakeSetList(
    engine::Database &db, qint64 setId, const Settings::SetList &setup, const QSizeF &paper)
{
    auto data = LoadSetList(db, setId);
    // Loading errors are returned as they are, so an unknown set gives the NotFound error from
    // LoadSetList.
    if (!data)
        return data.error();
    SetListLayout layout(setup, std::move(*data));
    ReportCanvas canvas;
    canvas.setPaperSize(paper);
    return canvas.generate(layout, QStringLiteral("Set List"));
}

} // namespace reports
