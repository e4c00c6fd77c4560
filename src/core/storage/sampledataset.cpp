/*
 * Fills a newly created dataset from a JSON source: songs with their chord links, members, teams
 * with their members, and sets with their items and serving team. Records are linked by the
 * source's own "key" strings. Each appended record's new identifier, along with its title or name,
 * is kept in a hash under its key so that later records can point to it. LoadSampleDataset parses
 * the file and runs loadAll inside a bulk write, rolling back on any failure.
 */
#include "core/storage/sampledataset.h"

#include "core/songs/notation.h"
#include "core/storage/datasetmodules.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A JSON value in the form a field takes: arrays of lines become CR LF text.
QVariant fieldValue(const QJsonValue &v)
{
    // For example, ["Verse 1", "Line"] becomes one text value of both lines joined by joinLines.
    if (v.isArray()) {
        QStringList lines;
        for (const QJsonValue &line : v.toArray())
            lines.append(line.toString());
        return joinLines(lines);
    }
    if (v.isBool())
        return v.toBool();
    // JSON numbers become whole numbers, and the cast drops any fraction: 120.7 gives 120.
    if (v.isDouble())
        return static_cast<qlonglong>(v.toDouble());
    if (v.isNull() || v.isUndefined())
        return QVariant();
    return v.toString();
}

// Sets every field of the record that the object names in upper case.
Status setFields(engine::Table &t, const QJsonObject &o)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString name = it.key();
        // Lower-case keys such as "key" or "chords" carry links for loadAll and are never written.
        // Upper-case keys the table has no field for are skipped without error.
        if (name != name.toUpper() || !t.fieldByName(name))
            continue;
        KL_TRY(t.setValue(name, fieldValue(it.value())));
    }
    return Status();
}

// extra runs after the plain fields, so any value it sets overrides a field of the same name from
// the object. The identifier is read after post, from the record as posted.
Result<qint64> appendRecord(engine::Table &t, const QString &idColumn, const QJsonObject &o,
    const std::function<Status(engine::Table &)> &extra = {})
{
    KL_TRY(t.append());
    KL_TRY(setFields(t, o));
    if (extra)
        KL_TRY(extra(t));
    KL_TRY(t.post());
    return t.fieldByName(idColumn)->asInteger();
}

// The sections run in a fixed order because each links to earlier ones: songs and members come
// before teams and sets. An unknown key in a link makes QHash::value give 0 or an empty string, so
// the record is still written with identifier 0 or an empty name.
Status loadAll(const QJsonObject &root)
{
    DatasetModules &m = datasetModules();
    QHash<QString, qint64> songIds, memberIds;
    QHash<QString, QString> songTitles, memberNames;

    auto songs = m.songs->NewSongsTable();
    auto songChords = m.songs->NewSongChordsTable();
    auto members = m.team->NewMembersTable();
    auto teams = m.team->NewTeamsTable();
    auto teamMembers = m.team->NewTeamMembersTable();
    auto sets = m.sets->NewSetsTable();
    auto items = m.sets->NewSetSongsTable();
    auto setMembers = m.sets->NewSetMembersTable();
    // If any table cannot be made, the load stops before anything is written.
    for (const auto *t : { &songs, &songChords, &members, &teams, &teamMembers, &sets, &items, &setMembers })
        if (!t->ok())
            return t->status();

    engine::Database *db = m.songs->connection();
    for (const QJsonValue &v : root.value(QStringLiteral("songs")).toArray()) {
        const QJsonObject song = v.toObject();
        // LYRICS2 is derived from LYRICS after its lines are joined, the same way fieldValue joins
        // them.
        auto id = appendRecord(**songs, QStringLiteral("SONGID"), song, [&](engine::Table &t) {
            return t.setValue(QStringLiteral("LYRICS2"),
                derivePresentationText(fieldValue(song.value(QStringLiteral("LYRICS"))).toString()));
        });
        if (!id)
            return id.status();
        songIds.insert(song.value(QStringLiteral("key")).toString(), *id);
        songTitles.insert(
            song.value(QStringLiteral("key")).toString(), song.value(QStringLiteral("TITLE")).toString());
        for (const QJsonValue &chord : song.value(QStringLiteral("chords")).toArray()) {
            // For each chord name, the diagram with the lowest FRET is linked. A name with no
            // diagram in KLChords is skipped without error.
            auto diagram
                = db->query(QStringLiteral("SELECT * FROM KLChords WHERE CHORD=:Chord ORDER BY FRET TOP 1"),
                    { { QStringLiteral("Chord"), chord.toString() } });
            if (!diagram)
                return diagram.status();
            if (diagram->isEmpty())
                continue;
            KL_TRY((*songChords)->append());
            KL_TRY((*songChords)->setValue(QStringLiteral("SongID"), *id));
            KL_TRY(
                (*songChords)->setValue(QStringLiteral("ChordID"), diagram->value(0, QStringLiteral("UID"))));
            KL_TRY((*songChords)->post());
        }
    }
    for (const QJsonValue &v : root.value(QStringLiteral("members")).toArray()) {
        const QJsonObject member = v.toObject();
        auto id = appendRecord(**members, QStringLiteral("MEMBERID"), member);
        if (!id)
            return id.status();
        memberIds.insert(member.value(QStringLiteral("key")).toString(), *id);
        // The name is read back from the posted record's FULLNAME rather than taken from the JSON,
        // and later set members copy it from here.
        memberNames.insert(member.value(QStringLiteral("key")).toString(),
            (*members)->fieldByName(QStringLiteral("FULLNAME"))->asString());
    }
    for (const QJsonValue &v : root.value(QStringLiteral("teams")).toArray()) {
        const QJsonObject team = v.toObject();
        auto id = appendRecord(**teams, QStringLiteral("TEAMID"), team);
        if (!id)
            return id.status();
        for (const QJsonValue &key : team.value(QStringLiteral("members")).toArray()) {
            KL_TRY((*teamMembers)->append());
            KL_TRY((*teamMembers)->setValue(QStringLiteral("TEAMID"), *id));
            KL_TRY((*teamMembers)->setValue(QStringLiteral("MEMBERID"), memberIds.value(key.toString())));
            KL_TRY((*teamMembers)->post());
        }
    }
    for (const QJsonValue &v : root.value(QStringLiteral("sets")).toArray()) {
        const QJsonObject set = v.toObject();
        auto id = appendRecord(**sets, QStringLiteral("SETID"), set, [&](engine::Table &t) {
            return t.setValue(
                QStringLiteral("LEADERID"), memberIds.value(set.value(QStringLiteral("leader")).toString()));
        });
        if (!id)
            return id.status();
        // Positions count from 1 within each set, so a set's items get LISTPOS 1, 2, 3 in source
        // order.
        int pos = 0;
        for (const QJsonValue &iv : set.value(QStringLiteral("items")).toArray()) {
            const QJsonObject item = iv.toObject();
            // An item with a "text" key becomes a text line with SONGID 0. Any other item stores
            // its song's identifier and title looked up by key.
            const bool isText = item.contains(QStringLiteral("text"));
            const QString songKey = item.value(QStringLiteral("song")).toString();
            auto itemId
                = appendRecord(**items, QStringLiteral("SETSNGID"), item, [&](engine::Table &t) -> Status {
                      KL_TRY(t.setValue(QStringLiteral("SETID"), *id));
                      KL_TRY(t.setValue(QStringLiteral("LISTPOS"), ++pos));
                      KL_TRY(t.setValue(QStringLiteral("ISTEXT"), isText));
                      KL_TRY(t.setValue(QStringLiteral("SONGID"), isText ? 0 : songIds.value(songKey)));
                      return t.setValue(QStringLiteral("THETEXT"),
                          isText ? item.value(QStringLiteral("text")).toString() : songTitles.value(songKey));
                  });
            if (!itemId)
                return itemId.status();
        }
        // Serving members have their own count from 1, separate from the items' positions.
        int memberPos = 0;
        for (const QJsonValue &tv : set.value(QStringLiteral("team")).toArray()) {
            const QJsonObject serving = tv.toObject();
            const QString key = serving.value(QStringLiteral("member")).toString();
            auto memberId = appendRecord(
                **setMembers, QStringLiteral("SETMEMID"), serving, [&](engine::Table &t) -> Status {
                    KL_TRY(t.setValue(QStringLiteral("SETID"), *id));
                    KL_TRY(t.setValue(QStringLiteral("LISTPOS"), ++memberPos));
                    KL_TRY(t.setValue(QStringLiteral("MEMBERID"), memberIds.value(key)));
                    return t.setValue(QStringLiteral("NAME"), memberNames.value(key));
                });
            if (!memberId)
                return memberId.status();
        }
    }
    return Status();
}

} // namespace

// An unreadable file gives a File error. Anything that does not parse to a JSON object, including
// a valid array, gives Invalid. Both checks run before the open dataset is checked.
Status LoadSampleDataset(const QString &sourcePath)
{
    QFile f(sourcePath);
    if (!f.open(QIODevice::ReadOnly))
        return Error(
            Error::Code::File, QStringLiteral("Unable to read %1: %2").arg(sourcePath, f.errorString()));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parseError);
    if (!doc.isObject())
        return Error(Error::Code::Invalid,
            QStringLiteral("The Sample dataset source %1 is damaged: %2")
                .arg(sourcePath, parseError.errorString()));
    DatasetModules &m = datasetModules();
    if (!m.songs)
        return Error(Error::Code::Engine, QStringLiteral("No dataset is open"));
    // All of it or nothing: a damaged source leaves the new dataset empty.
    engine::Database *db = m.songs->connection();
    // On failure the writes are rolled back and the result of ending bulk write is ignored, so the
    // load's own error is the one returned. On success, ending bulk write gives the result.
    KL_TRY(db->setBulkWrite(true));
    const Status s = loadAll(doc.object());
    if (!s.ok()) {
        db->rollback();
        (void)db->setBulkWrite(false);
        return s;
    }
    return db->setBulkWrite(false);
}
