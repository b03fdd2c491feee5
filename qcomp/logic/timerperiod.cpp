/*
 * Records the requested timer period, clamped to 0..20 ms, for later reads.
 */
#include "logic/timerperiod.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<int> gPeriod{0};
} // namespace

void RequestTimerPeriod(int ms) { gPeriod.store(std::clamp(ms, 0, 20)); }

int TimerPeriod() { return gPeriod.load(); }
