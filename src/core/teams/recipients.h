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

// An entry of the "Edit Recipients" look-ups: the identifier and what the
// list shows (a member's FULLNAME with the recipient line, or a TEAMNAME).
struct RecipientChoice
{
    qint64 id = 0;
    QString caption;
    QString line; // members only
};

// Members with an address, by full name.
Result<QList<RecipientChoice>> RecipientMemberChoices();
// Every worship team, by name.
Result<QList<RecipientChoice>> RecipientTeamChoices();
// "Add Team" in "Edit Recipients": a line per member of the team with an
// address, by last name, then first name.
Result<QStringList> TeamRecipientLinesByName(qint64 teamId);
