/*
 * Gives combo boxes that cannot be typed into a case-insensitive type-to-find, and caps how many
 * rows their drop-down shows. The filter is owned by its box and keeps the letters typed so far
 * plus a timer. A key within the application's keyboard interval extends the letters; a later key
 * starts them afresh. pick chooses the row, and a change of row is applied and announced with the
 * box's user-pick signals.
 */
#include "ui/framework/listboxes.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>

namespace {

class ListTyping : public QObject
{
public:
    // The box is the parent, so the filter is deleted with the box.
    explicit ListTyping(QComboBox *box)
        : QObject(box)
        , m_box(box)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Editable boxes keep their own line-edit typing; returning false passes the event on
        // untouched.
        if (watched != m_box || event->type() != QEvent::KeyPress || m_box->isEditable())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const QString text = key->text();
        // Only a single printable, non-space character is handled; navigation and other keys reach
        // the box as usual.
        if (text.size() != 1 || !text.at(0).isPrint() || text.at(0).isSpace())
            return false;
        const bool joined
            = m_lastKey.isValid() && m_lastKey.elapsed() < QApplication::keyboardInputInterval();
        m_lastKey.start();
        int row = -1;
        // Example: "a" then "b" quickly searches "ab"; if no entry starts with "ab", the search
        // restarts with "b" alone.
        if (joined) {
            m_typed += text;
            row = pick(m_typed);
        }
        if (row < 0) {
            m_typed = text;
            row = pick(m_typed);
        }
        if (row >= 0 && row != m_box->currentIndex()) {
            m_box->setCurrentIndex(row);
            // setCurrentIndex alone does not emit these, so they are sent by hand to reach
            // listeners of the user's pick.
            emit m_box->activated(row);
            emit m_box->textActivated(m_box->itemText(row));
        }
        // The key is eaten even when nothing matched, so the box's own key search never runs.
        return true;
    }

private:
    int pick(const QString &typed) const
    {
        QList<int> rows;
        int exact = -1;
        for (int row = 0; row < m_box->count(); ++row) {
            const QString item = m_box->itemText(row);
            if (!item.startsWith(typed, Qt::CaseInsensitive))
                continue;
            rows.append(row);
            if (exact < 0 && item.compare(typed, Qt::CaseInsensitive) == 0)
                exact = row;
        }
        if (rows.isEmpty())
            return -1;
        const int current = m_box->currentIndex();
        // Example: entries "Ab", "A", "Ac" with "A" current at row 1; typing "a" steps to row 2,
        // and typing it again wraps to row 0.
        if (typed.size() == 1 && m_box->currentText().startsWith(typed, Qt::CaseInsensitive)) {
            // Stepping on: the next entry after the current one, round to the first.
            for (int row : std::as_const(rows))
                if (row > current)
                    return row;
            return rows.first();
        }
        // Otherwise the equal entry wins: with "Ab", "A" and "B" current, "a" picks row 1.
        return exact >= 0 ? exact : rows.first();
    }

    QComboBox *m_box;
    QString m_typed;
    QElapsedTimer m_lastKey;
};

} // namespace

void LimitDropDownRows(QComboBox *box, int rows)
{
    box->setMaxVisibleItems(rows);
    // A list drop-down (not a menu) is the kind that honours the limit.
    box->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
}

void installListTyping(QComboBox *box) { box->installEventFilter(new ListTyping(box)); }
