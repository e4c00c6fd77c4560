/*
 * Exercises the Team Member Manager and the Worship Team Manager against a newly opened dataset.
 * It covers what each field stores, date and capital letter handling, e-mail recipients, the
 * shared history lists, a team's membership grid and how it is stored, cascading team deletes, the
 * Change-button lock, and installation on the main window. init swaps the message, confirmation
 * and team mailer hooks for recorders, so tests can assert on m_messages, m_questions and
 * m_mailed; every confirmation is answered yes. Helpers insert members and teams through the team
 * module's own tables and read results back with SQL.
 */
#include "ui/teams/membershipgrid.h"
#include "ui/teams/teammail.h"
#include "ui/teams/teammanagers.h"
#include "ui/teams/teammembermanager.h"
#include "ui/teams/worshipteammanager.h"

#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "core/storage/sampledataset.h"
#include "engine/table.h"
#include "ui/framework/datebox.h"
#include "ui/framework/historycombo.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellservices.h"

#include "support/datasetfixture.h"
#include "support/uitest.h"

#include <QCalendarWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

using engine::Table;

class TestTeamManagers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DatasetFixture> m_fx;
    QStringList m_messages;
    // Texts of the confirmations asked; the handler answers yes to each one.
    QStringList m_questions;
    // One recipient list per mailer call, kept in call order.
    QList<QStringList> m_mailed;

    engine::Database *db() { return m_fx->db(); }
    QVariantList row(const QString &sql, const QVariantMap &params = {})
    {
        auto r = db()->query(sql, params);
        // Returns an empty list on a failed query or when there are no rows, so count then reads
        // an invalid value and returns 0.
        return r.ok() && !r->isEmpty() ? r->rows[0] : QVariantList();
    }
    int count(const QString &sql, const QVariantMap &params = {})
    {
        return row(sql, params).value(0).toInt();
    }
    qint64 addMember(const QString &last, const QString &first, const QVariant &email)
    {
        auto t = *dmTeam()->NewMembersTable();
        // QVERIFY returns from the function it is in, which must return void, so the checks run
        // inside a lambda; a failure marks the test failed while the helper still returns.
        [&] {
            QVERIFY(t->append().ok());
            QVERIFY(t->setValue("LNAME", last).ok());
            QVERIFY(t->setValue("FNAME", first).ok());
            QVERIFY(t->setValue("EMAIL", email).ok());
            QVERIFY(t->post().ok());
        }();
        return t->value("MEMBERID").toLongLong();
    }
    qint64 addTeam(const QString &name, const QList<qint64> &members)
    {
        auto teams = *dmTeam()->NewTeamsTable();
        auto links = *dmTeam()->NewTeamMembersTable();
        [&] {
            QVERIFY(teams->append().ok());
            QVERIFY(teams->setValue("TEAMNAME", name).ok());
            QVERIFY(teams->post().ok());
        }();
        const qint64 id = teams->value("TEAMID").toLongLong();
        for (qint64 m : members) {
            [&] {
                // Accepts either a successful open or a table that was already open, so the same
                // links table serves every member in the loop.
                QVERIFY(links->open().ok() || links->isOpen());
                QVERIFY(links->append().ok());
                QVERIFY(links->setValue("TEAMID", id).ok());
                QVERIFY(links->setValue("MEMBERID", m).ok());
                QVERIFY(links->post().ok());
            }();
        }
        return id;
    }
    static QStringList gridNames(TWorshipTeamManager &f)
    {
        QStringList names;
        for (int r = 0; r < f.membersModel()->rowCount(); ++r)
            names << f.membersModel()->index(r, 0).data().toString();
        return names;
    }
    static QStringList toolBarItems(TVFBaseEntry2 &f)
    {
        QStringList shown;
        for (QAction *a : f.toolBar()->actions())
            shown << (a->isSeparator() ? QString("|") : a->objectName());
        return shown;
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<DatasetFixture>();
        m_messages.clear();
        m_questions.clear();
        m_mailed.clear();
        setMessageHandler([this](MessageKind, const QString &text) { m_messages << text; });
        setConfirmHandler([this](const QString &text) {
            m_questions << text;
            return true;
        });
        setTeamMailer([this](QWidget *, const QStringList &lines) { m_mailed << lines; });
        const Status s = m_fx->openNew();
        QVERIFY2(s.ok(), qPrintable(s.message()));
    }

    // The hooks the forms may call are cleared before the fixture is reset; the message and
    // confirm handlers are removed after it, so anything raised during teardown is still recorded.
    void cleanup()
    {
        setTeamMailer({});
        setDialogRunner({});
        m_fx.reset();
        setMessageHandler({});
        setConfirmHandler({});
    }

    void memberManagerWritesEveryField()
    {
        QMdiArea area;
        area.resize(1000, 700);
        area.show();
        QMdiSubWindow *sub = TTeamMemberManager::create(&area);
        QVERIFY(sub);
        auto *f = qobject_cast<TTeamMemberManager *>(sub->widget());
        QCOMPARE(f->windowTitle(), QString("Team Member Manager"));
        // Members open sorted by the NAME index, and the sort box offers exactly the two orders.
        QCOMPARE(f->DataSet()->indexName(), QString("NAME"));
        QCOMPARE(f->ReportName(), QString("Team Member Report"));
        QCOMPARE(f->HelpTopic(), 140);
        QStringList sorts;
        for (int i = 0; i < f->indexSelect()->count(); ++i)
            sorts << f->indexSelect()->itemText(i);
        QCOMPARE(sorts, (QStringList { "Name", "Birth Date" }));
        QVERIFY(toolBarItems(*f).contains("bbPrint"));
        // Print is disabled at this point, before any member exists.
        QVERIFY(!f->action("bbPrint")->isEnabled());
        QCOMPARE(f->city()->maxEntries(), 20);

        f->action("bbInsert")->trigger();
        QVERIFY(f->activeMember()->isChecked());
        QTest::keyClicks(f->lastName(), "smith");
        QTest::keyClicks(f->firstName(), "anna");
        QTest::keyClicks(f->address1(), "12 elm st");
        QTest::keyClicks(f->address2(), "apt 4");
        QTest::keyClicks(f->city()->lineEdit(), "Springfield");
        QTest::keyClicks(f->state()->lineEdit(), "IL");
        QTest::keyClicks(f->zip()->lineEdit(), "62701");
        QTest::keyClicks(f->phone1(), "555-1234");
        QTest::keyClicks(f->phone2(), "555-9876");
        QTest::keyClicks(f->email(), "anna@example.org");
        QTest::keyClicks(f->priRole()->lineEdit(), "Vocals");
        QTest::keyClicks(f->secRole()->lineEdit(), "Keys");
        QTest::keyClicks(f->church()->lineEdit(), "First Church");
        f->activeMember()->setChecked(false);
        QTest::keyClicks(f->birthDate()->lineEdit(), "1990-05-17");
        f->notes()->setPlainText("line one\nline two");
        f->action("bbPost")->trigger();
        // Post returns the form to Browse, so the row is stored before it is read back.
        QCOMPARE(f->DataSet()->state(), Table::State::Browse);

        const QVariantList stored = row("SELECT LNAME, FNAME, FULLNAME, ADDRESS1, ADDRESS2, CITY, STATE, "
                                        "ZIPCODE, PHONE1, PHONE2, EMAIL, PRIROLE, "
                                        "SECROLE, CHURCH, ACTIVE, BIRTHDATE, NOTES FROM KLMember");
        // Typed lower case comes back capitalised word by word. FULLNAME joins the last and first
        // names with a comma, unchecking Active stores 0, and the memo's newline is stored as CR
        // LF.
        QCOMPARE(stored,
            (QVariantList { "Smith", "Anna", "Smith, Anna", "12 Elm St", "Apt 4", "Springfield", "IL",
                "62701", "555-1234", "555-9876", "anna@example.org", "Vocals", "Keys", "First Church", 0,
                "1990-05-17", "line one\r\nline two" }));

        // Without a last name the full name is the first name; a cleared birth date is stored empty.
        f->lastName()->selectAll();
        QTest::keyClick(f->lastName(), Qt::Key_Delete);
        f->birthDate()->lineEdit()->selectAll();
        QTest::keyClick(f->birthDate()->lineEdit(), Qt::Key_Backspace);
        f->action("bbPost")->trigger();
        // The query's IS NULL test yields 1 for the cleared date.
        QCOMPARE(row("SELECT FULLNAME, BIRTHDATE IS NULL FROM KLMember"), (QVariantList { "Anna", 1 }));
        QVERIFY(m_messages.isEmpty());
        sub->close();
    }

    void typedBirthDateOfANewMember_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("leaveByTab");
        QTest::newRow("as shown, Tab") << "1990-05-17" << true;
        QTest::newRow("digits, click elsewhere") << "19900517" << false;
    }
    void typedBirthDateOfANewMember()
    {
        QFETCH(QString, typed);
        QFETCH(bool, leaveByTab);
        TTeamMemberManager f;
        QVERIFY(f.OpenData());
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.action("bbInsert")->trigger();
        QTest::keyClicks(f.lastName(), "Lee");
        // Clicking into the box first, as a user would, gives it the focus that the typed keys
        // need.
        QTest::mouseClick(f.birthDate()->lineEdit(), Qt::LeftButton);
        QVERIFY(f.birthDate()->lineEdit()->hasFocus());
        QTest::keyClicks(f.birthDate()->lineEdit(), typed);
        // While the box has focus the text stays as typed; only leaving it, by Tab or by a click
        // elsewhere, turns both forms into 1990-05-17.
        QCOMPARE(f.birthDate()->text(), typed);
        if (leaveByTab)
            QTest::keyClick(f.birthDate()->lineEdit(), Qt::Key_Tab);
        else
            QTest::mouseClick(f.lastName(), Qt::LeftButton);
        QVERIFY(!f.birthDate()->lineEdit()->hasFocus());
        QCOMPARE(f.birthDate()->text(), QString("1990-05-17"));
        f.action("bbPost")->trigger();
        QCOMPARE(row("SELECT LNAME, BIRTHDATE FROM KLMember"), (QVariantList { "Lee", "1990-05-17" }));
        // The calendar opens on the date held.
        QTest::mouseClick(f.birthDate()->calendarButton(), Qt::LeftButton);
        QCOMPARE(f.birthDate()->calendar()->selectedDate(), QDate(1990, 5, 17));
        QVERIFY(m_messages.isEmpty());
    }

    void autoCaps_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("setting");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Each word's first letter is raised as it is typed, and capitals already typed are kept.
        // Nothing changes when the setting is off or in a phone box.
        QTest::newRow("first name") << "FName" << true << "mary ann"
                                    << "Mary Ann";
        QTest::newRow("last name") << "LName" << true << "van der berg"
                                   << "Van Der Berg";
        QTest::newRow("address 1") << "Address1" << true << "1 main st"
                                   << "1 Main St";
        QTest::newRow("address 2") << "Address2" << true << "suite b"
                                   << "Suite B";
        QTest::newRow("capitals kept") << "FName" << true << "mcDonald"
                                       << "McDonald";
        QTest::newRow("setting off") << "FName" << false << "mary ann"
                                     << "mary ann";
        QTest::newRow("phone not capitalised") << "Phone1" << true << "ext a"
                                               << "ext a";
    }

    void autoCaps()
    {
        QFETCH(QString, box);
        QFETCH(bool, setting);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        settings().general.autoCaps = setting;
        TTeamMemberManager f;
        QVERIFY(f.OpenData());
        f.show();
        f.action("bbInsert")->trigger();
        auto *edit = f.findChild<QLineEdit *>(box);
        QVERIFY(edit);
        edit->setFocus();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), shown);
        // A letter typed inside a word stays as typed.
        edit->setCursorPosition(1);
        QTest::keyClicks(edit, "x");
        // For example, Mary Ann becomes Mxary Ann.
        QCOMPARE(edit->text(), shown.left(1) + "x" + shown.mid(1));
        // Cancel drops the inserted record, so nothing is stored.
        f.action("bbCancel")->trigger();
    }

    void sendFollowsTheShownMember()
    {
        addMember("Lee", "Ann", "ann@example.org");
        addMember("Moe", "Bo", QVariant());
        TTeamMemberManager f;
        QVERIFY(f.OpenData());
        f.show();
        QCOMPARE(f.email()->text(), QString("ann@example.org"));
        // Ann has an address, so sending is enabled, and one list holding her line is mailed.
        QVERIFY(f.sendButton()->isEnabled());
        QTest::mouseClick(f.sendButton(), Qt::LeftButton);
        // A recipient line is the first name, the last name and the address in angle brackets.
        QCOMPARE(m_mailed, (QList<QStringList> { { "Ann Lee <ann@example.org>" } }));

        f.action("bbNext")->trigger();
        QCOMPARE(f.lastName()->text(), QString("Moe"));
        QVERIFY(!f.sendButton()->isEnabled());
        // Calling the slot directly, although the button is disabled, shows the message and mails
        // nothing.
        f.sendClick();
        QCOMPARE(m_messages, QStringList { "No e-mail address entered" });
        QCOMPARE(m_mailed.size(), 1);
        // Typing an address enables it at once.
        QTest::keyClicks(f.email(), "bo@example.org");
        QVERIFY(f.sendButton()->isEnabled());
        // Cancel brings back the stored empty address, so the button is disabled again.
        f.action("bbCancel")->trigger();
        QVERIFY(!f.sendButton()->isEnabled());

        // Without the e-mail window there is nothing to send with.
        setTeamMailer({});
        f.action("bbFirst")->trigger();
        QVERIFY(!f.sendButton()->isEnabled());
        // An address made only of spaces gives no recipient.
        QCOMPARE(memberRecipients("Ann", "Lee", "  "), QStringList());
    }

    void historyBoxesComeFromAndGoBackToTheSharedLists()
    {
        AppGlobals &g = appGlobals();
        g.cityHistory = { "Aurora", "Boston" };
        g.stateHistory = { "IL" };
        g.zipHistory = { "60505" };
        g.churchHistory = { "Grace" };
        g.roleHistory = { "Vocals", "Drums" };
        auto *f = new TTeamMemberManager;
        // The guard turns null once the form is deleted after closing; QTRY_VERIFY waits for that,
        // and by then the lists have been written back.
        QPointer<TTeamMemberManager> guard(f);
        QVERIFY(f->OpenData());
        f->show();
        QCOMPARE(f->city()->history(), g.cityHistory);
        QCOMPARE(f->state()->history(), g.stateHistory);
        QCOMPARE(f->zip()->history(), g.zipHistory);
        QCOMPARE(f->church()->history(), g.churchHistory);
        QCOMPARE(f->priRole()->history(), g.roleHistory);
        QCOMPARE(f->secRole()->history(), g.roleHistory);

        f->city()->addToHistory("Chicago");
        f->state()->addToHistory("WI");
        f->zip()->addToHistory("53201");
        f->church()->addToHistory("Hope");
        f->priRole()->addToHistory("Bass");
        f->secRole()->addToHistory("Flute");
        QVERIFY(f->close());
        QTRY_VERIFY(!guard);
        // Each added entry goes in front of the seeded list.
        QCOMPARE(g.cityHistory, (QStringList { "Chicago", "Aurora", "Boston" }));
        QCOMPARE(g.stateHistory, (QStringList { "WI", "IL" }));
        QCOMPARE(g.zipHistory, (QStringList { "53201", "60505" }));
        QCOMPARE(g.churchHistory, (QStringList { "Hope", "Grace" }));
        // The role list comes back from Pri Role only.
        QCOMPARE(g.roleHistory, (QStringList { "Bass", "Vocals", "Drums" }));

        // The settings file was written with them.
        g.cityHistory.clear();
        g.roleHistory.clear();
        // Clearing the lists first proves that LoadSettings restores them from the settings file
        // rather than from memory.
        LoadSettings();
        QCOMPARE(appGlobals().cityHistory, (QStringList { "Chicago", "Aurora", "Boston" }));
        QCOMPARE(appGlobals().roleHistory, (QStringList { "Bass", "Vocals", "Drums" }));
    }

    void addingAMemberToANewTeamStoresTheTeamFirst()
    {
        const qint64 ann = addMember("Lee", "Ann", "ann@example.org");
        addMember("Abel", "Zed", QVariant());
        TWorshipTeamManager f;
        QVERIFY(f.OpenData());
        f.resize(700, 500);
        f.show();
        QCOMPARE(f.windowTitle(), QString("Worship Team Manager"));
        QCOMPARE(f.DataSet()->indexName(), QString("TEAMNAME"));
        QCOMPARE(f.ReportName(), QString("Worship Team Report"));
        QCOMPARE(f.HelpTopic(), 380);
        QCOMPARE(f.indexSelect()->count(), 1);
        QCOMPARE(f.indexSelect()->currentText(), QString("Team Name"));
        QVERIFY(!toolBarItems(f).contains("bbFilter"));
        QVERIFY(!f.action("bbPrint")->isEnabled());
        QVERIFY(f.membersGrid()->horizontalHeader()->isHidden());

        f.action("bbInsert")->trigger();
        QTest::keyClicks(f.teamName(), "Morning");
        // Typing a name alone stores no team.
        QCOMPARE(count("SELECT COUNT(*) FROM KLTeam"), 0);
        QTest::mouseClick(f.addButton(), Qt::LeftButton);
        // Clicking Add stores the team, and the new membership row carries its id, while the team
        // form itself stays in Edit.
        const QVariantList team = row("SELECT TEAMID, TEAMNAME FROM KLTeam");
        QCOMPARE(team.value(1).toString(), QString("Morning"));
        QVERIFY(team.value(0).toLongLong() > 0);
        QCOMPARE(f.DataSet()->state(), Table::State::Edit);
        QCOMPARE(f.memberships()->state(), Table::State::Insert);
        QCOMPARE(f.memberships()->value("TEAMID").toLongLong(), team.value(0).toLongLong());

        // The row's drop-down lists the members by name, 7 rows at a time; a pick stores the row.
        auto *lookup = f.membersGrid()->findChild<QComboBox *>("memberLookup");
        QVERIFY(lookup);
        QCOMPARE(lookup->maxVisibleItems(), 7);
        // The list is sorted by name, so Abel, added second, comes before Lee.
        QCOMPARE(lookup->itemText(0), QString("Abel, Zed"));
        QCOMPARE(lookup->itemText(1), QString("Lee, Ann"));
        lookup->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which is sent only for user choices, so the
        // signal is emitted by hand to store the pick.
        emit lookup->activated(1);
        QCOMPARE(row("SELECT TEAMID, MEMBERID FROM KLTemMem"), (QVariantList { team.value(0), ann }));
        QCOMPARE(gridNames(f), QStringList { "Lee, Ann" });

        // An appended row left empty is dropped when the team posts.
        QVERIFY(f.addMember());
        f.action("bbPost")->trigger();
        QCOMPARE(f.DataSet()->state(), Table::State::Browse);
        // The empty row appended by addMember was dropped, leaving only Ann's membership.
        QCOMPARE(count("SELECT COUNT(*) FROM KLTemMem"), 1);
        QCOMPARE(gridNames(f), QStringList { "Lee, Ann" });

        // Delete from the grid asks first.
        f.membersGrid()->setCurrentIndex(f.membersModel()->index(0, 0));
        QTest::mouseClick(f.deleteButton(), Qt::LeftButton);
        QCOMPARE(m_questions, QStringList { "Are you sure you want to delete this team member?" });
        // The confirm handler answers yes, so the membership is deleted.
        QCOMPARE(count("SELECT COUNT(*) FROM KLTemMem"), 0);
        QVERIFY(m_messages.isEmpty());
    }

    void memberLookUpOpensWithSevenRows()
    {
        // The names run from Member00 to Member11, so the list holds 12 entries, more than the 7
        // it shows.
        for (int i = 0; i < 12; ++i)
            addMember(QString("Member%1").arg(i, 2, 10, QChar('0')), "Ann", QVariant());
        TWorshipTeamManager f;
        QVERIFY(f.OpenData());
        f.resize(700, 500);
        f.show();
        f.action("bbInsert")->trigger();
        QTest::keyClicks(f.teamName(), "Evening");
        QTest::mouseClick(f.addButton(), Qt::LeftButton);
        auto *lookup = f.membersGrid()->findChild<QComboBox *>("memberLookup");
        QVERIFY(lookup);
        QCOMPARE(lookup->count(), 12);
        QCOMPARE(entriesShownWhenOpened(lookup), 7);
    }

    void gridFollowsTheShownTeamAndDeletingATeamRemovesItsMemberships()
    {
        const qint64 a = addMember("Lee", "Ann", "ann@example.org");
        const qint64 b = addMember("Moe", "Bo", QVariant());
        const qint64 alpha = addTeam("Alpha", { a, b });
        const qint64 beta = addTeam("Beta", { b });
        TWorshipTeamManager f;
        QVERIFY(f.OpenData());
        f.show();
        QCOMPARE(f.teamName()->text(), QString("Alpha"));
        QCOMPARE(gridNames(f), (QStringList { "Lee, Ann", "Moe, Bo" }));
        f.action("bbNext")->trigger();
        QCOMPARE(gridNames(f), QStringList { "Moe, Bo" });
        // A new membership on the shown team carries its identifier.
        QVERIFY(f.addMember());
        QCOMPARE(f.memberships()->value("TEAMID").toLongLong(), beta);
        // Setting a member id on the new row stores it at once: Beta then has two memberships, and
        // the grid keeps the order in which they were added.
        f.membersModel()->setData(f.membersModel()->index(1, 0), a);
        QCOMPARE(count("SELECT COUNT(*) FROM KLTemMem WHERE TEAMID = :T", { { "T", beta } }), 2);
        QCOMPARE(gridNames(f), (QStringList { "Moe, Bo", "Lee, Ann" }));
        // Down on the last row appends a row; the empty row goes when another team is shown.
        f.membersGrid()->setFocus();
        f.membersGrid()->setCurrentIndex(f.membersModel()->index(1, 0));
        QTest::keyClick(f.membersGrid(), Qt::Key_Down);
        QCOMPARE(f.memberships()->state(), Table::State::Insert);
        QCOMPARE(f.membersModel()->rowCount(), 3);
        // Moving to Alpha discards the empty appended row, so Beta still has two memberships.
        f.action("bbPrior")->trigger();
        QCOMPARE(f.memberships()->state(), Table::State::Browse);
        QCOMPARE(gridNames(f), (QStringList { "Lee, Ann", "Moe, Bo" }));
        QCOMPARE(count("SELECT COUNT(*) FROM KLTemMem WHERE TEAMID = :T", { { "T", beta } }), 2);

        // A membership added by a direct statement goes too.
        QVERIFY(db()->exec("INSERT INTO KLTemMem (TEAMMEMID, TEAMID, MEMBERID) VALUES (77, :T, :M)",
                        { { "T", alpha }, { "M", a } })
                    .ok());
        // Deleting Alpha removes the team and all its memberships but keeps Beta's memberships and
        // both members, and the form moves on to Beta.
        f.action("bbDelete")->trigger();
        QCOMPARE(count("SELECT COUNT(*) FROM KLTeam"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM KLTemMem WHERE TEAMID = :T", { { "T", alpha } }), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM KLTemMem WHERE TEAMID = :T", { { "T", beta } }), 2);
        QCOMPARE(count("SELECT COUNT(*) FROM KLMember"), 2);
        QCOMPARE(f.teamName()->text(), QString("Beta"));
        QCOMPARE(gridNames(f), (QStringList { "Moe, Bo", "Lee, Ann" }));
        QVERIFY(m_messages.isEmpty());
    }

    // "Add" as a user clicks it: every click appends a row with the focus in
    // its member list, on a team with members and on a new team alike.
    void addAppendsARowEveryTime()
    {
        const qint64 ann = addMember("Lee", "Ann", QVariant());
        const qint64 bo = addMember("Moe", "Bo", QVariant());
        const qint64 cy = addMember("Ng", "Cy", QVariant());
        const qint64 alpha = addTeam("Alpha", { ann });
        TWorshipTeamManager f;
        QVERIFY(f.OpenData());
        f.resize(700, 500);
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        auto memberIds = [this](qint64 team) {
            QList<qint64> ids;
            auto found = db()->query(
                "SELECT MEMBERID FROM KLTemMem WHERE TEAMID = :T ORDER BY TEAMMEMID", { { "T", team } });
            for (const QVariantList &r : found->rows)
                ids << r[0].toLongLong();
            return ids;
        };
        // Clicks Add and picks a member by typing its first letter into the
        // list that has the focus.
        auto addByClicking = [&](const QString &letter) {
            const int rows = f.membersModel()->rowCount();
            QTest::mouseClick(f.addButton(), Qt::LeftButton);
            QCOMPARE(f.memberships()->state(), Table::State::Insert);
            QCOMPARE(f.membersModel()->rowCount(), rows + 1);
            QCOMPARE(f.membersGrid()->currentIndex().row(), rows);
            // The Add click puts the focus in the new row's member list, so the list is found
            // through the focus widget.
            auto *lookup = qobject_cast<QComboBox *>(QApplication::focusWidget());
            QVERIFY(lookup);
            QCOMPARE(lookup->objectName(), QString("memberLookup"));
            // Typing the first letter selects the member whose name starts with it, M for Moe and
            // N for Ng, and the row is stored at once, back in Browse.
            QTest::keyClicks(lookup, letter);
            QCOMPARE(f.memberships()->state(), Table::State::Browse);
        };
        addByClicking("M");
        addByClicking("N");
        // A failed check inside the lambda returns only from the lambda, so the test stops here
        // itself.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(memberIds(alpha), (QList<qint64> { ann, bo, cy }));
        QCOMPARE(gridNames(f), (QStringList { "Lee, Ann", "Moe, Bo", "Ng, Cy" }));

        f.action("bbInsert")->trigger();
        QTest::keyClicks(f.teamName(), "Beta");
        // On the new team, the first Add also stores Beta, so its id can be read afterwards.
        addByClicking("N");
        addByClicking("L");
        if (QTest::currentTestFailed())
            return;
        const qint64 beta = f.DataSet()->value("TEAMID").toLongLong();
        QVERIFY(beta > 0);
        QCOMPARE(memberIds(beta), (QList<qint64> { cy, ann }));
        // Post is clicked on its toolbar button, as a user would click it.
        QTest::mouseClick(f.toolBar()->widgetForAction(f.action("bbPost")), Qt::LeftButton);
        QCOMPARE(
            row("SELECT TEAMNAME FROM KLTeam WHERE TEAMID = :T", { { "T", beta } }), QVariantList { "Beta" });
        QVERIFY(m_messages.isEmpty());
    }

    void emailAllAddressesTheMembersWithAnAddress()
    {
        const qint64 zed = addMember("Zorn", "Zed", "zed@example.org");
        const qint64 ann = addMember("Lee", "Ann", "ann@example.org");
        const qint64 blank = addMember("Blank", "Bo", "");
        const qint64 none = addMember("Null", "Ned", QVariant());
        // Blank's empty address, Null's missing one and the link to id 999999 produce no line, and
        // Ann's membership in Other does not add a second line.
        const qint64 team = addTeam("Alpha", { zed, ann, blank, none, 999999 });
        addTeam("Other", { ann });
        const QStringList expected { "Ann Lee <ann@example.org>", "Zed Zorn <zed@example.org>" };
        auto lines = teamRecipients(team);
        QVERIFY(lines.ok());
        // Lee comes before Zorn, although Zorn was linked first.
        QCOMPARE(*lines, expected);

        TWorshipTeamManager f;
        QVERIFY(f.OpenData());
        f.show();
        QVERIFY(f.emailAllButton()->isEnabled());
        QTest::mouseClick(f.emailAllButton(), Qt::LeftButton);
        QCOMPARE(m_mailed, QList<QStringList> { expected });
        // A team without addresses still opens the window, with no recipients.
        f.action("bbNext")->trigger();
        // locate makes sure Other is the team shown, whichever team bbNext moved to.
        QVERIFY(*f.DataSet()->locate({ "TEAMNAME" }, { "Other" }));
        // Blanking Ann's address leaves Other with no address at all.
        QVERIFY(db()->exec("UPDATE KLMember SET EMAIL = '' WHERE MEMBERID = :M", { { "M", ann } }).ok());
        f.emailAll();
        QCOMPARE(m_mailed.size(), 2);
        QCOMPARE(m_mailed.at(1), QStringList());

        setTeamMailer({});
        TWorshipTeamManager g;
        QVERIFY(g.OpenData());
        // With no mailer installed, the button starts disabled.
        QVERIFY(!g.emailAllButton()->isEnabled());
    }

    void showChangeButtonLocksTheGrid_data()
    {
        QTest::addColumn<bool>("showChange");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }

    void showChangeButtonLocksTheGrid()
    {
        QFETCH(bool, showChange);
        settings().general.showChangeButton = showChange;
        addTeam("Alpha", { addMember("Lee", "Ann", QVariant()) });
        TWorshipTeamManager f;
        QVERIFY(f.OpenData());
        f.show();
        const QModelIndex cell = f.membersModel()->index(0, 0);
        // Every part of the grid's editing must agree, both for editable and for locked, so a
        // half-locked state fails both checks.
        auto editable = [&] {
            return f.addButton()->isEnabled() && f.deleteButton()->isEnabled()
                && (f.membersModel()->flags(cell) & Qt::ItemIsEditable)
                && f.membersGrid()->editTriggers() != QAbstractItemView::NoEditTriggers;
        };
        auto locked = [&] {
            return !f.addButton()->isEnabled() && !f.deleteButton()->isEnabled()
                && !(f.membersModel()->flags(cell) & Qt::ItemIsEditable)
                && f.membersGrid()->editTriggers() == QAbstractItemView::NoEditTriggers;
        };
        // With the setting on, the grid opens locked: Add and Delete are disabled and its cells
        // are not editable.
        QVERIFY(showChange ? locked() : editable());
        // addMember must fail while locked; with the setting off it may append a row, which the
        // next line cancels.
        QVERIFY(!f.addMember() || !showChange);
        f.memberships()->cancel();
        if (showChange) {
            // Change unlocks the grid, Cancel locks it again, and inserting a new team enables
            // Add.
            f.action("bbChange")->trigger();
            QVERIFY(editable());
            f.action("bbCancel")->trigger();
            QVERIFY(locked());
            f.action("bbInsert")->trigger();
            QVERIFY(f.addButton()->isEnabled());
        }
    }

    void installTeamManagersOnTheMainWindow()
    {
        TMainForm main;
        installTeamManagers(&main);
        QMdiSubWindow *members = main.showManager(ManagerKind::TeamMember);
        QVERIFY(members);
        auto *f = qobject_cast<TTeamMemberManager *>(members->widget());
        QVERIFY(f);
        QCOMPARE(main.managerWindow(ManagerKind::TeamMember), members);
        // A second request returns the same window instead of opening another.
        QCOMPARE(main.showManager(ManagerKind::TeamMember), members);
        QMdiSubWindow *teams = main.showManager(ManagerKind::WorshipTeam);
        QVERIFY(teams && qobject_cast<TWorshipTeamManager *>(teams->widget()));

        // Around the Selection Lists dialog the boxes go back and are reloaded.
        f->church()->addToHistory("Hope");
        // Hope, added only to the box, reaches the shared church list on hand-back; the list, then
        // set to Edited, reaches the box on reload.
        emit main.historyListsHandBackRequested();
        QCOMPARE(appGlobals().churchHistory.value(0), QString("Hope"));
        appGlobals().churchHistory = { "Edited" };
        emit main.historyListsReloadRequested();
        QCOMPARE(f->church()->history(), QStringList { "Edited" });
        QPointer<QMdiSubWindow> guard(members);
        members->close();
        QTRY_VERIFY(!guard);
        // After the window is deleted, the main window no longer reports a manager window for that
        // kind.
        QTRY_VERIFY(!main.managerWindow(ManagerKind::TeamMember));
        teams->close();
    }

    void lookOverTheSampleDataset()
    {
        // Loads the sample dataset file kept in the source tree's data folder.
        const Status loaded = LoadSampleDataset(QStringLiteral(KL_SOURCE_DIR) + "/data/shipped/Sample.json");
        QVERIFY2(loaded.ok(), qPrintable(loaded.message()));
        QMdiArea area;
        area.resize(1100, 760);
        area.show();
        QMdiSubWindow *members = TTeamMemberManager::create(&area);
        QMdiSubWindow *teams = TWorshipTeamManager::create(&area);
        QVERIFY(members && teams);
        members->show();
        teams->show();
        auto *t = qobject_cast<TWorshipTeamManager *>(teams->widget());
        QVERIFY(t->membersModel()->rowCount() > 0);
        // No grid row has an empty name, so every membership in the sample resolves to a member.
        QVERIFY(!gridNames(*t).contains(QString()));
        // Screenshots are taken only when KL_TEAMS_SHOTS names a folder.
        const QString dir = qEnvironmentVariable("KL_TEAMS_SHOTS");
        if (!dir.isEmpty()) {
            // Members at the size a first opening gives it.
            QTest::qWait(50);
            teams->resize(620, 460);
            QVERIFY(members->widget()->grab().save(dir + "/teammembermanager.png"));
            QVERIFY(teams->widget()->grab().save(dir + "/worshipteammanager.png"));
            QVERIFY(t->addMember());
            QVERIFY(teams->widget()->grab().save(dir + "/worshipteammanager-add.png"));
            // Cancelling drops the appended empty row again.
            t->memberships()->cancel();
        }
        members->close();
        teams->close();
    }
};

QTEST_MAIN(TestTeamManagers)
#include "tst_teammanagers.moc"
