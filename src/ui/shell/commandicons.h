#pragma once

#include <QIcon>

// Small pictograms for the tool bar and the navigation bar, drawn here so
// that the program ships no image files.
enum class CommandIcon {
    NewDataset,
    OpenDataset,
    Cut,
    Copy,
    Paste,
    Songs,
    Sets,
    Members,
    Teams,
    Chords,
    Help
};

QIcon commandIcon(CommandIcon icon);
