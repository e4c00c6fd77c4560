#include "core/shell/filewrite.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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
};

QTEST_GUILESS_MAIN(TestFileWrite)
#include "tst_filewrite.moc"
