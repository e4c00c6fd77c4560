#pragma once

#include "engine/result.h"

#include <QWidget>

#include <functional>

class QDialog;
class QDialogButtonBox;
class QPushButton;
class QLineEdit;
class QToolButton;

// A folder field: a text box and a browse button that opens the folder
// picker (QFileDialog::getExistingDirectory) at the field's folder, or at
// startFolder() when the field is empty or names no folder.
class TFolderEdit : public QWidget
{
    Q_OBJECT

public:
    explicit TFolderEdit(const QString &pickerTitle, QWidget *parent = nullptr);

    QString folder() const;
    void setFolder(const QString &folder);
    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *browseButton() const { return m_browse; }

    // Where the picker starts when the field does not name a folder.
    void setFallbackFolder(const QString &folder) { m_fallback = folder; }

private:
    void onBrowse();

    QLineEdit *m_edit = nullptr;
    QToolButton *m_browse = nullptr;
    QString m_title;
    QString m_fallback;
};

// How the dataset dialogs end their OK: success accepts the dialog; a
// refusal (Refused) shows its text and keeps the dialog open; a Cancelled
// answer keeps it open silently; any other error shows its text and closes
// the dialog as cancelled.
void finishDatasetDialog(QDialog *dialog, const Status &status);

// The help context of the three dataset dialogs.
inline constexpr int kDatasetDialogHelp = 105;

// The OK / Cancel / Help row the dataset dialogs share: OK runs onOk,
// Cancel rejects, Help opens the dataset dialogs' help page. ok and help
// receive the buttons.
QDialogButtonBox *datasetDialogButtons(
    QDialog *dialog, const std::function<void()> &onOk, QPushButton **ok, QPushButton **help);
