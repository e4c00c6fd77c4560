// klcli sync: the three data commands of the synchronization window,
// through the same code: connection, user validation against KLUsers with
// the application login, confirmation (answered by --yes), result lines.
#include "cli/clistartup.h"

#include "core/shell/appglobals.h"
#include "sync/syncsession.h"

#include <QFile>

namespace {

// Reads a file that holds one secret. Any number of trailing CR and LF characters are removed, so
// "pw" followed by CR LF gives "pw". Other whitespace is kept.
Result<QString> readSecret(CliContext &ctx, const QString &file)
{
    QFile f(ctx.pathFromStart(file));
    if (!f.open(QIODevice::ReadOnly))
        return Error(Error::Code::File, QStringLiteral("Cannot read %1: %2").arg(file, f.errorString()));
    QString text = QString::fromUtf8(f.readAll());
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

int syncCommand(CliContext &ctx)
{
    bool hasHost = false, hasUser = false, hasPassword = false, hasDatabase = false, hasPort = false;
    const QString host = ctx.takeOption(QStringLiteral("--host"), QString(), &hasHost);
    const QString port = ctx.takeOption(QStringLiteral("--port"), QString(), &hasPort);
    const QString user = ctx.takeOption(QStringLiteral("--user"), QString(), &hasUser);
    const QString passwordFile = ctx.takeOption(QStringLiteral("--password-file"), QString(), &hasPassword);
    const QString database = ctx.takeOption(QStringLiteral("--database"), QString(), &hasDatabase);
    bool hasAppPassword = false;
    // --app-user has no presence flag; when it is absent the name is empty.
    const QString appUser = ctx.takeOption(QStringLiteral("--app-user"));
    const QString appPasswordFile
        = ctx.takeOption(QStringLiteral("--app-password-file"), QString(), &hasAppPassword);
    const bool yes = ctx.takeFlag(QStringLiteral("--yes"));
    bool portOk = true;
    // The port is parsed only when given; a non-numeric --port leads to the usage.
    const int portNumber = hasPort ? port.toInt(&portOk) : 0;
    // Startup runs before the argument checks, so finish, and with it cliShutdown, applies to the
    // usage returns as well.
    const auto started = cliStartup(ctx);
    const auto finish = [&](int code) {
        cliShutdown();
        return code;
    };
    if (!hasHost || !hasUser || !hasPassword || !hasDatabase || !portOk || ctx.args.size() != 1)
        return finish(ctx.usage());
    SyncCommand command;
    const QString name = ctx.args.first();
    if (name == QLatin1String("full-to-remote"))
        command = SyncCommand::FullCopyToRemote;
    else if (name == QLatin1String("full-to-local"))
        command = SyncCommand::FullCopyToLocal;
    else if (name == QLatin1String("synchronize"))
        command = SyncCommand::Synchronize;
    else
        return finish(ctx.usage());
    // The startup result is checked only after the arguments, so a usage error is reported first.
    if (!started)
        return finish(1);

    SyncSettings settings = ReadSyncSettings(appGlobals().settingsPath);
    // With --port the host becomes "host:port"; without it the host is passed as given.
    settings.host = hasPort ? host + QLatin1Char(':') + QString::number(portNumber) : host;
    settings.userName = user;
    settings.database = database;
    // The dataset that startup returned becomes the session's current dataset.
    settings.currentDataset = *started;
    auto password = readSecret(ctx, passwordFile);
    if (!password)
        return finish(ctx.fail(password.message()));
    settings.password = *password;
    QString appPassword;
    if (hasAppPassword) {
        auto secret = readSecret(ctx, appPasswordFile);
        if (!secret)
            return finish(ctx.fail(secret.message()));
        appPassword = *secret;
    }

    SyncSession session(settings, appGlobals().programFolder);
    if (Status s = session.openLocal(); !s.ok())
        return finish(ctx.fail(s.message()));
    if (Status s = session.connect(); !s.ok())
        return finish(ctx.fail(s.message()));
    // The command's rule decides whether the application login is validated, against which right,
    // and whether a confirmation is needed.
    const SyncCommandRule rule = RuleFor(command);
    if (rule.validateUser) {
        auto valid = session.server().validateUser(appUser, appPassword, rule.right);
        // A failed check and a rejected login both produce the same message.
        if (!valid || !*valid)
            return finish(ctx.fail(QStringLiteral("Incorrect Username or Password")));
    }
    // Without --yes, a command that needs confirmation fails with the confirmation text, and
    // nothing is run.
    if (!rule.confirmation.isEmpty() && !yes)
        return finish(ctx.fail(rule.confirmation));
    const Status s = session.run(command, {});
    // The result lines are printed even when the run failed.
    for (const QString &line : session.lastLines())
        ctx.out << line << Qt::endl;
    if (!s.ok())
        return finish(ctx.fail(s.message()));
    // A run that completed but had a table fail still exits with 1.
    return finish(session.tableFailed() ? 1 : 0);
}

} // namespace

KL_CLI_COMMAND("sync",
    "sync [--dataset DIR] --host H [--port P] --user U --password-file F --database D [--app-user U "
    "--app-password-file F] full-to-remote|full-to-local|synchronize [--yes]",
    syncCommand);
