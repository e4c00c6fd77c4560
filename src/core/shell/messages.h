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
