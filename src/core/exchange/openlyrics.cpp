/*
 * Reads and writes one song as OpenLyrics XML, converting between the file's verses and the
 * program's lyric notation. parse checks the data's bounds, then walks <properties> and <lyrics>
 * through SongParser. SongParser hands each <lines> element to readLinesContent and a LinesReader,
 * which build inline lines and turn them into notation lines through InlineChords. format goes the
 * other way: it groups the lyrics into sections and names each verse through one shared table, so
 * the verse order names the same verses, and it writes chords as empty <chord> elements between
 * the words. Notes that start with the songbook prefix travel as <songbook> elements in both
 * directions.
 */
#include "core/exchange/openlyrics.h"

#include "core/exchange/chordpro.h"
#include "core/exchange/exchangenames.h"
#include "core/exchange/inlinechords.h"
#include "core/exchange/textencoding.h"
#include "core/exchange/xmlbounds.h"
#include "core/shell/filewrite.h"
#include "core/songs/notation.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QLatin1StringView kNamespace("http://openlyrics.info/namespace/2009/song");
// Prefix of the note lines that parse builds from <songbook> elements and format turns back into
// them, so songbooks survive a round trip.
const QLatin1StringView kSongbook("Songbook: ");

// 0.9 names the chord's parts; the program writes a chord as one name.
QString chordName(const QXmlStreamAttributes &attributes)
{
    const QString name = attributes.value(QLatin1StringView("name")).toString();
    if (!name.isEmpty())
        return name;
    // Without a name, the chord is built from its parts: root "A", structure "min7" and bass "E"
    // give "Am7/E". A structure not in the table is appended as written ("sus4" gives "Asus4"),
    // and no root gives an empty name, which LinesReader::chord ignores.
    QString chord = attributes.value(QLatin1StringView("root")).toString();
    if (chord.isEmpty())
        return chord;
    static const QHash<QString, QString> shortStructures {
        { QStringLiteral("maj"), QString() },
        { QStringLiteral("min"), QStringLiteral("m") },
        { QStringLiteral("dom7"), QStringLiteral("7") },
        { QStringLiteral("min7"), QStringLiteral("m7") },
        { QStringLiteral("dim"), QStringLiteral("dim") },
        { QStringLiteral("aug"), QStringLiteral("aug") },
    };
    const QString structure = attributes.value(QLatin1StringView("structure")).toString();
    chord += shortStructures.value(structure, structure);
    const QString bass = attributes.value(QLatin1StringView("bass")).toString();
    if (!bass.isEmpty())
        chord += QLatin1Char('/') + bass;
    return chord;
}

// The text of the element the reader stands on and of the elements inside
// it, down to its end element. Without recursion, unlike the reader's own.
QString elementText(QXmlStreamReader &xml)
{
    QString text;
    // depth starts at 1 for the element the reader stands on, and the loop stops right after its
    // matching end element, so callers go on from there with readNextStartElement.
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            text += xml.text();
            break;
        default:
            break;
        }
    }
    return text;
}

// Collects the lines of one <lines> element. Whitespace that holds a line
// break comes from the file's indentation: it counts as one blank between
// words and as nothing at the ends of a line; other blanks are kept, since
// they place chords that stand past the words.
class LinesReader
{
public:
    explicit LinesReader(QStringList &out)
        : m_out(out)
    {
    }

    void text(QStringView text)
    {
        // Text is taken in runs of whitespace and runs of other characters. Trace "\n  Amazing
        // grace\n  how": the first run only marks a pending blank, which is dropped at the line
        // start. The single blank goes in as words, and the second break gives one blank before
        // "how", so the result is "Amazing grace how".
        qsizetype i = 0;
        while (i < text.size()) {
            qsizetype end = i;
            bool newline = false;
            while (end < text.size() && text[end].isSpace()) {
                newline = newline || text[end] == QLatin1Char('\n') || text[end] == QLatin1Char('\r');
                ++end;
            }
            if (end > i) {
                if (newline)
                    m_pendingBlank = true;
                else
                    addWords(text.sliced(i, end - i));
                i = end;
                continue;
            }
            while (end < text.size() && !text[end].isSpace())
                ++end;
            addWords(text.sliced(i, end - i));
            i = end;
        }
    }

    void chord(const QString &name)
    {
        if (name.isEmpty())
            return;
        flushBlank();
        // The chord belongs to the next character to be added, which is the current end of the
        // words after any pending blank.
        m_line.chords.append(InlineChord { int(m_line.words.size()), name });
        m_hasContent = true;
    }

    void comment(const QString &text) { m_comments.append(QLatin1Char(';') + text.simplified()); }

    void lineBreak()
    {
        // A line with content is written even when it has comments. A line that holds only
        // comments gives just its ";" lines. An empty line with no comments, as from two <br/> in
        // a row, gives one empty line.
        if (m_hasContent || m_comments.isEmpty())
            m_out.append(InlineChords::toNotation(m_line));
        m_out.append(m_comments);
        m_comments.clear();
        m_line = InlineLine();
        m_hasContent = false;
        m_pendingBlank = false;
    }

    void finish()
    {
        if (m_hasContent || !m_comments.isEmpty())
            lineBreak();
    }

private:
    void flushBlank()
    {
        // A pending blank is dropped at the start of a line, since there it came only from
        // indentation.
        if (m_pendingBlank && !m_line.words.isEmpty())
            m_line.words += QLatin1Char(' ');
        m_pendingBlank = false;
    }
    void addWords(QStringView words)
    {
        flushBlank();
        m_line.words += words;
        m_hasContent = true;
    }

    QStringList &m_out;
    InlineLine m_line;
    QStringList m_comments;
    bool m_hasContent = false;
    bool m_pendingBlank = false;
};

// Reads the content of the element the reader stands on into lines, down to
// its end element.
void readLinesContent(QXmlStreamReader &xml, LinesReader &lines)
{
    // depth counts elements open inside the one the reader stands on; the loop ends on that
    // element's end.
    int depth = 1;
    // Before 0.8 each line was a <line> element.
    QList<bool> oldLines;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (name == QLatin1StringView("br")) {
                lines.lineBreak();
                // <br/> holds nothing, and skipping it consumes its end element, so depth does not
                // change.
                xml.skipCurrentElement();
            } else if (name == QLatin1StringView("chord")) {
                // 0.9 may hold the words the chord belongs to.
                lines.chord(chordName(xml.attributes()));
                ++depth;
            } else if (name == QLatin1StringView("comment")) {
                // elementText reads the comment through its end element, so depth is unchanged
                // here.
                lines.comment(elementText(xml));
            } else {
                ++depth; // formatting tags and beats: their text counts
                // oldLines holds one entry for each element opened here except chords, true for an
                // old <line>. Each end element pops the entry of the element it closes, and the
                // end of an old line ends a notation line.
                oldLines.append(name == QLatin1StringView("line"));
                break;
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            // depth > 0 leaves out the end of the element the loop was started on. Chords are left
            // out because they push no entry.
            if (depth > 0 && xml.name() != QLatin1StringView("chord") && !oldLines.isEmpty()
                && oldLines.takeLast())
                lines.lineBreak();
            break;
        case QXmlStreamReader::Characters:
            lines.text(xml.text());
            break;
        default:
            break;
        }
    }
}

const QRegularExpression &typedVerseName()
{
    // One letter from a fixed set, optional digits and an optional letter: "v1", "C" and "p2a"
    // match, while "Coda" and "v10b2" do not.
    static const QRegularExpression pattern(
        QStringLiteral("^[vcbpieo][0-9]*[a-z]?$"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// "v1" gives "V1"; a name of the file's own ("Coda") stays as it is.
QString sectionNameOf(QStringView verseName)
{
    const QString name = verseName.trimmed().toString();
    // Names that match the pattern are upper-cased, so "p2a" gives "P2A".
    return typedVerseName().match(name).hasMatch() ? name.toUpper() : name;
}

// One word of the characters an XML name token may hold.
bool isNameToken(QStringView name)
{
    // Used by verseNameFor: a name that fails here, such as one with a blank, is not written as a
    // verse name.
    if (name.isEmpty())
        return false;
    for (QChar c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('_')
            && c != QLatin1Char(':'))
            return false;
    }
    return true;
}

struct SongParser
{
    QXmlStreamReader &xml;
    ExchangeSong song;
    QStringList authors;
    QStringList themes;
    QStringList notes;
    QStringList songbookNotes;

    void properties()
    {
        while (xml.readNextStartElement()) {
            const QStringView n = xml.name();
            if (n == QLatin1StringView("titles")) {
                while (xml.readNextStartElement()) {
                    const QString title = elementText(xml).simplified();
                    // Only the first title is kept; later ones are still read so the reader moves
                    // past them.
                    if (song.title.isEmpty())
                        song.title = title;
                }
            } else if (n == QLatin1StringView("authors")) {
                while (xml.readNextStartElement())
                    authors.append(elementText(xml));
            } else if (n == QLatin1StringView("themes")) {
                while (xml.readNextStartElement())
                    themes.append(elementText(xml).simplified());
            } else if (n == QLatin1StringView("comments")) {
                while (xml.readNextStartElement())
                    notes.append(elementText(xml));
            } else if (n == QLatin1StringView("songbooks")) {
                while (xml.readNextStartElement()) {
                    const QString book = xml.attributes().value(QLatin1StringView("name")).toString();
                    const QString entry = xml.attributes().value(QLatin1StringView("entry")).toString();
                    // A songbook becomes a note such as "Songbook: Psalter #12"; one without a
                    // name is dropped.
                    if (!book.isEmpty())
                        songbookNotes.append(kSongbook + book
                            + (entry.isEmpty() ? QString() : QLatin1StringView(" #") + entry));
                    xml.skipCurrentElement();
                }
            } else if (n == QLatin1StringView("copyright")) {
                song.copyright = xml.readElementText().simplified();
            } else if (n == QLatin1StringView("ccliNo")) {
                song.ccliNumber = xml.readElementText().simplified();
            } else if (n == QLatin1StringView("key")) {
                song.key = xml.readElementText().simplified();
            } else if (n == QLatin1StringView("tempo")) {
                song.tempo = xml.readElementText().simplified();
            } else if (n == QLatin1StringView("timeSignature")) {
                song.timeSignature = xml.readElementText().simplified();
            } else if (n == QLatin1StringView("verseOrder")) {
                QStringList order;
                // The order is split at blanks and each name is normalised as the section markers
                // are, so "v1 c v2" gives "V1,C,V2", matching the "[V1]" markers that lyrics()
                // writes.
                for (const QString &v : xml.readElementText().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    order.append(sectionNameOf(v));
                song.roadmap = order.join(QLatin1Char(','));
            } else {
                xml.skipCurrentElement();
            }
        }
    }

    void lyrics()
    {
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1StringView("verse") && xml.name() != QLatin1StringView("instrument")) {
                xml.skipCurrentElement();
                continue;
            }
            // An empty line separates each section from the one before it.
            if (!song.lyrics.isEmpty())
                song.lyrics.append(QString());
            const QString name = sectionNameOf(xml.attributes().value(QLatin1StringView("name")));
            if (!name.isEmpty())
                song.lyrics.append(QLatin1Char('[') + name + QLatin1Char(']'));
            while (xml.readNextStartElement()) {
                if (xml.name() != QLatin1StringView("lines")) {
                    // An instrumental part's beats hold chords only.
                    if (xml.name() != QLatin1StringView("beat")) {
                        xml.skipCurrentElement();
                        continue;
                    }
                }
                // A <beat> goes through the same reader as <lines>. A part attribute on either
                // becomes a ";" comment line before its lines.
                const QString part = xml.attributes().value(QLatin1StringView("part")).toString();
                if (!part.isEmpty())
                    song.lyrics.append(QLatin1Char(';') + part);
                // Each element gets its own LinesReader, which appends straight to the lyrics;
                // finish() writes a line left open after the last <br/>.
                LinesReader lines(song.lyrics);
                readLinesContent(xml, lines);
                lines.finish();
            }
        }
    }
};

} // namespace

QString OpenLyrics::verseNameFor(QStringView sectionName)
{
    // A typed name such as "V1" only needs lower-casing. Other section names go through ChordPro's
    // label mapping first, and a result that still does not fit is kept only when it is a name
    // token. Otherwise the result is empty, and format replaces it with a numbered "o" name.
    if (typedVerseName().match(sectionName).hasMatch())
        return sectionName.toString().toLower();
    const QString name = ChordPro::sectionNameForLabel(sectionName);
    if (typedVerseName().match(name).hasMatch())
        return name.toLower();
    return isNameToken(name) ? name : QString();
}

Result<QList<ExchangeSong>> OpenLyrics::parse(const QByteArray &data, const QString &name)
{
    const auto failureAt = [&name](qint64 line, const QString &why) {
        return Error(
            Error::Code::Invalid, QStringLiteral("%1, line %2: %3").arg(name, QString::number(line), why));
    };
    // The bounds check runs on the raw bytes before any parsing and reports its own line and
    // reason in the same "name, line N: why" form.
    if (const auto problem = XmlBoundsProblemIn(data))
        return failureAt(problem->line, problem->why);
    QXmlStreamReader xml(data);
    const auto failure = [&](const QString &why) { return failureAt(xml.lineNumber(), why); };
    if (!xml.readNextStartElement())
        return failure(xml.hasError() ? xml.errorString() : QStringLiteral("the file is empty"));
    // Only the root element's local name is compared; its namespace is not checked.
    if (xml.name() != QLatin1StringView("song"))
        return failure(
            QStringLiteral("this is not an OpenLyrics song (it starts with <%1>)").arg(xml.name()));
    SongParser parser { xml, {}, {}, {}, {}, {} };
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1StringView("properties"))
            parser.properties();
        else if (xml.name() == QLatin1StringView("lyrics"))
            parser.lyrics();
        else
            xml.skipCurrentElement();
    }
    // Anything after the song must still be well-formed.
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    // Errors met inside properties or lyrics are reported here too, with the line where the reader
    // stopped.
    if (xml.hasError())
        return failure(xml.errorString());
    ExchangeSong song = std::move(parser.song);
    song.author = storedAuthorNames(parser.authors);
    song.theme = parser.themes.join(QLatin1StringView("; "));
    // Comments come first, then the songbook notes, so format finds them again by their prefix.
    song.notes = joinLines(parser.notes + parser.songbookNotes);
    // Trailing empty lines, such as one left by a final empty <br/>, are dropped.
    while (!song.lyrics.isEmpty() && song.lyrics.last().isEmpty())
        song.lyrics.removeLast();
    // An OpenLyrics file holds one song, so on success the list has exactly one entry.
    return QList<ExchangeSong> { song };
}

QByteArray OpenLyrics::format(const ExchangeSong &song, const QDateTime &modified)
{
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("song"));
    xml.writeDefaultNamespace(kNamespace);
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("0.9"));
    xml.writeAttribute(QStringLiteral("createdIn"), QStringLiteral("Cantora " KL_PROGRAM_VERSION));
    xml.writeAttribute(QStringLiteral("modifiedIn"), QStringLiteral("Cantora " KL_PROGRAM_VERSION));
    // Local time is written with its offset, so that the date names one instant.
    QDateTime stamp = modified;
    // A local time is given a fixed offset equal to its own, so toString(Qt::ISODate) writes the
    // offset, such as "+02:00", instead of a bare local time.
    if (stamp.timeSpec() == Qt::LocalTime)
        stamp.setOffsetFromUtc(modified.offsetFromUtc());
    xml.writeAttribute(QStringLiteral("modifiedDate"), stamp.toString(Qt::ISODate));

    // Writes optional fields: an empty value writes no element.
    const auto element = [&xml](const QString &name, const QString &value) {
        if (!value.isEmpty())
            xml.writeTextElement(name, value);
    };

    // Verse names: every section gets one OpenLyrics accepts; a name that is
    // no single word becomes "o" with a number, and the roadmap follows.
    QHash<QString, QString> verseNames;
    QStringList used;
    int others = 0;
    const auto verseName = [&](const QString &section) {
        // Trace: sections "V1" and then "v1" both map to "v1". The first takes it, and the second
        // finds it used and becomes "o1". A roadmap entry met later gets the name its section
        // already has.
        if (const auto it = verseNames.constFind(section); it != verseNames.cend())
            return *it;
        QString name = verseNameFor(section);
        // The do-while skips numbers already taken, for example by sections literally named "o1"
        // or "o2".
        if (name.isEmpty() || used.contains(name)) {
            do
                name = QLatin1Char('o') + QString::number(++others);
            while (used.contains(name));
        }
        used.append(name);
        verseNames.insert(section, name);
        return name;
    };
    // Sections in text order, so names are given as they appear.
    struct Verse
    {
        QString name;
        QStringList lines;
    };
    QList<Verse> verses;
    for (const QString &line : song.lyrics) {
        const LineKind kind = ClassifyLine(line);
        if (kind == LineKind::SectionMarker) {
            verses.append(Verse { verseName(sectionMarkerName(line)), {} });
            continue;
        }
        if (kind == LineKind::PageMarker)
            continue; // a presentation file has no pages
        // Lines before the first marker form a verse named as section V1.
        if (verses.isEmpty())
            verses.append(Verse { verseName(QStringLiteral("V1")), {} });
        verses.last().lines.append(line);
    }

    xml.writeStartElement(QStringLiteral("properties"));
    xml.writeStartElement(QStringLiteral("titles"));
    // The title element is written even when the title is empty, unlike the optional fields.
    xml.writeTextElement(QStringLiteral("title"), song.title);
    xml.writeEndElement();
    const QStringList authors = displayAuthorNames(song.author);
    if (!authors.isEmpty()) {
        xml.writeStartElement(QStringLiteral("authors"));
        for (const QString &author : authors)
            xml.writeTextElement(QStringLiteral("author"), author);
        xml.writeEndElement();
    }
    element(QStringLiteral("copyright"), song.copyright);
    element(QStringLiteral("ccliNo"), song.ccliNumber);
    element(QStringLiteral("key"), song.key);
    if (!song.tempo.isEmpty()) {
        xml.writeStartElement(QStringLiteral("tempo"));
        bool number = false;
        // Trace: "120" is written with type bpm, while "300" and "Moderato" are written with type
        // text; the value itself is unchanged.
        const int bpm = song.tempo.toInt(&number);
        // The format takes 30 to 250 beats per minute; anything else is text.
        number = number && bpm >= 30 && bpm <= 250;
        xml.writeAttribute(QStringLiteral("type"), number ? QStringLiteral("bpm") : QStringLiteral("text"));
        xml.writeCharacters(song.tempo);
        xml.writeEndElement();
    }
    element(QStringLiteral("timeSignature"), song.timeSignature);
    QStringList order;
    // Roadmap entries go through the same verseName table, so verseOrder refers to the verse
    // elements written below; an entry naming no section still gets a name.
    for (const QString &entry : song.roadmap.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!entry.trimmed().isEmpty())
            order.append(verseName(entry.trimmed()));
    }
    element(QStringLiteral("verseOrder"), order.join(QLatin1Char(' ')));
    const QStringList themes = song.theme.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QStringList themeNames;
    for (const QString &theme : themes) {
        if (!theme.trimmed().isEmpty())
            themeNames.append(theme.trimmed());
    }
    if (!themeNames.isEmpty()) {
        xml.writeStartElement(QStringLiteral("themes"));
        for (const QString &theme : themeNames)
            xml.writeTextElement(QStringLiteral("theme"), theme);
        xml.writeEndElement();
    }
    QStringList comments;
    QStringList books;
    for (const QString &note : splitLines(song.notes)) {
        // Notes that start with the songbook prefix become songbook elements. Other lines that are
        // not blank become comments, and blank ones are dropped.
        if (note.startsWith(kSongbook))
            books.append(note.sliced(kSongbook.size()));
        else if (!note.trimmed().isEmpty())
            comments.append(note);
    }
    if (!books.isEmpty()) {
        xml.writeStartElement(QStringLiteral("songbooks"));
        for (const QString &book : books) {
            // The last " #" splits name and entry: "Psalter #12" gives name "Psalter" and entry
            // "12". When " #" is missing or at index 0, the whole text is the name.
            const qsizetype hash = book.lastIndexOf(QLatin1StringView(" #"));
            xml.writeEmptyElement(QStringLiteral("songbook"));
            xml.writeAttribute(QStringLiteral("name"), hash > 0 ? book.first(hash) : book);
            if (hash > 0)
                xml.writeAttribute(QStringLiteral("entry"), book.sliced(hash + 2));
        }
        xml.writeEndElement();
    }
    if (!comments.isEmpty()) {
        xml.writeStartElement(QStringLiteral("comments"));
        for (const QString &comment : comments)
            xml.writeTextElement(QStringLiteral("comment"), comment);
        xml.writeEndElement();
    }
    xml.writeEndElement(); // properties

    xml.writeStartElement(QStringLiteral("lyrics"));
    for (Verse &verse : verses) {
        // The empty lines that part sections are the verse elements' business.
        while (!verse.lines.isEmpty() && verse.lines.last().isEmpty())
            verse.lines.removeLast();
        while (!verse.lines.isEmpty() && verse.lines.first().isEmpty())
            verse.lines.removeFirst();
        xml.writeStartElement(QStringLiteral("verse"));
        xml.writeAttribute(QStringLiteral("name"), verse.name);
        xml.writeStartElement(QStringLiteral("lines"));
        // Mixed content: no indentation may creep in between the words.
        xml.setAutoFormatting(false);
        bool first = true;
        for (qsizetype i = 0; i < verse.lines.size(); ++i) {
            const QString &line = verse.lines.at(i);
            // <br/> goes between lines, never before the first, and LinesReader turns each break
            // back into one line.
            if (!first)
                xml.writeEmptyElement(QStringLiteral("br"));
            first = false;
            const LineKind kind = ClassifyLine(line);
            if (kind == LineKind::Comment) {
                // The format has no empty comment.
                if (line.size() > 1)
                    xml.writeTextElement(QStringLiteral("comment"), line.sliced(1));
                continue;
            }
            InlineLine inlineLine;
            if (kind == LineKind::Chord) {
                // A chord line takes the lyric line that follows as its words and consumes it
                // through ++i. A chord line without one keeps blank words padded out to its
                // chords.
                const bool withWords
                    = i + 1 < verse.lines.size() && ClassifyLine(verse.lines.at(i + 1)) == LineKind::Lyric;
                inlineLine = InlineChords::fromNotation(
                    line, withWords ? QStringView(verse.lines.at(++i)) : QStringView());
            } else {
                // Lyric lines and other lines go in as words, and fromNotation drops their one
                // leading blank.
                inlineLine = InlineChords::fromNotation({}, line);
            }
            qsizetype done = 0;
            for (const InlineChord &chord : std::as_const(inlineLine.chords)) {
                // Words up to the chord's position are written, then the chord as an empty
                // element, in the same way formatBracketed writes brackets; clamping keeps the
                // cuts in order.
                const qsizetype at = qBound<qsizetype>(done, chord.position, inlineLine.words.size());
                xml.writeCharacters(inlineLine.words.sliced(done, at - done));
                done = at;
                xml.writeEmptyElement(QStringLiteral("chord"));
                xml.writeAttribute(QStringLiteral("name"), chord.chord);
            }
            xml.writeCharacters(inlineLine.words.sliced(done));
        }
        xml.writeEndElement(); // lines
        // Auto formatting comes back on before </verse>, so only the content of <lines> stays
        // unindented.
        xml.setAutoFormatting(true);
        xml.writeEndElement(); // verse
    }
    xml.writeEndElement(); // lyrics
    xml.writeEndElement(); // song
    xml.writeEndDocument();
    return data;
}

Result<QList<ExchangeSong>> OpenLyrics::read(const QString &path)
{
    // The size limit is checked before parsing, and the path is used as the name in error
    // messages.
    auto bytes = readFileLimited(path, MaxExchangeFileBytes);
    if (!bytes)
        return bytes.error();
    return parse(*bytes, path);
}

Status OpenLyrics::write(const QString &path, const ExchangeSong &song)
{
    // WriteFileReplacing goes through a temporary file, so a failed write leaves an old file
    // whole.
    return WriteFileReplacing(path, format(song));
}
