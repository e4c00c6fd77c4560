/*
 * Creates, upgrades and opens the song table KLSongs and its chord-link table KLSngCrd. initialize
 * creates KLSongs with descending usage indexes when missing, then upgradeSongs walks older
 * definitions through kUpgrade30, kUpgrade31, kUpgrade32 and the 304 repairs, re-reading the
 * definition after each ALTER so the next check sees the new version. NewSongsTable opens the
 * songs with a delete hook that removes the song's chord links, defaults for new records,
 * automatic numbering before post and a songPosted signal after it, and captions from
 * PrepareSongFields. The other helpers check that a song is named, add chord lookups and fill the
 * presentation lyrics.
 */
#include "core/storage/songtables.h"

#include "core/shell/settings.h"
#include "core/songs/notation.h"

namespace {

const QStringList kCreateSongs = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "KLSongs" (
  "SONGID" INTEGER, "SONGNR" INTEGER, "TITLE" VARCHAR(50), "AUTHOR" VARCHAR(50), "COPYRIGHT" VARCHAR(75),
  "FIRSTLINE" VARCHAR(50), "PRIKEY" VARCHAR(3), "ALTKEY" VARCHAR(3), "TEMPO" VARCHAR(10), "FOCUS" VARCHAR(15),
  "THEME" VARCHAR(30), "SCRIPTURE" VARCHAR(30), "ACTIVE" BOOLEAN, "SONGBOOK" BOOLEAN, "TIMESIG" VARCHAR(5),
  "INTRODUCED" DATE, "LASTUSED" DATE, "TIMESUSED" INTEGER, "CCLINR" VARCHAR(10),
  "USER1" VARCHAR(30), "USER2" VARCHAR(30), "USER3" VARCHAR(30), "USER4" VARCHAR(30), "USER5" VARCHAR(30),
  "ROADMAP" VARCHAR(80), "OVERMAP" VARCHAR(80), "FILELINK1" VARCHAR(128), "FILELINK2" VARCHAR(128),
  "UPDATED" TIMESTAMP, "LYRICS" MEMO, "INFO" MEMO, "LYRICS2" MEMO,
PRIMARY KEY ("SONGID") COMPRESS NONE)
INDEX PAGE SIZE 4096 BLOB BLOCK SIZE 512 USER MAJOR VERSION 3 USER MINOR VERSION 4;)"),
};

// The songs table's secondary indexes. A table made new keeps its usage
// columns in descending order; one brought up by the upgrade keeps them
// ascending, as that step has always defined them.
QStringList songIndexes(bool usageDescending)
{
    // Example: songIndexes(true) builds the usage indexes as ("INTRODUCED" DESC) and likewise for
    // LASTUSED and TIMESUSED; false leaves the suffix empty. Either way the list holds 11
    // statements.
    const QString order = usageDescending ? QStringLiteral(" DESC") : QString();
    QStringList s = {
        QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "SONGNR" ON "KLSongs" ("SONGNR") COMPRESS DUPBYTE;)"),
        QStringLiteral(R"(CREATE NOCASE INDEX IF NOT EXISTS "TITLE" ON "KLSongs" ("TITLE") COMPRESS FULL;)"),
        QStringLiteral(
            R"(CREATE NOCASE INDEX IF NOT EXISTS "AUTHOR" ON "KLSongs" ("AUTHOR","TITLE") COMPRESS FULL;)"),
        QStringLiteral(
            R"(CREATE NOCASE INDEX IF NOT EXISTS "FIRSTLINE" ON "KLSongs" ("FIRSTLINE") COMPRESS FULL;)"),
        QStringLiteral(
            R"(CREATE NOCASE INDEX IF NOT EXISTS "PRIKEY" ON "KLSongs" ("PRIKEY","TITLE") COMPRESS FULL;)"),
        QStringLiteral(
            R"(CREATE NOCASE INDEX IF NOT EXISTS "THEME" ON "KLSongs" ("THEME","TITLE") COMPRESS FULL;)"),
        QStringLiteral(
            R"(CREATE NOCASE INDEX IF NOT EXISTS "USER1" ON "KLSongs" ("USER1","TITLE") COMPRESS FULL;)"),
    };
    for (const char *column : { "INTRODUCED", "LASTUSED", "TIMESUSED" })
        s.append(QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "%1" ON "KLSongs" ("%1"%2) COMPRESS DUPBYTE;)")
                     .arg(QLatin1String(column), order));
    // UPDATED is indexed ascending whatever the flag.
    s.append(
        QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "UPDATED" ON "KLSongs" ("UPDATED") COMPRESS DUPBYTE;)"));
    return s;
}

// Each chord-link row ties a SongID to a ChordID under its own UID key, with an index on SongID
// for finding a song's links.
const QStringList kCreateSongChords = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "KLSngCrd" (
  "UID" INTEGER, "SongID" INTEGER, "ChordID" INTEGER, "UPDATED" TIMESTAMP,
PRIMARY KEY ("UID") COMPRESS NONE)
INDEX PAGE SIZE 4096 BLOB BLOCK SIZE 512 USER MAJOR VERSION 3 USER MINOR VERSION 1;)"),
    QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "SongID" ON "KLSngCrd" ("SongID") COMPRESS DUPBYTE;)"),
    QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "UPDATED" ON "KLSngCrd" ("UPDATED") COMPRESS DUPBYTE;)"),
};

// 300 to 301: redefines USER1 to USER3 and ROADMAP as 30-character text and adds two 80-character
// file links.
const QStringList kUpgrade30 = {
    QStringLiteral("ALTER TABLE KLSongs"),
    QStringLiteral("  REDEFINE USER1 VARCHAR(30),"),
    QStringLiteral("  REDEFINE USER2 VARCHAR(30),"),
    QStringLiteral("  REDEFINE USER3 VARCHAR(30),"),
    QStringLiteral("  REDEFINE ROADMAP VARCHAR(30),"),
    QStringLiteral("  ADD FILELINK1 VARCHAR(80),"),
    QStringLiteral("  ADD FILELINK2 VARCHAR(80),"),
    QStringLiteral("  USER MAJOR VERSION 3 USER MINOR VERSION 1 NOBACKUP;"),
};

// 301 to 302: ROADMAP becomes 80 characters and the UPDATED stamp is added.
const QStringList kUpgrade31 = {
    QStringLiteral("ALTER TABLE KLSongs"),
    QStringLiteral("  REDEFINE ROADMAP VARCHAR(80),"),
    QStringLiteral("  ADD UPDATED TIMESTAMP,"),
    QStringLiteral("  USER MAJOR VERSION 3 USER MINOR VERSION 2 NOBACKUP;"),
};

// 302 or 303 to 304: renames KEY and COUNT, widens the file links to 128, adds OVERMAP, USER4,
// USER5 and LYRICS2 and keys on SONGID; the IF EXISTS and IF NOT EXISTS forms let it run on a
// table that already has part of this.
const QStringList kUpgrade32 = {
    QStringLiteral("ALTER TABLE KLSongs"),
    QStringLiteral("  REDEFINE IF EXISTS KEY PRIKEY,"),
    QStringLiteral("  ADD IF NOT EXISTS OVERMAP VARCHAR(80),"),
    QStringLiteral("  REDEFINE FILELINK1 VARCHAR(128),"),
    QStringLiteral("  REDEFINE FILELINK2 VARCHAR(128),"),
    QStringLiteral("  REDEFINE IF EXISTS \"COUNT\" TIMESUSED,"),
    QStringLiteral("  ADD IF NOT EXISTS USER4 VARCHAR(30),"),
    QStringLiteral("  ADD IF NOT EXISTS USER5 VARCHAR(30),"),
    QStringLiteral("  ADD IF NOT EXISTS LYRICS2 MEMO,"),
    QStringLiteral("  ADD PRIMARY KEY (\"SONGID\") COMPRESS NONE"),
    QStringLiteral("  USER MAJOR VERSION 3 USER MINOR VERSION 4 NOBACKUP;"),
};

// Has no version clause, so the table stays at 304: it moves the primary key to SONGID and makes
// LYRICS2 a memo.
const QStringList kUpgrade34RecordId = {
    QStringLiteral("ALTER TABLE KLSongs"),
    QStringLiteral("  REDEFINE LYRICS2 MEMO,"),
    QStringLiteral("  DROP PRIMARY KEY,"),
    QStringLiteral("  ADD PRIMARY KEY (\"SONGID\") COMPRESS NONE NOBACKUP;"),
};

// One column's caption and visibility as PrepareSongFields applies them; an empty caption with
// visible false hides the column.
struct Label
{
    const char *column;
    const char *label;
    bool visible;
};

const Label kSongLabels[] = {
    { "SONGID", "", false },
    { "SONGNR", "Song #", true },
    { "TITLE", "Title", true },
    { "AUTHOR", "Author", true },
    { "COPYRIGHT", "Copyright", true },
    { "FIRSTLINE", "First Line", true },
    { "PRIKEY", "Key", true },
    { "ALTKEY", "Alt Key", true },
    { "TEMPO", "Tempo", true },
    { "FOCUS", "Focus", true },
    { "THEME", "Theme", true },
    { "SCRIPTURE", "Scripture", true },
    { "ACTIVE", "Active", true },
    { "SONGBOOK", "Songbook", true },
    { "TIMESIG", "Time Sig", true },
    { "INTRODUCED", "Introduced", true },
    { "LASTUSED", "Last Used", true },
    { "TIMESUSED", "Times Used", true },
    { "CCLINR", "CCLI #", true },
    { "ROADMAP", "Present Roadmap", true },
    { "OVERMAP", "Overhead Roadmap", true },
    { "FILELINK1", "File Link 1", true },
    { "FILELINK2", "File Link 2", true },
    { "UPDATED", "Updated", false },
    { "LYRICS", "Lyrics/Chords", false },
    { "INFO", "Song Info", false },
    { "LYRICS2", "Present Lyrics", false },
};

// True when the primary key or any secondary index is exactly the one column RecordID, compared
// without case; an index that has RecordID among other columns does not count.
bool hasRecordIdIndex(const engine::TableDef &def)
{
    auto isRecordId = [](const engine::IndexDef &ix) {
        return ix.columns.size() == 1
            && ix.columns[0].name.compare(QLatin1String("RecordID"), Qt::CaseInsensitive) == 0;
    };
    if (def.hasPrimary && isRecordId(def.primary))
        return true;
    for (const engine::IndexDef &ix : def.indexes)
        if (isRecordId(ix))
            return true;
    return false;
}

} // namespace

TdmSongs::TdmSongs(TdmDatabase *database, QObject *parent)
    : TableModule(database, parent)
{
}

Status TdmSongs::initialize()
{
    // Only a newly created table gets descending usage indexes; the chord-link table is created
    // after the song upgrade has run.
    KL_TRY(createTableIfMissing(QStringLiteral("KLSongs"), kCreateSongs + songIndexes(true)));
    KL_TRY(upgradeSongs());
    return createTableIfMissing(QStringLiteral("KLSngCrd"), kCreateSongChords);
}

Status TdmSongs::upgradeSongs()
{
    const QString table = QStringLiteral("KLSongs");
    auto def = definition(table);
    if (!def)
        return def.status();
    if (versionNumber(*def) == 300) {
        KL_TRY(database()->RunSQLList(QString(), kUpgrade30));
        def = definition(table);
    }
    if (def && versionNumber(*def) == 301) {
        KL_TRY(database()->RunSQLList(QString(), kUpgrade31));
        def = definition(table);
    }
    // 302 and 303 share one step: every index is dropped, then rebuilt ascending after kUpgrade32.
    if (def && (versionNumber(*def) == 302 || versionNumber(*def) == 303)) {
        KL_TRY(connection()->dropAllIndexes(table));
        KL_TRY(database()->RunSQLList(QString(), kUpgrade32 + songIndexes(false)));
        def = definition(table);
    }
    if (def && versionNumber(*def) == 304) {
        // The key repair runs only when a RecordID index is found.
        if (hasRecordIdIndex(*def)) {
            KL_TRY(database()->RunSQLList(QString(), kUpgrade34RecordId));
            def = definition(table);
        }
        // LYRICS2 is redefined as memo only when the column exists and has another type, and only
        // after a successful re-read.
        const engine::ColumnDef *lyrics2 = def ? def->column(QStringLiteral("LYRICS2")) : nullptr;
        if (lyrics2 && lyrics2->type != engine::ColumnType::Memo)
            KL_TRY(database()->RunSQLList(QString(),
                { QStringLiteral("ALTER TABLE KLSongs"), QStringLiteral("  REDEFINE LYRICS2 MEMO") }));
    }
    // Background is added on every call, whatever the version, once the last definition read has
    // succeeded; IF NOT EXISTS keeps later calls from adding it twice.
    if (!def)
        return def.status();
    return database()
        ->RunSQL(QStringLiteral("ALTER TABLE KLSongs ADD IF NOT EXISTS Background char(128)"))
        .status();
}

Result<std::unique_ptr<engine::Table>> TdmSongs::NewSongsTable()
{
    // Deleting a song removes its chord links through DeleteSongChords.
    auto table = openTable(QStringLiteral("KLSongs"), QStringLiteral("SONGID"),
        [this](qint64 songId) { return DeleteSongChords(songId); });
    if (!table)
        return table;
    engine::Table &t = **table;
    // New songs take ACTIVE from the autoMarkNew setting and start outside the songbook.
    t.addOnNewRecord([](engine::Table &songs) -> Status {
        KL_TRY(songs.setValue(QStringLiteral("ACTIVE"), settings().general.autoMarkNew));
        return songs.setValue(QStringLiteral("SONGBOOK"), false);
    });
    // Runs after the identifier and stamp rule, which the record hooks added first.
    t.addBeforePost([this](engine::Table &songs) -> Status {
        // Only a record with SONGNR 0 gets a number, and only with autoNumberSongs on: the highest
        // stored number plus one, so 57 gives 58, and an empty table gives 1.
        if (songs.fieldByName(QStringLiteral("SONGNR"))->asInteger() != 0
            || !settings().general.autoNumberSongs)
            return Status();
        auto last
            = database()->OpenQuery(QStringLiteral("SELECT SONGNR FROM KLSongs ORDER BY SONGNR DESC TOP 1"));
        if (!last)
            return last.status();
        const qint64 next = (*last)->eof() ? 1 : (*last)->value(QStringLiteral("SONGNR")).toLongLong() + 1;
        return songs.setValue(QStringLiteral("SONGNR"), next);
    });
    t.addAfterPost([this](engine::Table &songs) {
        // The signal carries the SONGID of the record just posted.
        emit songPosted(songs.fieldByName(QStringLiteral("SONGID"))->asInteger());
        return Status();
    });
    PrepareSongFields(t);
    return table;
}

Result<std::unique_ptr<engine::Table>> TdmSongs::NewSongChordsTable()
{
    return openTable(QStringLiteral("KLSngCrd"), QStringLiteral("UID"));
}

Status TdmSongs::CheckSongIsNamed(const engine::Table &songs)
{
    const engine::Field *title = songs.fieldByName(QStringLiteral("TITLE"));
    const engine::Field *number = songs.fieldByName(QStringLiteral("SONGNR"));
    // A song passes with a title that is not blank after trimming or a non-zero SONGNR; a field
    // missing from the table counts as empty, so title "  " with SONGNR 0 is refused.
    if ((title && !title->asString().trimmed().isEmpty()) || (number && number->asInteger() != 0))
        return Status();
    return Error(Error::Code::Refused,
        QStringLiteral("A song needs a title or a song number before it can be saved."));
}

void TdmSongs::PrepareSongFields(engine::Table &songs)
{
    // kSongLabels is applied first; USER1 to USER5 then take their captions from userLabels[0] to
    // [4] and are always shown, and Background is shown with an empty caption.
    for (const Label &l : kSongLabels)
        SetFieldLabel(songs, QLatin1String(l.column), QString::fromUtf8(l.label), l.visible);
    for (int i = 0; i < 5; ++i)
        SetFieldLabel(songs, QStringLiteral("USER%1").arg(i + 1), settings().general.userLabels[i], true);
    SetFieldLabel(songs, QStringLiteral("Background"), QString(), true);
}

void TdmSongs::AddChordLookups(engine::Table &songChords)
{
    // CHORDNAME and CHORDFRET are 20-character columns filled by matching ChordID against
    // KLChords.UID and reading CHORD and FRET.
    auto fromChords = [](const QString &column) {
        return engine::LookupSource { QStringLiteral("KLChords"), QStringLiteral("UID"), column };
    };
    songChords.addLookupField(QStringLiteral("CHORDNAME"), engine::ColumnType::VarChar, 20,
        QStringLiteral("ChordID"), fromChords(QStringLiteral("CHORD")));
    songChords.addLookupField(QStringLiteral("CHORDFRET"), engine::ColumnType::VarChar, 20,
        QStringLiteral("ChordID"), fromChords(QStringLiteral("FRET")));
}

Status TdmSongs::DerivePresentationLyrics(engine::Table &songs)
{
    const QString lyrics = songs.fieldByName(QStringLiteral("LYRICS"))->asString();
    // Empty lyrics leave the record out of edit and LYRICS2 as it is; otherwise LYRICS2 is
    // overwritten with the text derived from LYRICS and posted.
    if (lyrics.isEmpty())
        return Status();
    KL_TRY(songs.edit());
    KL_TRY(songs.setValue(QStringLiteral("LYRICS2"), derivePresentationText(lyrics)));
    return songs.post();
}

Status TdmSongs::DeleteSongChords(qint64 songId)
{
    // Called by the songs delete hook; gives cascadeDelete a per-link select and delete plus a
    // delete of all the song's links.
    return cascadeDelete(QStringLiteral("SELECT UID FROM KLSngCrd WHERE SongID=%1").arg(songId),
        QStringLiteral("DELETE FROM KLSngCrd WHERE UID=%1"), QStringLiteral("KLSngCrd"),
        QStringLiteral("DELETE FROM KLSngCrd WHERE (SONGID=%1)").arg(songId));
}
