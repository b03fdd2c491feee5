// TConvEstimate: where the stack conveyors are, without an encoder. The position is integrated
// from the frequency in force of the conveyor linked to the conveyor encoder ("Conv. to
// encoder"), scaled to conveyor 1 by its percentage, at "M" units per second per Hz. Every
// frequency change of that conveyor starts a new segment from the position of the moment; a
// typed position starts the next segment from itself. With the inverter's ramps given, the
// speed follows them as the conveyor does (short moves travel less than speed x time), else it
// jumps. One lock: any thread may read or feed it.
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <mutex>

#include "positioning/parkio.h"

class TConvEstimate
{
public:
    explicit TConvEstimate(TParkClock &clock, std::function<void(const QString &)> log = {});

    // The conveyor 1..4 whose frequency drives the estimate; outside that refused (false,
    // logged), the link stays.
    bool SetLinked(int conveyor);
    int Linked() const;
    void SetM(double m);
    double M() const;
    // "Conv n %" (n 1..4).
    void SetPercent(int conveyor, double percent);
    double Percent(int conveyor) const;

    // The linked inverter's ramps in conveyor-1 Hz per second (0: the speed jumps).
    void SetRamp(double accel, double decel);
    // The new frequency of conveyor n (Hz at that conveyor); only the linked one counts.
    // A linked conveyor at 0 % gives no speed: its frequency cannot be scaled to conveyor 1.
    void FreqChanged(int conveyor, double hz);
    // The position now.
    double Position() const;
    // A typed position: the next segment starts from it, at the frequency in force.
    void SetPosition(double x);
    // The conveyor-1 frequency commanded last (the ramp's target).
    double Frequency() const;
    // The conveyor-1 frequency of the moment on the ramp (0: the estimate stands).
    double Output() const;
    // The travel from now to a stand if the conveyor stopped now (signed).
    double BrakingDistance() const;

private:
    double PositionLocked() const;
    double OutputLocked() const;
    // Travel and output `dt` seconds after a segment start from output f0 toward v.
    void Integrate(double f0, double v, double dt, double &x, double &f) const;

    TParkClock &clock_;
    std::function<void(const QString &)> log_;
    mutable std::mutex mutex_;
    int linked_ = 1;
    double m_ = 2;
    std::array<double, 4> percent_{100, 80, 80, 80};
    double accel_ = 0, decel_ = 0;
    double hz_ = 0;     // conveyor-1 frequency commanded
    double f0_ = 0;     // output at the segment start
    double t0_ = 0;     // segment start time
    double x0_ = 0;     // segment start position
};
