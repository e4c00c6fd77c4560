/*
 * Tests the song import wizard, the CRD import window, the export window, and the main-window
 * commands that open them, each on a new dataset from DatasetFixture. init moves QSettings into
 * the fixture's home. It also installs a file chooser that records every ExchangeFileRequest and
 * returns m_answer, so a test sets m_answer, clicks a browse or add button, and then checks both
 * the request and the field that received the answer. User messages are read back from the
 * fixture's recorder. cleanup removes the chooser and any dialog runner before the fixture goes.
 * The child and column helpers find named widgets and read one column of a tree's top-level items.
 */
#include "ui/exchange/exchangecommands.h"
#include "ui/exchange/exchangefiles.h"
#include "ui/exchange/exportform.h"
#include "ui/exchange/importcrdform.h"
#include "ui/exchange/importform.h"
#include "ui/framework/filtereditor.h"
#include "ui/shell/helpwindow.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellservices.h"

#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"

#include "support/datasetfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

class TestExchangeForms : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DatasetFixture> m_fx;
    QList<ExchangeFileRequest> m_requests;
    QString m_answer;

    engine::Database *db() { return m_fx->db(); }
    int songCount() { return m_fx->songCount(); }
    static QString fixture(const char *name) { return testDataDir() + "/exchange/" + name; }
    template <typename T> static T *child(QWidget *w, const char *name)
    {
        // A missing name is only logged, and the caller gets null.
        T *c = w->findChild<T *>(QString::fromLatin1(name));
        if (!c)
            qWarning() << "no child" << name;
        return c;
    }
    static QStringList column(QTreeWidget *list, int c)
    {
        QStringList texts;
        // Reads top-level items only, in display order.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts << list->topLevelItem(i)->text(c);
        return texts;
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        // Native user-scope settings go under the fixture's home, so tests never touch the real
        // user's configuration.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_fx->home().path() + "/config");
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
        m_requests.clear();
        m_answer.clear();
        // The chooser returns whatever m_answer holds at the moment of the call.
        setExchangeFileChooser([this](QWidget *, const ExchangeFileRequest &r) {
            m_requests << r;
            return m_answer;
        });
    }

    void cleanup()
    {
        setExchangeFileChooser({});
        setDialogRunner({});
        m_fx.reset();
    }

    void importWizardWalkThrough()
    {
        TImportForm form;
        QCOMPARE(form.windowTitle(), QString("Import Songs"));
        QCOMPARE(form.currentPage(), 0);
        // On the first page Back is off and Next is on.
        QVERIFY(!form.backButton()->isEnabled() && form.nextButton()->isEnabled());
        QCOMPARE(form.cancelButton()->text(), QString("Cancel"));

        m_answer = fixture("songs-1252.csv");
        QTest::mouseClick(child<QToolButton>(&form, "browse"), Qt::LeftButton);
        QCOMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests[0].filter, QString("Text file (*.txt *.csv);;Any file (*)"));
        QCOMPARE(form.fileBox()->text(), m_answer);
        // The first line supplies the column names, which become the source list below.
        form.firstLineBox()->setChecked(true);

        QTest::mouseClick(form.nextButton(), Qt::LeftButton);
        QCOMPARE(form.currentPage(), 1);
        QVERIFY(form.backButton()->isEnabled() && form.nextButton()->isEnabled());
        QCOMPARE(column(form.sourceList(), 0),
            (QStringList { "TITLE", "AUTHOR", "LYRICS", "ACTIVE", "INTRODUCED" }));
        QCOMPARE(form.destinationList()->topLevelItem(0)->text(0), QString("Song #"));
        QCOMPARE(form.destinationList()->topLevelItem(0)->text(1), QString("Integer"));
        // Map all pairs each source column with the destination of the same field; LYRICS becomes
        // "Lyrics/Chords".
        QTest::mouseClick(child<QPushButton>(&form, "mapall"), Qt::LeftButton);
        QCOMPARE(column(form.sourceList(), 1),
            (QStringList { "Title", "Author", "Lyrics/Chords", "Active", "Introduced" }));
        // Map: the selected source row to the selected destination row.
        form.sourceList()->setCurrentItem(form.sourceList()->topLevelItem(1));
        // Clear removes only the selected source row's mapping.
        QTest::mouseClick(child<QPushButton>(&form, "clear"), Qt::LeftButton);
        QCOMPARE(form.sourceList()->topLevelItem(1)->text(1), QString());
        form.destinationList()->setCurrentItem(form.destinationList()->topLevelItem(3)); // COPYRIGHT
        QTest::mouseClick(child<QPushButton>(&form, "map"), Qt::LeftButton);
        QCOMPARE(form.sourceList()->topLevelItem(1)->text(1), QString("Copyright"));

        QTest::mouseClick(form.nextButton(), Qt::LeftButton);
        QCOMPARE(form.currentPage(), 2);
        QTest::mouseClick(child<QPushButton>(&form, "importTemporary"), Qt::LeftButton);
        QTableView *grid = form.grid();
        // The temporary table holds one row per data line of the file.
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(child<QProgressBar>(&form, "temporaryProgress")->value(), 100);
        // Hidden columns stay out of the grid.
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            QVERIFY(grid->model()->headerData(c, Qt::Horizontal).toString() != "Lyrics/Chords");
        // Ctrl+Del removes the selected rows; Insert adds none.
        grid->selectRow(1);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(grid->model()->rowCount(), 2);
        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(grid->model()->rowCount(), 2);
        // Cells take values by the import's rules.
        const int titleColumn = 1;
        QCOMPARE(grid->model()->headerData(titleColumn, Qt::Horizontal).toString(), QString("Title"));
        // A title edit is accepted.
        QVERIFY(grid->model()->setData(grid->model()->index(1, titleColumn), "Shorter"));
        // The Introduced column is found by its header, because the mapping decides where it sits.
        int introduced = -1;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == "Introduced")
                introduced = c;
        // A value that is not a date is refused, and the user is told why.
        QVERIFY(!grid->model()->setData(grid->model()->index(1, introduced), "soon"));
        QCOMPARE(m_fx->recorder().messages.value(0), QString("'soon' is not a valid date"));

        QTest::mouseClick(form.nextButton(), Qt::LeftButton);
        QCOMPARE(form.currentPage(), 3);
        // On the last page Next is off.
        QVERIFY(form.backButton()->isEnabled() && !form.nextButton()->isEnabled());
        child<QRadioButton>(&form, "duplicates1")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(&form, "importSongs"), Qt::LeftButton);
        // Two rows were left after the Ctrl+Del, so two songs are stored.
        QCOMPARE(songCount(), 2);
        QCOMPARE(db()->query("SELECT COPYRIGHT FROM KLSongs WHERE TITLE='Shorter'")->rows[0][0].toString(),
            QString("Lee"));
        QCOMPARE(child<QProgressBar>(&form, "songsProgress")->value(), 100);
        // Once songs are imported, Cancel reads Close.
        QCOMPARE(form.cancelButton()->text(), QString("Close"));

        // Closing writes KLImport.ini; the next wizard starts from it.
        QTest::mouseClick(form.cancelButton(), Qt::LeftButton);
        // The settings file lands in the app data folder.
        QVERIFY(QFile::exists(appGlobals().appDataFolder + "KLImport.ini"));
        TImportForm again;
        QCOMPARE(again.fileBox()->text(), m_answer);
        QVERIFY(child<QRadioButton>(&again, "duplicates1")->isChecked());
        again.goNext();
        QCOMPARE(column(again.sourceList(), 1),
            (QStringList { "Title", "Copyright", "Lyrics/Chords", "Active", "Introduced" }));
        // Back to page 2 from page 3 re-reads and keeps the mapping too.
        again.goNext();
        again.goBack();
        QCOMPARE(again.currentPage(), 1);
        QCOMPARE(column(again.sourceList(), 1).value(1), QString("Copyright"));
        // The same file chosen again in the dialog keeps it; another one does not.
        again.goBack();
        again.browseFile();
        again.goNext();
        QCOMPARE(column(again.sourceList(), 1).value(1), QString("Copyright"));
        again.goBack();
        QFile other(m_fx->home().path() + "/other.csv");
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("TITLE,AUTHOR,LYRICS,ACTIVE,INTRODUCED\r\n");
        other.close();
        m_answer = other.fileName();
        again.browseFile();
        again.goNext();
        // The new file's five columns all come back unmapped, as five empty strings.
        QCOMPARE(column(again.sourceList(), 1), QStringList(5));
    }

    void importSongFilesWalkThrough()
    {
        // An existing song whose title nearly matches one of the imported ones, so the duplicate
        // check fires.
        QVERIFY(postSong({ { "TITLE", "Morning  Light." }, { "AUTHOR", "Someone, Else" } }));
        {
            TImportForm form;
            form.formatBox()->setCurrentIndex(form.formatBox()->findText("ChordPro"));
            // Choosing ChordPro shows the file list page instead of the single file box.
            QCOMPARE(
                child<QStackedWidget>(&form, "sources")->currentWidget(), form.fileList()->parentWidget());
            m_answer = testDataDir() + "/exchange/chordpro";
            QTest::mouseClick(child<QPushButton>(&form, "AddFolder"), Qt::LeftButton);
            QCOMPARE(m_requests.last().mode, ExchangeFileRequest::Mode::Folder);
            // The chooser's answer holds two paths split by a newline; the folder already listed
            // is not added again, so there are two entries.
            m_answer
                = testDataDir() + "/exchange/openlyrics/broken.xml\n" + testDataDir() + "/exchange/chordpro";
            QTest::mouseClick(child<QPushButton>(&form, "AddFiles"), Qt::LeftButton);
            QCOMPARE(m_requests.last().mode, ExchangeFileRequest::Mode::OpenMany);
            QCOMPARE(form.fileList()->count(), 2); // the folder once

            // No mapping: Next goes from the files to the temporary table and back.
            form.goNext();
            QCOMPARE(form.currentPage(), 2);
            form.goBack();
            QCOMPARE(form.currentPage(), 0);
            form.goNext();
            QTest::mouseClick(child<QPushButton>(&form, "importTemporary"), Qt::LeftButton);
            QCOMPARE(form.grid()->model()->rowCount(), 3);
            // The file that cannot be read is listed as refused and adds no row.
            QCOMPARE(form.refusedList()->count(), 1);
            QVERIFY(form.refusedList()->item(0)->text().contains("broken.xml"));
            // Rows can be taken out before storing.
            form.grid()->selectRow(2);
            form.deleteSelectedRows();
            QCOMPARE(form.grid()->model()->rowCount(), 2);

            form.goNext();
            // Answers no to the confirmation the duplicate raises.
            m_fx->recorder().confirmAnswer = false;
            QTest::mouseClick(child<QPushButton>(&form, "importSongs"), Qt::LeftButton);
            // The message names both the incoming title and the stored one it resembles.
            QVERIFY2(m_fx->recorder().messages.last().contains(
                         "\"Morning Light\" looks like \"Morning  Light.\" (same title)"),
                qPrintable(m_fx->recorder().messages.join('|')));
            QCOMPARE(form.summaryLabel()->text(), QString("1 imported, 0 replaced, 0 skipped"));
            // The stored song plus the single imported one.
            QCOMPARE(songCount(), 2);
            form.accept();
        }
        // The format is kept for the next import.
        TImportForm again;
        // The format comes back, but the file list starts empty.
        QCOMPARE(again.formatBox()->currentText(), QString("ChordPro"));
        QCOMPARE(again.fileList()->count(), 0);
    }

    void exportSongFiles()
    {
        QVERIFY(postSong({ { "TITLE", "Quiet Waters" }, { "LYRICS", ".G\r\n Still" } }));
        TExportForm form;
        form.formatBox()->setCurrentIndex(form.formatBox()->findText("OpenLyrics"));
        // OpenLyrics writes one file per song, so the one-file option is hidden and Export first
        // asks for a folder.
        QVERIFY(form.oneFileBox()->isHidden());
        QTest::mouseClick(child<QPushButton>(&form, "export"), Qt::LeftButton);
        QCOMPARE(m_fx->recorder().messages.last(), QString("Please specify a folder"));
        m_answer = m_fx->home().path() + "/lyrics";
        QTest::mouseClick(child<QToolButton>(&form, "browse"), Qt::LeftButton);
        QCOMPARE(m_requests.last().mode, ExchangeFileRequest::Mode::Folder);
        QTest::mouseClick(child<QPushButton>(&form, "export"), Qt::LeftButton);
        QCOMPARE(m_fx->recorder().messages.last(), QString("Export completed"));
        // Each song's file is named after its title.
        QVERIFY(QFile::exists(m_answer + "/Quiet Waters.xml"));

        form.formatBox()->setCurrentIndex(form.formatBox()->findText("ChordPro"));
        // ChordPro offers one file for all songs; with it checked, browse asks for a file to save
        // with the "cho" suffix.
        QVERIFY(!form.oneFileBox()->isHidden());
        form.oneFileBox()->setChecked(true);
        m_answer = m_fx->home().path() + "/all.cho";
        QTest::mouseClick(child<QToolButton>(&form, "browse"), Qt::LeftButton);
        QCOMPARE(m_requests.last().mode, ExchangeFileRequest::Mode::Save);
        QCOMPARE(m_requests.last().defaultSuffix, QString("cho"));
        QTest::mouseClick(child<QPushButton>(&form, "export"), Qt::LeftButton);
        QFile f(m_answer);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("{title: Quiet Waters}"));
    }

    void importMessages()
    {
        TImportForm form;
        form.goNext();
        // Next with no file gives the file's error and leaves the source list empty.
        QCOMPARE(m_fx->recorder().messages.size(), 1); // no file: its error
        QCOMPARE(form.sourceList()->topLevelItemCount(), 0);
        form.goNext();
        form.goNext();
        // The wizard still reaches page 3 after two more Next calls.
        QCOMPARE(form.currentPage(), 3);
        form.importToSongs();
        // Importing songs before the temporary table is filled is refused, and the button stays
        // Cancel.
        QCOMPARE(m_fx->recorder().messages.value(1), QString("You must first complete Step 3!"));
        QCOMPARE(form.cancelButton()->text(), QString("Cancel"));

        QFile f(m_fx->home().path() + "/bad.csv");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("TITLE,TIMESUSED\r\nA,1\r\nB,many\r\n");
        f.close();
        form.goBack();
        form.goBack();
        form.goBack();
        QCOMPARE(form.currentPage(), 0);
        form.fileBox()->setText(f.fileName());
        form.firstLineBox()->setChecked(true);
        form.goNext();
        form.mapAll();
        form.goNext();
        form.importToTemporary();
        // The bad value is named with its line and column, and only the good row reaches the grid.
        QCOMPARE(m_fx->recorder().messages.last(),
            QString("Line 3, column TIMESUSED: 'many' is not a valid integer value"));
        QCOMPARE(form.grid()->model()->rowCount(), 1);
        form.reject();
    }

    void crdImportWindow()
    {
        TImportCRDForm form;
        QCOMPARE(form.windowTitle(), QString("Import CRD File"));
        // The contents box uses the lyrics font face from the settings.
        QCOMPARE(form.contents()->font().family(), settings().lyricsFont.face);
        m_answer = fixture("morning-1252.crd");
        QTest::mouseClick(child<QToolButton>(&form, "browse"), Qt::LeftButton);
        QCOMPARE(m_requests.value(0).title, QString("Open CRD File"));
        QCOMPARE(m_requests.value(0).filter, QString("CRD Files (*.crd *.txt);;All Files (*)"));
        QCOMPARE(form.titleBox()->text(), QString("Morning Song"));
        QCOMPARE(form.author(), QString("Smith, John"));
        // The box shows LF line ends; the stored lyrics below use CR LF.
        QVERIFY(form.contents()->toPlainText().startsWith("\n.G       C    G\n Morning has come again\n"));

        form.titleBox()->setText("Morning Has Come");
        QTest::mouseClick(child<QPushButton>(&form, "import"), Qt::LeftButton);
        QCOMPARE(m_fx->recorder().messages, QStringList { "CRD file successfully imported" });
        const auto row = db()->query("SELECT TITLE, AUTHOR, COPYRIGHT, LYRICS FROM KLSongs")->rows;
        QCOMPARE(row.size(), 1);
        QCOMPARE(row[0][0].toString(), QString("Morning Has Come"));
        QCOMPARE(row[0][2].toString(), QString(" Hymn House"));
        QVERIFY(row[0][3].toString().startsWith("\r\n.G       C    G\r\n Morning has come again\r\n"));

        // A second file without an author line leaves the author empty.
        form.fileBox()->setText(fixture("noheader-utf8.crd"));
        // Return in the file box reads that file.
        QTest::keyClick(form.fileBox(), Qt::Key_Return);
        QCOMPARE(form.titleBox()->text(), QString::fromUtf8("First Light été"));
        QCOMPARE(form.author(), QString());
        // An unreadable file: its message, the title cleared, the contents kept.
        const QString before = form.contents()->toPlainText();
        form.readFile(m_fx->home().path() + "/none.crd");
        // The second message is the read error; the title is cleared and the contents stay as they
        // were.
        QCOMPARE(m_fx->recorder().messages.size(), 2);
        QCOMPARE(form.titleBox()->text(), QString());
        QCOMPARE(form.contents()->toPlainText(), before);
    }

    void exportWindow()
    {
        // Two songs, only one of them active, each added through append, setValue and post.
        auto songs = dmSongs()->NewSongsTable();
        for (const auto &[title, active] : { std::pair { "Kept", true }, std::pair { "Dropped", false } }) {
            QVERIFY((*songs)->append().ok());
            QVERIFY((*songs)->setValue("TITLE", QString::fromLatin1(title)).ok());
            QVERIFY((*songs)->setValue("ACTIVE", active).ok());
            QVERIFY((*songs)->post().ok());
        }
        TExportForm form;
        QCOMPARE(form.windowTitle(), QString("Export Songs"));
        QTest::mouseClick(child<QPushButton>(&form, "export"), Qt::LeftButton);
        // Export without a file name only gives this message.
        QCOMPARE(m_fx->recorder().messages, QStringList { "Please specify a filename" });

        m_answer = m_fx->home().path() + "/songs.csv";
        QTest::mouseClick(child<QToolButton>(&form, "browse"), Qt::LeftButton);
        QCOMPARE(m_requests.value(0).title, QString("Select Export File"));
        QCOMPARE(m_requests.value(0).filter, QString("CSV files (*.csv)"));
        QCOMPARE(m_requests.value(0).defaultSuffix, QString("csv"));
        QCOMPARE(m_requests.value(0).mode, ExchangeFileRequest::Mode::Save);
        QCOMPARE(form.fileBox()->text(), m_answer);
        // The builder offers the visible song columns.
        QList<QString> labels;
        // The filter builder offers the visible song columns, not the hidden lyrics column.
        for (const FilterField &f : form.filterBuilder()->fields())
            labels << f.label;
        QVERIFY(labels.contains("Active") && !labels.contains("Lyrics/Chords"));
        // A single ACTIVE = true condition inside an AND group keeps only active songs.
        form.filterBuilder()->setCondition(FilterCondition::group(FilterCondition::Join::And,
            { FilterCondition::leaf("ACTIVE", FilterCondition::Operator::Equal, true) }));
        QTest::mouseClick(child<QPushButton>(&form, "export"), Qt::LeftButton);
        QCOMPARE(m_fx->recorder().messages.last(), QString("Export completed"));
        QFile f(m_answer);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The CSV quotes the title, and the inactive song is absent.
        QVERIFY(text.contains("\"Kept\"") && !text.contains("Dropped"));
        // After export the songs table still carries the condition in its filter.
        QVERIFY(form.songs()->filter().contains("ACTIVE"));
    }

    void helpButtonsOpenTheirTopics()
    {
        // Clicks the dialog's help button and checks the page the help window opened on; deleting
        // the window lets the next check see a new one.
        const auto check = [](QDialog &dialog, const QString &page) {
            QTest::mouseClick(dialog.findChild<QPushButton *>("help"), Qt::LeftButton);
            QVERIFY(HelpWindow::instance());
            QCOMPARE(HelpWindow::instance()->homePage().fileName(), page);
            delete HelpWindow::instance();
        };
        TImportForm import;
        check(import, "help-300.html");
        TImportCRDForm crd;
        check(crd, "help-280.html");
        TExportForm exporter;
        check(exporter, "help-400.html");
    }

    void commandsOpenTheWindowsOverTheMainWindow()
    {
        // Resets the shell services and turns off the start choices, so the main window opens with
        // nothing else shown.
        shellServices() = ShellServices();
        settings().general.showStartChoices = false;
        QStringList opened;
        // Records each dialog's title, its parent's object name, and for the wizard its format,
        // then returns Rejected without showing anything.
        setDialogRunner([&](QDialog *d) {
            opened << d->windowTitle();
            if (d->parentWidget())
                opened.last() += " over " + d->parentWidget()->objectName();
            if (auto *wizard = qobject_cast<TImportForm *>(d))
                opened.last() += " (" + wizard->formatBox()->currentText() + ")";
            return int(QDialog::Rejected);
        });
        TMainForm main;
        // The commands exist only after installSongExchange.
        QVERIFY(!main.commandAvailable(Command::ExportSongs));
        installSongExchange(&main);
        for (Command c : { Command::ImportTextCsv, Command::ImportCrdFiles, Command::ImportSongFiles,
                 Command::ExportSongs })
            QVERIFY(main.commandAvailable(c));
        // UpdateCommands refreshes the actions' enabled states from the open dataset.
        main.UpdateCommands();
        QVERIFY(main.commandAction(Command::ImportSongs)->isEnabled());
        QVERIFY(main.commandAction(Command::ExportSongs)->isEnabled());
        main.commandAction(Command::ImportTextCsv)->trigger();
        main.commandAction(Command::ImportCrdFiles)->trigger();
        main.commandAction(Command::ExportSongs)->trigger();
        main.commandAction(Command::ImportSongFiles)->trigger();
        // Each command opens its window over the main window, in trigger order; the song files
        // command presets the wizard to ChordPro.
        QCOMPARE(opened,
            (QStringList { "Import Songs over TMainForm (Delimited text)", "Import CRD File over TMainForm",
                "Export Songs over TMainForm", "Import Songs over TMainForm (ChordPro)" }));
        // Without a dataset the commands are off and do nothing.
        CloseDataset();
        // With the dataset closed, the refresh turns the actions off, and triggering one opens
        // nothing, so the count stays at 4.
        main.UpdateCommands();
        QVERIFY(!main.commandAction(Command::ImportSongs)->isEnabled());
        QVERIFY(!main.commandAction(Command::ExportSongs)->isEnabled());
        main.commandAction(Command::ExportSongs)->trigger();
        QCOMPARE(opened.size(), 4);
        main.close();
    }
};

QTEST_MAIN(TestExchangeForms)
#include "tst_exchangeforms.moc"
