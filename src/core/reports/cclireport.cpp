#include "core/reports/cclireport.h"

#include "engine/database.h"

#include <QHash>

namespace reports {

namespace {

    // A date may come back as a QDate or as text; text is cut to its first ten characters, so a
    // value with a time after the date part still parses as its date.
    QDate dateOf(const QVariant &value)
    {
        if (value.typeId() == QMetaType::QDate)
            return value.toDate();
        return QDate::fromString(value.toString().left(10), Qt::ISODate);
    }

    // Binds the :BeginDate and :EndDate placeholders of both queries below as ISO text.
    engine::Params period(const QDate &begin, const QDate &end)
    {
        return { { QStringLiteral("BeginDate"), begin.toString(Qt::ISODate) },
            { QStringLiteral("EndDate"), end.toString(Qt::ISODate) } };
    }

    // Widths in inches: seven number columns of 0.6 plus the 3.3 title column make 7.5 inches in
    // full.
    constexpr double kNumberWidth = 0.6;
    constexpr double kTitleWidth = 3.3;

} // namespace

Result<std::vector<CCLIReportRow>> CCLIReportRows(engine::Database &db, const QDate &begin, const QDate &end)
{
    auto r = db.query(
        QStringLiteral(
            "SELECT Title, Author, CCLINr, SS.SongID, SUM(Single) as xSingle, SUM(Projection) as "
            "xProject, SUM(Print) as xPrint, SUM(Arrange) as xArrange, SUM(Recording) as xRecord FROM "
            "KLSetSng as SS LEFT JOIN KLSets as T ON (SS.SetID=T.SetID) LEFT JOIN KLSongs as S ON "
            "(SS.SongID=S.SongID) WHERE (SS.SongID <> 0) AND (T.SetDate >= :BeginDate) AND (T.SetDate "
            "<= :EndDate) GROUP BY SS.SongID HAVING ((xSingle <> 0) OR (xProject <> 0) OR (xPrint <> "
            "0) OR (xArrange <> 0) OR (xRecord <> 0)) ORDER BY Title"),
        period(begin, end));
    // A failed query gives back its error and no rows.
    if (!r)
        return r.error();
    std::vector<CCLIReportRow> rows;
    rows.reserve(size_t(r->rows.size()));
    // The indexes follow the SELECT list: 0 title, 1 author, 2 CCLI number, 3 song id, then the
    // five sums.
    for (const QVariantList &values : std::as_const(r->rows)) {
        CCLIReportRow row;
        row.title = values.value(0).toString();
        row.author = values.value(1).toString();
        row.ccliNumber = values.value(2).toString();
        row.songId = values.value(3).toLongLong();
        row.single = values.value(4).toLongLong();
        row.projection = values.value(5).toLongLong();
        row.print = values.value(6).toLongLong();
        row.arrange = values.value(7).toLongLong();
        row.recording = values.value(8).toLongLong();
        rows.push_back(std::move(row));
    }
    return rows;
}

CCLIReportLayout::CCLIReportLayout(const Settings::DefaultReport &defaults, const Settings::CCLIReport &setup,
    std::vector<CCLIReportRow> rows)
    : BaseReportLayout(defaults)
    , m_ccli(setup)
    , m_rows(std::move(rows))
{
    reportCaption = QStringLiteral("CCLI Report");
}

void CCLIReportLayout::beforePrint(ReportCanvas &canvas)
{
    // Like the base layout, but the CCLI margins replace the defaults and only the bottom gets 0.5
    // inch more, for the footer; resetting m_next makes a second run start again at the first row.
    if (!printedAt.isValid())
        printedAt = QDateTime::currentDateTime();
    m_next = 0;
    const TMarginSetup &m = m_ccli.margins;
    canvas.setMargins(m.left, m.right, m.top, m.bottom + 0.5);
}

void CCLIReportLayout::header(ReportCanvas &canvas)
{
    // The caption prints at the plain top margin, then the margin moves 0.5 inch down so the table
    // starts below it.
    canvas.setMarginTop(m_ccli.margins.top);
    canvas.setFont(MakeFontSetup(QStringLiteral("Arial"), 12, true));
    canvas.home();
    // Centred on the whole page width, not between the margins.
    canvas.printCenter(reportCaption, canvas.pageSize().width() / 2);
    canvas.setBold(false);
    canvas.setMarginTop(m_ccli.margins.top + 0.5);
    canvas.home();
}

void CCLIReportLayout::setStops(ReportCanvas &canvas, bool headings)
{
    canvas.clearTabs();
    // The full widths fit Letter paper; on narrower paper or wider margins
    // the title column gives up the difference so that the table stays
    // inside the margins and no figure loses a digit.
    std::vector<double> widths(8, kNumberWidth);
    widths[1] = kTitleWidth;
    widths = FitColumnWidths(widths, canvas.sectionWidth(), 1);
    for (int i = 0; i < 8; ++i) {
        TabStop stop;
        stop.width = widths[size_t(i)];
        stop.position = i == 0 ? canvas.marginLeft() : -1;
        stop.boxLines = BoxAll;
        stop.innerMargin = 3;
        if (headings) {
            stop.shade = 20;
            stop.justify = i < 2 ? Justify::Left : Justify::Center;
        } else {
            // Body cells put the CCLI number and the title on the left, centre the use-only column
            // and right-align the counts so that their digits line up.
            stop.justify = i < 2 ? Justify::Left : (i == 2 ? Justify::Center : Justify::Right);
        }
        canvas.setTab(stop);
    }
}

bool CCLIReportLayout::printPage(ReportCanvas &canvas)
{
    // Both heading rows, shaded, open every page before the stops are set again for plain body
    // rows.
    setStops(canvas, true);
    TFontSetup bold = m_ccli.itemsFont;
    bold.bold = true;
    canvas.setFont(bold);
    canvas.home();
    for (const char *text : { "", "", "CCLI", "A", "B", "C", "D", "E" })
        canvas.printTab(QString::fromLatin1(text));
    canvas.newLine();
    for (const char *text :
        { "CCLI #", "Title/Author", "Use Only", "Single", "Proj.", "Print", "Arrange.", "Rec." })
        canvas.printTab(QString::fromLatin1(text));
    canvas.newLine();
    canvas.setFont(m_ccli.itemsFont);

    setStops(canvas, false);
    // Fills rows until the page has no lines left; m_next keeps the place for the next call, and
    // the return is true while rows remain unprinted.
    while (canvas.linesLeft() > 0 && m_next < m_rows.size()) {
        const CCLIReportRow &row = m_rows[m_next++];
        canvas.printTab(row.ccliNumber);
        canvas.printTab(row.title + QLatin1Char('/') + row.author);
        canvas.printTab(QString());
        for (const qint64 n : { row.single, row.projection, row.print, row.arrange, row.recording })
            canvas.printTab(QString::number(n));
        canvas.newLine();
    }
    return m_next < m_rows.size();
}

void CCLIReportLayout::footer(ReportCanvas &canvas)
{
    // Prints in the 0.5 inch band that beforePrint added to the bottom margin, then restores that
    // margin.
    canvas.setFont(MakeFontSetup(QStringLiteral("Arial"), 8));
    canvas.setMarginBottom(m_ccli.margins.bottom);
    canvas.printFooter(QStringLiteral("Page ") + QString::number(canvas.pageNumber()), Justify::Left);
    canvas.printFooter(QStringLiteral("Printed by Cantora"), Justify::Center);
    canvas.printFooter(QStringLiteral("Date ") + printedText(), Justify::Right);
    canvas.setMarginBottom(m_ccli.margins.bottom + 0.5);
}

Result<std::vector<SongUsage>> CalculateUsage(engine::Database &db, const QDate &begin, const QDate &end,
    const std::function<void(int percent)> &progress)
{
    // Every write below goes through this transaction; each early return leaves it uncommitted.
    engine::Transaction transaction(db);
    if (!transaction.status())
        return transaction.status().error();
    // Zeroing every count first is what gives unused songs 0, because the loop below writes only
    // the songs used in the period.
    if (auto reset = db.exec(QStringLiteral("UPDATE KLSongs SET TIMESUSED = 0")); !reset)
        return reset.error();
    // The WHERE on the set's columns drops songs without a set in range despite the LEFT JOINs, so
    // only used songs come back, each with its count and its first and last set date.
    auto used = db.query(
        QStringLiteral(
            "SELECT S.SongID,S.Title,Count(*) as THECOUNT,MIN(T.SetDate) as MinDate,MAX(T.SetDate) as "
            "MaxDate FROM KLSongs as S LEFT JOIN KLSetSng as SS ON (SS.SongID = S.SongID) LEFT JOIN "
            "KLSets as T ON (SS.SETID = T.SetID) WHERE (T.SETDATE >= :BeginDate) and (T.SetDate <= "
            ":EndDate) and (T.CNTUSAGE=true) GROUP BY S.SongID ORDER BY S.Title"),
        period(begin, end));
    if (!used)
        return used.error();
    // The dates the songs hold now, read at once rather than a song at a time.
    auto current = db.query(QStringLiteral("SELECT SONGID, INTRODUCED, LASTUSED FROM KLSongs"));
    if (!current)
        return current.error();
    QHash<qint64, std::pair<QDate, QDate>> dates;
    dates.reserve(current->rows.size());
    for (const QVariantList &row : std::as_const(current->rows))
        dates.insert(row.value(0).toLongLong(), { dateOf(row.value(1)), dateOf(row.value(2)) });

    std::vector<SongUsage> changes;
    const qsizetype count = used->rows.size();
    for (qsizetype n = 0; n < count; ++n) {
        if (progress)
            progress(int(std::lround(double(n + 1) / double(count) * 100)));
        const QVariantList &row = used->rows.at(n);
        const qint64 songId = row.value(0).toLongLong();
        const auto found = dates.constFind(songId);
        // A song missing from the earlier read is skipped and not written.
        if (found == dates.constEnd())
            continue;
        SongUsage usage;
        usage.songId = songId;
        usage.title = row.value(1).toString();
        usage.timesUsed = row.value(2).toInt();
        usage.introduced = found->first;
        usage.lastUsed = found->second;
        const QDate minDate = dateOf(row.value(3));
        const QDate maxDate = dateOf(row.value(4));
        // Dates only widen: the stored last use can move later and the first use earlier, never
        // the reverse; an invalid stored date takes the period's date.
        if (maxDate.isValid() && (!usage.lastUsed.isValid() || maxDate > usage.lastUsed))
            usage.lastUsed = maxDate;
        if (minDate.isValid() && (!usage.introduced.isValid() || usage.introduced > minDate))
            usage.introduced = minDate;
        // An invalid date is bound as an empty QVariant rather than as text.
        const auto iso
            = [](const QDate &d) { return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant(); };
        auto written = db.exec(
            QStringLiteral("UPDATE KLSongs SET TIMESUSED = :Count, INTRODUCED = :Introduced, "
                           "LASTUSED = :LastUsed WHERE SONGID = :SongID"),
            { { QStringLiteral("Count"), usage.timesUsed },
                { QStringLiteral("Introduced"), iso(usage.introduced) },
                { QStringLiteral("LastUsed"), iso(usage.lastUsed) }, { QStringLiteral("SongID"), songId } });
        if (!written)
            return written.error();
        changes.push_back(std::move(usage));
    }
    // A failed commit returns its error and no list.
    if (Status committed = transaction.commit(); !committed)
        return committed.error();
    return changes;
}

} // namespace reports
