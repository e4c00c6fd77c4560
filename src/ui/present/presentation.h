#pragma once

#include <QtGlobal>

class QWidget;

// Starting and ending a presentation from the managers.

// Routes the Set Manager's "Present" and its closing, and the Song
// Manager's "Present", to the functions below.
void InstallPresentation();

// Projects the items of set setId. While a presentation is open nothing
// changes, except that the control window comes to the front. With
// UseMultiMon the control window is opened on setManager's monitor and
// starts the presentation.
void PresentSet(QWidget *setManager, qint64 setId);
// Projects one song: appended to the open presentation, or a new one, and
// shown.
void PresentSong(QWidget *songManager, qint64 songId);
// Closes the open presentation and its control window (nothing when none).
void ClosePresentation();
