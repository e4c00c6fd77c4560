#pragma once

#include "engine/result.h"

#include <QString>

#include <functional>

// Tables written in an older table-file format are upgraded, with the
// engine's messages appended to "Upgrade410.txt" in the dataset folder.
Status UpgradeOldTableFiles();

// Gives records that still carry identifier 0 one from the station's range,
// together with every child row that points to them (straight to the engine:
// no stamps, no journal).
Status RenumberZeroIDs();

// Repairs and optimizes every table, then the journal tables. progress
// receives the label to show and the percentage of the current step. Rows a
// repair could not read back (and table files it had to set aside) are told
// in one warning through the message hooks, one line per table.
using RebuildProgress = std::function<void(const QString &label, int percent)>;
Status RebuildDataFiles(const RebuildProgress &progress);
