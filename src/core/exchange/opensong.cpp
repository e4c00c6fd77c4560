/*
 * Reads and writes OpenSong song files, where one <song> XML element holds child elements that map
 * to ExchangeSong fields. Reading bounds-checks the bytes with XmlBoundsProblemIn, decodes them
 * through setReaderInput and takes the known children of <song>. It hands the lyrics text to
 * lyricsFromOpenSong, which splits it into marker blocks, expands numbered verse lines into one
 * section per digit, and then drops bar marks with removeBars while keeping chords over their
 * words. Writing reverses the roadmap and lyrics conversions and passes every text through
 * xmlText; only the first song of a list is written.
 */
#include "core/exchange/opensong.h"

#include "core/exchange/exchangenames.h"
#include "core/exchange/textencoding.h"
#include "core/exchange/xmlbounds.h"
#include "core/shell/filewrite.h"
#include "core/songs/notation.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <set>

namespace {

// Only 1 to 9 count as verse digits, so a line starting with 0 is not a verse line.
bool isVerseDigit(QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); }

// One "[name]" block of OpenSong lyrics, in the file's lines.
struct Block
{
    QString marker; // the marker line, empty before the first marker
    // The lines up to the next marker, in file order, without the marker itself.
    QStringList lines;
};

// Lines of a block that names no verses, or of verse digit of one that does,
// in the program's notation (bars still in place).
void appendBlockLines(QStringList &out, const QStringList &lines, QChar digit, bool firstVerse)
{
    for (const QString &line : lines) {
        if (line.isEmpty()) {
            out.append(QString());
            continue;
        }
        const QChar first = line.front();
        // Chord lines go to every verse of the block, since the chords above numbered lines serve
        // all of them.
        if (first == QLatin1Char('.')) {
            out.append(line);
        } else if (first == QLatin1Char(';')) {
            if (firstVerse)
                out.append(line);
        } else if (isVerseDigit(first)) {
            // A null digit takes every numbered line; otherwise only lines of this digit, e.g. "2
            // grace" gives " grace" under digit '2' and is dropped under '1'.
            if (digit.isNull() || first == digit)
                out.append(QLatin1Char(' ') + line.mid(1));
        } else if (first == QLatin1Char(' ') || ClassifyLine(line) != LineKind::Lyric) {
            out.append(line);
        } else {
            out.append(QLatin1Char(' ') + line);
        }
    }
}

// Drops the "|" runs of a lyric line's words (the text after its blank).
// columnMap gets, for every old column, the column its text moved to; a
// run between two words leaves one blank.
QString dropBars(QStringView words, QList<int> &columnMap)
{
    // Example: "a|b" gives "a b" with map [0,1,2]; "||abc" gives "abc" with map [0,0,0,1,2].
    QString out;
    columnMap.clear();
    qsizetype i = 0;
    while (i < words.size()) {
        if (words[i] != QLatin1Char('|')) {
            // Each old column maps to where its character lands in out, and bar columns map to
            // where the next kept text goes.
            columnMap.append(int(out.size()));
            out += words[i++];
            continue;
        }
        while (i < words.size() && words[i] == QLatin1Char('|')) {
            columnMap.append(int(out.size()));
            ++i;
        }
        // After a bar run: with a blank already before it, the following blanks are dropped; with
        // words on both sides, one blank is put in; with a blank only after, that blank stays and
        // serves ("ab| cd" gives "ab cd").
        const bool blankBefore = out.isEmpty() || out.back() == QLatin1Char(' ');
        const bool blankAfter = i == words.size() || words[i] == QLatin1Char(' ');
        if (blankBefore) {
            while (i < words.size() && words[i] == QLatin1Char(' ')) {
                columnMap.append(int(out.size()));
                ++i;
            }
        } else if (!blankAfter) {
            out += QLatin1Char(' ');
        }
    }
    return out;
}

// The chord line rebuilt with each chord at its column after the map,
// never closer than one blank to the chord before it. The chords are cut at
// blanks here rather than by placeChords, which stops where a printed line
// ends and would lose the chords of a longer line.
QString moveChords(QStringView chordLine, const QList<int> &columnMap, int oldLength, int newLength)
{
    // Skips the '.' of the chord line, so its columns line up with those of the words, which also
    // start after the lyric line's first character.
    const QStringView chords = chordLine.sliced(1);
    QString out(1, QLatin1Char('.'));
    qsizetype i = 0;
    while (i < chords.size()) {
        if (chords[i] == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < chords.size() && chords[i] != QLatin1Char(' '))
            ++i;
        // A chord past the end of the old words moves left by as much as the words shrank: words
        // "||abc" (5) became "abc" (3), so a chord at column 2 maps to 0 and one at column 7 goes
        // to 5.
        int column = start < oldLength ? columnMap[start] : int(start) - (oldLength - newLength);
        // out.size() - 1 is the column just past the last chord, so requiring column >= out.size()
        // keeps one blank between chords.
        if (out.size() > 1)
            column = std::max(column, int(out.size()));
        // Pads with blanks up to the column; out's first character is the '.', hence the minus
        // one.
        out += QString(column - (out.size() - 1), QLatin1Char(' '));
        out += chords.sliced(start, i - start);
    }
    return out;
}

void removeBars(QStringList &lines)
{
    // Only lyric lines holding a bar are changed; a chord line is rewritten only through the lyric
    // line below it.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i];
        if (ClassifyLine(line) != LineKind::Lyric || !line.contains(QLatin1Char('|')))
            continue;
        const QStringView words = QStringView(line).sliced(1);
        QList<int> columnMap;
        const QString kept = dropBars(words, columnMap);
        // A line of bars and blanks only is removed, and i steps back so the line that moved into
        // place i is not skipped; a chord line above it stays.
        if (kept.trimmed().isEmpty()) {
            lines.removeAt(i--);
            continue;
        }
        // The chord line directly above moves by the same column map, so its chords stay over
        // their words.
        if (i > 0 && ClassifyLine(lines[i - 1]) == LineKind::Chord)
            lines[i - 1] = moveChords(lines[i - 1], columnMap, int(words.size()), int(kept.size()));
        lines[i] = QLatin1Char(' ') + kept;
    }
}

// Drops characters XML 1.0 does not allow: unpaired surrogates, U+FFFE, U+FFFF and control
// characters other than tab, line feed and carriage return; a high surrogate followed by a low one
// is kept as a pair.
QString xmlText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c.isSurrogate() || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            continue;
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        out += c;
    }
    return out;
}

// Every parse failure uses this text, with the line from the reader or from the bounds check.
Error contentError(const QString &name, qint64 line, const QString &what)
{
    return Error(Error::Code::Invalid,
        QStringLiteral("The file \"%1\" is not an OpenSong song (line %2): %3")
            .arg(name)
            .arg(line)
            .arg(what));
}

// Entries are trimmed and empty ones dropped: "Praise;; Joy " gives "Praise; Joy".
QString joinedThemes(QStringView text)
{
    QStringList themes;
    for (QStringView theme : text.split(QLatin1Char(';'))) {
        if (!theme.trimmed().isEmpty())
            themes.append(theme.trimmed().toString());
    }
    return themes.join(QLatin1StringView("; "));
}

// Entries are separated by any run of blanks or commas; i runs one past the end so the last entry
// is closed. "V1 C, V2" gives "V1,C,V2".
QString roadmapFromPresentation(QStringView text)
{
    QStringList entries;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool separator = i == text.size() || text[i].isSpace() || text[i] == QLatin1Char(',');
        if (!separator && start < 0)
            start = i;
        if (separator && start >= 0) {
            entries.append(text.sliced(start, i - start).toString());
            start = -1;
        }
    }
    return entries.join(QLatin1Char(','));
}

// The reverse for writing: "V1, C,,V2" gives "V1 C V2", with empty entries dropped.
QString presentationFromRoadmap(QStringView roadmap)
{
    QStringList entries;
    for (QStringView entry : roadmap.split(QLatin1Char(','))) {
        if (!entry.trimmed().isEmpty())
            entries.append(entry.trimmed().toString());
    }
    return entries.join(QLatin1Char(' '));
}

// Non-lyric lines pass unchanged; lyric lines go through ConvertStretchMarks and are made to start
// with a blank, the lead that appendBlockLines keeps as it is when the file is read back.
QStringList lyricsForOpenSong(const QStringList &lines)
{
    QStringList out;
    out.reserve(lines.size());
    for (const QString &line : lines) {
        if (ClassifyLine(line) != LineKind::Lyric) {
            out.append(line);
            continue;
        }
        QString text = ConvertStretchMarks(line, true);
        if (!text.startsWith(QLatin1Char(' ')))
            text.prepend(QLatin1Char(' '));
        out.append(text);
    }
    return out;
}

// Bytes that open with a UTF-16 byte order mark go to the reader as they are, so it finds the
// encoding itself; the caller owns decoded and keeps it for as long as it uses the reader.
void setReaderInput(QXmlStreamReader &xml, const QByteArray &bytes, QString &decoded)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        xml.addData(bytes);
        return;
    }
    // Decoded here, so a file in Windows-1252 without a declaration reads
    // as it does everywhere else in the program.
    decoded = decodeText(bytes);
    xml.addData(decoded);
}

} // namespace

// Markers split the text into blocks, the first holding the lines before any marker. A block with
// numbered lines becomes one section per digit in rising order, named after its marker, or "V"
// before any marker: "1 a" and "2 b" before any marker give "[V1]", " a", "[V2]", " b".
QStringList OpenSong::lyricsFromOpenSong(QStringView text)
{
    QList<Block> blocks(1);
    for (const QString &line : splitLines(text)) {
        if (ClassifyLine(line) == LineKind::SectionMarker)
            blocks.append(Block { line, {} });
        else
            blocks.last().lines.append(line);
    }
    QStringList out;
    for (const Block &block : std::as_const(blocks)) {
        std::set<QChar> digits;
        for (const QString &line : block.lines) {
            if (!line.isEmpty() && isVerseDigit(line.front()))
                digits.insert(line.front());
        }
        if (digits.empty()) {
            if (!block.marker.isEmpty())
                out.append(block.marker);
            appendBlockLines(out, block.lines, QChar(), true);
            continue;
        }
        QString name = sectionMarkerName(block.marker);
        if (block.marker.isEmpty())
            name = QStringLiteral("V");
        bool first = true;
        for (const QChar digit : digits) {
            out.append(QLatin1Char('[') + name + digit + QLatin1Char(']'));
            appendBlockLines(out, block.lines, digit, first);
            first = false;
        }
    }
    // Bars go last, once every verse line carries its lyric blank; blank lines at both ends are
    // trimmed after.
    removeBars(out);
    while (!out.isEmpty() && out.first().isEmpty())
        out.removeFirst();
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// Only the first start element is looked at: true when it is <song> outside any namespace; a
// bounds problem, bad XML before it or no element at all gives false.
bool OpenSong::recognizes(const QByteArray &bytes)
{
    if (XmlBoundsProblemIn(bytes))
        return false;
    QXmlStreamReader xml;
    QString decoded;
    setReaderInput(xml, bytes, decoded);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return xml.name() == QLatin1StringView("song") && xml.namespaceUri().isEmpty();
    }
    return false;
}

Result<QList<ExchangeSong>> OpenSong::parse(const QByteArray &bytes, const QString &name)
{
    if (const auto problem = XmlBoundsProblemIn(bytes))
        return contentError(name, problem->line, problem->why);
    QXmlStreamReader xml;
    QString decoded;
    setReaderInput(xml, bytes, decoded);
    if (!xml.readNextStartElement()) {
        if (xml.hasError())
            return contentError(name, xml.lineNumber(), xml.errorString());
        return contentError(name, xml.lineNumber(), QStringLiteral("it holds no element."));
    }
    if (xml.name() != QLatin1StringView("song"))
        return contentError(name, xml.lineNumber(),
            QStringLiteral("its root element is <%1>, not <song>.").arg(xml.qualifiedName().toString()));
    if (!xml.namespaceUri().isEmpty())
        return contentError(name, xml.lineNumber(),
            QStringLiteral("its <song> belongs to the namespace \"%1\".").arg(xml.namespaceUri().toString()));

    ExchangeSong song;
    // readNextStartElement walks only the direct children of <song> and returns false at its end
    // tag; a repeated element overwrites the earlier one, and a missing one leaves its field
    // untouched.
    while (xml.readNextStartElement()) {
        const QString element = xml.name().toString();
        QString *field = nullptr;
        if (element == QLatin1StringView("title"))
            field = &song.title;
        else if (element == QLatin1StringView("copyright"))
            field = &song.copyright;
        else if (element == QLatin1StringView("ccli"))
            field = &song.ccliNumber;
        else if (element == QLatin1StringView("key"))
            field = &song.key;
        else if (element == QLatin1StringView("tempo"))
            field = &song.tempo;
        else if (element == QLatin1StringView("time_sig") || element == QLatin1StringView("timesig"))
            field = &song.timeSignature;
        const bool wanted = field || element == QLatin1StringView("author")
            || element == QLatin1StringView("theme") || element == QLatin1StringView("presentation")
            || element == QLatin1StringView("lyrics");
        if (!wanted) {
            // Other elements are skipped whole, children included.
            xml.skipCurrentElement();
            continue;
        }
        // Child elements inside a wanted element are skipped; a read error stops the loop and is
        // reported below with its line.
        const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
        if (xml.hasError())
            break;
        if (field)
            *field = text.trimmed();
        else if (element == QLatin1StringView("author"))
            song.author = authorFromList(text, u"&;|");
        else if (element == QLatin1StringView("theme"))
            song.theme = joinedThemes(text);
        else if (element == QLatin1StringView("presentation"))
            song.roadmap = roadmapFromPresentation(text);
        else
            song.lyrics = lyricsFromOpenSong(text);
    }
    // The rest of the document must still be well-formed.
    while (!xml.hasError() && !xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return contentError(name, xml.lineNumber(), xml.errorString());
    // One song per file, even when no field was found.
    return QList<ExchangeSong> { song };
}

// Every element is written, empty or not, in a fixed order, and each text goes through xmlText
// first.
QByteArray OpenSong::format(const ExchangeSong &song)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("song"));
    const auto field
        = [&xml](const QString &element, QStringView text) { xml.writeTextElement(element, xmlText(text)); };
    field(QStringLiteral("title"), song.title);
    // Authors are joined by " & ", one of the separators parse splits on.
    field(QStringLiteral("author"), authorToList(song.author, u" & "));
    field(QStringLiteral("copyright"), song.copyright);
    field(QStringLiteral("presentation"), presentationFromRoadmap(song.roadmap));
    field(QStringLiteral("ccli"), song.ccliNumber);
    field(QStringLiteral("theme"), song.theme);
    field(QStringLiteral("key"), song.key);
    field(QStringLiteral("tempo"), song.tempo);
    field(QStringLiteral("time_sig"), song.timeSignature);
    // Lyric lines are joined by line feeds inside the single <lyrics> element.
    field(QStringLiteral("lyrics"), lyricsForOpenSong(song.lyrics).join(QLatin1Char('\n')));
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

// The path names the file in parse's messages; read errors and oversize files come back from
// readFileLimited unchanged.
Result<QList<ExchangeSong>> OpenSong::read(const QString &path)
{
    auto bytes = readFileLimited(path, MaxExchangeFileBytes);
    if (!bytes)
        return bytes.error();
    return parse(*bytes, path);
}

// Only the first song is written; an empty list fails before the file is touched.
Status OpenSong::write(const QString &path, const QList<ExchangeSong> &songs)
{
    if (songs.isEmpty())
        return Error(Error::Code::Invalid, QStringLiteral("There is no song to write to \"%1\".").arg(path));
    return WriteFileReplacing(path, format(songs.first()));
}
