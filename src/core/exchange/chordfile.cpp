#include "core/exchange/chordfile.h"

#include "core/exchange/textencoding.h"
#include "core/songs/notation.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

const QLatin1StringView kTitle("Title:");
const QLatin1StringView kAuthor("Author:");
const QLatin1StringView kCopyright("Copyright:");
constexpr QChar kCopyrightSign(0xA9);

bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

bool isChordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'1' && u <= u'9') || (u >= u'A' && u <= u'G'))
        return true;
    switch (u) {
    case u'\t': case u' ': case u'#': case u'-': case u'/': case u'M':
    case u'a': case u'b': case u'j': case u'm': case u's': case u'u':
        return true;
    default:
        return false;
    }
}

QString fileError(const QString &path, const QFileDevice &file)
{
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString());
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
    if (first == end)
        return false;
    const QStringView chords = line.sliced(first, end - first);
    return std::all_of(chords.begin(), chords.end(), isChordCharacter);
}

ChordFileSong ChordFile::parse(QStringView text)
{
    ChordFileSong song;
    for (const QString &line : splitLines(text)) {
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
    addLine(kTitle + song.title);
    addLine(kAuthor + song.author);
    addLine(kCopyright + song.copyright);
    for (const QString &line : song.lines)
        addLine(line);
    return text.toUtf8();
}

Result<ChordFileSong> ChordFile::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error(Error::Code::File, fileError(path, file));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Error(Error::Code::File, fileError(path, file));
    return parse(decodeText(bytes));
}

Status ChordFile::write(const QString &path, const ChordFileSong &song)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Error(Error::Code::File, fileError(path, file));
    const QByteArray bytes = format(song);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return Error(Error::Code::File, QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
    return Status();
}
