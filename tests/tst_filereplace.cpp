/*
 * Tests a replacement of files across several folders. New files are written into one staging
 * folder per target folder, and commit swaps them into place. FinishInterruptedReplacement, run on
 * a folder afterwards, completes or undoes a commit that was cut short and removes what a killed
 * run left behind. Every test starts from init's fixture: old songs, a stale journal and old links
 * in the data folder, and old settings in a second folder. The crash test forks one child per
 * numbered step, uses the step hook to kill it at that step, then reopens both folders and checks
 * the result.
 */
#include "engine/filereplace.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every entry of folder and of its parent that is not an ordinary, visible
// file: staging folders and journals left behind show up here.
QStringList hiddenIn(const QString &folder)
{
    QStringList found;
    // The parent is scanned as well because staging folders sit beside their target, as
    // .data.restore-Ab12Cd sits beside data inside outer.
    for (const QString &in : { folder, folder + "/.." })
        for (const QFileInfo &e :
            QDir(in).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (e.fileName().startsWith('.'))
                found.append(e.absoluteFilePath());
    return found;
}

} // namespace

class TestFileReplace : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_data = m_home->newFolder("outer/data");
        m_settings = m_home->newFolder("settings");
        writeTestFile(m_data + "/KLSongs.dat", "old songs");
        // The journal belongs to the old table. It must be gone after a completed commit and still
        // present after an undone one.
        writeTestFile(m_data + "/KLSongs.dat-journal", "stale journal of the old songs");
        writeTestFile(m_data + "/KLSngCrd.dat", "old links");
        writeTestFile(m_settings + "/KL.INI", "old settings");
    }
    void cleanup()
    {
        // The hook is reset so that no step callback outlives the test that installed it.
        engine::setReplacementStepHook({});
        m_home.reset();
    }

    // A process killed at any step of a commit leaves, once the next opening
    // of either folder has run, every file old or every file new: never the
    // new songs with the old links, never a stale journal beside a new table.
    void killAtEveryStepLeavesAllOldOrAllNew()
    {
        // Both counts must end above zero, so the kills must have landed on both sides of the
        // point where the commit takes effect.
        int outcomes[2] = { 0, 0 }; // old, new
        // Each pass kills the child at this step. The first pass in which the child finishes
        // normally shows that the commit has fewer steps than step, and the loop stops.
        int step = 1;
        for (;; ++step) {
            QVERIFY2(step < 100, "the commit never ended");
            // Forking lets _exit end only the child, skipping destructors and buffered writes much
            // like a real crash, while the parent keeps checking.
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                engine::setReplacementStepHook([step](int n) {
                    if (n == step)
                        ::_exit(9);
                });
                ::_exit(replaceAll().ok() ? 0 : 1);
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            const int code = WEXITSTATUS(status);
            QVERIFY2(code == 0 || code == 9, qPrintable(QString("step %1: exit %2").arg(step).arg(code)));

            // Either folder may be opened first.
            const QStringList order
                = step % 2 ? QStringList { m_data, m_settings } : QStringList { m_settings, m_data };
            for (const QString &folder : order) {
                const Status s = engine::FinishInterruptedReplacement(folder);
                QVERIFY2(s.ok(), qPrintable(s.message()));
            }
            const QString where = QString("killed at step %1").arg(step);
            // Only KLSongs.dat decides whether the outcome counts as old or new. Every check below
            // then requires the other files to agree with it.
            const bool isNew = readTestFile(m_data + "/KLSongs.dat") == "new songs";
            ++outcomes[isNew ? 1 : 0];
            const QByteArray old = isNew ? "new" : "old";
            QVERIFY2(readTestFile(m_data + "/KLSongs.dat") == old + " songs", qPrintable(where));
            QVERIFY2(readTestFile(m_data + "/KLSngCrd.dat") == old + " links", qPrintable(where));
            QVERIFY2(readTestFile(m_settings + "/KL.INI") == old + " settings", qPrintable(where));
            QVERIFY2(QFile::exists(m_data + "/KLSongs.dat-journal") == !isNew, qPrintable(where));
            QVERIFY2(hiddenIn(m_data).isEmpty(), qPrintable(where + ": " + hiddenIn(m_data).join(", ")));
            QVERIFY2(
                hiddenIn(m_settings).isEmpty(), qPrintable(where + ": " + hiddenIn(m_settings).join(", ")));
            // Exit code 0 means the numbered step was never reached before the commit finished.
            if (code == 0)
                break;
            // The tree is rebuilt so that the next kill starts from the same old files.
            m_home.reset();
            init();
        }
        // Two journals, three files and the stale journal moved, the
        // journal removed: each a step a kill may come before.
        QVERIFY2(step > 8, qPrintable(QString::number(step)));
        QVERIFY(outcomes[0] > 0);
        QVERIFY(outcomes[1] > 0);
    }

    // While a replacement runs, its staging folder is not litter, and a
    // second replacement of the same folder is refused.
    void runningReplacementIsLeftAlone()
    {
        // While running is alive, its staging folder counts as in use.
        // FinishInterruptedReplacement keeps its contents (114), and a second request for the same
        // folder is refused (118).
        engine::FileReplacement running;
        auto staging = running.stagingFolder(m_data);
        QVERIFY2(staging.ok(), qPrintable(staging.message()));
        writeTestFile(*staging + "/KLSongs.dat", "new songs");
        QVERIFY(engine::FinishInterruptedReplacement(m_data).ok());
        QVERIFY(QFile::exists(*staging + "/KLSongs.dat"));

        engine::FileReplacement second;
        auto refused = second.stagingFolder(m_data);
        QVERIFY(!refused.ok());
        QVERIFY2(refused.message().startsWith("Another restore into "), qPrintable(refused.message()));

        // Only the listed folder and name pairs are swapped. KLSngCrd.dat was not listed, so it
        // keeps its old links, yet the stale journal is still removed.
        QVERIFY(running.commit({ { m_data, "KLSongs.dat" } }).ok());
        QCOMPARE(readTestFile(m_data + "/KLSongs.dat"), QByteArray("new songs"));
        QVERIFY(!QFile::exists(m_data + "/KLSongs.dat-journal"));
        QCOMPARE(readTestFile(m_data + "/KLSngCrd.dat"), QByteArray("old links"));
        QVERIFY(hiddenIn(m_data).isEmpty());
    }

    // Litter of a killed run and a journal that names folders the program
    // never stages in: removed, and nothing outside is moved.
    void leftoversAreRemovedAndForeignJournalsIgnored()
    {
        // Staging folders are named .<folder>.restore-<six characters> and sit in the target's
        // parent.
        const QString litter = m_home->path() + "/outer/.data.restore-Ab12Cd";
        QVERIFY(QDir().mkpath(litter));
        writeTestFile(litter + "/KLSongs.dat", "partial");
        const QString planted = m_home->path() + "/outer/.data.restore-Zz99Yy";
        QVERIFY(QDir().mkpath(planted));
        const QString outside = m_home->newFolder("outside");
        writeTestFile(outside + "/KLSongs.dat", "outside");
        // This journal names outside as a staging folder. Finishing must not swap from it (147),
        // and the planted folder is still removed.
        writeTestFile(planted + "/.replace-journal",
            "{\"stagings\":[\"" + outside.toUtf8()
                + "\"],\"swaps\":[{\"staging\":0,\"name\":\"KLSongs.dat\"}]}");
        // A plain file with a staging-like name inside data is kept (149), so only folders are
        // treated as litter.
        writeTestFile(m_data + "/.restore-Qq11Ww", "a file, not a staging folder");

        QVERIFY(engine::FinishInterruptedReplacement(m_data).ok());
        QVERIFY(!QFileInfo::exists(litter));
        QVERIFY(!QFileInfo::exists(planted));
        QCOMPARE(readTestFile(outside + "/KLSongs.dat"), QByteArray("outside"));
        QCOMPARE(readTestFile(m_data + "/KLSongs.dat"), QByteArray("old songs"));
        QCOMPARE(readTestFile(m_data + "/.restore-Qq11Ww"), QByteArray("a file, not a staging folder"));
    }

    void targetFolderIsRefusedBeforeAnythingMoves()
    {
        // KLSongs.dat is listed before Media, yet it stays old. The folder check therefore runs
        // over every pair before any file moves.
        QVERIFY(QDir().mkpath(m_data + "/Media"));
        engine::FileReplacement replacement;
        auto staging = replacement.stagingFolder(m_data);
        QVERIFY(staging.ok());
        writeTestFile(*staging + "/KLSongs.dat", "new songs");
        writeTestFile(*staging + "/Media", "a file over a folder");
        const Status s = replacement.commit({ { m_data, "KLSongs.dat" }, { m_data, "Media" } });
        QVERIFY(!s.ok());
        QVERIFY2(s.message().contains("is a folder"), qPrintable(s.message()));
        QCOMPARE(readTestFile(m_data + "/KLSongs.dat"), QByteArray("old songs"));
        QVERIFY(QFileInfo(m_data + "/Media").isDir());
    }

private:
    // Runs in the forked child. It stages and commits three files across the two folders in a
    // single commit.
    Status replaceAll()
    {
        engine::FileReplacement replacement;
        auto data = replacement.stagingFolder(m_data);
        auto settings = replacement.stagingFolder(m_settings);
        if (!data.ok() || !settings.ok())
            return Error(Error::Code::File, "no staging folder");
        writeStaged(*data + "/KLSongs.dat", "new songs");
        writeStaged(*data + "/KLSngCrd.dat", "new links");
        writeStaged(*settings + "/KL.INI", "new settings");
        return replacement.commit(
            { { m_data, "KLSongs.dat" }, { m_data, "KLSngCrd.dat" }, { m_settings, "KL.INI" } });
    }
    // Open failures are ignored here. A staged file that was never written shows up in the
    // parent's content checks instead.
    static void writeStaged(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }

    std::unique_ptr<TestHome> m_home;
    QString m_data;
    QString m_settings;
};

QTEST_GUILESS_MAIN(TestFileReplace)
#include "tst_filereplace.moc"
