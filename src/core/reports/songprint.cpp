/*
 * Loads songs for printing and lays them out one after another, each page headed by a title block
 * and closed by a credits footer. LoadPrintSong reads one song with its linked chord diagrams;
 * LoadSetPrintSongs does this for each song item of a set and, when the set's key differs from the
 * song's, swaps in the diagrams of the transposed chord names. SongPrintLayout walks the songs
 * with a cursor: m_current with its lines from m_next, m_pageCounter for the song's pages, and
 * m_pageSong, the song whose title block began the page, which footer credits. The body's bottom
 * margin keeps footerRoom free; footer lowers it while printing and then restores it.
 */
#include "core/reports/songprint.h"

#include "core/sets/setitems.h"
#include "core/shell/log.h"
#include "core/songs/notation.h"
#include "core/songs/transpose.h"
#include "engine/database.h"

#include <algorithm>

namespace reports {

namespace {

    // songFromRow reads these columns by position, 0 to 10, so their order must match it.
    const QString kSongColumns = QStringLiteral(
        "SONGID, TITLE, SONGNR, LYRICS, LYRICS2, PRIKEY, ROADMAP, OVERMAP, AUTHOR, COPYRIGHT, INFO");

    PrintSong songFromRow(const QVariantList &row)
    {
        PrintSong song;
        song.songId = row.value(0).toLongLong();
        song.title = row.value(1).toString();
        song.songNr = row.value(2).toInt();
        song.lyrics = row.value(3).toString();
        song.lyrics2 = row.value(4).toString();
        // Both this key and the set's key are trimmed, so surrounding spaces never make them
        // differ.
        song.key = row.value(5).toString().trimmed();
        song.roadmap = row.value(6).toString();
        song.overmap = row.value(7).toString();
        song.author = row.value(8).toString();
        song.copyright = row.value(9).toString();
        song.info = row.value(10).toString();
        return song;
    }

    // diagramFromRow reads CHORD at 0 and FRET at 1 and takes every column from 2 on as a diagram
    // cell.
    QString chordColumns()
    {
        return QStringLiteral("CHORD, FRET, ") + ChordDiagram::columnNames().join(QStringLiteral(", "));
    }

    ChordDiagram diagramFromRow(const QVariantList &row)
    {
        QStringList cells;
        for (qsizetype i = 2; i < row.size(); ++i)
            cells << row.at(i).toString();
        return ChordDiagram::fromStored(row.value(0).toString(), row.value(1).toInt(), cells);
    }

    // One chord query per link; a link whose chord row is gone is skipped without a log line,
    // while any failing query ends the load with its error.
    Result<std::vector<ChordDiagram>> linkedCharts(engine::Database &db, qint64 songId)
    {
        // Links come in the order they were made, as the song window lists them.
        auto links
            = db.query(QStringLiteral("SELECT ChordID FROM KLSngCrd WHERE SongID=:SongID ORDER BY rowid"),
                { { QStringLiteral("SongID"), songId } });
        if (!links)
            return links.error();
        std::vector<ChordDiagram> charts;
        for (const QVariantList &link : std::as_const(links->rows)) {
            auto chord
                = db.query(QStringLiteral("SELECT %1 FROM KLChords WHERE UID=:UID").arg(chordColumns()),
                    { { QStringLiteral("UID"), link.value(0) } });
            if (!chord)
                return chord.error();
            if (!chord->rows.isEmpty())
                charts.push_back(diagramFromRow(chord->rows.constFirst()));
        }
        return charts;
    }

    // The diagrams of the song's chords moved from its key to the set's: the
    // first chord of the table by each transposed name. A name the table
    // does not hold is left out rather than shown in the old key.
    Result<std::vector<ChordDiagram>> transposedCharts(engine::Database &db,
        const std::vector<ChordDiagram> &charts, const QString &fromKey, const QString &toKey, bool useHChord)
    {
        // All names go on one line, inner spaces removed and each followed by a space, behind a
        // leading dot that mid(1) drops after TransposeLines rewrites the line. If transposing
        // fails, the diagrams come back unchanged in the song's key.
        QString chordLine = QStringLiteral(".");
        for (const ChordDiagram &chart : charts)
            chordLine += chart.chord.simplified().remove(QLatin1Char(' ')) + QLatin1Char(' ');
        QStringList lines { chordLine };
        if (!TransposeLines(lines, fromKey, toKey, useHChord).ok())
            return charts;
        const QStringList names = lines.constFirst().mid(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        std::vector<ChordDiagram> moved;
        for (const QString &name : names) {
            auto found = db.query(
                QStringLiteral("SELECT %1 FROM KLChords WHERE CHORD=:Chord ORDER BY UID").arg(chordColumns()),
                { { QStringLiteral("Chord"), name } });
            if (!found)
                return found.error();
            // Only a row whose CHORD equals the name exactly is taken, lowest UID first; two
            // charts that transpose to one name each get that same diagram.
            bool taken = false;
            for (const QVariantList &row : std::as_const(found->rows)) {
                if (row.value(0).toString() == name) {
                    moved.push_back(diagramFromRow(row));
                    taken = true;
                    break;
                }
            }
            if (!taken)
                LogFormatted(QStringLiteral("Chord chart %s: no chord of that name to print"), name);
        }
        return moved;
    }

} // namespace

QString noSongWithNumberMessage(qint64 songId)
{
    return QStringLiteral("There is no song with the number %1.").arg(songId);
}

QString noSetWithNumberMessage(qint64 setId)
{
    return QStringLiteral("There is no set with the number %1.").arg(setId);
}

Result<PrintSong> LoadPrintSong(engine::Database &db, qint64 songId)
{
    auto r = db.query(QStringLiteral("SELECT %1 FROM KLSongs WHERE SONGID=:SongID").arg(kSongColumns),
        { { QStringLiteral("SongID"), songId } });
    if (!r)
        return r.error();
    if (r->rows.isEmpty())
        return Error(Error::Code::NotFound, noSongWithNumberMessage(songId));
    PrintSong song = songFromRow(r->rows.constFirst());
    auto charts = linkedCharts(db, songId);
    if (!charts)
        return charts.error();
    song.charts = std::move(*charts);
    return song;
}

Result<std::vector<PrintSong>> LoadSetPrintSongs(engine::Database &db, qint64 setId, bool useHChord)
{
    // The set is checked first so an unknown set is NotFound, kept apart from a set without
    // printable songs, which is Refused at the end.
    const engine::Params set { { QStringLiteral("SetID"), setId } };
    auto exists = db.query(QStringLiteral("SELECT SETID FROM KLSets WHERE SETID=:SetID"), set);
    if (!exists)
        return exists.error();
    if (exists->rows.isEmpty())
        return Error(Error::Code::NotFound, noSetWithNumberMessage(setId));
    // Text items, SongID 0, are excluded. Every column is selected, so SONGID and PRIKEY are found
    // by name ignoring case; a missing column gives -1, and value(-1) returns an empty QVariant.
    auto items = db.query(
        QStringLiteral("select * from KLSetSng where SetID=:SetID and (SongID <> 0) order by ListPos"), set);
    if (!items)
        return items.error();
    const auto column = [&items](const char *name) {
        for (qsizetype i = 0; i < items->columns.size(); ++i)
            if (items->columns.at(i).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return i;
        return qsizetype(-1);
    };
    const qsizetype songColumn = column("SONGID");
    const qsizetype keyColumn = column("PRIKEY");
    std::vector<PrintSong> songs;
    for (const QVariantList &item : std::as_const(items->rows)) {
        const qint64 songId = item.value(songColumn).toLongLong();
        auto song = LoadPrintSong(db, songId);
        if (!song) {
            // Only NotFound is passed over; any other failure ends the whole load.
            if (song.error().code != Error::Code::NotFound)
                return song.error();
            // The song was deleted after it was planned: its item is left
            // out, never filled with another song's words.
            LogFormatted(QStringLiteral("Set %d: the song %d of an item no longer exists; it is not printed"),
                setId, songId);
            continue;
        }
        song->setKey = item.value(keyColumn).toString().trimmed();
        // Diagrams are transposed only when both keys are known and differ as strings; an empty
        // key on either side keeps the song's own diagrams.
        if (!song->key.isEmpty() && !song->setKey.isEmpty() && song->key != song->setKey) {
            auto charts = transposedCharts(db, song->charts, song->key, song->setKey, useHChord);
            if (!charts)
                return charts.error();
            song->charts = std::move(*charts);
        }
        songs.push_back(std::move(*song));
    }
    if (songs.empty())
        return Error(Error::Code::Refused, noSongsInSetMessage());
    return songs;
}

// The CCLI number is trimmed, so one of spaces only prints no licence line.
SongPrintLayout::SongPrintLayout(
    SongPrintStyle style, const Settings::General &general, std::vector<PrintSong> songs)
    : m_style(std::move(style))
    , m_ccliNumber(general.ccliNumber.trimmed())
    , m_useLicence(general.useLicence)
    , m_songs(std::move(songs))
{
}

void SongPrintLayout::beforePrint(ReportCanvas &canvas)
{
    // The footer's lines must stay below the body whatever the size of its
    // font: the room grows when the usual room is too small for them.
    canvas.setFont(m_style.copyFont);
    const int rows = (m_style.dividerLines ? 1 : 0) + (m_style.authorOnTop ? 0 : 1) + 1;
    m_style.footerRoom = std::max(m_style.footerRoom, rows * canvas.lineHeight() + canvas.descent() + 0.05);
    const TMarginSetup &m = m_style.margins;
    canvas.setMargins(m.left, m.right, m.top, m.bottom + m_style.footerRoom);
    canvas.setOrientation(m.orientation);
    m_current = 0;
    m_pageSong = 0;
    startSong();
}

void SongPrintLayout::startSong()
{
    // With no song the line list is empty; the counter restarts at 0 so the song's first title
    // block counts page 1.
    m_lines = hasSong() ? songLines(song()) : QStringList();
    m_next = 0;
    m_pageCounter = 0;
}

bool SongPrintLayout::songHasMore() const
{
    // Lines that print nothing once control characters are blanked do not count, so trailing blank
    // lines never start a page of their own.
    for (qsizetype i = m_next; i < m_lines.size(); ++i)
        if (printsSomething(blankControlCharacters(m_lines.at(i))))
            return true;
    return false;
}

bool SongPrintLayout::nextPageFollows()
{
    // True while the current song has lines left or after moving on and loading the next song;
    // false after the last song, and also when there are no songs.
    if (songHasMore())
        return true;
    if (m_current + 1 >= m_songs.size())
        return false;
    ++m_current;
    startSong();
    return true;
}

void SongPrintLayout::printAligned(ReportCanvas &canvas, const QString &text) const
{
    if (m_style.leftJustifyTitle)
        canvas.printLeft(text, canvas.sectionLeft());
    else
        canvas.printCenter(text, canvas.sectionLeft() + canvas.sectionWidth() / 2);
}

void SongPrintLayout::printTitleBlock(ReportCanvas &canvas)
{
    // Each call counts one more page of the current song and records it for footer. The page
    // suffix is added before capitals and the number after, so song 12 titled Morning on its
    // second page, with both options on, prints "12. MORNING (PAGE 2)". An author on top goes one
    // title-font ascent lower in the copy font, before the single newLine.
    ++m_pageCounter;
    m_pageSong = m_current;
    canvas.setMarginTop(m_style.margins.top);
    canvas.setFont(m_style.titleFont);
    canvas.home();
    if (!hasSong())
        return;
    QString title = song().title;
    if (m_pageCounter != 1)
        title += QStringLiteral(" (Page %1)").arg(m_pageCounter);
    if (m_style.titleInCaps)
        title = title.toUpper();
    if (m_style.includeNumbers && song().songNr != 0)
        title = QString::number(song().songNr) + QStringLiteral(". ") + title;
    printAligned(canvas, title);
    if (m_style.authorOnTop) {
        canvas.setBaseline(canvas.baseline() + canvas.ascent());
        canvas.setX(canvas.columnLeft());
        canvas.setFont(m_style.copyFont);
        const QString author = FormatAuthorNames(song().author);
        if (!author.isEmpty())
            printAligned(canvas, author);
    }
    canvas.newLine();
    if (m_style.dividerLines)
        canvas.line(canvas.sectionLeft(), canvas.lineTop(), canvas.sectionRight(), canvas.lineTop());
}

void SongPrintLayout::footer(ReportCanvas &canvas)
{
    canvas.clearColumns();
    canvas.setFont(m_style.copyFont);
    canvas.setMarginBottom(m_style.margins.bottom);
    if (m_pageSong < m_songs.size()) {
        const PrintSong &printed = m_songs[m_pageSong];
        const int up = (m_style.dividerLines ? 1 : 0) + (m_style.authorOnTop ? 0 : 1) + 1;
        canvas.setBaseline(canvas.sectionBottom() - canvas.descent() - up * canvas.lineHeight());
        canvas.setX(canvas.sectionLeft());
        if (m_style.dividerLines) {
            canvas.line(canvas.sectionLeft(), canvas.baseline(), canvas.sectionRight(), canvas.baseline());
            canvas.newLine();
        }
        // The lead sheet's credits stand at half the section's right edge, as
        // printed pages have always had them (a little left of the middle).
        const double centre
            = m_style.footerOnPaperCentre ? canvas.pageSize().width() / 2 : canvas.sectionRight() / 2;
        const QString author = FormatAuthorNames(printed.author);
        if (!m_style.authorOnTop && !printed.author.isEmpty()) {
            canvas.printCenter(author, centre);
            canvas.newLine();
        }
        if (CopyrightShown(printed.copyright)) {
            canvas.printCenter(
                QStringLiteral("Copyright ") + CopyrightWithSign(printed.copyright, u" "), centre);
            canvas.newLine();
            if (!m_ccliNumber.isEmpty()) {
                canvas.printCenter(
                    (m_useLicence ? QStringLiteral("CCLI Licence #") : QStringLiteral("CCLI License #"))
                        + m_ccliNumber,
                    centre);
            }
        }
    }
    canvas.setMarginBottom(m_style.margins.bottom + m_style.footerRoom);
}

} // namespace reports
