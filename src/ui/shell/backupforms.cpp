/*
 * Builds the Backup and Restore dialogs and the two main-window commands that run them. Each
 * dialog takes its starting choices from settings().backup and hands the work to BackupArchive
 * with a progress callback that moves its hidden progress bar. Its button then writes the choices
 * back to settings().backup and closes the dialog. runBackupCommand closes the manager windows,
 * passes the dataset's file lists to TBackupForm, then saves settings. runRestoreCommand closes
 * the dataset and frees the saved-filters module before TRestoreForm runs. Afterwards it reloads
 * settings if settings files were restored, recreates the filters module, saves settings and
 * reopens the dataset.
 */
#include "ui/shell/backupforms.h"

#include "core/exchange/backuparchive.h"
#include "core/shell/appglobals.h"
#include "core/shell/helpers.h"
#include "core/shell/log.h"
#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/storage/dataset.h"
#include "core/storage/datasetmodules.h"
#include "ui/exchange/exchangefiles.h"
#include "ui/shell/folderedit.h"
#include "ui/shell/helpwindow.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellservices.h"
#include "ui/framework/waitcursor.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Creates a hidden bar ranging from 0 to 100, the scale of the percent values the progress
// callback receives.
QProgressBar *newProgressBar(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    // Keeps its place in the layout while hidden, so the window does not
    // change size when it appears.
    QSizePolicy policy = bar->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(policy);
    bar->hide();
    return bar;
}

// Moves the bar without running the event loop: a click meanwhile must not
// start a second run.
BackupArchive::Progress followWith(QProgressBar *bar)
{
    // The callback keeps only the bar pointer, so it must not outlive the dialog that owns the
    // bar; both callers use it only inside the BackupArchive call whose result they read straight
    // afterwards.
    return [bar](int percent) {
        bar->setValue(percent);
        bar->repaint();
    };
}

} // namespace

// --- Backup ------------------------------------------------------------------

TBackupForm::TBackupForm(const QStringList &localFiles, const QStringList &dataFiles, QWidget *parent)
    : QDialog(parent)
    , m_localFiles(localFiles)
    , m_dataFiles(dataFiles)
{
    setWindowTitle(QStringLiteral("Backup"));
    setObjectName(QStringLiteral("TBackupForm"));
    // The starting choices are the ones onBackup stored on the last run.
    const Settings::Backup &stored = settings().backup;

    m_data = new QCheckBox(QStringLiteral("Backup Data Files"), this);
    m_data->setChecked(stored.backupData);
    m_settings = new QCheckBox(QStringLiteral("Backup Program Settings"), this);
    m_settings->setChecked(stored.backupLocal);
    m_folder = new TFolderEdit(QStringLiteral("Location where backup file will be created"), this);
    m_folder->setFolder(stored.backupDest);
    // The folder picker opens at the default data folder, with its trailing delimiter stripped,
    // when the field is empty or names no existing folder.
    m_folder->setFallbackFolder(WithoutTrailingDelimiter(appGlobals().defaultDataFolder));
    auto *folderLabel = new QLabel(QStringLiteral("Location where backup file will be created "), this);
    // With the buddy set, the label's mnemonic focus goes to the text box inside the folder field.
    folderLabel->setBuddy(m_folder->lineEdit());
    m_progress = newProgressBar(this);

    auto *buttons = new QDialogButtonBox(this);
    // Only the Backup button's clicked signal is connected; the box's accepted signal is not, so
    // AcceptRole alone does not close the dialog.
    m_backup = buttons->addButton(QStringLiteral("&Backup"), QDialogButtonBox::AcceptRole);
    m_backup->setDefault(true);
    m_backup->setObjectName(QStringLiteral("backup"));
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    m_help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    m_help->setObjectName(QStringLiteral("help"));
    // Help stays visible but disabled when no help is available.
    m_help->setEnabled(shellHelpAvailable());
    connect(m_backup, &QPushButton::clicked, this, &TBackupForm::onBackup);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_help, &QPushButton::clicked, this, [this] { showShellHelp(HelpTopic::BackupRestore, this); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_data);
    layout->addWidget(m_settings);
    layout->addSpacing(6);
    layout->addWidget(folderLabel);
    layout->addWidget(m_folder);
    layout->addWidget(m_progress);
    layout->addWidget(buttons);
    // SetFixedSize pins the window to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Room for a full path: the window's own size is fixed.
    m_folder->lineEdit()->setMinimumWidth(380);
}

void TBackupForm::onBackup()
{
    // Trimmed, so a field that holds only spaces counts as empty.
    const QString folder = m_folder->folder().trimmed();
    if (folder.isEmpty()) {
        showError(QStringLiteral("You must specify a backup destination"));
        // Nothing is stored and the dialog stays open, so the user can type a folder and try
        // again.
        return;
    }
    {
        // WaitCursor lives only for this block, so the normal cursor is back before the settings
        // are updated and the dialog closes.
        WaitCursor wait;
        // The button is greyed while the archive is written and enabled again afterwards, whether
        // or not the write succeeded.
        m_backup->setEnabled(false);
        m_progress->setValue(0);
        m_progress->show();
        // Both groups' file lists go in together with their switches; backupToFolder decides how a
        // group whose switch is off is treated.
        BackupArchive::Contents contents;
        contents.includeData = m_data->isChecked();
        contents.dataFiles = m_dataFiles;
        contents.includeSettings = m_settings->isChecked();
        contents.settingsFiles = m_localFiles;
        // On success, written holds the path of the archive created in folder, and archivePath()
        // reports it.
        auto written = BackupArchive::backupToFolder(folder, contents, followWith(m_progress));
        // A failed run leaves m_archivePath as it was and only shows the error; the dialog still
        // closes below.
        if (written.ok())
            m_archivePath = *written;
        else
            showError(written.message());
        m_backup->setEnabled(true);
    }
    // This runs after success and failure alike. The folder and both switches are kept only in
    // memory here, and runBackupCommand writes them out with SaveSettings.
    Settings::Backup &stored = settings().backup;
    stored.backupDest = folder;
    stored.backupData = m_data->isChecked();
    stored.backupLocal = m_settings->isChecked();
    // Closes with Accepted even after a failed backup.
    accept();
}

// --- Restore -------------------------------------------------------------

TRestoreForm::TRestoreForm(const QString &dataFolder, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Restore"));
    setObjectName(QStringLiteral("TRestoreForm"));
    // As in the Backup window, the last run's choices are the starting values.
    const Settings::Backup &stored = settings().backup;

    auto *archiveLabel = new QLabel(QStringLiteral("Name of backup file to restore"), this);
    // Starts with the archive name from the last restore.
    m_archive = new QLineEdit(stored.restoreName, this);
    archiveLabel->setBuddy(m_archive);
    m_browse = new QToolButton(this);
    m_browse->setText(QStringLiteral("..."));
    m_browse->setObjectName(QStringLiteral("browse"));
    auto *archiveRow = new QHBoxLayout;
    archiveRow->setContentsMargins(0, 0, 0, 0);
    archiveRow->addWidget(m_archive, 1);
    archiveRow->addWidget(m_browse);
    connect(m_browse, &QToolButton::clicked, this, &TRestoreForm::onBrowse);
    // A name typed by hand is checked as one chosen with "...".
    connect(m_archive, &QLineEdit::editingFinished, this, &TRestoreForm::checkArchive);

    auto *dataGroup = new QGroupBox(QStringLiteral("Data Files"), this);
    m_data = new QCheckBox(QStringLiteral("Restore Data Files"), dataGroup);
    m_data->setChecked(stored.restoreData);
    m_dataFolder = new TFolderEdit(QStringLiteral("To Location"), dataGroup);
    // Starts at the folder the caller passes, which runRestoreCommand takes from the current
    // dataset.
    m_dataFolder->setFolder(dataFolder);
    auto *dataLayout = new QVBoxLayout(dataGroup);
    dataLayout->addWidget(m_data);
    dataLayout->addWidget(new QLabel(QStringLiteral("To Location"), dataGroup));
    dataLayout->addWidget(m_dataFolder);

    auto *settingsGroup = new QGroupBox(QStringLiteral("Program Settings"), this);
    m_settings = new QCheckBox(QStringLiteral("Restore Program Settings"), settingsGroup);
    m_settings->setChecked(stored.restoreLocal);
    // Shows where settings files go, but it is disabled: onRestore uses appGlobals().appDataFolder
    // and never reads this box.
    m_settingsFolder = new QLineEdit(WithoutTrailingDelimiter(appGlobals().appDataFolder), settingsGroup);
    m_settingsFolder->setEnabled(false);
    auto *settingsLayout = new QVBoxLayout(settingsGroup);
    settingsLayout->addWidget(m_settings);
    settingsLayout->addWidget(new QLabel(QStringLiteral("To Location"), settingsGroup));
    settingsLayout->addWidget(m_settingsFolder);

    m_progress = newProgressBar(this);

    auto *buttons = new QDialogButtonBox(this);
    m_restore = buttons->addButton(QStringLiteral("&Restore"), QDialogButtonBox::AcceptRole);
    m_restore->setDefault(true);
    m_restore->setObjectName(QStringLiteral("restore"));
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    m_help->setObjectName(QStringLiteral("help"));
    m_help->setEnabled(shellHelpAvailable());
    connect(m_restore, &QPushButton::clicked, this, &TRestoreForm::onRestore);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_help, &QPushButton::clicked, this, [this] { showShellHelp(HelpTopic::BackupRestore, this); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(archiveLabel);
    layout->addLayout(archiveRow);
    layout->addWidget(dataGroup);
    layout->addWidget(settingsGroup);
    layout->addWidget(m_progress);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_archive->setMinimumWidth(420);

    // Run once so the settings box already matches the archive named on opening; for example, it
    // is disabled and unchecked when hasIndex is false for the stored name.
    checkArchive();
}

TRestoreForm::~TRestoreForm()
{
    // Hiding the window moves the focus, which ends the box's editing: no
    // check may run on a window that is going away.
    m_archive->disconnect(this);
}

// Called on editingFinished, after browsing, at the end of construction and before each restore.
void TRestoreForm::checkArchive()
{
    // Trimmed the same way onRestore trims the name, so both test the same path.
    const bool hasIndex = BackupArchive::hasIndex(m_archive->text().trimmed());
    // When hasIndex is true the box is only enabled, not checked, so whatever the user last chose
    // stays as it was.
    m_settings->setEnabled(hasIndex);
    if (!hasIndex)
        m_settings->setChecked(false);
}

void TRestoreForm::onBrowse()
{
    const QString current = m_archive->text().trimmed();
    // An empty box starts the file dialog at the default data folder; otherwise it starts at the
    // typed name.
    const QString start
        = current.isEmpty() ? WithoutTrailingDelimiter(appGlobals().defaultDataFolder) : current;
    // An open dialog takes existing files only.
    ExchangeFileRequest request;
    request.mode = ExchangeFileRequest::Mode::Open;
    request.title = QStringLiteral("Name of backup file to restore");
    request.fileName = start;
    request.filter = QStringLiteral("ZIP Files (*.zip)");
    const QString chosen = chooseExchangeFile(this, request);
    // An empty result, as from a cancel, leaves both the name box and the settings box unchanged.
    if (chosen.isEmpty())
        return;
    m_archive->setText(chosen);
    // setText does not emit editingFinished, so the check has to be called here.
    checkArchive();
}

void TRestoreForm::onRestore()
{
    const QString archive = m_archive->text().trimmed();
    // This check and the one below return without storing anything and keep the dialog open.
    if (archive.isEmpty()) {
        showError(QStringLiteral("You must specify a backup file name"));
        return;
    }
    // isFile is false for a folder as well as for a missing path.
    if (!QFileInfo(archive).isFile()) {
        showError(QStringLiteral("The backup file specified does not exist"));
        return;
    }
    // Run again because the text may have changed since the last editingFinished, so the settings
    // switch read below matches this archive.
    checkArchive();
    // Cleared first so that a failed run reports false through settingsRestored().
    m_settingsRestored = false;
    {
        WaitCursor wait;
        m_restore->setEnabled(false);
        m_progress->setValue(0);
        m_progress->show();
        BackupArchive::RestoreOptions options;
        options.archivePath = archive;
        options.restoreData = m_data->isChecked();
        // The data folder is passed on as typed; this code does not check it.
        options.dataFolder = m_dataFolder->folder().trimmed();
        options.restoreSettings = m_settings->isChecked();
        // Settings files always go to the application data folder, whatever the disabled box
        // shows.
        options.settingsFolder = appGlobals().appDataFolder;
        auto restored = BackupArchive::restore(options, followWith(m_progress));
        if (restored.ok()) {
            // This flag decides whether runRestoreCommand reloads the settings.
            m_settingsRestored = restored->settingsRestored();
            if (!restored->information.isEmpty())
                showInformation(restored->information);
        } else if (!restored.message().isEmpty()) {
            // An empty message is the No to the overwrite question.
            showError(restored.message());
        }
        m_restore->setEnabled(true);
    }
    // The choices are stored after success and failure alike. Once the checks above pass, the
    // dialog always closes Accepted.
    Settings::Backup &stored = settings().backup;
    stored.restoreName = archive;
    stored.restoreData = m_data->isChecked();
    stored.restoreLocal = m_settings->isChecked();
    accept();
}

// --- The main window's commands ----------------------------------------------

void runBackupCommand(TMainForm *mainForm)
{
    // Without an open dataset the command does nothing and shows nothing.
    if (!datasetState().open)
        return;
    // Manager windows are closed before the dataset's file lists are taken for the archive.
    mainForm->CloseManagers();
    QStringList localFiles, dataFiles;
    DatasetFileLists(localFiles, dataFiles);
    {
        // The form lives in its own block so it is destroyed before the settings are written.
        TBackupForm form(localFiles, dataFiles, mainForm);
        execDialog(&form);
    }
    // Writes the choices onBackup put in settings().backup; a failure is logged, not shown.
    if (Status s = SaveSettings(); !s.ok())
        LogError(QStringLiteral("Writing INI file"), s.message());
}

void runRestoreCommand(TMainForm *mainForm)
{
    if (!datasetState().open)
        return;
    AppGlobals &g = appGlobals();
    // The folder is saved before closing because the dialog and the code after it still need it.
    const QString folder = g.currentDataset;
    CloseDataset();
    // Set again after CloseDataset, so g.currentDataset names the same folder whatever
    // CloseDataset left there.
    g.currentDataset = folder;
    // The saved filters' table may be replaced: nothing may hold it open.
    FreeFiltersModule();
    bool ok = false;
    bool settingsRestored = false;
    {
        TRestoreForm form(folder, mainForm);
        // Cancel or Escape gives a result other than Accepted, and then nothing is reloaded.
        ok = execDialog(&form) == QDialog::Accepted;
        // Read while the form still exists, before it goes out of scope.
        settingsRestored = form.settingsRestored();
    }
    // Settings are reloaded only when the dialog was accepted and the restore put settings files
    // in place.
    if (ok && settingsRestored) {
        // LoadSettings replaces the in-memory settings, so the archive name just used and the
        // dataset folder are saved first and written back after the reload.
        const QString restoreName = settings().backup.restoreName;
        LoadSettings();
        g.currentDataset = folder;
        settings().backup.restoreName = restoreName;
    }
    // The filters module is recreated whether or not anything was restored, because it was freed
    // before the dialog.
    if (Status s = CreateFiltersModule(); !s.ok())
        LogError(QStringLiteral("Opening the saved filters"), s.message());
    // Saving also writes the archive name and switches that onRestore stored.
    if (Status s = SaveSettings(); !s.ok())
        LogError(QStringLiteral("Writing INI file"), s.message());
    (void)OpenDataset();
}

void installBackupCommands(TMainForm *mainForm)
{
    // Each handler keeps only the main window pointer, so the window must outlive the handlers it
    // holds.
    mainForm->setCommandHandler(Command::Backup, [mainForm] { runBackupCommand(mainForm); });
    mainForm->setCommandHandler(Command::Restore, [mainForm] { runRestoreCommand(mainForm); });
}
