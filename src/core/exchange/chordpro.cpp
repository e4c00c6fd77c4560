/*
 * Reads and writes ChordPro text. parse splits the lines at new_song directives and gives each
 * chunk to a SongReader, which turns directives, sections and bracketed chords into an
 * ExchangeSong in one pass. format writes each song back as header directives, define lines and
 * start_of/end_of section blocks. directiveOf recognizes directive lines for parsing, for song
 * splitting and for looksLikeChordPro. kSectionWords links the one-letter section names to
 * ChordPro labels in both directions. The Subtitle and Capo prefixes let notes carry those two
 * directives out and back.
 */
#include "core/exchange/chordpro.h"

#include "core/exchange/exchangenames.h"
#include "core/exchange/inlinechords.h"
#include "core/exchange/textencoding.h"
#include "core/shell/filewrite.h"
#include "core/songs/notation.h"

#include <QHash>
#include <QRegularExpression>

#include <optional>

namespace {

// One letter may have several words. sectionNameForLabel accepts any of them, while
// labelForSectionName stops at the first row for the letter.
struct SectionWord
{
    QLatin1StringView letter;
    QLatin1StringView word;
};

// The first word of each letter is the one written.
constexpr SectionWord kSectionWords[] = {
    { QLatin1StringView("V"), QLatin1StringView("Verse") },
    { QLatin1StringView("C"), QLatin1StringView("Chorus") },
    { QLatin1StringView("C"), QLatin1StringView("Refrain") },
    { QLatin1StringView("B"), QLatin1StringView("Bridge") },
    { QLatin1StringView("P"), QLatin1StringView("Pre-Chorus") },
    { QLatin1StringView("P"), QLatin1StringView("Prechorus") },
    { QLatin1StringView("P"), QLatin1StringView("Pre Chorus") },
    { QLatin1StringView("I"), QLatin1StringView("Intro") },
    { QLatin1StringView("E"), QLatin1StringView("Ending") },
    { QLatin1StringView("T"), QLatin1StringView("Tag") },
};

// These prefixes mark lines of the song's notes. Reading stores {subtitle} and {capo} values
// behind them, and format writes those directives again only for note lines that start with them.
const QLatin1StringView kCapo("Capo: ");
const QLatin1StringView kSubtitle("Subtitle: ");

struct Directive
{
    QString name; // lower case
    // The trimmed text after the name and an optional colon; it may be empty.
    QString value;
};

std::optional<Directive> directiveOf(QStringView line)
{
    // The trimmed line must be wrapped in braces. Its name (letters, digits, _ and -) must end the
    // text or be followed by a colon or white space. So "{Title: A}" gives "title" and "A", and
    // "{c Hello}" gives "c" and "Hello", while "{}" or a name followed by any other character is
    // no directive.
    const QStringView t = line.trimmed();
    if (t.size() < 2 || t.front() != QLatin1Char('{') || t.back() != QLatin1Char('}'))
        return std::nullopt;
    const QStringView inner = t.sliced(1, t.size() - 2).trimmed();
    qsizetype end = 0;
    while (end < inner.size()
        && (inner[end].isLetterOrNumber() || inner[end] == QLatin1Char('_')
            || inner[end] == QLatin1Char('-')))
        ++end;
    if (end == 0 || (end < inner.size() && inner[end] != QLatin1Char(':') && !inner[end].isSpace()))
        return std::nullopt;
    Directive d;
    d.name = inner.first(end).toString().toLower();
    QStringView rest = inner.sliced(end).trimmed();
    if (rest.startsWith(QLatin1Char(':')))
        rest = rest.sliced(1).trimmed();
    d.value = rest.toString();
    return d;
}

enum class Kind { Verse, Chorus, Bridge };

std::optional<Kind> sectionStart(const QString &name)
{
    // readDirective tests this before isVerbatimStart, which would also match start_of_verse,
    // start_of_chorus and start_of_bridge.
    if (name == QLatin1StringView("start_of_verse") || name == QLatin1StringView("sov"))
        return Kind::Verse;
    if (name == QLatin1StringView("start_of_chorus") || name == QLatin1StringView("soc"))
        return Kind::Chorus;
    if (name == QLatin1StringView("start_of_bridge") || name == QLatin1StringView("sob"))
        return Kind::Bridge;
    return std::nullopt;
}

bool isSectionEnd(const QString &name)
{
    static const QStringList ends { QStringLiteral("end_of_verse"), QStringLiteral("eov"),
        QStringLiteral("end_of_chorus"), QStringLiteral("eoc"), QStringLiteral("end_of_bridge"),
        QStringLiteral("eob") };
    return ends.contains(name);
}

// Blocks whose lines are not lyrics (tablature, chord grids, music
// notations): kept line by line as comments.
bool isVerbatimStart(const QString &name)
{
    // Every start_of_ name matches here, but section starts never reach this test because
    // readDirective checks sectionStart first.
    return name.startsWith(QLatin1StringView("start_of_")) || name == QLatin1StringView("sot")
        || name == QLatin1StringView("sog");
}
bool isVerbatimEnd(const QString &name)
{
    return name.startsWith(QLatin1StringView("end_of_")) || name == QLatin1StringView("eot")
        || name == QLatin1StringView("eog");
}

bool isNewSong(const QString &name)
{
    return name == QLatin1StringView("new_song") || name == QLatin1StringView("ns");
}

// "{define: G base-fret 1 frets 3 2 0 0 0 3}" and the older
// "{define G 1 3 2 0 0 0 3}"; frets run from the lowest string to the highest.
std::optional<ChordDiagram> diagramOf(QStringView value)
{
    const QList<QStringView> tokens = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (tokens.size() < 7)
        return std::nullopt;
    ChordDiagram diagram;
    diagram.chord = tokens[0].toString();
    if (diagram.chord.endsWith(QLatin1Char(':')))
        diagram.chord.chop(1);
    // i walks the tokens after the chord. "base-fret N" or a bare number sets the base fret and is
    // skipped. A leading "frets" leaves diagram.fret as the ChordDiagram was constructed.
    qsizetype i = 1;
    bool ok = true;
    if (tokens[i].compare(QLatin1StringView("base-fret"), Qt::CaseInsensitive) == 0) {
        if (i + 1 >= tokens.size())
            return std::nullopt;
        diagram.fret = tokens[i + 1].toInt(&ok);
        i += 2;
    } else if (tokens[i].compare(QLatin1StringView("frets"), Qt::CaseInsensitive) != 0) {
        diagram.fret = tokens[i].toInt(&ok);
        ++i;
    }
    if (!ok || diagram.fret < 1 || diagram.chord.isEmpty())
        return std::nullopt;
    if (i < tokens.size() && tokens[i].compare(QLatin1StringView("frets"), Qt::CaseInsensitive) == 0)
        ++i;
    // Six fret tokens must remain. For "G base-fret 1 frets 3 2 0 0 0 3", i is 4 here and tokens 4
    // to 9 are read.
    if (tokens.size() - i < 6)
        return std::nullopt;
    for (int k = 0; k < 6; ++k) {
        const QStringView t = tokens[i + k];
        // The first fret token is string 6, so k=0 gives string 6 and k=5 gives string 1. A muted
        // string (x, N or -) marks row 0 with X, an open string marks row 0 with o, and fret f
        // marks row f with X. A fret at or beyond kRows rejects the whole define.
        const int string = 6 - k;
        if (t.compare(QLatin1StringView("x"), Qt::CaseInsensitive) == 0 || t == QLatin1StringView("N")
            || t == QLatin1StringView("-")) {
            diagram.setCell(0, string, QLatin1Char('X'));
            continue;
        }
        const int f = t.toInt(&ok);
        if (!ok || f < 0 || f >= ChordDiagram::kRows)
            return std::nullopt;
        diagram.setCell(f, string, f == 0 ? QLatin1Char('o') : QLatin1Char('X'));
    }
    // A define with more than six frets (another tuning) does not fit.
    if (i + 6 < tokens.size()
        && tokens[i + 6].compare(QLatin1StringView("fingers"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return diagram;
}

QString defineOf(const ChordDiagram &diagram)
{
    // A base fret below 1 is written as 1. Each sounded fret is written relative to the base as f
    // - base + 1, so base 3 and fret 5 give 3. Open strings stay 0, negative entries become x, and
    // the array is written from its last entry to its first.
    const int base = qMax(diagram.fret, 1);
    const std::array<int, 6> frets = soundedFrets(diagram);
    QString out = QLatin1StringView("{define: ") + diagram.chord + QLatin1StringView(" base-fret ")
        + QString::number(base) + QLatin1StringView(" frets");
    for (int k = 5; k >= 0; --k) {
        const int f = frets[size_t(k)];
        out += QLatin1Char(' ');
        out += f < 0 ? QStringLiteral("x") : QString::number(f == 0 ? 0 : f - base + 1);
    }
    out += QLatin1Char('}');
    return out;
}

// Reads the lines of one song. The constructor's prescan sets m_hasSections, so from the first
// line on the reader knows whether loose lyrics need verse markers. read appends to the members
// and never resets them.
class SongReader
{
public:
    explicit SongReader(const QList<QStringView> &lines)
        : m_lines(lines)
    {
        for (QStringView line : lines) {
            if (const auto d = directiveOf(line); d && sectionStart(d->name))
                m_hasSections = true;
        }
    }

    ExchangeSong read()
    {
        for (QStringView line : m_lines)
            readLine(line);
        m_song.author = storedAuthorNames(m_authors);
        m_song.notes = joinLines(m_notes);
        // A roadmap is written only when {chorus} repeated a chorus. For example, {soc}, {eoc},
        // {sov}, {eov}, {chorus} gives "C,V1,C".
        if (m_repeats)
            m_song.roadmap = m_order.join(QLatin1Char(','));
        // Empty lines around a song only part it from the directives and
        // from the next song.
        while (!m_song.lyrics.isEmpty() && m_song.lyrics.last().isEmpty())
            m_song.lyrics.removeLast();
        while (!m_song.lyrics.isEmpty() && m_song.lyrics.first().isEmpty())
            m_song.lyrics.removeFirst();
        return m_song;
    }

private:
    void readLine(QStringView line)
    {
        const auto directive = directiveOf(line);
        // Inside a verbatim block, every line becomes a ";" comment exactly as it stands,
        // untrimmed, and that includes the closing directive.
        if (!m_verbatimEnd.isEmpty()) {
            m_song.lyrics.append(QLatin1Char(';') + line.toString());
            if (directive && isVerbatimEnd(directive->name))
                m_verbatimEnd.clear();
            return;
        }
        if (directive) {
            readDirective(*directive, line);
            return;
        }
        // A blank line outside a section asks for a new verse marker before the next words. Inside
        // a section it only stays a blank lyric line.
        if (line.trimmed().isEmpty()) {
            m_song.lyrics.append(QString());
            if (!m_inSection)
                m_needVerse = true;
            return;
        }
        // Only a # in the first column marks a comment, and the text after it is kept untrimmed.
        if (line.startsWith(QLatin1Char('#'))) {
            m_song.lyrics.append(QLatin1Char(';') + line.sliced(1).toString());
            return;
        }
        // Words outside the marked sections of a song that has them would
        // belong to no section, so each paragraph becomes a verse.
        if (m_hasSections && !m_inSection && m_needVerse) {
            // openSection writes the marker and the order entry. m_inSection stays false here, so
            // the next blank line asks for another verse, and each paragraph gets its own.
            openSection(nextName(Kind::Verse, {}), Kind::Verse);
            m_needVerse = false;
        }
        m_song.lyrics.append(InlineChords::toNotation(InlineChords::parseBracketed(line)));
    }

    void readDirective(const Directive &d, QStringView line)
    {
        const QString &n = d.name;
        // Keeps the first non-empty value of a field. A later, different value is kept as a
        // comment line, while an empty or identical value is dropped.
        const auto setField = [&](QString &field) {
            if (field.isEmpty() && !d.value.isEmpty())
                field = d.value;
            else if (!d.value.isEmpty() && field != d.value)
                keepAsComment(line);
        };
        if (n == QLatin1StringView("meta")) {
            // {meta: artist Name} is the same as {artist: Name}.
            const qsizetype blank = d.value.indexOf(QLatin1Char(' '));
            if (blank > 0)
                readDirective(
                    Directive { d.value.first(blank).toLower(), d.value.sliced(blank + 1).trimmed() }, line);
            else
                keepAsComment(line);
        } else if (n == QLatin1StringView("title") || n == QLatin1StringView("t")) {
            setField(m_song.title);
        } else if (n == QLatin1StringView("subtitle") || n == QLatin1StringView("st")) {
            m_notes.append(kSubtitle + d.value);
        } else if (n == QLatin1StringView("artist") || n == QLatin1StringView("composer")
            || n == QLatin1StringView("lyricist")) {
            // Artist, composer and lyricist all feed one author list, split at &. So "A & B" adds
            // A and B, and read stores the list through storedAuthorNames.
            for (QStringView name : QStringView(d.value).split(QLatin1Char('&')))
                m_authors.append(name.trimmed().toString());
        } else if (n == QLatin1StringView("copyright")) {
            setField(m_song.copyright);
        } else if (n == QLatin1StringView("key")) {
            setField(m_song.key);
        } else if (n == QLatin1StringView("tempo")) {
            setField(m_song.tempo);
        } else if (n == QLatin1StringView("time")) {
            setField(m_song.timeSignature);
        } else if (n == QLatin1StringView("ccli")) {
            setField(m_song.ccliNumber);
        } else if (n == QLatin1StringView("capo")) {
            m_notes.append(kCapo + d.value);
        } else if (n == QLatin1StringView("comment") || n == QLatin1StringView("c")
            || n == QLatin1StringView("comment_italic") || n == QLatin1StringView("ci")
            || n == QLatin1StringView("comment_box") || n == QLatin1StringView("cb")
            || n == QLatin1StringView("highlight")) {
            m_song.lyrics.append(QLatin1Char(';') + d.value);
        } else if (const auto kind = sectionStart(n)) {
            // The directive's value, if any, is the label that names the section: "{soc: Chorus
            // 2}" gives C2, and a bare {sov} gives the next V number.
            openSection(nextName(*kind, d.value), *kind);
            m_inSection = true;
            m_needVerse = false;
        } else if (isSectionEnd(n)) {
            m_inSection = false;
            // After a section ends, the next words outside sections open a verse of their own.
            m_needVerse = true;
        } else if (n == QLatin1StringView("chorus")) {
            // Sings the last chorus again: the roadmap shows it.
            keepAsComment(line);
            // With no chorus opened yet, {chorus} stays only a comment and the sung order is
            // unchanged.
            if (!m_lastChorus.isEmpty()) {
                m_order.append(m_lastChorus);
                m_repeats = true;
            }
        } else if (isVerbatimStart(n)) {
            keepAsComment(line);
            // m_verbatimEnd is only tested for being empty. Any end_of_, eot or eog line closes
            // the block, not just the one matching its start.
            m_verbatimEnd = n;
        } else if (n == QLatin1StringView("new_page") || n == QLatin1StringView("np")
            || n == QLatin1StringView("new_physical_page") || n == QLatin1StringView("npp")) {
            m_song.lyrics.append(QStringLiteral("[PAGE]"));
        } else if (n == QLatin1StringView("define")) {
            // A diagram that does not fit the program's grid is left out; a
            // chord defined again takes its later diagram, as it would sound.
            if (const auto diagram = diagramOf(d.value)) {
                // Replacing in place keeps a redefined chord at the position of its first define.
                const auto known = m_defined.constFind(diagram->chord);
                if (known != m_defined.cend()) {
                    m_song.chords[*known] = *diagram;
                } else {
                    m_defined.insert(diagram->chord, m_song.chords.size());
                    m_song.chords.append(*diagram);
                }
            }
        } else {
            keepAsComment(line);
        }
    }

    void openSection(const QString &name, Kind kind)
    {
        // Each opened section adds its marker to the lyrics and its name to the sung order. Only a
        // chorus becomes the one {chorus} repeats.
        m_song.lyrics.append(QLatin1Char('[') + name + QLatin1Char(']'));
        m_order.append(name);
        if (kind == Kind::Chorus)
            m_lastChorus = name;
    }

    void keepAsComment(QStringView line)
    {
        m_song.lyrics.append(QLatin1Char(';') + line.trimmed().toString());
    }

    QString nextName(Kind kind, const QString &label)
    {
        // The counter of the kind rises even when a label names the section. So after {sov: Verse
        // 5}, an unlabeled verse is V2, not V6.
        int &count = kind == Kind::Verse ? m_verses : kind == Kind::Chorus ? m_choruses : m_bridges;
        ++count;
        if (!label.isEmpty())
            return ChordPro::sectionNameForLabel(label);
        switch (kind) {
        case Kind::Verse:
            return QLatin1Char('V') + QString::number(count);
        case Kind::Chorus:
            // The first chorus or bridge has no number (C, then C2, C3), while verses are always
            // numbered.
            return count == 1 ? QStringLiteral("C") : QLatin1Char('C') + QString::number(count);
        case Kind::Bridge:
            return count == 1 ? QStringLiteral("B") : QLatin1Char('B') + QString::number(count);
        }
        return QString();
    }

    QList<QStringView> m_lines;
    ExchangeSong m_song;
    QHash<QString, qsizetype> m_defined; // chord name to its place in m_song.chords
    QStringList m_authors;
    QStringList m_notes;
    QStringList m_order; // sections as sung, {chorus} repeats included
    QString m_lastChorus;
    bool m_repeats = false;
    QString m_verbatimEnd; // set while inside a tab or grid block
    // Set by the constructor when any line opens a verse, chorus or bridge.
    bool m_hasSections = false;
    bool m_inSection = false;
    // Starts true, so in a song with sections, words before the first section also open a verse.
    bool m_needVerse = true;
    // Per-kind counters, used only by nextName.
    int m_verses = 0;
    int m_choruses = 0;
    int m_bridges = 0;
};

QString directive(QLatin1StringView name, const QString &value)
{
    // Gives "{name: value}", for example "{key: G}".
    return QLatin1Char('{') + name + QLatin1StringView(": ") + value + QLatin1Char('}');
}

// Writes the stored lyric lines as ChordPro, classifying each with ClassifyLine. Markers open
// start_of/end_of blocks, comments become {comment}, page markers become {new_page}, and a chord
// line absorbs the lyric line right after it.
void writeLyrics(const QStringList &lines, QStringList &out)
{
    QString openEnd; // the end directive of the open section
    int pendingBlanks = 0; // empty lines held back until it is clear whether the section goes on
    const auto flushBlanks = [&] {
        for (; pendingBlanks > 0; --pendingBlanks)
            out.append(QString());
    };
    // The end directive is written before the held blanks. So [V1], a, blank, [C] gives
    // {start_of_verse: Verse 1}, a, {end_of_verse}, blank, {start_of_chorus: Chorus}.
    const auto closeSection = [&] {
        if (!openEnd.isEmpty())
            out.append(QLatin1Char('{') + openEnd + QLatin1Char('}'));
        openEnd.clear();
        flushBlanks();
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const LineKind kind = ClassifyLine(line);
        if (kind == LineKind::Empty) {
            ++pendingBlanks;
            continue;
        }
        if (kind == LineKind::SectionMarker) {
            closeSection();
            const QString name = sectionMarkerName(line);
            const QString label = ChordPro::labelForSectionName(name);
            const QString letter = name.left(1).toUpper();
            // Only a C name whose label starts with Chorus, or a B name whose label starts with
            // Bridge, keeps its kind. Every other name becomes a verse block: "Coda" gives the
            // label Coda and {start_of_verse: Coda}.
            const QLatin1StringView what
                = letter == QLatin1StringView("C") && label.startsWith(QLatin1StringView("Chorus"))
                ? QLatin1StringView("chorus")
                : letter == QLatin1StringView("B") && label.startsWith(QLatin1StringView("Bridge"))
                ? QLatin1StringView("bridge")
                : QLatin1StringView("verse");
            out.append(
                QLatin1StringView("{start_of_") + what + QLatin1StringView(": ") + label + QLatin1Char('}'));
            openEnd = QLatin1StringView("end_of_") + what;
            continue;
        }
        // Blanks held inside a section are written as soon as a following line shows that the
        // section goes on.
        flushBlanks();
        switch (kind) {
        case LineKind::Comment:
            out.append(directive(QLatin1StringView("comment"), line.sliced(1)));
            break;
        case LineKind::PageMarker:
            out.append(QStringLiteral("{new_page}"));
            break;
        case LineKind::Chord: {
            // A chord line followed directly by a lyric line merges with it into one bracketed
            // line, and i then skips that lyric. Otherwise the chords are written with empty
            // words.
            const bool withWords = i + 1 < lines.size() && ClassifyLine(lines.at(i + 1)) == LineKind::Lyric;
            const QString words = withWords ? lines.at(++i) : QString();
            out.append(InlineChords::formatBracketed(InlineChords::fromNotation(line, words)));
            break;
        }
        default:
            // Lyric lines and any other kinds go through the same formatter with no chords.
            out.append(InlineChords::formatBracketed(InlineChords::fromNotation({}, line)));
            break;
        }
    }
    // Closes the last open section and writes any trailing blanks after it.
    closeSection();
}

} // namespace

QString ChordPro::sectionNameForLabel(QStringView label)
{
    // The pattern always matches: a lazy word, optional blanks, then trailing digits. After
    // simplified, "Verse  2" gives the word Verse and the digits 2, hence V2. "pre-chorus" gives
    // P, since case does not matter.
    static const QRegularExpression pattern(QStringLiteral("^(.*?)\\s*(\\d*)$"));
    const QString simple = label.toString().simplified();
    const QRegularExpressionMatch m = pattern.match(simple);
    const QString word = m.captured(1);
    for (const SectionWord &s : kSectionWords) {
        if (word.compare(s.word, Qt::CaseInsensitive) == 0)
            return s.letter + m.captured(2);
    }
    // "]" would end the marker early.
    return QString(simple).remove(QLatin1Char(']'));
}

QString ChordPro::labelForSectionName(QStringView name)
{
    // Only a single letter with optional digits is looked up, case-insensitively: "v2" gives
    // "Verse 2" and "P" gives "Pre-Chorus". "V1a", "Coda" or a letter no row has come back
    // unchanged.
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z])(\\d*)$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (m.hasMatch()) {
        for (const SectionWord &s : kSectionWords) {
            if (m.captured(1).compare(s.letter, Qt::CaseInsensitive) == 0)
                return m.captured(2).isEmpty() ? QString(s.word) : s.word + QLatin1Char(' ') + m.captured(2);
        }
    }
    return name.toString();
}

QList<ExchangeSong> ChordPro::parse(QStringView text)
{
    QList<ExchangeSong> songs;
    const QStringList lines = splitLines(text);
    // chunk holds views into lines, which lives until parse returns.
    QList<QStringView> chunk;
    // An empty chunk, or one with nothing the reader keeps, yields a default ExchangeSong, which
    // is dropped. So leading or doubled {new_song} lines add no songs.
    const auto finish = [&] {
        ExchangeSong song = SongReader(chunk).read();
        if (song != ExchangeSong())
            songs.append(std::move(song));
        chunk.clear();
    };
    for (const QString &line : lines) {
        // The {new_song} line itself belongs to neither song.
        if (const auto d = directiveOf(line); d && isNewSong(d->name))
            finish();
        else
            chunk.append(line);
    }
    finish();
    return songs;
}

QByteArray ChordPro::format(const QList<ExchangeSong> &songs)
{
    QStringList out;
    for (qsizetype s = 0; s < songs.size(); ++s) {
        const ExchangeSong &song = songs.at(s);
        if (s > 0)
            out.append(QStringLiteral("{new_song}"));
        // Header directives are written only for non-empty fields, in a fixed order.
        const auto field = [&out](QLatin1StringView name, const QString &value) {
            if (!value.isEmpty())
                out.append(directive(name, value));
        };
        field(QLatin1StringView("title"), song.title);
        // Of the notes, only lines with the Subtitle or Capo prefix are written; other note lines
        // do not appear in the output.
        QStringList notes = splitLines(song.notes);
        for (const QString &note : std::as_const(notes)) {
            if (note.startsWith(kSubtitle))
                field(QLatin1StringView("subtitle"), note.sliced(kSubtitle.size()));
        }
        // Each display author name becomes its own {artist} line.
        for (const QString &name : displayAuthorNames(song.author))
            field(QLatin1StringView("artist"), name);
        field(QLatin1StringView("copyright"), song.copyright);
        field(QLatin1StringView("ccli"), song.ccliNumber);
        field(QLatin1StringView("key"), song.key);
        for (const QString &note : std::as_const(notes)) {
            if (note.startsWith(kCapo))
                field(QLatin1StringView("capo"), note.sliced(kCapo.size()));
        }
        field(QLatin1StringView("tempo"), song.tempo);
        field(QLatin1StringView("time"), song.timeSignature);
        for (const ChordDiagram &diagram : song.chords)
            out.append(defineOf(diagram));
        // A blank line parts the header and define lines from the lyrics; reading trims such
        // leading blanks again.
        out.append(QString());
        writeLyrics(song.lyrics, out);
    }
    // Lines are joined with LF, and the text ends in one newline before it is encoded as UTF-8.
    QString text = out.join(QLatin1Char('\n'));
    text += QLatin1Char('\n');
    return text.toUtf8();
}

bool ChordPro::looksLikeChordPro(QStringView text)
{
    // The first directive line decides at once. Any other line counts only if its bracketed chords
    // come with non-blank words and one chord starts with an upper-case A to G.
    for (const QString &line : splitLines(text)) {
        if (directiveOf(line))
            return true;
        const InlineLine inline_ = InlineChords::parseBracketed(line);
        if (inline_.words.trimmed().isEmpty())
            continue;
        for (const InlineChord &chord : inline_.chords) {
            const char16_t first = chord.chord.front().unicode();
            if (first >= u'A' && first <= u'G')
                return true;
        }
    }
    return false;
}

Result<QList<ExchangeSong>> ChordPro::read(const QString &path)
{
    // The text is read with the exchange size limit, and any error is returned as it is.
    auto text = readTextFile(path, MaxExchangeFileBytes);
    if (!text)
        return text.error();
    return parse(*text);
}

Status ChordPro::write(const QString &path, const QList<ExchangeSong> &songs)
{
    // format builds the whole file in memory before WriteFileReplacing writes it.
    return WriteFileReplacing(path, format(songs));
}
