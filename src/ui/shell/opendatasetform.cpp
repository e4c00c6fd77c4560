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
    const QString programDefault = WithoutTrailingDelimiter(appGlobals().defaultDataFolder);
    m_folder = new TFolderEdit(QStringLiteral("Open Dataset"), this);
    m_folder->setFolder(folder);
    m_folder->setFallbackFolder(programDefault);
    m_default = new QPushButton(QStringLiteral("Set to Program Default"), this);
    m_default->setAutoDefault(false);
    connect(m_default, &QPushButton::clicked, this,
        [this, programDefault] { m_folder->setFolder(programDefault); });

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Folder Name"), m_folder);
    auto *defaultRow = new QHBoxLayout;
    defaultRow->addStretch(1);
    defaultRow->addWidget(m_default);

    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    m_help->setEnabled(shellHelpAvailable());
    connect(buttons, &QDialogButtonBox::accepted, this, &TOpenDataSetForm::onOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(
        buttons, &QDialogButtonBox::helpRequested, this, [this] { showShellHelp(kDatasetDialogHelp, this); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(defaultRow);
    layout->addWidget(buttons);
}

void TOpenDataSetForm::onOk()
{
    finishDatasetDialog(this, m_action ? m_action(m_folder->folder()) : Status());
}
