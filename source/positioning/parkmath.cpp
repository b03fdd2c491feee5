/*
 * Computes the braking S-curve, the learned advance table, a ring moving average and the stepped
 * stopping distance for the positioning loop. TStopModel::StopDistance walks
 * TSpeedSteps::NextLower from the commanded speed down to the slow speed. For each step it adds
 * one TBrakeProfile distance and a command-delay distance, and it ends with FinalAdvance, which
 * reads the TAdvList through the model's table pointer. That table must outlive the model.
 */
#include "parkmath.h"

#include <algorithm>
#include <cmath>

TBrakeProfile::TBrakeProfile(double v0, double ve, double a, double ts)
    : v0_(v0), ve_(ve), a_(std::max(a, 0.001)), ts_(std::max(ts, 0.001))
{
    // A target at or above v0 gives dv 0, so the profile has zero length and zero distance.
    dv_ = std::max(v0_ - ve_, 0.0);
    // The jerk is chosen so that after ts the slope reaches a; each S part then drops j·ts² =
    // a·ts/2.
    j_ = a_ / (2 * ts_);
    // The ramp is long when dv is at least a·ts, the drop of both S parts together. Example: v0
    // 100, ve 20, a 50, ts 0.2 gives dv 80 ≥ 10 and total 0.2 + 80/50 = 1.8 s.
    longRamp_ = dv_ / 2 >= a_ * ts_ / 2;
    if (longRamp_) {
        total_ = ts_ + dv_ / a_;
    } else {
        // On a short ramp the two S parts meet at t1 without reaching slope a, and each drops
        // dv/2. Example: dv 4, a 50, ts 0.2 gives t1 = √0.016 ≈ 0.126 s and total ≈ 0.253 s.
        t1_ = std::sqrt(ts_ * dv_ / a_);
        total_ = 2 * t1_;
    }
}

double TBrakeProfile::SpeedAt(double t) const
{
    if (t <= 0)
        return v0_;
    if (t >= total_)
        return v0_ - dv_;
    if (longRamp_) {
        if (t < ts_)
            return v0_ - j_ * t * t;
        // The last S part mirrors the first around the end time.
        if (t > total_ - ts_)
            return v0_ - dv_ + j_ * (total_ - t) * (total_ - t);
        // Between the two S parts the speed falls linearly with slope a, continuous at ts.
        return v0_ - j_ * ts_ * ts_ - a_ * (t - ts_);
    }
    if (t < t1_)
        return v0_ - j_ * t * t;
    return v0_ - dv_ + j_ * (total_ - t) * (total_ - t);
}

double TBrakeProfile::DistanceAfter(double e) const
{
    if (e <= 0)
        return 0;
    e = std::min(e, total_);
    const double end = v0_ - dv_;
    // This is the integral of v0 − j·t².
    auto s1 = [this](double t) { return v0_ * t - j_ * t * t * t / 3; }; // first S part
    // Last part: end + j (T - t)^2, integrated from T - len to T - len + x.
    auto tail = [this, end](double from, double to) {
        auto F = [this, end](double t) { return end * t - j_ * std::pow(total_ - t, 3) / 3; };
        return F(to) - F(from);
    };
    if (longRamp_) {
        const double vts = v0_ - j_ * ts_ * ts_;
        if (e <= ts_)
            return s1(e);
        double d = s1(ts_);
        const double linEnd = total_ - ts_;
        const double l = std::min(e, linEnd) - ts_;
        // The linear part starts at speed vts and loses a per second, so it covers vts·l − a·l²/2.
        if (l > 0)
            d += vts * l - a_ * l * l / 2;
        if (e > linEnd)
            d += tail(linEnd, e);
        return d;
    }
    if (e <= t1_)
        return s1(e);
    return s1(t1_) + tail(t1_, e);
}

void TAdvList::Write(double speed, double advance)
{
    // Speed 14.6 writes index 15. Indices above top_ are dropped, so the top index also caps
    // writing.
    const long i = std::lround(speed);
    if (i >= 0 && i <= top_ && std::isfinite(advance))
        values_[static_cast<size_t>(i)] = advance;
}

void TAdvList::Learn(double speed, double advance, int n)
{
    const long i = std::lround(speed);
    if (i < 0 || i > top_ || !std::isfinite(advance))
        return;
    const double old = values_[static_cast<size_t>(i)];
    n = std::max(1, n);
    // Example: old 10, new 14, n 4 gives 10 + 4/4 = 11.
    values_[static_cast<size_t>(i)] = old > 0 ? old + (advance - old) / n : advance;
}

double TAdvList::Read(double speed) const
{
    if (!std::isfinite(speed))
        return -1;
    const long i = std::lround(speed);
    if (i < 0 || i >= kSize)
        return -1;
    if (values_[static_cast<size_t>(i)] > 0)
        return values_[static_cast<size_t>(i)];
    // Example: the only positive entry is 6 at index 10; reading 15 gives (6 + 20)/2 = 13.
    double below = 0, above = 20;
    for (long k = i - 1; k >= 0; --k)
        if (values_[static_cast<size_t>(k)] > 0) {
            below = values_[static_cast<size_t>(k)];
            break;
        }
    for (long k = i + 1; k < kSize; ++k)
        if (values_[static_cast<size_t>(k)] > 0) {
            above = values_[static_cast<size_t>(k)];
            break;
        }
    return (below + above) / 2;
}

double TMovingAverage::Push(double x)
{
    // A full window drops its oldest value before the new one goes in, so count_ never exceeds
    // size_.
    if (count_ == size_) {
        // The oldest sits `count_` places behind the next slot.
        const int oldest = (next_ - count_ + kMax) % kMax;
        sum_ -= ring_[static_cast<size_t>(oldest)];
        --count_;
    }
    ring_[static_cast<size_t>(next_)] = x;
    next_ = (next_ + 1) % kMax;
    sum_ += x;
    ++count_;
    return Mean();
}

void TMovingAverage::Reset(double x)
{
    ring_.assign(kMax, 0.0);
    ring_[0] = x;
    next_ = 1;
    count_ = 1;
    sum_ = x;
}

void TMovingAverage::Resize(int size)
{
    // On the first call (from the constructor) the ring is allocated and stays empty. Resizing a
    // filled average collapses its history to one value, the old mean.
    size = std::clamp(size, 1, kMax);
    const double mean = Mean();
    const bool empty = count_ == 0;
    size_ = size;
    if (ring_.empty()) {
        ring_.assign(kMax, 0.0);
        return;
    }
    if (!empty)
        Reset(mean);
}

double TSpeedSteps::NextLower(double v) const
{
    if (v <= slow)
        return v;
    // Example with the defaults: 40 gives 12 (0.3·40, above vStep1), then 3.6, which is below
    // vLower 5 and becomes slow 2.
    const double sf = std::clamp(factor, 0.0, 0.95);
    double n = std::max(slow, v * sf);
    if (vStep1 > 0 && v > vCond1 * vStep1)
        n = std::max(n, vStep1);
    if (vStep2 > 0 && v > vCond2 * vStep2)
        n = std::max(n, vStep2);
    if (n < vLower)
        n = slow;
    // "VCond" below 1 lets a step land at or above v: such a step is no step down.
    if (n >= v)
        n = slow;
    return n;
}

double TStopModel::FinalAdvance(double atSpeed, double lastStepHz) const
{
    double adv = steps.slow * m * comm;
    // The table is consulted only when the last step's strip speed lies below the table's top
    // index. A positive entry replaces slow·m·comm, which is 2·10·0.035 = 0.7 with the defaults.
    if (table && lastStepHz * m < table->TopIndex()) {
        const double t = table->Read(atSpeed);
        if (t > 0)
            adv = t;
    }
    // Below constAdv the learned mean wins, even over the table and even when that mean is 0.
    if (lastStepHz * m < constAdv)
        adv = learnedAdvance;
    return adv;
}

double TStopModel::StopDistance(double vHz, double V) const
{
    double dist = 0;
    double h = vHz;
    double cur = V;
    bool first = true;
    // At most one pass per step: NextLower is strictly lower until the slow speed.
    for (int guard = 0; h > steps.slow && guard < 64; ++guard) {
        const double n = steps.NextLower(h);
        if (n >= h)
            break;
        const double target = n * m;
        double d = TBrakeProfile(cur, target, decel, sTime).Distance();
        // Only the first step pays the command delay, plus firstExtra when it stays above vStep1.
        // Later steps pay tSpeed plus the delay, each at the speed they start from.
        if (first)
            d += cur * (comm + (n > steps.vStep1 ? firstExtra : 0));
        else
            d += cur * (tSpeed + comm);
        dist += d;
        cur = target;
        h = n;
        first = false;
    }
    return dist + FinalAdvance(steps.slow * m, h);
}
