/*
 * Holds INI settings in memory. load decodes a file, and parse splits it into a preamble and
 * sections whose lines keep keys, comments and odd text in their order; toText and save rebuild
 * the text. Every typed read goes through findValue and falls back to its default. Every write
 * goes through writeString, which creates the section on first use and replaces a key in place.
 * The font and margin helpers read and write groups of keys, and convert between the 0x00BBGGRR
 * colour layout and QColor.
 */
#include "core/shell/inifile.h"

#include "core/shell/filewrite.h"
#include "core/shell/helpers.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QStringDecoder>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// A UTF-8 byte-order mark is dropped first. The stateless decoder reports invalid sequences
// through hasError, so text that is not valid UTF-8 is decoded again from the same bytes as
// Windows-1252, or as Latin-1 when that codec is unavailable.
QString decodeText(const QByteArray &bytes)
{
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(data);
    if (!utf8.hasError())
        return text;
    QStringDecoder ansi("windows-1252");
    if (ansi.isValid())
        return ansi(data);
    return QString::fromLatin1(data);
}

// A leading "$" or "0x" selects base 16, so "$1F" and "0x1f" both give 31. out is left untouched
// on failure, which is how readInteger keeps its default.
bool parseInteger(const QString &raw, int &out)
{
    const QString text = raw.trimmed();
    bool ok = false;
    int value = 0;
    if (text.startsWith(QLatin1Char('$')))
        value = text.mid(1).toInt(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    if (ok)
        out = value;
    return ok;
}

QLocale readingLocale(const QLocale &base)
{
    // Without this a German locale reads "0.75" as 75 (the dot groups digits).
    QLocale locale = base;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    return locale;
}

// The user's locale is tried first and the C locale second, so "0.75" still reads where the comma
// is the decimal separator. Infinity and NaN are rejected, and out is left as it was on any
// failure.
bool parseFloat(const QString &raw, double &out)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return false;
    bool ok = false;
    double value = readingLocale(QLocale()).toDouble(text, &ok);
    if (!ok)
        value = readingLocale(QLocale::c()).toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// "\r\n" is replaced first, so a Windows line break becomes one space and not two.
QString lineBreaksAsSpaces(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

TFontSetup MakeFontSetup(const QString &face, int size, bool bold)
{
    TFontSetup font;
    font.face = face;
    font.size = size;
    font.bold = bold;
    return font;
}

QString DesktopFontFace(const QString &face)
{
    static const QStringList windowsDialogFaces = { QStringLiteral("MS Sans Serif"),
        QStringLiteral("Microsoft Sans Serif"), QStringLiteral("MS Shell Dlg"),
        QStringLiteral("MS Shell Dlg 2"), QStringLiteral("Segoe UI"), QStringLiteral("Tahoma") };
    // The trimmed face is compared without regard to case, so " tahoma " is replaced as well.
    if (!qGuiApp || !windowsDialogFaces.contains(face.trimmed(), Qt::CaseInsensitive))
        return face;
    return QGuiApplication::font().family();
}

void ApplyFont(const TFontSetup &setup, QFont &font)
{
    font.setFamily(DesktopFontFace(setup.face));
    // A size of 0 or less keeps the font's current point size.
    if (setup.size > 0)
        font.setPointSize(setup.size);
    font.setWeight(setup.bold ? QFont::Bold : QFont::Normal);
    font.setStyle(setup.italic ? QFont::StyleItalic : QFont::StyleNormal);
    font.setUnderline(setup.underline);
    font.setStrikeOut(setup.strikeout);
}

QColor FontColor(const TFontSetup &setup) { return ColorFromWin(setup.color); }

TFontSetup FontSetupFrom(const QFont &font, const QColor &color, quint8 charset)
{
    TFontSetup setup;
    setup.face = font.family();
    setup.size = font.pointSize() > 0 ? font.pointSize() : qRound(font.pointSizeF());
    // Any weight from DemiBold up counts as bold, and ApplyFont writes it back as Bold.
    setup.bold = font.weight() >= QFont::DemiBold;
    setup.italic = font.style() != QFont::StyleNormal;
    setup.underline = font.underline();
    setup.strikeout = font.strikeOut();
    setup.color = ColorToWin(color);
    setup.charset = charset;
    return setup;
}

QColor ColorFromWin(qint32 value)
{
    // With a zero high byte, the bytes from the bottom are red, green and blue: 0x000080FF gives
    // red 255, green 128, blue 0.
    const quint32 v = quint32(value);
    if ((v & 0xFF000000u) == 0)
        return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
    // A high byte of 0x80 or 0xFF marks a system colour index in the low byte. Any other high
    // byte, and any index not listed, falls through to black.
    if ((v & 0xFF000000u) == 0x80000000u || (v & 0xFF000000u) == 0xFF000000u) {
        // Windows system colours by index: the ones a font or a background
        // stored by an older release can hold.
        switch (v & 0xFF) {
        case 5: // window
        case 14: // highlighted text
            return QColor(255, 255, 255);
        case 13: // highlight
            return QColor(0, 120, 215);
        case 15: // button face
            return QColor(240, 240, 240);
        case 16: // button shadow
        case 17: // grey text
            return QColor(160, 160, 160);
        default:
            break;
        }
    }
    return QColor(0, 0, 0);
}

qint32 ColorToWin(const QColor &color)
{
    // An invalid colour is stored as black. The result always has a zero high byte: red 255 with
    // blue 0x10 gives 0x001000FF.
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(0, 0, 0);
    return qint32(quint32(rgb.red()) | (quint32(rgb.green()) << 8) | (quint32(rgb.blue()) << 16));
}

// ---------------------------------------------------------------------------

Status IniFile::load(const QString &path)
{
    // Clearing first means a missing file leaves empty settings rather than the previous content.
    clear();
    QFile file(path);
    if (!file.exists())
        return {};
    // A directory at path is reported as a read error rather than loaded as empty.
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return Error(Error::Code::File, QStringLiteral("Unable to read ") + path);
    parse(decodeText(file.readAll()));
    return {};
}

Status IniFile::save(const QString &path, bool ownerOnly) const
{
    const QByteArray bytes = toText().toUtf8();
    // The temporary file is the owner's alone until it is complete, so a
    // password in it is never readable by others, not even for a moment.
    return WriteFileReplacing(
        path,
        [&](const QString &temporaryPath) -> Status {
            QFile file(temporaryPath);
            // A failed flush of buffered data is a failed write (a full disk).
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()
                && file.flush())
                return Status();
            // errno is copied at once, before building the message can overwrite it.
            const int error = errno;
            return Error(Error::Code::File,
                QStringLiteral("Unable to write ") + path + QStringLiteral(": ")
                    + QString::fromLocal8Bit(std::strerror(error)));
        },
        LinkRule::Follow,
        ownerOnly ? QFileDevice::ReadOwner | QFileDevice::WriteOwner : QFileDevice::Permissions());
}

void IniFile::parse(const QString &text)
{
    clear();
    // The text is split on '\n' only; the '\r' of a Windows line end, and any indentation, are
    // removed by trimmed().
    const QStringList lines = text.split(QLatin1Char('\n'));
    Section *current = nullptr;
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // A header without ']' takes the rest of the line as its name: "[Main" gives "Main".
            qsizetype end = line.indexOf(QLatin1Char(']'));
            if (end < 0)
                end = line.size();
            const QString name = line.mid(1, end - 1).trimmed();
            // A repeated header joins the first section of that name.
            current = &sectionForWrite(name);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const bool isComment = line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'));
        Line entry;
        // Because the line is trimmed, eq > 0 means the text before '=' is not blank, so the key
        // is non-empty here. "=x" and comments such as ";a=b" stay raw.
        if (eq > 0 && !isComment) {
            entry.key = line.left(eq).trimmed();
            entry.value = line.mid(eq + 1).trimmed();
        }
        // Comments and other lines that are not key=value are stored whole with an empty key.
        // Lookups skip them, and toText writes them back unchanged.
        if (entry.key.isEmpty()) {
            entry.key.clear();
            entry.value = line;
        }
        // Lines before any header go to m_preamble in their trimmed form.
        if (current)
            current->lines.push_back(entry);
        else
            m_preamble.append(line);
    }
}

// Blank lines read in were dropped by parse. Here one blank line follows the preamble when it is
// present, and one follows each section, so a saved file always has this spacing.
QString IniFile::toText() const
{
    QString text;
    for (const QString &line : m_preamble)
        text += line + QLatin1Char('\n');
    if (!m_preamble.isEmpty())
        text += QLatin1Char('\n');
    for (const Section &section : m_sections) {
        text += QLatin1Char('[') + section.name + QLatin1String("]\n");
        for (const Line &line : section.lines) {
            if (line.key.isEmpty())
                text += line.value + QLatin1Char('\n');
            else
                text += line.key + QLatin1Char('=') + line.value + QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
    }
    return text;
}

void IniFile::clear()
{
    m_preamble.clear();
    m_sections.clear();
}

// parse and every write add sections only through sectionForWrite, so at most one section has a
// given name when case is ignored, and this linear search finds it.
const IniFile::Section *IniFile::findSection(const QString &name) const
{
    for (const Section &section : m_sections) {
        if (section.name.compare(name, Qt::CaseInsensitive) == 0)
            return &section;
    }
    return nullptr;
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    // The const_cast is sound because the pointer refers to a member of this non-const object.
    return const_cast<Section *>(std::as_const(*this).findSection(name));
}

IniFile::Section &IniFile::sectionForWrite(const QString &name)
{
    if (Section *section = findSection(name))
        return *section;
    // push_back can reallocate m_sections, so a Section pointer or reference taken before this
    // call must not be used after it.
    m_sections.push_back(Section { name, {} });
    return m_sections.back();
}

// An empty key returns null, so raw lines, which are stored with empty keys, are never found as
// values. When a key is repeated, the first one wins.
const QString *IniFile::findValue(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s || key.isEmpty())
        return nullptr;
    for (const Line &line : s->lines) {
        if (!line.key.isEmpty() && line.key.compare(key, Qt::CaseInsensitive) == 0)
            return &line.value;
    }
    return nullptr;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const QString *value = findValue(section, key);
    return value ? *value : def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const QString *value = findValue(section, key);
    int result = def;
    if (value)
        parseInteger(*value, result);
    return result;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // Because this goes through readInteger, "true" is not a number and gives def, while "$10" is
    // true.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString &section, const QString &key, double def) const
{
    const QString *value = findValue(section, key);
    double result = def;
    if (value)
        parseFloat(*value, result);
    return result;
}

QDate IniFile::readDate(const QString &section, const QString &key, const QDate &def) const
{
    const QString *value = findValue(section, key);
    double days = 0;
    // Trace: "45000.75" truncates to 45000 days after 1899-12-30, and "-1.5" truncates toward zero
    // to -1, giving 1899-12-29.
    if (!value || !parseFloat(*value, days))
        return def;
    // The fraction is the time of day, also for days before the zero date.
    const double whole = std::trunc(days);
    if (std::fabs(whole) > 3.0e6) // beyond the year 9999 either way
        return def;
    return ZeroDate().addDays(qint64(whole));
}

// Every typed write, and writeList, ends here; this is the only place that adds a key.
void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    if (key.isEmpty())
        return;
    Section &s = sectionForWrite(section);
    // A value is one line; a line break would start a new key on reading.
    const QString stored = lineBreaksAsSpaces(value);
    // The first line with this key in any case is overwritten and keeps its spelling and position.
    // Later duplicates are left as they are.
    for (Line &line : s.lines) {
        if (!line.key.isEmpty() && line.key.compare(key, Qt::CaseInsensitive) == 0) {
            line.value = stored;
            return;
        }
    }
    s.lines.push_back(Line { key, stored });
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeFloat(const QString &section, const QString &key, double value)
{
    QLocale locale;
    // OmitGroupSeparator keeps digit grouping out of the text, and FloatingPointShortest gives the
    // fewest digits that read back as the same double. The user's decimal separator is used, which
    // readFloat tries first.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    writeString(section, key, locale.toString(value, 'g', QLocale::FloatingPointShortest));
}

void IniFile::writeDate(const QString &section, const QString &key, const QDate &value)
{
    // daysTo counts whole days, so 1900-01-01 is written as 2. An invalid date is written as 0,
    // which readDate turns into the zero date.
    writeInteger(section, key, value.isValid() ? int(ZeroDate().daysTo(value)) : 0);
}

void IniFile::eraseSection(const QString &section)
{
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        if (it->name.compare(section, Qt::CaseInsensitive) == 0) {
            m_sections.erase(it);
            return;
        }
    }
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    Section *s = findSection(section);
    if (!s || key.isEmpty())
        return;
    // Every line with the key is removed, duplicates included, while raw lines with empty keys
    // stay.
    std::erase_if(s->lines, [&key](const Line &line) {
        return !line.key.isEmpty() && line.key.compare(key, Qt::CaseInsensitive) == 0;
    });
}

bool IniFile::sectionExists(const QString &section) const { return findSection(section) != nullptr; }

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findValue(section, key) != nullptr;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Section &section : m_sections)
        names.append(section.name);
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    if (const Section *s = findSection(section)) {
        for (const Line &line : s->lines) {
            // Keys that differ only in case are listed once, in the spelling met first.
            if (!line.key.isEmpty() && !names.contains(line.key, Qt::CaseInsensitive))
                names.append(line.key);
        }
    }
    return names;
}

QStringList IniFile::readList(const QString &section) const
{
    const Section *s = findSection(section);
    if (!s)
        return {};
    // Count bounds the accepted indexes: with Count 3, keys 0, 1 and 2 are taken and key 3 is
    // ignored. A Count of 0 or less gives an empty list.
    const int count = readInteger(section, QStringLiteral("Count"), 100);
    // Walk the keys that are there rather than 0 ... Count-1, so that a huge
    // Count typed by hand costs nothing. Only the plain spelling of a number
    // names an item, as a lookup of "5" would not find "05".
    std::vector<std::pair<int, QString>> items;
    for (const Line &line : s->lines) {
        if (line.key.isEmpty() || line.value.isEmpty())
            continue;
        bool ok = false;
        const int index = line.key.toInt(&ok);
        // The round trip through QString::number rejects "05" and "+5", which toInt would accept
        // as 5.
        if (!ok || index < 0 || index >= count || QString::number(index) != line.key)
            continue;
        items.emplace_back(index, line.value);
    }
    // Sorted stably, the first of several lines for one number comes first
    // and is the one kept: linear after the sort, however long the list.
    std::stable_sort(
        items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    items.erase(std::unique(items.begin(), items.end(),
                    [](const auto &a, const auto &b) { return a.first == b.first; }),
        items.end());
    QStringList result;
    result.reserve(qsizetype(items.size()));
    for (const auto &item : items)
        result.append(item.second);
    return result;
}

void IniFile::writeList(const QString &section, const QStringList &items)
{
    // Emptied where it stands rather than erased and added at the end, so
    // that rewriting an unchanged file gives the same file.
    sectionForWrite(section).lines.clear();
    // Count comes first and the items follow as "0", "1" and so on. Each item goes through
    // writeString, so a line break inside an item is stored as a space.
    writeInteger(section, QStringLiteral("Count"), int(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        writeString(section, QString::number(i), items.at(i));
}

TFontSetup IniFile::readFont(const QString &section, const QString &prefix, const TFontSetup &def) const
{
    TFontSetup font;
    font.face = readString(section, prefix + QStringLiteral("Name"), def.face);
    font.size = readInteger(section, prefix + QStringLiteral("Size"), def.size);
    font.bold = readBool(section, prefix + QStringLiteral("Bold"), def.bold);
    font.italic = readBool(section, prefix + QStringLiteral("Italic"), def.italic);
    font.underline = readBool(section, prefix + QStringLiteral("Underline"), def.underline);
    font.strikeout = readBool(section, prefix + QStringLiteral("Strikeout"), def.strikeout);
    // The colour may be decimal or "$"/"0x" hexadecimal, as readInteger allows; writeFont stores
    // it in decimal.
    font.color = readInteger(section, prefix + QStringLiteral("Color"), def.color);
    const int charset = readInteger(section, prefix + QStringLiteral("Charset"), def.charset);
    // A Charset outside 0..255 falls back to def.charset rather than wrapping into the quint8.
    font.charset = charset >= 0 && charset <= 255 ? quint8(charset) : def.charset;
    return font;
}

void IniFile::writeFont(const QString &section, const QString &prefix, const TFontSetup &font)
{
    writeString(section, prefix + QStringLiteral("Name"), font.face);
    writeInteger(section, prefix + QStringLiteral("Size"), font.size);
    writeBool(section, prefix + QStringLiteral("Bold"), font.bold);
    writeBool(section, prefix + QStringLiteral("Italic"), font.italic);
    writeBool(section, prefix + QStringLiteral("Underline"), font.underline);
    writeBool(section, prefix + QStringLiteral("Strikeout"), font.strikeout);
    writeInteger(section, prefix + QStringLiteral("Color"), font.color);
    writeInteger(section, prefix + QStringLiteral("Charset"), font.charset);
}

TMarginSetup IniFile::readMargins(const QString &section, const TMarginSetup &def) const
{
    TMarginSetup m;
    m.left = readFloat(section, QStringLiteral("LMargin"), def.left);
    m.right = readFloat(section, QStringLiteral("RMargin"), def.right);
    m.top = readFloat(section, QStringLiteral("TMargin"), def.top);
    m.bottom = readFloat(section, QStringLiteral("BMargin"), def.bottom);
    m.orientation = readInteger(section, QStringLiteral("Orientation"), def.orientation);
    return m;
}

void IniFile::writeMargins(const QString &section, const TMarginSetup &margins)
{
    writeFloat(section, QStringLiteral("LMargin"), margins.left);
    writeFloat(section, QStringLiteral("RMargin"), margins.right);
    writeFloat(section, QStringLiteral("TMargin"), margins.top);
    writeFloat(section, QStringLiteral("BMargin"), margins.bottom);
    writeInteger(section, QStringLiteral("Orientation"), margins.orientation);
}
