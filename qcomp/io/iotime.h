// The time base of the I/O back ends: monotonic seconds since the process started. Tests
// replace it with a clock they drive by hand (TIoManualTime).
#pragma once

#include <atomic>

// Seconds on the installed time source (any thread).
double IoSeconds();

// A clock that only moves when told; installed for its lifetime, then the real one returns.
class TIoManualTime
{
public:
    explicit TIoManualTime(double start = 0.0);
    ~TIoManualTime();
    TIoManualTime(const TIoManualTime &) = delete;
    TIoManualTime &operator=(const TIoManualTime &) = delete;

    void Set(double seconds) { now_.store(seconds); }
    void Advance(double seconds) { now_.store(now_.load() + seconds); }
    double Now() const { return now_.load(); }

private:
    std::atomic<double> now_;
};
