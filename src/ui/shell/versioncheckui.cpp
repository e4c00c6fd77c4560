/*
 * Runs the version check behind a wait cursor and turns its outcome into message boxes; an
 * automatic check stops early when not due and shows only a new version.
 */
#include "ui/shell/versioncheckui.h"

#include "core/shell/appglobals.h"
#include "core/shell/versioncheck.h"
#include "ui/framework/waitcursor.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace {

QString messageText(const QString &text)
{
    QString shown = text;
    // Turns CR LF pairs into single line breaks for the message boxes.
    return shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

void checkForNewVersion(QWidget *parent, bool interactive)
{
    if (!interactive && !VersionCheckDue())
        return;
    VersionCheckOutcome outcome;
    {
        WaitCursor busy;
        outcome = CheckForNewVersion(interactive);
    }
    const QString caption = appGlobals().productName;
    switch (outcome.state) {
    case VersionCheckOutcome::State::Skipped:
        break;
    case VersionCheckOutcome::State::NewVersion:
        // Answering No, or Yes with the browser opening, shows nothing more; only a failed open
        // gives the error.
        if (QMessageBox::question(
                parent, caption, messageText(outcome.question()), QMessageBox::Yes | QMessageBox::No)
                == QMessageBox::Yes
            && !QDesktopServices::openUrl(QUrl(DownloadPageUrl())))
            QMessageBox::critical(parent, caption, QStringLiteral("No web browser installed!"));
        break;
    case VersionCheckOutcome::State::UpToDate:
        if (interactive)
            QMessageBox::information(parent, caption, messageText(VersionCheckOutcome::upToDateText()));
        break;
    case VersionCheckOutcome::State::Failed:
        if (interactive)
            QMessageBox::critical(parent, caption, messageText(outcome.failureText()));
        break;
    }
}
