#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class TFolderEdit;
class TMainForm;

// The Backup window: which groups to take and the folder the archive goes
// into. "&Backup" writes the archive; whatever happens it then stores its
// choices in settings().backup and closes (the caller writes the file).
class TBackupForm : public QDialog
{
    Q_OBJECT

public:
    TBackupForm(const QStringList &localFiles, const QStringList &dataFiles, QWidget *parent = nullptr);

    QCheckBox *dataBox() const { return m_data; }
    QCheckBox *settingsBox() const { return m_settings; }
    TFolderEdit *folderEdit() const { return m_folder; }
    QProgressBar *progressBar() const { return m_progress; }
    QPushButton *backupButton() const { return m_backup; }
    QPushButton *helpButton() const { return m_help; }
    // The archive written by the last "&Backup"; empty when none was.
    QString archivePath() const { return m_archivePath; }

private:
    void onBackup();

    QStringList m_localFiles;
    QStringList m_dataFiles;
    QCheckBox *m_data = nullptr;
    QCheckBox *m_settings = nullptr;
    TFolderEdit *m_folder = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_backup = nullptr;
    QPushButton *m_help = nullptr;
    QString m_archivePath;
};

// The Restore window: an archive, and whether its data files go into the
// data folder and its settings files into the application data folder.
// "&Restore" restores (see BackupArchive::restore); whatever happens it then
// stores its choices in settings().backup and closes with OK.
class TRestoreForm : public QDialog
{
    Q_OBJECT

public:
    TRestoreForm(const QString &dataFolder, QWidget *parent = nullptr);
    ~TRestoreForm() override;

    QLineEdit *archiveEdit() const { return m_archive; }
    QToolButton *browseButton() const { return m_browse; }
    QCheckBox *dataBox() const { return m_data; }
    TFolderEdit *dataFolderEdit() const { return m_dataFolder; }
    QCheckBox *settingsBox() const { return m_settings; }
    QLineEdit *settingsFolderEdit() const { return m_settingsFolder; }
    QProgressBar *progressBar() const { return m_progress; }
    QPushButton *restoreButton() const { return m_restore; }
    QPushButton *helpButton() const { return m_help; }
    // True when the last "&Restore" put program settings in place from an
    // archive that lists its files.
    bool settingsRestored() const { return m_settingsRestored; }

    // Enables "Restore Program Settings" only for an existing archive with
    // "backup.ini"; unchecks it when disabled.
    void checkArchive();

private:
    void onBrowse();
    void onRestore();

    QLineEdit *m_archive = nullptr;
    QToolButton *m_browse = nullptr;
    QCheckBox *m_data = nullptr;
    TFolderEdit *m_dataFolder = nullptr;
    QCheckBox *m_settings = nullptr;
    QLineEdit *m_settingsFolder = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_restore = nullptr;
    QPushButton *m_help = nullptr;
    bool m_settingsRestored = false;
};

// The main window's "&Backup..." and "&Restore..." commands.
void runBackupCommand(TMainForm *mainForm);
void runRestoreCommand(TMainForm *mainForm);
// Connects both commands of the main window.
void installBackupCommands(TMainForm *mainForm);
