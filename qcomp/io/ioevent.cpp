/*
 * Implements TIoEvent on an eventfd descriptor that is also the event's handle. Each event records
 * itself in a process-wide map under its descriptor, so a handle coming back through the driver's
 * calls is turned into an event only while that event lives. Set and Reset keep the atomic flag
 * and the descriptor's readable state in step under the event's own mutex. Wait blocks on the
 * event's own condition variable, while back-end waits attach their mutex and condition variable
 * and are notified by Set.
 */
#include "io/ioevent.h"

#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// Live events by handle: a handle from a caller is looked up here, never dereferenced blindly.
struct TRegistry
{
    std::mutex mutex;
    std::unordered_map<TIoEventHandle, TIoEvent *> events;
};

TRegistry &Registry()
{
    static TRegistry *registry = new TRegistry; // outlives static events at exit
    return *registry;
}

int MakeEventFd()
{
    // Non-blocking, so the read in Reset and the write in Set never stall while the event's lock
    // is held.
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // A descriptor of 0, 1 or 2 is moved to the lowest free number from 3 up; if that dup fails,
    // fd becomes -1 and the process stops.
    if (fd >= 0 && fd < 3) {
        // 0 means "no event" in the driver's calls; keep clear of the standard descriptors.
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        fd = moved;
    }
    if (fd < 0)
        qFatal("TIoEvent: eventfd failed (errno %d)", errno);
    return fd;
}

} // namespace

TIoEvent::TIoEvent(bool initiallySet)
    : fd_(MakeEventFd())
{
    {
        TRegistry &r = Registry();
        std::lock_guard lock(r.mutex);
        // Registered before a possible Set, so the handle resolves as soon as the constructor
        // returns.
        r.events[fd_] = this;
    }
    if (initiallySet)
        Set();
}

TIoEvent::~TIoEvent()
{
    {
        TRegistry &r = Registry();
        std::lock_guard lock(r.mutex);
        r.events.erase(fd_);
    }
    close(fd_);
}

TIoEvent *TIoEvent::FromHandle(TIoEventHandle handle)
{
    // 0 is the "no extra event" value of the driver's waits and is never looked up.
    if (handle == 0)
        return nullptr;
    TRegistry &r = Registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.events.find(handle);
    return it == r.events.end() ? nullptr : it->second;
}

void TIoEvent::Set()
{
    std::lock_guard lock(mutex_);
    // Writing only on the first Set keeps the eventfd counter at 1, so the single read in Reset
    // brings it back to 0 and the descriptor stops being readable.
    if (!set_) {
        set_ = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
    }
    // Notifies on every call, even when already set, so a waiter that checks under its lock sees
    // the flag.
    cv_.notify_all();
    // Under our lock, so a waiter that has detached is never notified afterwards.
    for (const TWaker &w : wakers_) {
        std::lock_guard waiterLock(*w.mutex);
        w.cv->notify_all();
    }
}

void TIoEvent::Reset()
{
    std::lock_guard lock(mutex_);
    // Reads only when set, because a read of an empty non-blocking eventfd would fail.
    if (set_) {
        set_ = false;
        uint64_t value = 0;
        [[maybe_unused]] const ssize_t n = read(fd_, &value, sizeof value);
    }
}

bool TIoEvent::IsSet() const { return set_.load(); }

bool TIoEvent::Wait(int32_t timeoutMs) const
{
    std::unique_lock lock(mutex_);
    // Any negative time-out, not only kIoWaitForever, waits without limit.
    if (timeoutMs < 0) {
        cv_.wait(lock, [this] { return set_.load(); });
        return true;
    }
    // The predicate makes a Set that came before the wait return true at once; false only when the
    // time-out passes with the flag still clear.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_.load(); });
}

void TIoEvent::Attach(std::mutex *mutex, std::condition_variable *cv)
{
    std::lock_guard lock(mutex_);
    wakers_.push_back({mutex, cv});
}

void TIoEvent::Detach(std::condition_variable *cv)
{
    std::lock_guard lock(mutex_);
    // Only the first entry with this condition variable is removed, so each Attach needs its own
    // Detach.
    const auto it = std::find_if(wakers_.begin(), wakers_.end(),
                                 [cv](const TWaker &w) { return w.cv == cv; });
    if (it != wakers_.end())
        wakers_.erase(it);
}
