#include "ui/framework/historycombo.h"

#include <QKeyEvent>
#include <QLineEdit>

THistoryCombo::THistoryCombo(int maxEntries, QWidget *parent)
    : QComboBox(parent)
    , m_maxEntries(maxEntries)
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
    if (existing == 0) {
        setItemText(0, value);
    } else {
        if (existing > 0)
            removeItem(existing);
        while (count() >= m_maxEntries && count() > 0)
            removeItem(count() - 1);
        insertItem(0, value);
    }
    // The box keeps showing what it showed. When that is the top entry, the
    // box is put on it: a box on no entry whose text matches one is "chosen"
    // by the combo box itself when the focus leaves, which would write the
    // record as if the user had picked it.
    setCurrentIndex(shown == value ? 0 : -1);
    if (currentText() != shown)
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
