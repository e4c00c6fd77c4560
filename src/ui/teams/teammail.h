#pragma once

#include "engine/result.h"

#include <QStringList>

#include <functional>

class QWidget;

// Recipient lines for the "Send E-mail" window: "First Last <address>".
QString RecipientLine(const QString &firstName, const QString &lastName, const QString &email);

// "Send" in the Team Member Manager: the one line of a member, or an empty
// list when the address is empty (blanks alone count as empty).
QStringList memberRecipients(const QString &firstName, const QString &lastName, const QString &email);

// "E-mail All" in the Worship Team Manager: one line per member of the team
// with an address, ordered by full name; memberships whose member is gone
// or has no address give nothing. Needs the dataset connection (an error
// carrying the engine's text otherwise).
Result<QStringList> teamRecipients(qint64 teamId);

// Opens the "Send E-mail" window modally over parent, addressed to the
// recipient lines. The e-mail window's code sets it at start-up; while it is
// empty the managers' "Send" and "E-mail All" stay disabled. Managers read it
// when they are created.
using TeamMailer = std::function<void(QWidget *parent, const QStringList &recipients)>;
void setTeamMailer(TeamMailer mailer);
const TeamMailer &teamMailer();
