#pragma once

#include "core/reports/reportsnapshot.h"

#include <QList>
#include <QSizeF>
#include <QString>

// Golden files of report pages, in tests/data/reports/NAME.golden.
// KL_UPDATE_GOLDEN=1 writes them from the run instead of comparing.

// Golden pages show the time of printing with its zone: they are made in
// UTC wherever the test runs. Call it in initTestCase.
void UseUtcForGoldens();

QString goldenPath(const QString &name);
// Compares text with the golden file line by line (the first difference
// fails the test).
void compareGoldenText(const QByteArray &text, const QString &name);
// The snapshot's text with positions to 1/100 inch.
void compareGolden(const reports::ReportSnapshot &snapshot, const QString &name);
// The text of a PDF file as pdftotext -layout reads it back, or a line
// saying why it could not be read.
QString PdfText(const QString &pdfFile);
// Each page of a PDF file as it shows (inches, turned by the page's
// rotation), as pdfinfo reads them; empty when it cannot be read.
QList<QSizeF> PdfPageSizes(const QString &pdfFile);

// Every text of a page, in the order printed.
QStringList PageTexts(const reports::ReportPage &page);
// The first text operation of page that reads text, or nullptr.
const reports::DrawOp *FindText(const reports::ReportPage &page, const QString &text);
