/*
 * Transposes chord lines between keys by note number: a key's root is looked up in the flat or
 * sharp row to get 1..12, and every note name on each chord line is moved by the difference and
 * respelled from the row that suits the target key. PitchTable works out the number of every
 * letter and accidental pair once, so the scan in transposeInto only reads arrays; spelled turns a
 * number back into text, swapping the B and H names for H notation. TransposeLines checks both
 * keys before any line is changed, then rewrites only the lines beginning with '.'.
 */
#include "core/songs/transpose.h"

#include <array>

namespace {

// The index is the note number (1 is A, 12 the last); index 0 is a filler, so both rows can be
// indexed directly with the numbers wrap gives, which are always 1..12.
constexpr std::array<QLatin1StringView, 13> kFlatRow = {
    QLatin1StringView(""),
    QLatin1StringView("A"),
    QLatin1StringView("Bb"),
    QLatin1StringView("B"),
    QLatin1StringView("C"),
    QLatin1StringView("Db"),
    QLatin1StringView("D"),
    QLatin1StringView("Eb"),
    QLatin1StringView("E"),
    QLatin1StringView("F"),
    QLatin1StringView("Gb"),
    QLatin1StringView("G"),
    QLatin1StringView("Ab"),
};

constexpr std::array<QLatin1StringView, 13> kSharpRow = {
    QLatin1StringView(""),
    QLatin1StringView("A"),
    QLatin1StringView("A#"),
    QLatin1StringView("B"),
    QLatin1StringView("C"),
    QLatin1StringView("C#"),
    QLatin1StringView("D"),
    QLatin1StringView("D#"),
    QLatin1StringView("E"),
    QLatin1StringView("F"),
    QLatin1StringView("F#"),
    QLatin1StringView("G"),
    QLatin1StringView("G#"),
};

// Note numbers of the natural letters A..H; H is only a note in H notation,
// where B stands for B flat.
constexpr std::array<int, 8> kLetterPitch = { 1, 3, 4, 6, 8, 9, 11, 0 };
// In H notation the letter B (index 1) sounds as B flat (2) and H (index 7) as B natural (3).
constexpr std::array<int, 8> kLetterPitchH = { 1, 2, 4, 6, 8, 9, 11, 3 };

// Maps any sum into 1..12, with 12 for multiples of 12: wrap(15) is 3, wrap(-1) is 11 (since -1 %
// 12 is -1 in C++), wrap(0) is 12.
int wrap(int n)
{
    n %= 12;
    return n <= 0 ? n + 12 : n;
}

enum Accidental { Natural = 0, Sharp = 1, Flat = 2 };

// Pitch of every letter / accidental pair, built once per transposition so
// the line loop is table lookups only.
struct PitchTable
{
    // Rows are the letters A..H by their offset from 'A', columns the Accidental values; 0 marks a
    // pair that is not a note.
    std::array<std::array<int, 3>, 8> pitch {};

    explicit PitchTable(bool useHChord)
    {
        static constexpr char kLetters[] = "ABCDEFGH";
        for (int l = 0; l < 8; ++l) {
            for (int a = 0; a < 3; ++a) {
                // Names of the two rows keep their lookup (so "Bb" is B flat in
                // H notation too); anything else goes by its sound.
                char name[3] = { kLetters[l], a == Sharp ? '#' : a == Flat ? 'b' : '\0', '\0' };
                if (useHChord && l == 1 && a == Natural)
                    name[1] = 'b'; // H notation: B is B flat
                if (useHChord && l == 7 && a == Natural)
                    name[0] = 'B'; // H notation: H is B natural
                // Without H notation "E#" is in neither row, so it falls back to E's 8 plus one,
                // giving 9 (F), while "H" has base 0 and stays 0; with H notation "H#" becomes 3
                // plus one, 4 (C).
                int n = NoteNumber(QString::fromLatin1(name));
                if (n == 0) {
                    const int base = useHChord ? kLetterPitchH[l] : kLetterPitch[l];
                    if (base != 0)
                        n = wrap(base + (a == Sharp ? 1 : a == Flat ? -1 : 0));
                }
                pitch[l][a] = n;
            }
        }
    }
};

// n must be 1..12. With H notation only the exact names "B" and "Bb" change, so a B flat spelled
// from the sharp row stays "A#".
QLatin1StringView spelled(int n, bool useFlats, bool useHChord)
{
    const QLatin1StringView name = useFlats ? kFlatRow[n] : kSharpRow[n];
    if (useHChord) {
        if (name == QLatin1StringView("B"))
            return QLatin1StringView("H");
        if (name == QLatin1StringView("Bb"))
            return QLatin1StringView("B");
    }
    return name;
}

void transposeInto(
    QString &out, QStringView line, int shift, bool useFlats, bool useHChord, const PitchTable &table)
{
    const qsizetype n = line.size();
    // out is cleared first so one buffer can be reused across lines; the reserve leaves room for a
    // few grown chords.
    out.clear();
    out.reserve(n + 8);
    qsizetype i = 0;
    while (i < n) {
        // Blanks are never copied; every gap in out is rebuilt by padding up to the next word's
        // column.
        if (line[i] == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        // A word keeps its old column unless the word before it has grown into
        // that column; then it sits one blank after that word.
        qsizetype column = i;
        if (!out.isEmpty() && out.size() + 1 > column)
            column = out.size() + 1;
        // Example: ".A  D" moved up one with sharps gives ".A#" (3 characters); D at column 4
        // still has room, so one blank is added and the result is ".A# D#".
        if (out.size() < column)
            out.append(QString(column - out.size(), QLatin1Char(' ')));
        while (i < n && line[i] != QLatin1Char(' ')) {
            const char16_t c = line[i].unicode();
            // Anything outside A..H, such as the leading '.', "m", "7" or "/", is copied; after a
            // '/' the bass note is again a letter and is moved too.
            if (c < u'A' || c > u'H') {
                out.append(line[i]);
                ++i;
                continue;
            }
            const int letter = c - u'A';
            int accidental = Natural;
            // A '#' or 'b' right after the letter is read as its accidental, so "Bb7" is the note
            // Bb followed by a copied "7".
            if (i + 1 < n) {
                if (line[i + 1] == QLatin1Char('#'))
                    accidental = Sharp;
                else if (line[i + 1] == QLatin1Char('b'))
                    accidental = Flat;
            }
            const int pitch = table.pitch[letter][accidental];
            if (pitch == 0) {
                // Not a note in this notation ("H" without H notation).
                out.append(line[i]);
                ++i;
                continue;
            }
            out.append(spelled(wrap(pitch + shift), useFlats, useHChord));
            // The accidental is consumed with its letter, since the new spelling replaces both.
            i += accidental == Natural ? 1 : 2;
        }
    }
    // Padding to the old length keeps a line that got shorter ("C#" to "D") as wide as before; a
    // line that grew is left longer.
    if (out.size() < n)
        out.append(QString(n - out.size(), QLatin1Char(' ')));
}

// A trailing 'm' is dropped, so "Bbm" is looked up as "Bb".
QStringView keyRoot(QStringView key) { return isMinorKey(key) ? key.chopped(1) : key; }

} // namespace

const QStringList &transposeKeyList()
{
    // Index 0 is the empty entry, 1..15 the major keys and 16..30 the minor keys; songKeyList
    // takes the minors from index 16.
    static const QStringList keys = {
        QString(),
        QStringLiteral("C"),
        QStringLiteral("C#"),
        QStringLiteral("Db"),
        QStringLiteral("D"),
        QStringLiteral("Eb"),
        QStringLiteral("E"),
        QStringLiteral("F"),
        QStringLiteral("F#"),
        QStringLiteral("Gb"),
        QStringLiteral("G"),
        QStringLiteral("Ab"),
        QStringLiteral("A"),
        QStringLiteral("Bb"),
        QStringLiteral("B"),
        QStringLiteral("Cb"),
        QStringLiteral("Am"),
        QStringLiteral("A#m"),
        QStringLiteral("Bbm"),
        QStringLiteral("Bm"),
        QStringLiteral("Cm"),
        QStringLiteral("C#m"),
        QStringLiteral("Dm"),
        QStringLiteral("D#m"),
        QStringLiteral("Ebm"),
        QStringLiteral("Em"),
        QStringLiteral("Fm"),
        QStringLiteral("F#m"),
        QStringLiteral("Gm"),
        QStringLiteral("G#m"),
        QStringLiteral("Abm"),
    };
    return keys;
}

const QStringList &songKeyList()
{
    static const QStringList keys = [] {
        QStringList list = {
            QString(),
            QStringLiteral("C"),
            QStringLiteral("C#"),
            QStringLiteral("D"),
            QStringLiteral("Db"),
            QStringLiteral("E"),
            QStringLiteral("Eb"),
            QStringLiteral("F"),
            QStringLiteral("F#"),
            QStringLiteral("G"),
            QStringLiteral("Gb"),
            QStringLiteral("A"),
            QStringLiteral("Ab"),
            QStringLiteral("B"),
            QStringLiteral("Bb"),
            QStringLiteral("Cb"),
        };
        list += transposeKeyList().mid(16); // the minor keys, same order
        return list;
    }();
    return keys;
}

bool isMinorKey(QStringView key) { return key.endsWith(QLatin1Char('m')); }

bool isFlatKey(QStringView key)
{
    const QStringView root = keyRoot(key);
    // Minor keys are judged by their root: "Fm" and "Bbm" spell with flats, "Dm" with sharps.
    for (const char *flat : { "F", "Bb", "Eb", "Ab", "Db", "Gb", "Cb" })
        if (root == QLatin1StringView(flat))
            return true;
    return false;
}

int NoteNumber(QStringView note)
{
    // Cb is in neither row and sounds as B, note 3.
    if (note == QLatin1StringView("Cb"))
        return 3;
    // The loop starts at 1, so the filler at index 0 is never compared and any other text gives 0.
    for (int n = 1; n <= 12; ++n)
        if (note == kFlatRow[n] || note == kSharpRow[n])
            return n;
    return 0;
}

QString modeMismatchMessage()
{
    return QStringLiteral("Cannot transpose from a major key to a minor key or visa-versa");
}

QString unknownKeyMessage(const QString &key)
{
    if (key.isEmpty())
        return QStringLiteral("You must first specify a Key for this song");
    return QStringLiteral("\"%1\" is not a key").arg(key);
}

Status TransposeLines(QStringList &lines, QStringView fromKey, QStringView toKey, bool useHChord)
{
    // The checks run in this order, so an empty source key is reported before a mode mismatch, and
    // lines is untouched whenever one of them fails.
    if (fromKey.isEmpty())
        return Error(Error::Code::Invalid, unknownKeyMessage(QString()));
    if (toKey.isEmpty())
        return Error(Error::Code::Invalid, QStringLiteral("Choose the key to transpose to"));
    if (isMinorKey(fromKey) != isMinorKey(toKey))
        return Error(Error::Code::Refused, modeMismatchMessage());
    const int from = NoteNumber(keyRoot(fromKey));
    const int to = NoteNumber(keyRoot(toKey));
    if (from == 0)
        return Error(Error::Code::Invalid, unknownKeyMessage(fromKey.toString()));
    if (to == 0)
        return Error(Error::Code::Invalid, unknownKeyMessage(toKey.toString()));
    // shift lies in -11..11; "G" (11) to "C" (4) gives -7, and wrap brings every moved note back
    // into 1..12.
    const int shift = to - from;
    if (shift == 0)
        return Status();
    // The spelling follows the target key alone: moving to "F" spells with flats even from a sharp
    // key.
    const bool useFlats = isFlatKey(toKey);
    const PitchTable table(useHChord);
    QString buffer;
    // Only lines starting with '.' are chord lines; the shared buffer is copied back into each
    // line it rewrote.
    for (QString &line : lines) {
        if (!line.startsWith(QLatin1Char('.')))
            continue;
        transposeInto(buffer, line, shift, useFlats, useHChord, table);
        line = buffer;
    }
    return Status();
}

QString transposeChordLine(QStringView line, int shift, bool useFlats, bool useHChord)
{
    QString out;
    // A PitchTable is built on every call here, whereas TransposeLines builds one for all of its
    // lines.
    transposeInto(out, line, shift, useFlats, useHChord, PitchTable(useHChord));
    return out;
}
