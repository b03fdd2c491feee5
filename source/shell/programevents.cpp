/*
 * Keeps one handler for the whole process in a function-local static; while it is empty, every
 * event returns false.
 */
#include "programevents.h"

namespace {
TProgramEventHandler &Handler()
{
    static TProgramEventHandler handler;
    return handler;
}
} // namespace

void SetProgramEventHandler(TProgramEventHandler handler) { Handler() = std::move(handler); }

bool StartProgramEvent(const QString &name)
{
    return Handler() ? Handler()(name) : false;
}
