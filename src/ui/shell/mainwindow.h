#pragma once

#include <QMainWindow>

class QLabel;

// The program's main window. It owns the dataset for the run: opening it
// when first shown and closing it (which writes the settings) when closed.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);

    void updateCommands();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void onStart();

    QLabel *m_datasetLabel = nullptr;
    bool m_started = false;
};
