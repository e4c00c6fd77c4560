#include "ui/teams/teammail.h"

namespace {
TeamMailer &mailerSlot()
{
    static TeamMailer mailer;
    return mailer;
}
} // namespace

void setTeamMailer(TeamMailer mailer) { mailerSlot() = std::move(mailer); }

const TeamMailer &teamMailer() { return mailerSlot(); }
