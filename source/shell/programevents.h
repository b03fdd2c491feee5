// Logic-program events by name ("PageTabsCreated", "BeforeApplicationRun", "UserChange",
// "StopRun" ...): the program of that name is started when one exists. The "Logic Programs"
// window installs the handler; until then an event starts nothing.
#pragma once

#include <QString>
#include <functional>

using TProgramEventHandler = std::function<bool(const QString &name)>;

void SetProgramEventHandler(TProgramEventHandler handler);
// Starts the event's program; true when one was started. GUI thread.
bool StartProgramEvent(const QString &name);
