#pragma once

#include "engine/result.h"

#include <QString>

// Fills the open (new) dataset from the Sample dataset's source file: songs
// with their chord diagrams and presentation lyrics, members, worship teams
// and sets with their items and team. Every record goes through the table
// objects, so identifiers, stamps and defaults are the program's own.
Status LoadSampleDataset(const QString &sourcePath);
