#pragma once

#include "ui/framework/vfbaseentry2.h"

class QCheckBox;
class TDateBox;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QPlainTextEdit;
class QPushButton;
class THistoryCombo;

// The Team Member Manager: the people who serve (KLMember), one at a time.
// City, State/Province, Zip/Postal, Church and the two role boxes are
// most-recently-used boxes over the shared history lists; they are filled
// when the window is made and handed back when it closes (the Sec Role box
// only reads the role list), after which the settings file is written.
//
// "Send" mails the shown member through teamMailer(); it is enabled only
// while that hook is set and the member has an address.
//
// Needs an open dataset (dmTeam()); without its table OpenData fails.
class TTeamMemberManager : public TVFBaseEntry2
{
    Q_OBJECT

public:
    explicit TTeamMemberManager(QWidget *parent = nullptr);
    ~TTeamMemberManager() override;

    QLineEdit *lastName() const { return m_lastName; }
    QLineEdit *firstName() const { return m_firstName; }
    TDateBox *birthDate() const { return m_birthDate; }
    QLineEdit *address1() const { return m_address1; }
    QLineEdit *address2() const { return m_address2; }
    THistoryCombo *city() const { return m_city; }
    THistoryCombo *state() const { return m_state; }
    THistoryCombo *zip() const { return m_zip; }
    QLineEdit *phone1() const { return m_phone1; }
    QLineEdit *phone2() const { return m_phone2; }
    QLineEdit *email() const { return m_email; }
    QPushButton *sendButton() const { return m_send; }
    THistoryCombo *priRole() const { return m_priRole; }
    THistoryCombo *secRole() const { return m_secRole; }
    THistoryCombo *church() const { return m_church; }
    QCheckBox *activeMember() const { return m_active; }
    QPlainTextEdit *notes() const { return m_notes; }

    void DataChange() override;
    QString IndexCaption(const QString &indexName) const override;
    std::unique_ptr<engine::Table> NewReaderTable() override;

    // "Send": mails the shown member; an empty address is refused with
    // "No e-mail address entered".
    void sendClick();

    // The history boxes from the shared lists, and their lists back to them
    // (Pri Role gives the role list; Sec Role is not handed back).
    void reloadHistoryLists() override;
    void handBackHistoryLists() override;

    // The factory for the main window's manager registry.
    static QMdiSubWindow *create(QMdiArea *area);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void updateSendButton();

    QLineEdit *m_lastName = nullptr;
    QLineEdit *m_firstName = nullptr;
    TDateBox *m_birthDate = nullptr;
    QLineEdit *m_address1 = nullptr;
    QLineEdit *m_address2 = nullptr;
    THistoryCombo *m_city = nullptr;
    THistoryCombo *m_state = nullptr;
    THistoryCombo *m_zip = nullptr;
    QLineEdit *m_phone1 = nullptr;
    QLineEdit *m_phone2 = nullptr;
    QLineEdit *m_email = nullptr;
    QPushButton *m_send = nullptr;
    THistoryCombo *m_priRole = nullptr;
    THistoryCombo *m_secRole = nullptr;
    THistoryCombo *m_church = nullptr;
    QCheckBox *m_active = nullptr;
    QPlainTextEdit *m_notes = nullptr;
};
