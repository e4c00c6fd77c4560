/*
 * Builds the New Dataset dialog: a root folder field filled with rootFolder and an empty name
 * field, above the buttons from datasetDialogButtons, whose OK callback is onOk. onOk hands the
 * root folder and the trimmed name to the action and passes the action's Status to
 * finishDatasetDialog.
 */
#include "ui/shell/newdatasetform.h"

#include "ui/shell/folderedit.h"
#include "ui/shell/shellservices.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TNewDataSetForm::TNewDataSetForm(const QString &rootFolder, Action action, QWidget *parent)
    : QDialog(parent)
    , m_action(std::move(action))
{
    setWindowTitle(QStringLiteral("New Dataset"));
    setObjectName(QStringLiteral("TNewDataSetForm"));
    m_root = new TFolderEdit(QStringLiteral("Root Folder"), this);
    m_root->setFolder(rootFolder);
    m_name = new QLineEdit(this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Root Folder"), m_root);
    form->addRow(QStringLiteral("New Folder Name"), m_name);

    auto *buttons = datasetDialogButtons(
        this, [this] { onOk(); }, &m_ok, &m_help);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Focus starts on the name field because the root folder arrives already filled in.
    m_name->setFocus();
}

void TNewDataSetForm::onOk()
{
    // A name typed as "  Songs " reaches the action as "Songs"; with no action set, a
    // default-constructed Status goes to finishDatasetDialog.
    finishDatasetDialog(this, m_action ? m_action(m_root->folder(), m_name->text().trimmed()) : Status());
}
