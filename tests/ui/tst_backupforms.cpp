/*
 * Tests the backup and restore windows, and the main window's Backup and Restore commands, against
 * a fresh dataset built by DatasetFixture. Before each test, init opens a new dataset, resets the
 * backup settings to their defaults, saves them and stores one filter condition, so every archive
 * made later holds a known settings file and filter file. Messages and confirmation answers pass
 * through the fixture's recorder: tests read it through messages() and steer it through
 * confirmAnswer. Tests that trigger main-window commands install a dialog runner that receives
 * each dialog, drives it with simulated clicks and returns its result. cleanup removes the runner
 * and file-chooser hooks before dropping the fixture.
 */
#include "ui/exchange/exchangefiles.h"
#include "ui/shell/backupforms.h"
#include "ui/shell/folderedit.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellservices.h"

#include "core/exchange/backuparchive.h"
#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "core/shell/settings.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"

#include "support/datasetfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <zip.h>

namespace {

// The archive's entry names, in archive order.
QStringList entriesOf(const QString &archive) { return BackupArchive::entryNames(archive).valueOr({}); }

// Returns the whole contents of one archive entry, read straight through libzip. The result is
// empty if the archive cannot be opened or the entry is absent, so a missing entry and an empty
// one look the same.
QByteArray entryText(const QString &archive, const char *name)
{
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    if (!za)
        return QByteArray();
    QByteArray text;
    if (zip_file_t *f = zip_fopen(za, name, 0)) {
        char buffer[4096];
        zip_int64_t got = 0;
        // Reads in 4096-byte chunks until zip_fread returns 0 at the end of the entry or -1 on a
        // read error; either one ends the loop.
        while ((got = zip_fread(f, buffer, sizeof buffer)) > 0)
            text.append(buffer, got);
        zip_fclose(f);
    }
    // zip_discard closes the read-only archive without writing anything back.
    zip_discard(za);
    return text;
}

// Writes a new archive at path, replacing any file already there, with one entry for each name and
// contents pair, in list order.
void makeZip(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(za);
    for (const auto &e : entries) {
        // The buffer source does not copy the bytes; libzip reads them at zip_close, and the
        // caller's list keeps them alive until then.
        zip_source_t *src = zip_source_buffer(za, e.second.constData(), zip_uint64_t(e.second.size()), 0);
        QVERIFY(zip_file_add(za, e.first.constData(), src, 0) >= 0);
    }
    // The archive is written only here; 0 means it was saved.
    QCOMPARE(zip_close(za), 0);
}

// Returns "<missing>" for a file that cannot be opened, so a before and after comparison catches a
// vanished file instead of matching it to an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Exact confirmation text expected when an archive without backup.ini is restored over a dataset
// that already has data files.
const QString kOverwriteQuestion = QStringLiteral("There appears to be data files in the folder to which you "
                                                  "are restoring. Restoring will overwrite the data "
                                                  "files that are there. Are you sure you want to do this?");

} // namespace

class TestBackupForms : public QObject
{
    Q_OBJECT

private:
    // Created afresh in init and released in cleanup, so no dataset outlives its test.
    std::unique_ptr<DatasetFixture> m_fx;
    // Dataset folder opened by init, captured before any test changes currentDataset.
    QString m_dataset;
    // Appended directly to file names such as "backup.ini" when tests check the application data
    // folder.
    QString m_appData;

    // Returned by reference so tests can clear the recorded messages between steps.
    QStringList &messages() { return m_fx->recorder().messages; }

    // A settings-only backup made by the window, as the user makes it.
    QString settingsOnlyBackup()
    {
        QStringList local, data;
        // Fills the local (settings) and data file lists the backup form is built from.
        DatasetFileLists(local, data);
        const QString dest = m_fx->home().newFolder("dest");
        TBackupForm form(local, data);
        // Only settings are backed up, so the archive holds the settings files and the index and
        // no data file.
        form.dataBox()->setChecked(false);
        form.settingsBox()->setChecked(true);
        form.folderEdit()->setFolder(dest);
        // The click runs the whole backup before returning; callers treat an empty archivePath as
        // "nothing written".
        QTest::mouseClick(form.backupButton(), Qt::LeftButton);
        return form.archivePath();
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
        m_dataset = appGlobals().currentDataset;
        m_appData = appGlobals().appDataFolder;
        // Resets the stored backup choices to their defaults so a destination or checkbox saved by
        // an earlier test cannot leak into this one.
        settings().backup = Settings::Backup();
        QVERIFY(SaveSettings().ok());
        // Gives the settings backups a filter file, and gives the restore-command test a value
        // ("saved condition") to expect back.
        QVERIFY(filtersModule()->SaveFilter("Songs", "saved condition").ok());
    }
    void cleanup()
    {
        // Both hooks are lambdas that capture test-local variables by reference, so they must not
        // outlive the test.
        setDialogRunner({});
        setExchangeFileChooser({});
        m_fx.reset();
    }

    void backupWindow()
    {
        // Stored values the window should load on opening, checked below.
        settings().backup.backupDest = "/stored/dest";
        settings().backup.backupLocal = true;
        QStringList local, data;
        DatasetFileLists(local, data);
        TBackupForm form(local, data);
        QCOMPARE(form.windowTitle(), QString("Backup"));
        QCOMPARE(form.dataBox()->text(), QString("Backup Data Files"));
        QCOMPARE(form.settingsBox()->text(), QString("Backup Program Settings"));
        QVERIFY(form.dataBox()->isChecked() && form.settingsBox()->isChecked());
        QCOMPARE(form.folderEdit()->folder(), QString("/stored/dest"));
        QCOMPARE(form.backupButton()->text(), QString("&Backup"));
        QVERIFY(form.backupButton()->isDefault());

        // No folder: said, and the window stays with nothing stored.
        form.show();
        // A folder made only of spaces counts as no folder.
        form.folderEdit()->setFolder("  ");
        QTest::mouseClick(form.backupButton(), Qt::LeftButton);
        QCOMPARE(messages(), QStringList { "You must specify a backup destination" });
        QVERIFY(form.isVisible());
        QCOMPARE(settings().backup.backupDest, QString("/stored/dest"));

        // A folder that is not there: said, and still stored and closed.
        messages().clear();
        const QString missing = m_fx->home().path() + "/missing";
        form.folderEdit()->setFolder(missing);
        // Unchecking settings here shows that the stored choice follows the box: backupLocal is
        // false afterwards.
        form.settingsBox()->setChecked(false);
        QTest::mouseClick(form.backupButton(), Qt::LeftButton);
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(missing), qPrintable(messages().first()));
        // A destination that does not exist is reported yet still accepted: the window closes and
        // the choices are stored.
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(settings().backup.backupDest, missing);
        QVERIFY(settings().backup.backupData);
        QVERIFY(!settings().backup.backupLocal);
        // No index file is left behind in the application data folder.
        QVERIFY(!QFile::exists(m_appData + "backup.ini"));
    }

    void settingsOnlyBackupAndItsRestore()
    {
        const QString archive = settingsOnlyBackup();
        QVERIFY(!archive.isEmpty());
        // Exactly the settings file, the filter file and the index, in this order.
        QCOMPARE(entriesOf(archive), (QStringList { "KL.INI", "KLFilters.dat", "backup.ini" }));
        IniFile index;
        index.parse(QString::fromUtf8(entryText(archive, "backup.ini")));
        // The index has only a Local section, since no data file was backed up.
        QCOMPARE(index.sections(), QStringList { "Local" });
        QVERIFY(!QFile::exists(m_appData + "backup.ini"));
        QVERIFY(!settings().backup.backupData);
        QVERIFY(settings().backup.backupLocal);

        // Restored with "Restore Data Files" checked: no data file comes out.
        CloseDataset();
        const QStringList before = QDir(m_dataset).entryList(QDir::Files);
        settings().backup.restoreName = archive;
        TRestoreForm form(m_dataset);
        // Settings can be restored because the archive carries backup.ini; the reset defaults
        // check data and leave settings unchecked.
        QVERIFY(form.settingsBox()->isEnabled());
        QVERIFY(form.dataBox()->isChecked());
        QVERIFY(!form.settingsBox()->isChecked());
        QTest::mouseClick(form.restoreButton(), Qt::LeftButton);
        // With only data checked and no data files listed in the index, nothing is restored; this
        // is reported, and the window still closes as accepted.
        QCOMPARE(messages(), QStringList { "No files were restored" });
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(QDir(m_dataset).entryList(QDir::Files), before);
        QVERIFY(!form.settingsRestored());
    }

    void restoreWindowOpening_data()
    {
        QTest::addColumn<QString>("archive"); // "index", "older", "missing" or "none"
        QTest::addColumn<bool>("settingsEnabled");
        // Settings are offered only for an existing archive that contains backup.ini.
        QTest::newRow("archive with backup.ini") << "index" << true;
        QTest::newRow("archive of the older layout") << "older" << false;
        QTest::newRow("archive not there") << "missing" << false;
        QTest::newRow("no archive named") << "none" << false;
    }
    void restoreWindowOpening()
    {
        QFETCH(QString, archive);
        QFETCH(bool, settingsEnabled);
        QString path;
        if (archive == "index") {
            path = m_fx->home().path() + "/index.zip";
            // The index lists one Local file, KL.INI.
            makeZip(path, { { "KL.INI", "x" }, { "backup.ini", "[Local]\nCount=1\n0=KL.INI\n" } });
        } else if (archive == "older") {
            path = m_fx->home().path() + "/older.zip";
            // Older layout: a data file and no backup.ini. The "missing" row names a file that is
            // never created, and "none" leaves the name empty.
            makeZip(path, { { "KLSongs.dat", "x" } });
        } else if (archive == "missing") {
            path = m_fx->home().path() + "/missing.zip";
        }
        settings().backup.restoreName = path;
        // Stored choices: data off, settings on.
        settings().backup.restoreData = false;
        settings().backup.restoreLocal = true;
        TRestoreForm form("/the/dataset");
        QCOMPARE(form.windowTitle(), QString("Restore"));
        QCOMPARE(form.archiveEdit()->text(), path);
        QVERIFY(!form.dataBox()->isChecked());
        QCOMPARE(form.dataFolderEdit()->folder(), QString("/the/dataset"));
        QCOMPARE(form.settingsBox()->text(), QString("Restore Program Settings"));
        QCOMPARE(form.settingsBox()->isEnabled(), settingsEnabled);
        // Settings stay checked only where they are enabled, so the stored choice gives way when
        // the archive cannot supply settings.
        QCOMPARE(form.settingsBox()->isChecked(), settingsEnabled);
        // The settings folder is shown but cannot be edited.
        QVERIFY(!form.settingsFolderEdit()->isEnabled());
        // The application data folder is shown without its trailing delimiter.
        QCOMPARE(form.settingsFolderEdit()->text(), WithoutTrailingDelimiter(m_appData));
        QCOMPARE(form.restoreButton()->text(), QString("&Restore"));
        QVERIFY(form.restoreButton()->isDefault());

        // "..." asks for an existing zip file and checks the one chosen.
        QList<ExchangeFileRequest> requests;
        const QString other = m_fx->home().path() + "/other.zip";
        makeZip(other, { { "KL.INI", "x" }, { "backup.ini", "[Local]\nCount=1\n0=KL.INI\n" } });
        // Replaces the file dialog: records the request and answers with the indexed archive.
        setExchangeFileChooser([&](QWidget *, const ExchangeFileRequest &r) {
            requests << r;
            return other;
        });
        QTest::mouseClick(form.browseButton(), Qt::LeftButton);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].filter, QString("ZIP Files (*.zip)"));
        QCOMPARE(requests[0].mode, ExchangeFileRequest::Mode::Open);
        QCOMPARE(form.archiveEdit()->text(), other);
        // Choosing an archive that has backup.ini enables settings even in rows where they started
        // disabled.
        QVERIFY(form.settingsBox()->isEnabled());
    }

    void restoreRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "  "
                               << "You must specify a backup file name";
        QTest::newRow("missing") << "/no/such/KL1.zip"
                                 << "The backup file specified does not exist";
    }
    void restoreRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        TRestoreForm form(m_dataset);
        form.show();
        // An archive name made only of spaces counts as empty.
        form.archiveEdit()->setText(name);
        QTest::mouseClick(form.restoreButton(), Qt::LeftButton);
        QCOMPARE(messages(), QStringList { message });
        // A refused restore leaves the window open, hides the progress bar and stores no archive
        // name (it stays empty from the reset in init).
        QVERIFY(form.isVisible());
        QVERIFY(form.progressBar()->isHidden());
        QCOMPARE(settings().backup.restoreName, QString());
    }

    void olderArchiveAsksBeforeOverwriting()
    {
        CloseDataset();
        const QString archive = m_fx->home().path() + "/older.zip";
        // The fresh dataset holds KLSongs.dat; the lookup ignores letter case.
        QVERIFY(!findFileNoCase(m_dataset, "KLSongs.dat").isEmpty());
        // The entry's contents are not a valid table, so restoring it must fail.
        makeZip(archive, { { "KLSongs.dat", "not even a table" } });
        const QByteArray before = readFile(findFileNoCase(m_dataset, "KLSongs.dat"));
        settings().backup.restoreName = archive;
        TRestoreForm form(m_dataset);
        QVERIFY(!form.settingsBox()->isEnabled());
        // Answers No to the overwrite question.
        m_fx->recorder().confirmAnswer = false;
        QTest::mouseClick(form.restoreButton(), Qt::LeftButton);
        QCOMPARE(messages(), QStringList { kOverwriteQuestion });
        QCOMPARE(readFile(findFileNoCase(m_dataset, "KLSongs.dat")), before);
        // Even when the user declines, the window closes as accepted and remembers the archive
        // name.
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(settings().backup.restoreName, archive);

        // Yes: the file is not a table, so it is refused and the old stays.
        messages().clear();
        m_fx->recorder().confirmAnswer = true;
        // The second window opens with the stored archive name.
        TRestoreForm again(m_dataset);
        QTest::mouseClick(again.restoreButton(), Qt::LeftButton);
        // The question comes first, then one message naming the refused file; the old file stays
        // unchanged.
        QCOMPARE(messages().size(), 2);
        QCOMPARE(messages().first(), kOverwriteQuestion);
        QVERIFY2(messages().last().contains("KLSongs.dat"), qPrintable(messages().last()));
        QCOMPARE(readFile(findFileNoCase(m_dataset, "KLSongs.dat")), before);
    }

    void restoreCommandKeepsTheDatasetFolder()
    {
        // Settings saved while another dataset was current, with a setting
        // of their own to show that they came back.
        const QString other = m_fx->home().newFolder("other");
        // The archive's settings file records "other" as the current dataset and
        // "/from/the/archive" as the destination.
        appGlobals().currentDataset = other;
        settings().backup.backupDest = "/from/the/archive";
        QVERIFY(SaveSettings().ok());
        const QString archive = settingsOnlyBackup();
        QVERIFY(!archive.isEmpty());
        // Changes made after the backup; the restore must undo the setting and the filter, but
        // must keep m_dataset as the current dataset.
        appGlobals().currentDataset = m_dataset;
        settings().backup.backupDest = "/changed/since";
        QVERIFY(filtersModule()->SaveFilter("Songs", "changed condition").ok());

        shellServices() = ShellServices();
        // Keeps the main window from showing its start choices.
        settings().general.showStartChoices = false;
        TMainForm main;
        installBackupCommands(&main);
        // Refreshes which commands are enabled, so Restore can be checked.
        main.UpdateCommands();
        QVERIFY(main.commandAction(Command::Restore)->isEnabled());
        bool datasetClosedMeanwhile = false;
        setDialogRunner([&](QDialog *d) {
            auto *form = qobject_cast<TRestoreForm *>(d);
            if (!form)
                return int(QDialog::Rejected);
            // Recorded while the form runs: the command has already closed the dataset and
            // released the filters module.
            datasetClosedMeanwhile = !datasetState().open && !filtersModule();
            form->archiveEdit()->setText(archive);
            // Called after setText so the form examines the newly named archive before the boxes
            // are set.
            form->checkArchive();
            form->dataBox()->setChecked(false);
            form->settingsBox()->setChecked(true);
            QTest::mouseClick(form->restoreButton(), Qt::LeftButton);
            return form->result();
        });
        main.commandAction(Command::Restore)->trigger();
        // Afterwards the dataset is open again in its own folder, not in "other" taken from the
        // archive. The archive's destination and filter are back, and the archive name is stored.
        QVERIFY(datasetClosedMeanwhile);
        QVERIFY(datasetState().open);
        QCOMPARE(appGlobals().currentDataset, m_dataset);
        QCOMPARE(settings().backup.backupDest, QString("/from/the/archive"));
        QCOMPARE(settings().backup.restoreName, archive);
        QVERIFY(filtersModule());
        QCOMPARE(filtersModule()->LoadFilter("Songs"), QByteArray("saved condition"));
        IniFile written;
        // The settings file on disk is rewritten with the kept dataset folder and the restore
        // name.
        QVERIFY(written.load(appGlobals().settingsPath).ok());
        QCOMPARE(
            QDir::cleanPath(written.readString("General", "CurrentDataset")), QDir::cleanPath(m_dataset));
        QCOMPARE(written.readString("Backup", "RestoreName"), archive);
        main.close();
    }

    void backupCommandSavesTheSettings()
    {
        shellServices() = ShellServices();
        settings().general.showStartChoices = false;
        TMainForm main;
        installBackupCommands(&main);
        main.UpdateCommands();
        const QString dest = m_fx->home().newFolder("dest");
        QString written;
        // -1 stays only if the runner never saw a backup form.
        int progress = -1;
        setDialogRunner([&](QDialog *d) {
            auto *form = qobject_cast<TBackupForm *>(d);
            if (!form)
                return int(QDialog::Rejected);
            form->folderEdit()->setFolder(dest);
            QTest::mouseClick(form->backupButton(), Qt::LeftButton);
            written = form->archivePath();
            // Read once the backup has finished; the test expects 100.
            progress = form->progressBar()->value();
            return form->result();
        });
        main.commandAction(Command::Backup)->trigger();
        QVERIFY(!written.isEmpty());
        QCOMPARE(progress, 100);
        // A full backup contains the data file; the name is matched without regard to letter case.
        QVERIFY(entriesOf(written).contains("KLSongs.dat", Qt::CaseInsensitive));
        QVERIFY(datasetState().open);
        IniFile ini;
        QVERIFY(ini.load(appGlobals().settingsPath).ok());
        // The command saves the chosen destination to the settings file on disk.
        QCOMPARE(ini.readString("Backup", "BackupDest"), dest);
        main.close();
    }

    void windowsAsTheUserSeesThem()
    {
        QList<int> topics;
        shellServices() = ShellServices();
        // Collects each help topic requested instead of opening help.
        shellServices().showHelpTopic = [&](int topic, QWidget *) { topics << topic; };
        QStringList local, data;
        DatasetFileLists(local, data);
        TBackupForm backup(local, data);
        backup.folderEdit()->setFolder("/home/user/Backups");
        // Shows the progress bar at 40 so the captured images include it.
        backup.progressBar()->show();
        backup.progressBar()->setValue(40);
        backup.show();
        TRestoreForm restore(m_dataset);
        restore.archiveEdit()->setText("/home/user/Backups/KL081231235959.zip");
        restore.show();
        QVERIFY(QTest::qWaitForWindowExposed(&restore));
        // Images are saved only when KL_GRAB_DIR is set.
        const QString out = qEnvironmentVariable("KL_GRAB_DIR");
        if (!out.isEmpty()) {
            backup.grab().save(out + "/backup.png");
            restore.grab().save(out + "/restore.png");
        }
        QVERIFY(backup.width() >= 400 && restore.width() >= 440); // room for a full path
        QTest::mouseClick(backup.helpButton(), Qt::LeftButton);
        QTest::mouseClick(restore.helpButton(), Qt::LeftButton);
        // Both help buttons ask for the same topic, 310.
        QCOMPARE(topics, (QList<int> { 310, 310 }));
        // Drops the help hook, which captures the local list by reference.
        shellServices() = ShellServices();
    }
};

QTEST_MAIN(TestBackupForms)
#include "tst_backupforms.moc"
