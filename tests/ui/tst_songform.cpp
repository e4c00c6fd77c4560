/*
 * Tests the Song Manager form on a new database from DatasetFixture, seeded in init with a
 * five-shape chord library and one song, "Hymn" in G, whose lyrics hold a chord line. init swaps
 * the message, confirmation and dialog hooks for recorders: messages go to m_messages, questions
 * go to m_questions and are answered with m_answer, and every modal dialog is rejected unless a
 * test installs its own runner. cleanup restores those hooks, deletes the form and closes the
 * fixture. Tests drive the form through its widgets and actions, then check the dataset state, the
 * stored rows through SQL, and the grid models. The Transpose and Find Song dialogs and the form's
 * hookup on the main window are covered too.
 */
#include "ui/songs/songform.h"
#include "ui/framework/browseform.h"

#include "ui/framework/accesskeys.h"
#include "ui/framework/datebox.h"
#include "ui/framework/searchform.h"
#include "ui/framework/historycombo.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellservices.h"
#include "ui/songs/findsongform.h"
#include "ui/songs/transposeform.h"

#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/songs/transpose.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "core/storage/query.h"
#include "engine/table.h"

#include "support/datasetfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using engine::Table;

class TestSongForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DatasetFixture> m_fx;
    // QPointer clears itself when the form is destroyed elsewhere, so cleanup's delete then
    // deletes nothing.
    QPointer<TSongForm> m_form;
    QStringList m_messages;
    // Text of each confirmation asked, in order.
    QStringList m_questions;
    // Reply given to every confirmation; reset to true in init.
    bool m_answer = true;

    engine::Database *db() { return m_fx->db(); }
    void run(const QString &script) { QVERIFY2(db()->runScript(script).ok(), qPrintable(script)); }
    // First column of the first row, or an invalid QVariant when the query fails or returns no
    // rows; callers then read "" or 0 from it.
    QVariant value(const QString &sql)
    {
        auto r = db()->query(sql);
        return r && !r->isEmpty() ? r->rows[0][0] : QVariant();
    }
    // Chord ids linked to a song, ordered by the link row's UID so lists compare in a fixed order.
    QList<qint64> songChordIds(qint64 songId)
    {
        QList<qint64> ids;
        auto r
            = db()->query("SELECT ChordID FROM KLSngCrd WHERE SongID = :S ORDER BY UID", { { "S", songId } });
        for (const QVariantList &row : r->rows)
            ids.append(row[0].toLongLong());
        return ids;
    }

    // Returns null when the data cannot be opened; the form still lives in m_form and is deleted
    // by cleanup.
    TSongForm *openForm()
    {
        m_form = new TSongForm;
        if (!m_form->OpenData())
            return nullptr;
        m_form->resize(820, 600);
        m_form->show();
        return m_form;
    }
    // Makes the chord row with this UID the selected one of "All Available Chords".
    static void selectChord(TSongForm *f, qint64 uid)
    {
        QAbstractItemModel *m = f->allChordsGrid()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data(Qt::UserRole).toLongLong() == uid) {
                f->allChordsGrid()->setCurrentIndex(m->index(r, 0));
                return;
            }
        QFAIL("chord not listed");
    }
    static QStringList column(QAbstractItemModel *m, int c)
    {
        QStringList values;
        for (int r = 0; r < m->rowCount(); ++r)
            values.append(m->index(r, c).data().toString());
        return values;
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        m_messages.clear();
        m_questions.clear();
        m_answer = true;
        setMessageHandler([this](MessageKind, const QString &text) { m_messages << text; });
        setConfirmHandler([this](const QString &text) {
            m_questions << text;
            return m_answer;
        });
        // Rejecting every dialog by default keeps any modal from blocking a test that does not
        // expect one.
        setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
        // A small chord library: two G shapes (the one at fret 1 comes first), D/F#, Em, C.
        run("DELETE FROM KLChords;"
            "INSERT INTO KLChords (UID, CHORD, FRET, F0S1) VALUES (100, 'G', 3, 'o');"
            "INSERT INTO KLChords (UID, CHORD, FRET, F0S1) VALUES (101, 'G', 1, 'o');"
            "INSERT INTO KLChords (UID, CHORD, FRET, F1S1) VALUES (102, 'D/F#', 2, 'X');"
            "INSERT INTO KLChords (UID, CHORD, FRET, F0S6) VALUES (103, 'Em', 1, 'o');"
            "INSERT INTO KLChords (UID, CHORD, FRET, F0S6) VALUES (104, 'C', 1, 'X');"
            "INSERT INTO KLSongs (SONGID, TITLE, PRIKEY, LYRICS, ACTIVE) VALUES "
            "(1, 'Hymn', 'G', '.G  D/F#' || char(13) || char(10) || ' Words', TRUE)");
    }

    void cleanup()
    {
        // The global hooks and the open-URL function are reset so that no closure over this test's
        // locals outlives it.
        setDialogRunner({});
        TSongForm::setOpenUrlFunction({});
        delete m_form.data();
        m_fx.reset();
        setMessageHandler({});
        setConfirmHandler({});
        shellServices() = ShellServices();
    }

    void configuration()
    {
        // Renames the first user field, which shows up both in its label and as a sort order.
        settings().general.userLabels[0] = "Hymnal";
        TSongForm *f = openForm();
        QVERIFY(f);
        QCOMPARE(f->windowTitle(), QString("Song Manager"));
        QCOMPARE(f->DataSet()->indexName(), QString("TITLE"));
        QCOMPARE(f->ReportName(), QString("Song Report"));
        QCOMPARE(f->HelpTopic(), 120);
        QStringList shown;
        // Separators are written as "|", so the expected string also checks the grouping of the
        // buttons.
        for (QAction *a : f->toolBar()->actions())
            shown << (a->isSeparator() ? QString("|") : a->objectName());
        QCOMPARE(shown.join(' '),
            QString("bbFirst bbPrior bbNext bbLast | bbInsert bbChange bbDelete | bbPost bbCancel | "
                    "bcIndexSelect | bbFind bbSearch bbBrowse | bbPresent bbExport | bbPrint bbHelp"));
        QCOMPARE(f->presentAction()->toolTip(), QString("Display presentation of song"));
        QCOMPARE(f->exportAction()->toolTip(), QString("Export song to CRD file"));
        QVERIFY(!f->presentAction()->isEnabled());
        // The print button is enabled because the seeded song exists.
        QVERIFY(f->action("bbPrint")->isEnabled()); // there is a song to print
        QStringList printEntries;
        for (QAction *a : f->action("bbPrint")->menu()->actions())
            printEntries << a->text();
        QCOMPARE(printEntries, (QStringList { "Overhead", "Lead Sheet" }));

        QStringList tabs;
        for (int i = 0; i < f->pages()->count(); ++i)
            tabs << f->pages()->tabText(i);
        QCOMPARE(tabs, (QStringList { "Info", "Lyrics/Chords", "Presentation", "Chords", "Usage", "Notes" }));
        QCOMPARE(f->pages()->tabPosition(), QTabWidget::South);
        QCOMPARE(f->pages()->tabText(f->pages()->currentIndex()), QString("Lyrics/Chords"));

        QStringList sorts;
        for (int i = 0; i < f->indexSelect()->count(); ++i)
            sorts << f->indexSelect()->itemText(i);
        QCOMPARE(sorts,
            (QStringList { "Number", "Title", "Author", "First Line", "Primary Key", "Theme", "Hymnal",
                "Date Introduced", "Date Last Used", "Usage Count" }));
        QCOMPARE(f->indexSelect()->currentText(), QString("Title"));

        // Maximum lengths of the inputs: typed text past these is cut off, as the CCLI case in
        // bindingsWriteTheRecord shows.
        QCOMPARE(f->songNumber()->maxLength(), 6);
        QCOMPARE(f->ccliEdit()->maxLength(), 8);
        QCOMPARE(f->timesUsedEdit()->maxLength(), 6);
        QCOMPARE(f->titleEdit()->maxLength(), 50);
        QCOMPARE(f->themeBox()->maxEntries(), 30);
        QCOMPARE(f->timeSigBox()->maxEntries(), 20);
        QStringList userCaptions;
        // User captions are found through the labels whose buddy is each user edit, with the
        // access-key marker removed.
        for (int i = 0; i < 5; ++i)
            for (QLabel *l : f->findChildren<QLabel *>())
                if (l->buddy() == f->userEdit(i))
                    userCaptions << withoutAccessKey(l->text());
        QCOMPARE(userCaptions,
            (QStringList {
                "Hymnal", "User Defined 2", "User Defined 3", "User Defined 4", "User Defined 5" }));
        QFont lyrics;
        ApplyFont(settings().lyricsFont, lyrics);
        QCOMPARE(f->lyricsMemo()->font().family(), lyrics.family());
        QCOMPARE(f->presentationMemo()->font().family(), lyrics.family());
        QCOMPARE(f->notesMemo()->font().pointSize(), settings().notesFont.size);
        QCOMPARE(f->songChordsGrid()->verticalHeader()->defaultSectionSize(), 70);

        // The minimum height keeps the third user field of "Info" whole,
        // measured while another page is shown.
        const int minimum = f->minimumHeight();
        // The Info page is shown and events processed, so the layout places the third user field
        // before its bottom edge is mapped into form coordinates.
        f->pages()->setCurrentIndex(0);
        QApplication::processEvents();
        // Example: a field whose bottom lies at y 330 needs 330 + 28 = 358; anything below 350
        // still gives 350.
        QCOMPARE(
            minimum, std::max(350, f->userEdit(2)->mapTo(f, QPoint(0, f->userEdit(2)->height())).y() + 28));
    }

    void keyListsAndTypeToComplete()
    {
        // An empty entry, fifteen major keys, then fifteen minor keys; the same list serves both
        // key boxes.
        const QStringList expected = { "", "C", "C#", "D", "Db", "E", "Eb", "F", "F#", "G", "Gb", "A", "Ab",
            "B", "Bb", "Cb", "Am", "A#m", "Bbm", "Bm", "Cm", "C#m", "Dm", "D#m", "Ebm", "Em", "Fm", "F#m",
            "Gm", "G#m", "Abm" };
        TSongForm *f = openForm();
        QVERIFY(f);
        for (QComboBox *box : { f->keyBox(), f->altKeyBox() }) {
            QStringList items;
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            QCOMPARE(items, expected);
            QVERIFY(!box->isEditable());
        }
        QCOMPARE(f->keyBox()->currentText(), QString("G"));
        // The boxes are not editable, so typing selects by keyboard search; picking a key writes
        // ALTKEY and puts the record into Edit.
        QTest::keyClicks(f->altKeyBox(), "Eb");
        QCOMPARE(f->altKeyBox()->currentText(), QString("Eb"));
        QCOMPARE(f->DataSet()->value("ALTKEY").toString(), QString("Eb"));
        QCOMPARE(f->DataSet()->state(), Table::State::Edit);
    }

    // Every input is changed once and posted, then the stored row is read back field by field.
    void bindingsWriteTheRecord()
    {
        appGlobals().themeHistory = { "Grace" };
        TSongForm *f = openForm();
        QVERIFY(f);
        QCOMPARE(f->titleEdit()->text(), QString("Hymn"));
        QTest::keyClicks(f->songNumber(), "12");
        // The CCLI field holds 8 characters, so 10 typed digits are stored as "12345678".
        QTest::keyClicks(f->ccliEdit(), "1234567890");
        // The song starts active, so this click stores ACTIVE 0; the songbook box starts unchecked
        // and becomes 1.
        f->activeBox()->click();
        f->songbookBox()->click();
        QTest::keyClicks(f->focusBox()->lineEdit(), "To God");
        f->themeBox()->setCurrentIndex(0);
        // setCurrentIndex alone does not emit activated, which QComboBox sends only on user
        // choice, so it is emitted by hand.
        emit f->themeBox()->activated(0);
        QTest::keyClicks(f->tempoBox()->lineEdit(), "Slow");
        QTest::keyClicks(f->timeSigBox()->lineEdit(), "6/8");
        QTest::keyClicks(f->userEdit(2), "extra");
        QTest::keyClicks(f->roadmapEdit(), "V1,C");
        f->lyricsMemo()->selectAll();
        QTest::keyClicks(f->lyricsMemo(), "line one");
        // Return in the memo is stored as CR LF, as the expected "line one\r\nline two" shows.
        QTest::keyClick(f->lyricsMemo(), Qt::Key_Return);
        QTest::keyClicks(f->lyricsMemo(), "line two");
        QTest::keyClicks(f->notesMemo(), "note");
        // Digits typed into the date box are stored in yyyy-MM-dd form.
        QTest::keyClicks(f->introducedEdit()->lineEdit(), "20240501");
        QTest::keyClicks(f->timesUsedEdit(), "42");
        f->action("bbPost")->trigger();
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
        auto r = db()->query(
            "SELECT SONGNR, CCLINR, ACTIVE, SONGBOOK, FOCUS, THEME, TEMPO, TIMESIG, USER3, ROADMAP, "
            "LYRICS, INFO, INTRODUCED, TIMESUSED FROM KLSongs WHERE SONGID = 1");
        QVERIFY(r && r->size() == 1);
        QCOMPARE(r->rows[0],
            (QVariantList { 12, "12345678", 0, 1, "To God", "Grace", "Slow", "6/8", "extra", "V1,C",
                "line one\r\nline two", "note", "2024-05-01", 42 }));
    }

    void typedDatesOfASong_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Both the shown form and plain digits end up as yyyy-MM-dd once the box is left.
        QTest::newRow("Introduced, as shown") << "INTRODUCED"
                                              << "2023-11-05"
                                              << "2023-11-05";
        QTest::newRow("Introduced, digits") << "INTRODUCED"
                                            << "20231105"
                                            << "2023-11-05";
        QTest::newRow("Last Used, as shown") << "LASTUSED"
                                             << "2026-12-27"
                                             << "2026-12-27";
        QTest::newRow("Last Used, digits") << "LASTUSED"
                                           << "20261227"
                                           << "2026-12-27";
    }
    void typedDatesOfASong()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        TSongForm *f = openForm();
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        TDateBox *date = box == "INTRODUCED" ? f->introducedEdit() : f->lastUsedEdit();
        QTabBar *tabs = f->pages()->tabBar();
        // Tab 4 is "Usage", where both date boxes are.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(4).center());
        QVERIFY(date->isVisible());
        QCOMPARE(date->text(), QString());
        QTest::mouseClick(date->lineEdit(), Qt::LeftButton);
        QTest::keyClicks(date->lineEdit(), typed);
        // Leaving the box with Tab is what turns the typed digits into the stored form before the
        // post.
        QTest::keyClick(date->lineEdit(), Qt::Key_Tab);
        QVERIFY(!date->lineEdit()->hasFocus());
        QCOMPARE(date->text(), stored);
        f->action("bbPost")->trigger();
        QCOMPARE(value("SELECT " + box + " FROM KLSongs WHERE SONGID = 1").toString(), stored);
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    }

    void leavingAHistoryBoxKeepsTheSongUnstamped_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("how");
        QTest::newRow("Theme, Tab") << "theme"
                                    << "tab";
        QTest::newRow("Theme, list opened") << "theme"
                                            << "list";
        QTest::newRow("Time Signature, Tab") << "timesig"
                                             << "tab";
        QTest::newRow("Time Signature, list opened") << "timesig"
                                                     << "list";
        QTest::newRow("Theme, typed back to the stored value") << "theme"
                                                               << "retype";
    }
    void leavingAHistoryBoxKeepsTheSongUnstamped()
    {
        QFETCH(QString, box);
        QFETCH(QString, how);
        // A fixed UPDATED stamp shows whether anything was saved; song 2 gives bbNext a record to
        // move to.
        run("UPDATE KLSongs SET THEME = 'Grace', TIMESIG = '6/8', UPDATED = '2024-01-01 00:00:00.000' WHERE "
            "SONGID = 1;"
            "INSERT INTO KLSongs (SONGID, TITLE, UPDATED) VALUES (2, 'Psalm', '2024-01-01 00:00:00.000')");
        // The stored values are not the first entries of their lists.
        appGlobals().themeHistory = QStringList { "Hope", "Grace" };
        // Had leaving the box picked the first list entry, the value would change, so the test
        // would see it.
        appGlobals().timeHistory = QStringList { "4/4", "6/8" };
        TSongForm *f = openForm();
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        THistoryCombo *combo = box == "theme" ? f->themeBox() : f->timeSigBox();
        const QString stored = combo->currentText();
        QCOMPARE(stored, box == "theme" ? QString("Grace") : QString("6/8"));
        QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
        QVERIFY(combo->lineEdit()->hasFocus());
        if (how == "tab") {
            QTest::keyClick(combo->lineEdit(), Qt::Key_Tab);
        } else if (how == "list") {
            // The list is opened and closed with Escape, then the focus goes to the title by a
            // click.
            combo->showPopup();
            QTest::keyClick(combo->view(), Qt::Key_Escape);
            QTest::mouseClick(f->titleEdit(), Qt::LeftButton);
        } else {
            // An edit that ends where it began changes nothing.
            QTest::keyClick(combo->lineEdit(), Qt::Key_Backspace);
            QTest::keyClicks(combo->lineEdit(), stored.right(1));
            QTest::keyClick(combo->lineEdit(), Qt::Key_Tab);
            QCOMPARE(f->DataSet()->state(), Table::State::Edit);
        }
        QVERIFY(!combo->lineEdit()->hasFocus());
        QCOMPARE(combo->currentText(), stored);
        // Leaving the box moves the stored value to the front of its history.
        QCOMPARE(combo->history().first(), stored);
        if (how != "retype")
            QCOMPARE(f->DataSet()->state(), Table::State::Browse);
        // Moving to the next song saves nothing.
        f->action("bbNext")->trigger();
        QCOMPARE(f->DataSet()->state(), Table::State::Browse);
        QCOMPARE(value("SELECT UPDATED FROM KLSongs WHERE SONGID = 1").toString(),
            QString("2024-01-01 00:00:00.000"));
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    }

    void autoCapsWhileTyping()
    {
        settings().general.autoCaps = true;
        TSongForm *f = openForm();
        QVERIFY(f);
        f->action("bbInsert")->trigger();
        QTest::keyClicks(f->titleEdit(), "morning song");
        QTest::keyClicks(f->authorEdit(), "john smith");
        QTest::keyClicks(f->copyrightEdit(), "public domain");
        QTest::keyClicks(f->firstLineEdit(), "morning has come");
        QCOMPARE(f->titleEdit()->text(), QString("Morning Song"));
        QCOMPARE(f->authorEdit()->text(), QString("John Smith"));
        QCOMPARE(f->copyrightEdit()->text(), QString("Public Domain"));
        QCOMPARE(f->firstLineEdit()->text(), QString("morning has come"));
        QCOMPARE(f->DataSet()->value("TITLE").toString(), QString("Morning Song"));
    }

    // With the Change button shown, the song's buttons stay locked until Change is pressed and
    // lock again on Cancel.
    void showChangeButtonLocksTheSongButtons()
    {
        settings().general.showChangeButton = true;
        TSongForm *f = openForm();
        QVERIFY(f);
        const QStringList locked = { "btnSpellLyrics", "btnTranspose", "btnSpellPresentation",
            "btnCopyLyrics", "btnAddChord", "btnDeleteChord", "btnFillChords", "btnSpellNotes" };
        for (const QString &name : locked)
            QVERIFY2(!f->button(name)->isEnabled(), qPrintable(name));
        // While locked, the file link fields take input and the chord grid takes no focus; in Edit
        // both are the other way round.
        QVERIFY(f->fileLinkEdit(0)->isEnabled());
        QCOMPARE(f->songChordsGrid()->focusPolicy(), Qt::NoFocus);

        // Until "Change", the commands do nothing.
        selectChord(f, 104);
        f->addChord();
        f->fillChords();
        f->copyLyrics();
        f->spellCheck(f->notesMemo());
        f->transposeSong();
        QVERIFY(songChordIds(1).isEmpty());
        QVERIFY(m_questions.isEmpty());
        QCOMPARE(f->DataSet()->state(), Table::State::Browse);

        f->action("bbChange")->trigger();
        for (const QString &name : locked)
            QVERIFY2(f->button(name)->isEnabled(), qPrintable(name));
        QVERIFY(!f->fileLinkEdit(0)->isEnabled());
        QCOMPARE(f->songChordsGrid()->focusPolicy(), Qt::StrongFocus);
        f->addChord();
        // The C shape selected earlier is linked once Change has put the form into Edit.
        QCOMPARE(songChordIds(1), QList<qint64> { 104 });
        QCOMPARE(column(f->songChordsGrid()->model(), 0), QStringList { "C" });

        f->action("bbCancel")->trigger();
        QVERIFY(!f->button("btnAddChord")->isEnabled());
        QVERIFY(f->fileLinkEdit(0)->isEnabled());
    }

    // A song needs a title or a number: an empty one would sort first
    // under every order and could not be told from others.
    void emptySongIsRefused_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("refused");
        QTest::newRow("nothing") << QString() << QString() << true;
        // Blanks alone count as no title.
        QTest::newRow("blanks only") << QString("   ") << QString() << true;
        QTest::newRow("a title") << QString("Morning Song") << QString() << false;
        QTest::newRow("a number") << QString() << QString("7") << false;
    }
    void emptySongIsRefused()
    {
        QFETCH(QString, title);
        QFETCH(QString, number);
        QFETCH(bool, refused);
        // An automatic number would name the song.
        settings().general.autoNumberSongs = false;
        TSongForm *f = openForm();
        QVERIFY(f);
        const int before = value("SELECT COUNT(*) FROM KLSongs").toInt();
        f->action("bbInsert")->trigger();
        QTest::keyClicks(f->titleEdit(), title);
        QTest::keyClicks(f->songNumber(), number);
        QTest::keyClicks(f->lyricsMemo(), "Some words");
        f->action("bbPost")->trigger();
        QCOMPARE(value("SELECT COUNT(*) FROM KLSongs").toInt(), before + (refused ? 0 : 1));
        if (refused) {
            QCOMPARE(
                m_messages, QStringList { "A song needs a title or a song number before it can be saved." });
            // A refused song stays in Insert, so the typed values are not lost.
            QCOMPARE(f->DataSet()->state(), Table::State::Insert);
        } else {
            QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
        }
    }

    // Adding a chord to an unsaved new song saves the song first, so the link row has a SONGID;
    // the form then goes back to Edit on the saved record.
    void addChordOnAnInsertedSongPostsItFirst()
    {
        TSongForm *f = openForm();
        QVERIFY(f);
        f->action("bbInsert")->trigger();
        QTest::keyClicks(f->titleEdit(), "New Song");
        selectChord(f, 102);
        f->addChord();
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
        const qint64 id = value("SELECT SONGID FROM KLSongs WHERE TITLE = 'New Song'").toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(f->DataSet()->state(), Table::State::Edit);
        QCOMPARE(f->DataSet()->value("SONGID").toLongLong(), id);
        QCOMPARE(songChordIds(id), QList<qint64> { 102 });
        QCOMPARE(column(f->songChordsGrid()->model(), 0), QStringList { "D/F#" });
        // The grid shows the chord name, its fret and a "Form" picture column.
        QCOMPARE(column(f->songChordsGrid()->model(), 1), QStringList { "2" });
        QCOMPARE(f->songChordsGrid()->model()->headerData(2, Qt::Horizontal).toString(), QString("Form"));
        // The picture of each chord is drawn once and kept by UID.
        QCOMPARE(f->thumbnail(102).size(), QSize(60, 65));
        const int pictures = f->thumbnailCount();
        f->thumbnail(102);
        QCOMPARE(f->thumbnailCount(), pictures);

        f->songChordsGrid()->setCurrentIndex(f->songChordsGrid()->model()->index(0, 0));
        // Deleting removes the link of the current grid row, both in the table and in the grid.
        f->deleteChord();
        QVERIFY(songChordIds(id).isEmpty());
        QCOMPARE(f->songChordsGrid()->model()->rowCount(), 0);
    }

    void fillChords_data()
    {
        QTest::addColumn<QString>("lyrics");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QList<qint64>>("chords");
        // The chord line splits on "-" and spaces: G takes the fret-1 shape 101, then D/F#, Em and
        // C follow in order of first appearance, and the second line's "g" adds nothing more. A
        // line with no "." yields no chords; answering No keeps the old link to 104.
        QTest::newRow("chord lines") << ".G-D/F#  Em\r\n Morning has come\r\n.g  C" << true
                                     << QList<qint64> { 101, 102, 103, 104 };
        QTest::newRow("no chord lines") << " Morning has come" << true << QList<qint64> {};
        QTest::newRow("answered No") << ".G" << false << QList<qint64> { 104 };
    }
    void fillChords()
    {
        QFETCH(QString, lyrics);
        QFETCH(bool, answer);
        QFETCH(QList<qint64>, chords);
        QVERIFY(db()->exec("UPDATE KLSongs SET LYRICS = :L WHERE SONGID = 1", { { "L", lyrics } }).ok());
        // An existing link to chord 104 gives the question something to delete and shows whether
        // it was deleted.
        run("INSERT INTO KLSngCrd (UID, SongID, ChordID) VALUES (900, 1, 104)");
        TSongForm *f = openForm();
        QVERIFY(f);
        QCOMPARE(f->songChordsGrid()->model()->rowCount(), 1);
        m_answer = answer;
        f->fillChords();
        // The same question is asked in every row, even when the lyrics hold no chord line.
        QCOMPARE(m_questions,
            QStringList {
                "This will delete all chords currently assigned to this song.\nDo you want to continue?" });
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
        QCOMPARE(songChordIds(1), chords);
        QCOMPARE(f->songChordsGrid()->model()->rowCount(), chords.size());
    }

    void transposeCommand()
    {
        run("INSERT INTO KLSongs (SONGID, TITLE, LYRICS) VALUES (2, 'Another', '.C')");
        TSongForm *f = openForm();
        QVERIFY(f);
        QString chosen;
        QString shownKey;
        int dialogs = 0;
        // The runner records the key label, selects the wanted key by its text and accepts; any
        // other dialog is rejected and counted.
        setDialogRunner([&](QDialog *d) {
            ++dialogs;
            auto *t = qobject_cast<TTransposeForm *>(d);
            if (!t)
                return int(QDialog::Rejected);
            shownKey = t->currentKeyLabel()->text();
            t->keyBox()->setCurrentIndex(t->keyBox()->findText(chosen));
            return int(QDialog::Accepted);
        });

        // "Another" (first by title) has no key.
        f->moveRecord(TVFBaseEntry2::Move::First);
        QCOMPARE(f->titleEdit()->text(), QString("Another"));
        // With no key, the dialog is not opened and the user is told to set a key first.
        f->transposeSong();
        QCOMPARE(m_messages, QStringList { "You must first specify a Key for this song" });
        QCOMPARE(dialogs, 0);

        f->moveRecord(TVFBaseEntry2::Move::Next);
        QCOMPARE(f->titleEdit()->text(), QString("Hymn"));
        m_messages.clear();
        // G major to E minor changes the mode, so the transposition is refused and nothing is
        // edited.
        chosen = "Em";
        f->transposeSong();
        QCOMPARE(shownKey, QString("This song is currently in the key of G."));
        QCOMPARE(m_messages, QStringList { modeMismatchMessage() });
        QCOMPARE(f->DataSet()->state(), Table::State::Browse);
        QCOMPARE(f->DataSet()->value("LYRICS").toString(), QString(".G  D/F#\r\n Words"));

        m_messages.clear();
        // G to A moves every chord up two semitones: G becomes A and D/F# becomes E/G#. Both the
        // key and the lyrics are changed in Edit, and the memo shows the lines split by LF.
        chosen = "A";
        f->transposeSong();
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(f->DataSet()->state(), Table::State::Edit);
        QCOMPARE(f->DataSet()->value("LYRICS").toString(), QString(".A  E/G#\r\n Words"));
        QCOMPARE(f->DataSet()->value("PRIKEY").toString(), QString("A"));
        QCOMPARE(f->keyBox()->currentText(), QString("A"));
        QCOMPARE(f->lyricsMemo()->toPlainText(), QString(".A  E/G#\n Words"));
        // Not posted: the table still holds the old key.
        QCOMPARE(value("SELECT PRIKEY FROM KLSongs WHERE SONGID = 1").toString(), QString("G"));
    }

    void wholeToolBarAtTheDefaultSizeAndTheRestUnderTheOverflowButton()
    {
        // The area the main window leaves beside the navigation bar at its
        // default size on a 1366 x 768 screen.
        QMdiArea area;
        // With the whole toolbar fitting at this size, the ">>" extension button stays hidden.
        area.resize(1134, 602);
        area.show();
        QMdiSubWindow *sub = TSongForm::create(&area);
        QVERIFY(sub);
        sub->show();
        auto *f = qobject_cast<TSongForm *>(sub->widget());
        QToolBar *bar = f->toolBar();
        // "qt_toolbar_ext_button" is the object name QToolBar gives its extension button.
        auto *more = bar->findChild<QToolButton *>("qt_toolbar_ext_button");
        QVERIFY(more);
        auto hiddenItems = [bar] {
            QStringList hidden;
            for (QAction *a : bar->actions()) {
                const QWidget *w = bar->widgetForAction(a);
                // An action counts as hidden when it has no widget, its widget is not visible, or
                // the widget reaches past the bar's right edge.
                if (!a->isSeparator() && (!w || !w->isVisible() || w->geometry().right() > bar->width()))
                    hidden << a->objectName();
            }
            return hidden;
        };
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(hiddenItems(), QStringList());
        QVERIFY(!more->isVisible());

        // Narrower, the buttons that no longer fit are offered by ">>".
        sub->resize(sub->minimumSizeHint().width(), sub->height());
        QTRY_VERIFY(more->isVisible());
        const QStringList hidden = hiddenItems();
        QVERIFY(hidden.contains("bbHelp") && hidden.contains("bbBrowse"));
        QStringList offered;
        // Queued before the click, so it runs once the extension popup is up: it reads the popup's
        // entries and then chooses Browse from it.
        QTimer::singleShot(0, f, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *a : menu->actions())
                if (!a->isSeparator())
                    offered << a->objectName();
            // Browse, chosen from the menu, opens the browse window.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(f->action("bbBrowse")).center());
        });
        QTest::mouseClick(more, Qt::LeftButton);
        for (const QString &name : hidden)
            QVERIFY2(offered.contains(name), qPrintable(name + " is not offered"));
        QTRY_VERIFY(f->BrowseForm() && f->BrowseForm()->isVisible());
    }

    void typingAKeyPrefersTheKeyTyped_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("a from G, Ab listed first") << "G"
                                                   << "a"
                                                   << "A";
        QTest::newRow("capital") << "G"
                                 << "A"
                                 << "A";
        QTest::newRow("small e") << "C"
                                 << "e"
                                 << "E";
        QTest::newRow("flat typed on") << "G"
                                       << "ab"
                                       << "Ab";
        QTest::newRow("minor typed on") << "G"
                                        << "am"
                                        << "Am";
        QTest::newRow("sharp minor") << "C"
                                     << "a#m"
                                     << "A#m";
        // Typing the letter of the current key moves to the next key with that letter.
        QTest::newRow("same letter steps on") << "A"
                                              << "a"
                                              << "Am";
        QTest::newRow("no such key") << "G"
                                     << "x"
                                     << "G";
    }
    // The Transpose dialog lists "Ab" before "A"; the typing must not care.
    void typingAKeyPrefersTheKeyTyped()
    {
        QFETCH(QString, from);
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QString answer;
        setDialogRunner([&](QDialog *d) {
            auto *t = qobject_cast<TTransposeForm *>(d);
            QTest::keyClicks(t->keyBox(), typed);
            QTest::mouseClick(t->okButton(), Qt::LeftButton);
            // The dialog's result after OK is handed back as the runner's result.
            return d->result();
        });
        QVERIFY(ShowTransposeDialog(nullptr, from, &answer));
        QCOMPARE(answer, chosen);
        setDialogRunner({});
    }

    void transposeDialog()
    {
        TTransposeForm form("C");
        QCOMPARE(form.windowTitle(), QString("Transpose"));
        QStringList items;
        for (int i = 0; i < form.keyBox()->count(); ++i)
            items << form.keyBox()->itemText(i);
        QCOMPARE(items, transposeKeyList());
        QCOMPARE(form.keyBox()->currentText(), QString("C"));
        QVERIFY(form.okButton()->isEnabled());
        // The empty first entry disables OK; typing F selects a key starting with F and enables it
        // again.
        form.keyBox()->setCurrentIndex(0);
        QVERIFY(!form.okButton()->isEnabled());
        QTest::keyClick(form.keyBox(), Qt::Key_F, Qt::NoModifier);
        QVERIFY(form.keyBox()->currentText().startsWith('F'));
        QVERIFY(form.okButton()->isEnabled());

        // The empty entry never comes back as a chosen key.
        QString chosen = "unchanged";
        setDialogRunner([](QDialog *d) {
            qobject_cast<TTransposeForm *>(d)->keyBox()->setCurrentIndex(0);
            return int(QDialog::Accepted);
        });
        // Accepted with the empty entry, the call returns false and leaves the caller's string as
        // it was.
        QVERIFY(!ShowTransposeDialog(nullptr, "C", &chosen));
        QCOMPARE(chosen, QString("unchanged"));
        setDialogRunner([](QDialog *d) { return int(QDialog::Rejected) + 0 * d->result(); });
        QVERIFY(!ShowTransposeDialog(nullptr, "C", &chosen));
    }

    void copyLyrics()
    {
        QVERIFY(db()->exec("UPDATE KLSongs SET LYRICS = :L, LYRICS2 = 'old' WHERE SONGID = 1",
                        { { "L", ".G  C\r\n Hal*le*lu*jah\r\n;soft" } })
                    .ok());
        TSongForm *f = openForm();
        QVERIFY(f);
        // Answered No, LYRICS2 keeps its old text and the record stays in Browse.
        m_answer = false;
        f->copyLyrics();
        QCOMPARE(m_questions,
            QStringList { "Are you sure you want to copy the lyrics from the Lyrics/Chords page?" });
        QCOMPARE(value("SELECT LYRICS2 FROM KLSongs WHERE SONGID = 1").toString(), QString("old"));
        QCOMPARE(f->DataSet()->state(), Table::State::Browse);
        m_answer = true;
        f->copyLyrics();
        // The chord line is dropped and the "*" marks are removed ("Hal*le*lu*jah" becomes
        // "Hallelujah"), while the ";" line is kept; the copy is saved at once, so the form is
        // back in Browse.
        QCOMPARE(
            value("SELECT LYRICS2 FROM KLSongs WHERE SONGID = 1").toString(), QString("Hallelujah\r\n;soft"));
        QCOMPARE(f->DataSet()->state(), Table::State::Browse);
        QCOMPARE(f->presentationMemo()->toPlainText(), QString("Hallelujah\n;soft"));
        QCOMPARE(f->button("btnCopyLyrics")->toolTip(), QString("Copy lyrics from Lyrics/Chords page"));
    }

    void spellStartsAnEditAndKeepsTheFocus_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("memo");
        QTest::newRow("Lyrics/Chords") << "btnSpellLyrics"
                                       << "LYRICS";
        QTest::newRow("Presentation") << "btnSpellPresentation"
                                      << "LYRICS2";
        QTest::newRow("Notes") << "btnSpellNotes"
                               << "INFO";
    }
    void spellStartsAnEditAndKeepsTheFocus()
    {
        QFETCH(QString, button);
        QFETCH(QString, memo);
        TSongForm *f = openForm();
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        f->titleEdit()->setFocus();
        // The title has the focus beforehand, so the check shows that the spell button puts the
        // form into Edit and moves the focus to its own memo.
        f->button(button)->click();
        QCOMPARE(f->DataSet()->state(), Table::State::Edit);
        QCOMPARE(QApplication::focusWidget(), f->findChild<QPlainTextEdit *>(memo));
    }

    void exportWritesTheShownValues()
    {
        run("UPDATE KLSongs SET AUTHOR = 'Smith, John', COPYRIGHT = 'Public Domain' WHERE SONGID = 1");
        TSongForm *f = openForm();
        QVERIFY(f);
        // An unposted change is exported as shown.
        f->authorEdit()->selectAll();
        QTest::keyClicks(f->authorEdit(), "Jones");
        // The name is chosen without a suffix; the dialog's default suffix "crd" adds it.
        const QString target = m_fx->home().newFolder("export") + "/hymn";
        QString title, suffix;
        QStringList filters;
        setDialogRunner([&](QDialog *d) {
            auto *dialog = qobject_cast<QFileDialog *>(d);
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            dialog->selectFile(target);
            return int(QDialog::Accepted);
        });
        f->exportAction()->trigger();
        QCOMPARE(title, QString("Export CRD File"));
        QCOMPARE(filters, QStringList { "CRD Files (*.crd)" });
        QCOMPARE(suffix, QString("crd"));
        QFile file(target + ".crd");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QCOMPARE(text.split("\r\n").mid(0, 5),
            (QStringList { "Title:Hymn", "Author:Jones", "Copyright:Public Domain", ".G  D/F#", " Words" }));
        // Export does not post: the table keeps the old author.
        QCOMPARE(value("SELECT AUTHOR FROM KLSongs WHERE SONGID = 1").toString(), QString("Smith, John"));
    }

    // A box that also takes typed text shows a stored value that matches a
    // listed one in another case; leaving it is no change.
    void leavingAComboBoxWritesNothing()
    {
        // "to god" differs only in case from a listed focus, and "FAST" from a listed tempo.
        run("UPDATE KLSongs SET FOCUS = 'to god', TEMPO = 'FAST' WHERE SONGID = 1");
        TSongForm *f = openForm();
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        QCOMPARE(f->focusBox()->currentText(), QString("to god"));
        // Tab focus is moved through both boxes to the title; merely entering and leaving them
        // must not start an edit.
        for (QWidget *w : { static_cast<QWidget *>(f->focusBox()), static_cast<QWidget *>(f->tempoBox()),
                 static_cast<QWidget *>(f->titleEdit()) })
            w->setFocus(Qt::TabFocusReason);
        QCOMPARE(f->DataSet()->state(), Table::State::Browse);
        QCOMPARE(f->focusBox()->currentText(), QString("to god"));
        QCOMPARE(f->tempoBox()->currentText(), QString("FAST"));
        // Picking from the list is a change, also of the case alone.
        f->tempoBox()->setFocus();
        // Down picks the next list entry, which starts an edit and writes the box's text to TEMPO.
        QTest::keyClick(f->tempoBox(), Qt::Key_Down);
        QCOMPARE(f->DataSet()->state(), Table::State::Edit);
        QCOMPARE(f->DataSet()->value("TEMPO").toString(), f->tempoBox()->currentText());
    }

    // Print needs a song: the window's own rule decides it, also after the
    // window was disabled for a search and enabled again.
    void printFollowsTheSongAfterASearch()
    {
        run("INSERT INTO KLSongs (SONGID, TITLE, ACTIVE) VALUES (2, 'Amazing Grace', TRUE)");
        TSongForm *f = openForm();
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        // Returns the toolbar widget of an action, whose own enabled state is checked beside the
        // action's.
        auto button = [f](const char *name) { return f->toolBar()->widgetForAction(f->action(name)); };
        QVERIFY(button("bbPrint")->isEnabled());
        QTest::mouseClick(button("bbSearch"), Qt::LeftButton);
        TSearchForm *search = TSearchForm::instance();
        QVERIFY(search);
        QTest::keyClicks(search->searchText(), "grace");
        // "grace" finds "Amazing Grace", which moves the form to that record.
        QTest::mouseClick(search->findFirstButton(), Qt::LeftButton);
        QCOMPARE(f->titleEdit()->text(), QString("Amazing Grace"));
        search->close();
        QTRY_VERIFY(!TSearchForm::instance());
        QVERIFY(f->action("bbPrint")->isEnabled());
        QVERIFY(button("bbPrint")->isEnabled());
        QVERIFY(!f->presentAction()->isEnabled());
        QVERIFY(f->exportAction()->isEnabled());
        QTest::mouseClick(button("bbNext"), Qt::LeftButton);
        QTest::mouseClick(button("bbInsert"), Qt::LeftButton);
        QVERIFY(button("bbPrint")->isEnabled());
        QTest::mouseClick(button("bbCancel"), Qt::LeftButton);
        QVERIFY(button("bbPrint")->isEnabled());
        // Without a song there is nothing to print.
        for (int i = 0; i < 2; ++i)
            QTest::mouseClick(button("bbDelete"), Qt::LeftButton);
        QVERIFY(f->DataSet()->isEmpty());
        QVERIFY(!button("bbPrint")->isEnabled());
        QVERIFY(m_messages.isEmpty());
    }

    void usageGridNewestFirst()
    {
        // Set 2 has no leader (0), so its leader cell is blank; its song at LISTPOS 1 is song 8,
        // so only two rows belong to song 1.
        run("INSERT INTO KLMember (MEMBERID, FULLNAME) VALUES (5, 'Ann Lee');"
            "INSERT INTO KLSets (SETID, SETDATE, DESCR, LEADERID) VALUES (1, '2024-01-07', 'Epiphany', 5);"
            "INSERT INTO KLSets (SETID, SETDATE, DESCR, LEADERID) VALUES (2, '2024-03-10', 'Lent 4', 0);"
            "INSERT INTO KLSetSng (SETSNGID, SETID, LISTPOS, SONGID, PRIKEY) VALUES (1, 1, 1, 1, 'G');"
            "INSERT INTO KLSetSng (SETSNGID, SETID, LISTPOS, SONGID, PRIKEY) VALUES (2, 2, 3, 1, 'A');"
            "INSERT INTO KLSetSng (SETSNGID, SETID, LISTPOS, SONGID, PRIKEY) VALUES (3, 2, 1, 8, 'C')");
        TSongForm *f = openForm();
        QVERIFY(f);
        QAbstractItemModel *m = f->usageGrid()->model();
        QStringList headers;
        for (int c = 0; c < m->columnCount(); ++c)
            headers << m->headerData(c, Qt::Horizontal).toString();
        // The expected header keeps the trailing space of "Leader ".
        QCOMPARE(headers, (QStringList { "Date", "Set Description", "Key", "Leader " }));
        QCOMPARE(m->rowCount(), 2);
        // Dates read as in the date boxes, not in the locale's form.
        QCOMPARE(column(m, 0), (QStringList { "2024-03-10", "2024-01-07" }));
        QCOMPARE(column(m, 1), (QStringList { "Lent 4", "Epiphany" }));
        QCOMPARE(column(m, 2), (QStringList { "A", "G" }));
        QCOMPARE(column(m, 3), (QStringList { "", "Ann Lee" }));
        QCOMPARE(f->usageGrid()->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Another song shows its own uses only.
        f->action("bbInsert")->trigger();
        // A new song being inserted has no uses, so the grid empties.
        QCOMPARE(m->rowCount(), 0);
    }

    void findSongOffersSongsWithPresentationLyrics()
    {
        // Only songs with non-empty presentation lyrics are offered, sorted by title: the seeded
        // "Hymn" has none and "Blank" has an empty one.
        run("INSERT INTO KLSongs (SONGID, TITLE, AUTHOR, LYRICS2) VALUES (2, 'Amazing', 'Newton', 'Grace');"
            "INSERT INTO KLSongs (SONGID, TITLE, LYRICS2) VALUES (3, 'Blank', '');"
            "INSERT INTO KLSongs (SONGID, TITLE, AUTHOR, LYRICS2) VALUES (4, 'Zion', 'Watts', 'Come')");
        TFindSongForm form;
        QCOMPARE(form.windowTitle(), QString("Find Song"));
        QCOMPARE(column(form.songBox()->model(), 0), (QStringList { "Amazing", "Zion" }));
        QCOMPARE(column(form.songBox()->model(), 1), (QStringList { "Newton", "Watts" }));
        form.songBox()->setCurrentIndex(1);
        form.accept();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // Row 1 of the offered list is "Zion", song 4, both as the returned id and in the query's
        // current row.
        QCOMPARE(form.songId(), 4);
        QCOMPARE(form.query()->value("SongID").toLongLong(), 4);
        setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
        // A rejected dialog yields song id 0.
        QCOMPARE(TFindSongForm::chooseSong(nullptr), 0);
    }

    void fileLinksAndBackground()
    {
        // An empty file is enough, since the dialog only needs an existing path to select.
        const QString file = m_fx->home().newFolder("links") + "/sheet.pdf";
        QFile f1(file);
        QVERIFY(f1.open(QIODevice::WriteOnly));
        f1.close();
        TSongForm *f = openForm();
        QVERIFY(f);
        QString title;
        setDialogRunner([&](QDialog *d) {
            auto *dialog = qobject_cast<QFileDialog *>(d);
            title = dialog->windowTitle();
            dialog->selectFile(file);
            return int(QDialog::Accepted);
        });
        // Choosing a file link starts an edit and writes the chosen path to FILELINK2; the
        // background button writes the same path to Background.
        f->button("btnFileLink2")->click();
        QCOMPARE(title, QString("Select File Link"));
        QCOMPARE(f->DataSet()->state(), Table::State::Edit);
        QCOMPARE(f->DataSet()->value("FILELINK2").toString(), file);
        f->button("btnBackground")->click();
        QCOMPARE(f->DataSet()->value("Background").toString(), file);
        f->action("bbPost")->trigger();

        QList<QUrl> opened;
        // Links are opened through a replaceable function, here one that records the URL and
        // reports success.
        TSongForm::setOpenUrlFunction([&](const QUrl &url) {
            opened << url;
            return true;
        });
        f->button("btnOpenLink2")->click();
        QCOMPARE(opened, QList<QUrl> { QUrl::fromLocalFile(file) });
        QVERIFY(m_messages.isEmpty());
        // An empty link is reported without calling the open function.
        f->button("btnOpenLink1")->click(); // nothing linked
        QCOMPARE(m_messages, QStringList { "Unable to execute file" });
        QCOMPARE(opened.size(), 1);
        TSongForm::setOpenUrlFunction([](const QUrl &) { return false; });
        // When the open function reports failure, one more message is added.
        f->button("btnOpenLink2")->click(); // the desktop could not open it
        QCOMPARE(m_messages.size(), 2);
    }

    void historyListsRoundTrip()
    {
        appGlobals().themeHistory = { "Grace", "Hope" };
        appGlobals().timeHistory = { "4/4" };
        TSongForm *f = openForm();
        QVERIFY(f);
        QCOMPARE(f->themeBox()->history(), (QStringList { "Grace", "Hope" }));
        QCOMPARE(f->timeSigBox()->history(), QStringList { "4/4" });
        // New entries go to the front of a box's history.
        f->themeBox()->addToHistory("Joy");
        f->timeSigBox()->addToHistory("3/4");
        // Closing the form hands the boxes' histories back to the globals.
        QVERIFY(f->close());
        QCOMPARE(appGlobals().themeHistory, (QStringList { "Joy", "Grace", "Hope" }));
        QCOMPARE(appGlobals().timeHistory, (QStringList { "3/4", "4/4" }));
        // The settings file keeps them.
        appGlobals().themeHistory.clear();
        appGlobals().timeHistory.clear();
        LoadSettings();
        QCOMPARE(appGlobals().themeHistory, (QStringList { "Joy", "Grace", "Hope" }));
        QCOMPARE(appGlobals().timeHistory, (QStringList { "3/4", "4/4" }));
    }

    void installOnTheMainWindow()
    {
        run("INSERT INTO KLSongs (SONGID, TITLE) VALUES (2, 'Amazing')");
        TMainForm main;
        installSongManager(&main);
        QVERIFY(main.commandAvailable(Command::SongManager));
        QVERIFY(shellServices().viewSongInManager);
        // Viewing a song opens the Song Manager on that record; the second call below reuses the
        // same window and moves it to song 2.
        shellServices().viewSongInManager(1);
        QMdiSubWindow *sub = main.managerWindow(ManagerKind::Song);
        QVERIFY(sub);
        auto *form = qobject_cast<TSongForm *>(sub->widget());
        QVERIFY(form);
        QCOMPARE(form->DataSet()->value("SONGID").toLongLong(), 1);
        shellServices().viewSongInManager(2);
        QCOMPARE(main.managerWindow(ManagerKind::Song), sub);
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        QCOMPARE(form->titleEdit()->text(), QString("Amazing"));

        // Around the Selection Lists editor the boxes hand their lists back and reload them.
        appGlobals().themeHistory = { "Peace" };
        // Reload fills the boxes from the globals, and hand-back writes them back with the new
        // entry in front.
        emit main.historyListsReloadRequested();
        QCOMPARE(form->themeBox()->history(), QStringList { "Peace" });
        form->themeBox()->addToHistory("Joy");
        emit main.historyListsHandBackRequested();
        QCOMPARE(appGlobals().themeHistory, (QStringList { "Joy", "Peace" }));
        sub->close();
        // The window is removed asynchronously after close, so the check is retried.
        QTRY_VERIFY(!main.managerWindow(ManagerKind::Song));
    }
};

QTEST_MAIN(TestSongForm)
#include "tst_songform.moc"
