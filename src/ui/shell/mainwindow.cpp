#include "ui/shell/mainwindow.h"

#include "core/shell/appglobals.h"
#include "core/storage/dataset.h"

#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(appGlobals().productName);
    m_datasetLabel = new QLabel(this);
    statusBar()->addWidget(m_datasetLabel, 1);
    resize(1024, 700);
    datasetSteps().updateCommands = [this] { updateCommands(); };
    updateCommands();
}

void TMainForm::updateCommands()
{
    const QString folder = appGlobals().currentDataset;
    m_datasetLabel->setText(QStringLiteral("Current Dataset: ")
                            + (folder.isEmpty() || !datasetState().open ? QStringLiteral("<< No Dataset Opened >>") : folder));
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_started) {
        m_started = true;
        // Start work once the window is on screen, as a posted message would.
        QTimer::singleShot(0, this, &TMainForm::onStart);
    }
}

void TMainForm::onStart()
{
    if (!appGlobals().currentDataset.isEmpty())
        (void)OpenDataset();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    CloseDataset();
    datasetSteps().updateCommands = nullptr;
    event->accept();
}
