#include "ui/exchange/exchangecommands.h"

#include "ui/exchange/exportform.h"
#include "ui/exchange/importcrdform.h"
#include "ui/exchange/importform.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellservices.h"

#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"

namespace {

template <typename Form> void runModal(TMainForm *mainForm)
{
    // The menu rules keep the commands off without a dataset; a shortcut
    // that slips through does nothing.
    if (!datasetState().open || !dmSongs())
        return;
    Form form(mainForm);
    execDialog(&form);
}

} // namespace

void installSongExchange(TMainForm *mainForm)
{
    mainForm->setCommandHandler(Command::ImportTextCsv, [mainForm] { runModal<TImportForm>(mainForm); });
    mainForm->setCommandHandler(Command::ImportCrdFiles, [mainForm] { runModal<TImportCRDForm>(mainForm); });
    mainForm->setCommandHandler(Command::ExportSongs, [mainForm] { runModal<TExportForm>(mainForm); });
}
