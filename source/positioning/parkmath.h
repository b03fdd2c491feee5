// The arithmetic of the positioning loop, without threads or windows: the braking profile
// (an S-curve at both ends of a linear ramp), the advance table, the moving average and the
// speed steps with the stopping distance they give. The loop and the tests share it.
#pragma once

#include <array>
#include <vector>

// Speed falling from v0 to ve with deceleration a and S-time ts (both at least 0.001).
class TBrakeProfile
{
public:
    TBrakeProfile(double v0, double ve, double a, double ts);

    double Time() const { return total_; }
    // Distance run over the whole profile.
    double Distance() const { return DistanceAfter(total_); }
    // Distance run after `elapsed` seconds (0 before the start, the whole after the end).
    double DistanceAfter(double elapsed) const;
    double SpeedAt(double t) const;

private:
    double v0_, ve_, a_, ts_, j_, dv_;
    bool longRamp_;
    double t1_ = 0; // short ramp: time of the turn
    double total_ = 0;
};

// Learned advance per stop speed: 201 entries indexed by the rounded speed.
class TAdvList
{
public:
    static constexpr int kSize = 201;
    TAdvList() { Clear(); }
    void Clear() { values_.fill(0.0); }
    int TopIndex() const { return top_; }
    void SetTopIndex(int top) { top_ = top < 0 ? 0 : (top > kSize - 1 ? kSize - 1 : top); }
    // Stored at the rounded speed when within 0 and the top index.
    void Write(double speed, double advance);
    // The entry when positive, else the mean of the nearest positive entry below (0 when none)
    // and above (20 when none); -1 outside 0..200.
    double Read(double speed) const;
    // Learns an advance at a speed: the first value as it is, later ones averaged in with the
    // weight 1/n, so that one stop's scatter does not become the next stop's error.
    void Learn(double speed, double advance, int n);
    double At(int index) const { return index >= 0 && index < kSize ? values_[index] : 0.0; }

private:
    std::array<double, kSize> values_;
    int top_ = kSize - 1;
};

// A ring of up to 200 values with a size; Push returns the mean.
class TMovingAverage
{
public:
    static constexpr int kMax = 200;
    explicit TMovingAverage(int size = 1) { Resize(size); }
    double Push(double x);
    void Reset(double x);
    // Keeps the mean.
    void Resize(int size);
    double Mean() const { return count_ ? sum_ / count_ : 0.0; }
    int Size() const { return size_; }
    int Count() const { return count_; }

private:
    std::vector<double> ring_;
    int size_ = 1;
    int count_ = 0;
    int next_ = 0;
    double sum_ = 0;
};

// The speed steps of a forward run (Hz).
struct TSpeedSteps
{
    double slow = 2;      // effective slow speed
    double factor = 0.3;  // "Slow fact", used within 0..0.95
    double vStep1 = 10, vCond1 = 2;
    double vStep2 = 0, vCond2 = 2;
    double vLower = 5;

    // The next lower speed after v. Always strictly lower than v, or v itself when v is at or
    // below the slow speed (stepping ends there): a step that would not go down goes to the
    // slow speed instead, so a stepping loop always ends.
    double NextLower(double v) const;
};

// What the stopping-distance estimate needs besides the steps.
struct TStopModel
{
    TSpeedSteps steps;
    double m = 10;          // units per second per Hz
    double decel = 1;       // ad, units/s²
    double sTime = 0.2;
    double comm = 0.035;    // communication time, s
    double firstExtra = 0;  // "1st extra"
    double tSpeed = 0;      // "t/speed"
    double constAdv = 50;   // below this strip speed the learned average is the advance
    double learnedAdvance = 0;
    const TAdvList *table = nullptr;

    // The final advance: the distance run after the stop command at the slow speed.
    double FinalAdvance(double atSpeed, double lastStepHz) const;
    // Distance from commanded speed v (Hz) at strip speed V down through the steps and the
    // final stop.
    double StopDistance(double vHz, double V) const;
};
