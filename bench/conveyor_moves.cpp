// Timed conveyor positioning in virtual time: a conveyor model with its own ratio (not told to
// the program), 40 Hz/s ramps with S-curved corners and a random 0..10 ms delay on every
// command. The calibration drive sets "M", then 1,000 moves within +-3,000 mm: the true error
// of each move (how far the conveyor really went against the move asked for), and the time
// per move against distance / (M x top speed).
#include "stats.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "positioning/convestimate.h"
#include "positioning/convthread.h"
#include "positioning/parkplant.h"
#include "positioning/timepark.h"

int main()
{
    TParkPlant::TConfig cfg;
    cfg.m = 16.7; // the conveyor's travel per second and Hz
    cfg.accel = cfg.decel = 40;
    cfg.sTime = 0.1;
    cfg.minHz = 0;
    cfg.resolution = 0.01;
    cfg.maxDelay = 0.010;
    cfg.seed = 7100;
    TParkPlant plant(cfg);
    TParkHost host;
    TConvEstimate est(plant);
    TConvThread commands(
        [&](int n, double hz, bool) {
            if (n == 1 && plant.SetFrequency(hz))
                est.FreqChanged(1, hz);
        },
        false);
    TTimePark park(plant, host, est, commands, false);
    est.SetRamp(cfg.accel, cfg.decel); // from the inverter's parameters
    TTimeParkSettings &s = park.Settings();
    s.maxBack = 3100; // moves of up to 3,000 mm backwards are wanted here
    const TConvGroup group{true, false, false, false};

    // Calibration: "Test time" at "Top speed", the travel measured on the conveyor.
    park.StartTest(group);
    plant.Advance(s.testTime);
    park.TestDone();
    plant.Advance(2);
    park.TestDistance(plant.TruePosition());
    std::printf("calibration: M %.4f (true ratio %.4f, %+.3f %%)\n", est.M(), cfg.m, (est.M() / cfg.m - 1) * 100);
    est.SetPosition(plant.TruePosition());

    std::mt19937 rng(42);
    std::uniform_real_distribution<double> steps(-3000, 3000);
    std::vector<double> errors, absErr, absErrMoved, ratios, rampRatios, dists;
    int failed = 0, outside = 0;
    const auto wall0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
        const double step = steps(rng);
        const double from = plant.TruePosition();
        park.SetGoal(est.Position() + step);
        park.StartGroup(group, TTimePark::kMsgCoG);
        failed += !park.Result();
        plant.Advance(1); // standing before the next one
        const double err = plant.TruePosition() - from - step;
        errors.push_back(err);
        absErr.push_back(std::fabs(err));
        outside += err >= s.toleP || err <= -s.toleM;
        if (std::fabs(step) >= s.toleP)
            absErrMoved.push_back(std::fabs(err)); // a step inside the tolerance is not moved
        const double bound = std::fabs(step) / (est.M() * s.topSpeed);
        ratios.push_back(park.TotalTime() / bound);
        // The same with the inverter's ramp time, which no timed move can save.
        rampRatios.push_back(park.TotalTime() / (bound + s.topSpeed / cfg.accel));
        dists.push_back(std::fabs(step));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    double sum = 0;
    for (double e : errors)
        sum += e;
    std::printf("moves: 1000 within +-3000 mm (ramps 40 Hz/s, command delay 0..10 ms), failed %d\n", failed);
    std::printf("true error: mean %+.3f mm, p99 |error| %.3f mm, max |error| %.3f mm, outside tolerance %d\n",
                sum / double(errors.size()), Percentile(absErr, 0.99), *std::max_element(absErr.begin(), absErr.end()),
                outside);
    std::printf("  moves of %zu steps beyond the tolerance: p99 |error| %.3f mm, max |error| %.3f mm\n",
                absErrMoved.size(), Percentile(absErrMoved, 0.99),
                *std::max_element(absErrMoved.begin(), absErrMoved.end()));
    std::printf("time / (distance / (M x top speed)): median %.3f, p90 %.3f, p99 %.3f\n", Percentile(ratios, 0.5),
                Percentile(ratios, 0.9), Percentile(ratios, 0.99));
    for (const auto &[lo, hi] : {std::pair{20.0, 500.0}, std::pair{500.0, 1500.0}, std::pair{1500.0, 3000.0}}) {
        std::vector<double> r, rr;
        for (size_t i = 0; i < ratios.size(); ++i)
            if (dists[i] >= lo && dists[i] < hi) {
                r.push_back(ratios[i]);
                rr.push_back(rampRatios[i]);
            }
        std::printf("  %4.0f..%4.0f mm: %3zu moves, time / bound median %.3f, worst %.3f; with the ramp time "
                    "(top speed / accel) in the bound: median %.3f, worst %.3f\n",
                    lo, hi, r.size(), Percentile(r, 0.5), Percentile(r, 1), Percentile(rr, 0.5), Percentile(rr, 1));
    }
    std::printf("wall time %.2f s\n", wall);
    return 0;
}
