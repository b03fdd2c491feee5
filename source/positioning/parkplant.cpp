/*
 * Simulates the inverter, motor and encoder in virtual time. SetFrequency spends a random command
 * delay and then sets the target. Advance ramps toward that target, smooths the ramp over the
 * S-time window and integrates position. Position quantizes that position to encoder counts.
 */
#include "parkplant.h"

#include <algorithm>
#include <cmath>

TParkPlant::TParkPlant(const TConfig &config) : cfg_(config), rng_(config.seed)
{
    // Example: S-time 0.2 s with step 0.0002 s gives a 1000-sample window; 0 gives 1, a linear
    // ramp.
    const long n = std::lround(cfg_.sTime / cfg_.step);
    window_.assign(size_t(std::max(1L, n)), 0.0);
}

double TParkPlant::Position()
{
    // The epsilon keeps exact count boundaries from flooring one count low.
    const double counts = std::floor(x_ * cfg_.encoderGain / cfg_.resolution + 1e-9);
    double dither = 0;
    // The sign flips every 7 reads, only while the output is exactly 0.
    if (cfg_.dither > 0 && hz_ == 0)
        dither = ((++ditherTick_ / 7) % 2 ? 1 : -1) * cfg_.dither; // flips every few reads
    return (counts + dither) * cfg_.resolution;
}

bool TParkPlant::SetFrequency(double hz)
{
    ++commands_;
    // The plant keeps moving during the delay, even when the command is then refused.
    if (cfg_.maxDelay > 0)
        Advance(std::uniform_real_distribution<double>(0, cfg_.maxDelay)(rng_));
    if (cfg_.refuse)
        return false;
    set_ = std::clamp(hz, -cfg_.maxHz, cfg_.maxHz);
    // A nonzero command below minHz is raised to ±minHz.
    if (set_ != 0 && std::fabs(set_) < cfg_.minHz)
        set_ = set_ > 0 ? cfg_.minHz : -cfg_.minHz;
    return true;
}

void TParkPlant::Advance(double seconds)
{
    while (seconds > 0) {
        const double h = std::min(seconds, cfg_.step);
        // Toward the set-point: speeding up at accel, slowing down (toward 0) at decel.
        const bool slowing = std::fabs(set_) < std::fabs(ramp_) || set_ * ramp_ < 0;
        const double rate = (slowing ? cfg_.decel : cfg_.accel) * h;
        if (ramp_ < set_)
            ramp_ = std::min(set_, ramp_ + rate);
        else if (ramp_ > set_)
            ramp_ = std::max(set_, ramp_ - rate);
        // The output is the ramp's mean over the S-time: S-curved corners.
        windowSum_ += ramp_ - window_[next_];
        window_[next_] = ramp_;
        next_ = (next_ + 1) % window_.size();
        const double before = hz_;
        hz_ = windowSum_ / double(window_.size());
        // Residue of the floating-point sum is snapped to 0 so that dither and standing detection
        // apply.
        if (std::fabs(hz_) < 1e-9 && ramp_ == 0)
            hz_ = 0;
        // Trapezoidal integration of strip speed over one step.
        x_ += (before + hz_) / 2 * cfg_.m * h;
        t_ += h;
        seconds -= h;
    }
}
