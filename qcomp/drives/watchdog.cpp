/*
 * Runs a polling thread for one line's inverters. Run polls once at start, then waits for a whole
 * period without Reset, parks while Pause has a count, and polls at once when Continue ends the
 * last pause. Each Poll asks one inverter whether it is fault-free, posts the notice with its tag
 * when it is not, and moves on to the next eligible inverter. The counters and flags live under
 * mutex_, and the inverter callbacks run outside it.
 */
#include "drives/watchdog.h"

#include <chrono>
#include <sys/resource.h>
#include <unistd.h>

#include "toolkit/handles.h"

namespace {

constexpr int kMaxPauses = 6;

// The platform's thread priority number (0 idle .. 3 normal .. 6 time-critical) as a nice
// value. Raising above normal needs rights the program normally lacks; it then stays normal.
void ApplyPriority(int priority)
{
    // Example: priority 3 gives nice 0, 6 gives -15 and 0 gives 15. Given a thread id, setpriority
    // on Linux changes only that thread.
    const int nice = std::clamp((3 - priority) * 5, -15, 19);
    setpriority(PRIO_PROCESS, pid_t(gettid()), nice);
}

} // namespace

TWatchDog::TWatchDog(std::vector<TWatchedInverter> inverters, std::function<int()> priority,
                     std::function<double()> period, int message, THandle window)
    : inverters_(std::move(inverters)), priority_(std::move(priority)), period_(std::move(period)),
      message_(message), window_(window)
{
    thread_ = std::thread([this] { Run(); });
}

TWatchDog::~TWatchDog() { Terminate(); }

void TWatchDog::Terminate()
{
    {
        std::lock_guard lock(mutex_);
        terminated_ = true;
    }
    cv_.notify_all();
    // The thread is not joined from itself, where join would never return.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void TWatchDog::Reset()
{
    {
        std::lock_guard lock(mutex_);
        reset_ = true;
    }
    cv_.notify_all();
}

void TWatchDog::Pause()
{
    std::lock_guard lock(mutex_);
    paused_ = std::min(paused_ + 1, kMaxPauses);
}

void TWatchDog::Continue()
{
    {
        std::lock_guard lock(mutex_);
        if (paused_ > 0)
            --paused_;
        // Example: after three Pauses and three Continues, only the third Continue sets continue_
        // and wakes Run to poll.
        if (paused_ == 0)
            continue_ = true;
    }
    cv_.notify_all();
}

void TWatchDog::SetNext(int inverter)
{
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < inverters_.size(); ++i)
        if (inverters_[i].tag == inverter)
            next_ = int(i);
}

bool TWatchDog::Paused() const
{
    std::lock_guard lock(mutex_);
    return paused_ > 0;
}

int TWatchDog::Polls() const
{
    std::lock_guard lock(mutex_);
    return polls_;
}

bool TWatchDog::WaitPolls(int n, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return polls_ >= n; });
}

void TWatchDog::Run()
{
    Poll();
    std::unique_lock lock(mutex_);
    while (!terminated_) {
        // At least 1 ms, and 1 s without a period function; a period of 0.25 gives a 250 ms
        // deadline.
        const double period = std::max(0.001, period_ ? period_() : 1.0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(qint64(period * 1000));
        bool poll = false;
        while (!terminated_) {
            if (paused_ > 0) {
                // Parked between polls; Continue or Terminate wakes it.
                cv_.wait(lock, [&] { return terminated_ || paused_ == 0; });
                continue;
            }
            if (continue_) {
                poll = true;
                break;
            }
            if (reset_) {
                reset_ = false;
                deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(qint64(period * 1000));
            }
            // True means a wake-up with a reason, which the next turn of the loop handles; false
            // means the deadline passed in quiet.
            if (cv_.wait_until(lock, deadline, [&] { return terminated_ || reset_ || continue_ || paused_ > 0; }))
                continue;
            poll = true;
            break;
        }
        continue_ = false;
        if (terminated_ || !poll)
            break;
        // Unlocked during the poll, so Reset, Pause and Continue from the line's users do not wait
        // behind a transaction.
        lock.unlock();
        Poll();
        lock.lock();
    }
}

void TWatchDog::Poll()
{
    int index;
    {
        std::lock_guard lock(mutex_);
        if (inverters_.empty()) {
            ++polls_;
            cv_.notify_all();
            return;
        }
        // A SetNext choice applies to this poll only.
        if (next_ >= 0 && next_ < int(inverters_.size()))
            current_ = next_;
        next_ = -1;
        index = current_;
    }
    const TWatchedInverter &inv = inverters_[size_t(index)];
    // An inverter already known as failed is not asked; a missing faultFree function counts as
    // fault-free.
    if (!inv.failed || !inv.failed()) {
        const bool faultFree = inv.faultFree ? inv.faultFree() : true;
        if (!faultFree && inv.usable && inv.usable())
            PostMessage(window_, message_, inv.tag, 1);
    }
    if (priority_)
        ApplyPriority(priority_());
    const int count = int(inverters_.size());
    int n = index;
    // Looks at up to count+1 positions for an inverter that is not failed and is usable. Example:
    // with three inverters, index 0 and none eligible, n goes 1, 2, 0, 1, so the next poll asks
    // inverter 1.
    for (int i = 0; i <= count; ++i) {
        n = (n + 1) % count;
        const TWatchedInverter &c = inverters_[size_t(n)];
        if ((!c.failed || !c.failed()) && (!c.usable || c.usable()))
            break;
    }
    std::lock_guard lock(mutex_);
    current_ = n;
    ++polls_;
    cv_.notify_all();
}
