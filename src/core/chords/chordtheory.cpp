/*
 * Turns chord names into sets of pitch classes and tests voicings against them. chordTones splits
 * a name into root, quality and optional bass, looks up the quality by its exact text in
 * kQualities, and sets one bit per tone in tones and, unless the tone is optional, in required.
 * checkVoicing reduces MIDI numbers to pitch classes modulo 12. It then checks three things in
 * order: every note is a chord tone, every required tone sounds, and the lowest note is the bass.
 * It returns the text of the first failure.
 */
#include "core/chords/chordtheory.h"

#include <algorithm>
#include <initializer_list>

namespace {

struct Quality
{
    const char *name;
    // Ninths are written as 2: only the pitch class counts, so 14 and 2 set the same bit.
    std::initializer_list<int> tones; // semitones above the root
    // Entries are compared with the values in tones, so 7 here makes only the fifth optional.
    std::initializer_list<int> optional; // tones a voicing may leave out
};

// A perfect fifth (7) is optional where guitarists drop it: seventh, sixth
// and ninth chords.
const Quality kQualities[] = {
    { "", { 0, 4, 7 }, {} },
    { "m", { 0, 3, 7 }, {} },
    { "7", { 0, 4, 7, 10 }, { 7 } },
    { "m7", { 0, 3, 7, 10 }, { 7 } },
    { "maj7", { 0, 4, 7, 11 }, { 7 } },
    { "M7", { 0, 4, 7, 11 }, { 7 } },
    { "Maj7", { 0, 4, 7, 11 }, { 7 } },
    { "sus2", { 0, 2, 7 }, {} },
    { "2", { 0, 2, 7 }, {} },
    { "sus4", { 0, 5, 7 }, {} },
    { "sus", { 0, 5, 7 }, {} },
    { "7sus4", { 0, 5, 7, 10 }, { 7 } },
    { "add9", { 0, 4, 7, 2 }, {} },
    { "6", { 0, 4, 7, 9 }, { 7 } },
    { "m6", { 0, 3, 7, 9 }, { 7 } },
    { "9", { 0, 4, 7, 10, 2 }, { 7 } },
    { "m9", { 0, 3, 7, 10, 2 }, { 7 } },
    { "maj9", { 0, 4, 7, 11, 2 }, { 7 } },
    { "dim", { 0, 3, 6 }, {} },
    { "dim7", { 0, 3, 6, 9 }, {} },
    { "m7b5", { 0, 3, 6, 10 }, {} },
    { "aug", { 0, 4, 8 }, {} },
    { "+", { 0, 4, 8 }, {} },
};

// pc must lie in 0 to 11 so the bit fits in 16 bits.
quint16 bit(int pc) { return static_cast<quint16>(1u << pc); }

// Length of the note name at the start of text (1 or 2), 0 when none.
int noteLength(QStringView text)
{
    // Lower-case letters are not notes, and a second character of "b" is read as a flat, so "Bb"
    // has length 2.
    if (text.isEmpty() || text.at(0) < QLatin1Char('A') || text.at(0) > QLatin1Char('G'))
        return 0;
    if (text.size() > 1 && (text.at(1) == QLatin1Char('#') || text.at(1) == QLatin1Char('b')))
        return 2;
    return 1;
}

Error invalid(const QString &text) { return Error(Error::Code::Invalid, text); }

} // namespace

int pitchClass(QStringView note)
{
    static const int natural[] = { 9, 11, 0, 2, 4, 5, 7 }; // A B C D E F G
    const int len = noteLength(note);
    // The whole view must be one note, so "C#m" gives -1 here.
    if (len == 0 || len != note.size())
        return -1;
    int pc = natural[note.at(0).unicode() - 'A'];
    if (len == 2)
        pc += note.at(1) == QLatin1Char('#') ? 1 : -1;
    // Adding 12 keeps flats of C in range: "Cb" is 0 - 1 = -1, which becomes 11.
    return (pc + 12) % 12;
}

QString pitchClassName(int pc, bool flats)
{
    static const char *const sharpNames[]
        = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static const char *const flatNames[]
        = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    // The double modulo maps negative input too, so -1 names B.
    const int i = ((pc % 12) + 12) % 12;
    return QLatin1String(flats ? flatNames[i] : sharpNames[i]);
}

Result<ChordTones> chordTones(QStringView name)
{
    const int rootLen = noteLength(name);
    if (rootLen == 0)
        return invalid(QStringLiteral("\"%1\" does not start with a note name").arg(name));
    ChordTones chord;
    chord.root = pitchClass(name.left(rootLen));

    QStringView quality = name.mid(rootLen);
    QStringView bassName;
    // Everything after the first "/" is the bass: "Am/G" gives quality "m" and bass "G".
    const qsizetype slash = quality.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        bassName = quality.mid(slash + 1);
        quality = quality.left(slash);
    }

    // The match is exact and case-sensitive, so "m7" and "M7" are different qualities.
    const auto q = std::find_if(std::begin(kQualities), std::end(kQualities),
        [&](const Quality &k) { return quality == QLatin1String(k.name); });
    if (q == std::end(kQualities))
        return invalid(QStringLiteral("\"%1\" is not a chord quality this program knows").arg(quality));
    for (const int interval : q->tones) {
        // For example, "Dm" has root 2 and intervals 0 3 7, which give pitch classes 2, 5 and 9.
        const int pc = (chord.root + interval) % 12;
        chord.tones |= bit(pc);
        if (std::find(q->optional.begin(), q->optional.end(), interval) == q->optional.end())
            chord.required |= bit(pc);
    }

    chord.bass = chord.root;
    if (slash >= 0) {
        chord.bass = pitchClass(bassName);
        if (chord.bass < 0)
            return invalid(QStringLiteral("The bass \"%1\" is not a note name").arg(bassName));
        // The bass is added to both sets even when it is not a chord tone, as in "C/Bb".
        chord.tones |= bit(chord.bass);
        chord.required |= bit(chord.bass);
    }
    return chord;
}

Status checkVoicing(const ChordTones &chord, const QList<int> &notes)
{
    if (notes.isEmpty())
        return invalid(QStringLiteral("No string sounds"));
    quint16 sounded = 0;
    for (const int note : notes) {
        const int pc = note % 12;
        if (!(chord.tones & bit(pc)))
            return invalid(QStringLiteral("%1 is not a tone of the chord").arg(pitchClassName(pc, false)));
        sounded |= bit(pc);
    }
    // Missing tones are checked from C upward, and only the first is reported.
    for (int pc = 0; pc < 12; ++pc) {
        if ((chord.required & bit(pc)) && !(sounded & bit(pc)))
            return invalid(QStringLiteral("%1 does not sound").arg(pitchClassName(pc, false)));
    }
    // Only pitch classes are compared, so "D/F#" passes with any F# as its lowest note.
    const int lowest = *std::min_element(notes.begin(), notes.end()) % 12;
    if (lowest != chord.bass)
        return invalid(QStringLiteral("The lowest note is %1, not %2")
                           .arg(pitchClassName(lowest, false), pitchClassName(chord.bass, false)));
    return Status();
}
