/*
 * Builds the Worship Team Manager, an entry window over a teams table with a one-column grid of
 * the shown team's memberships and Add, Delete and E-mail All buttons. Besides the teams table,
 * which becomes the window's dataset, the constructor opens a memberships object indexed by TEAMID
 * and ranged to the shown team's identifier, and a member list indexed by NAME that supplies the
 * grid's names. The grid model reads its rows through its own reader table. State and data changes
 * re-range the memberships and refresh the controls. A row being appended is posted, or cancelled
 * when it is still empty, by finishPendingMember before the team is posted, the range changes,
 * another stored row is chosen or the window closes.
 */
#include "ui/teams/worshipteammanager.h"

#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/databasemodule.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"
#include "ui/shell/helpwindow.h"
#include "ui/teams/membershipgrid.h"
#include "ui/teams/teammail.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using engine::Table;

namespace {

// Returns the made table switched to indexName and opened. The index is set before opening, and a
// table that is already open is not opened again. On any failure the message goes to *error and
// null is returned.
std::unique_ptr<Table> openedTable(
    Result<std::unique_ptr<Table>> made, const QString &indexName, QString *error)
{
    if (!made) {
        *error = made.message();
        return nullptr;
    }
    std::unique_ptr<Table> table = std::move(*made);
    Status s = SetIndexByName(*table, indexName);
    if (s.ok() && !table->isOpen())
        s = table->open();
    if (!s.ok()) {
        *error = s.message();
        return nullptr;
    }
    return table;
}

// The same hint text serves as both tool tip and status tip.
QPushButton *sideButton(const QString &caption, const char *name, const QString &hint, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TWorshipTeamManager::TWorshipTeamManager(QWidget *parent)
    : TVFBaseEntry2(parent)
{
    setObjectName(QStringLiteral("TWorshipTeamManager"));
    setWindowTitle(QStringLiteral("Worship Team Manager"));
    // TEAMNAME is the only index name that IndexCaption gives a caption for.
    setDefaultIndex(QStringLiteral("TEAMNAME"));
    setReportName(QStringLiteral("Worship Team Report"));
    setHelpTopic(HelpTopic::WorshipTeamManager);
    // The standard tool bar; "Print" has no report here yet, so it stays disabled.

    // The window opens only with all three tables: without the memberships
    // it gets no table at all, so OpenData fails.
    if (TdmTeam *team = dmTeam()) {
        // error is shared between the two calls. The member list is tried only after the
        // memberships opened, so error holds the message of whichever one failed.
        QString error;
        auto teams = team->NewTeamsTable();
        m_memberships = openedTable(team->NewTeamMembersTable(), QStringLiteral("TEAMID"), &error);
        if (m_memberships)
            m_memberList = openedTable(team->NewMembersTable(), QStringLiteral("NAME"), &error);
        // A dataset is set only when the teams table, the memberships and the member list all
        // succeeded. A memberships failure shows up through the member-list branch, because
        // m_memberList stays null.
        if (!teams)
            showError(teams.message());
        else if (!m_memberList)
            showError(error);
        else
            setDataSet(std::move(*teams));
    }
    // The model's reader is made only when the window got its dataset. Otherwise the model
    // receives a null reader.
    std::unique_ptr<Table> reader;
    if (TdmTeam *team = dmTeam(); team && DataSet())
        if (auto made = team->NewTeamMembersTable())
            reader = std::move(*made);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    m_teamName = new QLineEdit(central);
    m_teamName->setObjectName(QStringLiteral("TeamName"));
    m_grid = new QTableView(central);
    m_grid->setObjectName(QStringLiteral("grdMembers"));
    // m_memberships.get() may be null here. The model only watches it through a QPointer, and the
    // window keeps ownership.
    m_model = new TMembershipModel(m_memberships.get(), std::move(reader), this);
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new TMemberLookupDelegate(m_grid));
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->setMinimumSectionSize(1);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->setShowGrid(false);
    m_grid->setAlternatingRowColors(true);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With tab navigation off, Tab moves focus out of the grid instead of between cells.
    m_grid->setTabKeyNavigation(false);
    // Lets eventFilter intercept Down on the last row.
    m_grid->installEventFilter(this);
    m_add = sideButton(
        QStringLiteral("Add"), "btnAdd", QStringLiteral("Add a new member to this team"), central);
    m_delete = sideButton(QStringLiteral("&Delete"), "btnDelete",
        QStringLiteral("Delete the currently selected member from this team"), central);
    m_emailAll = sideButton(
        QStringLiteral("E-&mail All"), "btnEmailAll", QStringLiteral("E-mail all team members"), central);

    auto *nameLabel = new QLabel(QStringLiteral("&Team Name"), central);
    nameLabel->setBuddy(m_teamName);
    auto *membersLabel = new QLabel(QStringLiteral("Members"), central);
    membersLabel->setBuddy(m_grid);
    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addSpacing(12);
    buttons->addWidget(m_emailAll);
    buttons->addStretch(1);
    auto *layout = new QGridLayout(central);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(6);
    layout->addWidget(nameLabel, 0, 0);
    layout->addWidget(m_teamName, 0, 1);
    layout->addWidget(membersLabel, 1, 0, Qt::AlignTop);
    layout->addWidget(m_grid, 2, 0, 1, 2);
    layout->addLayout(buttons, 2, 2);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(2, 1);
    setCentralWidget(central);

    // A dataset is present only when m_memberships and m_memberList were both opened, so both can
    // be used without checks in this block.
    if (DataSet()) {
        bindLineEdit(m_teamName, QStringLiteral("TEAMNAME"));
        // A new membership belongs to the team on show.
        QPointer<TWorshipTeamManager> self(this);
        // The hook holds a guarded pointer: once the window is gone it sets nothing and returns a
        // default Status. Each new membership gets shownTeamId(), which is null for a team not
        // stored yet.
        m_memberships->addOnNewRecord([self](Table &t) {
            return self ? t.setValue(QStringLiteral("TEAMID"), self->shownTeamId()) : Status();
        });
        // The names are re-read whenever the member table reports a data change, so new or renamed
        // members appear in the drop-down.
        connect(m_memberList.get(), &Table::tableDataChanged, this, &TWorshipTeamManager::loadMemberList);
        loadMemberList();
    }
    connect(
        m_model, &TMembershipModel::writeFailed, this, [](const QString &message) { showError(message); });
    // A reset can change the row count, and the Delete button depends on that count.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TWorshipTeamManager::updateMemberControls);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) { onGridRowChanged(current); });
    connect(m_add, &QPushButton::clicked, this, [this] { addMember(); });
    connect(m_delete, &QPushButton::clicked, this, &TWorshipTeamManager::deleteMember);
    connect(m_emailAll, &QPushButton::clicked, this, &TWorshipTeamManager::emailAll);
    // Sets the first enabled state. Without a dataset, hasShownTeam is false and every button
    // starts disabled.
    updateMemberControls();
}

TWorshipTeamManager::~TWorshipTeamManager()
{
    // The grid's model reads the memberships object: both go before it.
    m_grid->setModel(nullptr);
    // The model is deleted here because QObject child deletion would run only after the unique_ptr
    // members, including m_memberships, had been destroyed.
    delete m_model;
    m_model = nullptr;
    // A membership still being appended is discarded rather than stored.
    if (m_memberships)
        m_memberships->cancel();
}

// The name is compared case-insensitively. Any other index gets an empty caption.
QString TWorshipTeamManager::IndexCaption(const QString &indexName) const
{
    if (indexName.compare(QLatin1String("TEAMNAME"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Team Name");
    return QString();
}

// A fresh teams table for the base class. The result is null when there is no dataset or the table
// could not be made, and the error text is dropped.
std::unique_ptr<Table> TWorshipTeamManager::NewReaderTable()
{
    TdmTeam *team = dmTeam();
    if (!team)
        return nullptr;
    auto table = team->NewTeamsTable();
    return table ? std::move(*table) : nullptr;
}

// A team is shown while the table is open and either inserting or on a row whose rowId is not 0.
bool TWorshipTeamManager::hasShownTeam() const
{
    const Table *t = DataSet();
    return t && t->isOpen() && (t->state() == Table::State::Insert || t->rowId() != 0);
}

QVariant TWorshipTeamManager::shownTeamId() const
{
    // A team not stored yet has no identifier: its range holds nothing.
    return hasShownTeam() ? DataSet()->value(QStringLiteral("TEAMID")) : QVariant();
}

// Re-ranges only when the identifier differs from the one last ranged. For example, moving from
// team 5 to team 7 finishes the pending row, ranges to [7,7] and reloads, while a second call for
// 7 does nothing. A row whose post fails is cancelled so it cannot move over to the new team.
void TWorshipTeamManager::syncMembersRange()
{
    if (!m_memberships || !m_memberships->isOpen())
        return;
    const QVariant id = shownTeamId();
    if (m_rangeSet && id == m_rangeTeamId)
        return;
    // An appended row belongs to the team that was shown.
    if (Status s = finishPendingMember(); !s.ok()) {
        showError(s.message());
        m_memberships->cancel();
    }
    m_rangeTeamId = id;
    m_rangeSet = true;
    // Even when the range fails, the remembered id is already updated and the model still reloads.
    if (Status s = m_memberships->setRange({ id }, { id }); !s.ok())
        showError(s.message());
    m_model->reload();
}

// The refresh result is ignored. The list is walked from first() for recordCount entries, giving
// MEMBERID and FULLNAME pairs in NAME order.
void TWorshipTeamManager::loadMemberList()
{
    if (!m_memberList || !m_memberList->isOpen())
        return;
    (void)m_memberList->refresh();
    QList<TMembershipModel::Member> members;
    const int count = m_memberList->recordCount();
    // When the count is 0 or first() fails, an empty list is still handed to the model.
    if (count > 0 && m_memberList->first().ok()) {
        for (int i = 0; i < count; ++i) {
            members.append({ m_memberList->value(QStringLiteral("MEMBERID")).toLongLong(),
                m_memberList->value(QStringLiteral("FULLNAME")).toString() });
            // next() is not called after the last record, so for 3 records it runs twice. A failed
            // next() ends the list early.
            if (i + 1 < count && !m_memberList->next().ok())
                break;
        }
    }
    m_model->setMembers(members);
}

void TWorshipTeamManager::updateMemberControls()
{
    // With the change-button setting on, the grid can be edited only while the window is editing.
    // With it off, any shown team can be edited.
    const bool editable = hasShownTeam() && (!settings().general.showChangeButton || isEditing());
    m_model->setEditable(editable);
    m_grid->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                     : QAbstractItemView::NoEditTriggers);
    m_add->setEnabled(editable);
    // Delete also needs at least one row. E-mail All needs only the hook and a shown team, whether
    // or not the window is editing.
    m_delete->setEnabled(editable && m_model->rowCount() > 0);
    m_emailAll->setEnabled(bool(teamMailer()) && hasShownTeam());
}

void TWorshipTeamManager::StateChange()
{
    TVFBaseEntry2::StateChange();
    // A new team gets its identifier when it is posted: its grid follows.
    syncMembersRange();
    updateMemberControls();
}

// Moving to another team re-ranges the grid to that team.
void TWorshipTeamManager::DataChange()
{
    syncMembersRange();
    updateMemberControls();
}

// An appended row with no MEMBERID is cancelled rather than posted, so an Add with nothing picked
// leaves nothing behind. In every other case the post() result is returned, whatever the state.
Status TWorshipTeamManager::finishPendingMember()
{
    if (!m_memberships || !m_memberships->isOpen())
        return Status();
    if (m_memberships->state() == Table::State::Insert
        && m_memberships->value(QStringLiteral("MEMBERID")).isNull()) {
        m_memberships->cancel();
        return Status();
    }
    return m_memberships->post();
}

// Posting the team first finishes its pending membership. A failure goes back to the base class as
// this call's status.
Status TWorshipTeamManager::BeforePostRecord() { return finishPendingMember(); }

// Any memberships state other than Browse counts as a pending change for the window.
bool TWorshipTeamManager::HasPendingChanges() const
{
    return m_memberships && m_memberships->state() != Table::State::Browse;
}

void TWorshipTeamManager::BeforeDeleteRecord()
{
    // A row appended to the team that goes now goes with it.
    if (m_memberships)
        m_memberships->cancel();
    // The id is read before the delete so AfterDeleteRecord can clear that team's memberships. It
    // is null when there is no dataset.
    m_deletedTeamId = DataSet() ? DataSet()->value(QStringLiteral("TEAMID")) : QVariant();
}

void TWorshipTeamManager::AfterDeleteRecord()
{
    // The id is taken and cleared first, so a second call does nothing. A null id or a missing
    // dataset skips the cleanup.
    const QVariant id = m_deletedTeamId;
    m_deletedTeamId.clear();
    TdmTeam *team = dmTeam();
    if (id.isNull() || !team)
        return;
    // The table module's cascade has normally removed them already; this
    // makes sure none is left.
    if (auto done = team->DeleteTeamMemberships(id.toLongLong()); !done)
        showError(done.message());
    m_model->reload();
}

// Returns false when there is no table, no memberships or no editable grid, when a new team could
// not be stored, or when any step fails.
bool TWorshipTeamManager::addMember()
{
    Table *team = DataSet();
    if (!team || !m_memberships || !m_model->editable())
        return false;
    if (team->state() == Table::State::Insert) {
        // The membership needs the team's identifier: store the team first.
        bbPostClick();
        // A post that did not go through leaves the window editing, and nothing is appended.
        if (isEditing())
            return false;
        // The stored team is put back into edit so the window keeps editing after Add, and
        // UpdateButtons shows that state.
        if (Status s = team->edit(); !s.ok()) {
            showError(s.message());
            return false;
        }
        UpdateButtons();
    }
    // The range now follows the identifier the team just received.
    syncMembersRange();
    if (Status s = finishPendingMember(); !s.ok()) {
        showError(s.message());
        return false;
    }
    // The order is read before the row is appended: read while the row is
    // being appended (the grid asks for it), a stale order moves the table
    // object off the new row and the row is lost.
    if (Status s = m_memberships->refresh(); !s.ok()) {
        showError(s.message());
        return false;
    }
    if (Status s = m_memberships->append(); !s.ok()) {
        showError(s.message());
        return false;
    }
    // The new row is made current before the grid takes the focus: a grid
    // that gets the focus with no current row (as after "Add" took it and
    // the rows were rebuilt) makes its first row current, and leaving the
    // new row that way drops it again.
    const QModelIndex row = m_model->index(m_model->rowCount() - 1, 0);
    m_grid->setCurrentIndex(row);
    m_grid->setFocus();
    // Opens the cell editor, the member drop-down, on the new row at once.
    m_grid->edit(row);
    updateMemberControls();
    return true;
}

// The appended row is simply cancelled. For a stored row, the rowid is read before
// finishPendingMember can rebuild the grid; the table then moves to that row and deletes it. Focus
// returns to the grid in every case.
void TWorshipTeamManager::deleteMember()
{
    const QModelIndex current = m_grid->currentIndex();
    if (m_model->editable() && current.isValid()
        && ConfirmYesNo(QStringLiteral("Are you sure you want to delete this team member?"))) {
        if (m_model->isAppendRow(current.row())) {
            m_memberships->cancel();
        } else {
            const qint64 rowid = m_model->rowIdAt(current.row());
            Status s = finishPendingMember();
            if (s.ok())
                s = m_memberships->gotoRowId(rowid);
            if (s.ok())
                s = m_memberships->deleteRecord();
            if (!s.ok())
                showError(s.message());
        }
    }
    m_grid->setFocus();
}

// A team not stored yet has a null id, and teamRecipients is then asked for team 0.
void TWorshipTeamManager::emailAll()
{
    const TeamMailer &mailer = teamMailer();
    if (!mailer)
        return;
    const QVariant id = shownTeamId();
    auto lines = teamRecipients(id.isNull() ? 0 : id.toLongLong());
    if (!lines) {
        showError(lines.message());
        return;
    }
    mailer(this, *lines);
}

void TWorshipTeamManager::onGridRowChanged(const QModelIndex &current)
{
    // Moving to no row, or onto the appended row, leaves the memberships object where it is.
    if (!current.isValid() || !m_memberships || m_model->isAppendRow(current.row()))
        return;
    const qint64 rowid = m_model->rowIdAt(current.row());
    if (m_memberships->state() == Table::State::Insert) {
        // Leaving the appended row finishes it; the grid is rebuilt then,
        // so the row the user went to is found again.
        if (Status s = finishPendingMember(); !s.ok()) {
            showError(s.message());
            return;
        }
        for (int r = 0; r < m_model->rowCount(); ++r)
            if (m_model->rowIdAt(r) == rowid) {
                m_grid->setCurrentIndex(m_model->index(r, 0));
                return;
            }
        // If the chosen row no longer exists after the rebuild, the grid's current row is left as
        // it is.
        return;
    }
    // Otherwise the object follows the grid. A rowid of 0, or the row already current, needs no
    // move, and a failed move is ignored.
    if (rowid != 0 && rowid != m_memberships->rowId())
        (void)m_memberships->gotoRowId(rowid);
}

// A pending membership that cannot be posted keeps the window open. An empty one is cancelled and
// the close goes on to the base class.
void TWorshipTeamManager::closeEvent(QCloseEvent *event)
{
    if (Status s = finishPendingMember(); !s.ok()) {
        showError(s.message());
        event->ignore();
        return;
    }
    TVFBaseEntry2::closeEvent(event);
}

bool TWorshipTeamManager::eventFilter(QObject *watched, QEvent *event)
{
    // Down on the last row appends a row, as the grid's one way to grow.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int last = m_model->rowCount() - 1;
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier && m_model->editable()
            && (last < 0 || m_grid->currentIndex().row() == last)) {
            // If the last row is already the appended one, no second row is appended. With no rows
            // at all, Down appends the first row.
            if (last < 0 || !m_model->isAppendRow(last))
                addMember();
            // The key is consumed in both cases so the grid does not move its current row.
            return true;
        }
    }
    return TVFBaseEntry2::eventFilter(watched, event);
}

// The factory that installTeamManagers registers. It returns the sub-window that addToArea gives
// for a new window.
QMdiSubWindow *TWorshipTeamManager::create(QMdiArea *area)
{
    return addToArea(new TWorshipTeamManager, area);
}
