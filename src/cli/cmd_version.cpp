// klcli version-check: the interactive version check, answered on the
// terminal. It stores LastVersionCheck as the program does.
#include "cli/clistartup.h"

#include "core/shell/versioncheck.h"

namespace {

// cliShutdown is called on every path out of the command, including both error returns.
int versionCheckCommand(CliContext &ctx)
{
    if (!cliStartup(ctx)) {
        cliShutdown();
        return 1;
    }
    // The option is taken before the leftover check, so "--url B" and "--url=B" are accepted and
    // any other argument falls to usage() with status 2.
    const QString base = ctx.takeOption(QStringLiteral("--url"));
    if (!ctx.args.isEmpty()) {
        cliShutdown();
        return ctx.usage();
    }
    const VersionCheckOutcome outcome = CheckForNewVersion(true, base);
    int rc = 0;
    switch (outcome.state) {
    case VersionCheckOutcome::State::NewVersion:
        ctx.out << "A new version is available!" << Qt::endl
                << "Your current version is " << outcome.currentVersion << Qt::endl
                << "The latest version available is " << outcome.latestVersion << Qt::endl;
        break;
    case VersionCheckOutcome::State::UpToDate:
    // A skipped check prints the same text as an up-to-date one.
    case VersionCheckOutcome::State::Skipped:
        ctx.out << VersionCheckOutcome::upToDateText() << Qt::endl;
        break;
    case VersionCheckOutcome::State::Failed:
        ctx.err << "Unable to retrieve version information." << Qt::endl << outcome.error << Qt::endl;
        // Only a failed check gives exit status 1; finding a newer version still returns 0.
        rc = 1;
        break;
    }
    cliShutdown();
    return rc;
}

} // namespace

KL_CLI_COMMAND("version-check", "version-check [--url BASE]", versionCheckCommand);
