/*
 * Free functions for version numbers, path and name strings, dates, case-insensitive file lookup
 * and printf-style messages. None keeps any state, so they can be called in any order.
 * ParseVersion produces what FormatVersion3 prints, DateText uses ZeroDate to blank the "no date"
 * value, and pathNoCase builds a path in the given spelling when findFileNoCase returns empty.
 */
#include "core/shell/helpers.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <unistd.h>

namespace {

// Spaces around the piece are trimmed first, so " 7 " gives 7, while "300" or "x" gives 0.
quint8 versionByte(const QString &piece)
{
    bool ok = false;
    const int value = piece.trimmed().toInt(&ok);
    return ok && value >= 0 && value <= 255 ? quint8(value) : quint8(0);
}

} // namespace

VersionBytes ParseVersion(const QString &text)
{
    VersionBytes bytes { 0, 0, 0, 0 };
    qsizetype start = 0;
    for (int i = 0; i < 3; ++i) {
        const qsizetype dot = text.indexOf(QLatin1Char('.'), start);
        if (dot < 0)
            return bytes;
        bytes[i] = versionByte(text.mid(start, dot - start));
        start = dot + 1;
    }
    // The build piece runs to the end of the text, so "1.2.3.4.5" leaves "4.5", which fails toInt
    // and gives build 0.
    bytes[3] = versionByte(text.mid(start));
    return bytes;
}

QString FormatVersion3(const VersionBytes &version)
{
    return QStringLiteral("%1.%2.%3").arg(version[0]).arg(version[1]).arg(version[2]);
}

bool IsAdministrator() { return ::geteuid() == 0; }

void SplitString(const QString &text, QChar delimiter, QStringList &list)
{
    if (text.isEmpty() || delimiter.isNull())
        return;
    // KeepEmptyParts keeps the pieces between adjacent delimiters, so "a,,b" appends "a", "" and
    // "b" after whatever list already holds.
    list.append(text.split(delimiter, Qt::KeepEmptyParts));
}

QString PadRight(const QString &text, QChar ch, int length)
{
    if (text.size() >= length)
        return text;
    // QString(count, ch) builds the fill: "ab" padded to length 5 with '.' gives "ab...".
    return text + QString(length - text.size(), ch);
}

QString FileBaseName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // The first dot ends the name, not the last, and a leading dot leaves nothing: ".profile"
    // gives "".
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString WithTrailingDelimiter(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

QString WithoutTrailingDelimiter(const QString &folder)
{
    QString result = folder;
    // The size > 1 test stops at a lone "/", so "///" becomes "/" and "a//" becomes "a".
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

QDate ZeroDate() { return QDate(1899, 12, 30); }

QString DateText(const QDate &date)
{
    if (!date.isValid() || date == ZeroDate())
        return QString();
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString findFileNoCase(const QString &folder, const QString &name)
{
    if (name.isEmpty())
        return QString();
    const QDir dir(folder);
    // The exact spelling is tried first, so the folder is listed only when no file of exactly that
    // name exists.
    const QFileInfo exact(dir.filePath(name));
    if (exact.isFile())
        return exact.filePath();
    // Sorted, so that two spellings of one name always resolve the same way.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return QString();
}

QString pathNoCase(const QString &folder, const QString &name)
{
    const QString found = findFileNoCase(folder, name);
    return found.isEmpty() ? QDir(folder).filePath(name) : found;
}

// next counts placeholders as they are met, so arguments are used in order even when one is
// missing: "%s=%d" with {"a"} gives "a=". A '%' at the very end, or one followed by any other
// letter, is copied as text, and that letter is copied on the next pass.
QString FormatPrintf(const QString &format, const QStringList &args)
{
    QString result;
    result.reserve(format.size() + 32);
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            result += c;
            continue;
        }
        const QChar conversion = format.at(i + 1);
        if (conversion == QLatin1Char('%')) {
            result += QLatin1Char('%');
            ++i;
        } else if (conversion == QLatin1Char('s') || conversion == QLatin1Char('d')
            || conversion == QLatin1Char('u') || conversion == QLatin1Char('x')) {
            if (next < args.size())
                result += args.at(next);
            ++next;
            ++i;
        } else {
            result += c;
        }
    }
    return result;
}
