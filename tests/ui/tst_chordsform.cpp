/*
 * Tests TChordsForm, the chord manager window, on the fixture's KLChords table. It checks the
 * window's configuration, then a user session of insert, mark clicks, post, edit and cancel,
 * browse grid, find, search, filter and delete, and finally that stored marks are written back in
 * their stored form. Each test opens a fresh dataset in init; messages are collected in m_messages
 * and every confirmation is answered yes, so deletes do not stop for a prompt. Modal dialogs are
 * driven through setDialogRunner, and the query helpers read the table directly to check what was
 * stored.
 */
#include "ui/chords/chordsform.h"

#include "ui/chords/chordcontrol.h"
#include "ui/framework/browseform.h"
#include "ui/framework/filtereditor.h"
#include "ui/framework/searchform.h"
#include "ui/framework/vffilterdialog.h"

#include "core/framework/filtercondition.h"
#include "core/shell/appglobals.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"
#include "ui/shell/shellservices.h"

#include "support/datasetfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSpinBox>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

using engine::Table;

class TestChordsForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DatasetFixture> m_fx;
    QStringList m_messages;

    engine::Database *db() { return m_fx->db(); }

    // Returns the requested columns of the first record whose CHORD equals chord, or an empty list
    // if there is none or the query fails.
    QVariantList row(const QString &chord, const QStringList &columns)
    {
        auto r = db()->query(
            "SELECT " + columns.join(',') + " FROM KLChords WHERE CHORD = :C", { { "C", chord } });
        return r.ok() && !r->isEmpty() ? r->rows[0] : QVariantList();
    }
    int count(const QString &where = "1=1")
    {
        // Expects the count query to succeed; there is no fallback.
        return db()->query("SELECT COUNT(*) FROM KLChords WHERE " + where)->rows[0][0].toInt();
    }
    // The centre of a diagram cell in the control's coordinates.
    static QPoint cellPoint(const TChord *c, int row, int string)
    {
        const int b = c->BoxSize();
        const int y = row == 0 ? c->TopMargin() - b / 2 : c->TopMargin() + row * b - b / 2;
        return QPoint(c->LeftMargin() + (6 - string) * b, y);
    }
    // The chord name of the form's current record.
    static QString current(TChordsForm &f) { return f.DataSet()->value("CHORD").toString(); }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        m_messages.clear();
        setMessageHandler([this](MessageKind, const QString &text) { m_messages << text; });
        // Every confirmation is answered yes, so the delete in endToEndAsAUserDoesIt goes ahead.
        setConfirmHandler([](const QString &) { return true; });
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
    }

    void cleanup()
    {
        // Dialog-runner lambdas belong to a single test and must not reach the next one.
        setDialogRunner({});
        m_fx.reset();
        setMessageHandler({});
        setConfirmHandler({});
    }

    void configuration()
    {
        QMdiArea area;
        area.resize(1000, 700);
        area.show();
        QMdiSubWindow *sub = TChordsForm::create(&area);
        QVERIFY(sub);
        auto *form = qobject_cast<TChordsForm *>(sub->widget());
        QVERIFY(form);
        sub->show();
        QCOMPARE(form->windowTitle(), QString("Chord Manager"));
        QCOMPARE(form->DefaultIndex(), QString("CHORD"));
        QCOMPARE(form->DataSet()->indexName(), QString("CHORD"));
        QCOMPARE(form->ReportName(), QString("Chord Report"));
        QCOMPARE(form->HelpTopic(), 260);
        // Only one sort order is offered, so the index box is visible but disabled.
        QCOMPARE(form->indexSelect()->count(), 1);
        QCOMPARE(form->indexSelect()->currentText(), QString("Chord Name"));
        QVERIFY(!form->indexSelect()->isEnabled());
        QVERIFY(form->indexSelect()->isVisibleTo(form));
        QVERIFY(!form->action("bbPrint")->isEnabled());
        QStringList shown;
        // Records the toolbar order with "|" for separators; bbFilter is not on the toolbar but is
        // reached later through action().
        for (QAction *a : form->toolBar()->actions())
            shown << (a->isSeparator() ? QString("|") : a->objectName());
        QCOMPARE(shown.join(' '),
            QString("bbFirst bbPrior bbNext bbLast | bbInsert bbChange bbDelete | bbPost bbCancel | "
                    "bcIndexSelect | bbFind bbSearch bbBrowse | bbPrint bbHelp"));
        TChord *d = form->diagram();
        QCOMPARE(d->BoxSize(), 40);
        QCOMPARE(d->LeftMargin(), 20);
        QCOMPARE(d->TopMargin(), 40);
        QVERIFY(d->Display());
        // The window leaves at least 54 px below the diagram and is at least 520 px wide.
        const int bottom = d->mapTo(form, QPoint(0, d->height())).y();
        QVERIFY(form->minimumHeight() >= bottom + 54);
        QVERIFY(form->minimumWidth() >= 520);
        QCOMPARE(form->chordName()->text(), current(*form));
        sub->close();
    }

    void endToEndAsAUserDoesIt()
    {
        const int before = count();
        QVERIFY(before > 0);
        auto *form = new TChordsForm;
        // Becomes null when the form is deleted after close.
        QPointer<TChordsForm> guard(form);
        QVERIFY(form->OpenData());
        form->resize(700, 460);
        form->show();
        TChord *d = form->diagram();

        // Insert: the diagram starts empty and the fret at 1.
        form->action("bbInsert")->trigger();
        QCOMPARE(form->DataSet()->state(), Table::State::Insert);
        QCOMPARE(d->cell(0, 1), QChar());
        QCOMPARE(form->startingFret()->value(), 1);
        QTest::keyClicks(form->chordName(), "Zq9");
        // Open string 1, muted string 6 (two clicks), a dot on string 2 fret 1.
        QTest::mouseClick(d, Qt::LeftButton, {}, cellPoint(d, 0, 1));
        // Two presses on string 6: first "o", then "X".
        QTest::mouseClick(d, Qt::LeftButton, {}, cellPoint(d, 0, 6));
        QTest::mouseClick(d, Qt::LeftButton, {}, cellPoint(d, 0, 6));
        QTest::mouseClick(d, Qt::LeftButton, {}, cellPoint(d, 1, 2));
        // F10 posts the insert, returning the table to Browse.
        QTest::keyClick(form->chordName(), Qt::Key_F10);
        QCOMPARE(form->DataSet()->state(), Table::State::Browse);
        QCOMPARE(count(), before + 1);
        const QVariantList stored = row("Zq9", { "FRET", "F0S1", "F0S6", "F1S2", "F1S1" });
        // Fret 1 and the three marks are stored; string 1 at fret 1 stays empty.
        QCOMPARE(stored.mid(0, 4), (QVariantList { 1, QString("o"), QString("X"), QString("X") }));
        QVERIFY(stored.value(4).toString().isEmpty());

        // A click on a browsed record starts an edit; Cancel restores the diagram.
        QTest::mouseClick(d, Qt::LeftButton, {}, cellPoint(d, 1, 2));
        QCOMPARE(form->DataSet()->state(), Table::State::Edit);
        QCOMPARE(d->cell(1, 2), QChar());
        // Escape cancels the edit and reloads the stored diagram.
        QTest::keyClick(form->chordName(), Qt::Key_Escape);
        QCOMPARE(form->DataSet()->state(), Table::State::Browse);
        QCOMPARE(d->cell(1, 2), QChar('X'));

        // Browse: the grid shares the record.
        form->action("bbBrowse")->trigger();
        QVERIFY(form->BrowseForm());
        QTableView *grid = form->BrowseForm()->grid();
        QCOMPARE(grid->currentIndex().data().toString(), QString("Zq9"));
        // Moving the grid's current row moves the form to the same record.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QCOMPARE(form->chordName()->text(), grid->currentIndex().data().toString());
        form->BrowseForm()->close();

        // Sort: the one order offered is the chord name.
        form->indexSelect()->activated(0);
        QCOMPARE(form->DataSet()->indexName(), QString("CHORD"));

        // Find by chord name.
        setDialogRunner([](QDialog *dialog) {
            dialog->findChild<QComboBox *>("valueList")->setCurrentText("Zq9");
            return int(QDialog::Accepted);
        });
        // Moving to the first record first means the find itself must bring Zq9 back.
        form->action("bbFirst")->trigger();
        form->action("bbFind")->trigger();
        QCOMPARE(current(*form), QString("Zq9"));
        QCOMPARE(d->cell(0, 1), QChar('o'));
        setDialogRunner({});

        // Search for text anywhere in the record.
        form->action("bbFirst")->trigger();
        form->action("bbSearch")->trigger();
        TSearchForm *search = TSearchForm::instance();
        QVERIFY(search);
        // The search text differs in letter case and still finds Zq9.
        search->searchText()->setText("zQ9");
        search->findFirst();
        QCOMPARE(current(*form), QString("Zq9"));
        search->close();

        // Filter: only chords starting with "Zq".
        setDialogRunner([](QDialog *dialog) {
            static_cast<TVFFilterDialog *>(dialog)->builder()->setCondition(
                FilterCondition::group(FilterCondition::Join::And,
                    { FilterCondition::leaf("CHORD", FilterCondition::Operator::BeginsWith, "Zq") }));
            dialog->accept();
            return dialog->result();
        });
        form->action("bbFilter")->trigger();
        QCOMPARE(form->DataSet()->recordCount(), 1);
        QCOMPARE(current(*form), QString("Zq9"));
        // The filter is saved under the form's class name.
        QVERIFY(!filtersModule()->LoadFilter("TChordsForm").isEmpty());

        // Delete it.
        form->action("bbDelete")->trigger();
        QCOMPARE(count(), before);
        QCOMPARE(count("CHORD = 'Zq9'"), 0);
        // The whole session produced no message.
        QVERIFY(m_messages.isEmpty());
        form->close();
        // Waits for the closed form to be deleted.
        QTRY_VERIFY(!guard);
    }

    void storedMarksAreWrittenBackInStoredForm()
    {
        // A diagram holding "3" in a fret space shows a dot and is written as "X".
        QVERIFY(db()->exec("INSERT INTO KLChords (UID, CHORD, FRET, F2S3) VALUES (999, 'Aaa', 5, '3')").ok());
        auto *form = new TChordsForm;
        QVERIFY(form->OpenData());
        form->show();
        QVERIFY(*form->DataSet()->locate({ "CHORD" }, { "Aaa" }));
        QCOMPARE(form->diagram()->cell(2, 3), QChar('3'));
        QCOMPARE(form->startingFret()->value(), 5);
        form->action("bbInsert")->trigger();
        // An insert starts with an empty diagram; Cancel brings the loaded one back.
        QCOMPARE(form->diagram()->cell(2, 3), QChar());
        form->action("bbCancel")->trigger();
        QCOMPARE(form->diagram()->cell(2, 3), QChar('3'));
        form->chordName()->setFocus();
        // Typing puts the record into Edit and makes the name "Aaab".
        QTest::keyClicks(form->chordName(), "b");
        // Closing posts the edit, diagram included.
        QVERIFY(form->close());
        // The "3" is written back as "X" and the fret is kept.
        QCOMPARE(row("Aaab", { "F2S3", "FRET" }), (QVariantList { QString("X"), 5 }));
    }
};

QTEST_MAIN(TestChordsForm)
#include "tst_chordsform.moc"
