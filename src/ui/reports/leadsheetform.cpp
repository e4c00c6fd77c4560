#include "ui/reports/songprinting.h"

void PrintLeadSheet(QWidget *, qint64) { }

void PrintSetLeadSheets(QWidget *, qint64) { }

void PrintOverhead(QWidget *, qint64) { }

void PrintSetOverheads(QWidget *, qint64) { }
