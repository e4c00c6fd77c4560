/*
 * Grid access, conversion to and from the 36 stored column values, and the pitches a diagram
 * sounds. Cells live in a flat array indexed row * 6 + (string - 1). Reads outside the grid give a
 * null QChar, and writes outside it are ignored. soundedNotes turns the frets from soundedFrets
 * into MIDI numbers through kStandardTuning.
 */
#include "core/chords/chorddiagram.h"

#include <algorithm>

namespace {

bool inGrid(int row, int string)
{
    return row >= 0 && row < ChordDiagram::kRows && string >= 1 && string <= ChordDiagram::kStrings;
}

// For example, row 2, string 3 gives 2 * 6 + 2 = 14.
int cellIndex(int row, int string) { return row * ChordDiagram::kStrings + (string - 1); }

} // namespace

QChar ChordDiagram::cell(int row, int string) const
{
    return inGrid(row, string) ? cells[static_cast<size_t>(cellIndex(row, string))] : QChar();
}

void ChordDiagram::setCell(int row, int string, QChar value)
{
    if (inGrid(row, string))
        cells[static_cast<size_t>(cellIndex(row, string))] = value;
}

QString ChordDiagram::columnName(int row, int string)
{
    return QStringLiteral("F%1S%2").arg(row).arg(string);
}

const QStringList &ChordDiagram::columnNames()
{
    // Built once, in the same row-then-string order as cellIndex, so storedValues()[i] belongs to
    // names[i].
    static const QStringList names = [] {
        QStringList list;
        for (int row = 0; row < kRows; ++row) {
            for (int string = 1; string <= kStrings; ++string)
                list << columnName(row, string);
        }
        return list;
    }();
    return names;
}

QString ChordDiagram::storedValue(QChar cell)
{
    // Finger numbers collapse to "X"; any other character is stored as empty.
    if (cell == QLatin1Char('X') || (cell >= QLatin1Char('1') && cell <= QLatin1Char('4')))
        return QStringLiteral("X");
    if (cell == QLatin1Char('o'))
        return QStringLiteral("o");
    return QString();
}

QChar ChordDiagram::cellFromStored(const QString &value) { return value.isEmpty() ? QChar() : value.at(0); }

QStringList ChordDiagram::storedValues() const
{
    QStringList values;
    values.reserve(kCells);
    for (const QChar c : cells)
        values << storedValue(c);
    return values;
}

ChordDiagram ChordDiagram::fromStored(const QString &chord, int fret, const QStringList &values)
{
    ChordDiagram d;
    d.chord = chord;
    d.fret = fret;
    // Values past the 36th are ignored; cells with no value stay null.
    const int n = std::min<int>(kCells, static_cast<int>(values.size()));
    for (int i = 0; i < n; ++i)
        d.cells[static_cast<size_t>(i)] = cellFromStored(values.at(i));
    return d;
}

std::array<int, 6> soundedFrets(const ChordDiagram &diagram)
{
    std::array<int, 6> frets {};
    const int start = std::max(1, diagram.fret);
    for (int string = 1; string <= ChordDiagram::kStrings; ++string) {
        int fret = -1;
        const QChar above = diagram.cell(0, string);
        // Any mark in row 0 other than "o" mutes the string.
        const bool muted = !above.isNull() && above != QLatin1Char('o');
        if (!muted) {
            // Scans from row 5 upward and stops at the first mark, the one nearest the bridge. For
            // example, with fret 3 and marks in rows 1 and 3, row 3 wins and gives 3 + 3 - 1 = 5.
            for (int row = ChordDiagram::kRows - 1; row >= 1 && fret < 0; --row) {
                if (!diagram.cell(row, string).isNull())
                    fret = start + row - 1;
            }
            // "o" counts as open only when no finger is on the string.
            if (fret < 0 && above == QLatin1Char('o'))
                fret = 0;
        }
        frets[static_cast<size_t>(string - 1)] = fret;
    }
    return frets;
}

QList<int> soundedNotes(const ChordDiagram &diagram)
{
    const std::array<int, 6> frets = soundedFrets(diagram);
    QList<int> notes;
    // Going from string 6 down to 1 puts the lowest string first; string 6 at fret 3 gives 40 + 3
    // = 43.
    for (int string = ChordDiagram::kStrings; string >= 1; --string) {
        const int fret = frets[static_cast<size_t>(string - 1)];
        if (fret >= 0)
            notes << kStandardTuning[static_cast<size_t>(string - 1)] + fret;
    }
    return notes;
}
