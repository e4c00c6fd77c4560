#pragma once

#include "engine/result.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// Writes one worksheet of an .xlsx workbook: a bold header row with the
// captions, then one row per record. Rows are asked for one at a time and
// written straight to the file, so a grid of many thousand records never
// sits in memory twice. Numbers and booleans become numeric cells, dates
// and timestamps ISO text, everything else a text cell (never a formula,
// whatever it starts with). Text longer than a cell holds is cut.
//
// The workbook is written by WriteFileReplacing (filewrite.h): beside the
// target under a temporary name and renamed over it only when complete, so
// a failed export leaves an existing file whole, and only an ordinary file
// is replaced. A failure gives Error::Code::File with the reason.
struct XlsxTable
{
    QStringList headers;
    int rowCount = 0;
    // The values of row (0-based), one per header; missing ones stay empty.
    std::function<QVariantList(int row)> row;
};

Status WriteXlsxWorkbook(
    const QString &fileName, const XlsxTable &table, const QString &sheetName = QString());
