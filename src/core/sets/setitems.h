#pragma once

#include "engine/result.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

class TdmDatabase;
class TdmSets;

namespace engine {
class Database;
}

// One item of a set (a KLSetSng row held in memory): a song, or a free-text
// item when songId is 0.
struct SongData
{
    qint64 songId = 0;
    QString title; // song title, "UNKNOWN SONG", or the free text
    QString priKey;
    int single = 0;
    int projection = 0;
    int print = 0;
    int arrangement = 0; // ARRANGE
    int recording = 0;
    QString bitmap;
    QString display; // TXTDISPLAY, CR LF lines
    QString fontName;
    int fontSize = 0;
    int fontStyle = 0; // 1 bold, 2 italic, 4 underline, 8 strike-out
    int fontColor = 0; // 0x00BBGGRR
    qint64 setSngId = 0; // 0: not stored yet
    double order = 0;

    bool isText() const { return songId == 0; }
    // "Arial, 28"; empty without a font name.
    QString fontDesc() const;
    qint64 storedId() const { return setSngId; }
    void clearStoredId() { setSngId = 0; }
};

// One member of a set's team (a KLSetMem row held in memory).
struct TeamData
{
    qint64 memberId = 0;
    QString role;
    qint64 setMemId = 0; // 0: not stored yet
    double order = 0;

    qint64 storedId() const { return setMemId; }
    void clearStoredId() { setMemId = 0; }
};

// One of the two ordered lists of a set, kept in memory while the set is
// shown and written back when the set record posts. Rows are always in
// order and numbered 1..N; removing a stored row keeps its identifier so the
// save can delete it.
template <typename Row> struct SetList
{
    QList<Row> rows;
    bool changed = false;
    QList<qint64> removedIds;

    int size() const { return static_cast<int>(rows.size()); }
    bool isEmpty() const { return rows.isEmpty(); }
    void clear()
    {
        rows.clear();
        changed = false;
        removedIds.clear();
    }
    void renumber()
    {
        for (int i = 0; i < rows.size(); ++i)
            rows[i].order = i + 1;
    }
    void append(Row row)
    {
        row.order = rows.size() + 1;
        rows.append(std::move(row));
        changed = true;
    }
    // Removes row i (a stored row's identifier goes to removedIds) and
    // numbers the rest 1..N. False for a row that is not there.
    bool removeAt(int i)
    {
        if (i < 0 || i >= rows.size())
            return false;
        if (rows[i].storedId() != 0)
            removedIds.append(rows[i].storedId());
        rows.removeAt(i);
        renumber();
        changed = true;
        return true;
    }
    // Drops row `dragged` onto row `target`: moving up it lands before the
    // target, moving down after it; positions are 1..N again. A row dropped
    // onto itself, or a row that is not there, is refused (false).
    bool dropOnto(int dragged, int target)
    {
        if (dragged < 0 || target < 0 || dragged >= rows.size() || target >= rows.size() || dragged == target)
            return false;
        // The target gives up its place half a step towards where the
        // dragged row came from; the dragged row takes the target's place.
        const double t = rows[target].order;
        const bool up = dragged > target;
        rows[target].order = up ? t + 0.5 : t - 0.5;
        rows[dragged].order = t;
        std::stable_sort(
            rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.order < b.order; });
        renumber();
        changed = true;
        return true;
    }
    bool moveUp(int i) { return i > 0 && dropOnto(i, i - 1); }
    bool moveDown(int i) { return i >= 0 && i + 1 < rows.size() && dropOnto(i, i + 1); }
    // Every row becomes new (stored as new on the next save).
    void detach()
    {
        for (Row &r : rows)
            r.clearStoredId();
        removedIds.clear();
        changed = true;
    }
};

// The two lists of the shown set.
struct SetItems
{
    SetList<SongData> songs;
    SetList<TeamData> members;

    void clear()
    {
        songs.clear();
        members.clear();
    }
};

// The title of an item whose song is gone.
QString unknownSongTitle();

// Whether a set with that SETID exists.
Result<bool> SetExists(engine::Database &db, qint64 setId);

// Reads the items and members of set setId, in their stored order, numbered
// 1..N (gaps in the stored positions are closed). Both lists come back
// unchanged with nothing removed.
Result<SetItems> LoadSetItems(engine::Database &db, qint64 setId);

// A song as the picker offers it, for adding to a set.
struct PickedSong
{
    qint64 songId = 0;
    QString title;
    QString priKey;
    QString background;
};
void AddSong(SetItems &items, const PickedSong &song);
void AddText(SetItems &items, const QString &text);
void AddMember(SetItems &items);
// The member's primary role; nullopt-like: found false when there is no
// such member.
struct MemberRole
{
    bool found = false;
    QString role;
};
Result<MemberRole> MemberPrimaryRole(engine::Database &db, qint64 memberId);
// Appends the worship team's members not yet in the list (each with its
// primary role), in the team's order. Gives how many were added.
Result<int> AddTeam(engine::Database &db, SetItems &items, qint64 teamId);

// Copy set: every row of both lists becomes new, both lists count as changed.
void PrepareCopy(SetItems &items);

// What a save did besides writing the rows.
struct SaveOutcome
{
    QStringList newRoles; // roles added to the role history
};

// Writes the changed lists of set setId (after the set record posted) in
// one transaction: edits the stored rows, appends the new ones (their new
// identifiers come back into the rows), deletes the removed ones (each
// deletion journaled), marks every song of the set active when
// autoMarkUsed, and adds saved roles missing from roleHistory to it. On
// failure nothing of it is kept and the lists stay as they were (changed).
Result<SaveOutcome> SaveSetItems(TdmSets &sets, TdmDatabase &database, qint64 setId, SetItems &items,
    bool autoMarkUsed, QStringList &roleHistory);

// The one statement marking the songs active; empty for no songs.
QString AutoMarkUsedStatement(const QList<SongData> &songs);

// Present and print checks. PresentRefusal gives the message for a set
// without items (empty when it may be presented).
QString PresentRefusal(const SetItems &items);
QString noSongsInSetMessage();
// For Lead Sheets and Overheads: refused with noSongsInSetMessage() when
// the stored set holds no song item.
Status CheckSetHasSongs(engine::Database &db, qint64 setId);

// How the stored sets use one song: how many sets hold it (a set holding it
// twice counts once), the date of the first of them on or after today and
// of the latest before today; a date is invalid when no such set is dated.
struct SongSetUse
{
    int sets = 0;
    QDate next;
    QDate last;
};
Result<SongSetUse> SongUseInSets(engine::Database &db, qint64 songId, QDate today = QDate::currentDate());

// "First Last <address>" for each member of the set with an address,
// ordered by full name.
Result<QStringList> SetRecipients(engine::Database &db, qint64 setId);

// Presentation lyrics of one song, for the lyric editor.
struct SongLyrics
{
    bool found = false;
    QString title;
    QString lyrics2;
};
Result<SongLyrics> LoadPresentationLyrics(engine::Database &db, qint64 songId);
// Stores text as the song's presentation lyrics (bound, never pasted into
// the statement), stamps the song and journals the change.
Status UpdatePresentationLyrics(TdmDatabase &database, qint64 songId, const QString &text);
