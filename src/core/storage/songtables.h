#pragma once

#include "core/storage/tablemodule.h"

// The song tables KLSongs and KLSngCrd: created in a new dataset, upgraded
// in an older one, and handed out as table objects carrying the record
// rules (identifier, stamp, journal), the new-song defaults, automatic song
// numbers and the cascade to the song's chord rows.
class TdmSongs : public TableModule
{
    Q_OBJECT

public:
    explicit TdmSongs(TdmDatabase *database, QObject *parent = nullptr);

    // Creates missing tables and upgrades old ones.
    Status initialize();

    Result<std::unique_ptr<engine::Table>> NewSongsTable();
    Result<std::unique_ptr<engine::Table>> NewSongChordsTable();
    // Display labels and visibility of the song columns.
    static void PrepareSongFields(engine::Table &songs);
    // CHORDNAME and CHORDFRET from KLChords by the row's ChordID.
    void AddChordLookups(engine::Table &songChords);
    // Replaces LYRICS2 of the current song with the presentation lyrics
    // derived from LYRICS and posts it; nothing happens for empty LYRICS.
    static Status DerivePresentationLyrics(engine::Table &songs);
    Status DeleteSongChords(qint64 songId);
    // The song typed into the current record can be told from others: it
    // has a title (not only blanks) or a song number. Error::Code::Refused
    // with the message the Song Manager shows otherwise.
    static Status CheckSongIsNamed(const engine::Table &songs);

signals:
    // A song was posted: windows showing song details refresh them.
    void songPosted(qint64 songId);

private:
    Status upgradeSongs();
};
