/*
 * Prints one set's order of service: the constructor fixes the caption and the page-setup page,
 * and when the run starts createLayout reads the set from the connected database and hands it,
 * with the set-list settings, to a SetListLayout.
 */
#include "ui/reports/setlistform.h"

#include "core/reports/setlist.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "ui/reports/songprinting.h"

namespace {

constexpr int kSetListPageSetupPage = 2;

} // namespace

TSetPrintForm::TSetPrintForm(QWidget *parentWindow, qint64 setId)
    : TKLReportForm(parentWindow, kSetListPageSetupPage)
    , m_setId(setId)
{
    ReportCaption = QStringLiteral("Set List");
}

std::unique_ptr<reports::ReportLayout> TSetPrintForm::createLayout()
{
    TdmDatabase *dm = TdmDatabase::instance();
    // Without a connected database the run ends with no message.
    if (!dm || !dm->IsConnected())
        return nullptr;
    auto data = reports::LoadSetList(*dm->connection(), m_setId);
    if (!data) {
        ::showError(data.message());
        return nullptr;
    }
    return std::make_unique<reports::SetListLayout>(settings().setList, std::move(*data));
}

void PrintSetList(QWidget *parent, qint64 setId)
{
    TSetPrintForm report(parent, setId);
    report.RunReport();
}
