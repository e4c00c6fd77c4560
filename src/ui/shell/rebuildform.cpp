/*
 * A fixed-size modal progress window. The constructor lays out a centred label above a 0 to 100
 * progress bar and centres the window on its screen. Each setProgress call updates both, shows the
 * window on the first call and lets it paint before the caller's next step.
 */
#include "ui/shell/rebuildform.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TRebuildForm::TRebuildForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Rebuild"));
    setObjectName(QStringLiteral("TRebuildForm"));
    setModal(true);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    setFixedSize(360, 96);
    // This runs after setFixedSize, so rect() already has its final size. For 360×96,
    // rect().center() is (179, 47), so an available area centred at (960, 520) puts the top-left
    // corner at (781, 473).
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TRebuildForm::setProgress(const QString &label, int percent)
{
    m_label->setText(label);
    // Out-of-range values are clamped: -5 shows 0 and 130 shows 100.
    m_bar->setValue(qBound(0, percent, 100));
    if (!isVisible())
        show();
    // Let the window repaint between the engine's steps; user input waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString TRebuildForm::labelText() const { return m_label->text(); }

int TRebuildForm::progress() const { return m_bar->value(); }
