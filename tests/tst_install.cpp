// The installed layout and the Debian package: the programs run from an
// installed prefix and find their shipped files there, and the desktop
// integration files pass the desktop's own validators.
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Outcome of one child process; code stays -1 when it timed out or did not exit normally.
struct Run
{
    int code = -1;
    QString out;
};

// Starts the program with stderr merged into out, so a failure message shows everything it
// printed. An empty environment leaves the inherited one. After 240000 ms (four minutes) it gives
// up and returns code -1 with no output.
Run run(const QString &program, const QStringList &args, const QProcessEnvironment &env = {})
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(240000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAll());
    return r;
}

// Base name shared by the installed desktop entry, metainfo, icon and MIME files.
const QString kAppId = QStringLiteral("com.orvando.Cantora");

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    // Installs the build tree into the temporary prefix once, before any other slot. Every later
    // check reads from that prefix, so a failed install stops the run and shows cmake's output.
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        const Run r = run(QStringLiteral(KL_CMAKE),
            { QStringLiteral("--install"), QStringLiteral(KL_BUILD_DIR), QStringLiteral("--prefix"),
                m_prefix.path() });
        QVERIFY2(r.code == 0, qPrintable(r.out));
    }

    // One row per installed file, named by its relative path so a failure names the missing file.
    void installsTheStandardLayout_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString &p : { QStringLiteral("bin/KL"), QStringLiteral("bin/klcli"),
                 QStringLiteral("share/cantora/defaults.ini"), QStringLiteral("share/cantora/KLChords.dat"),
                 QStringLiteral("share/cantora/KL403410.sql"),
                 QStringLiteral("share/cantora/help-contents.html"), QStringLiteral("share/man/man1/klcli.1"),
                 QStringLiteral("share/applications/%1.desktop").arg(kAppId),
                 QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId),
                 QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(kAppId),
                 QStringLiteral("share/mime/packages/%1.xml").arg(kAppId) })
            QTest::newRow(qPrintable(p)) << p;
    }
    void installsTheStandardLayout()
    {
        QFETCH(QString, path);
        QVERIFY2(QFile::exists(QDir(m_prefix.path()).filePath(path)), qPrintable(path));
    }

    // The installed programs find their shipped files under share/cantora.
    void installedProgramsRun()
    {
        const Run version
            = run(QDir(m_prefix.path()).filePath(QStringLiteral("bin/KL")), { QStringLiteral("--version") });
        QCOMPARE(version.code, 0);
        // The version line must match exactly, trailing newline included.
        QCOMPARE(version.out, QStringLiteral("Cantora %1\n").arg(QStringLiteral(KL_PROGRAM_VERSION)));

        TestHome home;
        const Run info = run(QDir(m_prefix.path()).filePath(QStringLiteral("bin/klcli")),
            { QStringLiteral("info") }, QProcessEnvironment::systemEnvironment());
        QVERIFY2(info.code == 0, qPrintable(info.out));
        const QString shared = QDir(m_prefix.path()).filePath(QStringLiteral("share/cantora/"));
        // The program path klcli reports must be the installed share/cantora/ directory with its
        // trailing slash, showing it located its shipped files from the prefix.
        QVERIFY2(info.out.contains(QStringLiteral("Program Path: ") + shared), qPrintable(info.out));
    }

    void desktopFilesAreValid()
    {
        const QDir share(QDir(m_prefix.path()).filePath(QStringLiteral("share")));
        const Run desktop = run(QStringLiteral("desktop-file-validate"),
            { share.filePath(QStringLiteral("applications/%1.desktop").arg(kAppId)) });
        // Empty output is required as well as exit code 0, so even a printed warning or hint fails
        // the test.
        QVERIFY2(desktop.code == 0 && desktop.out.trimmed().isEmpty(), qPrintable(desktop.out));
        // --no-net keeps the metainfo validation offline.
        const Run meta = run(QStringLiteral("appstreamcli"),
            { QStringLiteral("validate"), QStringLiteral("--no-net"),
                share.filePath(QStringLiteral("metainfo/%1.metainfo.xml").arg(kAppId)) });
        QVERIFY2(meta.code == 0, qPrintable(meta.out));

        QFile man(share.filePath(QStringLiteral("man/man1/klcli.1")));
        QVERIFY(man.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(man.readAll());
        QVERIFY(page.startsWith(QStringLiteral(".TH KLCLI 1")));
        // The man page must start with its title header and list the import-csv command, whose
        // hyphen is escaped for roff.
        QVERIFY2(page.contains(QStringLiteral(".B import\\-csv")), qPrintable(page));
    }

    // The Debian package holds the same layout under /usr and depends on
    // the runtime packages the setup script installs.
    void debianPackage()
    {
        const QString out = QDir(m_prefix.path()).filePath(QStringLiteral("deb"));
        // cpack builds the DEB package from the existing build configuration into prefix/deb,
        // which must then hold exactly one .deb file.
        const Run pack = run(QStringLiteral(KL_CPACK),
            { QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out,
                QStringLiteral("--config"), QStringLiteral(KL_BUILD_DIR "/CPackConfig.cmake") });
        QVERIFY2(pack.code == 0, qPrintable(pack.out));
        const QStringList debs = QDir(out).entryList({ QStringLiteral("*.deb") });
        QCOMPARE(debs.size(), 1);
        const QString deb = QDir(out).filePath(debs.first());
        const Run depends
            = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), deb, QStringLiteral("Depends") });
        QCOMPARE(depends.code, 0);
        QFile list(QStringLiteral(KL_SOURCE_DIR "/scripts/runtime-packages"));
        QVERIFY(list.open(QIODevice::ReadOnly));
        // Each non-empty line of runtime-packages not starting with '#' must appear as text in the
        // Depends field. The empty piece after a final newline is skipped.
        for (const QByteArray &line : list.readAll().split('\n')) {
            if (!line.isEmpty() && !line.startsWith('#'))
                QVERIFY2(depends.out.contains(QString::fromUtf8(line)), line.constData());
        }
        const Run contents = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-c"), deb });
        // The package installs under ./usr, so the programs and defaults.ini are looked for there
        // in dpkg-deb's listing.
        for (const char *path : { "./usr/bin/KL", "./usr/bin/klcli", "./usr/share/cantora/defaults.ini" })
            QVERIFY2(contents.out.contains(QLatin1String(path)), path);
    }

private:
    // Temporary prefix shared by all slots and deleted with the test object; initTestCase fills
    // it.
    QTemporaryDir m_prefix;
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
