#pragma once

#include <QComboBox>

// A most-recently-used box: an editable combo whose drop-down holds the
// program-wide history list it was given. A value the user settles on
// (leaving the box, Enter, or picking an entry) moves to the top of the
// list; the list keeps at most maxEntries entries. The owner takes the list
// back (history()) when it closes, to keep it in the settings.
class THistoryCombo : public QComboBox
{
    Q_OBJECT

public:
    explicit THistoryCombo(int maxEntries = 20, QWidget *parent = nullptr);

    int maxEntries() const { return m_maxEntries; }
    void setHistory(const QStringList &entries);
    QStringList history() const;
    // Puts text at the top (an entry equal in any case is moved, not doubled).
    void addToHistory(const QString &text);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_maxEntries;
};
