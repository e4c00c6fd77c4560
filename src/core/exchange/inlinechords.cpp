/*
 * Converts chords between the program's notation (a "." chord line over a lyric line) and
 * InlineLine, and between InlineLine and ChordPro's bracketed text. Chord positions are indexes
 * into the words in InlineLine and columns in the notation. toNotation and fromNotation map one to
 * the other, and parseBracketed and formatBracketed do the same for brackets.
 */
#include "core/exchange/inlinechords.h"

#include "core/songs/notation.h"

namespace InlineChords {

QStringList toNotation(const InlineLine &line)
{
    QString words = line.words;
    while (!words.isEmpty() && words.back().isSpace())
        words.chop(1);

    QStringList out;
    if (!line.chords.isEmpty()) {
        QString chordText;
        for (const InlineChord &chord : line.chords) {
            if (chord.chord.isEmpty())
                continue;
            // Trace: G at 0 and D7 at 2 give "G D7", since 2 already leaves a blank. Gmaj7 at 0
            // and D at 2 push D to column 6, giving "Gmaj7 D".
            qsizetype column = qMax<qsizetype>(chord.position, 0);
            // One blank must separate a chord from the one before it.
            if (!chordText.isEmpty())
                column = qMax(column, chordText.size() + 1);
            // Padded in place: a copy per chord would make a long line cost
            // the square of its length.
            if (chordText.size() < column)
                chordText.resize(column, QLatin1Char(' '));
            chordText += chord.chord;
        }
        if (!chordText.isEmpty())
            out.append(QLatin1Char('.') + chordText);
    }
    // A line with chords but no words gets no lyric line; only when both are empty is one empty
    // line added.
    if (!words.isEmpty() || out.isEmpty())
        out.append(words.isEmpty() ? QString() : QLatin1Char(' ') + words);
    return out;
}

InlineLine fromNotation(QStringView chordLine, QStringView lyricLine)
{
    InlineLine line;
    if (lyricLine.startsWith(QLatin1Char(' ')))
        lyricLine = lyricLine.sliced(1);
    line.words = lyricLine.toString();
    for (const PlacedChord &placed : placeChords(chordLine)) {
        // Padding keeps each chord's position inside the words, so a chord past the lyric end
        // still has a character to stand before.
        if (line.words.size() < placed.position)
            line.words.resize(placed.position, QLatin1Char(' '));
        line.chords.append(InlineChord { placed.position, placed.chord });
    }
    return line;
}

InlineLine parseBracketed(QStringView text)
{
    InlineLine line;
    qsizetype i = 0;
    // The next "]" is searched again only once passed, so a line of "["
    // without any "]" is read once, not once per "[".
    qsizetype close = -2;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == QLatin1Char('[')) {
            // close == -1 means no "]" follows anywhere, so every later "[" is a word character
            // with no new search. close <= i means the "]" found before was already used by an
            // earlier chord.
            if (close != -1 && close <= i)
                close = text.indexOf(QLatin1Char(']'), i + 1);
            if (close > i) {
                const QString chord = text.sliced(i + 1, close - i - 1).trimmed().toString();
                if (!chord.isEmpty())
                    line.chords.append(InlineChord { int(line.words.size()), chord });
                i = close + 1;
                continue;
            }
        }
        line.words += c;
        ++i;
    }
    return line;
}

QString formatBracketed(const InlineLine &line)
{
    QString out;
    qsizetype done = 0;
    for (const InlineChord &chord : line.chords) {
        // Clamping keeps each cut between the text already written and the end. "Amazing" with G
        // at 0 and D at 4 gives "[G]Amaz[D]ing", and a chord past the end is written after the
        // last character.
        const qsizetype at = qBound<qsizetype>(done, chord.position, line.words.size());
        out += QStringView(line.words).sliced(done, at - done);
        done = at;
        out += QLatin1Char('[') + chord.chord + QLatin1Char(']');
    }
    out += QStringView(line.words).sliced(done);
    return out;
}

} // namespace InlineChords
