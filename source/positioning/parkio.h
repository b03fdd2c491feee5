// What the positioning loop needs of the world, as small interfaces, so that the same loop
// runs on the machine (ClockValue, an encoder channel, the line inverter) and against a plant
// model in virtual time (tests, benchmark).
#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <thread>

class TBrakeProfile;

class TParkClock
{
public:
    virtual ~TParkClock() = default;
    virtual double Now() = 0; // seconds, monotonic
    // Gives the processor away for about `seconds` (a virtual clock moves on instead).
    virtual void Sleep(double seconds) = 0;
};

// The machine's clock: steady seconds, and a real sleep.
class TSteadyParkClock : public TParkClock
{
public:
    double Now() override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void Sleep(double seconds) override { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
};

class TParkEncoder
{
public:
    virtual ~TParkEncoder() = default;
    virtual double Position() = 0; // encoder units
    virtual double Speed() = 0;    // units per second
};

class TParkInverter
{
public:
    virtual ~TParkInverter() = default;
    // The frequency command; false when the inverter refused it.
    virtual bool SetFrequency(double hz) = 0;
    virtual double AccelRate() const = 0; // Hz/s
    virtual double DecelRate() const = 0; // Hz/s
    virtual double MinHz() const = 0;
    virtual double MaxHz() const = 0;
};

// Where the loop reports, and what it asks of the rest of the program.
class TParkHost
{
public:
    virtual ~TParkHost() = default;
    // An answer to the caller's window (1037, 1038). Any thread.
    virtual void Post(int msg, qintptr wParam, qintptr lParam) { Q_UNUSED(msg) Q_UNUSED(wParam) Q_UNUSED(lParam) }
    // A line of the positioning log ("ld"). Any thread.
    virtual void Log(const QString &line) { Q_UNUSED(line) }
    virtual void Status(const QString &text) { Q_UNUSED(text) }
    // Starts the logic program of that name; true when it exists and now runs.
    virtual bool RunProgram(const QString &name) { Q_UNUSED(name) return false; }
    virtual bool ProgramRunning(const QString &name) { Q_UNUSED(name) return false; }
    // The machine-wide stop block asks every drive to stop.
    virtual bool StopRequested() { return false; }
    // The carry drive's hooks around speed changes.
    virtual double LimitLineHz(double hz) { return hz; }
    virtual void StartCarry(double hz) { Q_UNUSED(hz) }
    virtual void StopSpeedLimit() {}
    // The "Running" flag a logic program clears when its inverter-logic run is over.
    virtual void SetRunningFlag(bool on) { Q_UNUSED(on) }
    virtual bool RunningFlag() { return false; }
    // 0 normal .. 6 time-critical; a host that cannot change priorities ignores it.
    virtual void SetPriority(int level) { Q_UNUSED(level) }
};

// The speed records of earlier runs. The default keeps the theoretical stopping distance.
class TParkSpeedRecords
{
public:
    virtual ~TParkSpeedRecords() = default;
    // The distance needed from the commanded `hz` given the theoretical one; may lower the next
    // step.
    virtual double Blend(double hz, double theoretical, double percentTheory, double &nextHz)
    {
        Q_UNUSED(hz) Q_UNUSED(percentTheory) Q_UNUSED(nextHz)
        return theoretical;
    }
    virtual void BeginRun(double start, double pos, double goal) { Q_UNUSED(start) Q_UNUSED(pos) Q_UNUSED(goal) }
    // The run's top speed, chosen once: the record of that speed becomes the reference.
    virtual void TopSpeed(double hz) { Q_UNUSED(hz) }
    // `t` is seconds since the run's start.
    virtual void Sample(double t, double pos, double speed, double hz) { Q_UNUSED(t) Q_UNUSED(pos) Q_UNUSED(speed) Q_UNUSED(hz) }
    // A frequency the inverter took (0: the final stop), at clock time `t`.
    virtual void Change(double hz, double speed, double pos, double t)
    {
        Q_UNUSED(hz) Q_UNUSED(speed) Q_UNUSED(pos) Q_UNUSED(t)
    }
    // A braking profile the run planned, starting `t` seconds after the run's start.
    virtual void BrakeProfile(double t, const TBrakeProfile &profile) { Q_UNUSED(t) Q_UNUSED(profile) }
    // The run dropped straight to the slow speed: its record is no reference.
    virtual void NotOK() {}
    virtual void EndRun(bool ok) { Q_UNUSED(ok) }
};
