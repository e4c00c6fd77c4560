#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Helpers for widget tests only.

// Runs handler on the next modal window that opens, once the event loop has
// shown it (for dialogs a test's own call opens with exec()).
inline void onNextModal(std::function<void(QWidget *)> handler, QWidget *notThis = nullptr)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [handler, poll, notThis] {
        if (QWidget *modal = QApplication::activeModalWidget();
            modal && modal->isVisible() && modal != notThis) {
            handler(modal);
            *poll = nullptr;
        } else {
            QTimer::singleShot(10, *poll);
        }
    };
    QTimer::singleShot(0, *poll);
}

// Opens box's drop-down as the user does (Alt+Down) and counts the entries
// it shows whole; -1 when it does not open.
inline int entriesShownWhenOpened(QComboBox *box)
{
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    QAbstractItemView *view = box->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); }, 2000))
        return -1;
    const QRect shown = view->viewport()->rect();
    int whole = 0;
    for (int r = 0; r < box->count(); ++r)
        if (shown.contains(view->visualRect(view->model()->index(r, box->modelColumn()))))
            ++whole;
    box->hidePopup();
    return whole;
}
