/*
 * Maps face names from reports to installed families and builds fonts from font settings: for a
 * font chooser and back, for drawing at a given page and device resolution, and for measuring at
 * any resolution. MeasureOf keeps one measure per face and style in a mutex-guarded cache whose
 * entries are never freed, so the references it returns stay valid for the rest of the program.
 */
#include "core/reports/reportfonts.h"

#include "core/reports/reportsnapshot.h"
#include "core/shell/inifile.h"

#include <QColor>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>

namespace reports {

QString ReportFontFamily(const QString &face)
{
    const QString key = face.trimmed().toLower();
    if (key == u"arial" || key == u"helvetica")
        return QStringLiteral("Liberation Sans");
    if (key == u"times new roman" || key == u"times")
        return QStringLiteral("Liberation Serif");
    if (key == u"courier new" || key == u"courier")
        return QStringLiteral("Liberation Mono");
    return face;
}

QFont ChooserFont(const TFontSetup &setup)
{
    QFont font;
    ApplyFont(setup, font);
    font.setFamily(ReportFontFamily(font.family()));
    return font;
}

TFontSetup ChosenFontSetup(const QFont &chosen, const TFontSetup &before)
{
    TFontSetup setup = FontSetupFrom(chosen, FontColor(before), before.charset);
    // Keeps the report's own name, e.g. "Arial", when the chooser returns "Liberation Sans", the
    // family that name maps to.
    if (setup.face.compare(ReportFontFamily(before.face), Qt::CaseInsensitive) == 0)
        setup.face = before.face;
    return setup;
}

QFont ReportQFont(const SnapshotFont &font, double pageDpi, double deviceDpi)
{
    QFont f(ReportFontFamily(font.face));
    // Scaling by pageDpi / deviceDpi makes the point size land on the page's pixels: 10 pt with
    // pageDpi 1200 and deviceDpi 96 gives 125 pt, which at 96 dpi is about 167 pixels, the same as
    // 10/72 of 1200. deviceDpi is held at no less than 1 and the size at no less than 0.1.
    f.setPointSizeF(std::max(0.1, font.size * pageDpi / std::max(1.0, deviceDpi)));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strikeout);
    return f;
}

double FontMeasure::width(const QString &text) const { return metrics->horizontalAdvance(text) / EmPixels; }

const FontMeasure &MeasureOf(const QString &face, bool bold, bool italic)
{
    static QMutex mutex;
    // One entry per face and style for the life of the program.
    static QHash<QString, const FontMeasure *> cache;
    // A key such as "Arial|B-" for bold upright, so each face and style combination gets one
    // entry.
    const QString key
        = face + QLatin1Char('|') + QLatin1Char(bold ? 'B' : '-') + QLatin1Char(italic ? 'I' : '-');
    QMutexLocker lock(&mutex);
    const FontMeasure *&entry = cache[key];
    if (!entry) {
        QFont f(ReportFontFamily(face));
        f.setPixelSize(int(FontMeasure::EmPixels));
        f.setBold(bold);
        f.setItalic(italic);
        f.setHintingPreference(QFont::PreferNoHinting);
        auto *measure = new FontMeasure;
        measure->metrics = new QFontMetricsF(f);
        measure->ascent = measure->metrics->ascent() / FontMeasure::EmPixels;
        measure->descent = measure->metrics->descent() / FontMeasure::EmPixels;
        entry = measure;
    }
    return *entry;
}

} // namespace reports
