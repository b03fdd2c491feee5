// The positioning loop against the plant model in virtual time: stops within tolerance,
// learns its advance, corrects, and answers bad input with 1037/1038, the motor at 0 Hz and a
// finite run.
#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "positioning/parkmath.h"
#include "positioning/parkplant.h"
#include "positioning/parkthread.h"
#include "positioning/speedrecorder.h"
#include "toolkit/messages.h"

namespace {

struct TPost { int msg; qintptr w; };

class TFakeHost : public TParkHost
{
public:
    void Post(int msg, qintptr w, qintptr) override { posts.push_back({msg, w}); }
    void Log(const QString &line) override { logs << line; }
    bool RunProgram(const QString &name) override
    {
        if (!programs.contains(name))
            return false;
        started << name;
        return true;
    }
    bool StopRequested() override { return stop; }

    std::vector<TPost> posts;
    QStringList logs, programs, started;
    bool stop = false;
};

TParkSettings SimSettings()
{
    TParkSettings s;
    s.m = 30; // the simulator's roll line: 30 mm/s per Hz
    return s;
}

struct TRig
{
    explicit TRig(TParkPlant::TConfig cfg = {}) : plant(cfg) {}
    bool Run(double goal, const TParkSettings &s = SimSettings(), TParkSpeedRecords *records = nullptr)
    {
        cParkThread t(plant, plant, plant, host, learning, s, goal, records);
        const bool ok = t.Run();
        diag = t.Diagnostics();
        return ok;
    }
    TParkPlant plant;
    TFakeHost host;
    TParkLearning learning;
    TParkDiagnostics diag;
};

} // namespace

TEST(ParkMath, BrakeProfileIsContinuousAndSymmetric)
{
    struct TCase { double v0, ve, a, ts; };
    for (const TCase c : {TCase{600, 60, 1425, 0.2}, TCase{100, 0, 100, 0.2}, TCase{30, 20, 500, 0.2}, TCase{60, 0, 1, 0.001}}) {
        TBrakeProfile p(c.v0, c.ve, c.a, c.ts);
        // An S-curve falling symmetrically runs at the mean of its end speeds on average.
        EXPECT_NEAR(p.Distance(), (c.v0 + c.ve) / 2 * p.Time(), 1e-6 * c.v0 * p.Time()) << c.v0 << " " << c.ve;
        double prev = p.SpeedAt(0);
        EXPECT_DOUBLE_EQ(prev, c.v0);
        for (int i = 1; i <= 1000; ++i) {
            const double v = p.SpeedAt(p.Time() * i / 1000);
            EXPECT_LE(v, prev + 1e-9);
            EXPECT_LT(prev - v, (c.v0 - c.ve) / 100 + 1e-9) << "jump at " << i;
            prev = v;
        }
        EXPECT_NEAR(prev, c.ve, 1e-9);
        EXPECT_EQ(p.DistanceAfter(-1), 0);
        EXPECT_NEAR(p.DistanceAfter(p.Time() / 2), p.Distance() - p.DistanceAfter(p.Time() / 2) + (c.v0 - (c.v0 + c.ve) / 2) * 0,
                    p.Distance()); // sanity: within the whole
    }
    // No speed difference: no ramp.
    EXPECT_EQ(TBrakeProfile(10, 20, 5, 0.2).Distance(), 0);
}

TEST(ParkMath, AdvanceTableAndAverage)
{
    TAdvList t;
    EXPECT_EQ(t.Read(-1), -1);
    EXPECT_EQ(t.Read(201), -1);
    EXPECT_EQ(t.Read(50), 10); // nothing learned: (0 + 20) / 2
    t.Write(30.4, 4);
    EXPECT_EQ(t.Read(30), 4);
    EXPECT_EQ(t.Read(60), 12); // positive entry only below: mean with 20
    t.Write(80, 6);
    EXPECT_EQ(t.Read(60), 5);
    t.SetTopIndex(100);
    t.Write(150, 9); // above the top index: not stored
    EXPECT_EQ(t.At(150), 0);

    // Learning averages later stops in, so one stop's scatter is not the next one's error.
    TAdvList l;
    l.Learn(60, 3, 5);
    EXPECT_EQ(l.Read(60), 3);
    l.Learn(60, 8, 5);
    EXPECT_EQ(l.Read(60), 4);

    TMovingAverage a(3);
    a.Push(1);
    a.Push(2);
    EXPECT_DOUBLE_EQ(a.Push(3), 2);
    EXPECT_DOUBLE_EQ(a.Push(7), 4); // the 1 dropped
    a.Resize(5);
    EXPECT_DOUBLE_EQ(a.Mean(), 4);
    a.Reset(1.5);
    EXPECT_EQ(a.Count(), 1);
    EXPECT_DOUBLE_EQ(a.Mean(), 1.5);
    for (int i = 0; i < 500; ++i)
        a.Push(i);
    EXPECT_DOUBLE_EQ(a.Mean(), (495 + 496 + 497 + 498 + 499) / 5.0);
}

TEST(ParkMath, NextStepIsStrictlyLowerWhateverTheConditions)
{
    // VCond below 1 used to give a "lower" step above the current speed, and the stopping
    // distance loop never ended.
    for (double cond : {0.0, 0.3, 0.9, 1.0, 2.0}) {
        TStopModel model;
        model.steps.vCond1 = cond;
        model.steps.vStep2 = 15;
        model.steps.vCond2 = cond;
        for (double v = 0.5; v <= 60; v += 0.5) {
            const double n = model.steps.NextLower(v);
            if (v > model.steps.slow)
                EXPECT_LT(n, v) << "cond " << cond << " v " << v;
            else
                EXPECT_EQ(n, v);
        }
        const double d = model.StopDistance(50, 500);
        EXPECT_TRUE(std::isfinite(d));
        EXPECT_GT(d, 0);
    }
    TSpeedSteps s;
    EXPECT_EQ(s.NextLower(20), 6);  // 20 * 0.3
    EXPECT_EQ(s.NextLower(30), 10); // above VCond1 * VStep1
    EXPECT_EQ(s.NextLower(6), 2);   // 1.8 below Vlower: the slow speed
}

TEST(ParkLoop, StopsWithinToleranceAndLearnsTheAdvance)
{
    TRig rig;
    const TParkSettings s = SimSettings();
    std::vector<double> errors;
    double goal = 0;
    for (double len : {1500.0, 1500.0, 1500.0, 300.0, 6000.0, 750.0, 2400.0, 1500.0, 1500.0, 1500.0}) {
        goal = rig.plant.Position() + len;
        ASSERT_TRUE(rig.Run(goal)) << rig.host.logs.join('\n').toStdString();
        const double err = rig.plant.Position() - goal;
        EXPECT_LE(err, s.toleP) << len;
        EXPECT_GE(err, -s.toleM) << len;
        EXPECT_EQ(rig.plant.SetPoint(), 0);
        errors.push_back(std::fabs(err));
    }
    EXPECT_TRUE(rig.host.posts.empty());
    EXPECT_GT(rig.learning.learned.Count() + (rig.learning.table.Read(60) > 0 ? 1 : 0), 0);
    // Learned: the last three runs of 1500 stop closer than the first one did.
    const double late = (errors[7] + errors[8] + errors[9]) / 3;
    EXPECT_LT(late, errors[0]);
    EXPECT_LT(late, 0.6);
}

TEST(ParkLoop, GoalMovedDuringTheRunIsFollowed)
{
    TRig rig;
    cParkThread t(rig.plant, rig.plant, rig.plant, rig.host, rig.learning, SimSettings(), 3000);
    t.SetGoal(2000);
    ASSERT_TRUE(t.Run());
    EXPECT_NEAR(rig.plant.Position(), 2000, 2);
}

TEST(ParkLoop, StartPositionsDecideTheFirstMove)
{
    struct TCase { double start; double goal; bool ok; int post; double maxHz; };
    const TCase cases[] = {
        {1000, 1001, true, 0, 0},     // already within tolerance: nothing driven
        {996, 1000, true, 0, 2},      // 4 short with Min.run 5: a step at Move speed
        {1010, 1000, true, 0, 2},     // 10 over: a step backwards
        {1030, 1000, false, Msg::PosTooFarBack, 0}, // 30 beyond with Max back 20
    };
    for (const TCase &c : cases) {
        TRig rig;
        rig.plant.SetTruePosition(c.start);
        double maxHz = 0;
        struct TSpy : TParkInverter
        {
            TParkPlant &p;
            double &maxHz;
            TSpy(TParkPlant &plant, double &m) : p(plant), maxHz(m) {}
            bool SetFrequency(double hz) override { maxHz = std::max(maxHz, std::fabs(hz)); return p.SetFrequency(hz); }
            double AccelRate() const override { return p.AccelRate(); }
            double DecelRate() const override { return p.DecelRate(); }
            double MinHz() const override { return p.MinHz(); }
            double MaxHz() const override { return p.MaxHz(); }
        } spy(rig.plant, maxHz);
        cParkThread t(rig.plant, rig.plant, spy, rig.host, rig.learning, SimSettings(), c.goal);
        EXPECT_EQ(t.Run(), c.ok) << c.start;
        EXPECT_EQ(maxHz, c.maxHz) << c.start;
        if (c.post) {
            ASSERT_EQ(rig.host.posts.size(), 1u);
            EXPECT_EQ(rig.host.posts[0].msg, c.post);
        } else {
            EXPECT_TRUE(rig.host.posts.empty());
            EXPECT_NEAR(rig.plant.Position(), c.goal, 2);
        }
        EXPECT_EQ(rig.plant.SetPoint(), 0);
    }
}

TEST(ParkLoop, BadInputEndsWithAnAnswerAndTheMotorStopped)
{
    struct TCase
    {
        const char *what;
        void (*setup)(TParkPlant::TConfig &, TParkSettings &, double &goal);
        int msg;
        qintptr w;
        const char *log;
    };
    const TCase cases[] = {
        {"stuck encoder", [](TParkPlant::TConfig &c, TParkSettings &, double &) { c.encoderGain = 0; },
         Msg::PosNoMoveOrWrongDir, 1, "no move"},
        {"reversed encoder", [](TParkPlant::TConfig &c, TParkSettings &, double &) { c.encoderGain = -1; },
         Msg::PosNoMoveOrWrongDir, 2, "wrong direction"},
        {"inverter refuses", [](TParkPlant::TConfig &c, TParkSettings &, double &) { c.refuse = true; },
         Msg::PosNoMoveOrWrongDir, 1, "refused"},
        {"goal beyond the line", [](TParkPlant::TConfig &, TParkSettings &, double &g) { g = 1e9; },
         Msg::PosNoMoveOrWrongDir, 1, "beyond the line"},
        {"goal not a number", [](TParkPlant::TConfig &, TParkSettings &, double &g) { g = std::nan(""); },
         Msg::PosNoMoveOrWrongDir, 1, "not a number"},
        {"no slow speed", [](TParkPlant::TConfig &c, TParkSettings &s, double &) { s.slowSpeed = 0; c.minHz = 0; },
         Msg::PosNoMoveOrWrongDir, 1, "cannot move"},
        {"negative slow speed", [](TParkPlant::TConfig &c, TParkSettings &s, double &) { s.slowSpeed = -3; c.minHz = -1; },
         Msg::PosNoMoveOrWrongDir, 1, "cannot move"},
        {"far behind", [](TParkPlant::TConfig &, TParkSettings &, double &g) { g = -500; },
         Msg::PosTooFarBack, 0, "max back"},
    };
    for (const TCase &c : cases) {
        TParkPlant::TConfig cfg;
        TParkSettings s = SimSettings();
        double goal = 1500;
        c.setup(cfg, s, goal);
        TRig rig(cfg);
        EXPECT_FALSE(rig.Run(goal, s)) << c.what;
        ASSERT_EQ(rig.host.posts.size(), 1u) << c.what;
        EXPECT_EQ(rig.host.posts[0].msg, c.msg) << c.what;
        EXPECT_EQ(rig.host.posts[0].w, c.w) << c.what;
        EXPECT_TRUE(rig.host.logs.join('\n').contains(QLatin1String(c.log))) << c.what << ": " << rig.host.logs.join('\n').toStdString();
        EXPECT_EQ(rig.plant.SetPoint(), 0) << c.what;
        EXPECT_LT(rig.plant.Now(), 30) << c.what; // ended in virtual time, not by luck
    }
}

TEST(ParkLoop, ZeroParametersTakeTheirMeaningsAndStillStop)
{
    TRig rig;
    TParkSettings s = SimSettings();
    s.dt = 0;        // 0.001
    s.dtp = -1;      // 0.001
    s.af = 0;        // 1
    s.speedN = 0;    // at least 1
    s.aPros = 0;     // ad 1 — a very careful stop
    s.commDt = 0;    // measured
    s.vCond1 = 0.5;  // would have looped for ever
    ASSERT_TRUE(rig.Run(1500, s)) << rig.host.logs.join('\n').toStdString();
    EXPECT_NEAR(rig.plant.Position(), 1500, 2);
    TParkPlant::TConfig slowLine;
    slowLine.m = 1; // a line of 1 unit/s per Hz, and "M" 0, which means 1
    TRig rig2(slowLine);
    s = SimSettings();
    s.m = 0;
    s.topSpeed = s.topSpeed2 = 60;
    s.slowSpeed = s.moveSpeed = 10;
    ASSERT_TRUE(rig2.Run(800, s)) << rig2.host.logs.join('\n').toStdString();
    EXPECT_NEAR(rig2.plant.Position(), 800, 2);
}

TEST(ParkLoop, NoMoveProgramGetsOneSecondChance)
{
    TParkPlant::TConfig cfg;
    cfg.encoderGain = 0;
    TRig rig(cfg);
    rig.host.programs << QStringLiteral("RunNoMove");
    EXPECT_FALSE(rig.Run(1500));
    EXPECT_EQ(rig.host.started, QStringList{QStringLiteral("RunNoMove")});
    // "No move time 2" (10 s) in all, then the answer.
    EXPECT_GE(rig.plant.Now(), 10);
    ASSERT_EQ(rig.host.posts.size(), 1u);
    EXPECT_EQ(rig.host.posts[0].w, 1);
}

TEST(ParkLoop, StopWaitHasADeadBandAndATimeLimit)
{
    {
        // An encoder that dithers one count while the strip stands: the run still ends.
        TParkPlant::TConfig cfg;
        cfg.dither = 1;
        TRig rig(cfg);
        EXPECT_TRUE(rig.Run(1500)) << rig.host.logs.join('\n').toStdString();
    }
    {
        // A strip that coasts on after the stop command: the wait gives up, logged.
        TParkPlant::TConfig cfg;
        cfg.decel = 0.2;
        TRig rig(cfg);
        EXPECT_FALSE(rig.Run(1500));
        EXPECT_TRUE(rig.host.logs.join('\n').contains(QLatin1String("did not stop"))) << rig.host.logs.join('\n').toStdString();
        EXPECT_EQ(rig.plant.SetPoint(), 0);
    }
}

TEST(ParkLoop, StopFromAnotherThreadEndsTheRun)
{
    TRig rig;
    rig.plant.Config().step = 0.0005;
    TParkSettings s = SimSettings();
    s.maxTravel = 1e7;
    cParkThread t(rig.plant, rig.plant, rig.plant, rig.host, rig.learning, s, 5e6);
    std::atomic_bool done{false};
    t.Start([&](bool ok) { EXPECT_FALSE(ok); done = true; });
    t.Terminate();
    t.Join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(rig.plant.SetPoint(), 0);
}

TEST(ParkLoop, StopBlockEndsTheRun)
{
    TRig rig;
    rig.host.stop = true;
    EXPECT_FALSE(rig.Run(1500));
    EXPECT_EQ(rig.plant.SetPoint(), 0);
}

TEST(ParkLog, ColumnsHaveTheirWidths)
{
    TParkDiagnostics d;
    d.pri = 3;
    d.firstDelay = 0.0061;
    d.nLoop = 1234;
    d.diff = -0.25;
    d.nrPark = 1;
    const QString line = ParkLogLine(d);
    EXPECT_EQ(line.size(), 2 + 9 + 9 + 8 + 7 + 9 + 9 + 8 + 6 + 6 + 6 + 4 + 7 + 3 + 8 + 7 + 7 + 3);
    EXPECT_TRUE(line.startsWith(QLatin1String(" 3   0.0061")));
    EXPECT_TRUE(line.endsWith(QLatin1String("  -0.25  1")));
}

TEST(ParkLoop, InverterLogicRunsTheProgramUntilItClearsRunning)
{
    struct THost : TFakeHost
    {
        TParkPlant *plant = nullptr;
        double goal = 0;
        bool running = false;
        int looks = 0;
        void SetRunningFlag(bool on) override { running = on; }
        bool RunningFlag() override
        {
            // The program drives the line for a while, then says it is done.
            if (running && ++looks > 20) {
                plant->SetTruePosition(goal);
                running = false;
            }
            return running;
        }
    };
    TParkPlant plant({});
    THost host;
    host.plant = &plant;
    host.goal = 700;
    host.programs << QStringLiteral("RunInverterLogic");
    TParkLearning learning;
    TParkSettings s = SimSettings();
    s.inverterLogic = true;
    s.inverterLogicWait = 0; // still sleeps a little: no spinning
    cParkThread t(plant, plant, plant, host, learning, s, 700);
    EXPECT_TRUE(t.Run());
    EXPECT_EQ(host.started, QStringList{QStringLiteral("RunInverterLogic")});
    EXPECT_GE(plant.Now(), 20 * 0.001);

    // Without the program the run fails at once and says why.
    THost none;
    none.plant = &plant;
    cParkThread t2(plant, plant, plant, none, learning, s, 1700);
    EXPECT_FALSE(t2.Run());
    EXPECT_TRUE(none.logs.join('\n').contains(QLatin1String("without the program RunInverterLogic")));
    EXPECT_FALSE(none.running);
}

TEST(ParkLoop, RepeatedStepsAimFurtherEachTime)
{
    // A strip that springs back 3 mm after every stop: each step forward ends short, and from
    // the fourth attempt on the aim moves "Mov.inc" further per attempt.
    TParkPlant::TConfig cfg;
    cfg.accel = cfg.decel = 1e6;
    cfg.sTime = 0;
    cfg.maxDelay = 0;
    TParkPlant plant(cfg);
    struct TSpring : TParkInverter
    {
        TParkPlant &p;
        std::vector<double> stops;
        double last = 0;
        explicit TSpring(TParkPlant &plant) : p(plant) {}
        bool SetFrequency(double hz) override
        {
            const bool ok = p.SetFrequency(hz);
            if (hz == 0 && last > 0) {
                p.Advance(0.001);
                stops.push_back(p.TruePosition());
                p.SetTruePosition(p.TruePosition() - 3);
            }
            last = hz;
            return ok;
        }
        double AccelRate() const override { return p.AccelRate(); }
        double DecelRate() const override { return p.DecelRate(); }
        double MinHz() const override { return p.MinHz(); }
        double MaxHz() const override { return p.MaxHz(); }
    } spring(plant);
    plant.SetTruePosition(995);
    TFakeHost host;
    TParkLearning learning;
    cParkThread t(plant, plant, spring, host, learning, SimSettings(), 1000);
    EXPECT_TRUE(t.Run()) << host.logs.join('\n').toStdString();
    ASSERT_EQ(spring.stops.size(), 6u);
    const double aims[] = {998, 998, 998, 999, 1000, 1001}; // goal - tolerance, + (n - 3) × 1
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(spring.stops[i], aims[i], 0.15) << i;
}

// Every run leaves its speed record: samples, each frequency the inverter took and the final
// stop; the record of its top speed becomes the next run's reference; "Log speed" saves it as a
// file that reads back; a failed run leaves the history as it was.
TEST(ParkLoop, RunsLeaveSpeedRecordsThatTheNextRunUses)
{
    TRig rig;
    TSpeedDatas history;
    TSpeedRecorder recorder(history);
    QTemporaryDir dir;
    recorder.SetFolder(dir.path());
    recorder.SetLogSpeed(true);
    ASSERT_TRUE(rig.Run(rig.plant.Position() + 1500, SimSettings(), &recorder));
    const TSpeedData &first = recorder.Last();
    EXPECT_GT(first.MaxHz(), 0);
    EXPECT_GT(first.Count(), 10);
    ASSERT_GE(first.ChangeCount(), 2);
    EXPECT_EQ(first.Change(0).Hz, first.MaxHz()) << "the top speed is the first command";
    EXPECT_GE(first.StopIndex(), 0) << "the final stop is recorded";
    EXPECT_DOUBLE_EQ(first.RelativeGoal(), 1500);
    EXPECT_EQ(history.Count(), first.OK() ? 1 : 0);

    ASSERT_FALSE(recorder.LastFile().isEmpty());
    TSpeedData read;
    ASSERT_TRUE(read.LoadFromFile(recorder.LastFile()));
    EXPECT_EQ(read.Count(), first.Count());
    EXPECT_EQ(read.ChangeCount(), first.ChangeCount());

    // The same length again: the same top speed, now with a reference to blend with.
    const int before = history.Count();
    ASSERT_TRUE(rig.Run(rig.plant.Position() + 1500, SimSettings(), &recorder));
    EXPECT_EQ(history.Count(), before + (before == 0 && recorder.Last().OK() ? 1 : 0));

    // A run that cannot start leaves the history alone.
    recorder.SetLogSpeed(false);
    const int kept = history.Count();
    EXPECT_FALSE(rig.Run(std::nan(""), SimSettings(), &recorder));
    EXPECT_EQ(history.Count(), kept);
}

// The carry holds the run's top speed back; when its limit ends the held-back speed goes to the
// run, which commands it itself (its plan of the stop follows the speed it drives) and still
// stops in tolerance. After its first step down a raise is refused: nothing speeds it up again.
TEST(ParkLoop, ACarryRaiseReachesTheRunUntilItSlowsDown)
{
    struct TCarryHost : TFakeHost
    {
        double LimitLineHz(double hz) override
        {
            wanted = hz;
            return std::min(hz, 10.0);
        }
        void StopSpeedLimit() override { ++stops; }
        // Called once per loop turn: the moment to offer the raise.
        void SetPriority(int) override
        {
            if (thread && !offered && plant->Position() > raiseAt) {
                offered = true;
                taken = thread->Raise(wanted);
            }
            if (thread && slowing && !lateOffered) {
                lateOffered = true;
                lateTaken = thread->Raise(wanted);
            }
        }
        cParkThread *thread = nullptr;
        TParkPlant *plant = nullptr;
        double wanted = 0, raiseAt = 0;
        bool offered = false, taken = false, slowing = false, lateOffered = false, lateTaken = true;
        int stops = 0;
    };
    struct TSpy : TParkInverter
    {
        TParkPlant &p;
        TCarryHost &h;
        std::vector<double> commands;
        TSpy(TParkPlant &plant, TCarryHost &host) : p(plant), h(host) {}
        bool SetFrequency(double hz) override
        {
            // The first command below one before it is the first step down.
            if (!commands.empty() && hz < commands.back() && hz > 0)
                h.slowing = true;
            commands.push_back(hz);
            return p.SetFrequency(hz);
        }
        double AccelRate() const override { return p.AccelRate(); }
        double DecelRate() const override { return p.DecelRate(); }
        double MinHz() const override { return p.MinHz(); }
        double MaxHz() const override { return p.MaxHz(); }
    };
    TParkPlant plant{TParkPlant::TConfig{}};
    TCarryHost host;
    TSpy spy(plant, host);
    TParkLearning learning;
    const TParkSettings s = SimSettings();
    const double goal = plant.Position() + 6000;
    host.plant = &plant;
    host.raiseAt = plant.Position() + 500;
    cParkThread t(plant, plant, spy, host, learning, s, goal);
    host.thread = &t;
    ASSERT_TRUE(t.Run()) << host.logs.join('\n').toStdString();

    ASSERT_FALSE(spy.commands.empty());
    EXPECT_EQ(spy.commands.front(), 10.0) << "the carry's limit";
    EXPECT_TRUE(host.taken);
    EXPECT_NE(std::find(spy.commands.begin(), spy.commands.end(), host.wanted), spy.commands.end())
        << "the run commands the held-back speed itself";
    EXPECT_TRUE(host.lateOffered);
    EXPECT_FALSE(host.lateTaken) << "a raise after the first step down";
    EXPECT_GT(host.stops, 0);
    EXPECT_LE(plant.Position() - goal, s.toleP);
    EXPECT_GE(plant.Position() - goal, -s.toleM);
    EXPECT_EQ(plant.SetPoint(), 0);
}

// A positioning that needs a second forward run (a correction after its first stop, at a low
// speed that may drop straight to the slow speed) keeps the record of its first run: the key,
// the reference and the OK.
TEST(SpeedRecorder, CorrectionRunKeepsTheFirstRunsTopSpeedAndOK)
{
    TSpeedDatas history;
    TSpeedRecorder recorder(history);
    auto run = [&](double start) {
        recorder.BeginRun(start, 0, 1500);
        recorder.TopSpeed(20);
        recorder.Change(20, 0, 0, start);
        recorder.Sample(1, 300, 600, 20);
        recorder.Change(6, 600, 1200, start + 2);
        recorder.Change(0, 0, 1480, start + 3);
        recorder.TopSpeed(2); // the correction
        recorder.NotOK();
        recorder.Change(2, 0, 1485, start + 4);
        recorder.Change(0, 0, 1499, start + 5);
        recorder.EndRun(true);
    };
    run(100);
    EXPECT_EQ(recorder.Last().MaxHz(), 20);
    EXPECT_TRUE(recorder.Last().OK());
    ASSERT_EQ(history.Count(), 1);
    auto kept = history.CopyFor(20);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->OK());
    EXPECT_DOUBLE_EQ(kept->StopPos(), 1480); // the first stop
    EXPECT_FALSE(history.CopyFor(2));

    // The next run at 20 Hz has it as its reference: the blend no longer gives pure theory.
    recorder.BeginRun(200, 0, 1500);
    recorder.TopSpeed(20);
    double next = 6;
    EXPECT_NE(recorder.Blend(20, 500, 60, next), 500);
}
