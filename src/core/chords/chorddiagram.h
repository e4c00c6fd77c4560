#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// One guitar chord diagram: a chord name, the fret the diagram starts at and
// a grid of 6 rows by 6 strings.
//
// Row 0 is above the nut and says how a string is treated when no finger
// presses it: "o" open, "X" (or a finger number "1" to "4") not played.
// Rows 1 to 5 are the fret spaces counted from the starting fret (row 1 is
// fret `fret`); any mark there ("X", "1" to "4", even "o") is a finger.
// String 1 is the highest-pitched string, string 6 the lowest.
//
// A chord table row keeps the grid in 36 one-character columns F0S1..F5S6
// ("F" + row + "S" + string). Finger numbers survive only in memory: the
// stored form of "1" to "4" is "X", like a plain finger.
struct ChordDiagram
{
    static constexpr int kRows = 6;
    static constexpr int kStrings = 6;
    static constexpr int kCells = kRows * kStrings;

    QString chord;
    int fret = 1;
    std::array<QChar, kCells> cells {}; // row * 6 + (string - 1); QChar() is an empty cell

    // Null QChar for an empty cell or a row or string out of range.
    QChar cell(int row, int string) const;
    // Ignored for a row or string out of range.
    void setCell(int row, int string, QChar value);
    void clearCells() { cells.fill(QChar()); }

    // "F" + row + "S" + string.
    static QString columnName(int row, int string);
    // The 36 column names row by row: F0S1 .. F0S6, F1S1 .. F5S6.
    static const QStringList &columnNames();

    // A cell as a column value: "1" to "4" and "X" give "X", "o" gives "o",
    // anything else (an empty cell too) the empty text.
    static QString storedValue(QChar cell);
    // A column value as a cell: its first character, or none when empty.
    static QChar cellFromStored(const QString &value);

    // The 36 column values in the order of columnNames().
    QStringList storedValues() const;
    // A diagram from column values in the order of columnNames(); missing
    // values at the end count as empty.
    static ChordDiagram fromStored(const QString &chord, int fret, const QStringList &values);

    bool operator==(const ChordDiagram &) const = default;
};

// Standard tuning E A D G B E as MIDI note numbers, by string - 1 (string 1,
// the high E, is 64; string 6, the low E, is 40).
inline constexpr std::array<int, 6> kStandardTuning { 64, 59, 55, 50, 45, 40 };

// The absolute fret each string sounds at, by string - 1: 0 open, n > 0
// fretted at fret n, -1 not played.
//
// A string is fretted at its finger nearest the bridge (a barre lying under
// a higher finger is what makes barre shapes work); row r stands for fret
// `fret` + r - 1 (a starting fret below 1 counts as 1, as a new chord's
// does). A string marked not played above the nut stays silent even
// under a barre. A string with neither a finger nor a mark above the nut is
// taken as not played, since the diagram does not say it sounds.
std::array<int, 6> soundedFrets(const ChordDiagram &diagram);

// MIDI note numbers of the strings that sound, from string 6 to string 1
// (lowest string first).
QList<int> soundedNotes(const ChordDiagram &diagram);
