#include "ui/reports/outputoptions.h"
#include "ui/reports/reportpreview.h"
#include "ui/reports/setlistform.h"
#include "ui/reports/songprinting.h"
#include "ui/sets/setform.h"
#include "ui/shell/shellservices.h"
#include "ui/teams/teammail.h"

#include "core/shell/appglobals.h"
#include "engine/table.h"

#include "support/datasetfixture.h"
#include "support/uitest.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QtTest>

// The Set Manager's "Print" list over the report fixture: each entry
// reaches its report through the hook the main window installs.
class TestSetPrints : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DatasetFixture> m_fx;
    std::unique_ptr<QMdiArea> m_area;

    TSetForm *openForm() { return openManager<TSetForm>(m_area); }

    static void showSet(TSetForm &f, qint64 setId)
    {
        f.action("bbFirst")->trigger();
        while (f.DataSet()->value("SETID").toLongLong() != setId && !f.DataSet()->eof())
            f.action("bbNext")->trigger();
        QCOMPARE(f.DataSet()->value("SETID").toLongLong(), setId);
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_fx->home().path() + "/config");
        shellServices() = ShellServices();
        setManagerHooks() = SetManagerHooks();
        QVERIFY(!m_fx->openReportFixture().isEmpty());
    }
    void cleanup()
    {
        m_area.reset();
        setManagerHooks() = SetManagerHooks();
        m_fx.reset();
    }

    void printListReachesTheReports()
    {
        TSetForm *f = openForm();
        QVERIFY(f);
        QVERIFY(!f->action("bbPrint")->isEnabled());
        InstallSongPrinting();
        f->UpdateButtons();
        QVERIFY(f->action("bbPrint")->isEnabled());

        // Set 2 holds only a text item: lead sheets and overheads refuse it.
        showSet(*f, 2);
        f->printAction(SetPrintKind::LeadSheets)->trigger();
        f->printAction(SetPrintKind::Overheads)->trigger();
        QCOMPARE(m_fx->recorder().messages,
            (QStringList { "There are no songs in this set", "There are no songs in this set" }));

        // Set List: the output dialog, then the preview of set 1's list.
        showSet(*f, 1);
        QString dialogCaption;
        QString previewCaption;
        QStringList shown;
        QStringList recipients;
        onNextModalOf<TVFSetupForm>([&](TVFSetupForm *options) {
            dialogCaption = options->windowTitle();
            QVERIFY(options->previewButton()->isChecked());
            QVERIFY(qobject_cast<TKLSetupForm *>(options));
            onNextModalOf<TVFPreviewForm>([&](TVFPreviewForm *preview) {
                previewCaption = preview->windowTitle();
                recipients = printRecipients();
                for (const reports::DrawOp &op : preview->snapshot().pages.at(0).ops)
                    shown << op.text;
                preview->close();
            });
            QTest::mouseClick(options->okButton(), Qt::LeftButton);
        });
        f->printAction(SetPrintKind::SetList)->trigger();
        QCOMPARE(dialogCaption, QString("Set List"));
        QCOMPARE(previewCaption, QString("Set List"));
        QVERIFY2(shown.contains("Date: 2026-12-20") && shown.contains("Amazing Grace")
                && shown.contains("Offering") && shown.contains("Long Song"),
            qPrintable(shown.join('|')));
        // The print proposed its e-mail to the set's members with an address,
        // for that print run only.
        QCOMPARE(recipients, QStringList { "Ann Lee <ann@example.org>" });
        QVERIFY(printRecipients().isEmpty());
        QCOMPARE(m_fx->recorder().messages.size(), 2);
    }

    void reportWindow()
    {
        TSetPrintForm report(nullptr, 1);
        QCOMPARE(report.ReportCaption, QString("Set List"));
        QCOMPARE(report.pageSetupPage(), 2);
        QCOMPARE(report.setId(), 1);
    }

    // A set that is gone by the time the report reads it is said, and
    // nothing is shown.
    void unknownSet()
    {
        TSetPrintForm report(nullptr, 42);
        report.setAskForOptions(false);
        QVERIFY(!report.RunReport());
        QCOMPARE(m_fx->recorder().messages, QStringList { "There is no set with the number 42." });
    }
};

QTEST_MAIN(TestSetPrints)
#include "tst_setprints.moc"
