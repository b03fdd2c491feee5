/*
 * Adapts the error log to plain C callers. Texts are decoded into QString, and a registered type
 * goes back to the caller as an opaque handle. Posting checks that handle against the registered
 * types. Only the remote-command message reaches PostMessage.
 */
#include "errors/errorexports.h"

#include <QByteArray>

#include "errors/commerror.h"
#include "platform/textfile.h"
#include "toolkit/handles.h"
#include "toolkit/messages.h"

namespace {

// A null pointer gives an empty string and is not decoded.
QString FromModule(const char *text)
{
    return text ? DecodeText(QByteArray(text)) : QString();
}

} // namespace

extern "C" int32_t ExtRegisterError(void **handle, const char *code, const char *text,
                                    uint8_t countsToLimit, uint8_t show, uint8_t log)
{
    TCommError *type = nullptr;
    const bool made = RegisterError(type, FromModule(code), FromModule(text), log != 0, show != 0,
                                    countsToLimit != 0);
    // The handle may be null when a caller only wants the return value.
    if (handle)
        *handle = type;
    return made ? 1 : 0;
}

extern "C" void ExtPostError(void *handle, const char *message)
{
    // A module's handle is checked before use: a stale or wrong one must not crash the program.
    if (!IsErrorType(handle))
        return;
    static_cast<TCommError *>(handle)->Post(FromModule(message));
}

extern "C" int32_t ExtPostMessage(int32_t handle, uint32_t message, intptr_t wParam, intptr_t lParam)
{
    if (message != uint32_t(Msg::RemoteCommand))
        return 0;
    return PostMessage(THandle(handle), int(message), qintptr(wParam), qintptr(lParam)) ? 1 : 0;
}
