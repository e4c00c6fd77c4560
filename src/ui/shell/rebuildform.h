#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The "Rebuild" window: a small dialog-style window centred on
// the screen with one centred label and a progress bar. It only shows
// progress; RebuildDataFiles drives it through setProgress.
class TRebuildForm : public QDialog
{
    Q_OBJECT

public:
    explicit TRebuildForm(QWidget *parent = nullptr);

    // Shows label and percent, shows the window and lets it paint.
    void setProgress(const QString &label, int percent);

    QString labelText() const;
    int progress() const;

private:
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
};
