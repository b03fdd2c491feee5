// Counters and encoder channels: offsets, bindings, the clock, the counters' start-up and the
// length multiplier; the encoder and inverter fields and the two timers.
#include <gtest/gtest.h>

#include "fakeiodriver.h"
#include "io/countersetup.h"
#include "io/formcounters.h"
#include "params/param.h"
#include "toolkit/checkbox.h"

#include <QCheckBox>
#include "io/encoder.h"
#include "io/inverter.h"
#include "io/laptimer.h"
#include "qcomp/errors/errorfixture.h"

namespace {

// Each test starts with the counter map, channel bindings and every channel position reset, and
// with a new fake driver behind D().
class CountersTest : public ErrorSandbox
{
protected:
    void SetUp() override
    {
        ErrorSandbox::SetUp();
        // The fake is made before the resets and dropped after them in TearDown, so the resets act
        // on the driver that each test sees.
        driver_ = std::make_unique<FakeIoDriver>();
        ResetCounterMap();
        ResetChannelBindings();
        // Zeroing each channel while the counters read 0 leaves every offset at 0.
        for (int ch = 0; ch < kEncoderChannels; ++ch)
            SetChannelPosition(ch, 0.0);
    }
    void TearDown() override
    {
        ResetCounterMap();
        ResetChannelBindings();
        driver_.reset();
        ErrorSandbox::TearDown();
    }
    static const TIoDriver &D() { return IoDriver(); }

    std::unique_ptr<FakeIoDriver> driver_;
};

TEST_F(CountersTest, ChannelOffsetsSurviveACounterResetOnlyWithSaveAndRestore)
{
    const int physical = ChannelCounterNumber(3);
    EXPECT_EQ(physical, 1); // "Counter 1" maps to driver counter 1
    D().SetCounter(physical, 250);
    SetChannelPosition(3, 100);
    // The offset is counter minus position: 250 - 100 = 150.
    EXPECT_DOUBLE_EQ(ChannelOffset(3), 150);
    D().SetCounter(physical, 0);
    // The position is counter minus offset: 0 - 150 = -150, so a counter reset alone moves the
    // channel.
    EXPECT_DOUBLE_EQ(ChannelPosition(3), -150);

    SetChannelPosition(3, 100);
    SaveChannelPositions();
    // A reset between save and restore leaves the position as it was saved.
    D().SetCounter(physical, 0);
    RestoreChannelPositions();
    EXPECT_DOUBLE_EQ(ChannelPosition(3), 100);

    // Two channels on one counter move together.
    SetChannelPosition(4, -20);
    // Channels 3 and 4 both read counter 1, so adding 7.5 to it moves both: 100 to 107.5 and -20
    // to -12.5.
    AddToChannelCounter(4, 7.5);
    EXPECT_DOUBLE_EQ(ChannelPosition(3), 107.5);
    EXPECT_DOUBLE_EQ(ChannelPosition(4), -12.5);
}

TEST_F(CountersTest, BindingsAndBadNumbers)
{
    struct Case
    {
        int logical;
        int boundTo;
        int physical;
    } cases[] = {{4, 4, 5}, {0, 0, 2}, {12, 12, 16}, {-1, 1, 1}, {13, 1, 1}, {99, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logical);
        BindChannel(7, c.logical);
        EXPECT_EQ(ChannelBinding(7), c.boundTo);
        EXPECT_EQ(ChannelCounterNumber(7), c.physical);
    }
    D().SetCounter(1, 42);
    // Channels outside the range ignore writes, read 0 and report driver counter 1.
    for (int ch : {-1, 201, 100000}) {
        SCOPED_TRACE(ch);
        SetChannelPosition(ch, 5);
        BindChannel(ch, 4);
        AddToChannelCounter(ch, 3);
        EXPECT_EQ(ChannelPosition(ch), 0.0);
        EXPECT_EQ(ChannelSpeed(ch), 0.0);
        EXPECT_EQ(ChannelCounterNumber(ch), 1);
    }
    // AddToChannelCounter on a bad channel did not reach counter 1: it still reads 42.
    EXPECT_DOUBLE_EQ(D().ReadCounter(1), 42);
    // Channel 200 is in range; bound to counter 1 with offset 0, it reads 42.
    EXPECT_DOUBLE_EQ(ChannelPosition(200), 42);
    EXPECT_EQ(LogicalCounterName(0), QStringLiteral("Timer 1"));
    EXPECT_EQ(LogicalCounterName(12), QStringLiteral("Counter 12"));
}

TEST_F(CountersTest, ClockFollowsTheTimerRowAndAdvances)
{
    TCounterSetup setup;
    setup.StartUp();
    EXPECT_NEAR(ClockValue(), 0.0, 1e-9);
    FakeIoDriver::AdvanceSeconds(2.5);
    EXPECT_NEAR(ClockValue(), 2.5, 1e-9);
    FakeIoDriver::AdvanceSeconds(0.25);
    EXPECT_NEAR(ClockValue(), 2.75, 1e-9);
    // Another driver counter for "Timer 1": the clock reads that one.
    setup.SetCounterNr(kTimerLogical, 9);
    EXPECT_EQ(ClockCounter(), 9);
    D().SetCounter(9, 77);
    EXPECT_DOUBLE_EQ(ClockValue(), 77);
}

TEST_F(CountersTest, StartUpKeepsChannelsAndTheLengthMultiplierRule)
{
    D().SetCounter(1, 500);
    SetChannelPosition(kMainChannel, 1000);
    SetChannelPosition(5, 20);
    Store(); // the program starts its settings store before any window
    TCounterSetup setup;
    setup.StartUp();
    // Start-up zeroes driver counter 1 but puts each channel back where it was.
    EXPECT_DOUBLE_EQ(D().ReadCounter(1), 0.0);
    EXPECT_DOUBLE_EQ(ChannelPosition(kMainChannel), 1000);
    EXPECT_DOUBLE_EQ(ChannelPosition(5), 20);
    // No stored multiplier: 0.09; counters swapped except the clock.
    EXPECT_DOUBLE_EQ(setup.LengthMultiplier(), 0.09);
    EXPECT_DOUBLE_EQ(FakeIoDriver::Multiplier(1), 0.09);
    EXPECT_DOUBLE_EQ(FakeIoDriver::Multiplier(2), 0.0001);
    EXPECT_EQ(FakeIoDriver::Direction(1), -1.0);
    EXPECT_EQ(FakeIoDriver::Direction(2), 1.0);
    EXPECT_EQ(Store().ReadString(QString(), TCounterSetup::kSection, QStringLiteral("Mult")), QStringLiteral("0.09"));

    // A new multiplier moves no channel, and is stored; 0 is never sent.
    D().SetCounter(1, 300);
    const double before = ChannelPosition(kMainChannel);
    // A new multiplier moves no channel, and it is stored.
    setup.SetLengthMultiplier(0.5);
    EXPECT_DOUBLE_EQ(ChannelPosition(kMainChannel), before);
    EXPECT_DOUBLE_EQ(FakeIoDriver::Multiplier(1), 0.5);
    setup.SetLengthMultiplier(0);
    // 0 would stop the counter, so the smallest multiplier is sent instead.
    EXPECT_DOUBLE_EQ(FakeIoDriver::Multiplier(1), TCounterSetup::kSmallestMultiplier);

    // A stored multiplier and swap are taken at the next start.
    Store().WriteString(QString(), TCounterSetup::kSection, QStringLiteral("Mult"), QStringLiteral("0.125"));
    Store().WriteString(QString(), TCounterSetup::kSection, QStringLiteral("CBSwapEncoder"), QStringLiteral("0"));
    // Only a new StartUp reads the stored values; "CBSwapEncoder" 0 leaves counter 1 unswapped.
    TCounterSetup next;
    next.StartUp();
    EXPECT_DOUBLE_EQ(FakeIoDriver::Multiplier(1), 0.125);
    EXPECT_EQ(FakeIoDriver::Direction(1), 1.0);
}

TEST_F(CountersTest, EncoderFieldReadsAndSetsItsChannel)
{
    // Folding keeps a value in [0, modulus): -30 becomes 330 and 725 becomes 5; a modulus of 0
    // leaves the value as it is.
    for (auto [value, modulus, folded] : {std::tuple{-30.0, 360.0, 330.0}, {725.0, 360.0, 5.0}, {-30.0, 0.0, -30.0}}) {
        EXPECT_DOUBLE_EQ(FoldModulus(value, modulus), folded);
    }
    TcEncoder enc;
    enc.SetFysCnt(4);
    // The channel is set after the counter number, so only the second SetFysCnt binds channel 6 to
    // logical 4, driver counter 5.
    enc.Setcnt(6);
    enc.SetFysCnt(4); // now bound at run time
    EXPECT_EQ(ChannelCounterNumber(6), 5);
    D().SetCounter(5, 10);
    enc.SetModulus(360);
    // With counter 5 at 10, position -30 gives an offset of 40; the value read is folded to 330.
    enc.SetValue(-30);
    EXPECT_DOUBLE_EQ(ChannelPosition(6), -30);
    EXPECT_DOUBLE_EQ(enc.GetValue(), 330);
    D().SetCounter(5, 50);
    // 50 - 40 = 10.
    EXPECT_DOUBLE_EQ(enc.GetValue(), 10);
    // The provider takes the place of the counter: channel 6 × 100 = 600, folded to 240.
    enc.SetValueProvider([](int ch) { return ch * 100.0; });
    EXPECT_DOUBLE_EQ(enc.GetValue(), 240); // 600 folded

    TcEncoder plain;
    plain.SetValue(12.5);
    EXPECT_DOUBLE_EQ(plain.GetValue(), 12.5);
    EXPECT_EQ(plain.Speed(), 0.0);
    // A ratio of 0 is not kept; the ratio stays 1.
    plain.SetRatio(0);
    EXPECT_EQ(plain.Ratio(), 1.0);
}

// A drive whose answers the test sets field by field; each frequency command it gets is recorded
// in `commands`.
struct FakeDrive : TInverterDrive
{
    bool enabled = true;
    int slave = 3;
    bool marked = false;
    QList<double> commands;
    bool Enabled() const override { return enabled; }
    void SetEnabled(bool on) override { enabled = on; }
    int SlaveNumber() const override { return slave; }
    bool MarkedSimulated() const override { return marked; }
    void SetFrequencyCommand(double hz) override { commands << hz; }
    double AccelRate() const override { return 10; }
    double DecelRate() const override { return 20; }
    double MaxHz() const override { return 60; }
    double MinHz() const override { return 2; }
};

// Records each frequency sent to the simulated inverter.
struct FakeSim : TSimInverterInput
{
    QList<double> got;
    void SetFrequency(double hz) override { got << hz; }
};

TEST_F(CountersTest, InverterFieldRoutesColoursAndTimesItsRuns)
{
    double now = 0;
    TcInverter inv;
    inv.LapTimer() = TLapTimer([&now] { return now; });
    FakeDrive drive;
    FakeSim sim;
    QList<double> changed;
    inv.SetSimInverter(&sim);
    inv.SetOnFreqChanged([&](double f) { changed << f; });
    // Without a parameter set: neutral answers.
    EXPECT_TRUE(inv.GetEnabled());
    EXPECT_FALSE(inv.IsActive());
    EXPECT_FALSE(inv.HasSlave());
    EXPECT_EQ(inv.MaxHz(), 1.0);

    inv.SetParams(&drive);
    SetDriveCommSimulated(true);
    // Comm is simulated and the drive is not marked, so 5 and 0 go to the simulated inverter only.
    inv.SetFreq(5);
    now += 10;
    inv.SetFreq(0);
    now += 20;
    // Once the drive is marked simulated, the next 5 goes to the drive and not to the simulated
    // inverter.
    drive.marked = true; // simulated set: commands go to it even in simulation
    inv.SetFreq(5);
    now += 10;
    EXPECT_EQ(sim.got, (QList<double>{5, 0}));
    EXPECT_EQ(drive.commands, (QList<double>{5}));
    EXPECT_EQ(changed, (QList<double>{5, 0, 5}));
    // Run time counts only while the frequency is non-zero: 10 s at 5 Hz, then 10 s more, without
    // the 20 s at 0 Hz.
    EXPECT_DOUBLE_EQ(inv.RunSeconds(), 20);

    inv.SetFailed(true);
    // While failed, the new frequency is not even shown: the value stays 5 and the panel is red.
    inv.SetFreq(40);
    EXPECT_DOUBLE_EQ(inv.GetValue(), 5); // not even shown
    EXPECT_EQ(inv.ValuePanel()->Color(), clRed);
    EXPECT_FALSE(inv.IsActive());
    inv.SetFailed(false);

    struct Colour
    {
        int slave;
        bool enabled;
        bool commSimulated;
        int colour;
    } colours[] = {{-33, true, false, clBlack}, {-2, true, false, 0x808080}, {3, false, false, 0x008080},
                   {3, true, true, clWindow},   {3, true, false, inv.NormalColor()}};
    drive.marked = false;
    for (const Colour &c : colours) {
        drive.slave = c.slave;
        drive.enabled = c.enabled;
        SetDriveCommSimulated(c.commSimulated);
        inv.UpdateColor();
        EXPECT_EQ(inv.ValuePanel()->Color(), c.colour) << c.slave;
    }
    drive.slave = -33;
    EXPECT_FALSE(inv.HasSlave());
    SetDriveCommSimulated(true);
}

TEST(Timers, LapTimerAndStopWatch)
{
    double now = 100;
    TLapTimer lap([&now] { return now; });
    EXPECT_FALSE(lap.Running());
    lap.Start();
    now += 3;
    // A second Start while running keeps the first start, so 3 + 1 = 4 s have elapsed.
    lap.Start(); // already running: the start stays
    now += 1;
    EXPECT_DOUBLE_EQ(lap.ElapsedSeconds(), 4);
    lap.Stop();
    now += 50;
    // Stopped, the 50 s after the stop do not count.
    EXPECT_DOUBLE_EQ(lap.ElapsedSeconds(), 4);
    // Elapsed gives days: 4 / 86400.
    EXPECT_DOUBLE_EQ(lap.Elapsed(), 4.0 / 86400.0);
    lap.Reset();
    EXPECT_DOUBLE_EQ(lap.ElapsedSeconds(), 0);

    // The watch starts at 5 s, so it reads at least 5.
    TPerfStopWatch watch(5.0);
    EXPECT_GE(watch.Elapsed(), 5.0);
    EXPECT_LT(watch.Elapsed(), 60.0);
    watch.Reset(-1.0);
    EXPECT_GE(watch.Elapsed(), -1.0);
    EXPECT_LT(watch.Elapsed(), 0.0 + 59.0);
}

// The counters window: what the operator changes in a row acts on the driver counter behind the
// row at once and is stored, so that the next run starts the counters the same way.
TEST_F(CountersTest, CountersWindowRowsActOnTheDriverAndAreKept)
{
    {
        TCounterSetup setup;
        setup.StartUp();
        TFormCounters window(nullptr, setup);
        EXPECT_EQ(window.Caption(), QStringLiteral("Counters"));
        EXPECT_FALSE(window.Row(7)) << "seven rows";
        TFrameCounter *row = window.Row(3);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->ParamIndex()->Caption(), QStringLiteral("Counter 3"));
        // Row 3 names driver counter 4 by default.
        EXPECT_EQ(row->ParamIndex()->GetValue(), 4);

        // The prompt's answer is queued before the click that opens it.
        Prompts().Answer(mrOk, 6.0);
        row->ParamIndex()->Click();
        EXPECT_EQ(CounterMapEntry(3), 6);
        Prompts().Answer(mrOk, 0.0); // never 0: the counter would stop for good
        row->ParamMult()->Click();
        EXPECT_DOUBLE_EQ(FakeIoDriver::Multiplier(6), TCounterSetup::kSmallestMultiplier);
        Prompts().Answer(mrOk, 0.25);
        row->ParamMult()->Click();
        EXPECT_DOUBLE_EQ(FakeIoDriver::Multiplier(6), 0.25);
        // The swap starts on, as start-up sets it, so the click turns it off: direction 1.
        ASSERT_TRUE(row->CBSwap()->Checked());
        row->CBSwap()->Box()->click();
        EXPECT_DOUBLE_EQ(FakeIoDriver::Direction(6), 1.0);
        row->CBEnabled()->Box()->click();
        EXPECT_FALSE(setup.Row(3).enabled);

        // The value the operator gives is set on the driver counter; the refresh shows it.
        Prompts().Answer(mrOk, 123.5);
        row->Counter()->Click();
        // The driver counter is moved behind the window's back; only Refresh shows the new value.
        D().SetCounter(6, 130.0);
        window.Refresh();
        EXPECT_DOUBLE_EQ(row->Counter()->GetValue(), 130.0);

        // The length row is the main window's multiplier too.
        window.SetRowMultiplier(1, 0.07);
        EXPECT_DOUBLE_EQ(setup.LengthMultiplier(), 0.07);
        EXPECT_DOUBLE_EQ(window.RowMultiplier(1), 0.07);
        EXPECT_EQ(window.RowMultiplier(9), 0.0);
        window.ZeroValues();
        EXPECT_EQ(row->Counter()->GetValue(), 0.0);
    }
    // The map is cleared so that counter 6 for row 3 can come only from the store.
    ResetCounterMap();
    TCounterSetup next;
    next.StartUp();
    EXPECT_EQ(next.Row(3).counterNr, 6);
    EXPECT_EQ(CounterMapEntry(3), 6);
    EXPECT_DOUBLE_EQ(next.Row(3).multiplier, 0.25);
    EXPECT_FALSE(next.Row(3).swapped);
    EXPECT_FALSE(next.Row(3).enabled);
    EXPECT_DOUBLE_EQ(next.LengthMultiplier(), 0.07);
    EXPECT_DOUBLE_EQ(FakeIoDriver::Multiplier(6), 0.25);
    // The clock row keeps counting seconds whatever was stored.
    EXPECT_DOUBLE_EQ(next.Row(kTimerLogical).multiplier, TCounterSetup::kClockMultiplier);
}

} // namespace
