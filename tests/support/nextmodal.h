#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Runs handler on the next modal window that opens, once the event loop has
// shown it (for dialogs a test's own call opens with exec()). For widget
// tests only.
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
