/*
 * Loads song files into a temporary import table, finds rows that look like stored songs or like
 * earlier rows, and stores the rows with their chord diagrams. setSongColumns must run first: it
 * takes the columns from the songs table and adds two more, one for the source file and one for
 * the diagrams. load reads each file and turns every song into a row with rowFor. nearDuplicates
 * compares these rows with the stored songs and with each other. removeRows drops the rows that
 * are not wanted. store writes the rows through StoreImportedSongs and then links their diagrams
 * in the chord library, all in one transaction.
 */
#include "core/exchange/songfileimport.h"

#include "core/exchange/songimportstore.h"
#include "core/songs/notation.h"
#include "core/songs/songqueries.h"
#include "core/storage/chordtables.h"
#include "core/storage/songtables.h"
#include "engine/database.h"
#include "engine/table.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

const QString SongFileImport::FileColumn = QStringLiteral("Source File");
const QString SongFileImport::DiagramsColumn = QStringLiteral("Chord Diagrams");

namespace {

// Shorter first lines ("Hallelujah", "Amen") open too many songs to say
// two songs are alike.
constexpr int kMinFirstLineKey = 12;

// The QChar(0) separator keeps ("ab", "c") and ("a", "bc") from giving the same key.
QString duplicateKey(const QString &title, const QString &author) { return title + QChar(0) + author; }

} // namespace

// Keeps only letters and digits, without regard to case. Pure ASCII takes the quick path: "Amazing
// Grace!" gives "amazinggrace". Other text is first decomposed with NFKD, so accents split off as
// marks that are not letters and are dropped: "Café" gives "cafe".
QString NearDuplicateKey(QStringView text)
{
    QString key;
    key.reserve(text.size());
    bool plain = true;
    for (QChar c : text)
        plain = plain && c.unicode() < 0x80;
    if (plain) {
        for (QChar c : text)
            if (c.isLetterOrNumber())
                key.append(c.toLower());
        return key;
    }
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    for (QChar c : decomposed)
        if (c.isLetterOrNumber())
            key.append(c);
    return key.toCaseFolded();
}

// Stretch marks "*" are removed and blanks collapsed, so "Ama*zing  grace" gives "Amazing grace".
// Lines that ClassifyLine does not call lyrics are skipped, as are lyric lines left empty. The
// result is an empty string when no line remains.
QString FirstLyricLine(const QStringList &lyrics)
{
    for (const QString &line : lyrics) {
        if (ClassifyLine(line) != LineKind::Lyric)
            continue;
        QString words = line;
        words.remove(QLatin1Char('*'));
        words = words.simplified();
        if (!words.isEmpty())
            return words;
    }
    return QString();
}

// Clears any rows already loaded, since their layout belongs to the old columns.
void SongFileImport::setSongColumns(const engine::Table &songs)
{
    m_temporary.columns = ImportColumnsOf(songs);
    m_temporary.rows.clear();
    m_loaded = false;
    // The lyrics are what a song file is about: a replaced song takes them
    // even when the file has none.
    for (ImportColumn &column : m_temporary.columns)
        column.nullKeeps = column.name.compare(QLatin1StringView("LYRICS"), Qt::CaseInsensitive) != 0
            && column.name.compare(QLatin1StringView("LYRICS2"), Qt::CaseInsensitive) != 0;
    // The two extra columns come after every song column, and the code finds them by name through
    // columnIndex.
    m_temporary.columns.append({ FileColumn, engine::ColumnType::Memo, 0, FileColumn, false, true });
    m_temporary.columns.append({ DiagramsColumn, engine::ColumnType::Memo, 0, DiagramsColumn, false, true });
}

// put skips columns the table lacks and empty texts. A text that convert refuses leaves the newRow
// default in place, without any error.
QVariantList SongFileImport::rowFor(const ExchangeSong &song) const
{
    QVariantList row = m_temporary.newRow();
    auto put = [&](const char *column, const QString &text) {
        const int c = m_temporary.columnIndex(QLatin1String(column));
        if (c < 0 || text.isEmpty())
            return;
        auto value = m_temporary.convert(c, text);
        if (value)
            row[c] = *value;
    };
    const QString lyrics = joinLines(song.lyrics);
    put("TITLE", song.title);
    put("AUTHOR", song.author);
    put("COPYRIGHT", song.copyright);
    put("CCLINR", song.ccliNumber);
    put("PRIKEY", song.key);
    put("TEMPO", song.tempo);
    put("TIMESIG", song.timeSignature);
    put("THEME", song.theme);
    put("ROADMAP", song.roadmap);
    put("INFO", song.notes);
    // FIRSTLINE and LYRICS2 are derived here from the lyrics rather than read from the file.
    put("FIRSTLINE", FirstLyricLine(song.lyrics));
    put("LYRICS", lyrics);
    put("LYRICS2", derivePresentationText(lyrics));
    // This needs the diagrams column that setSongColumns adds.
    if (!song.chords.isEmpty())
        row[m_temporary.columnIndex(DiagramsColumn)] = QVariant::fromValue(song.chords);
    return row;
}

// Starts over on each call. A file that cannot be read, or holds no song, goes to m_refused with a
// message and adds no rows. m_filesRead counts only files that gave songs, and one file can give
// several rows. Progress comes before each file: the third of 8 files gives 2 * 100 / 8 = 25.
void SongFileImport::load(const QStringList &paths, const ImportProgress &progress)
{
    m_temporary.rows.clear();
    m_refused.clear();
    m_filesRead = 0;
    m_loaded = false;
    const QStringList files = SongFilesToRead(m_format, paths);
    const int fileColumn = m_temporary.columnIndex(FileColumn);
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (progress)
            progress(int(i * 100 / files.size()));
        auto songs = ReadSongFile(m_format, files[i]);
        if (!songs) {
            m_refused.append({ files[i], songs.message() });
            continue;
        }
        if (songs->isEmpty()) {
            m_refused.append({ files[i], QStringLiteral("The file \"%1\" holds no song.").arg(files[i]) });
            continue;
        }
        ++m_filesRead;
        for (const ExchangeSong &song : std::as_const(*songs)) {
            QVariantList row = rowFor(song);
            row[fileColumn] = files[i];
            m_temporary.rows.append(row);
        }
    }
    m_loaded = true;
    if (progress)
        progress(100);
}

// value() gives an empty entry for a row out of range, so an unknown row returns an empty string.
QString SongFileImport::rowFile(int row) const
{
    return m_temporary.rows.value(row).value(m_temporary.columnIndex(FileColumn)).toString();
}

// Stored songs are remembered first. Each row is then checked, and remembered afterwards, so a
// later row can match an earlier row in the same load (songId 0, row set). Only the first song
// with each key is kept. A row whose exact title and author are already known is not reported.
// Otherwise the title key is tried first, and the first line only when the title key is empty or
// unmatched and the line key has at least kMinFirstLineKey characters.
Result<QList<NearDuplicate>> SongFileImport::nearDuplicates(engine::Database &db) const
{
    auto stored = SongTitlesAndLyrics(db);
    if (!stored)
        return stored.error();

    struct Known
    {
        qint64 songId = 0;
        int row = -1;
        QString title;
    };
    QSet<QString> exact;
    QHash<QString, Known> byTitle, byLine;
    auto remember
        = [&](const QString &title, const QString &author, const QStringList &lyrics, const Known &known) {
              exact.insert(duplicateKey(title, author));
              const QString titleKey = NearDuplicateKey(title);
              if (!titleKey.isEmpty() && !byTitle.contains(titleKey))
                  byTitle.insert(titleKey, known);
              const QString lineKey = NearDuplicateKey(FirstLyricLine(lyrics));
              if (lineKey.size() >= kMinFirstLineKey && !byLine.contains(lineKey))
                  byLine.insert(lineKey, known);
          };
    for (const SongTitleLyrics &song : std::as_const(*stored))
        remember(song.title, song.author, splitLines(song.lyrics), { song.songId, -1, song.title });

    const int titleColumn = m_temporary.columnIndex(QStringLiteral("TITLE"));
    const int authorColumn = m_temporary.columnIndex(QStringLiteral("AUTHOR"));
    const int lyricsColumn = m_temporary.columnIndex(QStringLiteral("LYRICS"));
    QList<NearDuplicate> found;
    for (qsizetype r = 0; r < m_temporary.rows.size(); ++r) {
        const QVariantList &row = m_temporary.rows[r];
        const QString title = row.value(titleColumn).toString();
        const QString author = row.value(authorColumn).toString();
        const QStringList lyrics = splitLines(row.value(lyricsColumn).toString());
        if (!exact.contains(duplicateKey(title, author))) {
            const QString titleKey = NearDuplicateKey(title);
            const QString lineKey = NearDuplicateKey(FirstLyricLine(lyrics));
            auto like = byTitle.constFind(titleKey);
            NearDuplicate::Reason reason = NearDuplicate::Reason::Title;
            if (titleKey.isEmpty() || like == byTitle.constEnd()) {
                like = lineKey.size() >= kMinFirstLineKey ? byLine.constFind(lineKey) : byLine.constEnd();
                reason = NearDuplicate::Reason::FirstLine;
            }
            if (like != byTitle.constEnd() && like != byLine.constEnd())
                found.append({ int(r), like->songId, like->row, like->title, reason });
        }
        remember(title, author, lyrics, { 0, int(r), title });
    }
    return found;
}

// Sorting in descending order means each removal leaves the indexes still to be removed unchanged.
// Repeats and indexes out of range are ignored, so {2, 5, 2} removes row 5 and then row 2.
void SongFileImport::removeRows(QList<int> rows)
{
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : std::as_const(rows))
        if (row >= 0 && row < m_temporary.rows.size())
            m_temporary.rows.removeAt(row);
}

namespace {

// The chord library's UID of diagram, appending it when it is not there.
Result<qint64> libraryChord(engine::Database &db, engine::Table &chords, const ChordDiagram &diagram)
{
    // A UID of 0 means the diagram is not in the library yet. Any other UID, or an error, is
    // returned as it is.
    auto uid = ChordDiagramUid(db, diagram);
    if (!uid || *uid != 0)
        return uid;
    KL_TRY(chords.append());
    Status s = chords.setValue(QStringLiteral("CHORD"), diagram.chord);
    if (s.ok())
        s = chords.setValue(QStringLiteral("FRET"), diagram.fret);
    const QStringList values = diagram.storedValues();
    // The stored values go into the columns that columnNames() lists, matched by position.
    for (int i = 0; s.ok() && i < values.size(); ++i)
        s = chords.setValue(ChordDiagram::columnNames().at(i), values[i]);
    if (s.ok())
        s = chords.post();
    // cancel() keeps a failed append from leaving the table in insert state.
    if (!s.ok()) {
        chords.cancel();
        return s.error();
    }
    return chords.fieldByName(QStringLiteral("UID"))->asInteger();
}

} // namespace

Result<ImportSummary> SongFileImport::store(
    TdmSongs &songs, TdmChords *chords, DuplicateRule duplicates, const ImportProgress &progress)
{
    // The songs and the chord links share one transaction, and it is committed only at the end;
    // any error before that returns without a commit.
    engine::Database &db = *songs.connection();
    engine::Transaction transaction(db);
    KL_TRY(transaction.status());
    auto summary = StoreImportedSongs(songs, m_temporary, duplicates, progress);
    if (!summary)
        return summary;

    const int diagramsColumn = m_temporary.columnIndex(DiagramsColumn);
    std::unique_ptr<engine::Table> chordTable, links;
    // With no chords object, no diagrams are linked. Rows that were not stored (songId 0) or that
    // have no diagrams are skipped. The chords and links tables are opened only when the first
    // diagram needs them.
    for (qsizetype r = 0; chords && r < m_temporary.rows.size(); ++r) {
        const qint64 songId = summary->songIds.value(r);
        const auto diagrams = m_temporary.rows[r].value(diagramsColumn).value<QList<ChordDiagram>>();
        if (songId == 0 || diagrams.isEmpty())
            continue;
        if (!chordTable) {
            auto opened = chords->NewChordsTable();
            if (!opened)
                return opened.error();
            chordTable = std::move(*opened);
            auto openedLinks = songs.NewSongChordsTable();
            if (!openedLinks)
                return openedLinks.error();
            links = std::move(*openedLinks);
        }
        for (const ChordDiagram &diagram : diagrams) {
            auto uid = libraryChord(db, *chordTable, diagram);
            if (!uid)
                return uid.error();
            auto linked = SongChordLinked(db, songId, *uid);
            if (!linked)
                return linked.error();
            // A link that already exists is not added again, so importing the same song twice does
            // not repeat its diagrams.
            if (*linked)
                continue;
            Status s = links->append();
            if (s.ok())
                s = links->setValue(QStringLiteral("SongID"), songId);
            if (s.ok())
                s = links->setValue(QStringLiteral("ChordID"), *uid);
            if (s.ok())
                s = links->post();
            if (!s.ok()) {
                links->cancel();
                return s.error();
            }
        }
    }
    KL_TRY(transaction.commit());
    return summary;
}
