/*
 * Works out the chord names "Fill Chords" looks up, attaches the first matching diagram of each to
 * a song, and reads the worship sets a song was used in. FillChordNames is pure;
 * AttachChordsByName reopens one prepared query per name and posts each new row through the
 * song-chords table; ReadSongUsage runs SongUsageQuery for one song and maps each row to a
 * SongUsageRow.
 */
#include "core/songs/songcommands.h"

#include "core/songs/notation.h"
#include "core/storage/databasemodule.h"
#include "engine/table.h"

#include <QRegularExpression>
#include <QSet>

QStringList FillChordNames(const QStringList &lyricLines, bool useHChord)
{
    // Built once. Runs of blank, "." and "-" separate words, so the chord line's leading "."
    // yields no word. Example: ". G-D7  C" gives G, D7, C.
    static const QRegularExpression separators(QStringLiteral("[ .\\-]+"));
    QStringList names;
    QSet<QString> seen;
    for (const QString &line : lyricLines) {
        if (ClassifyLine(line) != LineKind::Chord)
            continue;
        const QStringList words = line.split(separators, Qt::SkipEmptyParts);
        for (QString word : words) {
            // The "H" swap happens before folding, so "H" and "B" in one text meet as a single
            // name "B".
            if (useHChord && word == QLatin1String("H"))
                word = QStringLiteral("B");
            const QString folded = word.toCaseFolded();
            if (seen.contains(folded))
                continue;
            seen.insert(folded);
            names.append(word);
        }
    }
    return names;
}

QString FillChordQuery()
{
    return QStringLiteral("SELECT * FROM KLChords WHERE CHORD=:Chord ORDER BY FRET TOP 1");
}

Result<int> AttachChordsByName(
    TdmDatabase &database, engine::Table &songChords, qint64 songId, const QStringList &names)
{
    std::unique_ptr<Query> query = database.CreateQuery(FillChordQuery());
    int added = 0;
    for (const QString &name : names) {
        // The same query is reopened for each name; a name with no diagram is skipped without a
        // row.
        query->setParam(QStringLiteral("Chord"), name);
        KL_TRY(query->open());
        if (query->eof())
            continue;
        const qint64 chordId = query->value(QStringLiteral("UID")).toLongLong();
        KL_TRY(songChords.append());
        Status s = songChords.setValue(QStringLiteral("SongID"), songId);
        if (s.ok())
            s = songChords.setValue(QStringLiteral("ChordID"), chordId);
        if (s.ok())
            s = songChords.post();
        // A failed value or post cancels the pending row and returns; rows posted for earlier
        // names stay.
        if (!s.ok()) {
            songChords.cancel();
            return s.error();
        }
        ++added;
    }
    return added;
}

QString SongUsageQuery()
{
    return QStringLiteral("SELECT S.SETDATE, S.DESCR, I.PRIKEY, M.FULLNAME AS LEADER "
                          "FROM KLSetSng I INNER JOIN KLSets S ON (S.SETID = I.SETID) "
                          "LEFT OUTER JOIN KLMember M ON (M.MEMBERID = S.LEADERID) "
                          "WHERE I.SONGID = :SongID "
                          "ORDER BY S.SETDATE DESC, S.SETID DESC");
}

Result<QList<SongUsageRow>> ReadSongUsage(TdmDatabase &database, qint64 songId)
{
    std::unique_ptr<Query> query = database.CreateQuery(SongUsageQuery());
    query->setParam(QStringLiteral("SongID"), songId);
    KL_TRY(query->open());
    QList<SongUsageRow> rows;
    for (query->first(); !query->eof(); query->next()) {
        SongUsageRow row;
        // SETDATE is read as ISO text; a null or non-ISO value gives an invalid date.
        row.date = QDate::fromString(query->value(QStringLiteral("SETDATE")).toString(), Qt::ISODate);
        row.description = query->value(QStringLiteral("DESCR")).toString();
        row.key = query->value(QStringLiteral("PRIKEY")).toString();
        row.leader = query->value(QStringLiteral("LEADER")).toString();
        rows.append(row);
    }
    return rows;
}
