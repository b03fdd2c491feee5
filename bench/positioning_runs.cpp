// Positioning against the plant model in virtual time: 1,000 runs to lengths drawn from
// 300..6,000 mm with a random 0..10 ms delay on every frequency command. Prints the stop
// errors after the first 20 runs, the time of each run against the time-optimal bound for the
// same top speed and ramps, and how many runs needed a correcting move.
#include "stats.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

#include "positioning/parkmath.h"
#include "positioning/parkplant.h"
#include "positioning/parkthread.h"

namespace {

// The S-curve run with the inverter's ramps and the run's top speed and no creep: up to the
// top speed (or the highest speed the length allows), straight on, and down to 0 at the goal.
double OptimalTime(double length, double vTop, double accel, double decel, double sTime)
{
    auto ramps = [&](double v, double &time) {
        const TBrakeProfile up(v, 0, accel, sTime), down(v, 0, decel, sTime);
        time = up.Time() + down.Time();
        return up.Distance() + down.Distance();
    };
    double time = 0;
    const double d = ramps(vTop, time);
    if (length >= d)
        return time + (length - d) / vTop;
    double lo = 0, hi = vTop;
    for (int i = 0; i < 60; ++i) {
        const double v = (lo + hi) / 2;
        (ramps(v, time) > length ? hi : lo) = v;
    }
    ramps(lo, time);
    return time;
}

} // namespace

int main()
{
    TParkPlant::TConfig cfg; // 30 mm/s per Hz, 50 Hz/s ramps with 0.2 s S-curves, 0.1 mm counts, 0..10 ms delay
    cfg.seed = 7100;
    TParkPlant plant(cfg);
    TParkSettings s; // the window's defaults ...
    s.m = cfg.m;     // ... with "M" set to the line's ratio, as on a commissioned machine
    TParkLearning learning;
    TParkHost host;
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> lengths(300, 6000);

    std::vector<double> errors, ratios, times, lens;
    int corrected = 0, outside = 0, failed = 0;
    const auto wall0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
        const double len = lengths(rng);
        const double goal = plant.Position() + len;
        const double t0 = plant.Now();
        cParkThread run(plant, plant, plant, host, learning, s, goal);
        const bool ok = run.Run();
        const double t = plant.Now() - t0;
        const double err = plant.Position() - goal;
        if (!ok)
            ++failed;
        if (run.Diagnostics().corrections > 0)
            ++corrected;
        if (i < 20)
            continue;
        if (err > s.toleP || err < -s.toleM)
            ++outside;
        errors.push_back(err);
        const double vTop = s.topSpeed * cfg.m;
        const double bound = OptimalTime(len, vTop, cfg.accel * cfg.m, cfg.decel * cfg.m, cfg.sTime);
        ratios.push_back(t / bound);
        lens.push_back(len);
        times.push_back(t);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();

    std::vector<double> absErr;
    double sum = 0;
    for (double e : errors) {
        absErr.push_back(std::fabs(e));
        sum += e;
    }
    double ratioSum = 0;
    int within20 = 0;
    for (double r : ratios) {
        ratioSum += r;
        within20 += r <= 1.2;
    }
    std::printf("positionings: 1000 (lengths 300..6000 mm, command delay 0..10 ms), failed %d\n", failed);
    std::printf("stop error after the first 20 runs: mean %+.3f mm, p99 |error| %.3f mm, max |error| %.3f mm, outside tolerance %d\n",
                sum / double(errors.size()), Percentile(absErr, 0.99), *std::max_element(absErr.begin(), absErr.end()), outside);
    std::printf("time / time-optimal bound: mean %.3f, median %.3f, p99 %.3f, within 20 %%: %d of %zu\n",
                ratioSum / double(ratios.size()), Percentile(ratios, 0.5), Percentile(ratios, 0.99), within20, ratios.size());
    for (const auto &[lo, hi] : {std::pair{300.0, 1000.0}, std::pair{1000.0, 3000.0}, std::pair{3000.0, 6000.0}}) {
        double r = 0, worst = 0;
        int n = 0;
        for (size_t i = 0; i < ratios.size(); ++i)
            if (lens[i] >= lo && lens[i] < hi) {
                r += ratios[i];
                worst = std::max(worst, ratios[i]);
                ++n;
            }
        std::printf("  lengths %4.0f..%4.0f mm: %3d runs, time / bound mean %.3f, worst %.3f\n", lo, hi, n, r / n, worst);
    }
    std::printf("mean time per positioning %.2f s (virtual)\n", std::accumulate(times.begin(), times.end(), 0.0) / double(times.size()));
    std::printf("runs with a correcting move: %d of 1000\n", corrected);
    std::printf("wall time %.2f s\n", wall);
    return 0;
}
