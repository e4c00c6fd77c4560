#pragma once

#include <QtGlobal>

class QWidget;

// The song and set prints the managers and the main window start. Each
// creates its report, runs it (the output dialog, then preview, printer or
// file) and frees it; a failure has been shown to the user.

// Routes the Set Manager's "Print" list to the set prints below.
void InstallSongPrinting();

// "&Songbook...": every song marked for the songbook.
void PrintSongbook(QWidget *parent);
// The songs of one set, each in its set item's key.
void PrintSetSongSheet(QWidget *parent, qint64 setId);

// One song of the Song Manager, and every song of a set.
void PrintLeadSheet(QWidget *parent, qint64 songId);
void PrintSetLeadSheets(QWidget *parent, qint64 setId);
void PrintOverhead(QWidget *parent, qint64 songId);
void PrintSetOverheads(QWidget *parent, qint64 setId);

// The order of service of one set.
void PrintSetList(QWidget *parent, qint64 setId);
