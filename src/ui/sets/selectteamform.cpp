/*
 * Offers the dataset's worship teams by name in a combo box, with OK accepting and Cancel
 * rejecting the dialog; teamId reads the chosen team's identifier back from the item data once the
 * dialog is accepted.
 */
#include "ui/sets/selectteamform.h"

#include "core/shell/messages.h"
#include "core/storage/databasemodule.h"
#include "core/teams/teamqueries.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TSelectTeamForm::TSelectTeamForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TSelectTeamForm"));
    setWindowTitle(QStringLiteral("Add Worship Team"));
    m_team = new QComboBox(this);
    m_team->setObjectName(QStringLiteral("cbTeam"));
    m_team->setMinimumWidth(240);
    // Without a connection, or when the query fails (its error is shown), the list stays empty and
    // the dialog still opens.
    if (TdmDatabase *dm = TdmDatabase::instance(); dm && dm->IsConnected()) {
        auto teams = TeamsByName(*dm->connection());
        if (teams) {
            // Each item's data holds the team's identifier.
            for (const NamedId &team : std::as_const(*teams))
                m_team->addItem(team.name, team.id);
        } else {
            showError(teams.message());
        }
    }
    // No team starts chosen, so OK without a choice gives teamId 0, which the Set Manager's
    // addTeam treats as nothing picked.
    m_team->setCurrentIndex(-1);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Worship Team"), m_team);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

qint64 TSelectTeamForm::teamId() const
{
    return m_team->currentIndex() >= 0 ? m_team->currentData().toLongLong() : 0;
}
