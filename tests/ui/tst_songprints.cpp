/*
 * Runs both entries of the Song Manager's Print menu from a shown form whose title has an unposted
 * edit, and follows the whole path. The edit is posted first, the output options dialog opens
 * under the entry's caption, OK leads on to the preview, and the preview's first page starts with
 * the new title and includes the song's words. Nested modal handlers record the caption and the
 * drawn text, then close each window. Afterwards the stored title is read back, and no message may
 * have been raised.
 */
#include "ui/reports/outputoptions.h"
#include "ui/reports/reportpreview.h"
#include "ui/songs/songform.h"

#include "core/shell/messages.h"
#include "engine/table.h"

#include "support/datasetfixture.h"
#include "support/uitest.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

// The Song Manager's "Print" list runs the lead sheet and the overhead of
// the current song, after posting its pending edit.
class TestSongPrints : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DatasetFixture> m_fx;
    // Guarded so that cleanup can delete it in every row: a form never created or already
    // destroyed leaves a null pointer, and deleting null does nothing.
    QPointer<TSongForm> m_form;
    QStringList m_messages;

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        m_messages.clear();
        // Installed before the fixture opens, so a message raised while its data loads also fails
        // the row.
        setMessageHandler([this](MessageKind, const QString &text) { m_messages << text; });
        m_fx->openReportFixture();
    }
    void cleanup()
    {
        // The form is deleted before the fixture is reset, so it never outlives the data it was
        // opened on.
        delete m_form.data();
        setMessageHandler({});
        m_fx.reset();
    }

    void printListRunsTheReport_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("words");
        // The lead sheet row expects the words in the split form shown; the overhead row expects
        // the plain line.
        QTest::newRow("lead sheet") << "miLeadSheet"
                                    << "Lead Sheet"
                                    << "A ma zing grace, how sweet the sound";
        QTest::newRow("overhead") << "miOverhead"
                                  << "Overhead"
                                  << "Amazing grace, how sweet the sound";
    }
    void printListRunsTheReport()
    {
        QFETCH(QString, entry);
        QFETCH(QString, caption);
        QFETCH(QString, words);
        m_form = new TSongForm;
        QVERIFY(m_form->OpenData());
        m_form->resize(820, 600);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form));
        QCOMPARE(m_form->titleEdit()->text(), QString("Amazing Grace"));
        // An edit not yet posted is what the report shows.
        m_form->titleEdit()->setFocus();
        // end(false) moves the cursor to the end without selecting, so the typed text is appended
        // to the title instead of replacing it.
        m_form->titleEdit()->end(false);
        QTest::keyClicks(m_form->titleEdit(), " II");
        QCOMPARE(m_form->DataSet()->state(), engine::Table::State::Edit);

        QAction *print = m_form->action("bbPrint");
        QVERIFY(print->isEnabled());
        QAction *run = nullptr;
        for (QAction *a : print->menu()->actions())
            if (a->objectName() == entry)
                run = a;
        QVERIFY(run && run->isEnabled());

        QString dialogCaption;
        QStringList shown;
        // Both handlers are registered before the trigger call, because both windows open modally
        // inside it; the preview handler is registered from inside the options handler, before OK
        // is clicked.
        onNextModal([&](QWidget *modal) {
            auto *options = qobject_cast<TVFSetupForm *>(modal);
            QVERIFY(options);
            dialogCaption = options->windowTitle();
            onNextModalOf<TVFPreviewForm>([&](TVFPreviewForm *preview) {
                for (const reports::DrawOp &op : preview->snapshot().pages.at(0).ops)
                    if (op.kind == reports::DrawOp::Kind::Text)
                        shown << op.text;
                QTest::keyClick(preview, Qt::Key_Escape);
            });
            QTest::mouseClick(options->okButton(), Qt::LeftButton);
        });
        run->trigger();
        QCOMPARE(dialogCaption, caption);
        // Browse here, together with the stored title read below, shows that the pending edit was
        // posted before the report ran.
        QCOMPARE(m_form->DataSet()->state(), engine::Table::State::Browse);
        QCOMPARE(m_fx->rows("SELECT TITLE FROM KLSongs WHERE SONGID=1").value(0).value(0).toString(),
            QString("Amazing Grace II"));
        QCOMPARE(shown.value(0), QString("Amazing Grace II"));
        QVERIFY2(shown.contains(words), qPrintable(shown.join('|')));
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    }
};

QTEST_MAIN(TestSongPrints)
#include "tst_songprints.moc"
