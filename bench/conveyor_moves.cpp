// Timed conveyor positioning. First in virtual time: a conveyor model with the simulator's
// conveyor ratio (50 mm/s per Hz, not told to the program), the demo site's 60 Hz/s ramps with
// S-curved corners and a random 0..10 ms delay on every command. The calibration drive sets
// "M", then 1,000 moves within +-3,000 mm: the true error of each move (how far the conveyor
// really went against the move asked for), and the time per move against
// distance / (M x top speed). Then in real time on the simulator's own conveyor (its inverter,
// rolls and the wheel on them): calibration and 20 moves, measured on that wheel.
//
//   bench_conveyor_moves [--virtual-only]
#include "stats.h"
#include <QApplication>
#include <QElapsedTimer>
#include <string>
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
#include "sim/simmotors.h"
#include "simulator/linemodel.h"
#include "toolkit/control.h"

namespace {

int RealTimeMoves(int argc, char **argv);

} // namespace

int main(int argc, char **argv)
{
    TParkPlant::TConfig cfg;
    cfg.m = 50; // the conveyor's travel per second and Hz: the simulator's rolls
    cfg.accel = cfg.decel = 60;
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
    std::printf("moves: 1000 within +-3000 mm (ramps 60 Hz/s, command delay 0..10 ms), failed %d\n", failed);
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
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--virtual-only")
            return 0;
    return RealTimeMoves(argc, argv);
}

namespace {

// The simulator's conveyor in real time: the program's command thread and a threaded run, the
// simulated inverter ramping as the demo's conveyor set, the rolls moving on their 20 ms timer.
int RealTimeMoves(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TNonVisual holder;
    TLineModel model(&holder);
    TsInverter *inv = model.InverterTransporter;
    TsEncoder *wheel = model.EncoderTP;
    inv->SetRampRate(60);
    inv->SetDriven(true);

    TSteadyParkClock clock;
    TParkHost host;
    TConvEstimate est(clock);
    est.SetRamp(60, 60);
    TConvThread commands([&](int n, double hz, bool) {
        if (n != 1)
            return;
        inv->SetFrequency(hz);
        est.FreqChanged(1, hz);
    });
    TTimePark park(clock, host, est, commands, true);
    TTimeParkSettings &s = park.Settings();
    s.maxBack = 3100;
    s.testTime = 4;
    const TConvGroup group{true, false, false, false};
    auto wait = [&](double seconds) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < seconds * 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };

    const double w0 = wheel->Reading();
    park.StartTest(group);
    wait(s.testTime);
    park.TestDone();
    wait(1.5);
    park.TestDistance(wheel->Reading() - w0);
    std::printf("\nreal time on the simulator's conveyor: calibration M %.4f (rolls 50 mm/s per Hz, %+.3f %%)\n",
                est.M(), (est.M() / 50 - 1) * 100);

    std::mt19937 rng(7100);
    std::uniform_real_distribution<double> steps(-3000, 3000);
    std::vector<double> absErr, ratios;
    double sum = 0;
    int failed = 0, outside = 0;
    for (int i = 0; i < 20; ++i) {
        const double step = steps(rng);
        const double from = wheel->Reading();
        est.SetPosition(0);
        park.SetGoal(step);
        if (!park.StartGroup(group, TTimePark::kMsgCoG)) {
            ++failed;
            continue;
        }
        while (park.Running())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        park.Join();
        failed += !park.Result();
        wait(0.5); // standing before the next one
        const double err = wheel->Reading() - from - step;
        sum += err;
        absErr.push_back(std::fabs(err));
        outside += err >= s.toleP || err <= -s.toleM;
        ratios.push_back(park.TotalTime() / (std::fabs(step) / (est.M() * s.topSpeed)));
    }
    std::printf("moves: 20 within +-3000 mm, failed %d, outside the tolerances (+-%.0f mm) %d\n", failed, s.toleP,
                outside);
    std::printf("true error: mean %+.3f mm, p99 |error| %.3f mm, max |error| %.3f mm\n",
                sum / double(std::max<size_t>(absErr.size(), 1)), Percentile(absErr, 0.99),
                absErr.empty() ? 0.0 : *std::max_element(absErr.begin(), absErr.end()));
    std::printf("time / (distance / (M x top speed)): median %.3f, worst %.3f\n", Percentile(ratios, 0.5),
                Percentile(ratios, 1));
    return 0;
}

} // namespace
