#pragma once

#include "core/shell/inifile.h"
#include "core/teams/mailer.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The "General Setup" dialog (church data, song manager defaults,
// editor fonts, user field labels, e-mail server, its port and the
// certificates trusted for it).
//
// The controls are filled from settings() when the dialog is built; the two
// font buttons work on private copies of LyricsFont and NotesFont. Only
// accept() (the "OK" button) copies the controls and the font copies back
// into settings() and runs SaveSettings; a failed save is shown as an error
// and the changed settings stay in memory. Any other way of closing changes
// nothing: a server certificate the user chose to trust is written to its
// file only on OK too.
class TSetupForm : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(TSetupForm)

public:
    explicit TSetupForm(QWidget *parent = nullptr);
    ~TSetupForm() override;

    void accept() override;

    // The caption of a font button: face + ", " + size, then ", Bold" and
    // ", Italic" when those styles are set.
    static QString fontCaption(const TFontSetup &font);

private:
    void buildGeneralPage();
    void buildSongManagerPage();
    void buildInternetPage();
    void loadFromSettings();
    void storeToSettings();
    // Opens the font dialog on setup; fixedPitch lists monospaced fonts only.
    // On OK setup takes the chosen face, size and styles (its colour and
    // character set stay, since the platform's font dialog has neither).
    void chooseFont(TFontSetup &setup, QPushButton *button, bool fixedPitch);
    // The server as the e-mail controls describe it now, saved or not.
    MailServer serverFromControls() const;
    // Fetches the server's certificate, shows its fingerprint and, when the
    // user trusts it, keeps it for OK.
    void checkServerCertificate();
    void chooseAuthorityFile();

    QTabWidget *m_pages = nullptr;

    QLineEdit *m_churchName = nullptr;
    QLineEdit *m_ccliNumber = nullptr;
    QCheckBox *m_showChangeButton = nullptr;
    QCheckBox *m_allowBrowseEdit = nullptr;
    QCheckBox *m_loadAllRecords = nullptr;
    QCheckBox *m_useLicence = nullptr;
    QCheckBox *m_useHChord = nullptr;
    QCheckBox *m_showMediaViewers = nullptr;

    QPushButton *m_lyricsFontButton = nullptr;
    QPushButton *m_notesFontButton = nullptr;
    QLineEdit *m_userLabels[5] = {};
    QCheckBox *m_autoMarkNew = nullptr;
    QCheckBox *m_autoMarkUsed = nullptr;
    QCheckBox *m_autoCaps = nullptr;
    QCheckBox *m_autoNumberSongs = nullptr;

    QLineEdit *m_smtpServer = nullptr;
    QLineEdit *m_smtpPort = nullptr;
    QLineEdit *m_fromAddress = nullptr;
    QCheckBox *m_copyEmailToFrom = nullptr;
    QCheckBox *m_useAuthentication = nullptr;
    QLineEdit *m_smtpUsername = nullptr;
    QLineEdit *m_smtpPassword = nullptr;
    QCheckBox *m_sslRequired = nullptr;
    QLineEdit *m_sslPort = nullptr;
    QLineEdit *m_trustedCertificates = nullptr;
    // The certificate trusted in this dialog, written on OK.
    std::optional<ServerCertificate> m_newTrust;

    TFontSetup m_lyricsFont;
    TFontSetup m_notesFont;
};

// Shows the General Setup dialog modally over parent. True when it ended
// with OK (the settings were changed and saved); the main window then shows
// its reminder.
bool showGeneralSetupDialog(QWidget *parent);
