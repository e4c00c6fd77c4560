#include "ui/reports/songprinting.h"

void PrintSetList(QWidget *, qint64) { }
