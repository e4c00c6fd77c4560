#pragma once

#include "engine/result.h"

#include <QStringList>

// Recipient lines for the e-mail window: "First Last <address>".
QString RecipientLine(const QString &firstName, const QString &lastName, const QString &email);

// The one line of a member, or an empty list when the address is empty
// (blanks alone count as empty).
QStringList memberRecipients(const QString &firstName, const QString &lastName, const QString &email);

// "E-mail All" in the Worship Team Manager: one line per member of the team
// with an address, ordered by full name; memberships whose member is gone
// or has no address give nothing. Needs the dataset connection (an error
// carrying the engine's text otherwise).
Result<QStringList> teamRecipients(qint64 teamId);
