#pragma once

#include "sync/syncsession.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// "Validate User": the user name and password checked against the server's
// KLUsers for one right. Accepted only for a valid user.
class TValidateUserForm : public QDialog
{
    Q_OBJECT
public:
    TValidateUserForm(
        SyncServer &server, SyncRight right, const QString &lastUser, QWidget *parent = nullptr);

    QString userName() const;
    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }
    QPushButton *okButton() const { return m_ok; }

private:
    void tryAccept();

    SyncServer &m_server;
    SyncRight m_right;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_ok = nullptr;
};

// "Synchronization Results": the result lines, read only.
class TSyncStatusForm : public QDialog
{
    Q_OBJECT
public:
    TSyncStatusForm(const QStringList &lines, QWidget *parent = nullptr);
    QPlainTextEdit *text() const { return m_text; }

private:
    QPlainTextEdit *m_text = nullptr;
};

// "Online Synchronization": the server and station settings and the three
// data commands. The settings file is read when the window is made and
// written when it closes.
class TMySQLSetupForm : public QDialog
{
    Q_OBJECT
public:
    TMySQLSetupForm(const QString &iniPath, const QString &programFolder, QWidget *parent = nullptr);
    ~TMySQLSetupForm() override;

    // The window's controls, for tests.
    QLineEdit *hostEdit() const { return m_host; }
    QLineEdit *userNameEdit() const { return m_userName; }
    QLineEdit *passwordEdit() const { return m_password; }
    QLineEdit *databaseEdit() const { return m_database; }
    QLineEdit *stationEdit() const { return m_station; }
    QCheckBox *journalCheck() const { return m_journal; }
    QPushButton *testButton() const { return m_test; }
    QPushButton *copyToRemoteButton() const { return m_toRemote; }
    QPushButton *synchronizeButton() const { return m_sync; }
    QPushButton *copyToLocalButton() const { return m_toLocal; }
    QPushButton *closeButton() const { return m_close; }
    QProgressBar *progressBar() const { return m_bar; }
    QLabel *progressLabel() const { return m_progress; }
    TSyncStatusForm *resultsWindow() const { return m_results; }

    // The closing checks on Station ID; true when the window may close.
    bool canClose();

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void loadSettings();
    void saveSettings();
    void takeSettingsFromWindow();
    bool connectServer();
    void testConnection();
    void runCommand(SyncCommand command);
    void showResults(const QStringList &lines);

    QString m_iniPath;
    std::unique_ptr<SyncSession> m_session;
    QLineEdit *m_host = nullptr;
    QLineEdit *m_userName = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_database = nullptr;
    QLineEdit *m_station = nullptr;
    QCheckBox *m_journal = nullptr;
    QPushButton *m_test = nullptr;
    QPushButton *m_toRemote = nullptr;
    QPushButton *m_sync = nullptr;
    QPushButton *m_toLocal = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_help = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_progress = nullptr;
    TSyncStatusForm *m_results = nullptr;
    bool m_saved = false;
};
