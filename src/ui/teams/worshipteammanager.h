#pragma once

#include "ui/framework/vfbaseentry2.h"

class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QPushButton;
class QTableView;
class TMembershipModel;

// The Worship Team Manager: named worship teams (KLTeam), one at a time,
// with the team's members (KLTemMem) in a grid below the name. The grid
// holds the window's own memberships table object, kept to the shown team
// by an index range on TEAMID; rows are appended at the end ("Add", or Down
// on the last row) and removed with "&Delete", never inserted in the middle.
//
// A membership is stored as soon as its member is picked. A row appended
// but left without a member is dropped (when another team is shown, before
// the team posts, and on closing), since a membership without a member
// means nothing. Adding a member to a team not yet stored stores the team
// first and leaves it in edit. Deleting a team removes its memberships.
//
// With ShowChangeButton on, the grid, "Add" and "&Delete" work only while
// the team is being edited or inserted. "E-mail All" mails every member
// with an address through teamMailer() and stays disabled while that hook
// is empty.
//
// Needs an open dataset (dmTeam()); without its tables OpenData fails.
class TWorshipTeamManager : public TVFBaseEntry2
{
    Q_OBJECT

public:
    explicit TWorshipTeamManager(QWidget *parent = nullptr);
    ~TWorshipTeamManager() override;

    QLineEdit *teamName() const { return m_teamName; }
    QTableView *membersGrid() const { return m_grid; }
    TMembershipModel *membersModel() const { return m_model; }
    engine::Table *memberships() const { return m_memberships.get(); }
    QPushButton *addButton() const { return m_add; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *emailAllButton() const { return m_emailAll; }

    void StateChange() override;
    void DataChange() override;
    Status BeforePostRecord() override;
    bool HasPendingChanges() const override;
    void BeforeDeleteRecord() override;
    void AfterDeleteRecord() override;
    QString IndexCaption(const QString &indexName) const override;
    std::unique_ptr<engine::Table> NewReaderTable() override;

    // "Add": appends a membership row to the shown team and opens its
    // member drop-down. False when nothing was appended (shown).
    bool addMember();
    // "&Delete": asks, then deletes the grid's focused membership row.
    void deleteMember();
    // "E-mail All": the team's recipient lines to teamMailer().
    void emailAll();

    // Stores the appended membership row when it has a member, drops it
    // otherwise; an error carries the engine's text.
    Status finishPendingMember();

    // The factory for the main window's manager registry.
    static QMdiSubWindow *create(QMdiArea *area);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVariant shownTeamId() const;
    bool hasShownTeam() const;
    void syncMembersRange();
    void loadMemberList();
    void updateMemberControls();
    void onGridRowChanged(const QModelIndex &current);

    QLineEdit *m_teamName = nullptr;
    QTableView *m_grid = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_emailAll = nullptr;
    std::unique_ptr<engine::Table> m_memberships;
    std::unique_ptr<engine::Table> m_memberList;
    TMembershipModel *m_model = nullptr;
    QVariant m_rangeTeamId;
    bool m_rangeSet = false;
    QVariant m_deletedTeamId;
};
