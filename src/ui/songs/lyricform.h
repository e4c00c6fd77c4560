#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The lyric editor: one memo in the lyrics font with "Save" and "Cancel"
// centred as a pair below it, whatever the window's size. The caller sets
// the caption and the text (stored CR LF lines), runs it (execDialog) and
// reads the text back after "Save". Read-only use (viewing another
// dataset's lyrics) disables "Save".
class TLyricForm : public QDialog
{
    Q_OBJECT

public:
    explicit TLyricForm(QWidget *parent = nullptr);

    QPlainTextEdit *memo() const { return m_memo; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The text as the tables keep it (CR LF between lines).
    void setLyrics(const QString &text);
    QString lyrics() const;
    void setReadOnly(bool readOnly);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeButtons();

    QPlainTextEdit *m_memo = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
};
