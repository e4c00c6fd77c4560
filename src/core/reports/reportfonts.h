#pragma once

#include <QFont>
#include <QString>

class QFontMetricsF;
struct TFontSetup;

namespace reports {

struct SnapshotFont;

// The installed family that stands in for a face named by a report: the
// metric-compatible Liberation faces for Arial, Times New Roman and Courier
// New, so that pages measure the same as where they were laid out.
QString ReportFontFamily(const QString &face);

// A font setting as a font chooser should open on it: the face mapped as
// above (a face that is not installed would lose its style in the chooser),
// with the size and styles of the setting.
QFont ChooserFont(const TFontSetup &setup);
// What the chooser gave, as a setting in place of before: colour and
// character set are kept, and so is before's face name when the chosen
// family is the one that face maps to.
TFontSetup ChosenFontSetup(const QFont &chosen, const TFontSetup &before);

// The font to draw font with on a device whose logical resolution is
// deviceDpi, when one inch of the page takes pageDpi device pixels.
QFont ReportQFont(const SnapshotFont &font, double pageDpi, double deviceDpi);

// Measures of a face and style, in ems (multiply by size / 72 for inches).
// Taken once per face and style at a large pixel size, so that they depend
// neither on a screen nor on hinting. Needs a QGuiApplication.
struct FontMeasure
{
    const QFontMetricsF *metrics = nullptr; // at EmPixels per em
    double ascent = 0;
    double descent = 0;
    static constexpr double EmPixels = 1000;

    double width(const QString &text) const;
};
const FontMeasure &MeasureOf(const QString &face, bool bold, bool italic);

} // namespace reports
