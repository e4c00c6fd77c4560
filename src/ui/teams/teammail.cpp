/*
 * Keeps the e-mail hook and the print-run recipient lines in function-local statics, made on first
 * use. A scope swaps its lines in and puts back the previous ones when it is destroyed.
 */
#include "ui/teams/teammail.h"

#include <utility>

namespace {
TeamMailer &mailerSlot()
{
    static TeamMailer mailer;
    return mailer;
}

QStringList &printRecipientsSlot()
{
    static QStringList lines;
    return lines;
}
} // namespace

void setTeamMailer(TeamMailer mailer) { mailerSlot() = std::move(mailer); }

const TeamMailer &teamMailer() { return mailerSlot(); }

PrintRecipientsScope::PrintRecipientsScope(const QStringList &lines)
    : m_previous(std::exchange(printRecipientsSlot(), lines))
{
}

PrintRecipientsScope::~PrintRecipientsScope() { printRecipientsSlot() = m_previous; }

QStringList printRecipients() { return printRecipientsSlot(); }
