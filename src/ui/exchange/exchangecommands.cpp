#include "ui/exchange/exchangecommands.h"

#include "ui/exchange/exportform.h"
#include "ui/exchange/importcrdform.h"
#include "ui/exchange/importform.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellservices.h"

#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"

#include <functional>

namespace {

template <typename Form> void runModal(TMainForm *mainForm, const std::function<void(Form &)> &prepare = {})
{
    // The menu rules keep the commands off without a dataset; a shortcut
    // that slips through does nothing.
    if (!datasetState().open || !dmSongs())
        return;
    Form form(mainForm);
    if (prepare)
        prepare(form);
    execDialog(&form);
}

} // namespace

void installSongExchange(TMainForm *mainForm)
{
    // One wizard reads every format; each menu item opens it on its own kind.
    mainForm->setCommandHandler(Command::ImportTextCsv, [mainForm] {
        runModal<TImportForm>(mainForm, [](TImportForm &form) { form.setSongFileFormat(std::nullopt); });
    });
    mainForm->setCommandHandler(Command::ImportSongFiles, [mainForm] {
        runModal<TImportForm>(mainForm, [](TImportForm &form) {
            if (!form.songFileFormat())
                form.setSongFileFormat(SongFileFormat::ChordPro);
        });
    });
    mainForm->setCommandHandler(Command::ImportCrdFiles, [mainForm] { runModal<TImportCRDForm>(mainForm); });
    mainForm->setCommandHandler(Command::ExportSongs, [mainForm] { runModal<TExportForm>(mainForm); });
}
