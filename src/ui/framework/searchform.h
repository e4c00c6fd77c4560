#pragma once

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;
class TVFBaseEntry2;

// The Search window: one for the whole program, not modal, kept on top. It
// belongs to the manager that opened it; "Find First" and "Find Next" ask
// that manager to scan its records for the text. The last text is kept for
// the run and shown when the window opens again.
class TSearchForm : public QDialog
{
    Q_OBJECT

public:
    // The open window, or nullptr.
    static TSearchForm *instance();
    // Brings the window to the front for owner (creating it when needed).
    static TSearchForm *showFor(TVFBaseEntry2 *owner);
    static QString lastSearchText();

    ~TSearchForm() override;

    TVFBaseEntry2 *owner() const { return m_owner; }
    QLineEdit *searchText() const { return m_text; }
    QPushButton *findFirstButton() const { return m_findFirst; }
    QPushButton *findNextButton() const { return m_findNext; }

    void findFirst();
    void findNext();
    // Off while a message is shown, so the message is not hidden under it.
    void setKeptOnTop(bool onTop);

protected:
    void done(int result) override;
    void closeEvent(QCloseEvent *event) override;

private:
    explicit TSearchForm(TVFBaseEntry2 *owner);

    QPointer<TVFBaseEntry2> m_owner;
    QLineEdit *m_text = nullptr;
    QPushButton *m_findFirst = nullptr;
    QPushButton *m_findNext = nullptr;
};
