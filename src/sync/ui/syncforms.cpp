/*
 * Builds the three synchronization dialogs. TMySQLSetupForm owns a SyncSession made from the
 * settings file, fills its fields from the session's settings and opens the local dataset. On each
 * command it copies the fields back, connects, asks TValidateUserForm for a user with the needed
 * right when RuleFor says so, asks for confirmation, runs the command with callbacks that update
 * the label and bar and pump events, then shows the lines in a TSyncStatusForm. Closing by any
 * route passes the station and journal checks once, then writes the settings and disconnects.
 */
#include "sync/ui/syncforms.h"

#include "core/shell/log.h"
#include "ui/framework/waitcursor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// --- Validate User -------------------------------------------------------------

TValidateUserForm::TValidateUserForm(
    SyncServer &server, SyncRight right, const QString &lastUser, QWidget *parent)
    : QDialog(parent)
    , m_server(server)
    , m_right(right)
{
    setWindowTitle(u"Validate User"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"This operation can only be  perfomed by valid users.."_s, this));
    auto *form = new QFormLayout;
    m_user = new QLineEdit(lastUser, this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(u"Username"_s, m_user);
    form->addRow(u"Password"_s, m_password);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    buttons->addButton(u"Cancel"_s, QDialogButtonBox::RejectRole);
    connect(m_ok, &QPushButton::clicked, this, &TValidateUserForm::tryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // With a remembered user name, only the password remains to be typed.
    if (!lastUser.isEmpty())
        m_password->setFocus();
}

QString TValidateUserForm::userName() const { return m_user->text(); }

void TValidateUserForm::tryAccept()
{
    // A query error is logged and then handled like wrong credentials, so the user sees the same
    // message and may retry; only a successful query finding exactly one row accepts.
    auto valid = m_server.validateUser(m_user->text(), m_password->text(), m_right);
    if (!valid)
        LogError(u"Validating the user"_s, valid.message());
    if (valid && *valid) {
        accept();
        return;
    }
    QMessageBox::critical(this, windowTitle(), u"Incorrect Username or Password"_s);
    // The user name is kept for the next try; only the password is cleared.
    m_password->clear();
    m_password->setFocus();
}

// --- Synchronization Results ---------------------------------------------------

TSyncStatusForm::TSyncStatusForm(const QStringList &lines, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(u"Synchronization Results"_s);
    auto *layout = new QVBoxLayout(this);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // No wrapping and a fixed scroll bar keep each result line on one row.
    m_text->setPlainText(lines.join(u'\n'));
    layout->addWidget(m_text);
    auto *close = new QPushButton(u"Close"_s, this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    resize(480, 420);
}

// --- Online Synchronization ----------------------------------------------------

TMySQLSetupForm::TMySQLSetupForm(const QString &iniPath, const QString &programFolder, QWidget *parent)
    : QDialog(parent)
    , m_iniPath(iniPath)
    , m_session(std::make_unique<SyncSession>(ReadSyncSettings(iniPath), programFolder))
{
    setWindowTitle(u"Online Synchronization"_s);
    auto *layout = new QVBoxLayout(this);

    auto *serverBox = new QGroupBox(u"MySQL Server"_s, this);
    auto *serverForm = new QFormLayout(serverBox);
    m_host = new QLineEdit(serverBox);
    m_userName = new QLineEdit(serverBox);
    m_password = new QLineEdit(serverBox);
    m_password->setEchoMode(QLineEdit::Password);
    m_database = new QLineEdit(serverBox);
    m_host->setObjectName(u"Host"_s);
    m_userName->setObjectName(u"UserName"_s);
    m_password->setObjectName(u"Password"_s);
    m_database->setObjectName(u"Database"_s);
    serverForm->addRow(u"Host"_s, m_host);
    serverForm->addRow(u"User Name"_s, m_userName);
    serverForm->addRow(u"Password"_s, m_password);
    serverForm->addRow(u"Database"_s, m_database);
    m_test = new QPushButton(u"Test Connection"_s, serverBox);
    serverForm->addRow(QString(), m_test);
    layout->addWidget(serverBox);

    auto *syncBox = new QGroupBox(u"Synchronize with Online Data"_s, this);
    auto *syncLayout = new QVBoxLayout(syncBox);
    auto *buttonRow = new QHBoxLayout;
    m_toRemote = new QPushButton(u"Full Copy Local To Remote"_s, syncBox);
    m_toRemote->setToolTip(u"Full Copy from desktop to server"_s);
    m_sync = new QPushButton(u"Synchronize"_s, syncBox);
    m_sync->setToolTip(u"Synchronize desktop with server"_s);
    m_toLocal = new QPushButton(u"Full Copy Remote to Local"_s, syncBox);
    buttonRow->addWidget(m_toRemote);
    buttonRow->addWidget(m_sync);
    buttonRow->addWidget(m_toLocal);
    syncLayout->addLayout(buttonRow);
    m_bar = new QProgressBar(syncBox);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    syncLayout->addWidget(m_bar);
    m_progress = new QLabel(syncBox);
    m_progress->setAlignment(Qt::AlignCenter);
    syncLayout->addWidget(m_progress);
    layout->addWidget(syncBox);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(u"Station ID"_s, this));
    m_station = new QLineEdit(this);
    // Only digits can be typed, so StationIdFromText sees a number or empty text, and empty text
    // gives 0.
    m_station->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), m_station));
    m_station->setMaximumWidth(80);
    bottom->addWidget(m_station);
    m_journal = new QCheckBox(u"Journal Changes"_s, this);
    bottom->addWidget(m_journal);
    bottom->addStretch();
    m_close = new QPushButton(u"Close"_s, this);
    m_help = new QPushButton(u"Help"_s, this); // no command attached
    bottom->addWidget(m_close);
    bottom->addWidget(m_help);
    layout->addLayout(bottom);

    connect(m_test, &QPushButton::clicked, this, &TMySQLSetupForm::testConnection);
    // All three buttons take the same path with their own command; the connections end with this
    // window, so the captured this stays valid.
    connect(m_toRemote, &QPushButton::clicked, this, [this] { runCommand(SyncCommand::FullCopyToRemote); });
    connect(m_sync, &QPushButton::clicked, this, [this] { runCommand(SyncCommand::Synchronize); });
    connect(m_toLocal, &QPushButton::clicked, this, [this] { runCommand(SyncCommand::FullCopyToLocal); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);

    // Called after the widgets exist, since it fills them and may show an error box over this
    // window.
    loadSettings();
}

TMySQLSetupForm::~TMySQLSetupForm() = default;

void TMySQLSetupForm::loadSettings()
{
    const SyncSettings &s = m_session->settings();
    m_host->setText(s.host);
    m_userName->setText(s.userName);
    m_password->setText(s.password);
    m_database->setText(s.database);
    m_station->setText(QString::number(s.stationId));
    m_journal->setChecked(s.journalChanges);
    // The window stays open on failure; when the dataset did not open, each command later refuses
    // with "No dataset is open".
    if (Status st = m_session->openLocal(); !st.ok())
        QMessageBox::critical(this, windowTitle(), st.message());
}

void TMySQLSetupForm::takeSettingsFromWindow()
{
    // These are the session's own settings, which connect and hostKey read, so each command uses
    // what the fields show at that moment.
    SyncSettings &s = m_session->settings();
    s.host = m_host->text();
    s.userName = m_userName->text();
    s.password = m_password->text();
    s.database = m_database->text();
    // lastUser, trustedCertificates and currentDataset are not in the window and keep their
    // values.
    s.stationId = StationIdFromText(m_station->text());
    s.journalChanges = m_journal->isChecked();
}

void TMySQLSetupForm::saveSettings()
{
    takeSettingsFromWindow();
    // A write failure is only logged, so the settings file never keeps the window open.
    if (Status st = WriteSyncSettings(m_iniPath, m_session->settings()); !st.ok())
        LogError(u"Writing INI file"_s, st.message());
    m_session->server().disconnect();
}

bool TMySQLSetupForm::canClose()
{
    // Example: 0 closes after a reminder; 1 or 2 keep the window open; 5 closes only with Journal
    // Changes checked.
    const int station = StationIdFromText(m_station->text());
    if (station == 0) {
        QMessageBox::information(this, windowTitle(),
            u"You have assigned the default value of 0 to Station ID.\nPlease note that each desktop copy of "
            u"Cantora that is accessing the remote \ndatabase must have a unique Station ID (either 0 or a "
            u"value greater than 2)."_s);
        // For 0 the journal check below is skipped, so station 0 closes even with Journal Changes
        // unchecked.
        return true;
    }
    if (station == 1 || station == 2) {
        QMessageBox::critical(this, windowTitle(),
            station == 1 ? u"A station ID of 1 is reserved for the remote MySQL server."_s
                         : u"A station ID of 2 is reserved."_s);
        m_station->setFocus();
        return false;
    }
    if (!m_journal->isChecked()) {
        QMessageBox::critical(this, windowTitle(),
            u"Journal Changes must be checked for database synchronization to work correctly."_s);
        m_journal->setFocus();
        return false;
    }
    return true;
}

void TMySQLSetupForm::done(int result)
{
    // m_saved makes the checks and the write happen once, whether the Close button, Escape or the
    // title bar led here.
    if (!m_saved) {
        if (!canClose())
            return;
        saveSettings();
        m_saved = true;
    }
    QDialog::done(result);
}

void TMySQLSetupForm::closeEvent(QCloseEvent *event)
{
    // Closing by the title bar goes through the same checks.
    if (!m_saved) {
        // The event itself is dropped; done(Rejected) runs the checks and, when they pass, closes
        // the dialog, after which a close event is handled normally.
        event->ignore();
        done(QDialog::Rejected);
        return;
    }
    QDialog::closeEvent(event);
}

bool TMySQLSetupForm::connectServer()
{
    takeSettingsFromWindow();
    Status st;
    {
        // Scoped to the connect call so the wait cursor is gone before any message box appears.
        WaitCursor wait;
        st = m_session->connect();
    }
    if (!st.ok()) {
        QMessageBox::critical(this, windowTitle(), st.message());
        return false;
    }
    return true;
}

void TMySQLSetupForm::testConnection()
{
    if (!connectServer())
        return;
    QMessageBox::information(this, windowTitle(), u"Successfully connected to MySQL database"_s);
    // The test leaves no connection open; each command connects again.
    m_session->server().disconnect();
}

void TMySQLSetupForm::runCommand(SyncCommand command)
{
    if (!connectServer())
        return;
    const SyncCommandRule rule = RuleFor(command);
    if (rule.validateUser) {
        TValidateUserForm validate(m_session->server(), rule.right, m_session->settings().lastUser, this);
        if (validate.exec() != QDialog::Accepted)
            return;
        // Becomes the default user of the next validation, and is written to the settings file
        // when the window closes.
        m_session->settings().lastUser = validate.userName();
    }
    if (!rule.confirmation.isEmpty()
        && QMessageBox::question(this, windowTitle(), rule.confirmation, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
        return;
    SyncCallbacks callbacks;
    // Processing events after setting the text repaints the label during the long run; the bar is
    // repainted at the next pump.
    callbacks.progressLine = [this](const QString &line) {
        m_progress->setText(line);
        QCoreApplication::processEvents();
    };
    callbacks.progressBar = [this](int percent) { m_bar->setValue(percent); };
    callbacks.pump = [] { QCoreApplication::processEvents(); };
    Status st;
    // Disabled while events are pumped, so a click cannot start a second command during the run.
    setEnabled(false);
    {
        WaitCursor wait;
        st = m_session->run(command, callbacks);
    }
    setEnabled(true);
    if (!st.ok()) {
        QMessageBox::critical(this, windowTitle(), st.message());
        // After a failed Synchronize the lines it got so far are still shown; a failed full copy
        // shows only the error.
        if (command == SyncCommand::Synchronize)
            showResults(m_session->lastLines());
        return;
    }
    showResults(m_session->lastLines());
}

void TMySQLSetupForm::showResults(const QStringList &lines)
{
    // Each run replaces the previous results window; the first time m_results is null and delete
    // does nothing. With WA_DeleteOnClose off, m_results stays valid after the user closes the
    // window, for this delete and for resultsWindow().
    delete m_results;
    m_results = new TSyncStatusForm(lines, this);
    m_results->setAttribute(Qt::WA_DeleteOnClose, false);
    m_results->show();
}
