#pragma once

#include "core/shell/inifile.h"
#include "core/songs/notation.h"
#include "engine/result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace engine {
class Database;
class Table;
} // namespace engine

// The presentation's item list without any window: what each item of a set
// (or a single song) projects, screen by screen, and how the keys move
// through it. The window draws; this decides what is drawn.

// One projected item: a song or a free-text item.
struct TSong
{
    QString title; // song title, or THETEXT of a free-text item
    QList<TSegment> sections; // into displayLines
    int position = 0; // index into order: the screen shown
    QStringList order; // one section name per screen, never empty
    QStringList displayLines;
    QStringList sourceLines; // the text as stored
    // The background picture's file, resolved and known to exist when the
    // item was loaded; empty for none. The window loads the pixels.
    QString pictureFile;
    TFontSetup font; // empty face: the presentation lyric font
    QString author;
    QString copyright;
    QString copyrightLine;
    QString roadmap;
    qint64 songId = 0; // 0 for a free-text item
    QStringList screenLines; // the lines of the screen at position

    bool isText() const { return songId == 0; }
    int screenCount() const { return static_cast<int>(order.size()); }
    int lastPosition() const { return screenCount() - 1; }
    // Moves to screen p (clamped into the order) and fills screenLines.
    void setPosition(int p);
};

// The line drawn under every screen of a song: the title, " * " and the
// authors in display form when there are any, and " * Copyright ©" with the
// copyright plus " * CCLI #" and ccliNumber (when not empty) when the
// copyright is shown.
QString PresentationCopyrightLine(
    const QString &title, const QString &author, const QString &copyright, const QString &ccliNumber);

// The background picture of an item: its own file when that exists, else the
// presentation's default Background when UseBitmap is on and that file
// exists; empty when neither.
QString PresentationPictureFile(const QString &ownFile);

// A set item's font override; none (empty face) when fontName is empty.
// fontStyle bits: 1 bold, 2 italic, 4 underline, 8 strike-out.
TFontSetup PresentationFontOverride(const QString &fontName, int fontSize, int fontColor, int fontStyle);

// The presentation's ordered items and the current one. The list reads songs
// from the open dataset's songs table (opened on first use); it never shows a
// dialog: failures come back as a Status and skipped items as log lines.
class TSongList
{
public:
    // Called whenever an item becomes current, with its index.
    using ChangeNotification = std::function<void(TSongList &list, int newIndex)>;
    // Milliseconds from any fixed start; for the type-ahead buffer.
    using Clock = std::function<qint64()>;

    // The type-ahead buffer is emptied once this long has passed since the
    // last character.
    static constexpr qint64 TypeAheadTimeoutMs = 1000;

    TSongList();
    ~TSongList();
    Q_DISABLE_COPY(TSongList)

    void setChangeNotification(ChangeNotification notify) { m_notify = std::move(notify); }
    void setClock(Clock clock);

    // Appends the item a KLSetSng row describes (column names in any case).
    // Gives false, and appends nothing, for a free-text row without text and
    // picture and for a song that no longer exists (a log line says which).
    Result<bool> addSetRow(const QVariantMap &row);
    // Appends the song SONGID and makes it current; false when there is no
    // such song.
    Result<bool> addSongById(qint64 songId);
    // Every item of set setId in list order; gives how many were added.
    Result<int> addSet(engine::Database &db, qint64 setId);

    int count() const { return static_cast<int>(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    const TSong &item(int index) const { return *m_items.at(static_cast<size_t>(index)); }
    int currentIndex() const { return m_current; }
    // The current item; nullptr before the first is shown.
    const TSong *current() const;

    // Makes index current at position 0 and notifies; false when out of range.
    bool setCurrent(int index);
    // Makes the first item current; false with an empty list.
    bool start();
    // Moves the current item to screen position; false (and no change)
    // when there is no current item or no such screen.
    bool setPosition(int position);

    // Each gives false and changes nothing at the ends of the list.
    bool nextScreen();
    bool previousScreen();
    bool nextItem();
    bool previousItem();

    // One typed character. True when the buffer named a screen of the current
    // item, which then became the position.
    bool typeAhead(QChar c);
    // The window's timer: empties the buffer once it has timed out.
    void expireTypeAhead();
    QString typeAheadBuffer() const { return m_buffer; }

private:
    Status openSongTable();
    // Reads the song the table sits on into a new item.
    std::unique_ptr<TSong> songFromTable(const QString &ownPicture) const;
    void append(std::unique_ptr<TSong> song);
    TSong *currentItem();

    std::vector<std::unique_ptr<TSong>> m_items;
    int m_current = -1;
    ChangeNotification m_notify;
    std::unique_ptr<engine::Table> m_songs;
    Clock m_clock;
    QString m_buffer;
    qint64 m_lastKey = 0;
};
