#pragma once

#include "core/chords/chorddiagram.h"
#include "engine/result.h"

#include <QList>
#include <QString>

// Writes the chord table KLChords into folder (KLChords.dat), replacing a
// table file already there only once the new one is complete. The table is
// laid out as the chord table ships: UID (auto-increment, primary key,
// numbered 1, 2, ... in list order), CHORD, FRET and the 36 cell columns,
// user version 1.0, index "Name" on CHORD; opening a dataset upgrades it.
Status writeChordTable(const QString &folder, const QList<ChordDiagram> &diagrams);
