// TIoEvent: a manual-reset event that a thread passes to the driver's waits as their extra
// event (a program thread's stop request, for instance). Its handle is an eventfd descriptor,
// readable while the event is set, so the card library can wait on it as well; the built-in
// back ends are woken through their own condition variables.
#pragma once

#include "io/iodriver.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

class TIoEvent
{
public:
    explicit TIoEvent(bool initiallySet = false);
    ~TIoEvent();
    TIoEvent(const TIoEvent &) = delete;
    TIoEvent &operator=(const TIoEvent &) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until set; false on time-out (kIoWaitForever waits without limit).
    bool Wait(int32_t timeoutMs) const;

    // Never 0. Valid while the event lives.
    TIoEventHandle Handle() const { return fd_; }
    // The live event behind a handle, or nullptr.
    static TIoEvent *FromHandle(TIoEventHandle handle);

    // For the back ends' waits: while attached, Set() takes `mutex` and notifies `cv`, so a
    // waiter that tests IsSet() under `mutex` cannot miss it. Detach before the wait returns.
    void Attach(std::mutex *mutex, std::condition_variable *cv);
    void Detach(std::condition_variable *cv);

private:
    struct TWaker
    {
        std::mutex *mutex;
        std::condition_variable *cv;
    };
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::atomic_bool set_ = false; // read without our lock by waiters holding theirs
    int fd_ = -1;
    std::vector<TWaker> wakers_;
};
