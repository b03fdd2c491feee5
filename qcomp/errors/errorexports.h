// The error log for modules loaded at run time (shared libraries): plain C functions that the
// program hands to a module (the order communication module gets both through its
// "CommTellErrorPointer" entry) and also exports under these names. Texts are zero-terminated,
// read as UTF-8 when valid, else as Latin-1. Any thread may call them. A module finds the
// post function by its exported name (the program exports these three dynamically).
#pragma once

#include <cstdint>

#define ILVO_ERROR_EXPORT __attribute__((visibility("default")))

extern "C" {

// Registers an error type; `*handle` receives it (the existing type for a known code). Returns
// 1 when a new type was made, else 0; an empty or unusable code gives 0 and a null handle.
typedef int32_t (*TExtRegisterError)(void **handle, const char *code, const char *text,
                                     uint8_t countsToLimit, uint8_t show, uint8_t log);
// Reports a line under a handle from the register function; other handles are ignored.
typedef void (*TExtPostError)(void *handle, const char *message);

ILVO_ERROR_EXPORT int32_t ExtRegisterError(void **handle, const char *code, const char *text,
                                           uint8_t countsToLimit, uint8_t show, uint8_t log);
ILVO_ERROR_EXPORT void ExtPostError(void *handle, const char *message);

// Posts a message to a window handle (any thread, never waits). Only the remote-command
// message (0xBD0) is taken from a module: other numbers could reach handlers that trust their
// arguments. Returns 1 when queued, 0 for a stale handle (dropped) or another message.
typedef int32_t (*TExtPostMessage)(int32_t handle, uint32_t message, intptr_t wParam, intptr_t lParam);
ILVO_ERROR_EXPORT int32_t ExtPostMessage(int32_t handle, uint32_t message, intptr_t wParam, intptr_t lParam);

} // extern "C"
