/*
 * Connects the set and song managers' Present commands to the presentation windows. It either
 * reuses the open TPresentForm or builds a new one. A set request leaves an open presentation
 * alone, while a song request appends to it. A new form that ends up with no items is deleted
 * through dropIfEmpty. With useMultiMon, a set is started by the control window rather than by the
 * form itself.
 */
#include "ui/present/presentation.h"

#include "core/present/songlist.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "engine/database.h"
#include "ui/present/presentcontrolform.h"
#include "ui/present/presentform.h"
#include "ui/sets/setform.h"
#include "ui/songs/songform.h"

namespace {

engine::Database *openDataset()
{
    TdmDatabase *dm = TdmDatabase::instance();
    // Null when the storage module has no instance or is not connected; PresentSet then does
    // nothing.
    return dm && dm->IsConnected() ? dm->connection() : nullptr;
}

// A presentation that shows nothing goes again at once (it was never shown).
void dropIfEmpty(TPresentForm *form)
{
    if (form && form->songList().isEmpty())
        delete form;
}

} // namespace

void InstallPresentation()
{
    setManagerHooks().present = PresentSet;
    setManagerHooks().closePresentation = ClosePresentation;
    songManagerPresentHook() = PresentSong;
}

void PresentSet(QWidget *setManager, qint64 setId)
{
    if (TPresentForm::instance()) {
        if (TPresentControlForm *control = TPresentControlForm::instance();
            control && settings().presentation.useMultiMon) {
            control->raise();
            control->activateWindow();
        }
        return;
    }
    engine::Database *db = openDataset();
    if (!db)
        return;
    auto *form = new TPresentForm;
    form->addSet(*db, setId);
    // addSet has already shown any read error, and an empty set also ends here, so no window is
    // ever shown.
    if (form->songList().isEmpty()) {
        dropIfEmpty(form);
        return;
    }
    if (settings().presentation.useMultiMon) {
        auto *control = new TPresentControlForm(form, setManager);
        control->loadTree();
        control->showControl();
    } else {
        form->start();
    }
}

void PresentSong(QWidget *, qint64 songId)
{
    if (TPresentForm *open = TPresentForm::instance()) {
        if (open->addSongById(songId)) {
            open->redraw();
            open->raise();
        }
        return;
    }
    auto *form = new TPresentForm;
    // addSongById is false both for a missing song and for a failed read, which it has already
    // reported.
    if (form->addSongById(songId))
        form->start();
    else
        dropIfEmpty(form);
}

void ClosePresentation()
{
    if (TPresentControlForm *control = TPresentControlForm::instance())
        control->close();
    if (TPresentForm *form = TPresentForm::instance())
        form->close();
}
