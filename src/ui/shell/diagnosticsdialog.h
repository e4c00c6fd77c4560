#pragma once

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

// The "Diagnostics" dialog: the diagnostics listing for support, copied
// with one button, a way to the application data folder, and the log file
// switch. The switch is written into the settings file when the dialog
// closes and takes effect at the next start (the log opens only then).
class TDiagnosticsForm : public QDialog
{
    Q_OBJECT

public:
    explicit TDiagnosticsForm(QWidget *parent = nullptr);

    QPlainTextEdit *memo() const { return m_memo; }
    QCheckBox *enableLogFileBox() const { return m_enableLogFile; }
    QPushButton *clipboardButton() const { return m_clipboard; }
    QPushButton *openAppDataButton() const { return m_openAppData; }
    QPushButton *closeButton() const { return m_close; }

    void done(int result) override;

private:
    void onClipboardClicked();
    void onOpenAppDataClicked();
    void storeEnableLogFile();

    QPlainTextEdit *m_memo = nullptr;
    QCheckBox *m_enableLogFile = nullptr;
    QPushButton *m_clipboard = nullptr;
    QPushButton *m_openAppData = nullptr;
    QPushButton *m_close = nullptr;
};

// Shows the dialog modally over parent.
void showDiagnosticsDialog(QWidget *parent);
