/*
 * Holds the shell's hooks and the dialog runner in function-local statics, created on first use
 * and shared by every caller, so start-up can fill them before any window needs them. Help and
 * dialogs go through these hooks, and web addresses come from the Web section of defaults.ini and
 * must parse strictly before the browser gets them.
 */
#include "ui/shell/shellservices.h"

#include "core/shell/appglobals.h"
#include "core/shell/inifile.h"

#include <QDesktopServices>
#include <QDialog>
#include <QUrl>

namespace {
DialogRunner &dialogRunner()
{
    static DialogRunner runner;
    return runner;
}
} // namespace

ShellServices &shellServices()
{
    static ShellServices services;
    return services;
}

void showShellHelp(int topic, QWidget *parent)
{
    if (shellServices().showHelpTopic)
        shellServices().showHelpTopic(topic, parent);
}

bool shellHelpAvailable() { return static_cast<bool>(shellServices().showHelpTopic); }

void setDialogRunner(DialogRunner runner) { dialogRunner() = std::move(runner); }

int execDialog(QDialog *dialog)
{
    if (dialogRunner())
        return dialogRunner()(dialog);
    return dialog->exec();
}

QString webAddress(const QString &key)
{
    IniFile ini;
    if (!ini.load(appGlobals().programFolder + QStringLiteral("defaults.ini")).ok())
        return QString();
    return ini.readString(QStringLiteral("Web"), key).trimmed();
}

bool openWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}
