#include "ui/songs/songtools.h"

#include "core/storage/dataset.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellservices.h"
#include "ui/songs/copylyricsform.h"
#include "ui/songs/mergeform.h"

#include <QPointer>

namespace {

// Runs a window that restructures song data with the manager windows
// closed. Without an open dataset no manager can be open, and the record
// of the managers to reopen with the next dataset is left as it is.
template <typename Form> void runWithManagersClosed(TMainForm *mainForm)
{
    QPointer<TMainForm> main(mainForm);
    const bool open = datasetState().open;
    if (open)
        mainForm->CloseManagers();
    {
        Form form(mainForm);
        execDialog(&form);
    }
    if (main && open && datasetState().open && !datasetState().skipReopenManagers)
        main->ReopenManagers();
}

} // namespace

void installSongTools(TMainForm *mainForm)
{
    mainForm->setCommandHandler(
        Command::CopyLyrics, [mainForm] { runWithManagersClosed<TCopyLyricsForm>(mainForm); });
    mainForm->setCommandHandler(
        Command::MergeSongs, [mainForm] { runWithManagersClosed<TMergeForm>(mainForm); });
}
