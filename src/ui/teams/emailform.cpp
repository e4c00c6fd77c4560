/*
 * Implements the "Send E-mail" window and its two helper dialogs. TEmailForm keeps recipient lines
 * and attachment paths, and shows the recipients joined by semicolons in a read-only box. send
 * splits that box again, checks each address, builds the message from the e-mail settings and
 * sends it, while SendProgress reports progress and can cancel. TEditRecipientsForm hands back a
 * whole edited list that replaces the form's recipients on OK. TAttachFilesForm changes the form's
 * attachments directly as files are added or removed. InstallEmailWindow registers TKLEmailForm as
 * the window opened by the team mailer and by the report e-mail hook.
 */
#include "ui/teams/emailform.h"

#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "core/teams/mailer.h"
#include "ui/reports/outputoptions.h"
#include "ui/shell/helpwindow.h"
#include "ui/shell/shellservices.h"
#include "ui/spell/spellcheck.h"
#include "ui/teams/teammail.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QPushButton *hintedButton(const QString &caption, const QString &hint, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setToolTip(hint);
    // Not auto-default, so Enter in the subject line does not press "Spelling" or "Attach" just
    // because one had focus.
    button->setAutoDefault(false);
    return button;
}

// Shows how far a send is once it has taken more than a second; its
// "Cancel" stops the send.
class SendProgress
{
public:
    // The clock starts with the object, so the one-second delay counts from the start of the send.
    explicit SendProgress(QWidget *parent)
        : m_parent(parent)
    {
        m_clock.start();
    }
    Q_DISABLE_COPY(SendProgress)

    MailProgress callback()
    {
        // The callback captures this, so the SendProgress object must live until SendMail returns;
        // send keeps both in one block.
        return [this](qint64 sent, qint64 total) { return step(sent, total); };
    }

private:
    // Returning true lets the send go on. Sends that finish within the first second never create
    // the dialog.
    bool step(qint64 sent, qint64 total)
    {
        if (!m_dialog) {
            if (!m_clock.hasExpired(1000))
                return true;
            m_dialog = std::make_unique<QProgressDialog>(m_parent);
            m_dialog->setObjectName(u"sendProgress"_s);
            m_dialog->setWindowTitle(u"Send E-mail"_s);
            m_dialog->setWindowModality(Qt::WindowModal);
            // Auto-close and auto-reset are off so the dialog stays up at 100%, while the server
            // has not yet confirmed the message.
            m_dialog->setAutoClose(false);
            m_dialog->setAutoReset(false);
            m_dialog->setMinimumDuration(0);
            // The range is per mille, so large byte counts fit in int. For example, 250 000 of 1
            // 000 000 bytes sent gives 250. A total of 0 shows 0 rather than dividing by zero.
            m_dialog->setRange(0, 1000);
            m_dialog->show();
        }
        m_dialog->setLabelText(sent < total
                ? u"Sending the e-mail message: %1 of %2"_s.arg(MailSizeText(sent), MailSizeText(total))
                : u"The message has been sent. Waiting for the server to confirm it..."_s);
        m_dialog->setValue(int(total > 0 ? sent * 1000 / total : 0));
        // Events are processed so the dialog repaints and a click on its Cancel is seen during a
        // send that blocks this thread.
        QCoreApplication::processEvents();
        // A cancelled dialog makes the callback return false for the rest of the send.
        return !m_dialog->wasCanceled();
    }

    QWidget *m_parent;
    QElapsedTimer m_clock;
    std::unique_ptr<QProgressDialog> m_dialog;
};

} // namespace

// --- Send E-mail ----------------------------------------------------------

TEmailForm::TEmailForm(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(u"Send E-mail"_s);
    setObjectName(u"EmailForm"_s);

    m_recipientsBox = new QLineEdit(this);
    m_recipientsBox->setObjectName(u"edRecipients"_s);
    m_recipientsBox->setReadOnly(true);
    m_editRecipients = new QToolButton(this);
    m_editRecipients->setObjectName(u"btnEditRecipients"_s);
    m_editRecipients->setText(u"..."_s);
    m_editRecipients->setToolTip(u"Edit Recipients"_s);
    connect(m_editRecipients, &QToolButton::clicked, this, &TEmailForm::editRecipients);
    m_subject = new QLineEdit(this);
    m_subject->setObjectName(u"edSubject"_s);
    m_body = new QPlainTextEdit(this);
    m_body->setObjectName(u"memBody"_s);
    // Tab moves focus out of the body instead of inserting a tab character.
    m_body->setTabChangesFocus(true);

    auto *recipientsRow = new QHBoxLayout;
    recipientsRow->addWidget(m_recipientsBox, 1);
    recipientsRow->addWidget(m_editRecipients);
    auto *fields = new QFormLayout;
    fields->addRow(u"Recipients"_s, recipientsRow);
    fields->addRow(u"Subject"_s, m_subject);

    m_spelling = hintedButton(u"Spelling"_s, u"Check the spelling of this e-mail message"_s, this);
    m_attach = hintedButton(u"Attach"_s, u"Attach a file to this e-mail message"_s, this);
    m_send = hintedButton(u"Send"_s, u"Send this e-mail message"_s, this);
    auto *cancel = hintedButton(u"Cancel"_s, u"Cancel this e-mail message"_s, this);
    auto *help = hintedButton(u"&Help"_s, QString(), this);
    connect(m_spelling, &QPushButton::clicked, this, [this] { checkSpelling(); });
    connect(m_attach, &QPushButton::clicked, this, &TEmailForm::editAttachments);
    connect(m_send, &QPushButton::clicked, this, &TEmailForm::send);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { showHelp(); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_spelling);
    buttons->addWidget(m_attach);
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    buttons->addWidget(cancel);
    buttons->addWidget(help);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_body, 1);
    layout->addLayout(buttons);
    resize(560, 420);

    // Fills the recipients box from the still empty list, so a new window starts blank.
    showRecipients();
    m_subject->setFocus();
}

TEmailForm::~TEmailForm() = default;

void TEmailForm::setRecipients(const QStringList &lines)
{
    m_recipients = lines;
    showRecipients();
}

void TEmailForm::addRecipient(const QString &line)
{
    m_recipients << line;
    showRecipients();
}

// Paths are appended as given, so the same file added twice is attached twice.
void TEmailForm::addAttachment(const QString &path) { m_attachments << path; }

void TEmailForm::removeAttachment(const QString &path)
{
    for (qsizetype i = 0; i < m_attachments.size(); ++i)
        if (m_attachments.at(i).compare(path, Qt::CaseInsensitive) == 0) {
            m_attachments.removeAt(i);
            return;
        }
}

// Joined with ';' because send splits the box on the same character.
void TEmailForm::showRecipients() { m_recipientsBox->setText(m_recipients.join(u';')); }

bool TEmailForm::send()
{
    QStringList lines;
    // Reads the recipients from the box, not from m_recipients. Each piece is trimmed and blanks
    // are dropped, so "A <a@x>; ;B <b@x>" gives two lines.
    for (const QString &line : m_recipientsBox->text().split(u';'))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    if (lines.isEmpty()) {
        showError(u"You must specify at least one recipient"_s);
        return false;
    }
    // The first address that does not parse shows its own message and stops the send, with nothing
    // sent.
    for (const QString &line : std::as_const(lines))
        if (auto address = MailAddressOf(line); !address) {
            showError(address.message());
            return false;
        }
    const Settings::EMail &setup = settings().email;
    MailMessage message = AddressedMessage(lines, setup.fromAddress, setup.copyEmailToFrom);
    message.subject = m_subject->text();
    message.body = m_body->toPlainText();
    message.attachments = m_attachments;
    Result<QString> sent = QString();
    {
        BusyScope busy;
        SendProgress progress(this);
        sent = SendMail(message, MailServerFromSettings(), progress.callback());
    }
    // A send the user cancelled is reported as information, not as an error. Like any failure, it
    // returns without accept, so the window stays open with everything typed.
    if (!sent && sent.error().code == Error::Code::Cancelled) {
        showInformation(sent.message());
        return false;
    }
    if (!sent) {
        showError(MailFailureText(sent.message()));
        return false;
    }
    showInformation(u"The e-mail message was sent successfully!"_s);
    accept();
    return true;
}

void TEmailForm::editRecipients()
{
    TEditRecipientsForm form(m_recipients, this);
    // Only OK replaces the list. Cancel keeps the recipients as they were.
    if (form.exec() == QDialog::Accepted)
        setRecipients(form.lines());
}

void TEmailForm::editAttachments()
{
    // The dialog edits this form's attachments as it goes, so its result is not needed.
    TAttachFilesForm form(this, this);
    form.exec();
}

// The base form has no spelling or help; TKLEmailForm overrides both hooks.
void TEmailForm::checkSpelling() { }

void TEmailForm::showHelp() { }

void TKLEmailForm::checkSpelling()
{
    // The result is not used: when no dictionary loads, SpellCheckMemo has already told the user.
    SpellCheckMemo(bodyBox(), this);
    bodyBox()->setFocus();
}

void TKLEmailForm::showHelp() { showShellHelp(HelpTopic::SendEmail, this); }

// --- Edit Recipients ---------------------------------------------------------

TEditRecipientsForm::TEditRecipientsForm(const QStringList &lines, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(u"Edit Recipients"_s);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(u"memRecipients"_s);
    m_text->setPlainText(lines.join(u'\n'));

    m_members = new QComboBox(this);
    m_members->setObjectName(u"cbMember"_s);
    m_addMember = new QPushButton(u"Add"_s, this);
    m_addMember->setObjectName(u"btnAddMember"_s);
    m_teams = new QComboBox(this);
    m_teams->setObjectName(u"cbTeam"_s);
    m_addTeam = new QPushButton(u"Add"_s, this);
    m_addTeam->setObjectName(u"btnAddTeam"_s);
    for (QPushButton *b : { m_addMember, m_addTeam })
        b->setAutoDefault(false);

    // m_memberChoices is kept in the same order as the combo's items, so an item's index picks its
    // recipient line. A failed look-up is reported and leaves that combo empty, but the dialog
    // still opens.
    if (auto members = RecipientMemberChoices()) {
        m_memberChoices = *members;
        for (const RecipientChoice &c : std::as_const(m_memberChoices))
            m_members->addItem(c.caption);
    } else {
        showError(members.message());
    }
    if (auto teams = RecipientTeamChoices()) {
        for (const RecipientChoice &c : std::as_const(*teams))
            m_teams->addItem(c.caption, c.id);
    } else {
        showError(teams.message());
    }
    // Nothing is preselected, so "Add" does nothing until the user picks an entry.
    m_members->setCurrentIndex(-1);
    m_teams->setCurrentIndex(-1);

    connect(m_addMember, &QPushButton::clicked, this, [this] {
        const int i = m_members->currentIndex();
        if (i >= 0 && i < m_memberChoices.size())
            appendLines({ m_memberChoices.at(i).line });
    });
    connect(m_addTeam, &QPushButton::clicked, this, [this] {
        if (m_teams->currentIndex() < 0)
            return;
        // A failed look-up is reported and nothing is appended.
        auto lines = TeamRecipientLinesByName(m_teams->currentData().toLongLong());
        if (!lines) {
            showError(lines.message());
            return;
        }
        appendLines(*lines);
    });

    auto *memberGroup = new QGroupBox(u"Add Member"_s, this);
    auto *memberRow = new QHBoxLayout(memberGroup);
    memberRow->addWidget(m_members, 1);
    memberRow->addWidget(m_addMember);
    auto *teamGroup = new QGroupBox(u"Add Team"_s, this);
    auto *teamRow = new QHBoxLayout(teamGroup);
    teamRow->addWidget(m_teams, 1);
    teamRow->addWidget(m_addTeam);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(memberGroup);
    layout->addWidget(teamGroup);
    layout->addWidget(buttons);
    resize(480, 420);
}

QStringList TEditRecipientsForm::lines() const
{
    QStringList result;
    // Lines are trimmed and blank ones dropped, so stray empty lines in the text never become
    // recipients.
    for (const QString &line : m_text->toPlainText().split(u'\n'))
        if (!line.trimmed().isEmpty())
            result << line.trimmed();
    return result;
}

void TEditRecipientsForm::appendLines(const QStringList &lines)
{
    for (const QString &line : lines)
        m_text->appendPlainText(line);
}

// --- Attachments ---------------------------------------------------------------

TAttachFilesForm::TAttachFilesForm(TEmailForm *mail, QWidget *parent)
    : QDialog(parent)
    , m_mail(mail)
{
    setWindowTitle(u"Attachments"_s);
    m_list = new QListWidget(this);
    m_list->setObjectName(u"lbFiles"_s);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *add = new QPushButton(u"&Add"_s, this);
    auto *remove = new QPushButton(u"&Remove"_s, this);
    auto *close = new QPushButton(u"&Close"_s, this);
    connect(add, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, u"Attach File"_s);
        // An empty name means the file dialog was cancelled.
        if (!file.isEmpty())
            addFile(file);
    });
    connect(remove, &QPushButton::clicked, this, &TAttachFilesForm::removeSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(480, 300);
    refill();
}

void TAttachFilesForm::addFile(const QString &path)
{
    m_mail->addAttachment(path);
    refill();
}

void TAttachFilesForm::removeSelected()
{
    const QList<QListWidgetItem *> chosen = m_list->selectedItems();
    // Each selected entry removes one case-insensitive match from the form; refill then shows what
    // is left.
    for (QListWidgetItem *item : chosen)
        m_mail->removeAttachment(item->text());
    refill();
}

void TAttachFilesForm::refill()
{
    // The list is rebuilt from the form each time, so it always shows the form's current
    // attachments.
    m_list->clear();
    m_list->addItems(m_mail->attachments());
}

// --- Installation --------------------------------------------------------------

void InstallEmailWindow()
{
    // Team mail opens the window with the given recipient lines and no subject or attachment.
    setTeamMailer([](QWidget *parent, const QStringList &recipients) {
        TKLEmailForm form(parent);
        for (const QString &line : recipients)
            form.addRecipient(line);
        form.exec();
    });
    // The report path uses the print run's recipients, the file path as subject, and the file as
    // the only attachment.
    TVFSetupForm::emailWindow() = [](const QString &file, QWidget *parent) {
        TKLEmailForm form(parent);
        form.setRecipients(printRecipients());
        form.subjectBox()->setText(file);
        form.addAttachment(file);
        form.exec();
    };
}
