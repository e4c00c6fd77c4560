/*
 * Tests the version check against a loopback HTTP server that runs on its own thread. Each test
 * sets the canned reply for the version-file path and calls CheckForNewVersion, or the
 * command-line tool through runCli, with the server's base URL. It then checks the outcome state
 * and versions, the log lines captured by the log observer, and whether the stored last-check time
 * moved. initTestCase must run first: it points TMPDIR and the program's temp folder at a fresh
 * test home, installs the observer and starts the server. Replies stay in the server's map from
 * one test to the next, so each test sets every reply it relies on.
 */
#include "core/shell/appglobals.h"
#include "core/shell/helpers.h"
#include "core/shell/log.h"
#include "core/shell/versioncheck.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A tiny HTTP server on 127.0.0.1 with fixed answers per path. It runs on a
// thread of its own because the version check blocks the calling thread
// while it waits for the answer. Plain sockets: the tests link no Qt Network.
class TestHttpServer
{
public:
    // One canned answer. The headers bytes go verbatim between the fixed headers and the blank
    // line, so a 302 redirect is built by passing a "Location: ...\r\n" line here.
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray headers; // extra header lines, each ending in "\r\n"
    };

    // Binding to port 0 on loopback lets the kernel choose a free port, which getsockname then
    // reads back. On any failure the constructor returns before starting the thread and leaves
    // m_port at 0, which initTestCase checks.
    TestHttpServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    // The run loop polls with a 20 ms timeout, so it sees m_stop within about that time even when
    // no client connects. The listener is closed only after the join, so the thread never polls a
    // closed descriptor.
    ~TestHttpServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    quint16 port() const { return m_port; }
    // The base URL ends in a slash, and VersionFileUrl appends "versions/KLVer.txt" to it, so
    // checks request exactly kVersionPath.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

    // Replies are keyed by the exact request path. The map is guarded by the mutex because the
    // server thread reads it while serving.
    void setReply(const QByteArray &path, const Reply &reply)
    {
        std::lock_guard lock(m_mutex);
        m_replies[path] = reply;
    }
    // Returns a copy of the requested paths in arrival order, so a test can compare the count
    // before and after a call.
    QList<QByteArray> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    // Serves one connection at a time and closes it after a single reply, so each check gets its
    // own connection.
    void run()
    {
        while (!m_stop) {
            pollfd waiting { m_listener, POLLIN, 0 };
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            serve(client);
            ::close(client);
        }
    }

    // Reads only up to the blank line that ends the headers, so a request body is never consumed.
    // If the client stays silent for 2 s or closes early, no answer is sent.
    void serve(int client)
    {
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n")) {
            pollfd readable { client, POLLIN, 0 };
            if (::poll(&readable, 1, 2000) <= 0)
                return;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, n);
        }
        // The path is the second space-separated word of the request line, e.g. "GET
        // /versions/KLVer.txt HTTP/1.1" gives "/versions/KLVer.txt".
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        const QByteArray path = words.size() > 1 ? words.at(1) : QByteArray();
        // This 404 "not here" reply is the fallback that value() returns for any path without a
        // reply set.
        Reply reply { 404, "not here", {} };
        {
            std::lock_guard lock(m_mutex);
            // Every request is recorded, including ones answered with 404, so the request count
            // shows whether a check reached the network at all.
            m_requests.append(path);
            reply = m_replies.value(path, reply);
        }
        // Content-Length together with Connection: close tells the client where the body ends
        // without any chunked encoding.
        const QByteArray answer = "HTTP/1.1 " + QByteArray::number(reply.status)
            + " Test\r\nContent-Length: " + QByteArray::number(reply.body.size())
            + "\r\nConnection: close\r\n" + reply.headers + "\r\n" + reply.body;
        // send may write only part of the buffer, so the loop continues from the offset.
        // MSG_NOSIGNAL turns a client that hung up into an error return instead of a SIGPIPE that
        // would end the test process.
        for (qsizetype sent = 0; sent < answer.size();) {
            const ssize_t n
                = ::send(client, answer.constData() + sent, size_t(answer.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
    }

    int m_listener = -1;
    quint16 m_port = 0;
    // Atomic because the test thread sets it while the server thread reads it.
    std::atomic<bool> m_stop { false };
    // Guards m_replies and m_requests, which both threads touch.
    std::mutex m_mutex;
    QMap<QByteArray, Reply> m_replies;
    QList<QByteArray> m_requests;
    std::thread m_thread;
};

// A port nothing listens on: bound to learn a free number, then let go.
quint16 closedPort()
{
    // The probe socket is bound to port 0 only to learn a number. Once it is closed nothing
    // listens there, so a connection attempt is refused.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// The same path that VersionFileUrl builds from a base URL, as the addresses test checks.
const QByteArray kVersionPath = "/versions/KLVer.txt";

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing file reads as "<missing>" rather than empty, so a deleted file cannot pass a
    // content comparison by accident.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Needed so State can serve as a QTest data column and a QFETCH target.
Q_DECLARE_METATYPE(VersionCheckOutcome::State)

class TestVersionCheck : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<TestHttpServer> m_server;
    QString m_temp;
    // Filled by the log observer and cleared in init, so index 0 is the first line logged during
    // the current test.
    QStringList m_log;

    void serve(const QByteArray &body, int status = 200)
    {
        // Sets the reply only for the version-file path. Other paths keep whatever reply they
        // already had, or the 404 fallback.
        m_server->setReply(kVersionPath, { status, body, {} });
    }

private slots:
    void initTestCase()
    {
        // TMPDIR is set before any child process starts, so the command-line tool inherits the
        // test folder.
        m_home = std::make_unique<TestHome>();
        m_temp = m_home->newFolder(QStringLiteral("tmp"));
        // klcli inherits it and writes its copy of the version file there.
        qputenv("TMPDIR", QFile::encodeName(m_temp));
        InitProgramValues(QCoreApplication::applicationDirPath());
        appGlobals().tempFolder = WithTrailingDelimiter(m_temp);
        // The observer must be installed before the first check so that the "Checking for new
        // version" line is captured.
        SetLogObserver([this](const QString &line) { m_log.append(line); });
        m_server = std::make_unique<TestHttpServer>();
        QVERIFY(m_server->port() != 0);
    }

    void cleanupTestCase()
    {
        // The observer lambda captures this, so it is removed first, before the server and the
        // home folder are torn down.
        SetLogObserver({});
        m_server.reset();
        m_home.reset();
    }

    void init() { m_log.clear(); }

    void compareVersions_data()
    {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::newRow("numbers, not text") << "4.6.10.0"
                                           << "4.6.2.1" << true;
        QTest::newRow("older minor") << "4.5.9.9"
                                     << "4.6.2.1" << false;
        QTest::newRow("equal") << "4.6.2.1"
                               << "4.6.2.1" << false;
        QTest::newRow("build only") << "4.6.2.2"
                                    << "4.6.2.1" << true;
        QTest::newRow("two-digit major") << "10.0.0.0"
                                         << "9.9.9.9" << true;
        // Here 7 > 6 settles the result, so the later components 0 against 200 are never weighed.
        QTest::newRow("first difference decides") << "4.7.0.0"
                                                  << "4.6.200.200" << true;
    }
    void compareVersions()
    {
        QFETCH(QString, latest);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(IsNewerVersion(latest, current), newer);
    }

    void addresses()
    {
        // The shipped defaults.ini beside the executables.
        QCOMPARE(DefaultVersionBaseUrl(), QStringLiteral("https://www.cantora.example/"));
        QCOMPARE(DownloadPageUrl(), QStringLiteral("https://www.cantora.example/download/"));
        QCOMPARE(VersionFileUrl(QStringLiteral("http://host/base")),
            QStringLiteral("http://host/base/versions/KLVer.txt"));
        QCOMPARE(
            VersionFileUrl(QStringLiteral("http://host/")), QStringLiteral("http://host/versions/KLVer.txt"));
    }

    // Only the first line counts, with its line end and a leading byte-order mark dropped. An
    // empty body counts as up to date with an empty latest version. Text that is not a version, or
    // that has a component out of range, fails, and latestVersion still carries the raw text.
    void interactiveCheck_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<VersionCheckOutcome::State>("state");
        QTest::addColumn<QString>("latest");
        using S = VersionCheckOutcome::State;
        QTest::newRow("newer, CR LF") << QByteArray("4.6.10.0\r\n") << S::NewVersion << "4.6.10.0";
        QTest::newRow("only the first line counts")
            << QByteArray("4.7.0.0\nnotes\n9.9.9.9\n") << S::NewVersion << "4.7.0.0";
        QTest::newRow("older") << QByteArray("4.5.9.9\n") << S::UpToDate << "4.5.9.9";
        QTest::newRow("equal, no line end") << QByteArray("4.6.2.1") << S::UpToDate << "4.6.2.1";
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                       "5.0.0.0\r\n")
                                         << S::NewVersion << "5.0.0.0";
        QTest::newRow("empty file") << QByteArray() << S::UpToDate << "";
        QTest::newRow("an error page is no version") << QByteArray("<html>Sign in to the network</html>")
                                                     << S::Failed << "<html>Sign in to the network</html>";
        QTest::newRow("number out of range") << QByteArray("4.6.300.0") << S::Failed << "4.6.300.0";
    }
    // The stored time is set to a day ago so any change is visible. On failure that time must stay
    // put and the second log line must carry the error. On success the time must fall between
    // before and now, and exactly one line is logged.
    void interactiveCheck()
    {
        QFETCH(QByteArray, body);
        QFETCH(VersionCheckOutcome::State, state);
        QFETCH(QString, latest);
        const QDateTime old = QDateTime::currentDateTime().addDays(-1);
        SetLastVersionCheck(old);
        serve(body);

        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
        const VersionCheckOutcome outcome = CheckForNewVersion(true, m_server->base());
        QCOMPARE(outcome.state, state);
        QCOMPARE(outcome.latestVersion, latest);
        // The program's own version as this test build reports it; every row compares against it.
        QCOMPARE(outcome.currentVersion, QStringLiteral("4.6.2.1"));
        QCOMPARE(m_log.value(0), QStringLiteral("Checking for new version"));
        if (state == VersionCheckOutcome::State::Failed) {
            QCOMPARE(LastVersionCheck(), old);
            QCOMPARE(m_log.value(1), QStringLiteral("Retrieving version file: ") + outcome.error);
        } else {
            QVERIFY(LastVersionCheck() >= before && LastVersionCheck() <= QDateTime::currentDateTime());
            QCOMPARE(m_log.size(), 1);
        }
    }

    // question() joins its lines with CR LF. failureText() is a fixed sentence, then CR LF, then
    // the error. upToDateText() is static and needs no outcome.
    void messageTexts()
    {
        VersionCheckOutcome outcome;
        outcome.currentVersion = QStringLiteral("4.6.2.1");
        outcome.latestVersion = QStringLiteral("4.6.10.0");
        outcome.error = QStringLiteral("Connection refused");
        QCOMPARE(outcome.question(),
            QStringLiteral("A new version is available!\r\nYour current version is 4.6.2.1\r\n"
                           "The latest version available is 4.6.10.0\r\n"
                           "Would you like to visit the website to download the new version?"));
        QCOMPARE(VersionCheckOutcome::upToDateText(), QStringLiteral("The lastest version is installed."));
        QCOMPARE(outcome.failureText(),
            QStringLiteral("Unable to retrieve version information.\r\nConnection refused"));
    }

    // An automatic check runs when nothing is stored, when the stored time is old enough (71 hours
    // is too recent, 96 is not), or when the stored time lies in the future: -24 * 400 gives 9600
    // hours ahead.
    void automaticCheck_data()
    {
        QTest::addColumn<int>("ageHours"); // -1: never checked
        QTest::addColumn<bool>("runs");
        QTest::newRow("never") << -1 << true;
        QTest::newRow("two days old") << 48 << false;
        QTest::newRow("just under three days") << 71 << false;
        QTest::newRow("four days old") << 96 << true;
        QTest::newRow("in the future (clock was wrong)") << -24 * 400 << true;
    }
    void automaticCheck()
    {
        QFETCH(int, ageHours);
        QFETCH(bool, runs);
        const QDateTime now = QDateTime::currentDateTime();
        // Removing the settings key is how the test makes it look as if no check was ever made.
        if (ageHours == -1)
            QSettings(QStringLiteral("Orvando Technologies"), QStringLiteral("Cantora"))
                .remove(QStringLiteral("LastVersionCheck"));
        else
            SetLastVersionCheck(now.addSecs(-qint64(ageHours) * 3600));
        const QDateTime stored = LastVersionCheck();
        serve("4.6.2.1\r\n");
        const qsizetype requests = m_server->requests().size();

        // Passing now makes the age measure from the same instant the stored time was derived
        // from. For 96 hours, stored = now - 345600 s.
        const VersionCheckOutcome outcome = CheckForNewVersion(false, m_server->base(), now);
        // The request count shows whether the check reached the network. A skipped check must also
        // log nothing and leave the stored time as it was.
        QCOMPARE(m_server->requests().size(), requests + (runs ? 1 : 0));
        if (runs) {
            QCOMPARE(outcome.state, VersionCheckOutcome::State::UpToDate);
            QVERIFY(LastVersionCheck() >= now);
        } else {
            QCOMPARE(outcome.state, VersionCheckOutcome::State::Skipped);
            QVERIFY(m_log.isEmpty());
            QCOMPARE(LastVersionCheck(), stored);
        }
    }

    void failures_data()
    {
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("errorPart");
        QTest::newRow("HTTP 404") << false << 404 << "404";
        QTest::newRow("HTTP 500") << false << 500 << "500";
        // An empty errorPart is contained in every string, so this row only requires a non-empty
        // error.
        QTest::newRow("nothing listening") << true << 0 << "";
    }
    void failures()
    {
        QFETCH(bool, unreachable);
        QFETCH(int, status);
        QFETCH(QString, errorPart);
        const QDateTime old = QDateTime::currentDateTime().addDays(-10);
        SetLastVersionCheck(old);
        // A valid-looking body sent with an error status must not be read as a version. The stored
        // time is 10 days old, so the automatic pass is not skipped for age.
        serve("9.9.9.9\r\n", status);
        const QString base
            = unreachable ? QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()) : m_server->base();

        // Both modes must fail the same way. Because a failure leaves the stored time unchanged,
        // the second pass sees the same old time as the first.
        for (bool interactive : { false, true }) {
            m_log.clear();
            const VersionCheckOutcome outcome = CheckForNewVersion(interactive, base);
            QCOMPARE(outcome.state, VersionCheckOutcome::State::Failed);
            QVERIFY(!outcome.error.isEmpty());
            QVERIFY2(outcome.error.contains(errorPart), qPrintable(outcome.error));
            QVERIFY(outcome.failureText().startsWith(
                QStringLiteral("Unable to retrieve version information.\r\n")));
            QCOMPARE(m_log,
                QStringList({ QStringLiteral("Checking for new version"),
                    QStringLiteral("Retrieving version file: ") + outcome.error }));
            QCOMPARE(LastVersionCheck(), old);
        }
    }

    // A 302 to another path is followed to its version file. A redirect back to the same path must
    // end in Failed rather than a loop, and so must a redirect to a non-HTTP scheme.
    void redirects()
    {
        m_server->setReply(kVersionPath, { 302, {}, "Location: /moved/KLVer.txt\r\n" });
        m_server->setReply("/moved/KLVer.txt", { 200, "4.6.10.0\r\n", {} });
        VersionCheckOutcome outcome = CheckForNewVersion(true, m_server->base());
        QCOMPARE(outcome.state, VersionCheckOutcome::State::NewVersion);
        QCOMPARE(outcome.latestVersion, QStringLiteral("4.6.10.0"));

        // A loop ends with an error instead of hanging.
        m_server->setReply(kVersionPath, { 302, {}, "Location: /versions/KLVer.txt\r\n" });
        outcome = CheckForNewVersion(true, m_server->base());
        QCOMPARE(outcome.state, VersionCheckOutcome::State::Failed);

        // Redirects may not leave HTTP(S).
        m_server->setReply(kVersionPath, { 302, {}, "Location: file:///etc/hostname\r\n" });
        outcome = CheckForNewVersion(true, m_server->base());
        QCOMPARE(outcome.state, VersionCheckOutcome::State::Failed);
    }

    void oversizedFile()
    {
        // The first line is a valid newer version, but the 200 KiB body as a whole must still make
        // the check fail.
        serve("4.6.10.0\r\n" + QByteArray(200 * 1024, 'x'));
        const VersionCheckOutcome outcome = CheckForNewVersion(true, m_server->base());
        QCOMPARE(outcome.state, VersionCheckOutcome::State::Failed);
    }

    // Another user may plant a link under any fixed name in the shared
    // temporary folder; the check writes nothing there, so the file the
    // link points to stays as it was, from the core and from klcli.
    void plantedLinkInTemporaryFolderIsLeftAlone()
    {
        const QString victim = m_home->path() + QStringLiteral("/victim.txt");
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
        file.close();
        const QString planted = m_temp + QStringLiteral("/QZVer.txt");
        QVERIFY(QFile::link(victim, planted));
        serve("4.6.10.0\r\n");

        QCOMPARE(CheckForNewVersion(true, m_server->base()).state, VersionCheckOutcome::State::NewVersion);
        // Runs the command-line tool as well as the core call, since the comment above covers both
        // paths.
        QCOMPARE(runCli({ "version-check", "--url", m_server->base() }).exitCode, 0);

        QCOMPARE(readFile(victim), QByteArray("keep"));
        QCOMPARE(QFileInfo(planted).symLinkTarget(), victim);
        // Hidden and System entries are listed too, so any leftover fails the comparison,
        // including a dot-file or a broken link.
        QCOMPARE(
            QDir(m_temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("QZVer.txt") });
        // The link is removed so that later tests start with an empty temp folder.
        QFile::remove(planted);
    }

    // The tool prints the same texts as the interactive messages, but with \n instead of CR LF and
    // a trailing newline. A failure prints nothing on stdout and exits with 1.
    void cli_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::newRow("newer") << QByteArray("4.6.10.0\r\n") << 200 << 0
                               << "A new version is available!\nYour current version is 4.6.2.1\n"
                                  "The latest version available is 4.6.10.0\n";
        QTest::newRow("equal") << QByteArray("4.6.2.1\r\n") << 200 << 0
                               << "The lastest version is installed.\n";
        QTest::newRow("404") << QByteArray() << 404 << 1 << "";
    }
    void cli()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        const QDateTime old = QDateTime::currentDateTime().addDays(-10);
        SetLastVersionCheck(old);
        serve(body, status);

        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
        const CliRun run = runCli({ "version-check", "--url", m_server->base() });
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, out);
        if (exitCode == 0) {
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
            QVERIFY(LastVersionCheck() >= before);
        } else {
            // On failure stderr holds the fixed sentence on its first line and the error, which
            // includes the HTTP status, on its second.
            const QStringList lines = run.err.split(u'\n');
            QCOMPARE(lines.value(0), QStringLiteral("Unable to retrieve version information."));
            QVERIFY2(lines.value(1).contains(QStringLiteral("404")), qPrintable(run.err));
            QCOMPARE(LastVersionCheck(), old);
        }
    }
};

// Runs with a QCoreApplication only; the test needs no GUI.
QTEST_GUILESS_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
