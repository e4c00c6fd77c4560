/*
 * Builds the Transpose dialog and runs it. The key box is filled from transposeKeyList() and
 * preset to the song's key, and "OK" follows the box's text through updateOk. showEvent centres
 * the dialog on its screen. ShowTransposeDialog runs the form modally and returns the chosen key
 * only after an accepted dialog with a non-empty choice.
 */
#include "ui/songs/transposeform.h"

#include "core/songs/transpose.h"
#include "ui/shell/helpwindow.h"
#include "ui/shell/shellservices.h"
#include "ui/framework/listboxes.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TTransposeForm::TTransposeForm(const QString &currentKey, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TTransposeForm"));
    setWindowTitle(QStringLiteral("Transpose"));

    m_lblCurrentKey
        = new QLabel(QStringLiteral("This song is currently in the key of %1.").arg(currentKey), this);
    m_lblCurrentKey->setObjectName(QStringLiteral("lblCurrentKey"));
    m_lblWarning = new QLabel(
        QStringLiteral("Make sure the chords entered for this song are in this key before proceeding."),
        this);
    m_lblWarning->setObjectName(QStringLiteral("lblWarning"));
    m_lblWarning->setWordWrap(true);
    QPalette warning = m_lblWarning->palette();
    warning.setColor(QPalette::WindowText, Qt::red);
    m_lblWarning->setPalette(warning);

    auto *caption = new QLabel(QStringLiteral("Transpose chords to: "), this);
    m_cbKey = new QComboBox(this);
    m_cbKey->setObjectName(QStringLiteral("cbKey"));
    m_cbKey->addItems(transposeKeyList());
    // The match is exact and case-sensitive, so a current key missing from the list gives findText
    // -1, which leaves no entry chosen and "OK" disabled.
    m_cbKey->setCurrentIndex(m_cbKey->findText(currentKey, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    m_cbKey->setMinimumContentsLength(5);
    // "a" from G finds "A", not the "Ab" listed before it; a small letter
    // finds its capital.
    installListTyping(m_cbKey);
    caption->setBuddy(m_cbKey);

    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    QPushButton *help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("btnHelp"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { showHelpTopic(HelpTopic::Transpose, this); });
    // This is connected after the preset above, so that first selection never reached updateOk.
    connect(m_cbKey, &QComboBox::currentIndexChanged, this, &TTransposeForm::updateOk);

    auto *keyRow = new QHBoxLayout;
    keyRow->addWidget(caption);
    keyRow->addWidget(m_cbKey);
    keyRow->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(10);
    layout->addWidget(m_lblCurrentKey);
    layout->addWidget(m_lblWarning);
    layout->addLayout(keyRow);
    layout->addStretch(1);
    layout->addWidget(buttons);
    // The wrapped warning takes this as its width, and the fixed-size layout below sizes the
    // dialog from it.
    m_lblWarning->setMinimumWidth(340);
    // The dialog is held at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // This sets the initial state of "OK" from the preset, since no index change has been
    // signalled yet.
    updateOk();
}

QString TTransposeForm::chosenKey() const { return m_cbKey->currentText(); }

void TTransposeForm::updateOk() { m_ok->setEnabled(!m_cbKey->currentText().isEmpty()); }

void TTransposeForm::showEvent(QShowEvent *event)
{
    // The base class runs first so that frameGeometry() below reflects the shown window with its
    // frame.
    QDialog::showEvent(event);
    // A dialog not yet on a screen falls back to the primary one; with neither, it stays where Qt
    // placed it.
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = frameGeometry();
        // Available geometry leaves out areas such as taskbars, so the dialog centres within the
        // usable desktop.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

bool ShowTransposeDialog(QWidget *parent, const QString &currentKey, QString *chosenKey)
{
    TTransposeForm form(currentKey, parent);
    // An accepted dialog with an empty key still counts as a refusal, so callers never receive an
    // empty key.
    if (execDialog(&form) != QDialog::Accepted || form.chosenKey().isEmpty())
        return false;
    // chosenKey may be null when the caller only needs to know whether "OK" was pressed.
    if (chosenKey)
        *chosenKey = form.chosenKey();
    return true;
}
