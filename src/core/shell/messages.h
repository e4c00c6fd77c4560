#pragma once

#include <QString>

#include <functional>

// The core never shows a window. Where the program must tell the user
// something (or ask Yes/No) in the middle of a core operation, it goes
// through these hooks; the windows install message boxes, klcli prints to
// standard error, tests record what was said.
enum class MessageKind { Error, Information, Warning };

using MessageHandler = std::function<void(MessageKind, const QString &)>;
using ConfirmHandler = std::function<bool(const QString &)>;

// Installs the handlers; an empty function restores the default (messages
// go to standard error, confirmations answer No).
void setMessageHandler(MessageHandler handler);
void setConfirmHandler(ConfirmHandler handler);

void showMessage(MessageKind kind, const QString &text);
inline void showError(const QString &text) { showMessage(MessageKind::Error, text); }
inline void showInformation(const QString &text) { showMessage(MessageKind::Information, text); }
inline void showWarning(const QString &text) { showMessage(MessageKind::Warning, text); }

// A Yes/No confirmation; true for Yes.
bool ConfirmYesNo(const QString &text);

// A core operation the user may have to wait for marks itself busy; the
// windows show the busy cursor meanwhile, klcli and the tests nothing. The
// handler hears true when a busy stretch starts and false when it ends;
// stretches nest. An empty function restores the default (nothing).
using BusyHandler = std::function<void(bool busy)>;
void setBusyHandler(BusyHandler handler);

// Busy for its lifetime.
class BusyScope
{
public:
    BusyScope();
    ~BusyScope();
    Q_DISABLE_COPY(BusyScope)

private:
    // The handler that heard the start hears the end, even when another was
    // installed in between.
    BusyHandler m_handler;
};
