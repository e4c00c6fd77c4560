/*
 * Builds the Team Member Manager, an entry window over a members table taken from the open
 * dataset, with line edits, history combos, a date box, a check box and a notes box bound to named
 * fields. The history combos are filled from the shared application globals when the window is
 * built. They are written back, and the settings saved, only when a close is accepted. The Send
 * button is enabled from the record's EMAIL field and from whether a mailer hook is set. Clicking
 * it builds recipient lines from the record and passes them to the hook.
 */
#include "ui/teams/teammembermanager.h"

#include "core/shell/appglobals.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/datasetmodules.h"
#include "engine/table.h"
#include "ui/framework/autocaps.h"
#include "ui/framework/datebox.h"
#include "ui/framework/historycombo.h"
#include "ui/shell/helpwindow.h"
#include "ui/teams/teammail.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Every THistoryCombo in this window is constructed with this count as its first argument.
constexpr int kHistoryEntries = 20;
}

TTeamMemberManager::TTeamMemberManager(QWidget *parent)
    : TVFBaseEntry2(parent)
{
    setObjectName(QStringLiteral("TTeamMemberManager"));
    setWindowTitle(QStringLiteral("Team Member Manager"));
    // NAME is one of the two index names that IndexCaption gives a caption for.
    setDefaultIndex(QStringLiteral("NAME"));
    setReportName(QStringLiteral("Team Member Report"));
    setHelpTopic(HelpTopic::TeamMemberManager);
    // The standard tool bar; "Print" has no report here yet, so it stays disabled.

    if (TdmTeam *team = dmTeam())
        setDataSet(team->NewMembersTable());

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    // Both helpers parent each new widget to central and name it from a Latin-1 literal.
    auto lineEdit = [central](const char *name) {
        auto *e = new QLineEdit(central);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto historyBox = [central](const char *name) {
        auto *c = new THistoryCombo(kHistoryEntries, central);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    m_lastName = lineEdit("LName");
    m_firstName = lineEdit("FName");
    m_address1 = lineEdit("Address1");
    m_address2 = lineEdit("Address2");
    m_phone1 = lineEdit("Phone1");
    m_phone2 = lineEdit("Phone2");
    m_email = lineEdit("EMail");
    m_city = historyBox("City");
    m_state = historyBox("State");
    m_zip = historyBox("ZipCode");
    m_church = historyBox("Church");
    m_priRole = historyBox("PriRole");
    m_secRole = historyBox("SecRole");
    m_birthDate = new TDateBox(central);
    m_birthDate->setObjectName(QStringLiteral("BirthDate"));
    m_active = new QCheckBox(QStringLiteral("Active Member"), central);
    m_active->setObjectName(QStringLiteral("Active"));
    m_send = new QPushButton(QStringLiteral("Send"), central);
    m_send->setObjectName(QStringLiteral("btnSend"));
    m_send->setToolTip(QStringLiteral("Send an e-mail message to this member"));
    m_send->setAutoDefault(false);
    m_notes = new QPlainTextEdit(central);
    m_notes->setObjectName(QStringLiteral("Notes"));
    m_notes->setTabChangesFocus(true);

    // installAutoCaps is applied only to the two name lines and the two address lines. The phone
    // and e-mail lines are left without it.
    for (QLineEdit *e : { m_lastName, m_firstName, m_address1, m_address2 })
        installAutoCaps(e);

    // Two columns of captioned boxes, the notes below them across the window.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // addRow puts the caption in grid column 2*column and the field in 2*column+1. For example,
    // Birth Date at (0,1) gets its label in grid column 2 and its box in column 3. The label is
    // returned so a caller can change its buddy.
    auto addRow = [grid, central](int row, int column, const char *caption, QWidget *field) {
        auto *label = new QLabel(QString::fromLatin1(caption), central);
        label->setBuddy(field);
        grid->addWidget(label, row, column * 2);
        grid->addWidget(field, row, column * 2 + 1);
        return label;
    };
    addRow(0, 0, "Last Name", m_lastName);
    addRow(1, 0, "First Name", m_firstName);
    addRow(2, 0, "Address 1", m_address1);
    addRow(3, 0, "Address 2", m_address2);
    addRow(4, 0, "City", m_city);
    addRow(5, 0, "State/Province", m_state);
    addRow(6, 0, "Zip/Postal", m_zip);
    addRow(7, 0, "Church", m_church);
    addRow(0, 1, "Birth Date", m_birthDate);
    addRow(1, 1, "Phone 1", m_phone1);
    addRow(2, 1, "Phone 2", m_phone2);
    // The address box and Send share one grid cell through a margin-less row widget, and the
    // address box takes all of the row's stretch.
    auto *emailRow = new QWidget(central);
    auto *emailLayout = new QHBoxLayout(emailRow);
    emailLayout->setContentsMargins(0, 0, 0, 0);
    emailLayout->setSpacing(4);
    emailLayout->addWidget(m_email, 1);
    emailLayout->addWidget(m_send);
    // The buddy is moved from the wrapper widget to the address box, so the caption's focus goes
    // to the line edit rather than to the wrapper.
    addRow(3, 1, "E-Mail", emailRow)->setBuddy(m_email);
    addRow(4, 1, "Pri Role", m_priRole);
    addRow(5, 1, "Sec Role", m_secRole);
    // The check box sits uncaptioned in the field column of row 6, under Sec Role.
    grid->addWidget(m_active, 6, 3);
    // Only the two field columns stretch. Grid column 2 holds the right half's captions and gets a
    // 12-pixel minimum below, which serves as the gap between the halves.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // Room for a whole address beside the button.
    m_email->setMinimumWidth(m_email->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 28);
    grid->setColumnMinimumWidth(2, 12);

    auto *notesLabel = new QLabel(QStringLiteral("Notes"), central);
    notesLabel->setBuddy(m_notes);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    column->addLayout(grid);
    column->addSpacing(4);
    column->addWidget(notesLabel);
    column->addWidget(m_notes, 1);
    setCentralWidget(central);
    m_birthDate->setMinimumWidth(120);

    // Fields are bound only when a members table was set. Without one the widgets stay unbound and
    // the window still builds.
    if (DataSet()) {
        bindLineEdit(m_lastName, QStringLiteral("LNAME"));
        bindLineEdit(m_firstName, QStringLiteral("FNAME"));
        bindDateBox(m_birthDate, QStringLiteral("BIRTHDATE"));
        bindLineEdit(m_address1, QStringLiteral("ADDRESS1"));
        bindLineEdit(m_address2, QStringLiteral("ADDRESS2"));
        bindComboBox(m_city, QStringLiteral("CITY"));
        bindComboBox(m_state, QStringLiteral("STATE"));
        bindComboBox(m_zip, QStringLiteral("ZIPCODE"));
        bindLineEdit(m_phone1, QStringLiteral("PHONE1"));
        bindLineEdit(m_phone2, QStringLiteral("PHONE2"));
        bindLineEdit(m_email, QStringLiteral("EMAIL"));
        bindComboBox(m_priRole, QStringLiteral("PRIROLE"));
        bindComboBox(m_secRole, QStringLiteral("SECROLE"));
        bindComboBox(m_church, QStringLiteral("CHURCH"));
        bindCheckBox(m_active, QStringLiteral("ACTIVE"));
        bindPlainTextEdit(m_notes, QStringLiteral("NOTES"));
    }
    // The histories load whether or not any field was bound.
    reloadHistoryLists();
    // The address being typed decides as much as the stored one.
    connect(m_email, &QLineEdit::textChanged, this, &TTeamMemberManager::updateSendButton);
    // Send is enabled again by the initial call below and by DataChange, so moving to another
    // record re-checks it.
    connect(m_send, &QPushButton::clicked, this, &TTeamMemberManager::sendClick);
    updateSendButton();
}

TTeamMemberManager::~TTeamMemberManager() = default;

// Index names are compared case-insensitively. Any name other than the two listed gets an empty
// caption.
QString TTeamMemberManager::IndexCaption(const QString &indexName) const
{
    if (indexName.compare(QLatin1String("NAME"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Name");
    if (indexName.compare(QLatin1String("BIRTHDATE"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Birth Date");
    return QString();
}

// Hands the base class a fresh members table. The result is null when no dataset is open or the
// table could not be made, and in that case the error text is dropped.
std::unique_ptr<engine::Table> TTeamMemberManager::NewReaderTable()
{
    TdmTeam *team = dmTeam();
    if (!team)
        return nullptr;
    auto table = team->NewMembersTable();
    return table ? std::move(*table) : nullptr;
}

void TTeamMemberManager::DataChange() { updateSendButton(); }

// A record counts as present when the table is open and either inserting or on a row whose rowId
// is not 0. The address is read from the table's EMAIL field, not from the line edit.
void TTeamMemberManager::updateSendButton()
{
    const engine::Table *t = DataSet();
    const bool hasRecord
        = t && t->isOpen() && (t->state() == engine::Table::State::Insert || t->rowId() != 0);
    const QString address = hasRecord ? t->value(QStringLiteral("EMAIL")).toString() : QString();
    // A whitespace-only address counts as empty. For example, "  " leaves the button disabled even
    // with a mailer set.
    m_send->setEnabled(bool(teamMailer()) && !address.trimmed().isEmpty());
}

// Names and address are read from the table. memberRecipients builds the lines, and an empty
// result is treated as a missing address.
void TTeamMemberManager::sendClick()
{
    const engine::Table *t = DataSet();
    if (!t || !t->isOpen())
        return;
    const QStringList recipients = memberRecipients(t->value(QStringLiteral("FNAME")).toString(),
        t->value(QStringLiteral("LNAME")).toString(), t->value(QStringLiteral("EMAIL")).toString());
    if (recipients.isEmpty()) {
        showError(QStringLiteral("No e-mail address entered"));
        return;
    }
    // The hook is checked again because sendClick is public and can be called while the button is
    // disabled.
    if (const TeamMailer &mailer = teamMailer())
        mailer(this, recipients);
}

// Both role boxes start from the same role list.
void TTeamMemberManager::reloadHistoryLists()
{
    const AppGlobals &g = appGlobals();
    m_city->setHistory(g.cityHistory);
    m_state->setHistory(g.stateHistory);
    m_zip->setHistory(g.zipHistory);
    m_church->setHistory(g.churchHistory);
    m_priRole->setHistory(g.roleHistory);
    m_secRole->setHistory(g.roleHistory);
}

// Five lists are written back. The role list is taken only from Pri Role, so entries that reached
// only Sec Role are not kept.
void TTeamMemberManager::handBackHistoryLists()
{
    AppGlobals &g = appGlobals();
    g.roleHistory = m_priRole->history();
    g.churchHistory = m_church->history();
    g.cityHistory = m_city->history();
    g.stateHistory = m_state->history();
    g.zipHistory = m_zip->history();
}

// The base class decides whether the close goes ahead. A refused close leaves the shared lists and
// the settings file untouched.
void TTeamMemberManager::closeEvent(QCloseEvent *event)
{
    TVFBaseEntry2::closeEvent(event);
    if (!event->isAccepted())
        return;
    handBackHistoryLists();
    // The window closes all the same: the lists stay in memory for the next write.
    if (Status s = SaveSettings(); !s.ok())
        showError(s.message());
}

// The factory that installTeamManagers registers. It returns the sub-window that addToArea gives
// for a new manager.
QMdiSubWindow *TTeamMemberManager::create(QMdiArea *area) { return addToArea(new TTeamMemberManager, area); }
