/*
 * Builds the presentation's items from set rows or song ids and moves through them screen by
 * screen. Songs are read from a songs table that is opened on first need and then kept. Each
 * item's text is prepared once, when it is loaded, into display lines, sections and an order of
 * section names, one per screen; the item's setPosition picks one entry of that order and fills
 * its screen lines. Whenever an item becomes current, the list resets that item to its first
 * screen, empties the type-ahead buffer and calls the change notification. Type-ahead gathers
 * typed characters, timed by a clock that can be replaced, and jumps to the screen whose section
 * name matches them.
 */
#include "core/present/songlist.h"

#include "core/shell/log.h"
#include "core/shell/settings.h"
#include "core/storage/datasetmodules.h"
#include "core/storage/songtables.h"
#include "engine/database.h"
#include "engine/table.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace {

// Set rows come from queries and table objects alike, whose column names
// differ in case.
QVariant rowValue(const QVariantMap &row, const char *column)
{
    // A linear search in which the first key that matches without regard to case wins, so "songid"
    // finds "SONGID". A missing column gives an invalid QVariant, which the callers turn into 0 or
    // an empty string.
    const QString name = QLatin1StringView(column);
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

// An empty path counts as absent without touching the file system; a folder is not a file, so it
// never counts as a picture.
bool fileExists(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

QString fieldText(const engine::Table &t, const char *column)
{
    // A column the table lacks gives a null field and so an empty string rather than a crash.
    const engine::Field *f = t.fieldByName(QLatin1StringView(column));
    return f ? f->asString() : QString();
}

// Steps 4 to 7 of loading: clean, cut and order the source text.
void prepare(TSong &song)
{
    // The last argument is true for songs and false for free-text items.
    PresentationText text = preparePresentationText(song.sourceLines, song.roadmap, !song.isText());
    song.displayLines = std::move(text.lines);
    song.sections = std::move(text.sections);
    song.order = std::move(text.order);
    // Fills screenLines for the first screen; without this call screenLines would stay empty until
    // the first move.
    song.setPosition(0);
}

} // namespace

void TSong::setPosition(int p)
{
    // qMax keeps the upper bound at 0 or above when order is empty (lastPosition is -1). With 3
    // screens, p = 7 gives 2 and p = -1 gives 0.
    position = qBound(0, p, qMax(0, lastPosition()));
    screenLines
        = position < order.size() ? SectionText(order.at(position), displayLines, sections) : QStringList();
}

QString PresentationCopyrightLine(
    const QString &title, const QString &author, const QString &copyright, const QString &ccliNumber)
{
    QString line = title;
    if (!author.isEmpty())
        line += QStringLiteral(" * ") + FormatAuthorNames(author);
    if (CopyrightShown(copyright)) {
        line += QStringLiteral(" * Copyright ") + CopyrightWithSign(copyright, {});
        if (!ccliNumber.isEmpty())
            line += QStringLiteral(" * CCLI #") + ccliNumber;
    }
    return line;
}

QString PresentationPictureFile(const QString &ownFile)
{
    // The item's own picture wins; otherwise the default background applies, but only when it is
    // switched on and exists.
    if (fileExists(ownFile))
        return ownFile;
    const auto &p = settings().presentation;
    if (p.useBitmap && fileExists(p.background))
        return p.background;
    return QString();
}

TFontSetup PresentationFontOverride(const QString &fontName, int fontSize, int fontColor, int fontStyle)
{
    TFontSetup font;
    // Returns the default setup, whose empty face makes the window use the presentation lyric
    // font.
    if (fontName.isEmpty())
        return font;
    font.face = fontName;
    font.size = fontSize;
    font.color = fontColor;
    // For example, fontStyle 5 (1 + 4) gives bold and underlined text.
    font.bold = (fontStyle & 1) != 0;
    font.italic = (fontStyle & 2) != 0;
    font.underline = (fontStyle & 4) != 0;
    font.strikeout = (fontStyle & 8) != 0;
    return font;
}

// An empty clock installs the default one, so m_clock is never empty when typeAhead calls it.
TSongList::TSongList() { setClock({}); }

TSongList::~TSongList() = default;

void TSongList::setClock(Clock clock)
{
    if (clock) {
        m_clock = std::move(clock);
        return;
    }
    // The shared_ptr keeps the timer alive inside the copied lambda; times count from the moment
    // the clock was set.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    m_clock = [timer] { return timer->elapsed(); };
}

Status TSongList::openSongTable()
{
    // Opened only once; later calls reuse the same table and its record pointer.
    if (m_songs)
        return Status();
    auto songs = dmSongs()->NewSongsTable();
    if (!songs)
        return songs.error();
    m_songs = std::move(*songs);
    return Status();
}

std::unique_ptr<TSong> TSongList::songFromTable(const QString &ownPicture) const
{
    auto song = std::make_unique<TSong>();
    // Reads whatever record the table sits on, so callers must locate the song first; SONGID is
    // read without a null check.
    const engine::Table &t = *m_songs;
    song->songId = t.fieldByName(QStringLiteral("SONGID"))->asInteger();
    song->title = fieldText(t, "TITLE");
    song->author = fieldText(t, "AUTHOR");
    song->copyright = fieldText(t, "COPYRIGHT");
    song->roadmap = fieldText(t, "ROADMAP");
    // The presentation lyrics; the chord lyrics only cleaned as Copy Lyrics
    // cleans them, for a song whose presentation lyrics were never filled.
    song->sourceLines = PresentationLyricLines(fieldText(t, "LYRICS2"), fieldText(t, "LYRICS"));
    song->pictureFile = PresentationPictureFile(ownPicture);
    song->copyrightLine = PresentationCopyrightLine(
        song->title, song->author, song->copyright, settings().general.ccliNumber);
    prepare(*song);
    return song;
}

Result<bool> TSongList::addSetRow(const QVariantMap &row)
{
    // A row without SONGID converts to 0 and is therefore treated as a free-text item.
    const qint64 songId = rowValue(row, "SONGID").toLongLong();
    const QString bitmap = rowValue(row, "BITMAP").toString();
    std::unique_ptr<TSong> song;
    if (songId != 0) {
        KL_TRY(openSongTable());
        // The outer result carries a table error; the inner bool tells whether the record was
        // found.
        auto found = m_songs->locate({ QStringLiteral("SONGID") }, { songId });
        if (!found)
            return found.error();
        if (!*found) {
            // Never fall back to whatever record the table sits on: that
            // would project another song's words.
            LogFormatted(QStringLiteral("Presentation: set item %d skipped, song %d no longer exists"),
                rowValue(row, "SETSNGID").toLongLong(), songId);
            return false;
        }
        // The row's BITMAP is the item's own picture, which is preferred over the default
        // background.
        song = songFromTable(bitmap);
    } else {
        const QString display = rowValue(row, "TXTDISPLAY").toString();
        // A row with neither text nor picture would project nothing, so it is skipped without
        // being an error.
        if (display.isEmpty() && bitmap.isEmpty())
            return false;
        song = std::make_unique<TSong>();
        song->title = rowValue(row, "THETEXT").toString();
        // songId stays 0 here, so isText() is true and prepare treats the lines as free text.
        song->sourceLines = splitLines(display);
        song->pictureFile = PresentationPictureFile(bitmap);
        prepare(*song);
    }
    // Applied to songs and free-text items alike; an empty FONTNAME leaves the lyric font.
    song->font
        = PresentationFontOverride(rowValue(row, "FONTNAME").toString(), rowValue(row, "FONTSIZE").toInt(),
            rowValue(row, "FONTCOLOR").toInt(), rowValue(row, "FONTSTYLE").toInt());
    append(std::move(song));
    return true;
}

Result<bool> TSongList::addSongById(qint64 songId)
{
    KL_TRY(openSongTable());
    auto found = m_songs->locate({ QStringLiteral("SONGID") }, { songId });
    if (!found)
        return found.error();
    if (!*found)
        return false;
    // Older datasets have no BACKGROUND column; fieldText gives "" then.
    append(songFromTable(fieldText(*m_songs, "BACKGROUND")));
    // Resets the new item to its first screen and fires the notification.
    setCurrent(count() - 1);
    return true;
}

Result<int> TSongList::addSet(engine::Database &db, qint64 setId)
{
    // ListPos order makes the items appear in the set's list order.
    auto rows = db.query(QStringLiteral("select * from KLSetSng where SetID=:SetID order by ListPos"),
        { { QStringLiteral("SetID"), setId } });
    if (!rows)
        return rows.error();
    int added = 0;
    for (const QVariantList &values : std::as_const(rows->rows)) {
        // Pairs each value with its column name so that addSetRow reads query rows the same way it
        // reads table rows.
        QVariantMap row;
        for (int c = 0; c < rows->columns.size(); ++c)
            row.insert(rows->columns.at(c), values.value(c));
        auto done = addSetRow(row);
        // The first failing row ends the loop; items already appended stay in the list.
        if (!done)
            return done.error();
        // Skipped rows are not counted: 5 rows with one deleted song give 4.
        added += *done ? 1 : 0;
    }
    return added;
}

void TSongList::append(std::unique_ptr<TSong> song) { m_items.push_back(std::move(song)); }

const TSong *TSongList::current() const
{
    // m_current is -1 until setCurrent succeeds, which gives nullptr.
    return m_current >= 0 && m_current < count() ? m_items.at(static_cast<size_t>(m_current)).get() : nullptr;
}

// Reuses the bounds check of the const current() for writable access.
TSong *TSongList::currentItem() { return const_cast<TSong *>(std::as_const(*this).current()); }

bool TSongList::setCurrent(int index)
{
    // An out-of-range index changes nothing and sends no notification.
    if (index < 0 || index >= count())
        return false;
    m_current = index;
    // A newly current item always opens at its first screen, and characters typed for the old item
    // do not carry over.
    m_items.at(static_cast<size_t>(index))->setPosition(0);
    m_buffer.clear();
    // Called after the state has changed, so the callback sees the new current item.
    if (m_notify)
        m_notify(*this, index);
    return true;
}

bool TSongList::start() { return setCurrent(0); }

bool TSongList::setPosition(int position)
{
    TSong *song = currentItem();
    if (!song || position < 0 || position >= song->screenCount())
        return false;
    song->setPosition(position);
    return true;
}

bool TSongList::nextScreen()
{
    TSong *song = currentItem();
    if (!song)
        return false;
    // Moves within the item; from its last screen it goes to the next item's first screen, or
    // gives false after the last item.
    if (song->position < song->lastPosition()) {
        song->setPosition(song->position + 1);
        return true;
    }
    return nextItem();
}

bool TSongList::previousScreen()
{
    TSong *song = currentItem();
    if (!song)
        return false;
    if (song->position > 0) {
        song->setPosition(song->position - 1);
        return true;
    }
    // At the first screen of the first item nothing changes.
    if (m_current == 0)
        return false;
    // setCurrent notifies while the item is still at position 0; only after that does the item
    // move to its last screen, so going back shows the end of the previous item.
    setCurrent(m_current - 1);
    TSong *previous = currentItem();
    previous->setPosition(previous->lastPosition());
    return true;
}

// Without a current item (before start) this gives false rather than making item 0 current; at
// either end setCurrent rejects the index.
bool TSongList::nextItem() { return current() && setCurrent(m_current + 1); }

bool TSongList::previousItem() { return current() && setCurrent(m_current - 1); }

bool TSongList::typeAhead(QChar c)
{
    const qint64 now = m_clock();
    // A late key starts a new word even when the timer has not run yet.
    if (now - m_lastKey > TypeAheadTimeoutMs)
        m_buffer.clear();
    // Example: with "C1" in order, 'c' at 0 ms and '1' at 400 ms build "C1" and jump; a '1' at
    // 1500 ms first empties the buffer, leaving only "1".
    m_buffer += c.toUpper();
    // The time is recorded even when there is no current item.
    m_lastKey = now;
    TSong *song = currentItem();
    if (!song)
        return false;
    // The first matching screen wins, so a section that repeats in the order is reached at its
    // first occurrence.
    for (int p = 0; p < song->order.size(); ++p) {
        if (song->order.at(p).compare(m_buffer, Qt::CaseInsensitive) == 0) {
            song->setPosition(p);
            // Emptied on a match so the next key starts a new name; without a match the buffer
            // keeps growing until it times out.
            m_buffer.clear();
            return true;
        }
    }
    return false;
}

void TSongList::expireTypeAhead()
{
    // The same strict test as in typeAhead: exactly 1000 ms after the last key the buffer still
    // holds.
    if (m_clock() - m_lastKey > TypeAheadTimeoutMs)
        m_buffer.clear();
}
