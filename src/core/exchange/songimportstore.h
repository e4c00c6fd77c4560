#pragma once

#include "core/exchange/songimport.h"
#include "engine/result.h"

#include <memory>

class TdmSongs;

// The storing half of the text import (SongImport reads and maps the file
// into the temporary table's plain records; this writes them).
//
// Copies every row of records into the songs table through songs table
// objects, so each song gets the table's identifier, stamp, journal,
// new-song defaults and song number rules. Every column but SONGID and
// UPDATED is copied; an empty boolean is stored as false, and an empty value
// of a column marked nullKeeps is not copied at all. A row whose TITLE
// and AUTHOR equal (with case) those of a stored song, or of a row stored
// before it, is handled by duplicates: replaced (the first such song in
// SONGID order is edited), allowed (stored as a new song) or skipped.
//
// Everything happens in one engine::Transaction: on any failure the songs
// are as they were and the error is the engine's. progress runs from 0 and
// ends with 100 on success.
Result<ImportSummary> StoreImportedSongs(TdmSongs &songs, const ImportTable &records,
    DuplicateRule duplicates, const ImportProgress &progress = {});

// StoreImportedSongs one row at a time, for an import that reads its file
// as it stores: begin opens the transaction, store stores a row (the rows'
// columns given to begin), commit ends it. Rows stored before a failure, or
// without a commit, are rolled back when the store goes.
class ImportedSongStore
{
public:
    ImportedSongStore(TdmSongs &songs, DuplicateRule duplicates);
    ~ImportedSongStore();
    Q_DISABLE_COPY(ImportedSongStore)

    Status begin(const QList<ImportColumn> &columns);
    Status store(const QVariantList &row);
    Result<ImportSummary> commit();

private:
    struct State;
    TdmSongs &m_songs;
    DuplicateRule m_duplicates;
    std::unique_ptr<State> m_state;
};
