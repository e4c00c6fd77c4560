/*
 * Builds an ExchangeSong from the current record of a songs table, and writes filtered songs to
 * files in one of the exchange formats. ExportSongFiles checks the target and the format, then
 * sets primary order and the filter, and walks the records inside a read transaction. Each record
 * goes through ExchangeSongFrom. For a single file the songs are collected and written as ChordPro
 * after the walk. Otherwise each song is written at once to its own file, named by
 * SongFileBaseName, with a counter added when that name is already taken. Progress is reported
 * before each song and as 100 at the end.
 */
#include "core/exchange/songfileexport.h"

#include "core/exchange/chordpro.h"
#include "core/exchange/openlyrics.h"
#include "core/exchange/opensong.h"
#include "core/exchange/songselect.h"
#include "core/songs/notation.h"
#include "core/songs/songqueries.h"
#include "engine/database.h"
#include "engine/table.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// A column missing from the table gives an empty string, so that field is exported empty instead
// of failing.
QString text(const engine::Table &songs, const char *column)
{
    const engine::Field *f = songs.fieldByName(QLatin1String(column));
    return f ? f->asString() : QString();
}

// ChordFile, and any value the switch does not handle, ends at the refusal below.
Status writeOne(SongFileFormat format, const QString &path, const ExchangeSong &song)
{
    switch (format) {
    case SongFileFormat::ChordPro:
        return ChordPro::write(path, { song });
    case SongFileFormat::OpenLyrics:
        return OpenLyrics::write(path, song);
    case SongFileFormat::OpenSong:
        return OpenSong::write(path, { song });
    case SongFileFormat::SongSelect:
        return SongSelect::write(path, { song });
    case SongFileFormat::ChordFile:
        break;
    }
    return Error(Error::Code::Invalid, QStringLiteral("Chord files are exported one song at a time."));
}

} // namespace

Result<ExchangeSong> ExchangeSongFrom(engine::Table &songs)
{
    ExchangeSong song;
    song.title = text(songs, "TITLE");
    song.author = text(songs, "AUTHOR");
    song.copyright = text(songs, "COPYRIGHT");
    song.ccliNumber = text(songs, "CCLINR");
    song.key = text(songs, "PRIKEY");
    song.tempo = text(songs, "TEMPO");
    song.timeSignature = text(songs, "TIMESIG");
    song.theme = text(songs, "THEME");
    song.roadmap = text(songs, "ROADMAP");
    song.notes = text(songs, "INFO");
    song.lyrics = splitLines(text(songs, "LYRICS"));
    // The diagrams are looked up by the record's SONGID; if that lookup fails, the whole song
    // fails.
    auto diagrams
        = SongChordDiagrams(*songs.database(), songs.fieldByName(QStringLiteral("SONGID"))->asInteger());
    if (!diagrams)
        return diagrams.error();
    song.chords = *diagrams;
    return song;
}

// Example: "  ..Amazing: Grace?  " loses ':' and '?', simplified() gives "..Amazing Grace", and
// the loop removes the leading dots, giving "Amazing Grace".
QString SongFileBaseName(const QString &title)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString name;
    for (QChar c : title) {
        if (c.category() == QChar::Other_Control || forbidden.contains(c))
            continue;
        name.append(c);
    }
    name = name.simplified();
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // The text is cut to 120 characters and then trimmed again, because the cut can end on a
    // blank. Dots are stripped after the cut, so a cut that ends on "." is handled as well.
    name = name.left(120).trimmed();
    // Windows drops a trailing dot; keep names the same on every system.
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("Song") : name;
}

Result<SongFileExportResult> ExportSongFiles(engine::Table &songs, const QString &filterExpression,
    SongFileFormat format, const QString &target, bool intoOneFile, const SongFileExportProgress &progress)
{
    if (target.trimmed().isEmpty())
        return Error(Error::Code::Invalid,
            intoOneFile ? QStringLiteral("Please specify a filename")
                        : QStringLiteral("Please specify a folder"));
    if (!SongFileFormatInfoOf(format).writable)
        return Error(Error::Code::Invalid, QStringLiteral("Chord files are exported one song at a time."));
    if (intoOneFile && format != SongFileFormat::ChordPro)
        return Error(Error::Code::Invalid,
            QStringLiteral("%1 files hold one song each.").arg(SongFileFormatInfoOf(format).label));
    // mkpath also succeeds when the folder already exists, so only a folder that cannot be made is
    // refused.
    if (!intoOneFile && !QDir().mkpath(target))
        return Error(Error::Code::File,
            QStringLiteral("The folder \"%1\" cannot be made.").arg(QDir::toNativeSeparators(target)));

    KL_TRY(songs.setIndex(QString()));
    KL_TRY(songs.setFilter(filterExpression));
    // The count is taken after the filter is set, so the percentage covers only the songs that
    // pass it. For example, before the fourth of 12 songs, 3 * 100 / 12 gives 25.
    const int total = songs.recordCount();
    const QString suffix = SongFileFormatInfoOf(format).suffixes.value(0);

    SongFileExportResult result;
    QList<ExchangeSong> all;
    QSet<QString> taken;
    engine::ReadTransaction held(songs.database());
    Status walk = songs.first();
    // A failing first() or next() ends the loop with walk not ok; the KL_TRY after the loop then
    // returns that error.
    for (; walk.ok() && !songs.eof(); walk = songs.next()) {
        if (progress)
            progress(total > 0 ? result.songs * 100 / total : 0);
        auto song = ExchangeSongFrom(songs);
        if (!song)
            return song.error();
        ++result.songs;
        if (intoOneFile) {
            all.append(*song);
            continue;
        }
        const QString base = SongFileBaseName(song->title);
        QString name;
        // taken holds case-folded names from this export only. A second "Amen" (or "amen") becomes
        // "Amen (2)" plus the suffix, and the suffix is added without a dot when the format has
        // none. Files already in the folder are not checked and are replaced.
        for (int n = 1;; ++n) {
            name = n == 1 ? base : QStringLiteral("%1 (%2)").arg(base).arg(n);
            if (!suffix.isEmpty())
                name += QLatin1Char('.') + suffix;
            if (!taken.contains(name.toCaseFolded()))
                break;
        }
        taken.insert(name.toCaseFolded());
        const QString path = QDir(target).filePath(name);
        // A write failure stops the export at once; files written before it remain in place.
        KL_TRY(writeOne(format, path, *song));
        result.files.append(path);
    }
    KL_TRY(walk);
    if (intoOneFile) {
        // Nothing is written to the single file until every song has been read, so a failure
        // during the walk leaves the target untouched.
        KL_TRY(ChordPro::write(target, all));
        result.files.append(target);
    }
    if (progress)
        progress(100);
    return result;
}
