// Waits for something the event loop brings about: checks `done`, lets events run for a few
// milliseconds, and checks again until it holds (true) or `ms` have passed (false). Tests wait
// for the event they expect, never a fixed time.
#pragma once

#include <functional>

bool Eventually(const std::function<bool()> &done, int ms = 20000);
