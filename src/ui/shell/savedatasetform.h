#pragma once

#include "engine/result.h"

#include <QDialog>

#include <functional>

class QPushButton;
class TFolderEdit;

// The Save Dataset As dialog. The field starts with the current
// dataset folder. OK runs the action (the main window gives CopyDatasetTo):
// a refusal keeps the dialog open, a No to the question keeps it open, a
// copy failure shows its message and closes the dialog as cancelled.
class TSaveDatasetForm : public QDialog
{
    Q_OBJECT

public:
    using Action = std::function<Status(const QString &folder)>;

    TSaveDatasetForm(const QString &folder, Action action, QWidget *parent = nullptr);

    QString folder() const;
    TFolderEdit *folderEdit() const { return m_folder; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *helpButton() const { return m_help; }

private:
    void onOk();

    Action m_action;
    TFolderEdit *m_folder = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_help = nullptr;
};
