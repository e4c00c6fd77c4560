#include "ui/framework/autocaps.h"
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

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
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
        key->addItems({"", "C", "D", "Em"});
        theme = new THistoryCombo(30, central);
        lyrics = new QPlainTextEdit(central);
        introduced = new QDateEdit(central);
        form->addRow("Title", title);
        form->addRow(active);
        form->addRow("Key", key);
        form->addRow("Theme", theme);
        form->addRow("Lyrics", lyrics);
        form->addRow("Introduced", introduced);
        setCentralWidget(central);
        bindLineEdit(title, "TITLE");
        bindCheckBox(active, "ACTIVE");
        bindComboBox(key, "PRIKEY");
        bindComboBox(theme, "THEME");
        bindPlainTextEdit(lyrics, "LYRICS");
        bindDateEdit(introduced, "INTRODUCED");
    }

    QLineEdit *title;
    QCheckBox *active;
    QComboBox *key;
    THistoryCombo *theme;
    QPlainTextEdit *lyrics;
    QDateEdit *introduced;
};

class TestFormControls : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DatasetFixture> m_fx;

    engine::Database *db() { return m_fx->db(); }

    QVariantList storedSong(const QString &columns)
    {
        auto r = db()->query("SELECT " + columns + " FROM KLSongs WHERE TITLE = 'Morning'");
        return r.ok() && !r->rows.isEmpty() ? r->rows.first() : QVariantList();
    }

    std::unique_ptr<TControlsForm> openForm()
    {
        auto form = std::make_unique<TControlsForm>();
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        [&] { QVERIFY(form->OpenData()); }();
        form->show();
        return form;
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        QVERIFY(m_fx->openNew().ok());
        QVERIFY(db()->exec("INSERT INTO KLSongs (SONGID, TITLE, ACTIVE, PRIKEY, THEME, LYRICS, INTRODUCED) "
                           "VALUES (7, 'Morning', 0, 'D', 'Grace', '.D  G' || char(13) || char(10) || ' Morning has come', "
                           "'2024-03-01')")
                    .ok());
    }

    void cleanup()
    {
        m_fx.reset();
    }

    void controlsShowTheRecord()
    {
        auto form = openForm();
        QCOMPARE(form->title->text(), "Morning");
        QVERIFY(!form->active->isChecked());
        QCOMPARE(form->key->currentText(), "D");
        QCOMPARE(form->theme->currentText(), "Grace");
        QCOMPARE(form->lyrics->toPlainText(), ".D  G\n Morning has come");
        QCOMPARE(form->introduced->date(), QDate(2024, 3, 1));
    }

    void everyControlWritesItsField()
    {
        auto form = openForm();
        form->active->click();
        form->key->setCurrentIndex(form->key->findText("Em"));
        emit form->key->activated(form->key->currentIndex());
        form->theme->lineEdit()->selectAll();
        QTest::keyClicks(form->theme->lineEdit(), "Praise");
        form->lyrics->setPlainText("Line one\nLine two");
        form->introduced->setDate(QDate(2025, 12, 24));
        QCOMPARE(form->DataSet()->state(), engine::Table::State::Edit);
        QVERIFY(form->DataSet()->post().ok());

        const QVariantList row = storedSong("ACTIVE, PRIKEY, THEME, LYRICS, INTRODUCED");
        QCOMPARE(row.value(0).toInt(), 1);
        QCOMPARE(row.value(1).toString(), "Em");
        QCOMPARE(row.value(2).toString(), "Praise");
        QCOMPARE(row.value(3).toString(), "Line one\r\nLine two");
        QCOMPARE(row.value(4).toString(), "2025-12-24");
    }

    void blankedDateAndEmptiedMemoStoreNothing()
    {
        auto form = openForm();
        form->introduced->setFocus();
        form->introduced->findChild<QLineEdit *>()->selectAll();
        QTest::keyClick(form->introduced, Qt::Key_Delete);
        QCOMPARE(form->introduced->date(), form->introduced->minimumDate());
        form->lyrics->clear();
        QVERIFY(form->DataSet()->post().ok());
        const QVariantList row = storedSong("INTRODUCED, LYRICS");
        QVERIFY(row.value(0).isNull());
        QVERIFY(row.value(1).isNull());
    }

    void changeButtonModeRefusesAndUndoesControlChanges()
    {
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
        QTest::newRow("empty box, words") << "" << 0 << false << "morning song" << "Morning Song";
        QTest::newRow("inside a word stays") << "Mary" << 2 << false << "x" << "Maxry";
        QTest::newRow("after a blank") << "Mary " << 5 << false << "ann" << "Mary Ann";
        QTest::newRow("whole text selected") << "old" << 3 << true << "new" << "New";
        QTest::newRow("start of a filled box stays") << "Song" << 0 << false << "a" << "aSong";
        QTest::newRow("digits and marks pass") << "" << 0 << false << "1 (a)" << "1 (a)";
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
        settings().general.autoCaps = false;
        QTest::keyClicks(&edit, "morning");
        QCOMPARE(edit.text(), "morning");
    }

    void historyBoxKeepsMostRecentFirstWithinItsLimit()
    {
        THistoryCombo box(3);
        box.setHistory({"Grace", "Hope", "Joy", "Peace"});
        QCOMPARE(box.history(), QStringList({"Grace", "Hope", "Joy"}));
        box.addToHistory("joy");
        QCOMPARE(box.history(), QStringList({"joy", "Grace", "Hope"}));
        box.setEditText("Love");
        box.addToHistory(box.currentText());
        QCOMPARE(box.history(), QStringList({"Love", "joy", "Grace"}));
        QCOMPARE(box.currentText(), "Love");
        box.addToHistory("   ");
        QCOMPARE(box.history().size(), 3);
    }

    void lyricEditorCentresItsButtonsAndKeepsLineBreaks()
    {
        TLyricForm form;
        form.setLyrics("A\r\nB");
        QCOMPARE(form.memo()->toPlainText(), "A\nB");
        form.memo()->setPlainText("A\nB\nC");
        QCOMPARE(form.lyrics(), "A\r\nB\r\nC");
        form.resize(600, 400);
        form.show();
        const int middle = form.width() / 2;
        const int w = form.saveButton()->width();
        QCOMPARE(form.saveButton()->x(), middle - qRound(1.125 * w));
        QCOMPARE(form.cancelButton()->x(), middle + qRound(0.125 * w));
        form.setReadOnly(true);
        QVERIFY(!form.saveButton()->isEnabled());
        QVERIFY(form.memo()->isReadOnly());
    }
};

QTEST_MAIN(TestFormControls)
#include "tst_formcontrols.moc"
