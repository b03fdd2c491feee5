/*
 * Holds one pending command per conveyor and sends them out through apply. Queue overwrites a
 * slot, and Signal either wakes the own thread or drains on the caller's thread. Drain sends a
 * pending stop first, then the other slots in turn after the conveyor sent last, copying each slot
 * under mutex_ and calling apply without it. The destructor sets terminated_, wakes and joins, so
 * queued commands are dropped.
 */
#include "convthread.h"

TConvThread::TConvThread(TApply apply, bool ownThread) : apply_(std::move(apply)), own_(ownThread)
{
    if (own_)
        thread_ = std::thread([this] { Body(); });
}

TConvThread::~TConvThread()
{
    {
        std::lock_guard lock(mutex_);
        terminated_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TConvThread::Queue(int conveyor, double hz, bool resetFirst)
{
    if (conveyor < 1 || conveyor > 4)
        return;
    std::lock_guard lock(mutex_);
    slots_[size_t(conveyor - 1)] = {hz, resetFirst, true};
}

void TConvThread::Signal()
{
    if (!own_) {
        Drain();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    wake_.notify_one();
}

bool TConvThread::Pending() const
{
    std::lock_guard lock(mutex_);
    for (const TSlot &s : slots_)
        if (s.pending)
            return true;
    return false;
}

int TConvThread::Drain()
{
    // drainMutex_ serialises the own thread and any direct Drain call, so two drains never
    // interleave their apply calls.
    std::lock_guard drain(drainMutex_);
    int sent = 0;
    int last = 0; // the conveyor sent last: the others take their turns after it
    for (;;) {
        int n = 0;
        TSlot s;
        {
            std::lock_guard lock(mutex_);
            if (terminated_)
                return sent;
            // A stop goes first: it never waits behind other conveyors' runs.
            for (int k = 1; k <= 4 && !n; ++k)
                if (slots_[size_t(k - 1)].pending && slots_[size_t(k - 1)].hz == 0)
                    n = k;
            for (int step = 1; step <= 4 && !n; ++step) {
                // Round robin after the last conveyor: with last 2 the order is 3, 4, 1, 2; with
                // last 0 it is 1 to 4.
                const int k = (last + step - 1) % 4 + 1;
                if (slots_[size_t(k - 1)].pending)
                    n = k;
            }
            if (!n)
                return sent;
            s = slots_[size_t(n - 1)];
            slots_[size_t(n - 1)].pending = false;
        }
        last = n;
        ++sent;
        // apply runs outside mutex_, so Queue and Pending never wait for the inverter line.
        if (apply_)
            apply_(n, s.hz, s.reset);
    }
}

void TConvThread::Body()
{
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Several Signals before the thread wakes collapse into one drain, which empties every
            // slot anyway.
            wake_.wait(lock, [this] { return signalled_ || terminated_; });
            if (terminated_)
                return;
            signalled_ = false;
        }
        Drain();
    }
}
