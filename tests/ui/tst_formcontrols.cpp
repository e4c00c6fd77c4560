/*
 * Checks data-bound form controls and a few helper widgets against a fresh songs dataset.
 * TControlsForm binds one control of each supported kind to a column of the songs table. Each test
 * opens it over the single 'Morning' row inserted by init, then checks what the controls show or
 * what storedSong reads back from KLSongs after a post. init rebuilds the fixture and cleanup
 * drops it, so every test starts from the same row, and the fixture's recorder collects messages
 * shown to the user. The last tests cover auto-capitalisation, the history combo and the lyric
 * editor on their own.
 */
#include "ui/framework/autocaps.h"
#include "ui/framework/datebox.h"
#include "ui/framework/historycombo.h"
#include "ui/framework/vfbaseentry2.h"
#include "ui/songs/lyricform.h"

#include "core/shell/appglobals.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "core/storage/songtables.h"
#include "engine/table.h"

#include "support/datasetfixture.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

// A manager over the songs table with one control of every bound kind.
class TControlsForm : public TVFBaseEntry2
{
public:
    TControlsForm()
    {
        setDefaultIndex("TITLE");
        setDataSet(std::move(*dmSongs()->NewSongsTable()));
        auto *central = new QWidget(this);
        auto *form = new QFormLayout(central);
        title = new QLineEdit(central);
        active = new QCheckBox("Active", central);
        key = new QComboBox(central);
        // The list holds D, which the stored row shows, and Em, which everyControlWritesItsField
        // picks.
        key->addItems({ "", "C", "D", "Em" });
        // The first argument is the history limit, which
        // historyBoxKeepsMostRecentFirstWithinItsLimit exercises with 3.
        theme = new THistoryCombo(30, central);
        lyrics = new QPlainTextEdit(central);
        introduced = new TDateBox(central);
        form->addRow("Title", title);
        form->addRow(active);
        form->addRow("Key", key);
        form->addRow("Theme", theme);
        form->addRow("Lyrics", lyrics);
        form->addRow("Introduced", introduced);
        setCentralWidget(central);
        // Each bind call links a control to a column of the songs table by name.
        bindLineEdit(title, "TITLE");
        bindCheckBox(active, "ACTIVE");
        bindComboBox(key, "PRIKEY");
        bindComboBox(theme, "THEME");
        bindPlainTextEdit(lyrics, "LYRICS");
        bindDateBox(introduced, "INTRODUCED");
    }

    QLineEdit *title;
    QCheckBox *active;
    QComboBox *key;
    THistoryCombo *theme;
    QPlainTextEdit *lyrics;
    TDateBox *introduced;
};

class TestFormControls : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DatasetFixture> m_fx;

    engine::Database *db() { return m_fx->db(); }

    // Column names are spliced into the SQL text. The result is the first row titled 'Morning', or
    // an empty list if the query fails or finds nothing, so value(i) then gives an invalid
    // QVariant.
    QVariantList storedSong(const QString &columns)
    {
        auto r = db()->query("SELECT " + columns + " FROM KLSongs WHERE TITLE = 'Morning'");
        return r.ok() && !r->rows.isEmpty() ? r->rows.first() : QVariantList();
    }

    std::unique_ptr<TControlsForm> openForm()
    {
        auto form = std::make_unique<TControlsForm>();
        // Turning off delete-on-close keeps the unique_ptr the only owner; otherwise closing the
        // window would delete the form under it.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        // QVERIFY returns from the function it is in, so it sits in a void lambda because openForm
        // returns a value. A failure is logged, but the form is still returned.
        [&] { QVERIFY(form->OpenData()); }();
        form->show();
        return form;
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        QVERIFY(m_fx->openNew().ok());
        // char(13) || char(10) stores the lyric line break as CR LF, and the date is stored as the
        // text '2024-03-01'.
        QVERIFY(db()->exec("INSERT INTO KLSongs (SONGID, TITLE, ACTIVE, PRIKEY, THEME, LYRICS, INTRODUCED) "
                           "VALUES (7, 'Morning', 0, 'D', 'Grace', '.D  G' || char(13) || char(10) || ' "
                           "Morning has come', "
                           "'2024-03-01')")
                    .ok());
    }

    void cleanup() { m_fx.reset(); }

    void controlsShowTheRecord()
    {
        auto form = openForm();
        QCOMPARE(form->title->text(), "Morning");
        QVERIFY(!form->active->isChecked());
        QCOMPARE(form->key->currentText(), "D");
        QCOMPARE(form->theme->currentText(), "Grace");
        // The CR LF stored in LYRICS is shown as a single newline.
        QCOMPARE(form->lyrics->toPlainText(), ".D  G\n Morning has come");
        QCOMPARE(form->introduced->date(), QDate(2024, 3, 1));
    }

    void everyControlWritesItsField()
    {
        auto form = openForm();
        // ACTIVE was 0, so one click stores 1.
        form->active->click();
        form->key->setCurrentIndex(form->key->findText("Em"));
        // setCurrentIndex alone does not emit activated, which the binding is expected to follow.
        emit form->key->activated(form->key->currentIndex());
        // Selecting all first makes the typed text replace "Grace" instead of adding to it.
        form->theme->lineEdit()->selectAll();
        QTest::keyClicks(form->theme->lineEdit(), "Praise");
        form->lyrics->setPlainText("Line one\nLine two");
        form->introduced->lineEdit()->selectAll();
        QTest::keyClicks(form->introduced->lineEdit(), "2025-12-24");
        // Any control change puts the dataset into Edit; post then writes every bound field.
        QCOMPARE(form->DataSet()->state(), engine::Table::State::Edit);
        QVERIFY(form->DataSet()->post().ok());

        const QVariantList row = storedSong("ACTIVE, PRIKEY, THEME, LYRICS, INTRODUCED");
        QCOMPARE(row.value(0).toInt(), 1);
        QCOMPARE(row.value(1).toString(), "Em");
        QCOMPARE(row.value(2).toString(), "Praise");
        // Newlines typed in the memo are written back as CR LF.
        QCOMPARE(row.value(3).toString(), "Line one\r\nLine two");
        QCOMPARE(row.value(4).toString(), "2025-12-24");
    }

    void blankedDateAndEmptiedMemoStoreNothing()
    {
        auto form = openForm();
        form->introduced->setFocus();
        form->introduced->lineEdit()->selectAll();
        // Deleting all the text blanks the date box; a blank date and an emptied memo must both be
        // stored as NULL.
        QTest::keyClick(form->introduced->lineEdit(), Qt::Key_Delete);
        QVERIFY(form->introduced->isBlank());
        form->lyrics->clear();
        QVERIFY(form->DataSet()->post().ok());
        const QVariantList row = storedSong("INTRODUCED, LYRICS");
        QVERIFY(row.value(0).isNull());
        QVERIFY(row.value(1).isNull());
    }

    void typedDateIsKeptWhenTheFocusLeaves_data()
    {
        // held says whether the row keeps its date. typed is the keyed text, leave is how focus
        // leaves ("tab", "click" or "post"), and stored is the normalised yyyy-MM-dd text. For
        // example, "2026-1-5" becomes "2026-01-05".
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("leave");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty box, as shown, Tab") << false << "1990-05-17"
                                                  << "tab"
                                                  << "1990-05-17";
        QTest::newRow("empty box, digits, click elsewhere") << false << "19900517"
                                                            << "click"
                                                            << "1990-05-17";
        QTest::newRow("empty box, short month and day, Post") << false << "2026-1-5"
                                                              << "post"
                                                              << "2026-01-05";
        QTest::newRow("over a held date, Tab") << true << "2026-12-27"
                                               << "tab"
                                               << "2026-12-27";
        QTest::newRow("over a held date, digits, click") << true << "20261227"
                                                         << "click"
                                                         << "2026-12-27";
        QTest::newRow("leap day") << false << "2024-02-29"
                                  << "tab"
                                  << "2024-02-29";
    }
    void typedDateIsKeptWhenTheFocusLeaves()
    {
        QFETCH(bool, held);
        QFETCH(QString, typed);
        QFETCH(QString, leave);
        QFETCH(QString, stored);
        if (!held)
            QVERIFY(db()->exec("UPDATE KLSongs SET INTRODUCED = NULL").ok());
        auto form = openForm();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(form->introduced->text(), held ? QString("2024-03-01") : QString());
        // Entered by Tab, as a user moves through the fields.
        form->introduced->setFocus(Qt::TabFocusReason);
        QVERIFY(form->introduced->lineEdit()->hasFocus());
        QTest::keyClicks(form->introduced->lineEdit(), typed);
        if (leave == "tab") {
            QTest::keyClick(form->introduced->lineEdit(), Qt::Key_Tab);
            QVERIFY(!form->introduced->lineEdit()->hasFocus());
        } else if (leave == "click") {
            QTest::mouseClick(form->title, Qt::LeftButton);
            QVERIFY(form->title->hasFocus());
        }
        // In the "post" rows focus never leaves, so the text is only checked after the post.
        if (leave != "post")
            QCOMPARE(form->introduced->text(), stored);
        form->action("bbPost")->trigger();
        QCOMPARE(form->introduced->text(), stored);
        QCOMPARE(form->DataSet()->state(), engine::Table::State::Browse);
        QCOMPARE(storedSong("INTRODUCED").value(0).toString(), stored);
        // No message may be raised for a valid date; on failure the recorded messages are printed.
        QVERIFY2(m_fx->recorder().messages.isEmpty(), qPrintable(m_fx->recorder().messages.join('\n')));
    }

    void textThatIsNoDateIsSaidAndNotDropped_data()
    {
        QTest::addColumn<QString>("typed");
        // These inputs cover an impossible day, an impossible month, plain words and too few
        // digits.
        QTest::newRow("no such day") << "2025-02-30";
        QTest::newRow("no such month") << "1990-13-05";
        QTest::newRow("words") << "next week";
        QTest::newRow("too few digits") << "199005";
    }
    void textThatIsNoDateIsSaidAndNotDropped()
    {
        QFETCH(QString, typed);
        auto form = openForm();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->introduced->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(form->introduced->lineEdit(), typed);
        QCOMPARE(form->DataSet()->state(), engine::Table::State::Edit);
        // Leaving the box reports the text once, keeps it unchanged and leaves the dataset in
        // Edit.
        QTest::mouseClick(form->title, Qt::LeftButton);
        const QString message = "'" + typed + "' is not a valid date";
        QCOMPARE(m_fx->recorder().messages, QStringList { message });
        QCOMPARE(form->introduced->text(), typed);
        // Post refuses with the same message and keeps the edit.
        form->action("bbPost")->trigger();
        // The post adds a second identical message, and the stored date stays '2024-03-01'.
        QCOMPARE(m_fx->recorder().messages, QStringList({ message, message }));
        QCOMPARE(form->DataSet()->state(), engine::Table::State::Edit);
        QCOMPARE(storedSong("INTRODUCED").value(0).toString(), "2024-03-01");
        // Corrected, it posts.
        form->introduced->lineEdit()->selectAll();
        QTest::keyClicks(form->introduced->lineEdit(), "2025-02-28");
        form->action("bbPost")->trigger();
        QCOMPARE(form->DataSet()->state(), engine::Table::State::Browse);
        QCOMPARE(storedSong("INTRODUCED").value(0).toString(), "2025-02-28");
    }

    void calendarOpensOnTheHeldDateOrToday()
    {
        QVERIFY(db()->exec("UPDATE KLSongs SET INTRODUCED = NULL").ok());
        auto form = openForm();
        QTest::mouseClick(form->introduced->calendarButton(), Qt::LeftButton);
        QCalendarWidget *calendar = form->introduced->calendar();
        QVERIFY(calendar->isVisible());
        QCOMPARE(calendar->selectedDate(), QDate::currentDate());
        // With no held date the calendar opens on today, and merely opening it does not start an
        // edit.
        QCOMPARE(form->DataSet()->state(), engine::Table::State::Browse);
        // A pick is stored as typed text would be.
        emit calendar->clicked(QDate(2026, 12, 27));
        QVERIFY(!calendar->isVisible());
        QCOMPARE(form->introduced->text(), "2026-12-27");
        form->action("bbPost")->trigger();
        QCOMPARE(storedSong("INTRODUCED").value(0).toString(), "2026-12-27");
        QTest::mouseClick(form->introduced->calendarButton(), Qt::LeftButton);
        // Reopening the calendar selects the date now held instead of today.
        QCOMPARE(calendar->selectedDate(), QDate(2026, 12, 27));
    }

    void changeButtonModeRefusesAndUndoesControlChanges()
    {
        // In change-button mode, controls refuse edits until changeRecord is called; the refused
        // checkbox click is undone and the memo is read-only.
        settings().general.showChangeButton = true;
        auto form = openForm();
        form->active->click();
        QVERIFY(!form->active->isChecked());
        QVERIFY(form->lyrics->isReadOnly());
        QCOMPARE(form->DataSet()->state(), engine::Table::State::Browse);

        form->changeRecord();
        QVERIFY(!form->lyrics->isReadOnly());
        form->active->click();
        QVERIFY(form->active->isChecked());
        // cancelRecord restores the checkbox, and the stored ACTIVE stays 0.
        form->cancelRecord();
        QVERIFY(!form->active->isChecked());
        QCOMPARE(storedSong("ACTIVE").value(0).toInt(), 0);
    }

    void autoCapsCapitalizesWordStarts_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        // A letter is capitalised at the start of an empty box, after a blank, or when it replaces
        // a full selection. Letters inside a word or at the start of filled text are left alone,
        // and digits and punctuation pass through.
        QTest::newRow("empty box, words") << "" << 0 << false << "morning song"
                                          << "Morning Song";
        QTest::newRow("inside a word stays") << "Mary" << 2 << false << "x"
                                             << "Maxry";
        QTest::newRow("after a blank") << "Mary " << 5 << false << "ann"
                                       << "Mary Ann";
        QTest::newRow("whole text selected") << "old" << 3 << true << "new"
                                             << "New";
        QTest::newRow("start of a filled box stays") << "Song" << 0 << false << "a"
                                                     << "aSong";
        QTest::newRow("digits and marks pass") << "" << 0 << false << "1 (a)"
                                               << "1 (a)";
    }
    void autoCapsCapitalizesWordStarts()
    {
        QFETCH(QString, start);
        QFETCH(int, caret);
        QFETCH(bool, selectAll);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QLineEdit edit;
        installAutoCaps(&edit);
        edit.setText(start);
        edit.setCursorPosition(caret);
        if (selectAll)
            edit.selectAll();
        QTest::keyClicks(&edit, typed);
        QCOMPARE(edit.text(), result);
    }

    void autoCapsFollowsTheSetting()
    {
        QLineEdit edit;
        installAutoCaps(&edit);
        // The setting is changed after install and still takes effect, so it is read at each
        // keystroke.
        settings().general.autoCaps = false;
        QTest::keyClicks(&edit, "morning");
        QCOMPARE(edit.text(), "morning");
    }

    void historyBoxKeepsMostRecentFirstWithinItsLimit()
    {
        THistoryCombo box(3);
        box.setHistory({ "Grace", "Hope", "Joy", "Peace" });
        // setHistory keeps only the first three entries.
        QCOMPARE(box.history(), QStringList({ "Grace", "Hope", "Joy" }));
        box.addToHistory("joy");
        // Adding "joy" replaces "Joy", matched without regard to case, and moves it to the front
        // with the new spelling, pushing "Peace"'s place holder "Hope" down.
        QCOMPARE(box.history(), QStringList({ "joy", "Grace", "Hope" }));
        box.setEditText("Love");
        box.addToHistory(box.currentText());
        QCOMPARE(box.history(), QStringList({ "Love", "joy", "Grace" }));
        QCOMPARE(box.currentText(), "Love");
        // Blank text is not added, so the size stays 3.
        box.addToHistory("   ");
        QCOMPARE(box.history().size(), 3);
    }

    void lyricEditorCentresItsButtonsAndKeepsLineBreaks()
    {
        TLyricForm form;
        // setLyrics turns CR LF into newlines for the memo, and lyrics() turns them back.
        form.setLyrics("A\r\nB");
        QCOMPARE(form.memo()->toPlainText(), "A\nB");
        form.memo()->setPlainText("A\nB\nC");
        QCOMPARE(form.lyrics(), "A\r\nB\r\nC");
        form.resize(600, 400);
        form.show();
        const int middle = form.width() / 2;
        const int w = form.saveButton()->width();
        // The buttons sit a quarter button width apart, centred on the middle. For example, with
        // width 600 and 80-wide buttons, save is at 300-90=210, ending at 290, and cancel is at
        // 300+10=310.
        QCOMPARE(form.saveButton()->x(), middle - qRound(1.125 * w));
        QCOMPARE(form.cancelButton()->x(), middle + qRound(0.125 * w));
        // Read-only disables save and makes the memo read-only.
        form.setReadOnly(true);
        QVERIFY(!form.saveButton()->isEnabled());
        QVERIFY(form.memo()->isReadOnly());
    }
};

QTEST_MAIN(TestFormControls)
#include "tst_formcontrols.moc"
