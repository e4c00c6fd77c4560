/*
 * Tests the song merge window, the lyrics copy window and the main-window commands that open them,
 * against real song datasets built by DatasetFixture. init() gives each test a fresh fixture with
 * a closed merge dataset of two songs and an open current dataset of two others, and moves native
 * QSettings into the fixture home. Modal dialogs are replaced through setDialogRunner and file
 * pickers through setFileChooser, so tests read or drive a dialog's state and choose its result
 * without user input. The namespace helpers find grid columns by header text, so the checks follow
 * what a user sees rather than column positions.
 */
#include "ui/songs/copylyricsform.h"
#include "ui/songs/lyricform.h"
#include "ui/songs/mergeform.h"
#include "ui/songs/songtools.h"

#include "core/framework/filtercondition.h"
#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "engine/database.h"
#include "engine/table.h"
#include "ui/framework/filtereditor.h"
#include "ui/framework/vffilterdialog.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellservices.h"

#include "support/datasetfixture.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QtTest>

namespace {

// The titles a grid shows, top to bottom.
QStringList gridTitles(const QTableView *grid)
{
    QStringList titles;
    const QAbstractItemModel *model = grid->model();
    // Every header is searched, and the last column titled Title wins. Without one, the column
    // stays -1, the indexes are invalid and each row yields an empty string.
    int column = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == "Title")
            column = c;
    for (int r = 0; r < model->rowCount(); ++r)
        titles << model->index(r, column).data().toString();
    return titles;
}

// Headers of the columns that are not hidden, left to right, so tests compare only what the user
// sees.
QStringList shownHeaders(const QTableView *grid)
{
    QStringList headers;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            headers << grid->model()->headerData(c, Qt::Horizontal).toString();
    return headers;
}

// Title of the current row, taken from the first column headed Title; empty when there is no such
// column.
QString selectedTitle(const QTableView *grid)
{
    const QAbstractItemModel *model = grid->model();
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == "Title")
            return grid->currentIndex().siblingAtColumn(c).data().toString();
    return QString();
}

} // namespace

class TestMergeForm : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        // Native settings go under the fixture home, so the tests never touch the user's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_fx->home().path() + "/config");
        // Cleared so the shell runs its usual reopening of managers, which the main-window test
        // checks.
        datasetState().skipReopenManagers = false;
        // Fresh shell services for each test.
        shellServices() = ShellServices();
        // Closed dataset whose two songs are listed here in file order, with only the first having
        // lyrics; grids show them sorted by title.
        m_mergeFile = m_fx->makeClosed("merge",
                          { { { "TITLE", "Be Thou My Vision" }, { "AUTHOR", "Irish" },
                                { "LYRICS", "Be Thou\r\nmy vision" } },
                              { { "TITLE", "Abide With Me" }, { "AUTHOR", "Lyte" } } })
            + "/KLSongs.dat";
        // The open dataset that the form treats as current.
        m_fx->openNew("current",
            { { { "TITLE", "Amazing Grace" }, { "AUTHOR", "Newton" } },
                { { "TITLE", "Crown Him" }, { "AUTHOR", "Bridges" } } });
    }
    void cleanup()
    {
        // Drops the dialog hook first, because its lambdas capture locals of the finished test.
        setDialogRunner({});
        m_fx.reset();
        shellServices() = ShellServices();
    }

    void buttonsFollowTheTablesThatAreOpen()
    {
        // Built before the form exists, since it closes and reopens the current dataset.
        const QString older = makeOlderDataset();
        TMergeForm form;
        QCOMPARE(form.windowTitle(), QString("Merge Songs"));
        QCOMPARE(shownHeaders(form.currentGrid()), QStringList({ "Title", "Author" }));
        QCOMPARE(gridTitles(form.currentGrid()), QStringList({ "Amazing Grace", "Crown Him" }));
        QVERIFY(form.currentLyricsButton()->isEnabled() && form.currentFilterButton()->isEnabled());
        // There is no merge file yet, so every merge-side and copy button starts disabled while
        // the current side works.
        QVERIFY(!form.mergeLyricsButton()->isEnabled() && !form.mergeFilterButton()->isEnabled());
        QVERIFY(!form.copyUpButton()->isEnabled() && !form.copyDownButton()->isEnabled());

        QString offered;
        // The chooser records the start path it is offered and returns the merge file.
        form.setFileChooser([&](QWidget *, const QString &start) {
            offered = start;
            return m_mergeFile;
        });
        form.browseButton()->click();
        QCOMPARE(form.fileEdit()->text(), m_mergeFile);
        QCOMPARE(shownHeaders(form.mergeGrid()), QStringList({ "Title", "Author" }));
        QCOMPARE(gridTitles(form.mergeGrid()), QStringList({ "Abide With Me", "Be Thou My Vision" }));
        for (QPushButton *b : { form.mergeLyricsButton(), form.mergeFilterButton(), form.copyUpButton(),
                 form.copyDownButton() })
            QVERIFY2(b->isEnabled(), qPrintable(b->text()));
        QVERIFY(m_fx->recorder().messages.isEmpty());

        // A file of an older songs table: the message, and the merge side closes.
        form.setFileChooser([&](QWidget *, const QString &start) {
            offered = start;
            return older;
        });
        form.browseButton()->click();
        // The chooser was offered the file picked before.
        QCOMPARE(offered, m_mergeFile);
        QCOMPARE(m_fx->recorder().messages,
            QStringList({ "The merge song file cannot be opened because it is a different "
                          "version than the current song file." }));
        QVERIFY(!form.copyUpButton()->isEnabled() && !form.copyDownButton()->isEnabled());
        QVERIFY(!form.mergeLyricsButton()->isEnabled());
        QVERIFY(!form.mergeTable());
        // Either no model or an empty one counts as cleared.
        QVERIFY(!form.mergeGrid()->model() || form.mergeGrid()->model()->rowCount() == 0);
        QVERIFY(form.currentLyricsButton()->isEnabled());
    }

    void mergeLocationIsReadOnOpenAndSavedOnClose()
    {
        // A remembered location is opened when the form is built.
        settings().general.mergeLocation = m_mergeFile;
        {
            TMergeForm form;
            QCOMPARE(form.fileEdit()->text(), m_mergeFile);
            QCOMPARE(gridTitles(form.mergeGrid()), QStringList({ "Abide With Me", "Be Thou My Vision" }));
            const QString other = m_fx->makeClosed("other", { { { "TITLE", "Holy" } } }) + "/klsongs.dat";
            form.setFileChooser([&](QWidget *, const QString &) { return other; });
            form.browseButton()->click();
            QCOMPARE(gridTitles(form.mergeGrid()), QStringList({ "Holy" }));
            // Close stores the last chosen file in settings.
            form.closeButton()->click();
        }
        const QString saved = settings().general.mergeLocation;
        QVERIFY(saved.endsWith("/other/klsongs.dat"));
        // Clearing and then reloading shows the value reached the settings file, not just memory.
        settings().general.mergeLocation.clear();
        LoadSettings();
        QCOMPARE(settings().general.mergeLocation, saved);

        // A remembered file that is gone: the merge side stays empty, nothing is said.
        settings().general.mergeLocation = m_fx->home().path() + "/gone/KLSongs.dat";
        // A missing remembered file is skipped without a message.
        TMergeForm form;
        QVERIFY(!form.mergeTable());
        QVERIFY(!form.copyDownButton()->isEnabled());
        QVERIFY(m_fx->recorder().messages.isEmpty());
    }

    void copiesKeepTheGridsOnTheirRecords()
    {
        settings().general.mergeLocation = m_mergeFile;
        TMergeForm form;
        // The current grid is sorted by title, so row 1 is Crown Him; merge row 1 is Be Thou My
        // Vision.
        form.currentGrid()->selectRow(1);
        QCOMPARE(form.currentTable()->value("TITLE").toString(), QString("Crown Him"));
        form.mergeGrid()->selectRow(1);
        QCOMPARE(form.mergeTable()->value("TITLE").toString(), QString("Be Thou My Vision"));

        // Copy Down inserts the merge song into the current table. Sorted, it lands in the middle,
        // and both grid and table stay on Crown Him, now at row 2.
        form.copyDownButton()->click();
        QCOMPARE(gridTitles(form.currentGrid()),
            QStringList({ "Amazing Grace", "Be Thou My Vision", "Crown Him" }));
        QCOMPARE(selectedTitle(form.currentGrid()), QString("Crown Him"));
        QCOMPARE(form.currentTable()->value("TITLE").toString(), QString("Crown Him"));

        // Copy Up brings Crown Him across, while the merge selection stays on Be Thou My Vision.
        form.copyUpButton()->click();
        QCOMPARE(
            gridTitles(form.mergeGrid()), QStringList({ "Abide With Me", "Be Thou My Vision", "Crown Him" }));
        QCOMPARE(selectedTitle(form.mergeGrid()), QString("Be Thou My Vision"));
        QVERIFY(m_fx->recorder().messages.isEmpty());

        // Sort By switches both sides.
        form.sortBy()->setCurrentIndex(1);
        // Index 1 is the AUTHOR order, as the indexName check shows.
        form.setSortIndex(1);
        QCOMPARE(form.currentTable()->indexName(), QString("AUTHOR"));
        // The merge side by author (Bridges, Irish, Lyte) gives Crown Him, Be Thou My Vision,
        // Abide With Me.
        QCOMPARE(
            gridTitles(form.mergeGrid()), QStringList({ "Crown Him", "Be Thou My Vision", "Abide With Me" }));
        QCOMPARE(selectedTitle(form.mergeGrid()), QString("Be Thou My Vision"));
        QCOMPARE(selectedTitle(form.currentGrid()), QString("Crown Him"));
    }

    void lyricsShowTheSelectedSongReadOnly()
    {
        settings().general.mergeLocation = m_mergeFile;
        TMergeForm form;
        form.mergeGrid()->selectRow(1);
        QString title, text;
        bool readOnly = false, saveEnabled = true;
        // The runner inspects the lyrics dialog instead of showing it, then rejects it.
        setDialogRunner([&](QDialog *d) {
            auto *lyrics = qobject_cast<TLyricForm *>(d);
            if (lyrics) {
                title = lyrics->windowTitle();
                text = lyrics->lyrics();
                readOnly = lyrics->memo()->isReadOnly();
                saveEnabled = lyrics->saveButton()->isEnabled();
            }
            return int(QDialog::Rejected);
        });
        form.mergeLyricsButton()->click();
        QCOMPARE(title, QString("Be Thou My Vision"));
        QCOMPARE(text, QString("Be Thou\r\nmy vision"));
        QVERIFY(readOnly);
        // Songs from the merge file can be read but not edited or saved.
        QVERIFY(!saveEnabled);
    }

    void savedFiltersAreAppliedAndKept()
    {
        // Builds a one-leaf AND group on TITLE as JSON; the same builder gives the expected values
        // below.
        const auto only = [](const QString &title) {
            return FilterCondition::group(FilterCondition::Join::And,
                { FilterCondition::leaf("TITLE", FilterCondition::Operator::Equal, title) })
                .toJson();
        };
        // MergeRemote holds the merge side's saved filter before the form opens.
        QVERIFY(filtersModule()->SaveFilter("MergeRemote", only("Abide With Me")).ok());
        settings().general.mergeLocation = m_mergeFile;
        TMergeForm form;
        QStringList titles;
        // Cancel: the saved filter is still applied when the dialog opens.
        setDialogRunner([&](QDialog *d) {
            titles << d->windowTitle();
            return int(QDialog::Rejected);
        });
        // Even when cancelled, opening the dialog applies the saved filter to the merge grid.
        form.mergeFilterButton()->click();
        QCOMPARE(gridTitles(form.mergeGrid()), QStringList({ "Abide With Me" }));

        // OK on the current side stores the conditions under their own name.
        setDialogRunner([&](QDialog *d) {
            titles << d->windowTitle();
            auto *filter = qobject_cast<TVFFilterDialog *>(d);
            // Sets the conditions on the dialog's builder and accepts, as pressing OK would.
            filter->builder()->setCondition(FilterCondition::fromJson(only("Crown Him")).value());
            filter->accept();
            return int(filter->result());
        });
        form.currentFilterButton()->click();
        QCOMPARE(titles, QStringList({ "Filter Merge Dataset", "Filter Current Dataset" }));
        QCOMPARE(gridTitles(form.currentGrid()), QStringList({ "Crown Him" }));
        QCOMPARE(gridTitles(form.mergeGrid()), QStringList({ "Abide With Me" }));
        // OK on the current side saved the filter under MergeLocal, and MergeRemote is unchanged.
        QCOMPARE(FilterCondition::fromJson(filtersModule()->LoadFilter("MergeLocal"))->toJson(),
            only("Crown Him"));
        QCOMPARE(FilterCondition::fromJson(filtersModule()->LoadFilter("MergeRemote"))->toJson(),
            only("Abide With Me"));
    }

    void copyLyricsRunsWithTheWindowDisabled()
    {
        // Gives the first song lyrics so the copy has something to produce. The table is released
        // before the form runs.
        auto songs = *dmSongs()->NewSongsTable();
        QVERIFY(songs->first().ok());
        QVERIFY(
            songs->edit().ok() && songs->setValue("LYRICS", ".C\r\nHoly holy").ok() && songs->post().ok());
        songs.reset();

        TCopyLyricsForm form;
        QCOMPARE(form.windowTitle(), QString("Copy Lyrics"));
        QList<int> percents;
        bool disabledDuring = true;
        // Checked at every progress report: the window and both buttons must be disabled while
        // copying.
        connect(&form, &TCopyLyricsForm::progressChanged, this, [&](int percent) {
            percents << percent;
            disabledDuring = disabledDuring && !form.isEnabled() && !form.copyButton()->isEnabled()
                && !form.closeButton()->isEnabled();
        });
        form.copyButton()->click();
        // Two reports for the two songs in the dataset: 1 of 2 and 2 of 2.
        QCOMPARE(percents, QList<int>({ 50, 100 }));
        QVERIFY(disabledDuring);
        QCOMPARE(form.progressBar()->value(), 100);
        QVERIFY(form.isEnabled() && form.copyButton()->isEnabled() && form.closeButton()->isEnabled());
        // Only the song that was given lyrics ends up with a non-empty LYRICS2.
        QCOMPARE(
            m_fx->db()->query("SELECT COUNT(*) FROM KLSongs WHERE LYRICS2 <> ''")->rows[0][0].toInt(), 1);

        // After an error the window comes back too.
        CloseDataset();
        // With no dataset the copy fails with a message, and the window and buttons are enabled
        // again.
        form.copyButton()->click();
        QCOMPARE(m_fx->recorder().messages, QStringList({ "No dataset is open" }));
        QVERIFY(form.isEnabled() && form.copyButton()->isEnabled() && form.closeButton()->isEnabled());
    }

    void mainWindowCommandsCloseAndReopenTheManagers()
    {
        // Rejects anything modal the main window opens while starting up.
        setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
        settings().general.showStartChoices = false;
        TMainForm main;
        installSongTools(&main);
        // Stub song manager that is deleted on close, so managerWindow shows whether it is open.
        main.setManagerFactory(ManagerKind::Song, [](QMdiArea *area) {
            auto *w = new QMdiSubWindow;
            w->setWidget(new QLineEdit);
            w->setAttribute(Qt::WA_DeleteOnClose);
            area->addSubWindow(w);
            return w;
        });
        main.UpdateCommands();
        QVERIFY(main.showManager(ManagerKind::Song));
        QVERIFY(main.commandAvailable(Command::MergeSongs) && main.commandAvailable(Command::CopyLyrics));

        QStringList ran;
        // Records each dialog's class and whether the song manager was open while that dialog ran.
        setDialogRunner([&](QDialog *d) {
            ran << QString("%1 %2")
                       .arg(d->metaObject()->className())
                       .arg(main.managerWindow(ManagerKind::Song) ? "open" : "closed");
            return int(QDialog::Rejected);
        });
        main.commandAction(Command::MergeSongs)->trigger();
        QVERIFY(main.managerWindow(ManagerKind::Song));
        main.commandAction(Command::CopyLyrics)->trigger();
        QVERIFY(main.managerWindow(ManagerKind::Song));
        // Both commands close the manager while their window runs and reopen it afterwards.
        QCOMPARE(ran, QStringList({ "TMergeForm closed", "TCopyLyricsForm closed" }));

        // Without a dataset Copy Lyrics still runs and the remembered managers stay as they were.
        CloseDataset();
        // The remembered manager setting survives closing the dataset and running Copy Lyrics.
        QVERIFY(settings().managers.song);
        ran.clear();
        main.commandAction(Command::CopyLyrics)->trigger();
        QCOMPARE(ran, QStringList({ "TCopyLyricsForm closed" }));
        QVERIFY(settings().managers.song);
    }

private:
    // A merge file whose songs table is one minor version older; the
    // current dataset is opened again afterwards.
    QString makeOlderDataset()
    {
        // The path is kept here and restored before reopening, because closing the dataset changes
        // what counts as current.
        const QString current = appGlobals().currentDataset;
        CloseDataset();
        const QString folder = m_fx->makeClosed("older", { { { "TITLE", "Old" } } });
        engine::Database db;
        // Opens the closed folder with the engine and rewrites the table's version numbers. A
        // failure only warns, and the version-message check in the test then fails.
        if (!db.open(folder).ok()
            || !db.exec("ALTER TABLE KLSongs USER MAJOR VERSION 3 USER MINOR VERSION 3 NOBACKUP").ok())
            qWarning() << "cannot lower the version";
        db.close();
        appGlobals().currentDataset = current;
        (void)OpenDataset();
        return folder + "/KLSongs.dat";
    }

    // Per-test fixture, rebuilt in init and released in cleanup. It provides the home folder, the
    // open dataset, the database and the message recorder.
    std::unique_ptr<DatasetFixture> m_fx;
    // Full path of the merge dataset's KLSongs.dat, set in init.
    QString m_mergeFile;
};

// Qt Test entry point: init and cleanup run around each test slot.
QTEST_MAIN(TestMergeForm)
#include "tst_mergeform.moc"
