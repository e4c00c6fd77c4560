#include "core/exchange/chordfile.h"

#include "core/exchange/textencoding.h"
#include "core/shell/filewrite.h"
#include "core/songs/notation.h"

#include <algorithm>

namespace {

const QLatin1StringView kTitle("Title:");
const QLatin1StringView kAuthor("Author:");
const QLatin1StringView kCopyright("Copyright:");
constexpr QChar kCopyrightSign(0xA9);

// Any code unit up to 32 counts as blank: space, tab, CR and the other control characters.
bool isBlank(QChar c) { return c.unicode() <= 32; }

bool isChordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'1' && u <= u'9') || (u >= u'A' && u <= u'G'))
        return true;
    switch (u) {
    case u'\t':
    case u' ':
    case u'#':
    case u'-':
    case u'/':
    case u'M':
    case u'a':
    case u'b':
    case u'j':
    case u'm':
    case u's':
    case u'u':
        return true;
    default:
        return false;
    }
}

} // namespace

bool ChordFile::isChordLine(QStringView line)
{
    qsizetype first = 0;
    qsizetype end = line.size();
    while (first < end && isBlank(line[first]))
        ++first;
    while (end > first && isBlank(line[end - 1]))
        --end;
    // Without this check an all-blank line would pass, since all_of on an empty view is true.
    if (first == end)
        return false;
    const QStringView chords = line.sliced(first, end - first);
    return std::all_of(chords.begin(), chords.end(), isChordCharacter);
}

ChordFileSong ChordFile::parse(QStringView text)
{
    ChordFileSong song;
    for (const QString &line : splitLines(text)) {
        // Tested first, so line.front() further down never sees an empty line.
        if (std::all_of(line.cbegin(), line.cend(), isBlank)) {
            song.lines.append(QString());
        } else if (line.startsWith(kTitle)) {
            song.title = line.mid(kTitle.size());
        } else if (line.startsWith(kAuthor)) {
            song.author = line.mid(kAuthor.size());
        } else if (line.startsWith(kCopyright)) {
            song.copyright = line.mid(kCopyright.size());
        } else if (song.title.isEmpty()) {
            song.title = line;
            song.lines.append(line);
        } else if (line.front() == kCopyrightSign) {
            song.copyright = line.mid(1);
        } else if (isChordLine(line)) {
            // For example, "  C   G7" becomes ".  C   G7", because '7' is among 1-9.
            song.lines.append(QLatin1Char('.') + line);
        } else {
            song.lines.append(QLatin1Char(' ') + line);
        }
    }
    return song;
}

QByteArray ChordFile::format(const ChordFileSong &song)
{
    QString text;
    const auto addLine = [&text](const QString &line) {
        text += line;
        text += QLatin1StringView("\r\n");
    };
    // All three headers are written even when a field is empty.
    addLine(kTitle + song.title);
    addLine(kAuthor + song.author);
    addLine(kCopyright + song.copyright);
    for (const QString &line : song.lines)
        addLine(line);
    return text.toUtf8();
}

Result<ChordFileSong> ChordFile::read(const QString &path)
{
    auto text = readTextFile(path, MaxSongFileBytes);
    if (!text)
        return text.error();
    return parse(*text);
}

Status ChordFile::write(const QString &path, const ChordFileSong &song)
{
    return WriteFileReplacing(path, format(song));
}
