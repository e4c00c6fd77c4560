#pragma once

#include "engine/result.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

class QColor;
class QFont;

// One font as the settings file and the report pages keep it. color is in
// the 0x00BBGGRR layout of the settings file; charset is kept but never
// applied to a QFont.
struct TFontSetup
{
    QString face;
    qint32 size = 0; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    qint32 color = 0;
    quint8 charset = 0;

    bool operator==(const TFontSetup &) const = default;
};

// The usual group default: a face, a size and bold; the rest off, black.
TFontSetup MakeFontSetup(const QString &face, int size, bool bold = false);

// Face, size and the four style flags onto font (weight and slant are reset
// first). The colour is not part of a QFont: take it with FontColor.
void ApplyFont(const TFontSetup &setup, QFont &font);
// The face a stored face stands for on this desktop: the Windows dialog faces
// (MS Sans Serif, Segoe UI, Tahoma and their kin, which settings carried over
// from Windows and the shipped defaults hold) become the desktop's default
// face; any other face is returned as it is. Without an application object
// the face is returned unchanged.
QString DesktopFontFace(const QString &face);
QColor FontColor(const TFontSetup &setup);
// The font and colour as one setting, for a font dialog's answer.
TFontSetup FontSetupFrom(const QFont &font, const QColor &color, quint8 charset = 0);

// 0x00BBGGRR to a colour and back. Values with a high byte (Windows system
// colours such as the window text colour) map to the usual light-theme
// equivalent, black where there is none.
QColor ColorFromWin(qint32 value);
qint32 ColorToWin(const QColor &color);

// A page layout: margins in page units and 0 portrait / 1 landscape.
struct TMarginSetup
{
    double left = 0.5;
    double right = 0.5;
    double top = 0.5;
    double bottom = 0.5;
    int orientation = 0;

    bool operator==(const TMarginSetup &) const = default;
};

// A Windows INI file held whole in memory.
//
// Section and key names match without regard to case; the first spelling
// met is kept. Sections, keys, comments and odd lines the program does not
// know survive a load/save round trip in their order. Reads never fail: a
// missing key, or a value that is not of the asked type, gives the default.
class IniFile
{
public:
    IniFile() = default;

    // Replaces the content with the file's. A missing file loads as empty
    // and succeeds; a file that exists but cannot be read is an Error::File.
    // Text is taken as UTF-8, or as Windows-1252 when it is not valid UTF-8
    // (files carried over from Windows).
    Status load(const QString &path);
    // Writes the whole content in UTF-8 through a temporary file, so a failed
    // write leaves the old file as it was. ownerOnly: mode 0600.
    Status save(const QString &path, bool ownerOnly = false) const;

    void parse(const QString &text);
    QString toText() const;
    void clear();

    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    // Decimal, or hexadecimal after "$" or "0x".
    int readInteger(const QString &section, const QString &key, int def) const;
    // Any integer other than 0 is true.
    bool readBool(const QString &section, const QString &key, bool def) const;
    // The user's locale format, or "." as the decimal separator.
    double readFloat(const QString &section, const QString &key, double def) const;
    // A day number (a float; the fraction, the time of day, is dropped).
    QDate readDate(const QString &section, const QString &key, const QDate &def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    void writeFloat(const QString &section, const QString &key, double value);
    // A null date is written as 0, the zero date.
    void writeDate(const QString &section, const QString &key, const QDate &value);

    void eraseSection(const QString &section);
    void deleteKey(const QString &section, const QString &key);
    // A section exists when its header is there, even with no keys.
    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // A list section: "Count" (100 when missing) and the items "0" ... "Count-1";
    // empty and missing items are skipped.
    QStringList readList(const QString &section) const;
    // Replaces the section's content (in its place) by Count and every item.
    void writeList(const QString &section, const QStringList &items);

    // The eight keys prefix + Name, Size, Bold, Italic, Underline, Strikeout,
    // Color, Charset; def supplies what is missing.
    TFontSetup readFont(const QString &section, const QString &prefix, const TFontSetup &def) const;
    void writeFont(const QString &section, const QString &prefix, const TFontSetup &font);

    // LMargin, RMargin, TMargin, BMargin and Orientation.
    TMarginSetup readMargins(const QString &section, const TMarginSetup &def) const;
    void writeMargins(const QString &section, const TMarginSetup &margins);

private:
    struct Line
    {
        QString key; // empty for a line that is not key=value
        QString value; // or the raw text of that line
    };
    struct Section
    {
        QString name;
        std::vector<Line> lines;
    };

    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name);
    Section &sectionForWrite(const QString &name);
    const QString *findValue(const QString &section, const QString &key) const;

    QStringList m_preamble; // lines before the first section header
    std::vector<Section> m_sections;
};
