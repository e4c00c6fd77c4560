/*
 * Prints song sheets in two modes chosen by the caption: the songbook of marked songs, or the
 * songs of the set in SetID. Callers fix the caption or SetID before RunReport, because
 * createLayout reads them only when the run starts.
 */
#include "ui/reports/songsheetform.h"

#include "core/reports/songsheet.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "ui/reports/songprinting.h"

#include <QMessageBox>

namespace {

constexpr int kSongSheetPageSetupPage = 3;

} // namespace

TSongSheetForm::TSongSheetForm(QWidget *parentWindow)
    : TKLReportForm(parentWindow, kSongSheetPageSetupPage)
{
    ReportCaption = QStringLiteral("Song Sheet");
}

std::unique_ptr<reports::ReportLayout> TSongSheetForm::createLayout()
{
    TdmDatabase *dm = TdmDatabase::instance();
    if (!dm || !dm->IsConnected())
        return nullptr;
    auto layout = songbookMode() ? reports::MakeSongbookLayout(*dm->connection(), settings())
                                 : reports::MakeSetSongSheetLayout(*dm->connection(), SetID, settings());
    if (!layout) {
        // A failed build is shown as a warning titled with the caption, and the null layout ends
        // the run.
        QMessageBox::warning(parentWindow(), ReportCaption, layout.message());
        return nullptr;
    }
    (*layout)->reportCaption = ReportCaption;
    return std::move(*layout);
}

void PrintSongbook(QWidget *parent)
{
    TSongSheetForm report(parent);
    report.ReportCaption = QStringLiteral("Songbook");
    report.RunReport();
}

void PrintSetSongSheet(QWidget *parent, qint64 setId)
{
    TSongSheetForm report(parent);
    report.SetID = setId;
    report.RunReport();
}
