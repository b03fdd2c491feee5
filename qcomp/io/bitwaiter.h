// TBitWaiter: the waits of the built-in back ends. A bit change and the stop request each bump
// a counter under one lock and wake every waiter; a waiter notes the counters before it tests
// the bit, so a change between its test and its sleep is never lost, and it keeps one
// deadline however often it wakes.
#pragma once

#include "io/iodriver.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class TBitWaiter
{
public:
    // Wakes the waiters to test their bits again.
    void Pulse();
    // Releases every current waiter with iwStopped.
    void Stop();
    // Runs `change` under the lock, then pulses (so a change and its pulse are one step).
    void Change(const std::function<void()> &change);

    // Waits until `getBit()` equals `wanted`; `getBit` runs without the lock held.
    int32_t Wait(const std::function<bool()> &getBit, bool wanted, int32_t timeoutMs,
                 TIoEventHandle extra);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    uint64_t changes_ = 0;
    uint64_t stops_ = 0;
};
