/*
 * TLapTimer adds up the spans between Start and Stop on the given time source, or on the steady
 * clock when none is given. TPerfStopWatch keeps the steady clock at creation and a reference, so
 * its Elapsed counts from a chosen start value.
 */
#include "io/laptimer.h"

#include <chrono>

namespace {

int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TLapTimer::TLapTimer(std::function<double()> seconds) : seconds_(std::move(seconds))
{
    Reset();
}

double TLapTimer::Now() const
{
    return seconds_ ? seconds_() : double(SteadyNanoseconds()) * 1e-9;
}

void TLapTimer::Reset()
{
    accumulated_ = 0.0;
    start_ = Now();
}

void TLapTimer::Start()
{
    // A second Start is ignored, keeping the first start time of the current run.
    if (running_)
        return;
    start_ = Now();
    running_ = true;
}

void TLapTimer::Stop()
{
    if (!running_)
        return;
    accumulated_ += Now() - start_;
    running_ = false;
}

double TLapTimer::ElapsedSeconds() const
{
    // Accumulated 5 s, started at 100, now 103 while running: 5 + 3 = 8 s.
    return accumulated_ + (running_ ? Now() - start_ : 0.0);
}

TPerfStopWatch::TPerfStopWatch(double x) : created_(SteadyNanoseconds())
{
    // Elapsed is Seconds() + x; with x = 2 it reads 2 at creation and 3 a second later.
    reference_ = -x;
}

double TPerfStopWatch::Seconds() const { return double(SteadyNanoseconds() - created_) * 1e-9; }
