#pragma once

#include "engine/result.h"

#include <QString>

#include <functional>
#include <memory>

namespace engine {
class Database;
class Table;
} // namespace engine

// The songs table of another dataset, opened for merging: its own
// connection to that folder and a plain table object on it. Nothing posted
// through it gets an identifier, a stamp or a journal row from the
// program's table rules; the copy functions below do what is needed.
class MergeSongFile
{
    Q_DISABLE_COPY(MergeSongFile)

public:
    MergeSongFile();
    ~MergeSongFile();

    // The information shown when the chosen file holds an older songs table.
    static QString versionMessage();

    // Opens the songs table file at filePath ("klsongs.dat" in any case of
    // its letters) on index TITLE. A table of a lower version than
    // currentMajor.currentMinor is refused (Error::Code::Refused with
    // versionMessage()); other failures give the table engine's message.
    // On failure the object stays closed.
    Status open(const QString &filePath, int currentMajor, int currentMinor);
    void close();
    bool isOpen() const;
    QString filePath() const { return m_path; }

    // Valid while open; owned by this object.
    engine::Database *database() const { return m_db.get(); }
    engine::Table *table() const { return m_table.get(); }
    // Another plain table object on the same file, opened, for a grid's
    // reader; nullptr when closed or when it cannot be opened.
    std::unique_ptr<engine::Table> newReader() const;

private:
    QString m_path;
    std::unique_ptr<engine::Database> m_db;
    std::unique_ptr<engine::Table> m_table;
};

// True when the table version major.minor is older than the current one
// (a lower major, or the same major and a lower minor).
bool IsOlderSongTable(int major, int minor, int currentMajor, int currentMinor);

// The next SONGID of the station's range in the songs table of mergeDb
// (the rule of NextRecordID, run against that folder).
Result<qint32> NextMergeSongID(engine::Database &mergeDb, int stationId);

// Copies every stored column of the current record of from into the
// same-named column of to's record being inserted, leaving out SONGID and
// the usage figures (TIMESUSED, LASTUSED, INTRODUCED).
Status CopySongColumns(const engine::Table &from, engine::Table &to);

// Copy Up: appends the current song of current to merge with a SONGID from
// the station's range of the merge folder. Copy Down: appends the current
// song of merge to current, whose table rules give the identifier, stamp,
// journal row and song number. Either way the target table returns to the
// record it was on (or its first when it had none). A failed post leaves no
// new record and gives the engine's message. Nothing happens when the
// source has no record.
Status CopySongUp(engine::Table &current, engine::Table &merge, int stationId);
Status CopySongDown(engine::Table &merge, engine::Table &current);

// Called for song k of n (1-based) before it is looked at.
using CopyLyricsProgress = std::function<void(int k, int n)>;
// round(k / n x 100).
int CopyLyricsPercent(int k, int n);

// Copy Lyrics over an open songs table object carrying the song rules:
// every song without presentation lyrics gets them derived from its chord
// lyrics (a song with empty LYRICS stays as it is). Writes are buffered and
// flushed once at the end. Gives how many songs got presentation lyrics.
// A failing song stops the pass; songs done before it are kept.
Result<int> CopyPresentationLyrics(engine::Table &songs, const CopyLyricsProgress &progress = {});
// The same over a new songs table of the open dataset.
Result<int> CopyLyrics(const CopyLyricsProgress &progress = {});
