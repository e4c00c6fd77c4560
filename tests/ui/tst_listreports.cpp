/*
 * Tests the song and worship team list report windows through their own widgets, as a user would
 * use them. init gives each test a fresh dataset from DatasetFixture and sets a church name, which
 * the printed header shows. The fixture's recorder collects the program's messages in order. A
 * modal "Report Name" box is answered in advance by answerReportName, which must be called before
 * the click that opens the box. Printing goes to a PDF file whose text is checked. Stored
 * templates are checked both in the settings INI file and by opening a second window.
 */
#include "core/reports/listreport.h"
#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "core/shell/settings.h"
#include "core/storage/datasetmodules.h"
#include "ui/framework/filtereditor.h"
#include "ui/reports/listreportforms.h"
#include "ui/reports/reportform.h"

#include "support/datasetfixture.h"
#include "support/goldens.h"
#include "support/uitest.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using namespace reports;

namespace {

// Answers the next "Report Name" box with name.
void answerReportName(const QString &name)
{
    // The handler runs later, when the next modal opens, so name is captured by value. The title
    // and label checks make a different dialog fail the test instead of being answered.
    onNextModal([name](QWidget *modal) {
        auto *box = qobject_cast<QInputDialog *>(modal);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Report Name"));
        QCOMPARE(box->labelText(), QStringLiteral("New Report Name"));
        box->setTextValue(name);
        box->accept();
    });
}

void addField(TListReportForm &form, const QString &caption)
{
    // The caption must appear exactly once in the list of available fields; it is made current and
    // then Add is clicked, as the user would do.
    const QList<QListWidgetItem *> found = form.allFields()->findItems(caption, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    form.allFields()->setCurrentItem(found.first());
    QTest::mouseClick(form.button("&Add"), Qt::LeftButton);
}

QStringList reportFieldCaptions(const TListReportForm &form)
{
    // Column 0 of the report field table holds the captions; column 1 holds the widths.
    QStringList captions;
    for (int row = 0; row < form.reportFields()->rowCount(); ++row)
        captions << form.reportFields()->item(row, 0)->text();
    return captions;
}

// The window as the user sees it, for a look (KL_GRAB_DIR set).
void grab(QWidget &window, const QString &name)
{
    // Nothing is shown or saved unless KL_GRAB_DIR is set, so normal runs open no extra window for
    // this.
    const QString dir = qEnvironmentVariable("KL_GRAB_DIR");
    if (dir.isEmpty())
        return;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.grab().save(dir + "/" + name + ".png");
}

} // namespace

class TestListReportWindows : public QObject
{
    Q_OBJECT

private:
    // Created afresh in init and dropped in cleanup, so no template or message carries over from
    // one test to the next.
    std::unique_ptr<DatasetFixture> m_fx;

    // Returns a reference to the recorder's list, so an index counts the messages shown since the
    // fixture was created.
    QStringList &messages() { return m_fx->recorder().messages; }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
        settings().general.churchName = "Grace Chapel";
    }
    void cleanup() { m_fx.reset(); }

    // A first opening has no template: Print says what is missing first.
    void firstOpening()
    {
        TSongReportForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Song Reports"));
        QCOMPARE(form.pages()->tabText(0), QStringLiteral("Setup"));
        QCOMPARE(form.pages()->currentIndex(), 0);
        // On a first opening there are no templates, so only New is enabled and the title edit is
        // disabled.
        QCOMPARE(form.nameBox()->count(), 0);
        QVERIFY(form.button("New")->isEnabled());
        QVERIFY(!form.button("Save")->isEnabled());
        QVERIFY(!form.button("Save As")->isEnabled());
        QVERIFY(!form.button("Delete")->isEnabled());
        QVERIFY(!form.titleEdit()->isEnabled());
        QCOMPARE(form.button("New")->toolTip(), QStringLiteral("Create a new untitled template"));
        QCOMPARE(form.sortBox()->currentText(), QStringLiteral("Song #"));
        QCOMPARE(form.sortBox()->count(), 10);
        // Sorted by display name, hidden columns left out.
        QStringList all;
        for (int i = 0; i < form.allFields()->count(); ++i)
            all << form.allFields()->item(i)->text();
        QStringList sorted = all;
        sorted.sort(Qt::CaseInsensitive);
        QCOMPARE(all, sorted);
        QVERIFY(all.contains("Title") && all.contains("Times Used") && !all.contains("Lyrics/Chords"));

        // Print checks the fields before the template. Message 0 says no fields are chosen; after
        // one field is added, message 1 says no template is defined.
        QVERIFY(!form.print());
        QCOMPARE(messages().value(0), QStringLiteral("No fields have been selected to print"));
        addField(form, "Title");
        QVERIFY(!form.print());
        QCOMPARE(messages().value(1),
            QStringLiteral(
                "A report template has not been defined.\r\nClick the New button on the Setup page to "
                "create a template."));
        grab(form, "songreports-setup");
    }

    void buttonsFollowTheTemplate()
    {
        TSongReportForm form;
        QTest::mouseClick(form.button("New"), Qt::LeftButton);
        // New makes an unsaved "<untitled>" template. New and Save stay disabled, while Save As,
        // Delete and the template's settings become enabled.
        QCOMPARE(form.nameBox()->currentText(), QStringLiteral("<untitled>"));
        QVERIFY(!form.button("New")->isEnabled());
        QVERIFY(!form.button("Save")->isEnabled());
        QVERIFY(form.button("Save As")->isEnabled());
        QVERIFY(form.button("Delete")->isEnabled());
        QVERIFY(form.titleEdit()->isEnabled() && form.orientationButton(1)->isEnabled());
        QVERIFY(form.orientationButton(0)->isChecked());

        // The answer is queued before the Save As click that opens the name box.
        answerReportName("A");
        QTest::mouseClick(form.button("Save As"), Qt::LeftButton);
        QCOMPARE(form.nameBox()->currentText(), QStringLiteral("A"));
        QVERIFY(form.button("New")->isEnabled() && form.button("Save")->isEnabled());

        // Save As renames: A becomes B and stays the only template.
        form.titleEdit()->setText("Hymns");
        answerReportName("B");
        // Save As on a template that is already saved renames it instead of adding a copy: the
        // count stays 1, the name becomes B and the new title is kept.
        QTest::mouseClick(form.button("Save As"), Qt::LeftButton);
        QCOMPARE(form.templates().size(), 1);
        QCOMPARE(form.templates().at(0).name, QStringLiteral("B"));
        QCOMPARE(form.templates().at(0).title, QStringLiteral("Hymns"));
        QCOMPARE(form.nameBox()->count(), 1);

        // Deleting the only template leaves no current entry and disables editing again.
        QTest::mouseClick(form.button("Delete"), Qt::LeftButton);
        QCOMPARE(form.templates().size(), 0);
        QCOMPARE(form.nameBox()->currentIndex(), -1);
        QVERIFY(!form.button("Save As")->isEnabled() && !form.titleEdit()->isEnabled());
    }

    void fieldButtons()
    {
        TSongReportForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Page 1 holds the field lists.
        form.pages()->setCurrentIndex(1);
        // Both remove buttons are disabled while the report has no fields.
        QVERIFY(!form.button("&Remove")->isEnabled() && !form.button("Re&move All")->isEnabled());
        addField(form, "Title");
        addField(form, "Author");
        // A double click adds too.
        const QList<QListWidgetItem *> key = form.allFields()->findItems("Key", Qt::MatchExactly);
        form.allFields()->scrollToItem(key.first());
        const QPoint at = form.allFields()->visualItemRect(key.first()).center();
        // The single click makes Key current, so the double click that follows acts on it. The
        // point used is the centre of the item after it is scrolled into view.
        QTest::mouseClick(form.allFields()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(form.allFields()->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(reportFieldCaptions(form), (QStringList { "Title", "Author", "Key" }));
        // A new field gets a width of 1.0, written with the locale's decimal point.
        QCOMPARE(
            form.reportFields()->item(0, 1)->text(), QStringLiteral("1") + QLocale().decimalPoint() + "0");
        // The caption "Key" holds the column name PRIKEY in its UserRole data.
        QCOMPARE(form.reportFields()->item(2, 0)->data(Qt::UserRole).toString(), QStringLiteral("PRIKEY"));

        form.reportFields()->setCurrentCell(2, 0);
        // The last row is current, so Move Down is disabled while Move Up is enabled.
        QVERIFY(form.button("Move &Up")->isEnabled() && !form.button("Move &Down")->isEnabled());
        QTest::mouseClick(form.button("Move &Up"), Qt::LeftButton);
        QTest::mouseClick(form.button("Move &Up"), Qt::LeftButton);
        QCOMPARE(reportFieldCaptions(form), (QStringList { "Key", "Title", "Author" }));
        // The current row follows the field being moved, up to row 0, where Move Up is disabled.
        QCOMPARE(form.reportFields()->currentRow(), 0);
        QVERIFY(!form.button("Move &Up")->isEnabled());
        QTest::mouseClick(form.button("Move &Down"), Qt::LeftButton);
        QCOMPARE(reportFieldCaptions(form), (QStringList { "Title", "Key", "Author" }));
        // Remove deletes the current row, which is Key at row 1.
        QTest::mouseClick(form.button("&Remove"), Qt::LeftButton);
        QCOMPARE(reportFieldCaptions(form), (QStringList { "Title", "Author" }));
        QTest::mouseClick(form.button("Re&move All"), Qt::LeftButton);
        QCOMPARE(form.reportFields()->rowCount(), 0);
        QVERIFY(!form.button("Re&move All")->isEnabled());
    }

    // Fields wider than the page are said before printing, and the warning
    // follows the widths and the orientation.
    void tooWideFieldsAreSaid()
    {
        // Sets US English for Letter paper, since no printer is present; the C locale is restored
        // at the end of the test.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // Letter, no printer here
        TSongReportForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.button("New"), Qt::LeftButton);
        form.pages()->setCurrentIndex(1);
        addField(form, "Title");
        addField(form, "Author");
        QVERIFY(form.widthWarning()->isHidden());
        // Widths of 4.5 and 3.5 add up to 8.00 inches, more than the 7.50 inches the portrait page
        // has room for.
        form.reportFields()->item(0, 1)->setText("4.5");
        form.reportFields()->item(1, 1)->setText("3.5");
        QVERIFY(!form.widthWarning()->isHidden());
        QCOMPARE(form.widthWarning()->text(),
            QStringLiteral(
                "The report fields are 8.00 inches wide, but the page has room for 7.50 inches: the "
                "columns will be narrowed to fit. Choose Landscape or narrower widths to print them "
                "as they are."));
        grab(form, "songreports-toowide");
        // Button 1 is Landscape, which has room for the 8 inches and hides the warning.
        form.orientationButton(1)->click();
        QVERIFY(form.widthWarning()->isHidden());
        form.orientationButton(0)->click();
        QVERIFY(!form.widthWarning()->isHidden());
        // 4.5 plus 3.0 makes 7.5, equal to the room, and the warning is hidden, so an exact fit
        // counts as fitting.
        form.reportFields()->item(1, 1)->setText("3.0");
        QVERIFY(form.widthWarning()->isHidden());
        QLocale::setDefault(QLocale::c());
    }

    // Print on a new template asks for its name, saves it with its filter
    // and sort order, and prints the songs through the filter; closing
    // writes the templates, and the next opening shows them again.
    void printSavesAndClosingWrites()
    {
        postSong({ { "TITLE", "Amazing Grace" }, { "TIMESUSED", 2 }, { "ACTIVE", true } });
        postSong({ { "TITLE", "Be Thou My Vision" }, { "TIMESUSED", 9 }, { "ACTIVE", true } });
        // This song is inactive, so the ACTIVE filter must leave it out of the printout.
        postSong({ { "TITLE", "Come Thou Fount" }, { "TIMESUSED", 5 }, { "ACTIVE", false } });
        const QString file = m_fx->home().path() + "/songs.pdf";
        {
            TSongReportForm form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTest::mouseClick(form.button("New"), Qt::LeftButton);
            form.titleEdit()->setText("Active songs");
            form.orientationButton(1)->setChecked(true);
            form.sortBox()->setCurrentIndex(form.sortBox()->findText("Count"));
            form.filterEditor()->setCondition(
                FilterCondition::leaf("ACTIVE", FilterCondition::Operator::Equal, true));
            addField(form, "Title");
            addField(form, "Times Used");
            addField(form, "Active");
            grab(form, "songreports-filled");
            // Printing goes straight to the file, without the options dialog.
            form.report()->setAskForOptions(false);
            form.report()->options().destination = ReportRunOptions::Destination::File;
            form.report()->options().outputFile = file;
            // Print on a template that has not been saved asks for its name first.
            answerReportName("Active");
            QVERIFY(form.print());
            QCOMPARE(form.nameBox()->currentText(), QStringLiteral("Active"));
            const TListReport &saved = form.templates().at(0);
            // Fields are stored by column name, in the order they were added.
            QCOMPARE(saved.fieldNames, (QStringList { "TITLE", "TIMESUSED", "ACTIVE" }));
            QCOMPARE(saved.sortOrder, QStringLiteral("Count"));
            QCOMPARE(saved.orientation, 1);
            const QSizeF paper = form.report()->snapshot().pages.at(0).size;
            // A landscape page is wider than it is tall.
            QVERIFY(paper.width() > paper.height());
            // Each column is an inch wide: a longer title is cut.
            const QString text = PdfText(file);
            // The expected text has the church name, the title and the captions, then Be Thou My
            // Vision (9 uses) before Amazing Grace (2), with X for Active. The title is cut to "Be
            // Thou My Vis" by its one-inch column.
            QVERIFY2(
                text.contains(QRegularExpression(
                    "Grace Chapel\\s+Active songs\\s+Title\\s+Times Used\\s+Active\\s+Be Thou My Vis\\s+9\\s+"
                    "X\\s+Amazing Grace\\s+2\\s+X")),
                qPrintable(text));
            QVERIFY(!text.contains("Come Thou Fount"));

            QTest::mouseClick(form.button("New"), Qt::LeftButton);
            answerReportName("Second");
            QTest::mouseClick(form.button("Save As"), Qt::LeftButton);
            // The first template is made current before closing, so LastTemplate is written as 0.
            form.nameBox()->setCurrentIndex(0);
            // Closing the window writes the templates to the settings file.
            form.close();
        }
        IniFile ini;
        QVERIFY(ini.load(appGlobals().settingsPath).ok());
        QCOMPARE(ini.readInteger("SongReports", "TemplateCount", 0), 2);
        QCOMPARE(ini.readInteger("SongReports", "LastTemplate", -1), 0);
        // Template sections count from 1, so SongReports2 holds the second template, "Second".
        // Field1 holds the second field, TIMESUSED, with its width.
        QCOMPARE(ini.readString("SongReports1", "Field1"),
            QStringLiteral("TIMESUSED,1") + QLocale().decimalPoint() + "0");
        QCOMPARE(ini.readString("SongReports2", "Name"), QStringLiteral("Second"));
        QVERIFY(ini.sectionExists("DefaultReportTitle1"));

        // A new window reads the written templates and opens at the last template used.
        TSongReportForm again;
        QCOMPARE(again.nameBox()->count(), 2);
        QCOMPARE(again.nameBox()->currentText(), QStringLiteral("Active"));
        QCOMPARE(again.titleEdit()->text(), QStringLiteral("Active songs"));
        QCOMPARE(again.sortBox()->currentText(), QStringLiteral("Count"));
        QVERIFY(again.orientationButton(1)->isChecked());
        QCOMPARE(reportFieldCaptions(again), (QStringList { "Title", "Times Used", "Active" }));
        QVERIFY(!again.filterEditor()->condition().isEmpty());
        // The second template has a filter position of its own, empty.
        again.nameBox()->setCurrentIndex(1);
        QVERIFY(again.filterEditor()->condition().isEmpty());
        QCOMPARE(again.reportFields()->rowCount(), 0);
    }

    // A stored condition on a column the songs do not have leaves the
    // editor empty, so that Print is not refused for it.
    void unusableStoredFilter()
    {
        IniFile ini;
        QVERIFY(ini.load(appGlobals().settingsPath).ok());
        TListReport t;
        t.name = "Old";
        t.fieldNames = QStringList { "TITLE" };
        t.widths = QStringList { "2.0" };
        WriteListReportTemplates(ini, ListReportKind::Songs, { t }, 0, 0);
        QVERIFY(ini.save(appGlobals().settingsPath).ok());
        // The filter is stored under the template's position, 0, and names a column GONE that the
        // songs do not have.
        QVERIFY(
            filtersModule()
                ->SaveFilter("SongReport0",
                    FilterCondition::leaf("GONE", FilterCondition::Operator::Equal, QString("x")).toJson())
                .ok());
        TSongReportForm form;
        QCOMPARE(form.nameBox()->currentText(), QStringLiteral("Old"));
        // The editor comes up empty instead of holding the condition it cannot use.
        QVERIFY(form.filterEditor()->condition().isEmpty());
    }

    void teamWindow()
    {
        auto members = *dmTeam()->NewMembersTable();
        const qint64 ann = postRecord(*members, { { "LNAME", "Archer" }, { "FNAME", "Ann" } }, "MEMBERID");
        postRecord(*members, { { "LNAME", "Brown" }, { "FNAME", "Bob" } }, "MEMBERID");
        auto teams = *dmTeam()->NewTeamsTable();
        const qint64 singers = postRecord(*teams, { { "TEAMNAME", "Singers" } }, "TEAMID");
        postRecord(*teams, { { "TEAMNAME", "Band" } }, "TEAMID");
        auto joined = *dmTeam()->NewTeamMembersTable();
        // Only Archer belongs to Singers.
        QVERIFY(postRecord(*joined, { { "TEAMID", singers }, { "MEMBERID", ann } }, "TEAMMEMID"));

        const QString file = m_fx->home().path() + "/team.pdf";
        {
            TTeamReportForm form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.windowTitle(), QStringLiteral("Worship Team Reports"));
            QCOMPARE(form.sortBox()->count(), 2);
            QCOMPARE(form.teamBox()->count(), 2);
            // The team box lists the teams by name, with Band first, and none is selected at the
            // start.
            QCOMPARE(form.teamBox()->itemText(0), QStringLiteral("Band"));
            QCOMPARE(form.teamBox()->currentIndex(), -1);
            QVERIFY(form.teamFilterButton(0)->isChecked());
            QTest::mouseClick(form.button("New"), Qt::LeftButton);
            form.titleEdit()->setText("Not singing");
            addField(form, "Last Name");
            addField(form, "First Name");
            // Filter button 2, with Singers chosen, prints the members outside that team: Brown
            // appears and Archer does not.
            form.teamFilterButton(2)->setChecked(true);
            form.teamBox()->setCurrentIndex(form.teamBox()->findText("Singers"));
            form.report()->setAskForOptions(false);
            form.report()->options().destination = ReportRunOptions::Destination::File;
            form.report()->options().outputFile = file;
            answerReportName("Others");
            QVERIFY(form.print());
            const QString text = PdfText(file);
            QVERIFY2(text.contains(QRegularExpression("Brown\\s+Bob")), qPrintable(text));
            QVERIFY(!text.contains("Archer"));
            // The team filter choice and the chosen team's id are stored with the template.
            QCOMPARE(form.templates().at(0).teamFilter, 2);
            QCOMPARE(form.templates().at(0).teamId, qint32(singers));
            form.pages()->setCurrentIndex(1);
            grab(form, "teamreports-fields");
            form.close();
        }
        // A reopened window restores the chosen team and the team filter button.
        TTeamReportForm again;
        QCOMPARE(again.teamBox()->currentText(), QStringLiteral("Singers"));
        QVERIFY(again.teamFilterButton(2)->isChecked());
    }
};

// QTEST_MAIN supplies main() and the application object that the report windows need.
QTEST_MAIN(TestListReportWindows)
#include "tst_listreports.moc"
