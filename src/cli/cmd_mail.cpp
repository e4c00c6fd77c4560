// klcli mail: sends one message with the EMail settings of KL.INI, through
// the same code as the "Send E-mail" window. --wait gives the seconds
// without progress after which the send is given up (60 when not given).
#include "cli/clistartup.h"

#include "core/shell/settings.h"
#include "core/teams/mailer.h"

#include <QFile>

namespace {

int mailCommand(CliContext &ctx)
{
    // Each pass takes one --to occurrence, and the loop ends when takeOption reports that none is
    // left, so it depends on takeOption consuming each occurrence it returns. The recipient lines
    // keep their command-line order.
    QStringList lines;
    for (bool given = true; given;) {
        const QString line = ctx.takeOption(QStringLiteral("--to"), QString(), &given);
        if (given)
            lines << line;
    }
    // Attachments are collected the same way as recipients, each path resolved with pathFromStart.
    QStringList attachments;
    for (bool given = true; given;) {
        const QString file = ctx.takeOption(QStringLiteral("--attach"), QString(), &given);
        if (given)
            attachments << ctx.pathFromStart(file);
    }
    bool hasSubject = false;
    bool hasBody = false;
    const QString subject = ctx.takeOption(QStringLiteral("--subject"), QString(), &hasSubject);
    const QString bodyFile = ctx.takeOption(QStringLiteral("--body"), QString(), &hasBody);
    bool hasWait = false;
    const QString waitText = ctx.takeOption(QStringLiteral("--wait"), QString(), &hasWait);
    bool waitIsNumber = false;
    // An absent --wait leaves waitText empty and waitIsNumber false, which only matters when
    // hasWait is set.
    const int wait = waitText.toInt(&waitIsNumber);
    // The usage is shown when there is no --to, --subject or --body, when an argument is left
    // over, or when --wait is not a whole number of at least 1 (for example "--wait 0" or "--wait
    // ten").
    if (lines.isEmpty() || !hasSubject || !hasBody || !ctx.args.isEmpty()
        || (hasWait && (!waitIsNumber || wait < 1)))
        return ctx.usage();

    // Startup runs only after the arguments pass. From here on every return goes through finish,
    // so cliShutdown runs even when startup itself failed.
    const auto started = cliStartup(ctx);
    const auto finish = [&](int code) {
        cliShutdown();
        return code;
    };
    if (!started)
        return finish(1);
    QFile body(ctx.pathFromStart(bodyFile));
    if (!body.open(QIODevice::ReadOnly))
        return finish(ctx.fail(QStringLiteral("Cannot read %1: %2").arg(bodyFile, body.errorString())));
    // Every line is checked before anything is sent.
    for (const QString &line : std::as_const(lines))
        if (auto address = MailAddressOf(line); !address)
            return finish(ctx.fail(address.message()));

    const Settings::EMail &setup = settings().email;
    // Builds the recipients from the lines, with the From address of the settings and its
    // copy-to-From choice.
    MailMessage message = AddressedMessage(lines, setup.fromAddress, setup.copyEmailToFrom);
    message.subject = subject;
    message.body = QString::fromUtf8(body.readAll());
    message.attachments = attachments;
    MailServer server = MailServerFromSettings();
    // Without --wait, the stall limit from MailServerFromSettings stays as it is.
    if (hasWait)
        server.stallSeconds = wait;
    auto reply = SendMail(message, server);
    if (!reply)
        return finish(ctx.fail(MailFailureText(reply.message())));
    // On success the reply text is printed and the exit status is 0.
    ctx.out << *reply << Qt::endl;
    return finish(0);
}

} // namespace

KL_CLI_COMMAND("mail",
    "mail --to LINE [--to LINE ...] --subject TEXT --body FILE [--attach FILE ...] [--wait SECONDS]",
    mailCommand);
