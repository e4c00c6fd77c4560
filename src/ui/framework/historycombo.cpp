#include "ui/framework/historycombo.h"

#include <QKeyEvent>
#include <QLineEdit>

THistoryCombo::THistoryCombo(int maxEntries, QWidget *parent) : QComboBox(parent), m_maxEntries(maxEntries)
{
    setEditable(true);
    // The list order is the history's, and typing must not add entries by itself.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxCount(maxEntries);
    connect(this, &QComboBox::activated, this, [this](int) { addToHistory(currentText()); });
}

void THistoryCombo::setHistory(const QStringList &entries)
{
    const QString text = currentText();
    clear();
    addItems(entries.mid(0, m_maxEntries));
    setEditText(text);
}

QStringList THistoryCombo::history() const
{
    QStringList entries;
    for (int i = 0; i < count(); ++i)
        entries.append(itemText(i));
    return entries;
}

void THistoryCombo::addToHistory(const QString &text)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return;
    const QString shown = currentText();
    const bool readOnly = lineEdit() && lineEdit()->isReadOnly();
    if (readOnly)
        return;
    const QSignalBlocker block(this);
    const int existing = findText(value, Qt::MatchFixedString);
    if (existing == 0)
        return;
    if (existing > 0)
        removeItem(existing);
    while (count() >= m_maxEntries && count() > 0)
        removeItem(count() - 1);
    insertItem(0, value);
    setCurrentIndex(-1);
    setEditText(shown);
}

void THistoryCombo::focusOutEvent(QFocusEvent *event)
{
    addToHistory(currentText());
    QComboBox::focusOutEvent(event);
}

void THistoryCombo::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        addToHistory(currentText());
    QComboBox::keyPressEvent(event);
}
