#pragma once

#include "core/teams/recipients.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// "Send E-mail": a plain-text message with attachments to recipient lines
// ("First Last <address>"). A new window starts without recipients; the
// report's e-mail window is given those its print run proposes. A send
// that lasts over a second shows its progress. A send that fails keeps the
// window open with everything typed, so the settings can be corrected and
// the message sent again.
class TEmailForm : public QDialog
{
    Q_OBJECT

public:
    explicit TEmailForm(QWidget *parent = nullptr);
    ~TEmailForm() override;

    QStringList recipients() const { return m_recipients; }
    void setRecipients(const QStringList &lines);
    void addRecipient(const QString &line);
    QStringList attachments() const { return m_attachments; }
    void addAttachment(const QString &path);
    // Removes the first attachment with this path, compared without regard
    // to case.
    void removeAttachment(const QString &path);

    QLineEdit *recipientsBox() const { return m_recipientsBox; }
    QToolButton *editRecipientsButton() const { return m_editRecipients; }
    QLineEdit *subjectBox() const { return m_subject; }
    QPlainTextEdit *bodyBox() const { return m_body; }
    QPushButton *spellingButton() const { return m_spelling; }
    QPushButton *attachButton() const { return m_attach; }
    QPushButton *sendButton() const { return m_send; }

    // Sends as "Send" does; true when the message went.
    bool send();
    void editRecipients();
    void editAttachments();

protected:
    virtual void checkSpelling();
    virtual void showHelp();

private:
    void showRecipients();

    QStringList m_recipients;
    QStringList m_attachments;
    QLineEdit *m_recipientsBox = nullptr;
    QToolButton *m_editRecipients = nullptr;
    QLineEdit *m_subject = nullptr;
    QPlainTextEdit *m_body = nullptr;
    QPushButton *m_spelling = nullptr;
    QPushButton *m_attach = nullptr;
    QPushButton *m_send = nullptr;
};

// The program's e-mail window: spelling through the program's dictionary
// and its own help page.
class TKLEmailForm : public TEmailForm
{
    Q_OBJECT

public:
    using TEmailForm::TEmailForm;

protected:
    void checkSpelling() override;
    void showHelp() override;
};

// "Edit Recipients": the lines as free text, with members and whole teams
// added from look-ups.
class TEditRecipientsForm : public QDialog
{
    Q_OBJECT

public:
    explicit TEditRecipientsForm(const QStringList &lines, QWidget *parent = nullptr);

    QStringList lines() const;
    QPlainTextEdit *textBox() const { return m_text; }
    QComboBox *memberBox() const { return m_members; }
    QComboBox *teamBox() const { return m_teams; }
    QPushButton *addMemberButton() const { return m_addMember; }
    QPushButton *addTeamButton() const { return m_addTeam; }

private:
    void appendLines(const QStringList &lines);

    QPlainTextEdit *m_text = nullptr;
    QComboBox *m_members = nullptr;
    QComboBox *m_teams = nullptr;
    QPushButton *m_addMember = nullptr;
    QPushButton *m_addTeam = nullptr;
    QList<RecipientChoice> m_memberChoices;
};

// "Attachments": the message's files, added and removed in place.
class TAttachFilesForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAttachFilesForm(TEmailForm *mail, QWidget *parent = nullptr);

    QListWidget *fileList() const { return m_list; }
    void addFile(const QString &path);
    void removeSelected();

private:
    void refill();

    TEmailForm *m_mail;
    QListWidget *m_list = nullptr;
};

// Makes the e-mail window the one the team managers and the reports open.
void InstallEmailWindow();
