/*
 * Blocks a caller until a bit reaches the wanted state, the time runs out, Stop is called, or an
 * extra event is set, returning iwReached, iwTimeout, iwStopped or iwExtraEvent. Pulse, Stop and
 * Change only bump counters under the mutex and notify everyone.
 */
#include "io/bitwaiter.h"

#include "io/ioevent.h"

#include <chrono>

void TBitWaiter::Pulse()
{
    {
        std::lock_guard lock(mutex_);
        ++changes_;
    }
    cv_.notify_all();
}

void TBitWaiter::Stop()
{
    {
        std::lock_guard lock(mutex_);
        ++stops_;
    }
    cv_.notify_all();
}

void TBitWaiter::Change(const std::function<void()> &change)
{
    {
        std::lock_guard lock(mutex_);
        change();
        ++changes_;
    }
    cv_.notify_all();
}

int32_t TBitWaiter::Wait(const std::function<bool()> &getBit, bool wanted, int32_t timeoutMs,
                         TIoEventHandle extra)
{
    using Clock = std::chrono::steady_clock;
    // A negative timeout means no deadline. The deadline is fixed once, so repeated wake-ups never
    // extend it.
    const bool unlimited = timeoutMs < 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);

    TIoEvent *event = nullptr;
    if (extra != 0) {
        event = TIoEvent::FromHandle(extra);
        if (!event) // not an event of ours: the wait fails as a bad handle does
            return getBit() == wanted ? iwReached : iwTimeout;
        event->Attach(&mutex_, &cv_);
    }

    std::unique_lock lock(mutex_);
    // The stop count is noted before the loop, so only Stop calls made after the wait began
    // release it.
    const uint64_t stops = stops_;
    int32_t result = iwTimeout;
    for (;;) {
        // The snapshot is taken before the bit is tested unlocked, so a Pulse during getBit makes
        // `woken` true at once.
        const uint64_t changes = changes_;
        lock.unlock();
        const bool reached = getBit() == wanted;
        lock.lock();
        if (reached) {
            result = iwReached;
            break;
        }
        const auto woken = [&] {
            return changes_ != changes || stops_ != stops || (event && event->IsSet());
        };
        if (unlimited)
            cv_.wait(lock, woken);
        else if (!cv_.wait_until(lock, deadline, woken))
            break; // time-out
        // A stop wins over the extra event; a plain change loops back to test the bit again.
        if (stops_ != stops) {
            result = iwStopped;
            break;
        }
        if (event && event->IsSet()) {
            result = iwExtraEvent;
            break;
        }
    }
    lock.unlock();
    if (event)
        event->Detach(&cv_);
    return result;
}
