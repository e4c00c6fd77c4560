// The synchronization against a private MariaDB server on 127.0.0.1: both
// full copies of a 20,000-song dataset and a Synchronize of 10,000 changed
// rows each way, in rows per second, beside the server's own multi-row
// insert rate for the same rows (its command-line client reading the
// statements from a file), measured in the same run.
#include "bench.h"
#include "benchdataset.h"

#include "engine/database.h"
#include "sync/syncsession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Songs in the dataset.
constexpr int kSongs = 20000;
// Rows changed on each side before the Synchronize.
constexpr int kChanged = 10000;

// Repeats one chord-marked line until the text reaches at least 1,000 characters.
QString lyrics(int i)
{
    QString text;
    while (text.size() < 1000)
        text += QStringLiteral("[G]Sing to the [C]Lord a new song %1, [D]all the earth\r\n").arg(i);
    return text;
}

// A port nothing listens on at 127.0.0.1.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    // sin_port stays 0 from the zero initialisation, so bind lets the kernel pick a free port,
    // which getsockname then reads back.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    // 0 when bind or getsockname fails.
    return port;
}

// A private server for the run.
class BenchServer
{
public:
    // Stops the server if it is still running, waiting up to 30 seconds, before m_dir removes the
    // server's files.
    ~BenchServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(30000);
        }
    }

    // Picks a port, creates the data folder with mariadb-install-db, starts the server, then polls
    // until it accepts the setup statements.
    bool start()
    {
        m_port = freePort();
        const QString data = m_dir.filePath(QStringLiteral("data"));
        QStringList install { QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
            QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db") };
        QStringList args { QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
            QStringLiteral("--socket=") + socket(), QStringLiteral("--port=%1").arg(m_port),
            QStringLiteral("--bind-address=127.0.0.1"),
            QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("pid")),
            QStringLiteral("--log-error=") + m_dir.filePath(QStringLiteral("err.log")),
            QStringLiteral("--skip-name-resolve"), QStringLiteral("--skip-log-bin"),
            QStringLiteral("--skip-ssl") };
        // As root both tools get --user=root; inserting it at index 1 keeps --no-defaults first,
        // where MariaDB requires it.
        if (::geteuid() == 0) {
            install.insert(1, QStringLiteral("--user=root"));
            args.insert(1, QStringLiteral("--user=root"));
        }
        QProcess p;
        p.start(QStringLiteral("mariadb-install-db"), install);
        // Allows two minutes for the install, and any nonzero exit code fails.
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return false;
        m_process.start(QStringLiteral("/usr/sbin/mariadbd"), args);
        if (!m_process.waitForStarted(10000))
            return false;
        // Polls every 100 ms for up to a minute; the first client call that succeeds both shows
        // the server is up and creates the database and the bench account, and IF NOT EXISTS makes
        // a repeat harmless.
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            if (client({ QStringLiteral("-e"),
                    QStringLiteral("CREATE DATABASE IF NOT EXISTS cantora; CREATE USER IF NOT EXISTS "
                                   "'bench'@'127.0.0.1' IDENTIFIED BY 'bench'; GRANT ALL ON cantora.* TO "
                                   "'bench'@'127.0.0.1';") }))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // Runs the server's own client as its administrator.
    bool client(const QStringList &args, const QString &inputFile = QString())
    {
        QProcess p;
        // With an input file the client reads its statements from that file.
        if (!inputFile.isEmpty())
            p.setStandardInputFile(inputFile);
        p.start(QStringLiteral("mariadb"),
            QStringList { QStringLiteral("--no-defaults"), QStringLiteral("-uroot"),
                QStringLiteral("--socket=") + socket() }
                + args);
        // Waits up to ten minutes; success needs a normal exit with code 0.
        return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    int port() const { return m_port; }
    QString socket() const { return m_dir.filePath(QStringLiteral("sock")); }
    // Paths inside the server's temporary folder, such as raw.sql.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

QString sqlText(const QString &s)
{
    QString t = s;
    // Backslashes are doubled first so the backslashes added before quotes are not doubled again:
    // it's becomes 'it\'s'.
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    // CR and LF become \r and \n, so the lyrics add no real line breaks to the statements.
    t.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

void syncBench()
{
    // Only /usr/sbin is searched, the same place BenchServer::start runs the server from.
    if (QStandardPaths::findExecutable(QStringLiteral("mariadbd"), { QStringLiteral("/usr/sbin") })
            .isEmpty()) {
        std::printf("  MariaDB is not installed\n");
        return;
    }
    BenchServer server;
    if (!server.start()) {
        std::printf("  the MariaDB server did not start\n");
        return;
    }
    BenchDataset dataset;
    if (!dataset.isOpen())
        return;
    // The copy is taken before the songs are added, so the copy folder lacks them until the full
    // copy to local fills it from the server.
    const QString copyFolder = dataset.folder() + QStringLiteral("/copy");
    QDir().mkpath(copyFolder);
    for (const QString &f :
        QDir(dataset.database().folder()).entryList({ QStringLiteral("*.dat") }, QDir::Files))
        QFile::copy(dataset.database().folder() + QLatin1Char('/') + f, copyFolder + QLatin1Char('/') + f);

    // The songs, and the same rows as the server's own multi-row inserts.
    const QString stamp = engine::timestampText(QDateTime::currentDateTimeUtc().addSecs(-3600));
    QFile raw(server.path(QStringLiteral("raw.sql")));
    (void)raw.open(QIODevice::WriteOnly);
    // RawSongs takes the same eight values per row, and the whole load runs in one transaction up
    // to the COMMIT written below.
    raw.write(
        "USE cantora;\nCREATE TABLE RawSongs (SONGID INT NOT NULL, TITLE VARCHAR(50), AUTHOR VARCHAR(50), "
        "ACTIVE BOOLEAN, INTRODUCED DATE, TIMESUSED INT, UPDATED DATETIME(3), LYRICS LONGTEXT, "
        "PRIMARY KEY (SONGID), KEY UPDATED (UPDATED)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\nBEGIN;\n");
    {
        // One local transaction around all 20,000 inserts, committed after the loop.
        engine::Transaction tx(dataset.database());
        QStringList values;
        for (int i = 1; i <= kSongs; ++i) {
            const QString title = QStringLiteral("Song %1 of praise").arg(i);
            const QString author = QStringLiteral("Author %1").arg(i % 97);
            // Introduction dates cycle through 1,000 consecutive days.
            const QDate introduced = QDate(2020, 1, 1).addDays(i % 1000);
            (void)dataset.database().exec(
                QStringLiteral(
                    "INSERT INTO KLSongs (SONGID, TITLE, AUTHOR, ACTIVE, INTRODUCED, TIMESUSED, UPDATED, "
                    "LYRICS) VALUES (:Id, :Title, :Author, :Active, :Date, :Used, :Stamp, :Lyrics)"),
                { { QStringLiteral("Id"), i }, { QStringLiteral("Title"), title },
                    { QStringLiteral("Author"), author }, { QStringLiteral("Active"), i % 3 != 0 },
                    { QStringLiteral("Date"), introduced }, { QStringLiteral("Used"), i % 50 },
                    { QStringLiteral("Stamp"), stamp }, { QStringLiteral("Lyrics"), lyrics(i) } });
            // Same values as the local row: booleans as 1 and 0, the date in ISO form, and the
            // timestamp text quoted as is.
            values << QStringLiteral("(%1,%2,%3,%4,'%5',%6,'%7',%8)")
                          .arg(i)
                          .arg(sqlText(title), sqlText(author))
                          .arg(i % 3 != 0 ? 1 : 0)
                          .arg(introduced.toString(Qt::ISODate))
                          .arg(i % 50)
                          .arg(stamp, sqlText(lyrics(i)));
            // Every 500 rows make one INSERT, with the last batch flushed at i == kSongs; 20,000
            // rows give 40 statements.
            if (values.size() == 500 || i == kSongs) {
                raw.write((QStringLiteral("INSERT INTO RawSongs VALUES ") + values.join(QLatin1Char(','))
                    + QStringLiteral(";\n"))
                              .toUtf8());
                values.clear();
            }
        }
        (void)tx.commit();
    }
    raw.write("COMMIT;\n");
    raw.close();
    // The time includes starting the client and reading the file, as well as the server's work.
    Stopwatch sw;
    const bool rawOk = server.client({}, raw.fileName());
    const double rawMs = sw.ms();
    if (!rawOk)
        std::printf("  the server's own insert failed\n");
    // Rows per second; every other rate is set against this one.
    const double rawRate = kSongs / (rawMs / 1000.0);
    benchFigure("server's own multi-row insert (mariadb client), rows/s", rawRate, "rows/s");

    SyncSettings settings;
    settings.host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    settings.userName = QStringLiteral("bench");
    settings.password = QStringLiteral("bench");
    settings.database = QStringLiteral("cantora");
    settings.currentDataset = dataset.database().folder();
    // The folder of the bench executable, with a trailing slash.
    const QString program = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    // a works on the filled dataset and b on the copy, both against the same server database.
    SyncSession a(settings, program);
    settings.currentDataset = copyFolder;
    SyncSession b(settings, program);
    // Opening and connecting go in order and stop at the first failure.
    if (!a.openLocal().ok() || !b.openLocal().ok() || !a.connect().ok() || !b.connect().ok()) {
        std::printf("  the sessions did not open\n");
        return;
    }
    // Sums COUNT(*) over every synchronized table, skipping any whose query fails, so the rates
    // count the chord rows along with the songs.
    auto total = [](engine::Database &db) {
        qint64 n = 0;
        for (const SyncTable &t : SyncTables())
            if (auto r = db.query(QStringLiteral("SELECT COUNT(*) FROM ") + t.name); r.ok())
                n += r->rows[0][0].toLongLong();
        return n;
    };
    // Counted before the copy, from the side that sends the rows.
    const qint64 rows = total(a.local());

    sw.restart();
    Status st = a.run(SyncCommand::FullCopyToRemote, {});
    const double toRemoteMs = sw.ms();
    if (!st.ok())
        std::printf("  full copy to the server failed: %s\n", qPrintable(st.message()));
    const double toRemote = rows / (toRemoteMs / 1000.0);
    benchFigure("Full Copy Local To Remote (20,000 songs + chords), rows/s", toRemote, "rows/s");
    benchFigure("  as a share of the server's own insert rate", toRemote / rawRate, "x");

    sw.restart();
    st = b.run(SyncCommand::FullCopyToLocal, {});
    const double toLocalMs = sw.ms();
    if (!st.ok())
        std::printf("  full copy from the server failed: %s\n", qPrintable(st.message()));
    // Counted on b after the copy, from the side that received the rows.
    const double toLocal = total(b.local()) / (toLocalMs / 1000.0);
    benchFigure("Full Copy Remote to Local, rows/s", toLocal, "rows/s");
    benchFigure("  as a share of the server's own insert rate", toLocal / rawRate, "x");

    // 10,000 rows changed on each side since the last operation.
    QThread::msleep(20);
    // The songs were stamped an hour back, so this stamp marks the changed rows as newer.
    const QString later = engine::timestampText(QDateTime::currentDateTimeUtc());
    (void)a.local().exec(
        QStringLiteral("UPDATE KLSongs SET TITLE = TITLE || ' (desktop)', UPDATED = :Stamp WHERE "
                       "SONGID <= %1")
            .arg(kChanged),
        { { QStringLiteral("Stamp"), later } });
    // The server side changes SONGID 10,001 to 20,000, none of the desktop's 1 to 10,000;
    // LEFT(TITLE, 40) plus the 9 added characters stays within VARCHAR(50).
    server.client({ QStringLiteral("cantora"), QStringLiteral("-e"),
        QStringLiteral(
            "UPDATE KLSongs SET TITLE = CONCAT(LEFT(TITLE, 40), ' (online)'), UPDATED = UTC_TIMESTAMP(3) "
            "WHERE SONGID > %1")
            .arg(kSongs - kChanged) });
    sw.restart();
    st = a.run(SyncCommand::Synchronize, {});
    const double syncMs = sw.ms();
    // Either a failed status or a failed table is reported, with the session's last lines.
    if (!st.ok() || a.tableFailed())
        std::printf("  the synchronization failed: %s\n", qPrintable(a.lastLines().join(QLatin1Char(' '))));
    // Counts both directions: 20,000 rows in 4,000 ms gives 5,000 rows/s.
    benchFigure(
        "Synchronize, 10,000 changed rows each way, rows/s", 2 * kChanged / (syncMs / 1000.0), "rows/s");
    benchFigure("  its time", syncMs, "ms");
}

} // namespace

KL_BENCH("sync", syncBench);
