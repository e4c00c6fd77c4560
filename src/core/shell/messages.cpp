/*
 * Keeps the message, confirm and busy hooks in function-local statics. The setters replace them,
 * and callers check whether each one is empty before falling back to stderr, to No, or to nothing.
 */
#include "core/shell/messages.h"

#include <cstdio>

namespace {

MessageHandler &messageHandler()
{
    static MessageHandler handler;
    return handler;
}

ConfirmHandler &confirmHandler()
{
    static ConfirmHandler handler;
    return handler;
}

BusyHandler &busyHandler()
{
    static BusyHandler handler;
    return handler;
}

} // namespace

void setMessageHandler(MessageHandler handler) { messageHandler() = std::move(handler); }
void setConfirmHandler(ConfirmHandler handler) { confirmHandler() = std::move(handler); }
void setBusyHandler(BusyHandler handler) { busyHandler() = std::move(handler); }

void showMessage(MessageKind kind, const QString &text)
{
    if (messageHandler()) {
        messageHandler()(kind, text);
        return;
    }
    // With no handler installed, the text goes to stderr in the local 8-bit encoding.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

bool ConfirmYesNo(const QString &text)
{
    if (confirmHandler())
        return confirmHandler()(text);
    // With no handler installed, the answer is always No.
    return false;
}

BusyScope::BusyScope()
    : m_handler(busyHandler())
{
    if (m_handler)
        m_handler(true);
}

BusyScope::~BusyScope()
{
    if (m_handler)
        m_handler(false);
}
