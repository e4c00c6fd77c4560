/*
 * Lays out the header and footer that reports share on a ReportCanvas. beforePrint widens the top
 * margin by 0.75 inch and the bottom margin by 0.5 inch to reserve two bands. header and footer
 * each shrink their margin back for a moment, print into the band and then restore the margin. The
 * body therefore always prints inside the widened margins.
 */
#include "core/reports/basereport.h"

#include "core/shell/helpers.h"

#include <QLocale>

namespace reports {

BaseReportLayout::BaseReportLayout(const Settings::DefaultReport &setup)
    : m_setup(setup)
{
}

void BaseReportLayout::beforePrint(ReportCanvas &canvas)
{
    // A time already set is kept, so every footer of the run shows one time.
    if (!printedAt.isValid())
        printedAt = QDateTime::currentDateTime();
    canvas.setMargins(
        m_setup.leftMargin, m_setup.rightMargin, m_setup.topMargin + 0.75, m_setup.bottomMargin + 0.5);
}

void BaseReportLayout::header(ReportCanvas &canvas)
{
    // Moves the top edge up into the band that beforePrint reserved, so home() starts the titles
    // there; the +0.75 further down gives the body its margin back.
    canvas.setMarginTop(canvas.marginTop() - 0.75);
    // The font first, so that line 1 is a line of the title's height.
    canvas.setFont(m_setup.title1);
    canvas.home();
    const double centre = (canvas.sectionLeft() + canvas.sectionRight()) / 2;
    canvas.printCenter(headerLine1, centre);
    canvas.newLine();
    canvas.setFont(m_setup.title2);
    canvas.printCenter(reportCaption, centre);
    canvas.newLine();
    if (!headerLine3.isEmpty()) {
        canvas.printCenter(headerLine3, centre);
        canvas.newLine();
    }
    canvas.setFont(m_setup.item);
    canvas.setMarginTop(canvas.marginTop() + 0.75);
    canvas.home();
}

QString BaseReportLayout::printedText() const
{
    return printedAt.date().toString(ProgramDateFormat()) + QLatin1Char(' ')
        + QLocale().toString(printedAt.time(), QLocale::LongFormat);
}

void BaseReportLayout::footer(ReportCanvas &canvas)
{
    // Opens the 0.5 inch band at the bottom for the footer and closes it again afterwards.
    canvas.setMarginBottom(canvas.marginBottom() - 0.5);
    canvas.setFont(m_setup.footer);
    canvas.printFooter(QStringLiteral("Page ") + QString::number(canvas.pageNumber()), Justify::Left);
    canvas.printFooter(printedText(), Justify::Right);
    canvas.setMarginBottom(canvas.marginBottom() + 0.5);
}

} // namespace reports
