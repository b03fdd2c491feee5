// TLapTimer: running time accumulated over the spans it was running (an inverter's run time).
// TPerfStopWatch: elapsed seconds on the monotonic high-resolution clock.
#pragma once

#include <cstdint>
#include <functional>

class TLapTimer
{
public:
    // `seconds` is the time source (monotonic seconds); tests drive one by hand.
    explicit TLapTimer(std::function<double()> seconds = {});

    void Reset();
    void Start();
    void Stop();
    void Run(bool on) { on ? Start() : Stop(); }
    void RunWhileNonZero(double x) { Run(x != 0.0); }
    bool Running() const { return running_; }
    // Days, as the stored run times count them: the accumulated time plus the current run.
    double Elapsed() const { return ElapsedSeconds() / 86400.0; }
    double ElapsedSeconds() const;

private:
    double Now() const;

    std::function<double()> seconds_;
    bool running_ = false;
    double accumulated_ = 0.0; // seconds
    double start_ = 0.0;
};

class TPerfStopWatch
{
public:
    // Elapsed starts at `x` seconds.
    explicit TPerfStopWatch(double x = 0.0);
    // Seconds since creation.
    double Seconds() const;
    double Elapsed() const { return Seconds() - reference_; }
    void Reset(double x = 0.0) { reference_ = Seconds() - x; }

private:
    int64_t created_; // nanoseconds of the steady clock
    double reference_ = 0.0;
};
