/*
 * Connects the Set Manager's print hook to the set prints, so each SetPrintKind calls its matching
 * Print function with the manager as parent and the set's identifier.
 */
#include "ui/reports/songprinting.h"

#include "ui/sets/setform.h"

void InstallSongPrinting()
{
    setManagerHooks().print = [](QWidget *setManager, SetPrintKind kind, qint64 setId) {
        switch (kind) {
        case SetPrintKind::SetList:
            PrintSetList(setManager, setId);
            break;
        case SetPrintKind::Songsheet:
            PrintSetSongSheet(setManager, setId);
            break;
        case SetPrintKind::LeadSheets:
            PrintSetLeadSheets(setManager, setId);
            break;
        case SetPrintKind::Overheads:
            PrintSetOverheads(setManager, setId);
            break;
        }
    };
}
