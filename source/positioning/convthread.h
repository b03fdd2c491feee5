// TConvThread: the one applier of conveyor frequency commands. Four slots, one per conveyor,
// each holding only the latest command; callers fill a slot under the lock and return at once,
// and the thread sends the commands out through `apply` (the machine control window's gate in
// the program, a fake in tests), the lock held only to copy one slot. Nobody who queues waits
// for the inverter line. Without a thread of its own (virtual time) the caller runs Drain().
#pragma once

#include <array>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TConvThread
{
public:
    // apply(conveyor 1..4, hz, resetFirst): reset the inverter's fault first when asked, then
    // send the frequency.
    using TApply = std::function<void(int conveyor, double hz, bool resetFirst)>;

    explicit TConvThread(TApply apply, bool ownThread = true);
    ~TConvThread(); // ends the thread; commands still queued are dropped

    // Fills slot n (1..4) with the latest command; others numbers are ignored.
    void Queue(int conveyor, double hz, bool resetFirst);
    // Wakes the thread once for what was queued (or drains on the caller's thread).
    void Signal();
    // Applies pending slots until none is left, a stop (0 Hz) before any other command and the
    // others in turn; the number of commands sent.
    int Drain();
    bool Pending() const;

private:
    struct TSlot
    {
        double hz = 0;
        bool reset = false;
        bool pending = false;
    };
    void Body();

    TApply apply_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::array<TSlot, 4> slots_{};
    bool signalled_ = false;
    bool terminated_ = false;
    bool own_;
    std::mutex drainMutex_; // one drain at a time: commands leave in order
    std::thread thread_;
};
