/*
 * Reads and writes SongSelect song texts in two forms. parse splits the text into lines and sends
 * it to parseImportFile when the first nonblank line is a "[File]" or "[S ...]" header, and to
 * parseExport otherwise. Both build ExchangeSong values whose lyrics hold bracketed section
 * markers and words prefixed with a blank. sectionMarker and sectionHeading translate between
 * SongSelect section names and markers through the one kSectionNames table. format writes a single
 * song back in the export form, and read and write wrap parse and format with the file helpers.
 */
#include "core/exchange/songselect.h"

#include "core/exchange/exchangenames.h"
#include "core/exchange/textencoding.h"
#include "core/shell/filewrite.h"
#include "core/songs/notation.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr QChar kCopyrightSign(0xA9);

// One row of kSectionNames; sectionHeading can write a row back only when it has both a code and a
// heading, so of the three "P" rows only the first is used.
struct SectionName
{
    const char *words; // lower case
    const char *code; // the program's marker, or nullptr to keep the words
    const char *heading; // how the writer spells it
};

// Longer words first, so "pre-chorus" is not taken for "chorus".
constexpr SectionName kSectionNames[] = {
    { "pre-chorus", "P", "Pre-Chorus" },
    { "pre chorus", "P", nullptr },
    { "prechorus", "P", nullptr },
    { "post-chorus", nullptr, nullptr },
    { "verse", "V", "Verse" },
    { "chorus", "C", "Chorus" },
    { "bridge", "B", "Bridge" },
    { "tag", "T", "Tag" },
    { "ending", "E", "Ending" },
    { "intro", "I", "Intro" },
    { "interlude", nullptr, nullptr },
    { "instrumental", nullptr, nullptr },
    { "outro", nullptr, nullptr },
    { "misc", nullptr, nullptr },
    { "vamp", nullptr, nullptr },
    { "coda", nullptr, nullptr },
    { "refrain", nullptr, nullptr },
};

// Only trailing whitespace goes, so leading blanks stay; an all-blank line becomes empty.
QString rightTrimmed(QStringView line)
{
    qsizetype end = line.size();
    while (end > 0 && line[end - 1].isSpace())
        --end;
    return line.first(end).toString();
}

// Matches "CCLI Song # 123", "CCLI Song No. 123", "CCLI # 123", "CCLI Number: 123" and also "CCLI
// Song 123", and captures the rest trimmed, which may be empty. "CCLI License # ..." does not
// match, since License is not among the allowed words, and is left to isLicenceLine.
bool isCcliSongLine(QStringView line, QString *number = nullptr)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^CCLI\s+(?:Song\s*(?:#|No\.|Number)?|#|No\.|Number)\s*:?\s*(.*)$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(line.toString());
    if (!match.hasMatch())
        return false;
    if (number)
        *number = match.captured(1).trimmed();
    return true;
}

bool isCopyrightLine(QStringView line, QString *holder = nullptr)
{
    QStringView rest;
    if (line.startsWith(kCopyrightSign))
        rest = line.sliced(1);
    else if (line.startsWith(QLatin1StringView("(c)"), Qt::CaseInsensitive))
        rest = line.sliced(3);
    else if (line.startsWith(QLatin1StringView("Copyright"), Qt::CaseInsensitive))
        rest = line.sliced(9);
    else
        return false;
    rest = rest.trimmed();
    if (rest.startsWith(kCopyrightSign))
        rest = rest.sliced(1).trimmed();
    if (holder)
        *holder = rest.toString();
    return true;
}

// "CCLI Licen" covers both the License and Licence spellings.
bool isLicenceLine(QStringView line)
{
    return line.startsWith(QLatin1StringView("For use solely"), Qt::CaseInsensitive)
        || line.startsWith(QLatin1StringView("CCLI Licen"), Qt::CaseInsensitive)
        || line.startsWith(QLatin1StringView("Note:"), Qt::CaseInsensitive)
        || line.contains(QLatin1StringView("www.ccli.com"), Qt::CaseInsensitive);
}

bool isFooterLine(QStringView line)
{
    return isCcliSongLine(line) || isCopyrightLine(line) || isLicenceLine(line);
}

QString joinNonEmpty(const QString &first, const QString &second, QStringView separator)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    return first + separator.toString() + second;
}

Error noSong(const QString &name)
{
    return Error(Error::Code::Invalid, QStringLiteral("The file \"%1\" holds no song.").arg(name));
}

// Lines that are blank after trimming become empty strings, so emptiness alone separates
// paragraphs below; other lines keep their leading blanks.
Result<QList<ExchangeSong>> parseExport(const QStringList &fileLines, const QString &name)
{
    QStringList lines;
    lines.reserve(fileLines.size());
    for (const QString &line : fileLines)
        lines.append(rightTrimmed(line).trimmed().isEmpty() ? QString() : rightTrimmed(line));
    qsizetype title = 0;
    while (title < lines.size() && lines[title].isEmpty())
        ++title;
    if (title == lines.size())
        return noSong(name);

    ExchangeSong song;
    song.title = lines[title].trimmed();

    qsizetype footer = lines.size();
    for (qsizetype i = title + 1; i < lines.size(); ++i) {
        if (isFooterLine(lines[i].trimmed())) {
            footer = i;
            break;
        }
    }
    // Walks back over the paragraph just above that line so an author line written above "CCLI
    // Song #" joins the footer. For title, "", "Verse 1", "words", "", "John", "CCLI Song # 1",
    // the walk stops at the empty line and the footer starts at "John".
    qsizetype start = footer;
    while (start - 1 > title && !lines[start - 1].isEmpty()
        && SongSelect::sectionMarker(lines[start - 1]).isEmpty())
        --start;
    // For title, "", "Verse 1", "words", "CCLI Song # 1", the walk stops at the heading, so
    // "words" stays a lyric and the footer starts at the CCLI line.
    if (start - 1 > title && !lines[start - 1].isEmpty())
        start = footer; // a heading above: the lines between are its words
    for (qsizetype i = start; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        QString value;
        if (line.isEmpty() || isLicenceLine(line))
            continue;
        if (isCcliSongLine(line, &value))
            song.ccliNumber = value;
        else if (isCopyrightLine(line, &value))
            song.copyright = joinNonEmpty(song.copyright, value, u"; ");
        else
            song.author = joinNonEmpty(song.author, authorFromList(line, u"|"), u"/");
    }

    // With no heading at all, firstHeading stays -1 and no body line can be taken as the author.
    qsizetype firstHeading = -1;
    for (qsizetype i = title + 1; i < start && firstHeading < 0; ++i) {
        if (!SongSelect::sectionMarker(lines[i]).isEmpty())
            firstHeading = i;
    }
    for (qsizetype i = title + 1; i < start; ++i) {
        const QString &line = lines[i];
        if (line.isEmpty()) {
            song.lyrics.append(QString());
            continue;
        }
        // Only the first nonblank line before the first heading becomes the author, and only when
        // the footer gave none; once the author is set, later such lines are kept as lyrics.
        if (i < firstHeading && song.author.isEmpty()) {
            song.author = authorFromList(line, u"|");
            continue;
        }
        const QString marker = SongSelect::sectionMarker(line);
        // Headings become markers such as "[V1]"; every other line becomes a lyric with a leading
        // blank.
        song.lyrics.append(
            marker.isEmpty() ? QLatin1Char(' ') + line : QLatin1Char('[') + marker + QLatin1Char(']'));
    }
    // Empty lines left at either end by blank paragraphs or by the author line are removed.
    while (!song.lyrics.isEmpty() && song.lyrics.first().isEmpty())
        song.lyrics.removeFirst();
    while (!song.lyrics.isEmpty() && song.lyrics.last().isEmpty())
        song.lyrics.removeLast();
    return QList<ExchangeSong> { song };
}

// Empty parts are kept, so the fields and words lists stay aligned by index.
QStringList splitAt(QStringView text, QStringView separator)
{
    QStringList parts;
    for (QStringView part : text.split(separator))
        parts.append(part.toString());
    return parts;
}

// Fills song from one key of an import file's song section.
void takeImportKey(
    ExchangeSong &song, QStringView key, QStringView value, QStringList &fields, QStringList &words)
{
    // The separator is the two characters slash and t, not a tab character.
    const QStringView tab(u"/t");
    if (key.compare(QLatin1StringView("Title"), Qt::CaseInsensitive) == 0) {
        song.title = value.trimmed().toString();
    } else if (key.compare(QLatin1StringView("Author"), Qt::CaseInsensitive) == 0) {
        song.author = authorFromList(value, u"|");
    } else if (key.compare(QLatin1StringView("Copyright"), Qt::CaseInsensitive) == 0) {
        song.copyright = value.trimmed().toString();
    } else if (key.compare(QLatin1StringView("Themes"), Qt::CaseInsensitive) == 0) {
        QStringList themes;
        for (QStringView theme : value.split(tab)) {
            if (!theme.trimmed().isEmpty())
                themes.append(theme.trimmed().toString());
        }
        song.theme = themes.join(QLatin1StringView("; "));
    } else if (key.compare(QLatin1StringView("Keys"), Qt::CaseInsensitive) == 0) {
        // split always yields at least one part, so first() has a value even for an empty Keys
        // entry.
        song.key = value.split(tab).first().trimmed().toString();
    } else if (key.compare(QLatin1StringView("Fields"), Qt::CaseInsensitive) == 0) {
        fields = splitAt(value, tab);
    } else if (key.compare(QLatin1StringView("Words"), Qt::CaseInsensitive) == 0) {
        words = splitAt(value, tab);
    }
}

// Pairs words[i] with fields[i] and puts an empty line between sections. For Fields "Verse
// 1/tChorus" and Words "a/nb/tc", the result is "[V1]", " a", " b", "", "[C]", " c". A field name
// that is not known stays in brackets as written, and a missing field gives no marker.
QStringList importLyrics(const QStringList &fields, const QStringList &words)
{
    QStringList lyrics;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i > 0)
            lyrics.append(QString());
        const QString field = i < fields.size() ? fields[i].trimmed() : QString();
        if (!field.isEmpty()) {
            const QString marker = SongSelect::sectionMarker(field);
            lyrics.append(QLatin1Char('[') + (marker.isEmpty() ? field : marker) + QLatin1Char(']'));
        }
        for (QStringView line : QStringView(words[i]).split(u"/n")) {
            const QString text = rightTrimmed(line);
            lyrics.append(text.trimmed().isEmpty() ? QString() : QLatin1Char(' ') + text);
        }
    }
    while (!lyrics.isEmpty() && lyrics.last().isEmpty())
        lyrics.removeLast();
    return lyrics;
}

Result<QList<ExchangeSong>> parseImportFile(const QStringList &lines, const QString &name)
{
    QList<ExchangeSong> songs;
    QList<qsizetype> songLines;
    QStringList fields;
    QStringList words;
    bool inSong = false;
    // Leaving any section clears the collected fields and words, so keys from a non-song section
    // never reach a song's lyrics.
    const auto finishSong = [&]() {
        if (inSong)
            songs.last().lyrics = importLyrics(fields, words);
        fields.clear();
        words.clear();
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = QStringView(lines[i]).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            finishSong();
            const QStringView section = line.sliced(1, line.size() - 2).trimmed();
            inSong = section.startsWith(QLatin1StringView("S "), Qt::CaseInsensitive);
            if (inSong) {
                ExchangeSong song;
                // Every digit of the section name goes into the CCLI number, e.g. "S A123" gives
                // "123".
                for (QChar c : section) {
                    if (c.isDigit())
                        song.ccliNumber += c;
                }
                songs.append(song);
                // The header's line number is kept 1-based for the missing-title message.
                songLines.append(i + 1);
            }
            continue;
        }
        // The value is taken untrimmed: its words keep their blanks.
        const qsizetype equals = lines[i].indexOf(QLatin1Char('='));
        // Lines outside song sections, and lines starting with "=", are ignored; a repeated key
        // overwrites its earlier value.
        if (inSong && equals > 0) {
            const QStringView key = QStringView(lines[i]).first(equals).trimmed();
            takeImportKey(songs.last(), key, QStringView(lines[i]).sliced(equals + 1), fields, words);
        }
    }
    finishSong();
    if (songs.isEmpty())
        return noSong(name);
    // Only the first song without a title is reported, and the whole parse fails.
    for (qsizetype i = 0; i < songs.size(); ++i) {
        if (songs[i].title.isEmpty())
            return Error(Error::Code::Invalid,
                QStringLiteral("The file \"%1\" has a song without a title (line %2).")
                    .arg(name)
                    .arg(songLines[i]));
    }
    return songs;
}

bool isImportFile(const QStringList &lines)
{
    for (const QString &line : lines) {
        const QStringView text = QStringView(line).trimmed();
        if (text.isEmpty())
            continue;
        // Only the first nonblank line decides; an empty text is taken for an export.
        return text.compare(QLatin1StringView("[File]"), Qt::CaseInsensitive) == 0
            || (text.startsWith(QLatin1StringView("[S "), Qt::CaseInsensitive)
                && text.endsWith(QLatin1Char(']')));
    }
    return false;
}

} // namespace

QString SongSelect::sectionMarker(QStringView heading)
{
    const QString text = heading.trimmed().toString();
    const QString lower = text.toLower();
    // The first row whose words begin the lowercased heading decides. The rest must be digits
    // only, or nothing, with surrounding blanks trimmed; otherwise the result is empty and no
    // later row is tried. For example, "Verse 1" and "verse1" both give "V1", while "Verses" gives
    // empty.
    for (const SectionName &name : kSectionNames) {
        const QLatin1StringView words(name.words);
        if (!lower.startsWith(words))
            continue;
        const QStringView number = QStringView(text).sliced(words.size()).trimmed();
        if (!std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }))
            return QString();
        // Rows without a code return the trimmed heading in its own case, e.g. "Outro 2" stays
        // "Outro 2".
        if (!name.code)
            return text;
        return QLatin1StringView(name.code) + number.toString();
    }
    return QString();
}

QString SongSelect::sectionHeading(QStringView marker)
{
    // A marker of one capital letter and optional digits; "V2" gives "Verse 2". Names such as
    // "Outro", and letters with no row, such as "X1", come back unchanged.
    static const QRegularExpression pattern(QStringLiteral(R"(^([A-Z])(\d*)$)"));
    const QRegularExpressionMatch match = pattern.match(marker.toString());
    if (match.hasMatch()) {
        for (const SectionName &name : kSectionNames) {
            if (name.code && name.heading && match.capturedView(1) == QLatin1StringView(name.code)) {
                QString heading = QLatin1StringView(name.heading);
                if (!match.capturedView(2).isEmpty())
                    heading += QLatin1Char(' ') + match.captured(2);
                return heading;
            }
        }
    }
    return marker.toString();
}

Result<QList<ExchangeSong>> SongSelect::parse(QStringView text, const QString &name)
{
    const QStringList lines = splitLines(text);
    if (isImportFile(lines))
        return parseImportFile(lines, name);
    return parseExport(lines, name);
}

QByteArray SongSelect::format(const ExchangeSong &song)
{
    // Starting with the title and an empty line means out.last() always has an element below.
    QStringList out { song.title, QString() };
    for (const QString &line : song.lyrics) {
        switch (ClassifyLine(line)) {
        case LineKind::Chord:
        case LineKind::Comment:
        case LineKind::PageMarker:
            break;
        case LineKind::SectionMarker:
            // A heading gets an empty line before it unless one is already there, e.g. the one
            // after the title.
            if (!out.last().isEmpty())
                out.append(QString());
            out.append(sectionHeading(sectionMarkerName(line)));
            break;
        case LineKind::Empty:
            out.append(QString());
            break;
        case LineKind::Lyric:
            // The lyric's leading blank is removed before ConvertStretchMarks is applied.
            out.append(ConvertStretchMarks(line.startsWith(QLatin1Char(' ')) ? line.mid(1) : line, false));
            break;
        }
    }
    if (!out.last().isEmpty())
        out.append(QString());
    // The number line is written even when the number is empty, so a reader finds the footer.
    out.append(QStringLiteral("CCLI Song # ") + song.ccliNumber);
    if (!song.author.isEmpty())
        out.append(authorToList(song.author, u" | "));
    if (!song.copyright.isEmpty())
        out.append(kCopyrightSign + QStringLiteral(" ") + song.copyright);
    // Lines are joined with CR LF, and a final CR LF ends the last line.
    QString text = out.join(QLatin1StringView("\r\n"));
    text += QLatin1StringView("\r\n");
    return text.toUtf8();
}

Result<QList<ExchangeSong>> SongSelect::read(const QString &path)
{
    auto text = readTextFile(path, MaxExchangeFileBytes);
    if (!text)
        return text.error();
    // The path doubles as the name used in parse's messages.
    return parse(*text, path);
}

Status SongSelect::write(const QString &path, const QList<ExchangeSong> &songs)
{
    if (songs.isEmpty())
        return Error(Error::Code::Invalid, QStringLiteral("There is no song to write to \"%1\".").arg(path));
    // Only the first song is written; any others in the list are ignored.
    return WriteFileReplacing(path, format(songs.first()));
}
