// klcli backup and restore: the Backup and Restore windows without their
// windows, by the same core steps.
#include "cli/cli.h"
#include "cli/clistartup.h"

#include "core/exchange/backuparchive.h"
#include "core/shell/appglobals.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/dataset.h"
#include "engine/filereplace.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>

namespace {

// --data and --settings choose the groups; with neither, the choices the
// window last stored (and starts with) apply.
void chooseGroups(CliContext &ctx, bool storedData, bool storedSettings, bool &data, bool &settingsGroup)
{
    data = ctx.takeFlag(QStringLiteral("--data"));
    settingsGroup = ctx.takeFlag(QStringLiteral("--settings"));
    if (!data && !settingsGroup) {
        data = storedData;
        settingsGroup = storedSettings;
    }
}

int backupCommand(CliContext &ctx)
{
    bool destGiven = false;
    const QString dest = ctx.takeOption(QStringLiteral("--dest"), QString(), &destGiven);
    const auto started = cliStartup(ctx);
    if (!started) {
        cliShutdown();
        return 1;
    }
    bool data = false, settingsGroup = false;
    const Settings::Backup &stored = settings().backup;
    chooseGroups(ctx, stored.backupData, stored.backupLocal, data, settingsGroup);
    if (!destGiven || dest.isEmpty() || !ctx.args.isEmpty()) {
        cliShutdown();
        return ctx.usage();
    }
    if (data && started->isEmpty()) {
        cliShutdown();
        return ctx.fail(QStringLiteral("No dataset folder is set: give --dataset DIR"));
    }
    BackupArchive::Contents contents;
    DatasetFileLists(contents.settingsFiles, contents.dataFiles);
    contents.includeData = data;
    contents.includeSettings = settingsGroup;
    auto written = BackupArchive::backupToFolder(ctx.pathFromStart(dest), contents);
    cliShutdown();
    if (!written)
        return ctx.fail(written.message());
    ctx.out << QDir::toNativeSeparators(*written) << "\n";
    return 0;
}

int restoreCommand(CliContext &ctx)
{
    const bool yes = ctx.takeFlag(QStringLiteral("--yes"));
    const auto started = cliStartup(ctx);
    if (!started) {
        cliShutdown();
        return 1;
    }
    bool data = false, settingsGroup = false;
    const Settings::Backup &stored = settings().backup;
    chooseGroups(ctx, stored.restoreData, stored.restoreLocal, data, settingsGroup);
    if (ctx.args.size() != 1) {
        cliShutdown();
        return ctx.usage();
    }
    AppGlobals &g = appGlobals();
    const QString dataset = *started;
    BackupArchive::RestoreOptions options;
    options.archivePath = ctx.pathFromStart(ctx.args.first());
    options.restoreData = data;
    options.dataFolder = dataset;
    options.restoreSettings = settingsGroup;
    options.settingsFolder = g.appDataFolder;

    if (!yes) {
        auto targets = BackupArchive::targets(options);
        if (!targets) {
            cliShutdown();
            return ctx.fail(targets.message());
        }
        QStringList existing;
        for (const QString &path : std::as_const(*targets))
            if (QFileInfo::exists(path))
                existing.append(path);
        if (!existing.isEmpty()) {
            for (const QString &path : std::as_const(existing))
                ctx.out << QDir::toNativeSeparators(path) << "\n";
            cliShutdown();
            return ctx.fail(
                QStringLiteral("The restore would replace the files listed; give --yes to restore"));
        }
    }
    // Crash trials kill a restore at a chosen step of putting its files in
    // place; nothing else reads this variable.
    if (const QByteArray at = qgetenv("KLCLI_RESTORE_KILL_AT"); !at.isEmpty())
        engine::setReplacementStepHook([step = at.toInt()](int n) {
            if (n == step)
                ::raise(SIGKILL);
        });
    // Whatever is left to ask (an older archive over existing files) has
    // been answered by --yes; without it nothing existing is replaced.
    setConfirmHandler([yes](const QString &) { return yes; });
    auto restored = BackupArchive::restore(options);
    setConfirmHandler({});
    if (!restored) {
        cliShutdown();
        return ctx.fail(
            restored.message().isEmpty() ? QStringLiteral("Nothing was restored") : restored.message());
    }
    if (restored->settingsRestored()) {
        // As after the window: the restored settings, but the dataset that
        // was restored into and the archive just used.
        LoadSettings();
        g.currentDataset = dataset;
        settings().backup.restoreName = options.archivePath;
        if (Status s = SaveSettings(); !s.ok()) {
            cliShutdown();
            return ctx.fail(s.message());
        }
    }
    for (const QString &path : restored->dataFiles + restored->settingsFiles)
        ctx.out << QDir::toNativeSeparators(path) << "\n";
    if (!restored->information.isEmpty())
        ctx.err << restored->information << Qt::endl;
    cliShutdown();
    return 0;
}

} // namespace

KL_CLI_COMMAND("backup", "backup [--dataset DIR] --dest DIR [--data] [--settings]", backupCommand);
KL_CLI_COMMAND("restore", "restore [--dataset DIR] ARCHIVE [--data] [--settings] [--yes]", restoreCommand);
