/*
 * Builds the General Setup dialog: three tabs of controls for general options, song manager
 * options and mail settings. The controls are filled from settings() when the dialog opens and
 * written back on OK. Fonts are edited as working copies, and a fetched server certificate is held
 * as a pending trust, so Cancel drops both. On OK, storeToSettings copies the controls into
 * settings() and stores the pending certificate if the trusted-certificates box still names its
 * path. accept then saves the settings file. A key filter lets only digits be typed into the CCLI
 * number box.
 */
#include "ui/shell/generalsetup.h"

#include "core/shell/messages.h"
#include "core/shell/settings.h"
#include "ui/shell/helpwindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The key stroke rule of the CCLI number box: the digits 0-9 and Backspace
// are typed; every other key that would type a character, and the paste
// key, are swallowed. Keys that type nothing (arrows, Home, End, Delete) and
// the dialog's own keys (Tab, Enter, Escape) keep working.
class DigitKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only key presses are judged; all other events go to the base class.
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        // These keys always reach the box or the dialog, whatever text they carry.
        switch (key->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            return false;
        default:
            break;
        }
        // Checked before the text test, because Ctrl+V's text is a control character and would
        // otherwise pass as typing nothing.
        if (key->matches(QKeySequence::Paste))
            return true;
        const QString text = key->text();
        // No text, as for the arrows, Home, End and Delete, means nothing is typed, so the key
        // passes.
        if (text.isEmpty())
            return false;
        // A single digit passes: "5" goes through, while "a" falls to the test below.
        if (text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9')
            return false;
        // Control characters come with Ctrl shortcuts (Ctrl+C, Ctrl+A):
        // those type nothing and are left to the box.
        const bool typesText = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); });
        // Returning true swallows the key. "a" is printable and is dropped; Ctrl+C's control
        // character is not printable and passes.
        return typesText;
    }
};

QLineEdit *newLineEdit(const QString &objectName, int maxLength, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    // A maxLength of 0 or less leaves the box's default limit.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

QCheckBox *newCheckBox(const QString &caption, const QString &objectName, QWidget *parent)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(objectName);
    return box;
}

// A port typed into a box: the number, or fallback when the text is no
// port number.
int portFrom(const QLineEdit *box, int fallback)
{
    bool isNumber = false;
    // toInt fails on empty or non-numeric text.
    const int port = box->text().trimmed().toInt(&isNumber);
    // For example, " 587 " gives 587, while "70000", "0" and "abc" all give fallback.
    return isNumber && port > 0 && port <= 65535 ? port : fallback;
}

QFont toFont(const TFontSetup &setup)
{
    QFont font;
    // Starts from a default QFont and lets ApplyFont set it from setup.
    ApplyFont(setup, font);
    return font;
}

} // namespace

TSetupForm::TSetupForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"TSetupForm"_s);
    setWindowTitle(u"General Setup"_s);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(u"pages"_s);
    buildGeneralPage();
    buildSongManagerPage();
    buildInternetPage();

    auto *buttons = NewOkCancelHelpButtons(this, HelpTopic::GeneralSetup);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(buttons);

    // The controls are filled only after all three pages exist, because loadFromSettings touches
    // widgets on each of them.
    loadFromSettings();
    m_pages->setCurrentIndex(0);
}

TSetupForm::~TSetupForm() = default;

void TSetupForm::buildGeneralPage()
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(u"generalPage"_s);

    m_churchName = newLineEdit(u"churchName"_s, 80, page);
    // At most eight characters, and only digits because of the filter below.
    m_ccliNumber = newLineEdit(u"ccliNumber"_s, 8, page);
    // The filter is a child of the box, so it is deleted with the box.
    m_ccliNumber->installEventFilter(new DigitKeyFilter(m_ccliNumber));

    auto *form = new QFormLayout;
    form->addRow(u"Church Name"_s, m_churchName);
    form->addRow(u"CCLI License #"_s, m_ccliNumber);

    m_showChangeButton
        = newCheckBox(u"Enable 'Change' button in Manager windows"_s, u"showChangeButton"_s, page);
    m_allowBrowseEdit = newCheckBox(u"Allow Editing in Browse window"_s, u"allowBrowseEdit"_s, page);
    m_loadAllRecords = newCheckBox(u"Load all records in Browse window"_s, u"loadAllRecords"_s, page);
    // Kept and saved, but not offered.
    m_loadAllRecords->setVisible(false);
    m_useLicence = newCheckBox(u"Use \"Licence\" instead of \"License\""_s, u"useLicence"_s, page);
    m_useHChord = newCheckBox(u"Use 'H' chord notation"_s, u"useHChord"_s, page);
    m_showMediaViewers = newCheckBox(
        u"Show the media players and their settings in the View menu"_s, u"showMediaViewers"_s, page);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(m_showChangeButton);
    layout->addWidget(m_allowBrowseEdit);
    layout->addWidget(m_loadAllRecords);
    layout->addWidget(m_useLicence);
    layout->addWidget(m_useHChord);
    layout->addWidget(m_showMediaViewers);
    layout->addStretch();

    m_pages->addTab(page, u"General"_s);
}

void TSetupForm::buildSongManagerPage()
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(u"songManagerPage"_s);

    m_lyricsFontButton = new QPushButton(page);
    m_lyricsFontButton->setObjectName(u"lyricsFontButton"_s);
    m_notesFontButton = new QPushButton(page);
    m_notesFontButton->setObjectName(u"notesFontButton"_s);
    // Lyrics fonts are chosen from fixed-pitch faces only; notes fonts can be any face.
    connect(m_lyricsFontButton, &QPushButton::clicked, this,
        [this] { chooseFont(m_lyricsFont, m_lyricsFontButton, true); });
    connect(m_notesFontButton, &QPushButton::clicked, this,
        [this] { chooseFont(m_notesFont, m_notesFontButton, false); });

    auto *fonts = new QFormLayout;
    fonts->addRow(u"Lyric Editors"_s, m_lyricsFontButton);
    fonts->addRow(u"Note Editors"_s, m_notesFontButton);

    auto *labels = new QGroupBox(u"&Song Manager User Defined Field Labels"_s, page);
    labels->setObjectName(u"userLabelsGroup"_s);
    auto *labelForm = new QFormLayout(labels);
    // The boxes are named userLabel1 to userLabel5 and map to userLabels[0] to [4].
    for (int i = 0; i < 5; ++i) {
        m_userLabels[i] = newLineEdit(u"userLabel%1"_s.arg(i + 1), 30, labels);
        labelForm->addRow(u"User Field %1"_s.arg(i + 1), m_userLabels[i]);
    }

    m_autoMarkNew = newCheckBox(u"Automatically mark new songs as Active"_s, u"autoMarkNew"_s, page);
    m_autoMarkUsed = newCheckBox(u"Automatically mark used songs as Active"_s, u"autoMarkUsed"_s, page);
    m_autoCaps = newCheckBox(u"Automatically capitalize first letter of song titles"_s, u"autoCaps"_s, page);
    m_autoNumberSongs = newCheckBox(u"Automatically number new songs"_s, u"autoNumberSongs"_s, page);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(fonts);
    layout->addWidget(labels);
    layout->addWidget(m_autoMarkNew);
    layout->addWidget(m_autoMarkUsed);
    layout->addWidget(m_autoCaps);
    layout->addWidget(m_autoNumberSongs);
    layout->addStretch();

    m_pages->addTab(page, u"Song Manager"_s);
}

void TSetupForm::buildInternetPage()
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(u"internetPage"_s);

    auto *mail = new QGroupBox(u"E-mail Settings"_s, page);
    mail->setObjectName(u"emailGroup"_s);
    m_smtpServer = newLineEdit(u"smtpServer"_s, 0, mail);
    m_smtpPort = newLineEdit(u"smtpPort"_s, 5, mail);
    // The validator rejects typed numbers outside 1 to 65535, and the width fits about seven
    // digits.
    m_smtpPort->setValidator(new QIntValidator(1, 65535, m_smtpPort));
    m_smtpPort->setMaximumWidth(m_smtpPort->fontMetrics().horizontalAdvance(u"0000000"_s));
    m_fromAddress = newLineEdit(u"fromAddress"_s, 0, mail);
    m_copyEmailToFrom
        = newCheckBox(u"Send a copy of all messages to the From Address"_s, u"copyEmailToFrom"_s, mail);
    auto *serverLabel = new QLabel(u"SMTP Server"_s, mail);
    serverLabel->setBuddy(m_smtpServer);
    auto *portLabel = new QLabel(u"Port"_s, mail);
    portLabel->setBuddy(m_smtpPort);
    auto *serverRow = new QHBoxLayout;
    serverRow->addWidget(m_smtpServer, 1);
    serverRow->addWidget(portLabel);
    serverRow->addWidget(m_smtpPort);
    auto *mailForm = new QFormLayout(mail);
    mailForm->addRow(serverLabel, serverRow);
    mailForm->addRow(u"From Address"_s, m_fromAddress);
    mailForm->addRow(m_copyEmailToFrom);

    auto *advanced = new QGroupBox(u"Advanced Email Settings"_s, page);
    advanced->setObjectName(u"advancedEmailGroup"_s);
    m_useAuthentication = newCheckBox(u"Use Authentication"_s, u"useAuthentication"_s, advanced);
    m_smtpUsername = newLineEdit(u"smtpUsername"_s, 0, advanced);
    m_smtpPassword = newLineEdit(u"smtpPassword"_s, 0, advanced);
    // The design's security rule: a password is never shown in clear.
    m_smtpPassword->setEchoMode(QLineEdit::Password);
    m_sslRequired = newCheckBox(u"This server requires an SSL connection"_s, u"sslRequired"_s, advanced);
    // At most four characters, with no validator, unlike the SMTP port.
    m_sslPort = newLineEdit(u"sslPort"_s, 4, advanced);
    auto *advancedForm = new QFormLayout(advanced);
    advancedForm->addRow(m_useAuthentication);
    advancedForm->addRow(u"Username"_s, m_smtpUsername);
    advancedForm->addRow(u"Password"_s, m_smtpPassword);
    advancedForm->addRow(m_sslRequired);
    advancedForm->addRow(u"SSL Port"_s, m_sslPort);

    // A server with its own certificate: trust that certificate after
    // comparing its fingerprint, or an authority file that vouches for it.
    m_trustedCertificates = newLineEdit(u"trustedCertificates"_s, 0, advanced);
    m_trustedCertificates->setPlaceholderText(u"system authorities only"_s);
    m_trustedCertificates->setToolTip(
        u"A file of certificates trusted for the mail server besides the system's authorities"_s);
    auto *browse = new QPushButton(u"Browse..."_s, advanced);
    browse->setObjectName(u"chooseAuthorityFile"_s);
    browse->setToolTip(u"Choose a certificate authority file"_s);
    // Not auto-default, so pressing Enter in a text box still reaches the dialog's default button
    // instead of these.
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &TSetupForm::chooseAuthorityFile);
    auto *check = new QPushButton(u"Check Server Certificate..."_s, advanced);
    check->setObjectName(u"checkServerCertificate"_s);
    check->setToolTip(u"Show the certificate of the mail server and trust it"_s);
    check->setAutoDefault(false);
    connect(check, &QPushButton::clicked, this, &TSetupForm::checkServerCertificate);
    auto *trustLabel = new QLabel(u"Trusted Certificates"_s, advanced);
    trustLabel->setBuddy(m_trustedCertificates);
    auto *trustRow = new QHBoxLayout;
    trustRow->addWidget(m_trustedCertificates, 1);
    trustRow->addWidget(browse);
    advancedForm->addRow(trustLabel, trustRow);
    advancedForm->addRow(QString(), check);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(mail);
    layout->addWidget(advanced);
    layout->addStretch();

    m_pages->addTab(page, u"Internet"_s);
}

void TSetupForm::loadFromSettings()
{
    const Settings &s = settings();
    m_churchName->setText(s.general.churchName);
    m_ccliNumber->setText(s.general.ccliNumber);
    m_showChangeButton->setChecked(s.general.showChangeButton);
    m_allowBrowseEdit->setChecked(s.general.allowBrowseEdit);
    m_loadAllRecords->setChecked(s.general.loadAllRecords);
    m_useLicence->setChecked(s.general.useLicence);
    m_useHChord->setChecked(s.general.useHChord);
    m_showMediaViewers->setChecked(s.general.showMediaViewers);

    // Working copies: changes made by chooseFont stay here until storeToSettings.
    m_lyricsFont = s.lyricsFont;
    m_notesFont = s.notesFont;
    m_lyricsFontButton->setText(fontCaption(m_lyricsFont));
    m_notesFontButton->setText(fontCaption(m_notesFont));
    for (int i = 0; i < 5; ++i)
        m_userLabels[i]->setText(s.general.userLabels[i]);
    m_autoMarkNew->setChecked(s.general.autoMarkNew);
    m_autoMarkUsed->setChecked(s.general.autoMarkUsed);
    m_autoCaps->setChecked(s.general.autoCaps);
    m_autoNumberSongs->setChecked(s.general.autoNumberSongs);

    m_smtpServer->setText(s.email.smtpServer);
    m_smtpPort->setText(QString::number(s.email.smtpPort));
    m_fromAddress->setText(s.email.fromAddress);
    m_copyEmailToFrom->setChecked(s.email.copyEmailToFrom);
    m_useAuthentication->setChecked(s.email.useAuthentication);
    m_smtpUsername->setText(s.email.smtpUsername);
    m_smtpPassword->setText(s.email.smtpPassword);
    m_sslRequired->setChecked(s.email.sslRequired);
    m_sslPort->setText(QString::number(s.email.sslPort));
    m_trustedCertificates->setText(s.email.trustedCertificates);
    // A certificate accepted earlier in the dialog but not yet saved is dropped.
    m_newTrust.reset();
}

void TSetupForm::storeToSettings()
{
    Settings &s = settings();
    s.general.churchName = m_churchName->text();
    s.general.ccliNumber = m_ccliNumber->text();
    s.general.showChangeButton = m_showChangeButton->isChecked();
    s.general.allowBrowseEdit = m_allowBrowseEdit->isChecked();
    s.general.loadAllRecords = m_loadAllRecords->isChecked();
    s.general.useLicence = m_useLicence->isChecked();
    s.general.useHChord = m_useHChord->isChecked();
    s.general.showMediaViewers = m_showMediaViewers->isChecked();

    s.lyricsFont = m_lyricsFont;
    s.notesFont = m_notesFont;
    for (int i = 0; i < 5; ++i)
        s.general.userLabels[i] = m_userLabels[i]->text();
    s.general.autoMarkNew = m_autoMarkNew->isChecked();
    s.general.autoMarkUsed = m_autoMarkUsed->isChecked();
    s.general.autoCaps = m_autoCaps->isChecked();
    s.general.autoNumberSongs = m_autoNumberSongs->isChecked();

    s.email.smtpServer = m_smtpServer->text();
    // Falls back to 25 when the box holds no valid port number.
    s.email.smtpPort = portFrom(m_smtpPort, 25);
    s.email.fromAddress = m_fromAddress->text();
    s.email.copyEmailToFrom = m_copyEmailToFrom->isChecked();
    s.email.useAuthentication = m_useAuthentication->isChecked();
    s.email.smtpUsername = m_smtpUsername->text();
    s.email.smtpPassword = m_smtpPassword->text();
    s.email.sslRequired = m_sslRequired->isChecked();
    bool isNumber = false;
    // Any integer text is taken as it is; other text, including an empty box, gives 25.
    const int port = m_sslPort->text().trimmed().toInt(&isNumber);
    s.email.sslPort = isNumber ? port : 25;

    QString trusted = m_trustedCertificates->text().trimmed();
    // The pending certificate is stored only while the box still names the trusted-certificate
    // path; if the user has replaced that text, the certificate is dropped.
    if (m_newTrust && trusted == TrustedServerCertificatePath()) {
        // A certificate that cannot be written is not trusted: the key keeps
        // what it named.
        if (auto stored = StoreTrustedServerCertificate(*m_newTrust); !stored) {
            showError(stored.message());
            // Reverts to the key's old value, so the key does not name a certificate file that
            // failed to be written.
            trusted = s.email.trustedCertificates;
        }
    }
    // An empty box clears the key, which the placeholder shows as system authorities only.
    s.email.trustedCertificates = trusted;
}

void TSetupForm::accept()
{
    // Settings are stored before saving, and the dialog closes Accepted even when saving fails.
    storeToSettings();
    if (const Status saved = SaveSettings(); !saved.ok())
        showError(saved.message());
    QDialog::accept();
}

QString TSetupForm::fontCaption(const TFontSetup &font)
{
    // For size 12 with bold and italic, the caption reads "<face>, 12, Bold, Italic", with the
    // face as DesktopFontFace gives it.
    QString caption = DesktopFontFace(font.face) + u", "_s + QString::number(font.size);
    if (font.bold)
        caption += u", Bold"_s;
    if (font.italic)
        caption += u", Italic"_s;
    return caption;
}

void TSetupForm::chooseFont(TFontSetup &setup, QPushButton *button, bool fixedPitch)
{
    QFontDialog dialog(this);
    dialog.setObjectName(fixedPitch ? u"lyricsFontDialog"_s : u"notesFontDialog"_s);
    // Qt's own dialog everywhere: a desktop's native one may ignore the
    // fixed-pitch filter.
    QFontDialog::FontDialogOptions options = QFontDialog::DontUseNativeDialog;
    if (fixedPitch)
        options |= QFontDialog::MonospacedFonts;
    dialog.setOptions(options);
    // The dialog builds its list of faces only when a font is set: set the
    // filter first, or the list holds every face.
    dialog.setCurrentFont(toFont(setup));
    // A cancel leaves both setup and the button caption unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog picks only face, size and style, so the old setup's colour and charset are
    // carried into the new one.
    setup = FontSetupFrom(dialog.selectedFont(), FontColor(setup), setup.charset);
    button->setText(fontCaption(setup));
}

MailServer TSetupForm::serverFromControls() const
{
    MailServer server;
    server.host = m_smtpServer->text().trimmed();
    // Both ports fall back to 25 when their boxes hold no valid port number.
    server.port = portFrom(m_smtpPort, 25);
    server.sslRequired = m_sslRequired->isChecked();
    server.sslPort = portFrom(m_sslPort, 25);
    return server;
}

void TSetupForm::checkServerCertificate()
{
    const MailServer server = serverFromControls();
    // Declared outside the block so the result outlives the BusyScope, which ends before any
    // message box opens.
    Result<ServerCertificate> shown = Error(Error::Code::Invalid, QString());
    {
        BusyScope busy;
        shown = FetchServerCertificate(server);
    }
    // On failure nothing changes, neither the box nor any pending trust.
    if (!shown) {
        showError(shown.message());
        return;
    }
    // Every certificate field is shown so the user can compare the fingerprint before trusting it.
    const QString question
        = u"The mail server %1 shows this certificate:\n\n"
          "Subject: %2\nIssuer: %3\nValid until: %4\n\nSHA-256 fingerprint:\n%5\n\n"
          "Trust it only if this fingerprint is the one your mail provider or administrator "
          "gives you. Trust this certificate?"_s.arg(
              server.host, shown->subject, shown->issuer, shown->expires, shown->fingerprint);
    // No leaves the box and any earlier pending certificate as they were.
    if (!ConfirmYesNo(question))
        return;
    // Held in memory only; storeToSettings writes it when OK is pressed.
    m_newTrust = *shown;
    // Pointing the box at this path is what lets storeToSettings recognise the pending
    // certificate.
    m_trustedCertificates->setText(TrustedServerCertificatePath());
}

void TSetupForm::chooseAuthorityFile()
{
    // Opens at the box's current text.
    const QString file = QFileDialog::getOpenFileName(this, u"Choose Certificate Authority File"_s,
        m_trustedCertificates->text(), u"Certificates (*.pem *.crt *.cer);;All Files (*)"_s);
    if (file.isEmpty())
        return;
    // A chosen authority file replaces any pending certificate, since the box no longer names the
    // trusted-certificate path.
    m_newTrust.reset();
    m_trustedCertificates->setText(file);
}

bool showGeneralSetupDialog(QWidget *parent)
{
    TSetupForm dialog(parent);
    // True only for OK, after accept has stored the settings and tried to save them.
    return dialog.exec() == QDialog::Accepted;
}
