#include "core/shell/filewrite.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Sets the file's (or link's) modification time seconds from now.
void age(const QString &path, qint64 seconds)
{
    const struct timespec times[2]
        = { { time_t(::time(nullptr) + seconds), 0 }, { time_t(::time(nullptr) + seconds), 0 } };
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

mode_t kindOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

} // namespace

class TestFileWrite : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    QString m_dir;

    QStringList entries() const
    {
        return QDir(m_dir).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_dir = m_home->newFolder(QStringLiteral("out"));
    }
    void cleanup() { m_home.reset(); }

    // Whatever stands at the path stays what it was; the message names the
    // path and says why, and no temporary file is left behind.
    void refusesWhatIsNotAnOrdinaryFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("named pipe") << "fifo"
                                    << "it is a named pipe, not an ordinary file";
        QTest::newRow("device") << "device"
                                << "it is a device, not an ordinary file";
        QTest::newRow("folder") << "folder"
                                << "it is a folder, not an ordinary file";
        QTest::newRow("link to a named pipe") << "link to fifo"
                                              << "which is a named pipe, not an ordinary file";
    }
    void refusesWhatIsNotAnOrdinaryFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = m_dir + QStringLiteral("/songs.csv");
        const QByteArray name = QFile::encodeName(path);
        mode_t expected = 0;
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
            expected = S_IFIFO;
        } else if (kind == QLatin1String("device")) {
            // A private copy of /dev/null's node: only the superuser may make one.
            if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("making a device node needs the superuser");
            expected = S_IFCHR;
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
            expected = S_IFDIR;
        } else {
            const QString pipe = m_home->path() + QStringLiteral("/pipe");
            QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
            QVERIFY(QFile::link(pipe, path));
            expected = S_IFLNK;
        }

        const Status s = WriteFileReplacing(path, QByteArray("TITLE\r\n"));
        QVERIFY(!s.ok());
        QVERIFY2(s.message().startsWith(QStringLiteral("Cannot write file \"%1\"").arg(path)),
            qPrintable(s.message()));
        QVERIFY2(s.message().contains(reason), qPrintable(s.message()));
        QCOMPARE(kindOf(path), expected);
        QCOMPARE(entries(), QStringList { QStringLiteral("songs.csv") });
    }

    void replacesAnOrdinaryFileKeepingItsPermissions()
    {
        const QString path = m_dir + QStringLiteral("/songs.csv");
        writeFile(path, "old");
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(WriteFileReplacing(path, QByteArray("new")).ok());
        QCOMPARE(readFile(path), QByteArray("new"));
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        QCOMPARE(entries(), QStringList { QStringLiteral("songs.csv") });

        QVERIFY(WriteFileReplacing(m_dir + QStringLiteral("/new.csv"), QByteArray("made")).ok());
        QCOMPARE(readFile(m_dir + QStringLiteral("/new.csv")), QByteArray("made"));
    }

    void aFailedWriteLeavesThePreviousFile()
    {
        const QString path = m_dir + QStringLiteral("/songs.csv");
        writeFile(path, "old");
        const Status s = WriteFileReplacing(path, [](const QString &temporary) -> Status {
            QFile f(temporary);
            if (f.open(QIODevice::WriteOnly))
                f.write("half");
            return Error(Error::Code::File, QStringLiteral("disk full"));
        });
        QCOMPARE(s.message(), QStringLiteral("disk full"));
        QCOMPARE(readFile(path), QByteArray("old"));
        QCOMPARE(entries(), QStringList { QStringLiteral("songs.csv") });

        const Status noFolder
            = WriteFileReplacing(m_dir + QStringLiteral("/none/songs.csv"), QByteArray("x"));
        QVERIFY2(
            noFolder.message().contains(QStringLiteral("the folder \"%1/none\" does not exist").arg(m_dir)),
            qPrintable(noFolder.message()));
    }

    // A link the user names is written through, and stays a link; a name the
    // program made up is never written through a link.
    void symbolicLinks()
    {
        const QString target = m_home->path() + QStringLiteral("/real.csv");
        writeFile(target, "old");
        const QString link = m_dir + QStringLiteral("/songs.csv");
        QVERIFY(QFile::link(target, link));

        QVERIFY(WriteFileReplacing(link, QByteArray("new")).ok());
        QCOMPARE(readFile(target), QByteArray("new"));
        QCOMPARE(kindOf(link), mode_t(S_IFLNK));

        const Status refused = WriteFileReplacing(link, QByteArray("other"), LinkRule::Refuse);
        QVERIFY(!refused.ok());
        QVERIFY2(refused.message().contains(QStringLiteral("it is a symbolic link")),
            qPrintable(refused.message()));
        QCOMPARE(readFile(target), QByteArray("new"));
        QCOMPARE(kindOf(link), mode_t(S_IFLNK));
    }

    // Copies replace the target whole; a source that cannot be read, or a
    // target that is no ordinary file, leaves everything as it was. The
    // source is larger than one piece of the copy loop.
    void copiesReplaceWholeOrNotAtAll()
    {
        QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char(i * 31 % 251);
        const QString from = m_home->path() + QStringLiteral("/KLSongs.dat");
        writeFile(from, big);
        const QString to = m_dir + QStringLiteral("/KLSongs.dat");
        writeFile(to, "old");
        QVERIFY(CopyFileReplacing(from, to).ok());
        QCOMPARE(readFile(to), big);
        QVERIFY(CopyFileReplacing(from, m_dir + QStringLiteral("/KLSets.dat")).ok());
        QCOMPARE(readFile(m_dir + QStringLiteral("/KLSets.dat")), big);

        writeFile(to, "old");
        const QString missing = m_home->path() + QStringLiteral("/none.dat");
        const Status unread = CopyFileReplacing(missing, to);
        QVERIFY2(unread.message().startsWith(QStringLiteral("Cannot read file \"%1\"").arg(missing)),
            qPrintable(unread.message()));
        QCOMPARE(readFile(to), QByteArray("old"));

        QVERIFY(QDir(m_dir).mkdir(QStringLiteral("KLTeam.dat")));
        const Status folder = CopyFileReplacing(from, m_dir + QStringLiteral("/KLTeam.dat"));
        QVERIFY2(folder.message().contains(QStringLiteral("it is a folder")), qPrintable(folder.message()));
        QCOMPARE(entries(),
            (QStringList {
                QStringLiteral("KLSets.dat"), QStringLiteral("KLSongs.dat"), QStringLiteral("KLTeam.dat") }));
    }

    // A link another user planted in a shared folder must not redirect the
    // write into one of the user's files.
    void linkOfAnotherUserIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("giving a link to another user needs the superuser");
        const QString target = m_home->path() + QStringLiteral("/mine.txt");
        writeFile(target, "keep");
        const QString link = m_dir + QStringLiteral("/songs.csv");
        QVERIFY(QFile::link(target, link));
        QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);

        const Status s = WriteFileReplacing(link, QByteArray("new"));
        QVERIFY(!s.ok());
        QVERIFY2(s.message().contains(QStringLiteral("a symbolic link belonging to another user")),
            qPrintable(s.message()));
        QCOMPARE(readFile(target), QByteArray("keep"));
    }

    // A file the user may not write is not replaced behind their back,
    // although the rename that would replace it needs only the folder. The
    // superuser bypasses permissions, so for it a file nobody may write is
    // read-only. The cases of a normal user run in a child that has become
    // "nobody", so the permission check is the kernel's own.
    void readOnlyFilesAreRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("ownedByWriter");
        QTest::addColumn<bool>("refused");
        QTest::newRow("0444, own file") << 0444 << true << true;
        QTest::newRow("0644, own file") << 0644 << true << false;
        QTest::newRow("0644, another user's file") << 0644 << false << true;
        QTest::newRow("0666, another user's file") << 0666 << false << false;
    }
    void readOnlyFilesAreRefused()
    {
        QFETCH(int, mode);
        QFETCH(bool, ownedByWriter);
        QFETCH(bool, refused);
        if (::geteuid() != 0)
            QSKIP("becoming another user needs the superuser");
        constexpr uid_t kNobody = 65534;
        const QString path = m_dir + QStringLiteral("/songs.csv");
        writeFile(path, "old");
        // The folder is the writer's, so only the rule stands between it and the file.
        QCOMPARE(::chown(QFile::encodeName(m_dir).constData(), kNobody, kNobody), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_home->path()).constData(), 0755), 0);
        QCOMPARE(::chown(QFile::encodeName(path).constData(), ownedByWriter ? kNobody : 0, 0), 0);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);

        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(3);
            const Status s = WriteFileReplacing(path, QByteArray("new"));
            ::_exit(s.ok() ? 0 : s.message().endsWith(QStringLiteral("it is read-only")) ? 1 : 2);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), refused ? 1 : 0);
        QCOMPARE(readFile(path), refused ? QByteArray("old") : QByteArray("new"));
        QCOMPARE(entries(), QStringList { QStringLiteral("songs.csv") });
    }

    void readOnlyFilesAreRefusedToTheSuperuser()
    {
        if (::geteuid() != 0)
            QSKIP("runs as the superuser");
        const QString path = m_dir + QStringLiteral("/songs.csv");
        writeFile(path, "old");
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        const QString link = m_home->path() + QStringLiteral("/link.csv");
        QVERIFY(QFile::link(path, link));
        for (const QString &name : { path, link }) {
            const Status s = WriteFileReplacing(name, QByteArray("new"));
            QVERIFY2(s.message().endsWith(QStringLiteral("read-only")), qPrintable(s.message()));
        }
        QCOMPARE(readFile(path), QByteArray("old"));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0200), 0);
        QVERIFY(WriteFileReplacing(link, QByteArray("new")).ok());
        QCOMPARE(readFile(path), QByteArray("new"));
    }

    // The table engine takes every NAME.dat of a dataset folder for a table
    // and SQLite NAME.dat-journal for its journal: while the folder is
    // protected, no write creates or replaces one, by any spelling of the
    // name or the folder.
    void tableFilesOfAnOpenDatasetAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("a table") << "KLSongs.dat" << true;
        QTest::newRow("a table in another case") << "klsongs.DAT" << true;
        QTest::newRow("a new table") << "Pictures.dat" << true;
        QTest::newRow("a journal") << "KLSongs.dat-journal" << true;
        QTest::newRow("a write-ahead log") << "KLSets.dat-wal" << true;
        QTest::newRow("shared memory") << "KLSets.dat-shm" << true;
        QTest::newRow("through a link") << "<link>" << true;
        QTest::newRow("through another path to the folder") << "<folder link>" << true;
        QTest::newRow("another file") << "KLSongs.png" << false;
        QTest::newRow("the version file") << "KLDATA.INI" << false;
    }
    void tableFilesOfAnOpenDatasetAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        const QString table = m_dir + QStringLiteral("/KLSongs.dat");
        writeFile(table, "table");
        QString path = m_dir + QLatin1Char('/') + name;
        if (name == QLatin1String("<link>")) {
            path = m_home->path() + QStringLiteral("/picture.png");
            QVERIFY(QFile::link(table, path));
        } else if (name == QLatin1String("<folder link>")) {
            QVERIFY(QFile::link(m_dir, m_home->path() + QStringLiteral("/church")));
            path = m_home->path() + QStringLiteral("/church/KLSongs.dat");
        }

        ProtectTableFolder(m_dir + QLatin1Char('/'));
        const Status s = WriteFileReplacing(path, QByteArray("picture"));
        UnprotectTableFolder(m_dir + QLatin1Char('/'));
        QCOMPARE(s.ok(), !refused);
        if (refused)
            QVERIFY2(s.message().endsWith(
                         QStringLiteral("the open dataset keeps its tables under such names there")),
                qPrintable(s.message()));
        QCOMPARE(readFile(table), QByteArray("table"));
        // Once the dataset is closed the folder is an ordinary one again.
        QVERIFY(WriteFileReplacing(path, QByteArray("picture")).ok());
    }

    // What killed writes to the same target left is removed by the next
    // write to it; what may belong to a write still running, to another
    // user, another target or another program is not.
    void leftoversOfKilledWritesAreRemoved()
    {
        const QString target = m_dir + QStringLiteral("/report.pdf");
        const auto place = [&](const QString &name, qint64 seconds) {
            const QString path = m_dir + QLatin1Char('/') + name;
            writeFile(path, "half");
            age(path, seconds);
            return path;
        };
        place(QStringLiteral(".report.pdf.Ab3xZ9"), -3600);
        place(QStringLiteral(".report.pdf.000000"), -120);
        place(QStringLiteral(".report.pdf.fresh1"), -5);
        // The clock was wrong when this one was written, or is now.
        place(QStringLiteral(".report.pdf.future"), 3600);
        place(QStringLiteral(".other.pdf.Ab3xZ9"), -3600);
        place(QStringLiteral(".report.pdf.Ab3xZ"), -3600);
        place(QStringLiteral(".report.pdf.Ab3xZ9.tmp"), -3600);
        place(QStringLiteral("report.pdf.Ab3xZ9"), -3600);
        const QString locked = place(QStringLiteral(".report.pdf.locked"), -3600);
        const QString elsewhere = place(QStringLiteral("elsewhere"), -3600);
        QVERIFY(QFile::link(elsewhere, m_dir + QStringLiteral("/.report.pdf.linked")));
        age(m_dir + QStringLiteral("/.report.pdf.linked"), -3600);
        if (::geteuid() == 0) {
            const QString foreign = place(QStringLiteral(".report.pdf.nobody"), -3600);
            QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
            age(foreign, -3600);
        }
        // Held by a write still running (another open of the file stands for
        // another process: the lock belongs to the open file).
        const int holder = ::open(QFile::encodeName(locked).constData(), O_RDONLY);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX), 0);

        QVERIFY(WriteFileReplacing(target, QByteArray("report")).ok());
        ::close(holder);
        QStringList expected { QStringLiteral(".other.pdf.Ab3xZ9"), QStringLiteral(".report.pdf.Ab3xZ"),
            QStringLiteral(".report.pdf.Ab3xZ9.tmp"), QStringLiteral(".report.pdf.fresh1"),
            QStringLiteral(".report.pdf.future"), QStringLiteral(".report.pdf.linked"),
            QStringLiteral(".report.pdf.locked"), QStringLiteral("elsewhere"), QStringLiteral("report.pdf"),
            QStringLiteral("report.pdf.Ab3xZ9") };
        if (::geteuid() == 0)
            expected.append(QStringLiteral(".report.pdf.nobody"));
        expected.sort();
        QCOMPARE(entries(), expected);
        QCOMPARE(readFile(target), QByteArray("report"));
    }

    // Two copies writing the same file at once: the one that starts while
    // the other is still writing leaves the other's temporary file alone,
    // however old it looks, and both writes complete.
    void aWriteInProgressIsNoLeftover()
    {
        const QString target = m_dir + QStringLiteral("/report.pdf");
        QString inner;
        const Status outer = WriteFileReplacing(target, [&](const QString &temporaryPath) -> Status {
            QFile f(temporaryPath);
            if (!f.open(QIODevice::WriteOnly))
                return Error(Error::Code::File, f.errorString());
            f.write("first");
            f.close();
            age(temporaryPath, -3600);
            const Status s = WriteFileReplacing(target, QByteArray("second"));
            inner = s.ok() && QFile::exists(temporaryPath) ? QStringLiteral("kept") : s.message();
            return Status();
        });
        QVERIFY2(outer.ok(), qPrintable(outer.message()));
        QCOMPARE(inner, QStringLiteral("kept"));
        QCOMPARE(readFile(target), QByteArray("first"));
        QCOMPARE(entries(), QStringList { QStringLiteral("report.pdf") });
    }
};

QTEST_GUILESS_MAIN(TestFileWrite)
#include "tst_filewrite.moc"
