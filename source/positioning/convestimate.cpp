/*
 * Estimates conveyor travel as a chain of segments, each defined by a start time, start position,
 * start output frequency and a commanded target. Position is the start position plus M times the
 * travel Integrate computes along the ramps since the start. Each setter that changes link, M,
 * ramps, frequency or position first folds the travel so far into the start position and output,
 * then restarts the segment at now. A change thus affects only the future. All state is under
 * mutex_; the Locked helpers expect it held.
 */
#include "convestimate.h"

#include <algorithm>
#include <cmath>

TConvEstimate::TConvEstimate(TParkClock &clock, std::function<void(const QString &)> log)
    : clock_(clock), log_(std::move(log))
{
    // The first segment starts at construction, at position 0 and standing.
    t0_ = clock_.Now();
}

bool TConvEstimate::SetLinked(int conveyor)
{
    if (conveyor < 1 || conveyor > 4) {
        if (log_)
            log_(QStringLiteral("Conv. to encoder %1 refused: conveyors are 1 to 4").arg(conveyor));
        return false;
    }
    std::lock_guard lock(mutex_);
    if (conveyor != linked_) {
        // The old conveyor's speed no longer moves the estimate.
        x0_ = PositionLocked();
        t0_ = clock_.Now();
        // Target and start output both go to 0, so a new link stands at once, without a ramp,
        // until its first FreqChanged.
        hz_ = f0_ = 0;
        linked_ = conveyor;
    }
    return true;
}

int TConvEstimate::Linked() const
{
    std::lock_guard lock(mutex_);
    return linked_;
}

void TConvEstimate::SetM(double m)
{
    std::lock_guard lock(mutex_);
    x0_ = PositionLocked();
    f0_ = OutputLocked();
    t0_ = clock_.Now();
    // A non-finite M becomes 0, which freezes the estimate at its current position.
    m_ = std::isfinite(m) ? m : 0;
}

double TConvEstimate::M() const
{
    std::lock_guard lock(mutex_);
    return m_;
}

void TConvEstimate::SetPercent(int conveyor, double percent)
{
    if (conveyor < 1 || conveyor > 4)
        return;
    std::lock_guard lock(mutex_);
    percent_[size_t(conveyor - 1)] = std::isfinite(percent) ? percent : 0;
}

double TConvEstimate::Percent(int conveyor) const
{
    if (conveyor < 1 || conveyor > 4)
        return 0;
    std::lock_guard lock(mutex_);
    return percent_[size_t(conveyor - 1)];
}

void TConvEstimate::SetRamp(double accel, double decel)
{
    std::lock_guard lock(mutex_);
    x0_ = PositionLocked();
    f0_ = OutputLocked();
    t0_ = clock_.Now();
    accel_ = std::isfinite(accel) && accel > 0 ? accel : 0;
    decel_ = std::isfinite(decel) && decel > 0 ? decel : 0;
}

// Ramps output f from f0 toward v, reversing through 0 first, and sums travel in Hz·s. For example
// f0 0, v 10, accel 5, dt 3: the ramp needs 2 s and covers (0+10)/2·2 = 10, then 1 s at 10 adds
// 10, so x is 20 and f is 10.
void TConvEstimate::Integrate(double f0, double v, double dt, double &x, double &f) const
{
    x = 0;
    f = f0;
    double left = std::max(0.0, dt);
    while (left > 0 && f != v) {
        // Reversing: down to 0 first. Toward 0 at the deceleration, away from it at the
        // acceleration.
        const bool reverse = f != 0 && (f > 0) != (v > 0);
        const double target = reverse ? 0 : v;
        const bool slowing = std::fabs(target) < std::fabs(f);
        const double rate = slowing ? decel_ : accel_;
        // A zero rate jumps to the phase's target without using time; the loop then runs again for
        // the second phase of a reversal.
        if (rate <= 0) {
            f = target;
            continue;
        }
        const double need = std::fabs(target - f) / rate;
        const double h = std::min(need, left);
        const double f1 = h == need ? target : f + (target > f ? rate : -rate) * h;
        x += (f + f1) / 2 * h;
        f = f1;
        left -= h;
    }
    // Any time left runs at the final output, which is v unless time ran out mid-ramp, in which
    // case left is 0.
    x += f * left;
}

double TConvEstimate::OutputLocked() const
{
    double x, f;
    Integrate(f0_, hz_, clock_.Now() - t0_, x, f);
    return f;
}

void TConvEstimate::FreqChanged(int conveyor, double hz)
{
    std::lock_guard lock(mutex_);
    if (conveyor != linked_)
        return;
    const double pct = percent_[size_t(linked_ - 1)];
    // Scales to conveyor 1: 40 Hz at a conveyor set to 80 % gives 40·100/80 = 50 Hz.
    const double v = pct == 0 || !std::isfinite(hz) ? 0 : hz * 100 / pct;
    // An unchanged target starts no new segment, so repeated reports of one frequency do not
    // disturb the ramp in progress.
    if (v == hz_)
        return;
    // Position and output are taken from the old segment before t0_ moves; changing the order
    // would measure zero elapsed time.
    x0_ = PositionLocked();
    f0_ = OutputLocked();
    t0_ = clock_.Now();
    hz_ = v;
}

double TConvEstimate::PositionLocked() const
{
    double x, f;
    Integrate(f0_, hz_, clock_.Now() - t0_, x, f);
    return m_ * x + x0_;
}

double TConvEstimate::Position() const
{
    std::lock_guard lock(mutex_);
    return PositionLocked();
}

void TConvEstimate::SetPosition(double x)
{
    std::lock_guard lock(mutex_);
    f0_ = OutputLocked();
    // A non-finite typed position keeps the estimated one, but the segment still restarts now.
    x0_ = std::isfinite(x) ? x : PositionLocked();
    t0_ = clock_.Now();
}

double TConvEstimate::Frequency() const
{
    std::lock_guard lock(mutex_);
    return hz_;
}

double TConvEstimate::Output() const
{
    std::lock_guard lock(mutex_);
    return OutputLocked();
}

double TConvEstimate::BrakingDistance() const
{
    std::lock_guard lock(mutex_);
    const double f = OutputLocked();
    // Braking distance is M times f² over twice the deceleration, signed by f: M 2, f 20, decel 10
    // gives 2·20·20/20 = 40. Without a deceleration the stop is taken as instant.
    return decel_ > 0 ? m_ * f * std::fabs(f) / (2 * decel_) : 0;
}
