// The synchronization's data operations against a private MariaDB server.
#include "core/shell/log.h"
#include "engine/database.h"
#include "sync/syncsession.h"

#include "support/datasetfixture.h"
#include "support/mariadbserver.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

// Base ids for rows made by station a, station b and the server in these cases. 3<<26 is 201326592
// and 4<<26 is 268435456, so kStation3 + 119, the highest id used from station a, stays below
// kStation4.
constexpr qint64 kStation3 = qint64(3) << 26;
constexpr qint64 kStation4 = qint64(4) << 26;
constexpr qint64 kServer = qint64(1) << 26;

// The program folder with a trailing slash, passed to every session.
QString programFolder() { return QCoreApplication::applicationDirPath() + QLatin1Char('/'); }

// The current UTC time as timestamp text, the default UPDATED stamp for put().
QString now() { return engine::timestampText(QDateTime::currentDateTimeUtc()); }

} // namespace

// Each case gets a new DatasetFixture from init, which cleanup drops. All cases share the one
// MariaDB server started in initTestCase, so server tables carry over between cases, and cases
// that need known server contents first run a full copy to it.
class TestSyncOperations : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DatasetFixture> m_fixture;
    MariaDbServer m_server;
    // Numbers the station folders; it is never reset, so folder names stay unique across all
    // cases.
    int m_datasets = 0;

    SyncSettings settingsFor(const QString &folder) const
    {
        SyncSettings s;
        // The port goes after a colon in the host setting.
        s.host = QStringLiteral("%1:%2").arg(m_server.host()).arg(m_server.port());
        s.userName = m_server.user();
        s.password = m_server.password();
        s.database = m_server.database();
        s.currentDataset = folder;
        return s;
    }

    // A new dataset with every table (and the shipped chords), opened by a
    // session that is connected to the server.
    std::unique_ptr<SyncSession> newStation()
    {
        // Creates a closed dataset and opens it. Failures to open or connect are only logged, so a
        // case meets them at its first operation.
        const QString folder = m_fixture->makeClosed(QStringLiteral("station%1").arg(++m_datasets), {});
        auto session = std::make_unique<SyncSession>(settingsFor(folder), programFolder());
        if (Status s = session->openLocal(); !s.ok())
            qWarning("%s", qPrintable(s.message()));
        if (Status s = session->connect(); !s.ok())
            qWarning("%s", qPrintable(s.message()));
        return session;
    }

    // Upserts one column of a row and stamps UPDATED: a COUNT on the key picks INSERT for an id
    // not yet present and UPDATE otherwise. Table, key and column names are pasted into the SQL,
    // while the id, value and stamp are bound. A failing QVERIFY here returns from put only; the
    // failure is still recorded.
    static void put(engine::Database &db, const QString &table, const QString &key, qint64 id,
        const QString &column, const QVariant &value, const QString &stamp = now())
    {
        auto found = db.query(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :Id").arg(table, key),
            { { QStringLiteral("Id"), id } });
        QVERIFY(found.ok());
        const QString sql = found->rows[0][0].toInt() == 0
            ? QStringLiteral("INSERT INTO %1 (%2, %3, UPDATED) VALUES (:Id, :Value, :Stamp)")
            : QStringLiteral("UPDATE %1 SET %3 = :Value, UPDATED = :Stamp WHERE %2 = :Id");
        QVERIFY2(db.exec(sql.arg(table, key, column),
                       { { QStringLiteral("Id"), id }, { QStringLiteral("Value"), value },
                           { QStringLiteral("Stamp"), stamp } })
                     .ok(),
            qPrintable(table));
    }

    // Deletes the row locally, then adds a KLJournal entry with the table, the id, the current
    // time and the same action code that removeOnServer uses.
    static void removeLocal(engine::Database &db, const QString &table, const QString &key, qint64 id)
    {
        QVERIFY(db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(table, key).arg(id)).ok());
        QVERIFY(
            db.exec(QStringLiteral("INSERT INTO KLJournal (TableName,TableID,TableAction,TableTime) VALUES "
                                   "(:Name, :Id, 2, :Time)"),
                  { { QStringLiteral("Name"), table }, { QStringLiteral("Id"), id },
                      { QStringLiteral("Time"), now() } })
                .ok());
    }

    // Does the same on the server in one exec call: deletes the row and adds a journal entry
    // stamped with the server's UTC time to the millisecond.
    void removeOnServer(const QString &table, const QString &key, qint64 id)
    {
        QVERIFY2(m_server.exec({ QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(table, key).arg(id),
                     QStringLiteral("INSERT INTO KLJournal (TABLENAME,TABLEID,TABLEACTION,TABLETIME) VALUES "
                                    "('%1', %2, 2, UTC_TIMESTAMP(3))")
                         .arg(table)
                         .arg(id) }),
            qPrintable(m_server.error()));
    }

    // Every column of every row of the nine tables, as text, per table.
    static QMap<QString, QStringList> localRows(engine::Database &db)
    {
        // Rows are sorted by key, and each becomes COLUMN=value fields joined by |, with NULL
        // shown as <null>. Column names are uppercased so that local and server spellings compare
        // equal. Any failed query gives an empty map.
        QMap<QString, QStringList> all;
        for (const SyncTable &t : SyncTables()) {
            auto r = db.query(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(t.name, t.key));
            if (!r.ok())
                return {};
            for (const QVariantList &row : r->rows) {
                QStringList fields;
                for (int i = 0; i < row.size(); ++i)
                    fields << r->columns[i].toUpper() + QLatin1Char('=')
                            + (row[i].isNull() ? QStringLiteral("<null>") : row[i].toString());
                all[t.name] << fields.join(QLatin1Char('|'));
            }
        }
        return all;
    }

    // The local table definition supplies the column list and order, so server rows come out in
    // the same layout as localRows. Timestamp and date columns are cast to text on the server so
    // they compare as text.
    static QMap<QString, QStringList> serverRows(SyncSession &session)
    {
        QMap<QString, QStringList> all;
        for (const SyncTable &t : SyncTables()) {
            auto def = session.local().tableDef(t.name);
            if (!def.ok())
                return {};
            QStringList select;
            for (const engine::ColumnDef &c : def->columns)
                select << ((c.type == engine::ColumnType::Timestamp || c.type == engine::ColumnType::Date)
                        ? QStringLiteral("CAST(`%1` AS CHAR)").arg(c.name)
                        : QStringLiteral("`%1`").arg(c.name));
            QSqlQuery q(session.server().database());
            if (!q.exec(
                    QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(select.join(','), t.name, t.key))) {
                qWarning("%s", qPrintable(q.lastError().text()));
                return {};
            }
            while (q.next()) {
                QStringList fields;
                for (int i = 0; i < def->columns.size(); ++i)
                    fields << def->columns[i].name.toUpper() + QLatin1Char('=')
                            + (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
                all[t.name] << fields.join(QLatin1Char('|'));
            }
        }
        return all;
    }

    // Counts KLSync history rows, or returns -1 when the query fails, which no expected count
    // matches.
    static int syncRows(engine::Database &db)
    {
        auto r = db.query(QStringLiteral("SELECT COUNT(*) FROM KLSync"));
        return r.ok() ? r->rows[0][0].toInt() : -1;
    }

    // Empty when the row is absent, which the cases read as deleted.
    static QString titleOf(engine::Database &db, qint64 id)
    {
        auto r = db.query(QStringLiteral("SELECT TITLE FROM KLSongs WHERE SONGID = %1").arg(id));
        return r.ok() && !r->isEmpty() ? r->rows[0][0].toString() : QString();
    }

    // True only when the run succeeded and no table failed along the way; a failed run's message
    // is logged.
    static bool ran(SyncSession &session, SyncCommand command, const SyncCallbacks &callbacks = {})
    {
        const Status s = session.run(command, callbacks);
        if (!s.ok())
            qWarning("%s", qPrintable(s.message()));
        return s.ok() && !session.tableFailed();
    }

    // A dataset filled with rows of several tables and kinds of values.
    void fill(engine::Database &db, qint64 base)
    {
        // Five songs, ids base to base+4, with accented and music-note text, CRLF line breaks,
        // alternating booleans, dates and counts, so a copy has to carry every kind of value.
        for (int i = 0; i < 5; ++i)
            QVERIFY(
                db.exec(QStringLiteral("INSERT INTO KLSongs (SONGID, TITLE, LYRICS, ACTIVE, INTRODUCED, "
                                       "TIMESUSED, UPDATED) VALUES (:Id, :Title, :Lyrics, :Active, :Date, "
                                       ":Used, :Stamp)"),
                      { { QStringLiteral("Id"), base + i },
                          { QStringLiteral("Title"), QStringLiteral("Song %1 é").arg(i) },
                          { QStringLiteral("Lyrics"), QStringLiteral("[C]Line one\r\nLine two ♪ %1").arg(i) },
                          { QStringLiteral("Active"), i % 2 == 0 },
                          { QStringLiteral("Date"), QDate(2024, 1, 1 + i) }, { QStringLiteral("Used"), i },
                          { QStringLiteral("Stamp"), now() } })
                    .ok());
        // One row each in three more tables, all under the id base.
        put(db, QStringLiteral("KLMember"), QStringLiteral("MEMBERID"), base, QStringLiteral("LNAME"),
            QStringLiteral("Miller"));
        put(db, QStringLiteral("KLTeam"), QStringLiteral("TEAMID"), base, QStringLiteral("TEAMNAME"),
            QStringLiteral("Morning"));
        put(db, QStringLiteral("KLSets"), QStringLiteral("SETID"), base, QStringLiteral("DESCR"),
            QStringLiteral("Easter"));
    }

private slots:
    void initTestCase()
    {
        // Looks for the server program only in /usr/sbin.
        if (QStandardPaths::findExecutable(QStringLiteral("mariadbd"), { QStringLiteral("/usr/sbin") })
                .isEmpty())
            QSKIP("MariaDB is not installed");
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        // KLUsers is created on the shared server for the user-rights cases; IF NOT EXISTS leaves
        // a table already there alone.
        QVERIFY2(m_server.exec(
                     { QStringLiteral("CREATE TABLE IF NOT EXISTS KLUsers (ID INT AUTO_INCREMENT PRIMARY "
                                      "KEY, USERNAME VARCHAR(50), PASSWORD VARCHAR(50), CANCOPY CHAR(1), "
                                      "CANSYNC CHAR(1))") }),
            qPrintable(m_server.error()));
    }

    void init() { m_fixture = std::make_unique<DatasetFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void fullCopiesCarryEveryColumn()
    {
        auto source = newStation();
        fill(source->local(), kStation3);
        // Taken before the copy, so the recorded sync time can be bounded from below; firstReport
        // bounds it from above.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        QDateTime firstReport;
        SyncCallbacks callbacks;
        // Keeps only the time of the first progress line.
        callbacks.progressLine = [&](const QString &) {
            if (!firstReport.isValid())
                firstReport = QDateTime::currentDateTimeUtc();
        };
        QVERIFY(ran(*source, SyncCommand::FullCopyToRemote, callbacks));
        // The report counts the five songs from fill.
        QVERIFY(source->lastLines().contains(QStringLiteral("  5 records added to remote table")));
        const auto expected = localRows(source->local());
        QCOMPARE(serverRows(*source), expected);
        // The history holds the moment the copy began.
        auto history = source->local().query(QStringLiteral("SELECT SYNCHOST, SYNCTIME FROM KLSync"));
        QVERIFY(history.ok());
        QCOMPARE(history->size(), 1);
        QCOMPARE(history->rows[0][0].toString(), source->hostKey());
        const QDateTime recorded = engine::parseTimestamp(history->rows[0][1].toString());
        QVERIFY(recorded >= before.addMSecs(-1) && recorded <= firstReport);

        // The target holds song 42, which the source lacks; the full copy to local replaces its
        // tables, so afterwards the two match.
        auto target = newStation();
        put(target->local(), QStringLiteral("KLSongs"), QStringLiteral("SONGID"), 42, QStringLiteral("TITLE"),
            QStringLiteral("Gone"));
        QVERIFY(ran(*target, SyncCommand::FullCopyToLocal));
        QCOMPARE(localRows(target->local()), expected);
        // The copy to local also writes exactly one history row on the target.
        QCOMPARE(syncRows(target->local()), 1);
    }

    void stationsAndServerConverge()
    {
        auto a = newStation();
        auto b = newStation();
        fill(a->local(), kStation3);
        // b starts as a copy of a, taken through the server.
        QVERIFY(ran(*a, SyncCommand::FullCopyToRemote));
        QVERIFY(ran(*b, SyncCommand::FullCopyToLocal));
        const QString songs = QStringLiteral("KLSongs"), songId = QStringLiteral("SONGID");

        // Round 1: each side inserts, edits and deletes.
        put(a->local(), songs, songId, kStation3 + 10, QStringLiteral("TITLE"), QStringLiteral("A new"));
        put(a->local(), songs, songId, kStation3 + 1, QStringLiteral("TITLE"), QStringLiteral("A edit"));
        removeLocal(a->local(), songs, songId, kStation3 + 2);
        put(b->local(), songs, songId, kStation4, QStringLiteral("TITLE"), QStringLiteral("B new"));
        put(b->local(), QStringLiteral("KLMember"), QStringLiteral("MEMBERID"), kStation4,
            QStringLiteral("LNAME"), QStringLiteral("B member"));
        removeLocal(b->local(), QStringLiteral("KLTeam"), QStringLiteral("TEAMID"), kStation3);
        // A song that only the server has, under the server's id range.
        QVERIFY(m_server.exec({ QStringLiteral(
            "INSERT INTO KLSongs (SONGID, TITLE, UPDATED) VALUES (%1, 'Online', UTC_TIMESTAMP(3))")
                                    .arg(kServer) }));
        removeOnServer(songs, songId, kStation3 + 3);
        // The order a, b, a lets a's second run pick up what b sent after a's first run.
        for (SyncSession *s : { a.get(), b.get(), a.get() })
            QVERIFY(ran(*s, SyncCommand::Synchronize));

        // Round 2: changes to rows that came from elsewhere.
        QTest::qWait(5);
        // b edits a song made by a and deletes the server's song; a edits the lyrics of b's song
        // and deletes b's member; the server edits one of a's songs.
        put(b->local(), songs, songId, kStation3 + 10, QStringLiteral("TITLE"),
            QStringLiteral("A new, B edit"));
        removeLocal(b->local(), songs, songId, kServer);
        put(a->local(), songs, songId, kStation4, QStringLiteral("LYRICS"),
            QStringLiteral("B's song\r\nwith A's words"));
        removeLocal(a->local(), QStringLiteral("KLMember"), QStringLiteral("MEMBERID"), kStation4);
        QVERIFY(m_server.exec({ QStringLiteral(
            "UPDATE KLSongs SET TITLE = 'Online edit', UPDATED = UTC_TIMESTAMP(3) WHERE SONGID = %1")
                                    .arg(kStation3 + 4) }));
        // The same pattern, now starting and ending with b.
        for (SyncSession *s : { b.get(), a.get(), b.get() })
            QVERIFY(ran(*s, SyncCommand::Synchronize));

        const auto rowsA = localRows(a->local());
        for (const SyncTable &t : SyncTables())
            QCOMPARE(localRows(b->local()).value(t.name), rowsA.value(t.name));
        QCOMPARE(serverRows(*a), rowsA);
        QCOMPARE(titleOf(a->local(), kStation3 + 1), QStringLiteral("A edit"));
        QCOMPARE(titleOf(a->local(), kStation3 + 10), QStringLiteral("A new, B edit"));
        QCOMPARE(titleOf(b->local(), kStation3 + 4), QStringLiteral("Online edit"));
        // Songs deleted by a, by the server and by b are gone on both stations.
        for (qint64 gone : { kStation3 + 2, kStation3 + 3, kServer })
            QVERIFY2(titleOf(b->local(), gone).isEmpty() && titleOf(a->local(), gone).isEmpty(),
                qPrintable(QString::number(gone)));
        // b deleted the only team, made by fill; of the two members, b's was deleted by a, leaving
        // a's original.
        QCOMPARE(rowsA.value(QStringLiteral("KLTeam")).size(), 0);
        QCOMPARE(rowsA.value(QStringLiteral("KLMember")).size(), 1);
    }

    void laterStampWins_data()
    {
        QTest::addColumn<QString>("localStamp");
        QTest::addColumn<QString>("serverStamp");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("counterLine");
        // The stamps differ by one millisecond, so the comparison must keep millisecond precision;
        // both lie after the full copy made at the start of the case.
        QTest::newRow("local later") << "2030-01-01 10:00:00.002"
                                     << "2030-01-01 10:00:00.001"
                                     << "local"
                                     << "  1 records changed on remote table";
        QTest::newRow("server later") << "2030-01-01 10:00:00.001"
                                      << "2030-01-01 10:00:00.002"
                                      << "server"
                                      << "  1 records changed on local table";
        // With equal stamps neither side wins, and each keeps its own title.
        QTest::newRow("equal to the millisecond") << "2030-01-01 10:00:00.001"
                                                  << "2030-01-01 10:00:00.001"
                                                  << ""
                                                  << "  0 records changed on local table";
    }
    void laterStampWins()
    {
        QFETCH(QString, localStamp);
        QFETCH(QString, serverStamp);
        QFETCH(QString, title);
        QFETCH(QString, counterLine);
        auto a = newStation();
        // A full copy first gives the server a known state.
        QVERIFY(ran(*a, SyncCommand::FullCopyToRemote));
        put(a->local(), QStringLiteral("KLSongs"), QStringLiteral("SONGID"), kStation3,
            QStringLiteral("TITLE"), QStringLiteral("local"), localStamp);
        // The server gets its own row with the same id and a different title and stamp.
        QVERIFY(m_server.exec(
            { QStringLiteral("INSERT INTO KLSongs (SONGID, TITLE, UPDATED) VALUES (%1, 'server', '%2')")
                    .arg(kStation3)
                    .arg(serverStamp) }));
        QVERIFY(ran(*a, SyncCommand::Synchronize));
        // The counter line shows which way the row moved, and the joined lines are printed if it
        // is absent.
        QVERIFY2(a->lastLines().contains(counterLine), qPrintable(a->lastLines().join('\n')));
        if (title.isEmpty()) {
            // Nothing moves: both keep their own text.
            QCOMPARE(titleOf(a->local(), kStation3), QStringLiteral("local"));
            QVERIFY(!a->lastLines().contains(QStringLiteral("  1 records changed on remote table")));
            return;
        }
        QCOMPARE(titleOf(a->local(), kStation3), title);
        // Once a winner is picked, server and station hold the same songs.
        QCOMPARE(serverRows(*a).value(QStringLiteral("KLSongs")),
            localRows(a->local()).value(QStringLiteral("KLSongs")));
    }

    void deleteOfARowTheServerNeverHad()
    {
        auto a = newStation();
        QVERIFY(ran(*a, SyncCommand::FullCopyToRemote));
        put(a->local(), QStringLiteral("KLSongs"), QStringLiteral("SONGID"), kStation3 + 7,
            QStringLiteral("TITLE"), QStringLiteral("short-lived"));
        // The song is made and deleted between runs, so the journal holds a deletion of a row the
        // server never received. The run still succeeds, reports one failed remote delete and
        // prints a deleted count of 1.
        removeLocal(a->local(), QStringLiteral("KLSongs"), QStringLiteral("SONGID"), kStation3 + 7);
        QVERIFY(ran(*a, SyncCommand::Synchronize));
        QCOMPARE(a->lastLines().count(QStringLiteral(" ** Delete from remote table failed")), 1);
        QVERIFY(a->lastLines().contains(QStringLiteral("  1 records deleted from remote table")));
    }

    void historyIsPerHostAndDatabase()
    {
        auto a = newStation();
        QVERIFY(ran(*a, SyncCommand::FullCopyToRemote));
        // Two synchronizers on the same databases: one uses the session's host key, the other a
        // key built from the same host with "other" as its second part.
        Synchronizer same(a->local(), a->server().database(), a->hostKey());
        Synchronizer other(
            a->local(), a->server().database(), SyncHostKey(a->settings().host, QStringLiteral("other")));
        // Only the key used by the full copy has a history time later than zeroTime.
        QVERIFY(same.lastSyncTime().value() > Synchronizer::zeroTime());
        QCOMPARE(other.lastSyncTime().value(), Synchronizer::zeroTime());
    }

    // A table that fails records nothing, so the next run takes its changes.
    void failedTableIsRetried()
    {
        auto a = newStation();
        QVERIFY(ran(*a, SyncCommand::FullCopyToRemote));
        put(a->local(), QStringLiteral("KLTeam"), QStringLiteral("TEAMID"), kStation3,
            QStringLiteral("TEAMNAME"), QStringLiteral("Evening"));
        // Renaming the server table makes the synchronization of KLTeam fail.
        QVERIFY(m_server.exec({ QStringLiteral("RENAME TABLE KLTeam TO KLTeamAside") }));
        QVERIFY(!ran(*a, SyncCommand::Synchronize));
        QVERIFY(a->lastLines().filter(QStringLiteral("  ** Unable to synchronize KLTeam: ")).size() == 1);
        // The failed run adds no history row, so the count stays at the one from the full copy.
        QCOMPARE(syncRows(a->local()), 1);
        QVERIFY(m_server.exec({ QStringLiteral("RENAME TABLE KLTeamAside TO KLTeam") }));
        QVERIFY(ran(*a, SyncCommand::Synchronize));
        QCOMPARE(serverRows(*a).value(QStringLiteral("KLTeam")),
            localRows(a->local()).value(QStringLiteral("KLTeam")));
        // The successful retry carries the team change and adds the second history row.
        QCOMPARE(syncRows(a->local()), 2);
    }

    void serverKilledDuringSynchronize()
    {
        auto a = newStation();
        fill(a->local(), kStation3);
        QVERIFY(ran(*a, SyncCommand::FullCopyToRemote));
        // Twenty new songs, a local deletion and a server edit give work in both directions.
        for (int i = 0; i < 20; ++i)
            put(a->local(), QStringLiteral("KLSongs"), QStringLiteral("SONGID"), kStation3 + 100 + i,
                QStringLiteral("TITLE"), QStringLiteral("late %1").arg(i));
        removeLocal(a->local(), QStringLiteral("KLSongs"), QStringLiteral("SONGID"), kStation3);
        QVERIFY(m_server.exec({ QStringLiteral(
            "UPDATE KLSongs SET TITLE = 'online', UPDATED = UTC_TIMESTAMP(3) WHERE SONGID = %1")
                                    .arg(kStation3 + 1) }));
        SyncCallbacks callbacks;
        callbacks.progressLine = [this](const QString &line) {
            // The server is killed when progress reaches KLSngCrd, partway through the run.
            if (line == QLatin1String("Synchronizing KLSngCrd..."))
                m_server.kill();
        };
        QVERIFY(!ran(*a, SyncCommand::Synchronize, callbacks));
        // A run cut short records no history, so the run after the restart takes every change
        // again.
        QCOMPARE(syncRows(a->local()), 1);
        QVERIFY2(m_server.restart(), qPrintable(m_server.error()));
        // The session reconnects to the restarted server before the retry.
        QVERIFY(a->connect().ok());
        QVERIFY(ran(*a, SyncCommand::Synchronize));
        QCOMPARE(serverRows(*a), localRows(a->local()));
        // The server's edit arrived, and the local deletion holds.
        QCOMPARE(titleOf(a->local(), kStation3 + 1), QStringLiteral("online"));
        QVERIFY(titleOf(a->local(), kStation3).isEmpty());
    }

    void serverKilledDuringFullCopies()
    {
        auto a = newStation();
        fill(a->local(), kStation3);
        QVERIFY(ran(*a, SyncCommand::FullCopyToRemote));
        auto b = newStation();
        // b has a team of its own that the failed copy must not wipe out.
        put(b->local(), QStringLiteral("KLTeam"), QStringLiteral("TEAMID"), 5, QStringLiteral("TEAMNAME"),
            QStringLiteral("kept"));
        const QStringList teamsBefore = localRows(b->local()).value(QStringLiteral("KLTeam"));
        SyncCallbacks callbacks;
        callbacks.progressLine = [this](const QString &line) {
            // The server is killed when the copy of KLTeam begins.
            if (line == QLatin1String("Copying KLTeam..."))
                m_server.kill();
        };
        QVERIFY(!b->run(SyncCommand::FullCopyToLocal, callbacks).ok());
        // The local KLTeam is unchanged after the failed copy, and no history row was written.
        QCOMPARE(localRows(b->local()).value(QStringLiteral("KLTeam")), teamsBefore);
        QCOMPARE(syncRows(b->local()), 0);
        QVERIFY2(m_server.restart(), qPrintable(m_server.error()));
        QVERIFY(b->connect().ok());
        QVERIFY(ran(*b, SyncCommand::FullCopyToLocal));
        QCOMPARE(localRows(b->local()), localRows(a->local()));

        // a lost its connection when the server was killed, so it reconnects; the same callback
        // kills the server again during a's copy to the server.
        QVERIFY(a->connect().ok());
        QVERIFY(!a->run(SyncCommand::FullCopyToRemote, callbacks).ok());
        // a still has only the history row from its first full copy.
        QCOMPARE(syncRows(a->local()), 1);
        QVERIFY2(m_server.restart(), qPrintable(m_server.error()));
        QVERIFY(a->connect().ok());
        QVERIFY(ran(*a, SyncCommand::FullCopyToRemote));
        QCOMPARE(serverRows(*a), localRows(a->local()));
    }

    void userRights_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("canCopy");
        QTest::addColumn<bool>("canSync");
        QTest::newRow("sync only") << "syncer" << false << true;
        QTest::newRow("copy only") << "copier" << true << false;
        // twin has both rights but appears in two identical rows, and the table expects it to be
        // refused both.
        QTest::newRow("two rows alike") << "twin" << false << false;
        QTest::newRow("unknown") << "nobody" << false << false;
    }
    void userRights()
    {
        QFETCH(QString, user);
        QFETCH(bool, canCopy);
        QFETCH(bool, canSync);
        // KLUsers is rewritten for each row, with each right flagged Y or N.
        QVERIFY(m_server.exec({ QStringLiteral("DELETE FROM KLUsers"),
            QStringLiteral(
                "INSERT INTO KLUsers (USERNAME, PASSWORD, CANCOPY, CANSYNC) VALUES ('syncer', 'pw', 'N', "
                "'Y'), ('copier', 'pw', 'Y', 'N'), ('twin', 'pw', 'Y', 'Y'), ('twin', 'pw', 'Y', 'Y')") }));
        auto a = newStation();
        QVERIFY(ran(*a, SyncCommand::FullCopyToRemote));
        // Each right is checked on its own, with the correct password.
        QCOMPARE(a->server().validateUser(user, QStringLiteral("pw"), SyncRight::Copy).value(), canCopy);
        QCOMPARE(
            a->server().validateUser(user, QStringLiteral("pw"), SyncRight::Synchronize).value(), canSync);
        // A wrong password is refused for every user.
        QVERIFY(!a->server().validateUser(user, QStringLiteral("wrong"), SyncRight::Synchronize).value());

        // klcli asks the same with the application login.
        const QString secrets = m_fixture->home().newFolder(QStringLiteral("secrets"));
        // The database and application passwords go into separate files, which the command line
        // reads with --password-file and --app-password-file.
        for (const auto &[name, text] :
            { std::pair { "db", m_server.password() }, std::pair { "app", QStringLiteral("pw") } }) {
            QFile f(secrets + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text.toUtf8());
        }
        const QStringList common { QStringLiteral("sync"), QStringLiteral("--dataset"),
            a->settings().currentDataset, QStringLiteral("--host"), m_server.host(), QStringLiteral("--port"),
            QString::number(m_server.port()), QStringLiteral("--user"), m_server.user(),
            QStringLiteral("--password-file"), secrets + QStringLiteral("/db"), QStringLiteral("--database"),
            m_server.database(), QStringLiteral("--app-user"), user, QStringLiteral("--app-password-file"),
            secrets + QStringLiteral("/app") };
        if (canCopy) {
            // Without --yes the confirmation is answered "No".
            const CliRun copy = runCli(common + QStringList { QStringLiteral("full-to-remote") });
            QVERIFY(copy.exitCode != 0);
            QVERIFY(copy.err.startsWith(
                QStringLiteral("This will completely destroy the current data on the MySQL server.")));
        }
        const CliRun sync = runCli(common + QStringList { QStringLiteral("synchronize") });
        // The synchronize command exits with 0 exactly when the user has the sync right; on
        // success its output shows that KLChords was handled.
        QCOMPARE(sync.exitCode == 0, canSync);
        if (canSync)
            QVERIFY(sync.out.contains(QStringLiteral("Synchronizing KLChords...")));
        else
            QVERIFY(sync.err.contains(QStringLiteral("Incorrect Username or Password")));
    }

    void cliFailsWithoutServer()
    {
        const QString folder = m_fixture->makeClosed(QStringLiteral("alone"), {});
        // An empty password file is enough for the command to try connecting.
        QFile f(m_fixture->home().path() + QStringLiteral("/pw"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Nothing listens on port 1 of the loopback address, so the connection fails.
        const CliRun run = runCli({ QStringLiteral("sync"), QStringLiteral("--dataset"), folder,
            QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
            QStringLiteral("1"), QStringLiteral("--user"), QStringLiteral("x"),
            QStringLiteral("--password-file"), f.fileName(), QStringLiteral("--database"),
            QStringLiteral("d"), QStringLiteral("full-to-local"), QStringLiteral("--yes") });
        QVERIFY(run.exitCode != 0);
        // The error begins with a fixed line, then a newline and the details.
        QVERIFY2(run.err.startsWith(QStringLiteral("Unable to connect to MySQL database: \n")),
            qPrintable(run.err));
    }

    void passwordsNeverReachTheLog()
    {
        QStringList logged;
        // Collects every log line until the observer is cleared.
        SetLogObserver([&logged](const QString &line) { logged << line; });
        SyncSettings wrong = settingsFor(QString());
        wrong.password = QStringLiteral("wrong secret");
        SyncSession refused(wrong, programFolder());
        const Status s = refused.connect();
        QVERIFY(!s.ok());
        // The message for the refused connection leaves the password out.
        QVERIFY(!s.message().contains(wrong.password));
        // Without KLUsers and without its script the failure is logged.
        QVERIFY(m_server.exec({ QStringLiteral("RENAME TABLE KLUsers TO KLUsersAside") }));
        // With KLUsers renamed away and a program folder that has no creation script, connecting
        // still succeeds, but the failure to create KLUsers is logged once.
        SyncSession noScript(
            settingsFor(QString()), m_fixture->home().newFolder(QStringLiteral("noscripts")));
        QVERIFY(noScript.connect().ok());
        QVERIFY(m_server.exec({ QStringLiteral("RENAME TABLE KLUsersAside TO KLUsers") }));
        SetLogObserver({});
        QCOMPARE(logged.filter(QStringLiteral("Error creating KLUsers: ")).size(), 1);
        // No logged line contains either the wrong password or the server's real one.
        for (const QString &line : std::as_const(logged))
            QVERIFY2(!line.contains(wrong.password) && !line.contains(m_server.password()), qPrintable(line));
    }

    void tlsWhenTheServerOffersIt()
    {
        MariaDbServer tls;
        // start(true) brings up a second server that offers TLS, separate from the shared one.
        QVERIFY2(tls.start(true), qPrintable(tls.error()));
        SyncSettings s;
        s.host = QStringLiteral("127.0.0.1:%1").arg(tls.port());
        s.userName = tls.user();
        s.password = tls.password();
        s.database = tls.database();
        SyncServer server;
        // A certificate nobody vouches for is refused.
        QVERIFY(!server.connect(s).ok());
        // Trusting the server's own certificate file lets the connection through, and it then uses
        // TLS.
        s.trustedCertificates = tls.certificateFile();
        QVERIFY(server.connect(s).ok());
        QVERIFY(server.usesTls());
        // The plain test server offers none: the connection stays plain.
        SyncServer plain;
        QVERIFY(plain.connect(settingsFor(QString())).ok());
        QVERIFY(!plain.usesTls());
    }
};

// Runs the cases without a GUI application object.
QTEST_GUILESS_MAIN(TestSyncOperations)
#include "tst_syncoperations.moc"
