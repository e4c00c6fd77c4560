#pragma once

#include <QString>

// Whether name, in any case, is one of the files DatasetFileLists can give:
// of the data list (the version file, the tables' ".DAT", ".IDX", ".BLB"),
// or of the local list (KL.INI and the saved filters' files).
bool IsDatasetFileName(const QString &name);
bool IsLocalFileName(const QString &name);
