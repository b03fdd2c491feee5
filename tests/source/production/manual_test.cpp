// The hand control of the line: jogs, jog speeds and limits, loading phases 1 and 2, run-in,
// on a small virtual line (a strip that moves with the main inverter's frequency, a virtual
// clock, the main timer ticked by hand).
#include "production/manualcontrol.h"

#include "production/cycleports.h"

#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <vector>

namespace {

// A fake inverter and STOP block: the reading is the wheel's measure in mm, hz is the last
// frequency accepted, and the strip flag decides whether Tick moves the reading.
struct Machine : TCycleMachine
{
    double reading = 0, hz = 0;
    bool stopPressed = false, stripUnderWheel = true;
    std::vector<double> commands; // every frequency the main inverter got
    double Reading() const override { return reading; }
    void SetReading(double mm) override { reading = mm; }
    // Any nonzero frequency is refused while STOP is down, and it returns false before anything is
    // recorded. So commands holds only accepted frequencies, zeros included, and a refused jog
    // leaves hz unchanged.
    bool SetJog(double f) override
    {
        if (f != 0 && stopPressed)
            return false;
        hz = f;
        commands.push_back(f);
        return true;
    }
    bool StopBlockPressed() const override { return stopPressed; }
};

// Start always succeeds and marks the run. Stop counts in stops, so a test can see that a jog
// ended a positioning run, while Cancel ends it without counting. prepares counts Prepare calls,
// and logicAllowed keeps the last value the control set.
struct Positioning : TCyclePositioning
{
    bool running = false, logicAllowed = false;
    int stops = 0, prepares = 0;
    bool Start(double, int, int) override { return running = true; }
    void Stop() override { running = false; ++stops; }
    void Cancel() override { running = false; }
    bool Running() const override { return running; }
    void SetRunInverterLogic(bool allowed) override { logicAllowed = allowed; }
    void Prepare() override { ++prepares; }
};

// The virtual line: 10 mm/s per Hz while the strip is under the wheel; ticks of 200 ms.
struct ManualLine : ::testing::Test
{
    Machine machine;
    Positioning positioning;
    std::unique_ptr<TqStatus> status;
    qint64 clockMs = 0;
    // The hooks read these flags when they are called, so a test can flip one between two calls to
    // the control.
    bool canRun = true, pointerHeld = true, inverterLogicInRunIn = true;
    int stopRunEvents = 0, choices = 0, nextSheets = 0, newStrips = 0;
    QStringList log;
    std::map<QString, bool> buttons;
    TManualSettings settings;
    std::unique_ptr<TManualControl> ctl;

    // Also a fresh line for each case of a table.
    void SetUp() override
    {
        // SetUp is also called inside table tests, so every field is reset and no case sees the
        // state of the one before. The -2200 reading matches what the StartReading hook reports.
        machine = Machine();
        machine.reading = -2200; // a sheet loaded in front of the wheel
        positioning = Positioning();
        status = std::make_unique<TqStatus>(nullptr, TqStatusContext{});
        clockMs = 0;
        canRun = pointerHeld = inverterLogicInRunIn = true;
        stopRunEvents = choices = nextSheets = newStrips = 0;
        log.clear();
        buttons.clear();
        settings = TManualSettings();
        TManualHooks h;
        h.CanRun = [this](bool) { return canRun; };
        // The hook stops the line in a fixed order: it stops a running positioning (counted),
        // commands 0 Hz, sets the status to runStop, counts the event only when asked, and reports
        // LineStopped last. ctl is reached through this, so it must exist before any hook fires.
        h.StopLine = [this](bool withEvent) { // as the cycle stops the line
            if (positioning.running)
                positioning.Stop();
            machine.SetJog(0);
            status->SetMain(TqStatus::runStop);
            stopRunEvents += withEvent;
            ctl->LineStopped();
        };
        h.StartReading = [] { return -2200.0; };
        h.NewStrip = [this] { ++newStrips; };
        // Only this hook puts the strip back under the wheel, so after it Tick moves the reading
        // again.
        h.PlaceStrip = [this](double r) {
            machine.reading = r;
            machine.stripUnderWheel = true;
        };
        h.ChangeMaterialOrCoil = [this] { ++choices; };
        h.InverterLogicInRunIn = [this] { return inverterLogicInRunIn; };
        h.StartNextSheet = [this] { ++nextSheets; };
        h.SetButton = [this](const QString &name, bool down) { buttons[name] = down; };
        h.PointerHeld = [this] { return pointerHeld; };
        h.Log = [this](const QString &line) { log << line; };
        h.Clock = [this] { return clockMs; };
        // The control is built last because the hooks above call into it and use the status
        // pointer made earlier.
        ctl = std::make_unique<TManualControl>(&machine, &positioning, status.get(), h);
    }
    void Tick()
    {
        clockMs += 200;
        // The line moves 10 mm/s per Hz for 0.2 s, so 20 Hz gives 40 mm per tick, and a negative
        // frequency moves it back. The reading changes before the control's tick, so the control
        // sees the new position.
        if (machine.stripUnderWheel)
            machine.reading += machine.hz * 10 * 0.2;
        ctl->Tick(settings);
    }
    // Ticks until `done` or `maxTicks`; true when done.
    bool TickUntil(const std::function<bool()> &done, int maxTicks = 1000)
    {
        // done is checked before each tick, so nothing ticks when it already holds. After maxTicks
        // (1000 ticks, 200 s of virtual time) the final check returns false.
        for (int i = 0; i < maxTicks && !done(); ++i)
            Tick();
        return done();
    }
};

TEST_F(ManualLine, JogButtonsDriveAndStopTheLine)
{
    // With the default settings, forward 2 runs at 50 Hz and back at -10 Hz. A release stops the
    // jog with one stop event and clears the direction.
    ctl->Forward2Down();
    EXPECT_EQ(machine.hz, 50.0);
    EXPECT_TRUE(log.contains("Manual forward 2"));
    ctl->JogUp();
    EXPECT_EQ(machine.hz, 0.0);
    EXPECT_EQ(stopRunEvents, 1);
    EXPECT_EQ(ctl->Direction(), 0);

    ctl->BackDown();
    EXPECT_EQ(machine.hz, -10.0);
    EXPECT_TRUE(log.contains("Manual back"));
    ctl->JogUp();
    // The back jog already ended at the release, and the click after it is logged as a stop and
    // leaves 0 Hz.
    ctl->BackClick();
    EXPECT_EQ(machine.hz, 0.0);
    EXPECT_TRUE(log.contains("Manual back stop"));

    // "Forw..." pressed again while still down (its release was lost): it stops and stays so.
    ctl->Forward1Down();
    EXPECT_EQ(machine.hz, 10.0);
    ctl->Forward1Down();
    EXPECT_EQ(machine.hz, 0.0);
    EXPECT_EQ(log.last(), "Manual forward 1 stop");
    EXPECT_FALSE(buttons["ButtonEteen1"]);
}

// A jog speed changed re-commands only a hand jog in progress at that speed; every stop clears
// the direction; a jog button first stops a positioning run.
TEST_F(ManualLine, JogSpeedChangesTable)
{
    // One case: what happens before the speed change, the speed changed, and the frequency the
    // inverter must show afterwards.
    struct Case
    {
        const char *name;
        std::function<void()> before;
        TManualControl::TSpeed speed;
        double expectHz; // the inverter afterwards
    };
    const std::vector<Case> cases = {
        {"no jog", [] {}, TManualControl::spSecond, 0},
        {"after a forward jog was released", [this] { ctl->Forward2Down(); ctl->JogUp(); }, TManualControl::spSecond, 0},
        {"after the cycle stopped the line", [this] { ctl->Forward2Down(); ctl->LineStopped(); machine.SetJog(0); },
         TManualControl::spSecond, 0},
        {"while a positioning runs", [this] { positioning.running = true; }, TManualControl::spSecond, 0},
        {"loading speed while no loading", [this] { ctl->Forward2Down(); }, TManualControl::spLoading, 50},
        {"first speed while the second jogs", [this] { ctl->Forward2Down(); }, TManualControl::spFirst, 50},
        {"second speed while it jogs", [this] { ctl->Forward2Down(); }, TManualControl::spSecond, 30},
        {"first speed while backing", [this] { ctl->BackDown(); }, TManualControl::spFirst, -30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.before();
        // The count is taken after before(), so only commands caused by SetSpeed are compared.
        const size_t commands = machine.commands.size();
        // Every case sets its speed to 30. For example, forward 2 jogging at 50 Hz goes to 30 Hz,
        // and back jogging at 30 Hz shows -30 because the sign comes from the direction. A change
        // of a speed not in use leaves 50 Hz.
        ctl->SetSpeed(c.speed, 30);
        EXPECT_EQ(machine.hz, c.expectHz);
        if (c.expectHz == 0) {
            // A stopped motor must get no command at all, not even a repeated 0 Hz.
            EXPECT_EQ(machine.commands.size(), commands) << "a stopped motor was commanded";
        }
    }

    // Each jog button, called through a member pointer, must stop a running positioning exactly
    // once.
    for (auto down : {&TManualControl::Forward2Down, &TManualControl::Forward1Down, &TManualControl::BackDown}) {
        SetUp();
        positioning.running = true;
        (ctl.get()->*down)();
        EXPECT_FALSE(positioning.running);
        EXPECT_EQ(positioning.stops, 1);
    }
}

TEST_F(ManualLine, JogLimitsAndRefusals)
{
    // The range 5..40 caps the second speed at 40 and leaves the loading speed at 20. A speed of 1
    // is raised to the minimum of 5.
    EXPECT_TRUE(ctl->SetInverterRange(5, 40));
    EXPECT_EQ(ctl->Speed(TManualControl::spSecond), 40.0);
    EXPECT_EQ(ctl->Speed(TManualControl::spLoading), 20.0);
    ctl->SetSpeed(TManualControl::spSecond, 1);
    EXPECT_EQ(ctl->Speed(TManualControl::spSecond), 5.0);
    // With 0..120 the test expects a loading maximum of 50, and a first speed of 100 capped at 40.
    EXPECT_TRUE(ctl->SetInverterRange(0, 120));
    EXPECT_EQ(ctl->Max(TManualControl::spLoading), 50.0);
    ctl->SetSpeed(TManualControl::spFirst, 100);
    EXPECT_EQ(ctl->Speed(TManualControl::spFirst), 40.0);

    // An inverter reporting a 0 Hz maximum clamps no speed to 0.
    log.clear();
    // The 0 Hz maximum is refused with one log line. The speeds and the 120 Hz maximum of the
    // range before are kept.
    EXPECT_FALSE(ctl->SetInverterRange(0, 0));
    EXPECT_EQ(ctl->Speed(TManualControl::spSecond), 5.0);
    EXPECT_EQ(ctl->Max(TManualControl::spSecond), 120.0);
    EXPECT_EQ(log.size(), 1);

    // STOP pressed: no motion, the positioning stops, the direction is gone.
    machine.stopPressed = true;
    positioning.running = true;
    // A jog while STOP is down is refused by the inverter. The test expects 0 Hz, the positioning
    // stopped and no direction left.
    ctl->Jog(30, 1);
    EXPECT_EQ(machine.hz, 0.0);
    EXPECT_FALSE(positioning.running);
    EXPECT_EQ(ctl->Direction(), 0);
    machine.stopPressed = false;

    // When the CanRun hook answers false, each of the five buttons must leave 0 Hz and the status
    // at runStop.
    canRun = false;
    for (auto down : {&TManualControl::Forward2Down, &TManualControl::Forward1Down, &TManualControl::BackDown,
                      &TManualControl::LoadDown, &TManualControl::RunInDown}) {
        (ctl.get()->*down)();
        EXPECT_EQ(machine.hz, 0.0);
        EXPECT_EQ(status->Main(), TqStatus::runStop);
    }
}

TEST_F(ManualLine, HeldJogWhoseReleaseNeverComesIsStopped)
{
    ctl->Forward2Down();
    Tick();
    EXPECT_EQ(machine.hz, 50.0);
    // The PointerHeld hook is read on the tick, and a false answer ends the hand jog.
    pointerHeld = false; // the release was lost
    Tick();
    EXPECT_EQ(machine.hz, 0.0);
    EXPECT_EQ(ctl->HandJog(), TManualControl::jogNone);
    EXPECT_TRUE(log.last().contains("release"));
}

TEST_F(ManualLine, LoadingPhase1StopsAfterZero)
{
    // Loading starts phase 1 at the 20 Hz loading speed, which moves 40 mm per tick from -2200,
    // and asks for a new strip once.
    ctl->LoadDown();
    EXPECT_EQ(status->Main(), TqStatus::runLoading1);
    EXPECT_EQ(machine.hz, 20.0);
    EXPECT_EQ(newStrips, 1);
    EXPECT_TRUE(log.contains("Manual loading!"));
    ctl->LoadDown(); // already down: nothing new
    EXPECT_EQ(newStrips, 1);
    ASSERT_TRUE(TickUntil([&] { return status->Main() == TqStatus::runStop; }));
    // At 40 mm per tick the stop on the first tick past ToleP lands within 50 mm of it.
    EXPECT_GT(machine.reading, settings.ToleP);
    EXPECT_LT(machine.reading, settings.ToleP + 50);
    EXPECT_EQ(machine.hz, 0.0);
    EXPECT_FALSE(buttons["ButtonLoading"]);
    EXPECT_FALSE(ctl->LoadHeld());
    EXPECT_FALSE(ctl->LoadDownNow());
}

TEST_F(ManualLine, LoadingPhase1WithoutStopAfterZeroRunsWhileHeld)
{
    // Without the stop after zero, phase 1 runs on as long as the button is held.
    settings.StopAfter0 = false;
    ctl->LoadDown();
    ASSERT_TRUE(TickUntil([&] { return machine.reading > 500; }));
    EXPECT_EQ(status->Main(), TqStatus::runLoading1);
    EXPECT_EQ(machine.hz, 20.0);
    ctl->SetSpeed(TManualControl::spLoading, 15);
    EXPECT_EQ(machine.hz, 15.0) << "a new loading speed moves the line at once";
    // The release is acted on by the next tick, which stops the line with one stop event.
    ctl->LoadUp();
    EXPECT_TRUE(ctl->LoadDownNow()) << "the button stays down until the timer stops the line";
    Tick();
    EXPECT_EQ(status->Main(), TqStatus::runStop);
    EXPECT_EQ(machine.hz, 0.0);
    EXPECT_EQ(stopRunEvents, 1);
    // Once stopped, a new loading speed must not start the line again.
    ctl->SetSpeed(TManualControl::spLoading, 25);
    EXPECT_EQ(machine.hz, 0.0);

    // Stopped elsewhere (the cycle, STOP): the buttons come up at the next tick.
    ctl->LoadDown();
    // The control has not set the loading button down here, so the test presses it by hand. It
    // then stops the line from outside, as the cycle or STOP would, and expects the next tick to
    // raise the button.
    ASSERT_TRUE(buttons.count("ButtonLoading") == 0 || !buttons["ButtonLoading"]);
    buttons["ButtonLoading"] = true;
    machine.SetJog(0);
    ctl->LineStopped();
    status->SetMain(TqStatus::runStop);
    Tick();
    EXPECT_FALSE(buttons["ButtonLoading"]);
    EXPECT_FALSE(ctl->LoadDownNow());
}

TEST_F(ManualLine, LoadingPhase2WithNoStripUnderTheWheel)
{
    // Without a strip under the wheel the reading stays at -2200. After the no-move time, at least
    // 5000 ms or 25 ticks, phase 2 starts at 20 Hz. The reading can only advance once the
    // PlaceStrip hook puts the strip back under the wheel.
    machine.stripUnderWheel = false;
    ctl->LoadDown();
    ASSERT_TRUE(TickUntil([&] { return status->Main() == TqStatus::runLoading2; }));
    EXPECT_GE(clockMs, 5000); // the "No move" time
    EXPECT_EQ(machine.reading, -2200.0);
    EXPECT_EQ(machine.hz, 20.0);
    ctl->LoadUp(); // ignored in phase 2: it runs its distance
    ASSERT_TRUE(TickUntil([&] { return status->Main() == TqStatus::runStop; }));
    EXPECT_GE(machine.reading, -2200.0 + settings.StopDistance);
    EXPECT_EQ(machine.hz, 0.0);
    // Phase 2 ends its distance by asking once for a material or coil change.
    EXPECT_EQ(choices, 1);
    EXPECT_FALSE(buttons["ButtonLoading"]);
}

TEST_F(ManualLine, LoadingPhase2StopsWhenTheStripDoesNotMove)
{
    ctl->LoadDown();
    ctl->StartPhase2();
    // 100 ticks give 20 s of virtual time, enough for the 5 s no-move check. The stop comes
    // without a material choice.
    machine.stripUnderWheel = false; // placed, but nothing moves under the wheel
    ASSERT_TRUE(TickUntil([&] { return status->Main() == TqStatus::runStop; }, 100));
    EXPECT_EQ(machine.hz, 0.0);
    EXPECT_EQ(choices, 0);
    EXPECT_TRUE(log.last().contains("does not move"));
    EXPECT_GE(clockMs, 5000);
}

TEST_F(ManualLine, RunInAndTheNoMoveReport)
{
    // Run-in allows the run inverter logic, prepares the positioning once and starts the next
    // sheet once.
    ctl->RunInDown();
    EXPECT_EQ(status->Main(), TqStatus::runRunIn);
    EXPECT_TRUE(positioning.logicAllowed);
    EXPECT_EQ(positioning.prepares, 1);
    EXPECT_EQ(nextSheets, 1);
    EXPECT_TRUE(log.contains("Manual run in - start!"));
    ctl->RunInUp();
    Tick();
    EXPECT_EQ(status->Main(), TqStatus::runRunIn) << "the toggle stays down after the release";
    // A no-move report during run-in switches to loading phase 2 at 20 Hz. A report made later,
    // outside loading phase 1 and run-in, changes nothing.
    ctl->NoMoveWhileLoading(false);
    EXPECT_EQ(status->Main(), TqStatus::runLoading2);
    EXPECT_EQ(machine.hz, 20.0);
    ctl->NoMoveWhileLoading(true); // not loading 1 or run-in any more: nothing
    EXPECT_EQ(machine.hz, 20.0);

    // A fresh line: with the run-in inverter logic switched off, the positioning is not allowed
    // it. A second press toggles run-in off and stops the line with one event.
    SetUp();
    inverterLogicInRunIn = false;
    ctl->RunInDown();
    EXPECT_FALSE(positioning.logicAllowed);
    ctl->RunInDown(); // a click that leaves it up
    EXPECT_EQ(status->Main(), TqStatus::runStop);
    EXPECT_EQ(stopRunEvents, 1);
}

} // namespace
