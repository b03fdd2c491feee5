// The carry drive's core on a recorded machine: the carry start with its parameters, the line
// speed limit and its timer, the length rule, the cut notices, the frequency follower and the
// guards against unusable parameters.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <thread>

#include "carry/carrydrive.h"
#include "support/eventually.h"

namespace {

struct TCommand
{
    QString program;
    TCarryParams params;
    double Param(const QString &name) const
    {
        for (const auto &[n, v] : params)
            if (n == name)
                return v;
        return NAN;
    }
};

// The machine: a cutter reading, the line positioning's ratio 10 and a line inverter whose
// every command comes back to the carry as the line's new frequency.
class CarryDrive : public ::testing::Test
{
public:
    void SetUp() override
    {
        reading = 0;
        ratio = 10;
        lineHz.clear();
        commands.clear();
        log.clear();
        boxNotices = 0;
        TCarryHooks h;
        h.reading = [this] { return reading; };
        h.lineRatio = [this] { return ratio; };
        h.setLineHz = [this](double hz) {
            lineHz.push_back(hz);
            carry->LineFrequencyChanged(hz);
        };
        h.command = [this](const QString &name, const TCarryParams &params) { commands.push_back({name, params}); };
        h.log = [this](const QString &line) { log << line; };
        h.boxesChanged = [this] { ++boxNotices; };
        hooks = h;
        carry = std::make_unique<TCarryDrive>(h);
        carry->LoadBoxes(true, true, false);
    }
    // A forward jog at `hz`: the carry starts, the limited frequency goes to the line.
    void Jog(double hz)
    {
        carry->StartCarry(hz);
        const double limited = carry->LimitLineHz(hz);
        lineHz.push_back(limited);
        carry->LineFrequencyChanged(limited);
    }
    void Release()
    {
        lineHz.push_back(0);
        carry->LineFrequencyChanged(0);
    }
    QStringList Programs() const
    {
        QStringList names;
        for (const TCommand &c : commands)
            names << c.program;
        return names;
    }

    double reading = 0, ratio = 10;
    std::vector<double> lineHz;
    std::vector<TCommand> commands;
    QStringList log;
    int boxNotices = 0;
    TCarryHooks hooks; // as the carry was made with
    std::unique_ptr<TCarryDrive> carry;
};

} // namespace

TEST_F(CarryDrive, ForwardJogStartsTheCarryAndRunsLimitedUntilTheFrontIsFarEnough)
{
    reading = 100;
    Jog(50);
    ASSERT_EQ(Programs(), QStringList{QStringLiteral("CarryStart")});
    const TCommand &start = commands[0];
    // Line 0.5 m/s; carry 7.5 Hz = 0.45 m/s; 0.075 s speeding up, 0.4069 s at full speed.
    ASSERT_EQ(start.params.size(), 3u);
    EXPECT_EQ(start.params[0].first, QStringLiteral("CarryStartTime?"));
    EXPECT_EQ(start.params[1].first, QStringLiteral("CarryStartPos?"));
    EXPECT_EQ(start.params[2].first, QStringLiteral("CarryStartHz?"));
    EXPECT_NEAR(start.Param(QStringLiteral("CarryStartTime?")), 0.48194, 1e-4);
    EXPECT_NEAR(start.Param(QStringLiteral("CarryStartPos?")), 959.03, 0.005);
    EXPECT_NEAR(start.Param(QStringLiteral("CarryStartHz?")), 7.5, 1e-9);

    EXPECT_EQ(lineHz, std::vector<double>{20});
    EXPECT_TRUE(carry->TimerAccelActive());
    reading = 499.9;
    carry->Tick();
    EXPECT_EQ(lineHz, std::vector<double>{20});
    reading = 500;
    carry->Tick();
    EXPECT_EQ(lineHz, (std::vector<double>{20, 50}));
    EXPECT_FALSE(carry->TimerAccelActive());
    carry->Tick();
    EXPECT_EQ(lineHz.size(), 2u);
    Release();
    EXPECT_EQ(lineHz.back(), 0);
    EXPECT_FALSE(carry->TimerAccelActive());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(CarryDrive, ReleasingTheLimitedJogEndsTheTimer)
{
    Jog(50);
    ASSERT_TRUE(carry->TimerAccelActive());
    Release();
    EXPECT_FALSE(carry->TimerAccelActive());
    reading = 600;
    carry->Tick();
    EXPECT_EQ(lineHz, (std::vector<double>{20, 0}));
}

// Every stop ends the limit, whatever the boxes say since: a tick must never raise a line
// that the operator or the positioning has stopped.
TEST_F(CarryDrive, NoTickRaisesAStoppedLine)
{
    struct TCase
    {
        const char *what;
        std::function<void(CarryDrive &)> stop;
    };
    const TCase cases[] = {
        {"positioning stops", [](CarryDrive &t) { t.carry->StopSpeedLimit(); }},
        {"jog released after use-now was unchecked",
         [](CarryDrive &t) {
             t.reading = 1200; // past the carry: the box change itself does nothing
             t.carry->SetNowUseCarry(false);
             t.reading = 100;
             t.Release();
         }},
        {"jog released after use-carry was unchecked",
         [](CarryDrive &t) {
             t.carry->SetUseCarry(false);
             t.Release();
         }},
        {"line slowed", [](CarryDrive &t) { t.carry->LineFrequencyChanged(10); }},
    };
    for (const TCase &c : cases) {
        SetUp();
        Jog(50);
        ASSERT_TRUE(carry->SpeedLimitActive()) << c.what;
        c.stop(*this);
        EXPECT_FALSE(carry->SpeedLimitActive()) << c.what;
        EXPECT_FALSE(carry->TimerAccelActive()) << c.what;
        const size_t commanded = lineHz.size();
        reading = 800;
        carry->Tick();
        EXPECT_EQ(lineHz.size(), commanded) << c.what;
    }
}

TEST_F(CarryDrive, LimitOnlyWhileInUseBelowTheDistanceAndAboveTheMaximum)
{
    struct TCase
    {
        bool now;
        double reading, hz, maxLineHz, expected;
        bool timer;
    };
    const TCase cases[] = {
        {true, 100, 50, 20, 20, true},    // limited
        {false, 100, 50, 20, 50, false},  // carry not in use now
        {true, 500, 50, 20, 50, false},   // the front is far enough
        {true, 100, 15, 20, 15, false},   // slower than the limit
        {true, 100, 50, 0, 50, false},    // no limit
        {true, 100, 50, -5, 50, false},
    };
    for (const TCase &c : cases) {
        SetUp();
        carry->LoadBoxes(true, c.now, false);
        TCarrySettings s;
        s.maxLineHz = c.maxLineHz;
        carry->SetSettings(s);
        reading = c.reading;
        EXPECT_DOUBLE_EQ(carry->LimitLineHz(c.hz), c.expected) << c.reading << " " << c.hz;
        EXPECT_EQ(carry->TimerAccelActive(), c.timer) << c.reading << " " << c.hz;
    }
}

TEST_F(CarryDrive, StartConditions)
{
    struct TCase
    {
        const char *what;
        bool now;
        double reading, meetingPos, hz;
        bool starts;
    };
    const TCase cases[] = {
        {"in use", true, 100, 200, 50, true},
        {"not in use now", false, 100, 200, 50, false},
        {"front at the carry", true, 1000, 200, 50, false},
        {"no meeting", true, 100, -1, 50, false},
        {"line not moving", true, 100, 200, 0, false},
    };
    for (const TCase &c : cases) {
        SetUp();
        carry->LoadBoxes(true, c.now, false);
        TCarrySettings s;
        s.meetingPos = c.meetingPos;
        carry->SetSettings(s);
        reading = c.reading;
        carry->SheetInCarry();
        carry->StartCarry(c.hz);
        EXPECT_EQ(!commands.empty(), c.starts) << c.what;
        if (c.starts) {
            EXPECT_FALSE(carry->Engaged()) << c.what;
        }
    }
}

TEST_F(CarryDrive, StartPositionNeverBehindTheFront)
{
    // At 50 Hz the carry would start at 959 mm; a front already at 980 mm gets it 10 mm ahead.
    reading = 980;
    carry->StartCarry(50);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_DOUBLE_EQ(commands[0].Param(QStringLiteral("CarryStartPos?")), 990);
    // A slow line lets the carry start at its waiting position less 0.01 m at the most.
    commands.clear();
    reading = 0;
    TCarrySettings s;
    s.reagTime = -100;
    carry->SetSettings(s);
    carry->StartCarry(50);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_NEAR(commands[0].Param(QStringLiteral("CarryStartPos?")), 990, 1e-9);
}

TEST_F(CarryDrive, UnusableParametersAreGuardedAndLogged)
{
    struct TCase
    {
        const char *what;
        std::function<void(TCarrySettings &)> set;
        bool starts;
        double startHz;
    };
    const TCase cases[] = {
        // M 1: the carry frequency 500 Hz is held to "Max Hz".
        {"M 0", [](TCarrySettings &s) { s.m = 0; }, true, 100},
        {"M negative", [](TCarrySettings &s) { s.m = -60; }, true, 100},
        {"accel 0", [](TCarrySettings &s) { s.accel = 0; }, true, 7.5},
        {"accel negative", [](TCarrySettings &s) { s.accel = -3; }, true, 7.5},
        {"max Hz 0", [](TCarrySettings &s) { s.maxHz = 0; }, false, 0},
        {"max Hz negative", [](TCarrySettings &s) { s.maxHz = -100; }, false, 0},
    };
    for (const TCase &c : cases) {
        SetUp();
        TCarrySettings s;
        c.set(s);
        carry->SetSettings(s);
        carry->StartCarry(50);
        carry->StartCarry(50);
        EXPECT_EQ(log.size(), 1) << c.what << ": logged once";
        ASSERT_EQ(commands.size(), c.starts ? 2u : 0u) << c.what;
        for (const TCommand &cmd : commands)
            for (const auto &[name, value] : cmd.params)
                EXPECT_TRUE(std::isfinite(value)) << c.what << " " << name.toStdString();
        if (c.starts) {
            EXPECT_NEAR(commands[0].Param(QStringLiteral("CarryStartHz?")), c.startHz, 1e-9) << c.what;
        }
    }
    // A slowing frequency counted from the line's with "M" 0 is a number too.
    SetUp();
    TCarrySettings s;
    s.m = 0;
    s.slowingHz = 0;
    carry->SetSettings(s);
    carry->SheetInCarry();
    carry->LineFrequencyChanged(50);
    carry->LineFrequencyChanged(10);
    ASSERT_EQ(Programs(), QStringList{QStringLiteral("CarrySlow")});
    EXPECT_DOUBLE_EQ(commands[0].Param(QStringLiteral("CarrySlowHz?")), 90.0 * 10 * 10 / 1 / 100);
}

TEST_F(CarryDrive, ShortSheetSendsTheCarryAwayLongSheetBringsItBack)
{
    carry->UseByLength(1000);
    EXPECT_EQ(Programs(), QStringList{QStringLiteral("CarryAway")});
    EXPECT_TRUE(carry->CarryIsAway());
    EXPECT_FALSE(carry->NowUseCarry());
    EXPECT_GT(boxNotices, 0);
    carry->UseByLength(1200); // still short: nothing more
    EXPECT_EQ(commands.size(), 1u);

    carry->UseByLength(1300);
    EXPECT_EQ(Programs(), (QStringList{QStringLiteral("CarryAway"), QStringLiteral("CarryRet")}));
    EXPECT_DOUBLE_EQ(commands[1].Param(QStringLiteral("CarryRetHz?")), 50);
    EXPECT_TRUE(carry->NowUseCarry());
    EXPECT_FALSE(carry->CarryIsAway());

    // A sheet in the carry (the front past it) stays there: the box goes, the carry does not.
    commands.clear();
    reading = 1500;
    carry->SheetInCarry();
    carry->UseByLength(1000);
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(carry->NowUseCarry());

    // Without "Use carry" the length decides nothing.
    SetUp();
    carry->LoadBoxes(false, false, false);
    carry->UseByLength(2000);
    carry->UseByLength(100);
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(carry->NowUseCarry());
}

TEST_F(CarryDrive, BoxChanges)
{
    // Unchecking "Use carry" unchecks "Use carry now (temp)": the carry goes away.
    carry->SetUseCarry(false);
    EXPECT_FALSE(carry->NowUseCarry());
    EXPECT_EQ(Programs(), QStringList{QStringLiteral("CarryAway")});
    // Without "Use carry" the temporary box does not stay checked.
    commands.clear();
    carry->SetNowUseCarry(true);
    EXPECT_FALSE(carry->NowUseCarry());
    EXPECT_TRUE(commands.empty());
    // With the front past the carry a change moves nothing.
    SetUp();
    reading = 1000;
    carry->SetNowUseCarry(false);
    EXPECT_FALSE(carry->NowUseCarry());
    EXPECT_TRUE(commands.empty());
}

TEST_F(CarryDrive, CutNotices)
{
    struct TCase
    {
        const char *what;
        double reading;
        int whenRet, event;
        QStringList programs;
        double retHz;
    };
    const TCase cases[] = {
        {"out at the cut, front past the carry", 1000, 2, 0, {QStringLiteral("CarryOut")}, 50},
        {"no carry out before the front reaches it", 999, 2, 0, {}, NAN},
        {"return when the cut is up", 500, 2, 2, {QStringLiteral("CarryRet")}, 50},
        {"return slowly while a sheet is out", 1500, 1, 1, {QStringLiteral("CarryRet")}, 10},
        {"not on the other event", 500, 2, 1, {}, NAN},
        {"never", 500, 0, 1, {}, NAN},
    };
    for (const TCase &c : cases) {
        SetUp();
        TCarrySettings s;
        s.whenCarryRet = c.whenRet;
        s.fastBackHz = -50; // sent as its size
        carry->SetSettings(s);
        carry->LoadBoxes(true, true, true);
        reading = c.reading;
        carry->SheetInCarry();
        if (c.event == 0)
            carry->CarryOutAtCut();
        else
            carry->ReturnAt(c.event);
        EXPECT_EQ(Programs(), c.programs) << c.what;
        if (!c.programs.isEmpty()) {
            EXPECT_DOUBLE_EQ(commands[0].Param(QStringLiteral("CarryRetHz?")), c.retHz) << c.what;
            EXPECT_FALSE(carry->Engaged()) << c.what;
        }
        if (c.event != 0) {
            EXPECT_EQ(carry->CarryIsAway(), c.programs.isEmpty()) << c.what;
        }
    }
}

TEST_F(CarryDrive, FollowsTheLineWhileTheSheetIsInTheCarry)
{
    struct TCase
    {
        const char *what;
        std::vector<double> hz;
        bool engaged;
        QString program;
        QString param;
        double value;
    };
    const TCase cases[] = {
        {"slowing by the limit", {50, 20}, true, QStringLiteral("CarrySlow"), QStringLiteral("CarrySlowHz?"), 4},
        {"slowing less than the limit", {50, 21}, true, QString(), QString(), 0},
        {"not engaged", {50, 20}, false, QString(), QString(), 0},
        {"back", {0, -10}, true, QStringLiteral("CarryBack"), QStringLiteral("CarryBackHz?"), 110.0 * 10 * 10 / 60 / 100},
        {"stop after back", {-10, 0}, true, QStringLiteral("CarryJustStop"), QString(), 0},
        {"no stop after back with no back speed", {-10, 0}, true, QString(), QString(), 0},
    };
    for (const TCase &c : cases) {
        SetUp();
        if (c.program.isEmpty() && c.hz.front() < 0) {
            TCarrySettings s;
            s.prosLineBack = 0;
            carry->SetSettings(s);
        }
        if (c.engaged)
            carry->SheetInCarry();
        for (double hz : c.hz)
            carry->LineFrequencyChanged(hz);
        if (c.program.isEmpty()) {
            EXPECT_TRUE(commands.empty()) << c.what;
            continue;
        }
        ASSERT_FALSE(commands.empty()) << c.what;
        EXPECT_EQ(Programs().back(), c.program) << c.what;
        if (!c.param.isEmpty()) {
            EXPECT_NEAR(commands.back().Param(c.param), c.value, 1e-9) << c.what;
        }
    }
    // A negative slowing frequency slows the carry going backwards.
    SetUp();
    TCarrySettings s;
    s.slowingHz = -6;
    s.slowTime = 0.25;
    carry->SetSettings(s);
    carry->SheetInCarry();
    carry->LineFrequencyChanged(50);
    carry->LineFrequencyChanged(0);
    ASSERT_EQ(Programs(), QStringList{QStringLiteral("CarryBackSlow")});
    EXPECT_DOUBLE_EQ(commands[0].Param(QStringLiteral("CarryBackSlowHz?")), 6);
    EXPECT_DOUBLE_EQ(commands[0].Param(QStringLiteral("CarryBackSlowTime?")), 0.25);
}

TEST_F(CarryDrive, PreviousHandlerComesFirst)
{
    std::vector<std::pair<double, size_t>> seen;
    carry->SetPreviousHandler([&](double hz) { seen.push_back({hz, commands.size()}); });
    carry->SheetInCarry();
    carry->LineFrequencyChanged(50);
    carry->LineFrequencyChanged(10);
    EXPECT_EQ(seen, (std::vector<std::pair<double, size_t>>{{50, 0}, {10, 0}}));
    EXPECT_EQ(commands.size(), 1u);
}

// The positioning threads limit and stop the line too: the timer follows on the carry's own
// thread, and a stop from a thread ends the limit before the timer has heard of it.
TEST_F(CarryDrive, LimitAndStopFromAPositioningThread)
{
    double limited = 0;
    std::thread([&] {
        carry->StartCarry(50);
        limited = carry->LimitLineHz(50);
    }).join();
    EXPECT_EQ(limited, 20);
    EXPECT_TRUE(carry->SpeedLimitActive());
    EXPECT_TRUE(Eventually([&] { return carry->TimerAccelActive(); }));
    EXPECT_EQ(Programs(), QStringList{QStringLiteral("CarryStart")});

    std::thread([&] { carry->LineFrequencyChanged(0); }).join();
    EXPECT_FALSE(carry->SpeedLimitActive());
    reading = 600;
    carry->Tick(); // a tick before the queued stop arrives raises nothing
    EXPECT_TRUE(lineHz.empty());
    EXPECT_TRUE(Eventually([&] { return !carry->TimerAccelActive(); }));

    // A limit started and stopped on a thread before the carry's thread runs leaves no timer.
    std::thread([&] {
        carry->LimitLineHz(50);
        carry->StopSpeedLimit();
    }).join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(carry->TimerAccelActive());
}

// The end of the limit is offered to a positioning run in progress first: a run that takes it
// (or refuses it because it slows down already) commands the line itself; only without a run
// does the line inverter get the held-back frequency.
TEST_F(CarryDrive, TheEndOfTheLimitGoesToARunInProgressFirst)
{
    struct TCase { int run; std::vector<double> line; };
    const TCase cases[] = {
        {1, {20}},      // the run took it
        {0, {20}},      // the run slows down: nothing raises it
        {-1, {20, 50}}, // no run: the inverter
    };
    for (const TCase &c : cases) {
        std::vector<double> offered;
        hooks.raiseRun = [&](double hz) {
            offered.push_back(hz);
            return c.run >= 0;
        };
        carry = std::make_unique<TCarryDrive>(hooks);
        carry->LoadBoxes(true, true, false);
        lineHz.clear();
        reading = 100;
        Jog(50);
        reading = 500;
        carry->Tick();
        EXPECT_EQ(offered, std::vector<double>{50}) << c.run;
        EXPECT_EQ(lineHz, c.line) << c.run;
        EXPECT_FALSE(carry->TimerAccelActive()) << c.run;
    }
}
