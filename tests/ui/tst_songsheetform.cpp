/*
 * Runs each song sheet entry point, the songbook and a set sheet, through nested modal handlers.
 * The outer handler records the options dialog's caption, checks that Preview is selected and
 * clicks OK; the inner one records the preview's caption and page count and closes it with Escape.
 * Both captions must equal the row's mode name, and at least one page must be produced.
 */
#include "core/shell/settings.h"
#include "ui/reports/songprinting.h"
#include "ui/reports/reportpreview.h"
#include "ui/reports/outputoptions.h"

#include "support/datasetfixture.h"
#include "support/uitest.h"

#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

// The song sheet entry points run the report through the output dialog into
// the preview, under the caption that names the mode.
class TestSongSheetForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DatasetFixture> m_fx;

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        m_fx->openReportFixture();
        // Each row starts from default song sheet settings, so the output choice the dialog opens
        // with does not depend on an earlier row.
        settings().songSheets = Settings::SongSheets();
    }
    void cleanup() { m_fx.reset(); }

    void runsIntoThePreview_data()
    {
        QTest::addColumn<bool>("songbook");
        QTest::addColumn<QString>("caption");
        QTest::newRow("songbook") << true << "Songbook";
        QTest::newRow("set") << false << "Song Sheet";
    }
    void runsIntoThePreview()
    {
        QFETCH(bool, songbook);
        QFETCH(QString, caption);
        QString dialogCaption;
        QString previewCaption;
        int pages = 0;
        onNextModal([&](QWidget *modal) {
            auto *form = qobject_cast<TVFSetupForm *>(modal);
            QVERIFY(form);
            dialogCaption = form->windowTitle();
            QVERIFY(form->previewButton()->isChecked());
            onNextModalOf<TVFPreviewForm>([&](TVFPreviewForm *preview) {
                previewCaption = preview->windowTitle();
                pages = preview->pageCount();
                QTest::keyClick(preview, Qt::Key_Escape);
            });
            QTest::mouseClick(form->okButton(), Qt::LeftButton);
        });
        if (songbook)
            PrintSongbook(nullptr);
        else
            PrintSetSongSheet(nullptr, 1);
        QCOMPARE(dialogCaption, caption);
        QCOMPARE(previewCaption, caption);
        QVERIFY(pages >= 1);
    }
};

QTEST_MAIN(TestSongSheetForm)
#include "tst_songsheetform.moc"
