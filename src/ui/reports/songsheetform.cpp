#include "ui/reports/songprinting.h"

void PrintSongbook(QWidget *) { }

void PrintSetSongSheet(QWidget *, qint64) { }
