#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Helpers for widget tests only.

// Runs handler on the first modal window wanted accepts, once the event
// loop has shown it.
inline void onModalWhere(std::function<bool(QWidget *)> wanted, std::function<void(QWidget *)> handler)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [wanted, handler, poll] {
        if (QWidget *modal = QApplication::activeModalWidget();
            modal && modal->isVisible() && wanted(modal)) {
            handler(modal);
            *poll = nullptr;
        } else {
            QTimer::singleShot(10, *poll);
        }
    };
    QTimer::singleShot(0, *poll);
}

// Runs handler on the next modal window that opens, once the event loop has
// shown it (for dialogs a test's own call opens with exec()).
inline void onNextModal(std::function<void(QWidget *)> handler, QWidget *notThis = nullptr)
{
    onModalWhere([notThis](QWidget *modal) { return modal != notThis; }, std::move(handler));
}

// Runs handler once a modal window of type T is up; others that come and go
// first (the status window while a report generates) are passed over.
template <typename T> void onNextModalOf(std::function<void(T *)> handler)
{
    onModalWhere([](QWidget *modal) { return qobject_cast<T *>(modal) != nullptr; },
        [handler](QWidget *modal) { handler(static_cast<T *>(modal)); });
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

// Opens a manager window as the main window makes it: in a shown MDI area,
// which area keeps. Form is a manager with a static create(QMdiArea *).
template <typename Form> Form *openManager(std::unique_ptr<QMdiArea> &area)
{
    area = std::make_unique<QMdiArea>();
    area->resize(1100, 760);
    area->show();
    QMdiSubWindow *sub = Form::create(area.get());
    if (!sub)
        return nullptr;
    sub->resize(1000, 700);
    sub->show();
    return qobject_cast<Form *>(sub->widget());
}
