#include "core/songs/notation.h"

#include <QHash>
#include <QSet>

namespace {

constexpr QChar kStretch = QLatin1Char('*');

bool startsWithNoCase(QStringView line, QLatin1StringView prefix)
{
    return line.startsWith(prefix, Qt::CaseInsensitive);
}

// Roadmap entries: commas separate, and a run of commas gives no empty entry.
template <typename Fn> void forEachRoadmapEntry(QStringView roadmap, Fn &&fn)
{
    qsizetype start = 0;
    const qsizetype n = roadmap.size();
    // The loop runs to i == n so the last entry, which has no comma after it, is still handed on;
    // entries are not trimmed here. Example: "A,,B" gives "A" and "B", because at the second comma
    // i equals start and the empty slice is skipped.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || roadmap[i] == QLatin1Char(',')) {
            if (i > start)
                fn(roadmap.sliced(start, i - start));
            start = i + 1;
        }
    }
}

// Indexes below 0 or past the end of lines are skipped, so an empty segment (last == first - 1) or
// one pointing beyond the text appends nothing.
void appendRange(QStringList &out, const QStringList &lines, const TSegment &s)
{
    for (int i = s.first; i <= s.last && i < lines.size(); ++i)
        if (i >= 0)
            out.append(lines.at(i));
}

QStringList sectionLines(const QStringList &lines, const TSegment &section)
{
    QStringList out;
    appendRange(out, lines, section);
    // Trailing empty lines are dropped, so the blank line that separates a section from the next
    // marker does not show at the bottom of its screen.
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// The key under which names that compare equal without regard to case meet:
// each code point folded as QString::compare(Qt::CaseInsensitive) folds it.
QString foldedName(QStringView name)
{
    QString key;
    key.reserve(name.size());
    // Converting to UCS-4 folds a surrogate pair as one code point; the folded result may be two
    // QChars, hence the view append.
    for (const char32_t c : name.toUcs4())
        key.append(QStringView(QChar::fromUcs4(QChar::toCaseFolded(c))));
    return key;
}

} // namespace

// The order of tests matters: a leading "." wins over everything, so ".[A]" is a chord line, and
// "[PAGE]" is tested before the general bracket test, so "[page]" is a page marker and not a
// section named "page".
LineKind ClassifyLine(QStringView line)
{
    if (line.isEmpty())
        return LineKind::Empty;
    const QChar first = line.front();
    if (first == QLatin1Char('.'))
        return LineKind::Chord;
    if (first == QLatin1Char(';'))
        return LineKind::Comment;
    if (startsWithNoCase(line, QLatin1StringView("[PAGE]")))
        return LineKind::PageMarker;
    if (first == QLatin1Char('[') && line.contains(QLatin1Char(']')))
        return LineKind::SectionMarker;
    return LineKind::Lyric;
}

QString sectionMarkerName(QStringView line)
{
    // The name ends at the first "]": "[Chorus 1] x" gives "Chorus 1". An empty line gives -1 here
    // and returns early below.
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    if (line.isEmpty() || line.front() != QLatin1Char('[') || close < 0)
        return QString();
    return line.sliced(1, close - 1).toString();
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    // Example: "a\r\nb\rc\n" gives "a", "b", "c"; the final LF leaves start == n, so no empty line
    // follows. "a\r\n\r\n" gives "a" and "".
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.sliced(start, i - start).toString());
        // A CR directly followed by LF is one break, so the LF is skipped instead of making an
        // empty line.
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.sliced(start).toString());
    return lines;
}

QString joinLines(const QStringList &lines)
{
    QString text = lines.join(QLatin1StringView("\r\n"));
    // Without a final break a trailing empty line would vanish on the way back.
    if (!lines.isEmpty() && lines.last().isEmpty())
        text += QLatin1StringView("\r\n");
    return text;
}

QString ConvertStretchMarks(const QString &text, bool toBlanks)
{
    QString out = text;
    if (toBlanks)
        out.replace(kStretch, QLatin1Char(' '));
    else
        out.remove(kStretch);
    return out;
}

void ConvertStretchMarks(QStringList &lines, bool toBlanks)
{
    for (QString &line : lines) {
        // Only detach the lines that hold a mark.
        if (!line.contains(kStretch))
            continue;
        if (toBlanks)
            line.replace(kStretch, QLatin1Char(' '));
        else
            line.remove(kStretch);
    }
}

// Each marker opens a segment at the current count of kept lines and closes the previous one just
// before it. Example: "x", "[V]", "a", "", "[C]", "b" keeps x, a, "", b with V = 1..2 and C =
// 3..3; "x" at index 0 lies in no section. Chord, comment and page lines vanish without ending a
// section.
SectionSplit SplitSections(const QStringList &lines)
{
    SectionSplit split;
    split.lines.reserve(lines.size());
    for (const QString &line : lines) {
        switch (ClassifyLine(line)) {
        case LineKind::Chord:
        case LineKind::Comment:
        case LineKind::PageMarker:
            break;
        case LineKind::SectionMarker: {
            const int here = int(split.lines.size());
            if (!split.sections.isEmpty())
                split.sections.last().last = here - 1;
            split.sections.append(TSegment { sectionMarkerName(line), here, here - 1 });
            break;
        }
        case LineKind::Empty:
        case LineKind::Lyric:
            split.lines.append(line);
            break;
        }
    }
    const int count = int(split.lines.size());
    // Without markers the whole text is one unnamed section; an empty input gives the section
    // 0..-1, so sections is never empty.
    if (split.sections.isEmpty())
        split.sections.append(TSegment { QString(), 0, count - 1 });
    else
        split.sections.last().last = count - 1;
    return split;
}

QStringList ResolvePresentationRoadmap(QStringView roadmap, const QList<TSegment> &sections)
{
    QStringList order;
    // A set of the names keeps a long roadmap over many sections linear.
    QSet<QStringView> names;
    names.reserve(sections.size());
    for (const TSegment &s : sections)
        names.insert(s.name);
    forEachRoadmapEntry(roadmap, [&](QStringView entry) {
        const QStringView name = entry.trimmed();
        if (names.contains(name))
            order.append(name.toString());
    });
    // No matching entry, including an empty roadmap, falls back to every section in text order.
    if (order.isEmpty()) {
        for (const TSegment &s : sections)
            order.append(s.name);
    }
    return order;
}

QStringList SectionText(QStringView name, const QStringList &lines, const QList<TSegment> &sections)
{
    const TSegment *found = nullptr;
    // The loop does not stop at a match, so the last section with that name, in any case, is the
    // one kept.
    for (const TSegment &s : sections)
        if (name.compare(s.name, Qt::CaseInsensitive) == 0)
            found = &s;
    return found ? sectionLines(lines, *found) : QStringList();
}

QStringList ResolveOverheadRoadmap(
    QStringView overmap, const QStringList &lines, const QList<TSegment> &sections)
{
    if (overmap.isEmpty())
        return lines;
    QStringList out;
    forEachRoadmapEntry(overmap, [&](QStringView entry) {
        // "[PAGE]" must match exactly, case and blanks included, while section names below compare
        // without case; an entry with a blank around it matches neither.
        if (entry == QLatin1StringView("[PAGE]")) {
            out.append(QStringLiteral("[PAGE]"));
            return;
        }
        for (const TSegment &s : sections) {
            if (entry.compare(s.name, Qt::CaseInsensitive) != 0)
                continue;
            // The first section of the name is used, unlike SectionText. An empty section adds
            // nothing, not even the spacer line; value() gives an empty string for an index past
            // the end, so no spacer is added then either.
            if (s.last >= s.first) {
                appendRange(out, lines, s);
                if (!lines.value(s.last).isEmpty())
                    out.append(QString());
            }
            break;
        }
    });
    return out;
}

QStringList derivePresentationLines(const QStringList &lyricLines)
{
    QStringList out;
    out.reserve(lyricLines.size());
    for (const QString &line : lyricLines) {
        if (line.startsWith(QLatin1Char('.')))
            continue;
        // Only one leading blank goes; comment and marker lines are kept as they are.
        QString copy = line.startsWith(QLatin1Char(' ')) ? line.mid(1) : line;
        copy.remove(kStretch);
        out.append(copy);
    }
    return out;
}

QString derivePresentationText(QStringView lyrics)
{
    return joinLines(derivePresentationLines(splitLines(lyrics)));
}

QStringList PresentationLyricLines(QStringView lyrics2, QStringView lyrics)
{
    // trimmed() drops blanks and line breaks, so LYRICS2 holding only those counts as empty and
    // the derived lines are used.
    if (!lyrics2.trimmed().isEmpty())
        return splitLines(lyrics2);
    return derivePresentationLines(splitLines(lyrics));
}

QString FormatAuthorNames(QStringView author)
{
    if (author.isEmpty())
        return QString();
    QString out;
    bool firstName = true;
    // Every "/" separates, so empty names between two separators are kept.
    for (QStringView part : author.split(QLatin1Char('/'))) {
        if (!firstName)
            out += QLatin1StringView(" & ");
        firstName = false;
        // Only the first comma splits. Example: "Doe, Jane/Roe" gives "Jane Doe & Roe"; "Doe,
        // Jane, Jr" gives "Jane, Jr Doe". A part without a comma is taken untrimmed.
        const qsizetype comma = part.indexOf(QLatin1Char(','));
        if (comma < 0) {
            out += part;
            continue;
        }
        out += part.sliced(comma + 1).trimmed();
        out += QLatin1Char(' ');
        out += part.first(comma).trimmed();
    }
    return out;
}

bool CopyrightShown(QStringView copyright)
{
    if (copyright.isEmpty())
        return false;
    // The whole text is compared untrimmed, so " Unknown" with a leading blank is shown.
    const QString upper = copyright.toString().toUpper();
    return upper != QLatin1StringView("PUBLIC DOMAIN") && upper != QLatin1StringView("UNKNOWN");
}

QString CopyrightWithSign(QStringView copyright, QStringView separator)
{
    // The blanks are skipped only for the test and for a text that already has its sign; otherwise
    // the full original text, blanks included, follows the sign and separator.
    qsizetype start = 0;
    while (start < copyright.size() && copyright.at(start).isSpace())
        ++start;
    const QStringView text = copyright.sliced(start);
    if (text.startsWith(QChar(0xA9)) || startsWithNoCase(text, QLatin1StringView("(c)")))
        return text.toString();
    return QChar(0xA9) + separator.toString() + copyright.toString();
}

StyledLine lineStyle(QStringView line)
{
    // Dropping three characters removes the prefix; the words view the caller's line, which must
    // outlive the result.
    if (startsWithNoCase(line, QLatin1StringView("<B>")))
        return StyledLine { LineStyle::Bold, line.sliced(3) };
    if (startsWithNoCase(line, QLatin1StringView("<I>")))
        return StyledLine { LineStyle::Italic, line.sliced(3) };
    return StyledLine { LineStyle::Plain, line };
}

QString blankControlCharacters(QStringView text)
{
    QString out = text.toString();
    // Each control character becomes one blank, so the length stays and chord positions stay lined
    // up with the words.
    for (QChar &c : out)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    return out;
}

QString printedLineText(QStringView textAfterMarker)
{
    // The length limit is applied before blanking.
    return blankControlCharacters(textAfterMarker.left(MaxPrintedLineLength));
}

QList<PlacedChord> placeChords(QStringView chordLine)
{
    QList<PlacedChord> chords;
    if (!chordLine.startsWith(QLatin1Char('.')))
        return chords;
    // Positions index the text after the ".". Example: ". G  D7" gives G at 1 and D7 at 4; a tab
    // has become a blank, so it separates chords too.
    const QString text = printedLineText(chordLine.sliced(1));
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && chords.size() < MaxChordsPerLine) {
        while (i < n && text[i] == QLatin1Char(' '))
            ++i;
        if (i == n)
            break;
        const qsizetype start = i;
        while (i < n && text[i] != QLatin1Char(' '))
            ++i;
        chords.append(PlacedChord { int(start), text.sliced(start, i - start) });
    }
    return chords;
}

PresentationText preparePresentationText(const QStringList &sourceLines, QStringView roadmap, bool isSong)
{
    QStringList lines = sourceLines;
    if (isSong)
        ConvertStretchMarks(lines, false);
    // Trailing empty lines go before SplitSections, so the last section does not end in them.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    SectionSplit split = SplitSections(lines);
    PresentationText text;
    text.order = ResolvePresentationRoadmap(roadmap, split.sections);
    text.lines = std::move(split.lines);
    text.sections = std::move(split.sections);
    // The later of two like-named sections wins, as in SectionText.
    QHash<QString, int> byName;
    byName.reserve(text.sections.size());
    // insert replaces an earlier entry under the same key, so the later section's index wins.
    for (int i = 0; i < text.sections.size(); ++i)
        byName.insert(foldedName(text.sections.at(i).name), i);
    text.screenSections.reserve(text.order.size());
    for (const QString &name : std::as_const(text.order))
        text.screenSections.append(byName.value(foldedName(name), -1));
    return text;
}

QStringList presentationScreenLines(const PresentationText &text, int position)
{
    if (position < 0 || position >= text.order.size())
        return QStringList();
    // value() with -1 also covers a screenSections list shorter than order; either way the screen
    // falls back to SectionText.
    const int section = text.screenSections.value(position, -1);
    if (section < 0 || section >= text.sections.size())
        return SectionText(text.order.at(position), text.lines, text.sections);
    return sectionLines(text.lines, text.sections.at(section));
}
