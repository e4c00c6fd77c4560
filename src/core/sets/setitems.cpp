/*
 * Loads, edits and saves the two in-memory lists of a set: its items (songs, or free text when the
 * song identifier is 0) stored in KLSetSng, and its team members stored in KLSetMem. LoadSetItems
 * reads both lists, and the Add functions append to them through SetList, which marks a list
 * changed. SaveSetItems writes only the changed lists in one transaction through saveSongs and
 * saveMembers. Those call editOrAppend for each row and deleteRemoved for the identifiers the list
 * dropped. The remaining functions are standalone queries about sets, songs and members, plus one
 * lyric update.
 */
#include "core/sets/setitems.h"

#include "core/shell/appglobals.h"
#include "core/storage/databasemodule.h"
#include "core/storage/settables.h"
#include "core/teams/recipients.h"
#include "engine/database.h"
#include "engine/table.h"

#include <QDateTime>

namespace {

// A null or missing value converts to 0 here and to an empty string in textValue.
int intValue(const engine::QueryResult &r, int row, const QString &column)
{
    return r.value(row, column).toInt();
}

QString textValue(const engine::QueryResult &r, int row, const QString &column)
{
    return r.value(row, column).toString();
}

// Edits the stored row with identifier id, or appends a new one when there
// is none (or id is 0). The table is left in edit or insert state.
Status editOrAppend(engine::Table &t, const QString &idColumn, qint64 id)
{
    // An id of 0 means the row was never stored, so locate is skipped. If locate succeeds but
    // finds no row (for instance it was deleted elsewhere), the code falls through and appends a
    // new row instead.
    if (id != 0) {
        auto found = t.locate({ idColumn }, { id });
        if (!found)
            return found.status();
        if (*found)
            return t.edit();
    }
    return t.append();
}

// Table and column names are pasted into the statement and come from the callers' constants; only
// the id is bound. Each deletion is journaled right after it runs, and the first failure stops the
// loop.
Status deleteRemoved(
    TdmDatabase &database, const QString &table, const QString &idColumn, const QList<qint64> &ids)
{
    for (qint64 id : ids) {
        auto done
            = database.connection()->exec(QStringLiteral("DELETE FROM %1 WHERE %2=:ID").arg(table, idColumn),
                { { QStringLiteral("ID"), id } });
        if (!done)
            return done.status();
        KL_TRY(database.JournalChange(table, id, JournalAction::Deleted));
    }
    return Status();
}

// Every row is posted, changed or not, so LISTPOS always follows the current in-memory order.
Status saveSongs(TdmSets &sets, TdmDatabase &database, qint64 setId, SetList<SongData> &list)
{
    auto table = sets.NewSetSongsTable();
    if (!table)
        return table.status();
    engine::Table &t = **table;
    for (SongData &row : list.rows) {
        KL_TRY(editOrAppend(t, QStringLiteral("SETSNGID"), row.setSngId));
        const std::pair<const char *, QVariant> values[] = {
            { "SETID", setId },
            { "LISTPOS", static_cast<qint64>(row.order) },
            { "SONGID", row.songId },
            { "ISTEXT", row.isText() },
            { "THETEXT", row.title },
            { "PRIKEY", row.priKey },
            { "SINGLE", row.single },
            { "PROJECTION", row.projection },
            { "PRINT", row.print },
            { "ARRANGE", row.arrangement },
            { "RECORDING", row.recording },
            { "BITMAP", row.bitmap },
            { "FONTNAME", row.fontName },
            { "FONTSIZE", row.fontSize },
            { "FONTCOLOR", row.fontColor },
            { "FONTSTYLE", row.fontStyle },
            { "TXTDISPLAY", row.display },
        };
        for (const auto &[column, value] : values) {
            // Empty strings are stored as NULL, so an item without a key gets PRIKEY NULL rather
            // than ''. Integers and booleans are written as they are.
            const bool emptyText = value.typeId() == QMetaType::QString && value.toString().isEmpty();
            KL_TRY(t.setValue(QLatin1String(column), emptyText ? QVariant() : value));
        }
        KL_TRY(t.post());
        // The identifier is read back after post so that the next save of this list edits the row
        // instead of appending it again.
        row.setSngId = t.fieldByName(QStringLiteral("SETSNGID"))->asInteger();
    }
    // Removed rows are deleted after the posts, inside the caller's transaction.
    KL_TRY(deleteRemoved(database, QStringLiteral("KLSetSng"), QStringLiteral("SetSngID"), list.removedIds));
    list.removedIds.clear();
    list.changed = false;
    return Status();
}

Status saveMembers(TdmSets &sets, TdmDatabase &database, qint64 setId, SetList<TeamData> &list,
    QStringList &roleHistory, QStringList &newRoles)
{
    auto table = sets.NewSetMembersTable();
    if (!table)
        return table.status();
    engine::Table &t = **table;
    // This is a copy because rows emptied in the loop below are added to it as well as the list's
    // own removed identifiers.
    QList<qint64> toDelete = list.removedIds;
    for (TeamData &row : list.rows) {
        // For example, a stored row whose member and role were both cleared is deleted. Its
        // setMemId is reset so that, if it is filled again later, it is saved as a new row.
        if (row.memberId == 0 && row.role.isEmpty()) {
            // An empty row is not kept; one that was stored and emptied goes.
            if (row.setMemId != 0)
                toDelete.append(row.setMemId);
            row.setMemId = 0;
            continue;
        }
        KL_TRY(editOrAppend(t, QStringLiteral("SETMEMID"), row.setMemId));
        KL_TRY(t.setValue(QStringLiteral("SETID"), setId));
        KL_TRY(t.setValue(QStringLiteral("LISTPOS"), static_cast<qint64>(row.order)));
        KL_TRY(t.setValue(QStringLiteral("MEMBERID"), row.memberId));
        KL_TRY(t.setValue(QStringLiteral("ROLE"), row.role.isEmpty() ? QVariant() : QVariant(row.role)));
        KL_TRY(t.post());
        row.setMemId = t.fieldByName(QStringLiteral("SETMEMID"))->asInteger();
        // Each role goes into newRoles once, and only if roleHistory does not already hold it.
        if (!row.role.isEmpty() && !roleHistory.contains(row.role) && !newRoles.contains(row.role))
            newRoles.append(row.role);
    }
    KL_TRY(deleteRemoved(database, QStringLiteral("KLSetMem"), QStringLiteral("SetMemID"), toDelete));
    list.removedIds.clear();
    list.changed = false;
    return Status();
}

} // namespace

// For example, fontName "Arial" with fontSize 28 gives "Arial, 28".
QString SongData::fontDesc() const
{
    if (fontName.isEmpty())
        return QString();
    return QStringLiteral("%1, %2").arg(fontName).arg(fontSize);
}

QString unknownSongTitle() { return QStringLiteral("UNKNOWN SONG"); }

Result<SetItems> LoadSetItems(engine::Database &db, qint64 setId)
{
    SetItems items;
    // The LEFT JOIN keeps items whose song is gone: SONGTITLE comes back null and the title
    // becomes unknownSongTitle(). Ordering by SETSNGID after LISTPOS keeps rows with equal
    // positions in a fixed order.
    auto songs = db.query(QStringLiteral("SELECT SS.*, S.TITLE AS SONGTITLE FROM KLSetSng AS SS "
                                         "LEFT JOIN KLSongs AS S ON (SS.SONGID=S.SONGID) "
                                         "WHERE (SS.SETID=:SetID) ORDER BY SS.LISTPOS, SS.SETSNGID"),
        { { QStringLiteral("SetID"), setId } });
    if (!songs)
        return songs.error();
    const engine::QueryResult &r = *songs;
    for (int i = 0; i < r.size(); ++i) {
        SongData d;
        d.songId = r.value(i, QStringLiteral("SONGID")).toLongLong();
        // A free-text item keeps its text in THETEXT.
        if (d.songId == 0) {
            d.title = textValue(r, i, QStringLiteral("THETEXT"));
        } else {
            d.title = textValue(r, i, QStringLiteral("SONGTITLE"));
            if (d.title.isEmpty())
                d.title = unknownSongTitle();
        }
        d.setSngId = r.value(i, QStringLiteral("SETSNGID")).toLongLong();
        d.priKey = textValue(r, i, QStringLiteral("PRIKEY"));
        d.single = intValue(r, i, QStringLiteral("SINGLE"));
        d.projection = intValue(r, i, QStringLiteral("PROJECTION"));
        d.print = intValue(r, i, QStringLiteral("PRINT"));
        d.arrangement = intValue(r, i, QStringLiteral("ARRANGE"));
        d.recording = intValue(r, i, QStringLiteral("RECORDING"));
        d.bitmap = textValue(r, i, QStringLiteral("BITMAP")).trimmed();
        d.fontName = textValue(r, i, QStringLiteral("FONTNAME"));
        d.fontSize = intValue(r, i, QStringLiteral("FONTSIZE"));
        d.fontColor = intValue(r, i, QStringLiteral("FONTCOLOR"));
        // The mask keeps only the four style bits (1, 2, 4, 8) that SongData knows.
        d.fontStyle = intValue(r, i, QStringLiteral("FONTSTYLE")) & 15;
        d.display = textValue(r, i, QStringLiteral("TXTDISPLAY"));
        // Positions are renumbered from the row index, so stored positions 2, 5, 9 load as 1, 2,
        // 3.
        d.order = i + 1;
        items.songs.rows.append(d);
    }
    auto members
        = db.query(QStringLiteral("SELECT * FROM KLSetMem WHERE (SETID=:SetID) ORDER BY LISTPOS, SETMEMID"),
            { { QStringLiteral("SetID"), setId } });
    if (!members)
        return members.error();
    for (int i = 0; i < members->size(); ++i) {
        TeamData m;
        m.memberId = members->value(i, QStringLiteral("MEMBERID")).toLongLong();
        m.role = members->value(i, QStringLiteral("ROLE")).toString();
        m.setMemId = members->value(i, QStringLiteral("SETMEMID")).toLongLong();
        m.order = i + 1;
        items.members.rows.append(m);
    }
    return items;
}

void AddSong(SetItems &items, const PickedSong &song)
{
    SongData d;
    d.songId = song.songId;
    d.title = song.title;
    d.priKey = song.priKey;
    d.bitmap = song.background.trimmed();
    // append numbers the row last and marks the list changed.
    items.songs.append(d);
}

void AddText(SetItems &items, const QString &text)
{
    SongData d;
    d.title = text;
    items.songs.append(d);
}

void AddMember(SetItems &items) { items.members.append(TeamData()); }

Result<bool> SetExists(engine::Database &db, qint64 setId)
{
    auto found = db.query(QStringLiteral("SELECT SETID FROM KLSets WHERE SETID=:SetID"),
        { { QStringLiteral("SetID"), setId } });
    if (!found)
        return found.error();
    return !found->isEmpty();
}

Result<MemberRole> MemberPrimaryRole(engine::Database &db, qint64 memberId)
{
    auto r = db.query(QStringLiteral("SELECT PriRole FROM KLMember WHERE MemberID=:MemberID"),
        { { QStringLiteral("MemberID"), memberId } });
    if (!r)
        return r.error();
    MemberRole role;
    // If there is no such member, role stays empty. Column 0 is PriRole, the only column selected.
    role.found = !r->isEmpty();
    if (role.found)
        role.role = r->rows[0][0].toString();
    return role;
}

Result<int> AddTeam(engine::Database &db, SetItems &items, qint64 teamId)
{
    auto r = db.query(QStringLiteral("SELECT TM.MEMBERID, M.PRIROLE FROM KLTemMem AS TM "
                                     "LEFT JOIN KLMember AS M ON (M.MEMBERID=TM.MEMBERID) "
                                     "WHERE (TM.TEAMID=:TeamID) ORDER BY TM.TEAMMEMID"),
        { { QStringLiteral("TeamID"), teamId } });
    if (!r)
        return r.error();
    int added = 0;
    // row[0] and row[1] follow the select's column order. Because each added member joins
    // items.members at once, a member listed twice in the team is added only once.
    for (const QVariantList &row : std::as_const(r->rows)) {
        const qint64 memberId = row[0].toLongLong();
        const bool present = std::any_of(items.members.rows.cbegin(), items.members.rows.cend(),
            [memberId](const TeamData &m) { return m.memberId == memberId; });
        if (present)
            continue;
        TeamData m;
        m.memberId = memberId;
        m.role = row[1].toString();
        items.members.append(m);
        ++added;
    }
    return added;
}

void PrepareCopy(SetItems &items)
{
    // Clearing the stored identifiers makes the next save append copies instead of editing the
    // source set's rows. Clearing removedIds keeps that save from deleting the source set's rows.
    items.songs.detach();
    items.members.detach();
}

QString AutoMarkUsedStatement(const QList<SongData> &songs)
{
    if (songs.isEmpty())
        return QString();
    // Identifiers are integers from the rows, never text from outside.
    QString sql = QStringLiteral("update KLSongs set Active=true where ");
    bool first = true;
    for (const SongData &s : songs) {
        // For example, song identifiers 3 and 7 give "update KLSongs set Active=true where
        // (SongID=3) or (SongID=7) ".
        sql += QStringLiteral("%1(SongID=%2) ").arg(first ? QString() : QStringLiteral("or ")).arg(s.songId);
        first = false;
    }
    return sql;
}

Result<SaveOutcome> SaveSetItems(TdmSets &sets, TdmDatabase &database, qint64 setId, SetItems &items,
    bool autoMarkUsed, QStringList &roleHistory)
{
    SaveOutcome outcome;
    // With nothing changed, no transaction is opened and the outcome has no new roles.
    if (!items.songs.changed && !items.members.changed)
        return outcome;
    engine::Database &db = *database.connection();
    // Work on a copy: the rows take their new identifiers only when every
    // write went through.
    SetItems work = items;
    engine::Transaction tx(db);
    KL_TRY(tx.status());
    KL_TRY(db.setBulkWrite(true));
    Status s;
    if (work.songs.changed) {
        s = saveSongs(sets, database, setId, work.songs);
        // Songs are marked active only after the song rows were saved without error.
        if (s.ok() && autoMarkUsed && !work.songs.isEmpty())
            s = db.exec(AutoMarkUsedStatement(work.songs.rows)).status();
    }
    if (s.ok() && work.members.changed)
        s = saveMembers(sets, database, setId, work.members, roleHistory, outcome.newRoles);
    // Bulk writing is switched off even after a failed step. Its own status counts only when
    // nothing failed before it.
    const Status flushed = db.setBulkWrite(false);
    if (s.ok())
        s = flushed;
    if (s.ok())
        s = tx.commit();
    // On failure, items and roleHistory are left as they were: only work and outcome held the new
    // state.
    if (!s.ok())
        return s.error();
    // work now carries the new identifiers, empty removal lists and lists that are no longer
    // changed.
    items = work;
    roleHistory += outcome.newRoles;
    return outcome;
}

QString PresentRefusal(const SetItems &items)
{
    // This checks the in-memory list, so a set holding only text items is not refused here.
    return items.songs.isEmpty() ? QStringLiteral("No songs have been added to this set") : QString();
}

QString noSongsInSetMessage() { return QStringLiteral("There are no songs in this set"); }

Status CheckSetHasSongs(engine::Database &db, qint64 setId)
{
    // This checks the stored rows and counts only song items, so a set of text items alone is
    // refused.
    auto r = db.query(
        QStringLiteral("select * from KLSetSng where SetID=:SetID and (SongID <> 0) order by ListPos"),
        { { QStringLiteral("SetID"), setId } });
    if (!r)
        return r.status();
    if (r->isEmpty())
        return Error(Error::Code::Refused, noSongsInSetMessage());
    return Status();
}

Result<SongSetUse> SongUseInSets(engine::Database &db, qint64 songId, QDate today)
{
    // Dates are stored as yyyy-mm-dd text, so text order is date order.
    auto r = db.query(QStringLiteral("SELECT COUNT(*), MIN(CASE WHEN SETDATE >= :Today THEN SETDATE END), "
                                     "MAX(CASE WHEN SETDATE < :Today THEN SETDATE END) FROM KLSets "
                                     "WHERE SETID IN (SELECT SETID FROM KLSetSng WHERE SONGID = :SongID)"),
        { { QStringLiteral("Today"), today.toString(Qt::ISODate) }, { QStringLiteral("SongID"), songId } });
    if (!r)
        return r.error();
    SongSetUse use;
    if (!r->isEmpty()) {
        const QVariantList &row = r->rows.first();
        use.sets = row.value(0).toInt();
        use.next = QDate::fromString(row.value(1).toString(), Qt::ISODate);
        use.last = QDate::fromString(row.value(2).toString(), Qt::ISODate);
    }
    return use;
}

Result<QStringList> SetRecipients(engine::Database &db, qint64 setId)
{
    auto r = db.query(
        QStringLiteral("SELECT KLSetMem.MemberID, KLSetMem.SetID, KLMember.MemberID, KLMember.Email, "
                       "KLMember.FName, KLMember.LName, KLMember.FullName "
                       "FROM KLSetMem LEFT JOIN KLMember ON (KLMember.MEMBERID = KLSetMem.MEMBERID) "
                       "WHERE (KLSetMem.SetID = :SetID) AND (KLMember.Email IS NOT NULL) "
                       "ORDER BY KLMember.FULLNAME"),
        { { QStringLiteral("SetID"), setId } });
    if (!r)
        return r.error();
    // Columns are found by name, and two member identifier columns are selected. A set member with
    // no KLMember row is excluded by the Email IS NOT NULL test.
    const int email = r->columnIndex(QStringLiteral("Email"));
    const int first = r->columnIndex(QStringLiteral("FName"));
    const int last = r->columnIndex(QStringLiteral("LName"));
    QStringList lines;
    for (const QVariantList &row : std::as_const(r->rows)) {
        // For each member, whatever memberRecipients gives for the first name, last name and
        // trimmed address is appended.
        lines += memberRecipients(
            row.value(first).toString(), row.value(last).toString(), row.value(email).toString().trimmed());
    }
    return lines;
}

Result<SongLyrics> LoadPresentationLyrics(engine::Database &db, qint64 songId)
{
    auto r = db.query(QStringLiteral("select SongID, Title, Lyrics2 from KLSongs where SongID=:SongID"),
        { { QStringLiteral("SongID"), songId } });
    if (!r)
        return r.error();
    SongLyrics lyrics;
    // When no song matches, found is false and title and lyrics2 stay empty.
    lyrics.found = !r->isEmpty();
    if (lyrics.found) {
        lyrics.title = r->value(0, QStringLiteral("Title")).toString();
        lyrics.lyrics2 = r->value(0, QStringLiteral("Lyrics2")).toString();
    }
    return lyrics;
}

Status UpdatePresentationLyrics(TdmDatabase &database, qint64 songId, const QString &text)
{
    engine::Database &db = *database.connection();
    engine::Transaction tx(db);
    KL_TRY(tx.status());
    // The stamp lets synchronization see the change like any other post.
    auto done = db.exec(
        QStringLiteral("update KLSongs set Lyrics2=:Lyrics2, UPDATED=:Updated where SongID=:SongID"),
        { { QStringLiteral("Lyrics2"), text.isEmpty() ? QVariant() : QVariant(text) },
            { QStringLiteral("Updated"), QDateTime::currentDateTimeUtc() },
            { QStringLiteral("SongID"), songId } });
    if (!done)
        return done.status();
    KL_TRY(database.JournalChange(QStringLiteral("KLSongs"), songId, JournalAction::Posted));
    return tx.commit();
}
