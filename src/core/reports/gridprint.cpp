/*
 * Prints a table whose rows come from a callback and turns database values into cell text. header
 * builds one boxed tab stop per column from the left margin, prints the two titles in the band
 * above the top margin and then a shaded caption row. print then fills one line per row and starts
 * a new page when the lines run out.
 */
#include "core/reports/gridprint.h"

#include "core/shell/helpers.h"

#include <QDateTime>
#include <QLocale>

namespace reports {

QString GridPrintValue(const QVariant &value, bool isDate)
{
    // Null, invalid and unlisted types print as empty cells.
    if (!value.isValid() || value.isNull())
        return QString();
    const QLocale locale;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // Up to 15 significant digits, so 0.1 prints as 0.1 and not with trailing digits.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        return date.isValid() ? date.toString(ProgramDateFormat()) : QString();
    }
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        // Midnight counts as no time and prints empty.
        return time.isValid() && time.msecsSinceStartOfDay() != 0
            ? locale.toString(time, QLocale::ShortFormat)
            : QString();
    }
    case QMetaType::QDateTime: {
        const QDateTime when = value.toDateTime();
        if (!when.isValid())
            return QString();
        // isDate picks which half of a date-time the column shows.
        return isDate ? when.date().toString(ProgramDateFormat())
                      : locale.toString(when.time(), QLocale::ShortFormat);
    }
    case QMetaType::QString:
        return value.toString();
    default:
        return QString();
    }
}

GridPrintLayout::GridPrintLayout(const Settings::DefaultReport &defaults, GridPrintSource source)
    : BaseReportLayout(defaults)
    , m_source(std::move(source))
{
    reportCaption = m_source.title1;
}

void GridPrintLayout::header(ReportCanvas &canvas)
{
    canvas.clearTabs();
    double left = canvas.marginLeft();
    for (const GridPrintColumn &column : m_source.columns) {
        TabStop stop;
        stop.position = left;
        // Each column is cut to what is left before the section's right edge, and one starting
        // past it gets width 0: with the right edge at 7.5, left at 7.0 and a width of 1.0, the
        // stop is 0.5 wide.
        stop.width = std::max(0.0, std::min(column.width, canvas.sectionRight() - left));
        stop.justify = column.justify;
        stop.boxLines = BoxAll;
        stop.innerMargin = 3;
        canvas.setTab(stop);
        left += stop.width;
    }
    canvas.setMarginTop(canvas.marginTop() - 0.75);
    canvas.setFont(m_setup.title1);
    canvas.home();
    const double centre = (canvas.sectionLeft() + canvas.sectionRight()) / 2;
    canvas.printCenter(m_source.title1, centre);
    canvas.newLine();
    canvas.setFont(m_setup.title2);
    canvas.printCenter(m_source.title2, centre);
    canvas.setMarginTop(canvas.marginTop() + 0.75);
    canvas.setFont(m_setup.caption);
    canvas.home();
    // Shade 10 is for the caption row only and goes back to 0 before the body.
    canvas.setTabShade(10);
    for (const GridPrintColumn &column : m_source.columns)
        canvas.printTab(column.caption);
    canvas.newLine();
    canvas.setTabShade(0);
    canvas.setFont(m_setup.item);
}

void GridPrintLayout::print(ReportCanvas &canvas)
{
    // The header leaves the position on the first body line.
    for (int row = 0; row < m_source.rowCount; ++row) {
        // Checked before each row, so that no row starts on a full page.
        if (canvas.linesLeft() <= 0)
            canvas.newPage();
        // Without a row callback every cell prints empty, and cells missing from a short list
        // print empty too.
        const QStringList cells = m_source.row ? m_source.row(row) : QStringList();
        for (size_t c = 0; c < m_source.columns.size(); ++c)
            canvas.printTab(cells.value(qsizetype(c)));
        canvas.newLine();
    }
}

} // namespace reports
