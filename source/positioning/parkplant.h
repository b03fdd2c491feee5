// A model of the line for the positioning loop in virtual time: an inverter that ramps its
// output toward the commanded frequency with S-curved corners (a linear ramp smoothed over the
// S-time, which gives exactly the braking profile the loop plans with), a motor that turns it into strip speed, an encoder of
// finite resolution, and a command line that takes a random 0..maxDelay for each frequency
// command (the Modbus transaction), during which time passes. Tests and the benchmark run the
// real loop against it; faults (a refusing inverter, a stuck or reversed encoder, dither) are
// switches.
#pragma once

#include <random>
#include <vector>

#include "positioning/parkio.h"

class TParkPlant : public TParkClock, public TParkEncoder, public TParkInverter
{
public:
    struct TConfig
    {
        double m = 30;            // units per second per Hz (the simulator's roll line)
        double accel = 50;        // Hz/s
        double decel = 50;        // Hz/s
        double sTime = 0.2;       // S-curve at both ends of every ramp, s (0: linear ramps)
        double minHz = 0.5;
        double maxHz = 60;
        double resolution = 0.1;  // encoder units per count
        double maxDelay = 0.010;  // command delay drawn from 0..maxDelay
        double step = 0.0002;     // integration step, s
        double encoderGain = 1;   // 0 stuck, -1 wired the wrong way
        double dither = 0;        // ± counts of encoder dither while standing
        bool refuse = false;      // every command refused
        unsigned seed = 1;
    };

    explicit TParkPlant(const TConfig &config);

    double Now() override { return t_; }
    void Sleep(double seconds) override { Advance(seconds); }
    double Position() override;
    double Speed() override { return hz_ * cfg_.m * cfg_.encoderGain; }
    bool SetFrequency(double hz) override;
    double AccelRate() const override { return cfg_.accel; }
    double DecelRate() const override { return cfg_.decel; }
    double MinHz() const override { return cfg_.minHz; }
    double MaxHz() const override { return cfg_.maxHz; }

    void Advance(double seconds);
    double TruePosition() const { return x_; }
    void SetTruePosition(double x) { x_ = x; }
    double OutputHz() const { return hz_; }
    double SetPoint() const { return set_; }
    TConfig &Config() { return cfg_; }
    int Commands() const { return commands_; }

private:
    TConfig cfg_;
    std::mt19937 rng_;
    double t_ = 0, x_ = 0, hz_ = 0, set_ = 0;
    double ramp_ = 0;            // the linear ramp before smoothing
    std::vector<double> window_; // the ramp over the last S-time
    size_t next_ = 0;
    double windowSum_ = 0;
    int commands_ = 0;
    unsigned ditherTick_ = 0;
};
