// A module loaded at run time, as the order communication module is: it is handed the error
// log's two C functions through "CommTellErrorPointer" and reports from threads of its own.
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "errors/errorexports.h"

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
TExtRegisterError gRegister = nullptr;
TExtPostError gPost = nullptr;
} // namespace

PLUGIN_EXPORT void CommTellErrorPointer(TExtRegisterError registerError, TExtPostError postError)
{
    gRegister = registerError;
    gPost = postError;
}

// Registers `code` (Show and Log on, counting) and posts `lines` lines "<code> t<i> n<j>" from
// each of `threads` threads. Returns the registration's result; -1 without the functions or
// when a second registration of the code does not give the same handle back.
PLUGIN_EXPORT int32_t PluginRun(const char *code, const char *text, int threads, int lines)
{
    if (!gRegister || !gPost)
        return -1;
    void *handle = nullptr;
    const int32_t made = gRegister(&handle, code, text, 1, 1, 1);
    void *again = nullptr;
    gRegister(&again, code, "another text", 0, 0, 0);
    if (!handle || again != handle)
        return -1;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([handle, code, t, lines] {
            char buffer[128];
            for (int i = 0; i < lines; ++i) {
                std::snprintf(buffer, sizeof buffer, "%s t%d n%d", code, t, i);
                gPost(handle, buffer);
            }
        });
    for (auto &w : workers)
        w.join();
    return made;
}

// Passes what a careless module might: a handle of its own making, null texts.
PLUGIN_EXPORT int32_t PluginMisuse()
{
    if (!gRegister || !gPost)
        return -1;
    int local = 0;
    gPost(&local, "not a handle");
    gPost(nullptr, "null handle");
    void *handle = &local;
    const int32_t made = gRegister(&handle, nullptr, nullptr, 1, 1, 1);
    gRegister(nullptr, "pluginnull", "no place for the handle", 0, 1, 1);
    return handle == nullptr && made == 0 ? 0 : 1;
}

// Posts one line through a handle the caller got from PluginRun's code.
PLUGIN_EXPORT void PluginPost(const char *code, const char *message)
{
    void *handle = nullptr;
    gRegister(&handle, code, "", 0, 0, 0);
    gPost(handle, message);
}
