/*
 * Runs the "Copy Lyrics" pass from a small fixed-size dialog. copy() locks the window and calls
 * CopyLyrics with a callback. For each step the callback sets the bar, emits progressChanged and
 * lets pending events run. Afterwards copy() unlocks the window and shows any error the pass
 * returned.
 */
#include "ui/songs/copylyricsform.h"

#include "core/shell/messages.h"
#include "core/songs/songmerge.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TCopyLyricsForm::TCopyLyricsForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TCopyLyricsForm"));
    setWindowTitle(QStringLiteral("Copy Lyrics"));

    m_text = new QLabel(
        QStringLiteral("This will copy existing song lyrics into the new Presentation Lyrics field for "
                       "all songs where the Presentation Lyrics are currently empty."),
        this);
    m_text->setWordWrap(true);
    m_text->setFixedWidth(360);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbProgress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_copy = new QPushButton(QStringLiteral("Copy"), this);
    m_copy->setObjectName(QStringLiteral("btnCopy"));
    m_copy->setDefault(true);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_close);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    // With SetFixedSize the dialog takes its layout's size hint and cannot be resized; the label's
    // fixed 360-pixel width sets the width.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_copy, &QPushButton::clicked, this, &TCopyLyricsForm::copy);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void TCopyLyricsForm::copy()
{
    m_copy->setEnabled(false);
    m_close->setEnabled(false);
    // processEvents runs inside the pass, so the whole window is disabled as well as both buttons:
    // a click cannot start a second pass or close the dialog in the middle of one.
    setEnabled(false);
    // The pass runs on the window's thread: pending events keep it painted.
    const auto result = CopyLyrics([this](int k, int n) {
        // The percentage goes to a bar whose range the constructor set to 0 to 100, and the same
        // value goes to listeners through progressChanged.
        const int percent = CopyLyricsPercent(k, n);
        m_progress->setValue(percent);
        emit progressChanged(percent);
        QCoreApplication::processEvents();
    });
    // The window is enabled again whatever the result, before any error is shown.
    setEnabled(true);
    m_copy->setEnabled(true);
    m_close->setEnabled(true);
    if (!result.ok())
        showError(result.message());
}
