#pragma once

#include <QCursor>
#include <QGuiApplication>

// The hourglass for the lifetime of the object, put back however the work
// ends. Header only: the separately loaded synchronization library uses it
// too.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    Q_DISABLE_COPY(WaitCursor)
};
