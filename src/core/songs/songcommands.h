#pragma once

#include "engine/result.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TdmDatabase;
namespace engine {
class Table;
}

// The work behind the Song Manager's commands that needs no window: which
// chord diagrams "Fill Chords" attaches, and the sets a song was used in.

// Chord names of a lyric text for "Fill Chords": every chord line (first
// character ".") split into words at runs of blank, "-" and "."; with
// useHChord a word that is exactly "H" is taken as "B". Each name once, in
// order of first appearance; names that differ only in case are the same
// name (the first spelling is kept).
QStringList FillChordNames(const QStringList &lyricLines, bool useHChord);

// The statement that finds the diagram of a chord name: the first of that
// name in FRET order. Its one parameter is ":Chord".
QString FillChordQuery();

// Appends a KLSngCrd row to songChords (a song-chords table object of the
// songs module, so identifier, stamp and journal rules run) for the first
// diagram of each name, each posted at once. A name with no diagram adds
// nothing. Gives the number of rows added; stops at the first failure,
// keeping the rows already posted.
Result<int> AttachChordsByName(
    TdmDatabase &database, engine::Table &songChords, qint64 songId, const QStringList &names);

// One use of a song in a worship set, as the Usage page lists it.
struct SongUsageRow
{
    QDate date; // the set's date (invalid when the set has none)
    QString description; // the set's description
    QString key; // the key the song was played in there
    QString leader; // the set's worship leader (empty when none)

    bool operator==(const SongUsageRow &) const = default;
};

// The statement behind the Usage grid: the set items of one song (parameter
// ":SongID") with their set's date, description and leader, newest first.
QString SongUsageQuery();

// The uses of songId, newest set first.
Result<QList<SongUsageRow>> ReadSongUsage(TdmDatabase &database, qint64 songId);
