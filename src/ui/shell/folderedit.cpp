/*
 * Provides TFolderEdit, a text box with a browse button for picking a folder, and two helpers
 * shared by the dataset dialogs. datasetDialogButtons builds their OK, Cancel and Help row and
 * connects OK to the caller's handler instead of accept. finishDatasetDialog ends an OK according
 * to a Status, accepting, keeping the dialog open or rejecting it.
 */
#include "ui/shell/folderedit.h"

#include "core/shell/messages.h"
#include "ui/shell/shellservices.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

TFolderEdit::TFolderEdit(const QString &pickerTitle, QWidget *parent)
    : QWidget(parent)
    , m_title(pickerTitle)
{
    m_edit = new QLineEdit(this);
    m_edit->setMinimumWidth(340);
    m_browse = new QToolButton(this);
    m_browse->setText(QStringLiteral("..."));
    m_browse->setToolTip(QStringLiteral("Browse for a folder"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_browse);
    // The focus proxy passes focus given to the widget, for example through a label's buddy, on to
    // the text box.
    setFocusProxy(m_edit);
    connect(m_browse, &QToolButton::clicked, this, &TFolderEdit::onBrowse);
}

// Trimmed, so callers get no surrounding spaces.
QString TFolderEdit::folder() const { return m_edit->text().trimmed(); }

void TFolderEdit::setFolder(const QString &folder) { m_edit->setText(folder); }

void TFolderEdit::onBrowse()
{
    QString start = folder();
    // A field naming a file or a missing path falls back too, so the picker never starts at
    // something that is not a folder.
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = m_fallback;
    const QString chosen
        = QFileDialog::getExistingDirectory(window(), m_title, start, QFileDialog::ShowDirsOnly);
    // The picker returns an empty string when cancelled, which leaves the field as it was.
    if (!chosen.isEmpty())
        setFolder(chosen);
}

void finishDatasetDialog(QDialog *dialog, const Status &status)
{
    if (status.ok()) {
        dialog->accept();
        return;
    }
    // Refused shows the message and keeps the dialog open. Cancelled keeps it open and shows only
    // a non-empty message. Any other code shows the message and rejects the dialog.
    switch (status.error().code) {
    case Error::Code::Refused:
        showError(status.message());
        break;
    case Error::Code::Cancelled:
        if (!status.message().isEmpty())
            showError(status.message());
        break;
    default:
        showError(status.message());
        dialog->reject();
        break;
    }
}

QDialogButtonBox *datasetDialogButtons(
    QDialog *dialog, const std::function<void()> &onOk, QPushButton **ok, QPushButton **help)
{
    auto *buttons = new QDialogButtonBox(dialog);
    *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    (*ok)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    *help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    (*help)->setEnabled(shellHelpAvailable());
    // OK runs onOk rather than accept, so the dialog stays open until onOk closes it.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, onOk);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, dialog,
        [dialog] { showShellHelp(kDatasetDialogHelp, dialog); });
    return buttons;
}
