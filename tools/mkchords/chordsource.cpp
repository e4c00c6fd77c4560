/*
 * Turns a chord source text of roots, quality aliases, open shapes and movable shapes into a
 * sorted list of chord diagrams. parseChordSource checks the syntax and ranges of each line and
 * builds a ChordSource. expandChordSource then moves each movable shape to every listed root,
 * checks each voicing's fingering, its fit in the grid and its notes against chordTones, copies
 * aliases, sorts, and drops repeated diagrams. The source lists frets string 6 first, and
 * fromShapeOrder flips them into string-1-first Voicings for the checks and for buildDiagram. Each
 * error is prefixed with "file:line:" by sourceError.
 */
#include "chordsource.h"

#include "core/chords/chordtheory.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <tuple>

namespace {

// Indexed by 6 - root string, so root string 5 reads index 1 (A, pitch class 9).
const std::array<int, 6> kOpenStringPitchClass { 4, 9, 2, 7, 11, 4 }; // string 6 first: E A D G B E

// Builds the "file:line: text" message that every parse and expansion error uses.
Error sourceError(const ChordSource &source, int line, const QString &text)
{
    return Error(Error::Code::Invalid, QStringLiteral("%1:%2: %3").arg(source.fileName).arg(line).arg(text));
}

// Splits a chord name into root, quality and bass ("Am/G": "A", "m", "G").
struct NameParts
{
    QString root;
    QString quality;
    QString bass;
};

NameParts splitName(const QString &name)
{
    NameParts p;
    // The root is the first character, plus a following '#' or 'b' when there is one, so "Bbm7"
    // gives root "Bb" and quality "m7".
    int len = name.isEmpty() ? 0 : 1;
    if (name.size() > 1 && (name.at(1) == QLatin1Char('#') || name.at(1) == QLatin1Char('b')))
        len = 2;
    p.root = name.left(len);
    QString rest = name.mid(len);
    // Only the first slash splits off the bass, and a name without one leaves bass empty.
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        p.bass = rest.mid(slash + 1);
        rest.truncate(slash);
    }
    p.quality = rest;
    return p;
}

// One diagram with what orders it in the table.
struct Entry
{
    ChordDiagram diagram;
    // Position of the root in the roots line; roots not listed there sort after all listed ones.
    int rootRank = 0;
    int qualityRank = 0;
    // Semitones of the bass above the chord root; -1 keeps root-position chords ahead of slash
    // chords.
    int bassInterval = -1;
    int kindRank = 0; // open shapes first
    int sequence = 0; // file order
};

// Frets by string - 1 (string 1 first), as the diagram grid counts strings.
struct Voicing
{
    std::array<int, 6> frets {}; // absolute; kNotPlayed, 0 open, n fretted
    std::array<QChar, 6> fingers {};
};

// Input index 0 is string 6. Each played fret is shifted by offset, so a relative 0 at offset 3
// becomes absolute fret 3, while unplayed strings stay kNotPlayed.
Voicing fromShapeOrder(const std::array<int, 6> &frets, const std::array<QChar, 6> &fingers, int offset)
{
    Voicing v;
    for (int i = 0; i < 6; ++i) {
        const int string = 6 - i;
        const int f = frets[static_cast<size_t>(i)];
        v.frets[static_cast<size_t>(string - 1)] = f == kNotPlayed ? kNotPlayed : f + offset;
        v.fingers[static_cast<size_t>(string - 1)] = fingers[static_cast<size_t>(i)];
    }
    return v;
}

// Empty when the fingering can be played as written, else what is wrong.
QString fingeringProblem(const Voicing &v)
{
    // Only fretted strings (f > 0) count toward the span and need a finger; any other string must
    // carry none.
    int lowest = 1000;
    int highest = -1;
    QHash<QChar, QList<int>> stringsOf; // finger -> strings
    for (int s = 1; s <= 6; ++s) {
        const int f = v.frets[static_cast<size_t>(s - 1)];
        const QChar finger = v.fingers[static_cast<size_t>(s - 1)];
        if (f > 0) {
            lowest = std::min(lowest, f);
            highest = std::max(highest, f);
            if (finger.isNull())
                return QStringLiteral("string %1 is fretted without a finger").arg(s);
            stringsOf[finger] << s;
        } else if (!finger.isNull()) {
            return QStringLiteral("string %1 has a finger but is not fretted").arg(s);
        }
    }
    // Allows at most four fret rows, so frets 2 to 5 pass and frets 2 to 6 fail; with nothing
    // fretted, highest stays -1 and the check is skipped.
    if (highest >= 0 && highest - lowest > 3)
        return QStringLiteral("the hand would have to span frets %1 to %2").arg(lowest).arg(highest);

    QHash<QChar, int> fretOf;
    for (auto it = stringsOf.cbegin(); it != stringsOf.cend(); ++it) {
        const QList<int> &strings = it.value();
        const int fret = v.frets[static_cast<size_t>(strings.first() - 1)];
        // The thumb is accepted only on string 5 or 6 alone and is left out of the finger-order
        // check below.
        if (it.key() == QLatin1Char('T')) {
            if (strings.size() > 1 || strings.first() < 5)
                return QStringLiteral("the thumb can only hold one of the two lowest strings");
            continue;
        }
        // A finger on several strings is a barre, so all of them must share one fret.
        for (const int s : strings) {
            if (v.frets[static_cast<size_t>(s - 1)] != fret)
                return QStringLiteral("finger %1 is on two frets").arg(it.key());
        }
        // A barre frets every string it lies across: each of them must
        // sound at that fret or higher.
        const auto [lo, hi] = std::minmax_element(strings.begin(), strings.end());
        // Checks the strings between the barre's ends as well, e.g. finger 1 on strings 1 and 5 at
        // fret 3 fails if string 3 is at fret 2 or is open.
        for (int s = *lo; s <= *hi; ++s) {
            if (v.frets[static_cast<size_t>(s - 1)] < fret)
                return QStringLiteral("the barre of finger %1 lies over string %2").arg(it.key()).arg(s);
        }
        fretOf[it.key()] = fret;
    }
    // Compares each pair of fingers: a lower-numbered finger may not sit on a higher fret, e.g.
    // finger 1 at fret 5 with finger 2 at fret 4 fails.
    for (auto a = fretOf.cbegin(); a != fretOf.cend(); ++a) {
        for (auto b = fretOf.cbegin(); b != fretOf.cend(); ++b) {
            if (a.key() < b.key() && a.value() > b.value())
                return QStringLiteral("finger %1 is on a higher fret than finger %2")
                    .arg(a.key())
                    .arg(b.key());
        }
    }
    return QString();
}

// The starting fret and the grid; fails when the notes do not fit in five
// fret rows.
Result<ChordDiagram> buildDiagram(const QString &name, const Voicing &v, bool open)
{
    int lowest = 1000;
    int highest = 0;
    for (const int f : v.frets) {
        if (f > 0) {
            lowest = std::min(lowest, f);
            highest = std::max(highest, f);
        }
    }
    ChordDiagram d;
    d.chord = name;
    // Open shapes that fit below kRows are drawn from the nut (fret 1); other voicings start at
    // their lowest fretted note, e.g. frets 3 to 5 give fret 3.
    d.fret = open && highest <= ChordDiagram::kRows - 1 ? 1 : (highest > 0 ? lowest : 1);
    // Row 0 holds the X/o markers, so only kRows - 1 rows remain for frets.
    if (highest - d.fret + 1 > ChordDiagram::kRows - 1)
        return Error(Error::Code::Invalid, QStringLiteral("the notes do not fit in five frets"));
    for (int s = 1; s <= 6; ++s) {
        const int f = v.frets[static_cast<size_t>(s - 1)];
        if (f == kNotPlayed) {
            d.setCell(0, s, QLatin1Char('X'));
        } else if (f == 0) {
            d.setCell(0, s, QLatin1Char('o'));
        } else {
            const QChar finger = v.fingers[static_cast<size_t>(s - 1)];
            // A fretted note goes in row f - d.fret + 1, so fret 5 drawn from fret 3 lands in row
            // 3; the thumb is drawn as 'X'.
            d.setCell(f - d.fret + 1, s, finger == QLatin1Char('T') ? QLatin1Char('X') : finger);
        }
    }
    return d;
}

// Semitones and letter steps of an interval name ("3", "b3", "5", "b7").
bool parseInterval(const QString &text, int *semitones, int *steps)
{
    // Semitones of each degree of the major scale; a 'b' or '#' prefix lowers or raises it by one,
    // e.g. "b7" gives 10 semitones and 6 letter steps.
    static const int major[] = { 0, 2, 4, 5, 7, 9, 11 };
    QString t = text;
    int shift = 0;
    if (t.startsWith(QLatin1Char('b')) || t.startsWith(QLatin1Char('#'))) {
        shift = t.at(0) == QLatin1Char('b') ? -1 : 1;
        t.remove(0, 1);
    }
    bool ok = false;
    const int degree = t.toInt(&ok);
    // Only degrees 1 to 7 are accepted, so "9" or "b" alone fail.
    if (!ok || degree < 1 || degree > 7)
        return false;
    *semitones = (major[degree - 1] + shift + 12) % 12;
    *steps = degree - 1;
    return true;
}

} // namespace

// Names the note an interval above root: the letter moves by the degree's letter steps, and the
// accidental is what is left over. Example: root "A", "3": letter A+2 is C, pitch class (9+4)%12 =
// 1, and C is 0, so the accidental is 1 and the result is "C#".
QString spellInterval(const QString &root, const QString &interval)
{
    static const QString letters = QStringLiteral("CDEFGAB");
    static const int natural[] = { 0, 2, 4, 5, 7, 9, 11 };
    const int rootPc = pitchClass(root);
    int semitones = 0;
    int steps = 0;
    // The pitch-class check runs before root.at(0), so a name pitchClass rejects never reaches it.
    if (rootPc < 0 || !parseInterval(interval, &semitones, &steps))
        return QString();
    const int letter = (static_cast<int>(letters.indexOf(root.at(0))) + steps) % 7;
    const int pc = (rootPc + semitones) % 12;
    const int accidental = (pc - natural[letter] + 12) % 12;
    QString name(letters.at(letter));
    if (accidental == 1)
        name += QLatin1Char('#');
    else if (accidental == 11)
        name += QLatin1Char('b');
    const bool plain = accidental == 0 || accidental == 1 || accidental == 11;
    static const QStringList awkward { QStringLiteral("E#"), QStringLiteral("B#"), QStringLiteral("Cb"),
        QStringLiteral("Fb") };
    // Double accidentals and the names E#, B#, Cb and Fb fall back to pitchClassName, which
    // prefers flats when the root has a 'b' or is F.
    if (!plain || awkward.contains(name))
        return pitchClassName(pc, root.contains(QLatin1Char('b')) || root == QLatin1String("F"));
    return name;
}

Result<ChordSource> parseChordSource(const QString &text, const QString &fileName)
{
    ChordSource source;
    source.fileName = fileName;
    const QStringList lines = text.split(QLatin1Char('\n'));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        const QString line = lines.at(i).trimmed();
        // Blank lines and lines starting with '#' are skipped; fields are split on any run of
        // whitespace.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(blanks);
        const QString &kind = f.first();
        if (kind == QLatin1String("roots")) {
            for (int k = 1; k < f.size(); ++k) {
                if (pitchClass(f.at(k)) < 0)
                    return sourceError(
                        source, lineNo, QStringLiteral("\"%1\" is not a note name").arg(f.at(k)));
            }
            // Each roots line replaces the one before, so the last one read is used.
            source.roots = f.mid(1);
            continue;
        }
        if (kind == QLatin1String("alias")) {
            if (f.size() != 3)
                return sourceError(source, lineNo, QStringLiteral("alias takes two qualities"));
            // The first field is the new quality name and the second is the quality whose diagrams
            // it copies.
            source.aliases.append({ f.at(1), f.at(2) });
            continue;
        }
        ChordShape shape;
        shape.line = lineNo;
        int next = 2;
        if (kind == QLatin1String("open")) {
            if (f.size() != 4)
                return sourceError(source, lineNo, QStringLiteral("open takes a name, frets and fingers"));
        } else if (kind == QLatin1String("movable")) {
            shape.kind = ChordShape::Kind::Movable;
            if (f.size() != 5)
                return sourceError(
                    source, lineNo, QStringLiteral("movable takes a pattern, a string, frets and fingers"));
            bool ok = false;
            // The root string is checked before the '*' prefix, so a line with both wrong reports
            // the string first.
            shape.rootString = f.at(2).toInt(&ok);
            if (!ok || shape.rootString < 1 || shape.rootString > 6)
                return sourceError(source, lineNo, QStringLiteral("the root string must be 1 to 6"));
            if (!f.at(1).startsWith(QLatin1Char('*')))
                return sourceError(source, lineNo, QStringLiteral("a movable pattern starts with \"*\""));
            next = 3;
        } else {
            return sourceError(source, lineNo, QStringLiteral("unknown entry \"%1\"").arg(kind));
        }
        shape.pattern = f.at(1);

        // Both lists are written string 6 first, which is the order fromShapeOrder expects.
        const QStringList frets = f.at(next).split(QLatin1Char(','));
        const QStringList fingers = f.at(next + 1).split(QLatin1Char(','));
        if (frets.size() != 6 || fingers.size() != 6)
            return sourceError(source, lineNo, QStringLiteral("frets and fingers need six strings each"));
        for (int s = 0; s < 6; ++s) {
            const size_t k = static_cast<size_t>(s);
            if (frets.at(s) == QLatin1String("x")) {
                shape.frets[k] = kNotPlayed;
            } else {
                bool ok = false;
                shape.frets[k] = frets.at(s).toInt(&ok);
                // Open shapes take absolute frets 0 to 20; movable frets are relative to the root
                // fret and may be negative, from -11 to 11.
                const bool inRange = shape.kind == ChordShape::Kind::Open
                    ? shape.frets[k] >= 0 && shape.frets[k] <= 20
                    : shape.frets[k] >= -11 && shape.frets[k] <= 11;
                if (!ok || !inRange)
                    return sourceError(source, lineNo, QStringLiteral("bad fret \"%1\"").arg(frets.at(s)));
            }
            const QString &finger = fingers.at(s);
            // "-" leaves that string without a finger; fingeringProblem then requires that string
            // to be unfretted.
            if (finger == QLatin1String("-"))
                continue;
            if (finger.size() != 1 || !QStringLiteral("1234T").contains(finger.at(0)))
                return sourceError(source, lineNo, QStringLiteral("bad finger \"%1\"").arg(finger));
            shape.fingers[k] = finger.at(0);
        }
        source.shapes << shape;
    }
    if (source.roots.isEmpty())
        return sourceError(source, static_cast<int>(lines.size()), QStringLiteral("no roots line"));
    return source;
}

Result<QList<ChordDiagram>> expandChordSource(const ChordSource &source)
{
    QStringList qualityOrder;
    // Ranks qualities in the order they are first seen, so the sorted table keeps the file's
    // quality order, and aliases rank after the qualities already seen.
    auto qualityRank = [&](const QString &quality) {
        qsizetype i = qualityOrder.indexOf(quality);
        if (i < 0) {
            qualityOrder << quality;
            i = qualityOrder.size() - 1;
        }
        return static_cast<int>(i);
    };

    QList<Entry> entries;
    auto add = [&](const ChordShape &shape, const QString &name, const Voicing &v) -> Status {
        if (const QString problem = fingeringProblem(v); !problem.isEmpty())
            return sourceError(source, shape.line, QStringLiteral("%1: %2").arg(name, problem));
        // Fingering is checked first, then the fit in the grid, then that the sounded notes match
        // chordTones of the name.
        auto d = buildDiagram(name, v, shape.kind == ChordShape::Kind::Open);
        if (!d)
            return sourceError(source, shape.line, QStringLiteral("%1: %2").arg(name, d.message()));
        const auto tones = chordTones(name);
        if (!tones)
            return sourceError(source, shape.line, tones.message());
        if (Status s = checkVoicing(*tones, soundedNotes(*d)); !s.ok())
            return sourceError(
                source, shape.line, QStringLiteral("%1 does not sound its chord: %2").arg(name, s.message()));
        const NameParts parts = splitName(name);
        Entry e;
        e.diagram = *d;
        e.rootRank = static_cast<int>(source.roots.indexOf(parts.root));
        if (e.rootRank < 0)
            e.rootRank = static_cast<int>(source.roots.size());
        e.qualityRank = qualityRank(parts.quality);
        // Example: A7/C# gives (1 - 9 + 12) % 12 = 4.
        e.bassInterval = parts.bass.isEmpty() ? -1 : (pitchClass(parts.bass) - tones->root + 12) % 12;
        e.kindRank = shape.kind == ChordShape::Kind::Open ? 0 : 1;
        e.sequence = static_cast<int>(entries.size());
        entries << e;
        return Status();
    };

    for (const ChordShape &shape : source.shapes) {
        if (shape.kind == ChordShape::Kind::Open) {
            KL_TRY(add(shape, shape.pattern, fromShapeOrder(shape.frets, shape.fingers, 0)));
            continue;
        }
        const QString pattern = shape.pattern.mid(1);
        const qsizetype slash = pattern.indexOf(QLatin1Char('/'));
        const QString quality = slash < 0 ? pattern : pattern.left(slash);
        const QString interval = slash < 0 ? QString() : pattern.mid(slash + 1);
        // Pitch class of the open string the root of the shape lies on.
        const int openPc = kOpenStringPitchClass[static_cast<size_t>(6 - shape.rootString)];
        for (const QString &root : source.roots) {
            // The fret of the root on that string, from 0 to 11: root C on string 5 (A, 9) gives
            // (0 - 9 + 12) % 12 = 3.
            const int rootFret = (pitchClass(root) - openPc + 12) % 12;
            if (rootFret == 0)
                continue; // the open shapes cover the root at the nut
            // Skips roots where any played string would drop below fret 1, e.g. a relative -2 with
            // the root at fret 1.
            const bool fits = std::all_of(shape.frets.begin(), shape.frets.end(),
                [&](int f) { return f == kNotPlayed || rootFret + f >= 1; });
            if (!fits)
                continue;
            QString name = root + quality;
            if (!interval.isEmpty()) {
                // A slash pattern like "*7/3" on root A spells the bass C# and names the chord
                // "A7/C#".
                const QString bass = spellInterval(root, interval);
                if (bass.isEmpty())
                    return sourceError(
                        source, shape.line, QStringLiteral("bad bass interval \"%1\"").arg(interval));
                name += QLatin1Char('/') + bass;
            }
            KL_TRY(add(shape, name, fromShapeOrder(shape.frets, shape.fingers, rootFret)));
        }
    }

    // Aliases copy the diagrams of a quality under another quality name.
    const qsizetype generated = entries.size();
    // Only entries made before this loop are copied, so one alias never copies another alias's
    // diagrams; slash chords are not copied.
    for (const auto &[alias, quality] : source.aliases) {
        const int rank = qualityRank(alias);
        for (qsizetype i = 0; i < generated; ++i) {
            const NameParts parts = splitName(entries.at(i).diagram.chord);
            if (parts.quality != quality || !parts.bass.isEmpty())
                continue;
            Entry e = entries.at(i);
            e.diagram.chord = parts.root + alias;
            e.qualityRank = rank;
            e.sequence = static_cast<int>(entries.size());
            // Each copied name must still be a chord that chordTones knows.
            if (!chordTones(e.diagram.chord))
                return Error(Error::Code::Invalid,
                    QStringLiteral("%1: alias %2 gives the unknown chord %3")
                        .arg(source.fileName, alias, e.diagram.chord));
            entries << e;
        }
    }

    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        // Order: listed root, quality order, bass interval, name, starting fret, open before
        // movable, then file order.
        return std::tie(a.rootRank, a.qualityRank, a.bassInterval, a.diagram.chord, a.diagram.fret,
                   a.kindRank, a.sequence)
            < std::tie(b.rootRank, b.qualityRank, b.bassInterval, b.diagram.chord, b.diagram.fret, b.kindRank,
                b.sequence);
    });

    QList<ChordDiagram> result;
    // A movable shape can land on an open shape's frets (A-shape C9 at the
    // third fret is the open C9): the same notes on the same strings are one
    // diagram, whatever fret it is drawn from.
    QHash<QString, QList<std::array<int, 6>>> seen; // name -> string frets already listed
    for (const Entry &e : entries) {
        // Because of the sort, the first diagram kept for a name is the one drawn from the lowest
        // fret, so an open shape drawn from fret 1 wins over the same frets drawn from fret 3.
        const std::array<int, 6> key = soundedFrets(e.diagram);
        QList<std::array<int, 6>> &listed = seen[e.diagram.chord];
        if (listed.contains(key))
            continue;
        listed << key;
        result << e.diagram;
    }
    return result;
}
