#pragma once

#include "engine/result.h"

#include <QDialog>

#include <functional>

class QPushButton;
class TFolderEdit;

// The Open Dataset dialog. The field starts with folder (the
// current dataset folder or, when none is open, the previous one). OK runs
// the action with the folder; see finishDatasetDialog.
class TOpenDataSetForm : public QDialog
{
    Q_OBJECT

public:
    using Action = std::function<Status(const QString &folder)>;

    TOpenDataSetForm(const QString &folder, Action action, QWidget *parent = nullptr);

    TFolderEdit *folderEdit() const { return m_folder; }
    QPushButton *defaultButton() const { return m_default; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *helpButton() const { return m_help; }

private:
    void onOk();

    Action m_action;
    TFolderEdit *m_folder = nullptr;
    QPushButton *m_default = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_help = nullptr;
};
