#pragma once

#include "core/reports/reportsnapshot.h"
#include "engine/result.h"

#include <QString>
#include <QStringList>

#include <vector>

class QPainter;

// Everything a generated report can become. Each writer reads the snapshot
// only; files are written whole beside the target and renamed over it, so a
// failed write leaves the previous file as it was.

namespace reports {

enum class ExportFormat : int { Pdf = 0, Rtf = 1, Html = 2, Excel = 3, Text = 4 };

struct ExportFormatInfo
{
    ExportFormat format;
    QString extension; // without the dot
    QString description; // as the file dialogs list it
};

// In the order the dialogs list them.
const std::vector<ExportFormatInfo> &ExportFormats();
const ExportFormatInfo &FormatInfo(ExportFormat format);
// "pdf", "PDF", "htm", "html", "xlsx", "txt", ...; nullopt when unknown.
std::optional<ExportFormat> FormatFromName(const QString &name);
// Every format's description, in the dialogs' order (file dialog filters).
QStringList ExportDescriptions();

struct PdfOptions
{
    QString backgroundImage; // drawn behind every page; empty = none
    int resolution = 1200; // dots per inch of the page description
};

// Draws page pageIndex of snapshot on painter, one inch being dpi device
// pixels, the page's top left at the painter's origin. deviceDpi is the
// painter device's logical resolution (fonts are sized against it).
void RenderPage(
    QPainter &painter, const ReportSnapshot &snapshot, int pageIndex, double dpi, double deviceDpi);

Status WritePdf(const QString &fileName, const ReportSnapshot &snapshot, const PdfOptions &options = {});
Status WriteRtf(const QString &fileName, const ReportSnapshot &snapshot);
Status WriteHtml(const QString &fileName, const ReportSnapshot &snapshot);
Status WriteXlsx(const QString &fileName, const ReportSnapshot &snapshot);
Status WriteText(const QString &fileName, const ReportSnapshot &snapshot);
Status WriteReport(
    const QString &fileName, const ReportSnapshot &snapshot, ExportFormat format, const PdfOptions &pdf = {});

// The bytes the text, HTML and RTF writers put in their files.
QByteArray ReportText(const ReportSnapshot &snapshot);
QByteArray ReportHtml(const ReportSnapshot &snapshot);
QByteArray ReportRtf(const ReportSnapshot &snapshot);

} // namespace reports
