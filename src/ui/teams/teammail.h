#pragma once

#include "core/teams/recipients.h"

#include <QStringList>

#include <functional>

class QWidget;

// Opens the "Send E-mail" window modally over parent, addressed to the
// recipient lines. The e-mail window's code sets it at start-up; while it is
// empty the managers' "Send" and "E-mail All" stay disabled. Managers read it
// when they are created.
using TeamMailer = std::function<void(QWidget *parent, const QStringList &recipients)>;
void setTeamMailer(TeamMailer mailer);
const TeamMailer &teamMailer();
