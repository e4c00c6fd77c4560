/*
 * Builds the Open Dataset dialog: a folder field filled with folder, a button that resets the
 * field to the program's default data folder, and the buttons from datasetDialogButtons, whose OK
 * callback is onOk. onOk passes the field's folder to the action and the action's Status to
 * finishDatasetDialog.
 */
#include "ui/shell/opendatasetform.h"

#include "core/shell/appglobals.h"
#include "ui/shell/folderedit.h"
#include "ui/shell/shellservices.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TOpenDataSetForm::TOpenDataSetForm(const QString &folder, Action action, QWidget *parent)
    : QDialog(parent)
    , m_action(std::move(action))
{
    setWindowTitle(QStringLiteral("Open Dataset"));
    setObjectName(QStringLiteral("TOpenDataSetForm"));
    // Read once here, without its trailing delimiter, and used both as the field's fallback and,
    // copied into the lambda below, as the reset value.
    const QString programDefault = WithoutTrailingDelimiter(appGlobals().defaultDataFolder);
    m_folder = new TFolderEdit(QStringLiteral("Open Dataset"), this);
    m_folder->setFolder(folder);
    m_folder->setFallbackFolder(programDefault);
    m_default = new QPushButton(QStringLiteral("Set to Program Default"), this);
    // Not auto-default, so it never becomes the default button that Enter presses.
    m_default->setAutoDefault(false);
    connect(m_default, &QPushButton::clicked, this,
        [this, programDefault] { m_folder->setFolder(programDefault); });

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Folder Name"), m_folder);
    auto *defaultRow = new QHBoxLayout;
    defaultRow->addStretch(1);
    defaultRow->addWidget(m_default);

    auto *buttons = datasetDialogButtons(
        this, [this] { onOk(); }, &m_ok, &m_help);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(defaultRow);
    layout->addWidget(buttons);
}

void TOpenDataSetForm::onOk()
{
    // With no action set, a default-constructed Status goes to finishDatasetDialog.
    finishDatasetDialog(this, m_action ? m_action(m_folder->folder()) : Status());
}
