#pragma once

#include "engine/result.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;
class TFolderEdit;

// The New Dataset dialog. OK runs the action with the root
// folder and the new folder's name; see finishDatasetDialog for how its
// answer ends the dialog (the main window gives NewDataset).
class TNewDataSetForm : public QDialog
{
    Q_OBJECT

public:
    using Action = std::function<Status(const QString &rootFolder, const QString &folderName)>;

    TNewDataSetForm(const QString &rootFolder, Action action, QWidget *parent = nullptr);

    TFolderEdit *rootEdit() const { return m_root; }
    QLineEdit *nameEdit() const { return m_name; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *helpButton() const { return m_help; }

private:
    void onOk();

    Action m_action;
    TFolderEdit *m_root = nullptr;
    QLineEdit *m_name = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_help = nullptr;
};
