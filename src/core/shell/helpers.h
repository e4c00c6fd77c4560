#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <array>

class QDate;

// Small helpers shared by every part of the program.

// The one format the program shows dates in, in boxes, grids and reports.
inline QString ProgramDateFormat() { return QStringLiteral("yyyy-MM-dd"); }

// A version as four bytes: major, minor, release, build.
using VersionBytes = std::array<quint8, 4>;

// Splits "a.b.c.d" into four bytes. A number is only taken when the dot that
// ends it is there ("4.6" gives 4,0,0,0 and "4" gives 0,0,0,0); the last one is
// everything after the third dot. A piece that is not a number from 0 to 255
// gives 0.
VersionBytes ParseVersion(const QString &text);
// The first three bytes joined by ".": "4.6.2".
QString FormatVersion3(const VersionBytes &version);

// True when the program runs with the rights of the superuser.
bool IsAdministrator();

// Appends to list the pieces of text between delimiters. An empty text or a
// null delimiter adds nothing; the piece after the last delimiter is always
// added, so "a," gives "a" and "".
void SplitString(const QString &text, QChar delimiter, QStringList &list);

// text followed by ch until it is length characters long (never shortened).
QString PadRight(const QString &text, QChar ch, int length);

// The file name of path up to its first ".": "/x/song.tar.gz" gives "song".
QString FileBaseName(const QString &path);

// folder with exactly one trailing "/"; an empty folder stays empty.
QString WithTrailingDelimiter(const QString &folder);
// folder without a trailing "/" (the root "/" stays as it is).
QString WithoutTrailingDelimiter(const QString &folder);

// The date in the locale's short date format; empty for a null date and for
// the zero date 1899-12-30 that the settings and tables use for "no date".
QString DateText(const QDate &date);

// The day numbers of the settings file: whole days since 1899-12-30.
QDate ZeroDate();

// The path of the file called name in folder, whatever the case of its
// letters ("KLDATA.INI" finds "KLData.ini"); an exact match wins. Empty when
// there is none.
QString findFileNoCase(const QString &folder, const QString &name);
// The existing file as findFileNoCase finds it, else folder + "/" + name in
// the spelling given: the path to read or to create.
QString pathNoCase(const QString &folder, const QString &name);

// Fills a printf-style message: each "%s", "%d", "%u" or "%x" takes the next
// argument as given (already text), "%%" is a percent sign, anything else
// stays as written; a placeholder without an argument becomes empty.
QString FormatPrintf(const QString &format, const QStringList &args);
