/*
 * A modal progress dialog for a long report run. step() writes the current text into the label and
 * processes pending events so the Cancel click can arrive. Cancel and any other reject only set a
 * flag that the next step() returns; closing the window is left to the run.
 */
#include "ui/reports/reportstatusform.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TVFStatusForm::TVFStatusForm(const QString &caption, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TVFStatusForm"));
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Report Status") : caption);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setMinimumWidth(260);
    m_status->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_status);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    layout->addWidget(m_cancel, 0, Qt::AlignCenter);
    connect(m_cancel, &QPushButton::clicked, this, &TVFStatusForm::reject);
}

bool TVFStatusForm::step(const QString &text, int page)
{
    // Every "%p" in the text becomes the page number, so "Printing page %p" with 3 reads "Printing
    // page 3".
    m_status->setText(QString(text).replace(QStringLiteral("%p"), QString::number(page)));
    QCoreApplication::processEvents();
    return !m_cancelled;
}

void TVFStatusForm::reject()
{
    // The window stays until the report has stopped; the run closes it.
    m_cancelled = true;
    // Disabling the button makes a second click impossible while the run finishes its current
    // step.
    m_cancel->setEnabled(false);
}
