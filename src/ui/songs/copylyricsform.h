#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// "Copy Lyrics": fills the presentation lyrics of every song of the open
// dataset that has none, from its chord lyrics, with a progress bar. The
// window is disabled during the pass and enabled again afterwards, also
// after an error (which is shown).
class TCopyLyricsForm : public QDialog
{
    Q_OBJECT

public:
    explicit TCopyLyricsForm(QWidget *parent = nullptr);

    QProgressBar *progressBar() const { return m_progress; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *closeButton() const { return m_close; }

    // The "Copy" button's work.
    void copy();

signals:
    // After each step of the pass, with the bar's new value.
    void progressChanged(int percent);

private:
    QLabel *m_text = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_close = nullptr;
};
