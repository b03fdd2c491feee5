// Timed conveyor positioning in virtual time: the position estimate, the command slots, runs
// toward a goal against a conveyor model (its own ratio, which the program only learns by the
// calibration drive, an inverter ramp and a random 0..10 ms command delay), their answers, and
// what bad settings or a conveyor that does not take commands do to a run.
#include <gtest/gtest.h>

#include <QStringList>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "support/eventually.h"
#include "positioning/convestimate.h"
#include "positioning/convthread.h"
#include "positioning/parkplant.h"
#include "errors/commerror.h"
#include "positioning/timepark.h"
#include "toolkit/messages.h"

namespace {

// The conveyor travel per second and Hz of the simulated conveyor (not told to the program).
constexpr double kConvRatio = 16.7;

struct TPost { int msg; qintptr w; };
struct TCmd { int conveyor; double hz; bool reset; };

class TFakeHost : public TParkHost
{
public:
    void Post(int msg, qintptr w, qintptr) override
    {
        std::lock_guard lock(mutex);
        posts.push_back({msg, w});
    }
    void Log(const QString &line) override
    {
        std::lock_guard lock(mutex);
        logs << line;
    }
    void Status(const QString &text) override
    {
        if (onStatus)
            onStatus(text);
    }
    std::function<void(const QString &)> onStatus;
    std::vector<TPost> Posts()
    {
        std::lock_guard lock(mutex);
        return posts;
    }
    QStringList Logs()
    {
        std::lock_guard lock(mutex);
        return logs;
    }
    std::mutex mutex;
    std::vector<TPost> posts;
    QStringList logs;
};

// A manual clock for the estimate alone.
class TManualClock : public TParkClock
{
public:
    double Now() override { return t; }
    void Sleep(double s) override { t += s; }
    double t = 0;
};

TParkPlant::TConfig ConveyorConfig()
{
    TParkPlant::TConfig c;
    c.m = kConvRatio;
    c.accel = c.decel = 40; // Hz/s
    c.sTime = 0.1;
    c.minHz = 0;
    c.resolution = 0.01;
    c.maxDelay = 0.010;
    c.seed = 19;
    return c;
}

// Conveyor 1 is the plant and drives the estimate; conveyors 2..4 only record their commands.
// Everything runs on the test's thread: the command slots drain where they are filled.
struct TRig
{
    TRig()
        : plant(ConveyorConfig()), est(plant, [this](const QString &l) { host.Log(l); }),
          commands([this](int n, double hz, bool reset) { Apply(n, hz, reset); }, false),
          park(plant, host, est, commands, false)
    {
        est.SetM(kConvRatio); // as after a calibration
        est.SetRamp(40, 40);  // the inverter's ramps, from its parameters
        for (int n = 1; n <= 4; ++n)
            park.SetInverter(n, true, 60);
    }
    void Apply(int n, double hz, bool reset)
    {
        sent.push_back({n, hz, reset});
        if (refuse[size_t(n - 1)])
            return; // the gate answers false, the set-point stays
        if (n == 1 && !plant.SetFrequency(hz))
            return;
        est.FreqChanged(n, hz);
    }
    std::vector<TCmd> To(int n) const
    {
        std::vector<TCmd> r;
        for (const TCmd &c : sent)
            if (c.conveyor == n)
                r.push_back(c);
        return r;
    }
    // Runs conveyor 1 to `goal` as the centre-of-gravity move does.
    // The conveyor is left a second to come to a stand.
    bool Run(double goal, TConvGroup group = {true, false, false, false})
    {
        park.SetGoal(goal);
        const bool started = park.StartGroup(group, TTimePark::kMsgCoG);
        plant.Advance(1);
        return started;
    }

    TParkPlant plant;
    TFakeHost host;
    TConvEstimate est;
    std::vector<TCmd> sent;
    std::array<bool, 4> refuse{};
    TConvThread commands;
    TTimePark park;
};

} // namespace

TEST(ConvEstimate, IntegratesTheLinkedConveyorAndRestartsAtATypedPosition)
{
    TManualClock clock;
    QStringList logs;
    TConvEstimate est(clock, [&](const QString &l) { logs << l; });
    est.SetM(2);
    est.SetPosition(100);
    est.FreqChanged(1, 20);
    clock.t = 5;
    EXPECT_DOUBLE_EQ(est.Position(), 300);
    est.FreqChanged(2, 50); // not the linked conveyor
    clock.t = 6;
    EXPECT_DOUBLE_EQ(est.Position(), 340);
    est.SetPosition(0); // typed: the next segment starts here, at the speed in force
    clock.t = 7;
    EXPECT_DOUBLE_EQ(est.Position(), 40);
    est.FreqChanged(1, 0);
    clock.t = 9;
    EXPECT_DOUBLE_EQ(est.Position(), 40);

    // Conveyor 2 at 80 % linked: its 16 Hz are 20 Hz of conveyor 1.
    ASSERT_TRUE(est.SetLinked(2));
    est.FreqChanged(2, 16);
    EXPECT_DOUBLE_EQ(est.Frequency(), 20);
    clock.t = 10;
    EXPECT_DOUBLE_EQ(est.Position(), 80);

    // Conveyors are 1..4: anything else is refused and logged, the link stays.
    for (int bad : {0, 5, -1}) {
        EXPECT_FALSE(est.SetLinked(bad));
        EXPECT_EQ(est.Linked(), 2);
    }
    EXPECT_EQ(logs.size(), 3);
    EXPECT_TRUE(logs.first().contains(QStringLiteral("Conv. to encoder 0")));

    // The linked conveyor at 0 %: no speed can be scaled from it, the estimate stands (no NaN).
    est.SetPercent(2, 0);
    est.FreqChanged(2, 10);
    clock.t = 20;
    EXPECT_TRUE(std::isfinite(est.Position()));
    EXPECT_DOUBLE_EQ(est.Position(), 80);
}

TEST(ConvEstimate, ReadAndFedFromSeveralThreads)
{
    TSteadyParkClock clock;
    TConvEstimate est(clock);
    std::atomic_bool stop{false};
    std::thread feeder([&] {
        for (int i = 0; !stop.load(); ++i)
            est.FreqChanged(1, i % 2 ? 10 : 0);
    });
    bool finite = true;
    for (int i = 0; i < 20000; ++i)
        finite = finite && std::isfinite(est.Position());
    stop.store(true);
    feeder.join();
    EXPECT_TRUE(finite);
}

TEST(ConvThread, CallersDoNotWaitASlotKeepsTheLatestCommandAndStopsGoFirst)
{
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::vector<TCmd> applied;
    std::atomic_int entered{0};
    TConvThread thread([&](int n, double hz, bool reset) {
        ++entered;
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; }); // the inverter line is busy
        applied.push_back({n, hz, reset});
    });
    thread.Queue(1, 5, true);
    thread.Signal();
    ASSERT_TRUE(Eventually([&] { return entered.load() == 1; }));
    // The line hangs on conveyor 1's command; queuing goes on without waiting.
    for (double hz : {10.0, 20.0, 30.0})
        thread.Queue(2, hz, false);
    thread.Queue(3, 0, true);
    thread.Signal();
    EXPECT_TRUE(thread.Pending());
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(m);
        return applied.size() == 3;
    }));
    std::lock_guard lock(m);
    EXPECT_EQ(applied[0].conveyor, 1);
    EXPECT_TRUE(applied[0].reset);
    // The stop of conveyor 3 goes before conveyor 2's run, queued earlier.
    EXPECT_EQ(applied[1].conveyor, 3);
    EXPECT_EQ(applied[1].hz, 0);
    EXPECT_TRUE(applied[1].reset);
    EXPECT_EQ(applied[2].conveyor, 2);
    EXPECT_EQ(applied[2].hz, 30); // 10 and 20 were replaced before they went out
}

TEST(TimePark, LogTypeIsConvDebug)
{
    TCommError *type = ConvErrorType();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(FindErrorType(QStringLiteral("od")), type);
    EXPECT_EQ(type->Text(), QStringLiteral("Conv debug"));
}

TEST(TimePark, GroupCommandsAndMaxSpeedUsePercentages)
{
    TRig r;
    r.est.SetPercent(2, 80);
    r.est.SetPercent(3, 0);
    r.est.SetPercent(4, -50); // mounted the other way round
    r.park.DriveGroup({true, true, true, true}, false, 20);
    ASSERT_EQ(r.sent.size(), 4u);
    EXPECT_EQ(r.sent[0].conveyor, 3); // at 0 %: stands, and a stop goes out first
    EXPECT_EQ(r.sent[0].hz, 0);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(r.sent[i].hz, (std::array<double, 5>{0, 20, 16, 0, -10}[size_t(r.sent[i].conveyor)]))
            << r.sent[i].conveyor;

    r.park.SetInverter(2, false, 60); // no inverter: no command
    r.sent.clear();
    r.park.StopGroup({true, true, false, false});
    ASSERT_EQ(r.sent.size(), 1u);
    EXPECT_EQ(r.sent[0].hz, 0);
    EXPECT_FALSE(r.sent[0].reset);
    r.park.SetInverter(2, true, 50);
    r.park.SetInverter(1, true, 50);
    r.park.SetInverter(4, true, 50);

    struct TCase { TConvGroup group; double expected; };
    for (const TCase &c : {TCase{{true, true, false, false}, 50},
                           TCase{{false, true, false, false}, 62.5},
                           TCase{{false, false, false, false}, 200},
                           TCase{{false, false, true, false}, 200}, // 0 % does not count
                           TCase{{true, false, true, true}, 50},    // magnitudes: -50 % can go 100
                           TCase{{false, false, false, true}, 100}})
        EXPECT_DOUBLE_EQ(r.park.MaxGroupSpeed(c.group), c.expected)
            << c.group[0] << c.group[1] << c.group[2] << c.group[3];
}

TEST(TimePark, RunsToTheGoalAndAnswers)
{
    TRig r;
    ASSERT_TRUE(r.Run(1000));
    EXPECT_TRUE(r.park.Result());
    EXPECT_FALSE(r.park.Running());
    const double est = r.est.Position();
    EXPECT_GT(est, 1000 - 20);
    EXPECT_LT(est, 1000 + 20);
    EXPECT_NEAR(r.plant.TruePosition(), est, 5);
    EXPECT_EQ(r.plant.SetPoint(), 0);
    ASSERT_FALSE(r.host.posts.empty());
    EXPECT_EQ(r.host.posts.back().msg, TTimePark::kMsgCoG);
    EXPECT_EQ(r.host.posts.back().w, 1);
    EXPECT_TRUE(r.host.logs.first().startsWith(QStringLiteral("Conv goal: 0.0 => 1000.0")));
    EXPECT_TRUE(r.host.logs.last().startsWith(QStringLiteral("Conv in goal:1000")));
    // One move at top speed, stopped early enough to brake into the goal.
    const auto to1 = r.To(1);
    int moves = 0;
    for (const TCmd &c : to1)
        moves += c.hz != 0;
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(to1.front().hz, 20);
    EXPECT_TRUE(to1.back().reset);
    EXPECT_GT(r.park.TotalTime(), 1000 / (kConvRatio * 20)); // virtual seconds

    // Already within the tolerances: no move, success.
    r.sent.clear();
    ASSERT_TRUE(r.Run(est + 15));
    EXPECT_TRUE(r.park.Result());
    ASSERT_EQ(r.sent.size(), 1u); // only the closing 0 Hz
    EXPECT_EQ(r.sent[0].hz, 0);

    // Near the goal: the slow speed, backwards too.
    r.park.Settings().toleP = r.park.Settings().toleM = 2;
    r.sent.clear();
    ASSERT_TRUE(r.Run(r.est.Position() - 4));
    EXPECT_TRUE(r.park.Result());
    EXPECT_EQ(r.sent.front().hz, -2);

    // Back past the goal at start, beyond "Max back": 1038 and result 0, no move.
    r.park.Settings().maxBack = 100;
    r.sent.clear();
    ASSERT_TRUE(r.Run(r.est.Position() - 500));
    EXPECT_FALSE(r.park.Result());
    const auto posts = r.host.posts;
    ASSERT_GE(posts.size(), 2u);
    EXPECT_EQ(posts[posts.size() - 2].msg, Msg::PosTooFarBack);
    EXPECT_EQ(posts.back().msg, TTimePark::kMsgCoG);
    EXPECT_EQ(posts.back().w, 0);
    EXPECT_EQ(r.host.logs.last(), QStringLiteral("Conv in not in goal"));

    // The goal moved back behind the conveyor as the first move starts: the move goes there.
    TRig moved;
    moved.host.onStatus = [&](const QString &text) {
        if (text == QLatin1String("Forward") && moved.park.Goal() == 1000)
            moved.park.SetGoal(-500);
    };
    ASSERT_TRUE(moved.Run(1000));
    EXPECT_TRUE(moved.park.Result());
    EXPECT_NEAR(moved.plant.TruePosition(), -500, 20);
    EXPECT_EQ(moved.sent.front().hz, -20);

    // A conveyor whose positive Hz count down ("M" negative) goes the other way to its goal.
    TRig back;
    back.est.SetM(-kConvRatio);
    ASSERT_TRUE(back.Run(1000));
    EXPECT_TRUE(back.park.Result());
    EXPECT_NEAR(back.est.Position(), 1000, 20);
    EXPECT_NEAR(back.plant.TruePosition(), -1000, 25);
    EXPECT_LT(back.sent.front().hz, 0);
}

// Settings or conveyors a run cannot work with: it ends (or never starts), the conveyors at
// 0 Hz, result 0, a line in the conveyor log, and only a bounded number of moves.
TEST(TimePark, BadSettingsAndRefusingConveyorsEndTheRun)
{
    struct TCase
    {
        const char *name;
        std::function<void(TRig &)> setup;
        bool starts;    // StartGroup accepts it
        int maxMoves;   // commands to conveyor 2 at a speed
        const char *log;
    };
    const TCase cases[] = {
        {"M 0", [](TRig &r) { r.est.SetM(0); }, true, 0, "rate 0"},
        {"top speed 0", [](TRig &r) { r.park.Settings().topSpeed = 0; }, true, 0, "rate 0"},
        {"tolerances 0", [](TRig &r) { r.park.Settings().toleP = r.park.Settings().toleM = 0; }, true, 20,
         "not in goal after 20 moves"},
        {"linked conveyor refuses", [](TRig &r) { r.refuse[0] = true; }, true, 1, "estimate did not move"},
        {"linked conveyor at 0 %", [](TRig &r) { r.est.SetPercent(1, 0); }, false, 0, "at 0 %"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TRig r;
        c.setup(r);
        EXPECT_EQ(r.Run(1000, {true, true, false, false}), c.starts);
        EXPECT_FALSE(r.park.Running());
        EXPECT_FALSE(r.park.Result());
        int moving = 0;
        for (const TCmd &cmd : r.To(2))
            moving += cmd.hz != 0;
        EXPECT_LE(moving, c.maxMoves);
        if (!r.To(2).empty()) {
            EXPECT_EQ(r.To(2).back().hz, 0);
        }
        EXPECT_EQ(r.plant.SetPoint(), 0);
        EXPECT_TRUE(r.host.logs.join('\n').contains(QLatin1String(c.log))) << r.host.logs.join('\n').toStdString();
        if (c.starts) {
            ASSERT_FALSE(r.host.posts.empty());
            EXPECT_EQ(r.host.posts.back().msg, TTimePark::kMsgCoG);
            EXPECT_EQ(r.host.posts.back().w, 0);
        } else {
            EXPECT_TRUE(r.host.posts.empty());
        }
    }
}

TEST(TimePark, StopAndCancelOnItsOwnThreadAnswerZero)
{
    // Real time, the run on its own thread, the commands on theirs: the move is long.
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Cancel" : "Stop");
        TSteadyParkClock clock;
        TFakeHost host;
        TConvEstimate est(clock);
        est.SetM(2);
        std::mutex m;
        std::vector<TCmd> sent;
        TConvThread commands([&](int n, double hz, bool reset) {
            {
                std::lock_guard lock(m);
                sent.push_back({n, hz, reset});
            }
            est.FreqChanged(n, hz);
        });
        TTimePark park(clock, host, est, commands, true);
        park.SetGoal(100000);
        ASSERT_TRUE(park.StartGroup({true, false, false, false}, TTimePark::kMsgAfterSheets));
        EXPECT_FALSE(park.StartGroup({true, false, false, false}, TTimePark::kMsgCoG)); // one at a time
        ASSERT_TRUE(Eventually([&] { return est.Frequency() == 20; }));
        cancel ? park.Cancel() : park.Stop();
        ASSERT_TRUE(Eventually([&] { return !host.Posts().empty() && est.Frequency() == 0; }));
        park.Join();
        EXPECT_EQ(park.Cancelled(), cancel);
        EXPECT_EQ(host.Posts().back().msg, TTimePark::kMsgAfterSheets);
        EXPECT_EQ(host.Posts().back().w, 0);
        std::lock_guard lock(m);
        EXPECT_EQ(sent.back().hz, 0);
        EXPECT_TRUE(sent.back().reset);
    }
}

// The answer of a run on its own thread may start the next run at once (a completion handler
// called directly): the finished run is replaced from its own thread.
TEST(TimePark, AnAnswerStartsTheNextRun)
{
    TSteadyParkClock clock;
    TConvEstimate est(clock);
    est.SetM(1000); // 20 kmm/s: short real-time moves
    TConvThread commands([&](int n, double hz, bool) { est.FreqChanged(n, hz); });
    struct THost : TFakeHost
    {
        std::function<void(int)> next;
        void Post(int msg, qintptr w, qintptr l) override
        {
            TFakeHost::Post(msg, w, l);
            if (next)
                next(msg);
        }
    } host;
    TTimePark park(clock, host, est, commands, true);
    const TConvGroup group{true, false, false, false};
    std::atomic_int chained{0};
    host.next = [&](int msg) {
        if (msg == TTimePark::kMsgCoG && chained.fetch_add(1) == 0) {
            park.SetGoal(park.Goal() + 200);
            park.StartGroup(group, TTimePark::kMsgAfterSheets);
        }
    };
    park.SetGoal(300);
    ASSERT_TRUE(park.StartGroup(group, TTimePark::kMsgCoG));
    ASSERT_TRUE(Eventually([&] { return host.Posts().size() == 2 && !park.Running(); }));
    park.Join();
    EXPECT_EQ(host.Posts()[0].msg, TTimePark::kMsgCoG);
    EXPECT_EQ(host.Posts()[1].msg, TTimePark::kMsgAfterSheets);
    EXPECT_EQ(host.Posts()[1].w, 1);
    EXPECT_NEAR(est.Position(), 500, 20);
}

TEST(TimePark, MoveAfterSheets)
{
    struct TCase { double first, nth, n; int count, last; bool moves; double by; };
    for (const TCase &c : {TCase{0, 100, 3, 3, 0, true, 100},
                           TCase{0, 100, 3, 6, 3, true, 100},
                           TCase{0, 100, 3, 4, 3, false, 0},
                           TCase{0, 100, 3, 7, 5, true, 100}, // 7 div 3 = 2 > 5 div 3 = 1
                           TCase{0, 100, 0, 5, 3, false, 0},
                           TCase{-50, 100, 0, 1, 0, true, -50},
                           TCase{-50, 100, 3, 4, 0, true, -50}, // never moved yet: the first move
                           TCase{0, 0, 3, 6, 3, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.count << " after " << c.last << ", n " << c.n);
        TRig r;
        r.park.Settings().moveAfter1st = c.first;
        r.park.Settings().moveAfterNth = c.nth;
        r.park.Settings().n = c.n;
        r.park.Settings().toleP = r.park.Settings().toleM = 5;
        r.est.SetPosition(500);
        r.park.SetGoal(-1);
        EXPECT_EQ(r.park.MoveAfterSheets({true, false, false, false}, c.count, c.last), c.moves);
        if (c.moves) {
            EXPECT_DOUBLE_EQ(r.park.Goal(), 500 + c.by);
            EXPECT_TRUE(r.park.Result());
            EXPECT_EQ(r.host.posts.back().msg, TTimePark::kMsgAfterSheets);
        } else {
            EXPECT_EQ(r.park.Goal(), -1);
            EXPECT_TRUE(r.sent.empty());
        }
    }
}

TEST(TimePark, FollowsOnlyRealLineFrequencies)
{
    TRig r;
    r.park.Settings().prosForw = 50;
    r.park.Settings().prosBack = 25;
    const TConvGroup follow{true, true, false, false};
    r.park.FollowLineSpeed(40, 0); // not armed yet
    EXPECT_TRUE(r.sent.empty());
    // A box clicked before the line had any frequency: nothing is sent (not the -10000 of no
    // frequency yet).
    r.park.FollowClicked(follow, 0);
    EXPECT_TRUE(r.sent.empty());

    r.park.FollowLineSpeed(40, 0);
    ASSERT_EQ(r.sent.size(), 2u);
    EXPECT_EQ(r.sent[0].hz, 20);
    EXPECT_EQ(r.sent[1].hz, 16);
    r.park.FollowLineSpeed(40, 0); // the same again: nothing
    EXPECT_EQ(r.sent.size(), 2u);
    r.park.FollowLineSpeed(-40, 0);
    EXPECT_EQ(r.sent.back().hz, -8); // 25 % of -40 Hz, at conveyor 2's 80 %
    r.park.FollowLineSpeed(30, -100); // the line encoder below "Follow after": nothing
    EXPECT_EQ(r.sent.back().hz, -8);
    r.park.FollowLineSpeed(0, -100); // a stop always passes, with a fault reset
    EXPECT_EQ(r.sent.back().hz, 0);
    EXPECT_TRUE(r.sent.back().reset);

    // A new selection takes the line speed of the moment at once.
    r.park.FollowLineSpeed(40, 0);
    r.sent.clear();
    r.park.FollowClicked({false, false, true, false}, 0);
    ASSERT_EQ(r.sent.size(), 1u);
    EXPECT_EQ(r.sent[0].conveyor, 3);
    EXPECT_EQ(r.sent[0].hz, 16);
}

TEST(TimePark, CalibrationSetsMAndRunsLandOnTheTrueGoal)
{
    TRig r;
    r.est.SetM(2); // wrong until calibrated
    r.park.StartTest({true, false, false, false});
    EXPECT_TRUE(r.park.Testing());
    r.plant.Advance(10);
    const double time = r.park.TestDone();
    EXPECT_FALSE(r.park.Testing());
    EXPECT_NEAR(time, 10, 0.02);
    r.plant.Advance(1); // standing
    const double measured = r.plant.TruePosition();
    r.park.TestDistance(measured);
    EXPECT_NEAR(r.est.M(), kConvRatio, kConvRatio * 0.003);
    r.park.TestDistance(0); // no measurement: M stays
    EXPECT_NEAR(r.est.M(), kConvRatio, kConvRatio * 0.003);

    // The operator marks the stack's place, then moves it about.
    r.est.SetPosition(r.plant.TruePosition());
    for (double step : {2500.0, -1800.0, 40.0, -1900.0, 3000.0}) {
        const double goal = r.plant.TruePosition() + step;
        ASSERT_TRUE(r.Run(goal));
        EXPECT_TRUE(r.park.Result());
        EXPECT_NEAR(r.plant.TruePosition(), goal, 20);
    }

    // Cancel Test: the conveyor stops, no test time taken.
    r.park.StartTest({true, false, false, false});
    r.park.CancelTest();
    EXPECT_EQ(r.sent.back().hz, 0);
    EXPECT_FALSE(r.park.Testing());
}
