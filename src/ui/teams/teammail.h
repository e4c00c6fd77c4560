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

// The recipients a Set Manager print proposes to the e-mail window of its
// report (the set's team). They hold while the scope lives, that is for the
// one print run that made them; every other e-mail window starts empty.
// Scopes nest: the previous recipients come back when one ends.
class PrintRecipientsScope
{
public:
    explicit PrintRecipientsScope(const QStringList &lines);
    ~PrintRecipientsScope();
    Q_DISABLE_COPY(PrintRecipientsScope)

private:
    QStringList m_previous;
};
QStringList printRecipients();
