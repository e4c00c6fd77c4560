/*
 * Builds the Save Dataset As dialog: one folder field filled with folder, whose fallback is the
 * program's default data folder without its trailing delimiter, above the buttons from
 * datasetDialogButtons, whose OK callback is onOk. onOk passes folder() to the action and the
 * resulting Status to finishDatasetDialog.
 */
#include "ui/shell/savedatasetform.h"

#include "core/shell/appglobals.h"
#include "ui/shell/folderedit.h"
#include "ui/shell/shellservices.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

TSaveDatasetForm::TSaveDatasetForm(const QString &folder, Action action, QWidget *parent)
    : QDialog(parent)
    , m_action(std::move(action))
{
    setWindowTitle(QStringLiteral("Save Dataset As"));
    setObjectName(QStringLiteral("TSaveDatasetForm"));
    m_folder = new TFolderEdit(QStringLiteral("Save Dataset To"), this);
    m_folder->setFolder(folder);
    m_folder->setFallbackFolder(WithoutTrailingDelimiter(appGlobals().defaultDataFolder));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Save Dataset To"), m_folder);

    auto *buttons = datasetDialogButtons(
        this, [this] { onOk(); }, &m_ok, &m_help);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

QString TSaveDatasetForm::folder() const { return m_folder->folder(); }

// folder() reads the field at the moment OK is pressed; with no action set, a default-constructed
// Status is passed.
void TSaveDatasetForm::onOk() { finishDatasetDialog(this, m_action ? m_action(folder()) : Status()); }
