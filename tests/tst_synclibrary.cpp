/*
 * Checks when the sync library is loaded and whether calls reach it with their arguments.
 * initTestCase compiles two shared libraries with cc: good.so, which also exports functions that
 * report recorded calls, and nosetup.so. Each case makes a new program folder that may hold a KLOE
 * folder, a kloe.chm file and a library copied in as libKLMySQL.so, points InitProgramValues at it
 * and calls LoadSyncLibrary. In the table, loading is expected only with all three present and
 * good.so as the library. syncLibraryLoaded and callDisplayMySQLSetup work from the state left by
 * the most recent load.
 */
#include "core/shell/appglobals.h"
#include "core/shell/synclibrary.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>

// The stand-in libraries are compiled here from tests/data/synclib with the
// system's C compiler.
class TestSyncLibrary : public QObject
{
    Q_OBJECT

private:
    // Holds the compiled libraries and every program folder, and is removed together with the test
    // object.
    QTemporaryDir m_dir;
    // Counts program folders so each case gets a folder name not used before.
    int m_folders = 0;

    // Builds a position-independent shared library from the test data sources; a compiler that
    // does not finish within 60 seconds or exits non-zero counts as failure, and its error output
    // is logged.
    bool compile(const QString &source, const QString &output)
    {
        QProcess cc;
        cc.start(
            QStringLiteral("cc"), { "-shared", "-fPIC", "-o", output, testDataDir() + "/synclib/" + source });
        if (!cc.waitForFinished(60000) || cc.exitCode() != 0) {
            qWarning("%s", cc.readAllStandardError().constData());
            return false;
        }
        return true;
    }

    // A fresh program folder per case: the loader keeps a library loaded by
    // its path, so a path is never reused for another library.
    QString programFolder(bool kloeFolder, bool helpFile, const QString &library)
    {
        // The counter is incremented first, so folders are named program1, program2 and so on.
        const QString folder = m_dir.filePath(QStringLiteral("program%1").arg(++m_folders));
        QDir().mkpath(folder);
        if (kloeFolder)
            QDir(folder).mkdir("KLOE");
        if (helpFile) {
            // The help file is created empty.
            QFile chm(folder + "/kloe.chm");
            chm.open(QIODevice::WriteOnly);
        }
        // An empty library name leaves the folder without libKLMySQL.so.
        if (!library.isEmpty())
            QFile::copy(m_dir.filePath(library), folder + "/libKLMySQL.so");
        return folder;
    }

private slots:
    void initTestCase()
    {
        // Without a C compiler, neither library can be built, so every case is skipped.
        if (QStandardPaths::findExecutable(QStringLiteral("cc")).isEmpty())
            QSKIP("no C compiler to build the stand-in libraries");
        QVERIFY(compile("displaysetup.c", m_dir.filePath("good.so")));
        QVERIFY(compile("nosetup.c", m_dir.filePath("nosetup.so")));
    }

    void loading_data()
    {
        QTest::addColumn<bool>("kloeFolder");
        QTest::addColumn<bool>("helpFile");
        QTest::addColumn<QString>("library");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("both support files") << true << true << "good.so" << true;
        QTest::newRow("KLOE without kloe.chm") << true << false << "good.so" << false;
        QTest::newRow("kloe.chm without KLOE") << false << true << "good.so" << false;
        QTest::newRow("support files, no library") << true << true << "" << false;
        QTest::newRow("library without DisplayMySQLSetup") << true << true << "nosetup.so" << false;
    }
    void loading()
    {
        QFETCH(bool, kloeFolder);
        QFETCH(bool, helpFile);
        QFETCH(QString, library);
        QFETCH(bool, loaded);
        InitProgramValues(programFolder(kloeFolder, helpFile, library));
        // The return value and syncLibraryLoaded must agree for every row.
        QCOMPARE(LoadSyncLibrary(), loaded);
        QCOMPARE(syncLibraryLoaded(), loaded);
    }

    void kloeMustBeAFolder()
    {
        // A plain file named KLOE fails the check even when kloe.chm and a good library are
        // present.
        const QString folder = programFolder(false, true, "good.so");
        QFile file(folder + "/KLOE");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        InitProgramValues(folder);
        QVERIFY(!LoadSyncLibrary());
    }

    void callReceivesArguments()
    {
        const QString folder = programFolder(true, true, "good.so");
        InitProgramValues(folder);
        QVERIFY(LoadSyncLibrary());

        // The same file, opened again, is the same loaded copy: its
        // recorded arguments can be read back.
        QLibrary probe(syncLibraryPath());
        QVERIFY(probe.load());
        using Text = const char *(*)();
        using Handle = std::uintptr_t (*)();
        using Count = int (*)();
        // Resolves the reporting functions exported by good.so; the pointer types declared above
        // must match their C signatures.
        auto lastPath = reinterpret_cast<Text>(probe.resolve("TestLastIniPath"));
        auto lastHandle = reinterpret_cast<Handle>(probe.resolve("TestLastHandle"));
        auto calls = reinterpret_cast<Count>(probe.resolve("TestCalls"));
        QVERIFY(lastPath && lastHandle && calls);

        // The path contains non-ASCII characters and is compared after decoding the library's
        // bytes as UTF-8, so it must reach the library UTF-8 encoded.
        const QString ini = folder + QString::fromUtf8("/Données ♫/KL.INI");
        int handle = 0;
        // The handle is passed as a pointer, and the library records that address.
        callDisplayMySQLSetup(&handle, ini);
        QCOMPARE(calls(), 1);
        QCOMPARE(QString::fromUtf8(lastPath()), ini);
        QCOMPARE(lastHandle(), reinterpret_cast<std::uintptr_t>(&handle));

        // Loading again where the support files are missing clears the state,
        // and the call is then not made.
        InitProgramValues(programFolder(false, false, ""));
        QVERIFY(!LoadSyncLibrary());
        QVERIFY(!syncLibraryLoaded());
        callDisplayMySQLSetup(&handle, ini);
        // The count stays at 1: the call after the failed load did not reach the library.
        QCOMPARE(calls(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSyncLibrary)
#include "tst_synclibrary.moc"
