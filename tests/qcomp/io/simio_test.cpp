// The simulated back end: bits with inversion and gates, waits and their results, counters and
// the clock counter as a time base.
#include "io/ioevent.h"
#include "io/iotime.h"
#include "iofixture.h"

#include <atomic>
#include <thread>

namespace {

class SimIo : public IoSandbox
{
};

TEST_F(SimIo, BitsKeepTheirLogicalValueThroughInversion)
{
    D().SetBit(5, kIoFalse);
    D().SetBitInverted(5, kIoTrue); // no SetBit: the driver now inverts the stored level
    EXPECT_TRUE(D().GetBit(5));
    EXPECT_TRUE(D().GetBitInverted(5));
    D().SetBit(5, kIoFalse);
    EXPECT_FALSE(D().GetBit(5));
    D().SetBitInverted(5, kIoFalse);
    EXPECT_TRUE(D().GetBit(5)) << "the stored level was true all along";

    // Numbers outside 0..100 share the spare bit 100 and never fault.
    D().SetBit(100000, kIoTrue);
    EXPECT_TRUE(D().GetBit(100));
    EXPECT_TRUE(D().GetBit(-7));
    EXPECT_FALSE(D().GetBit(99));
    EXPECT_EQ(D().BitLinkName(42), QStringLiteral("Bit 42"));
}

TEST_F(SimIo, GatesAreEightBits)
{
    D().SetBitInverted(10, kIoTrue);
    D().SetGate(1, 0xA5);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(D().GetBit(8 + i) != 0, bool((0xA5 >> i) & 1)) << "bit " << 8 + i;
    EXPECT_EQ(D().GetGate(1), 0xA5);
    D().SetBit(10, kIoTrue);
    EXPECT_EQ(D().GetGate(1), 0xA5 | 0x04);
    EXPECT_EQ(D().GetGate(0), 0);
    // Far-away gates land on the spare bit instead of overflowing.
    D().SetGate(0x7FFFFFFF, 0xFF);
    EXPECT_EQ(D().GetGate(-0x7FFFFFFF), 0xFF);
}

TEST_F(SimIo, WaitResults)
{
    TIoEvent extra;
    struct Case
    {
        const char *name;
        bool on;        // wait for on (else off)
        bool bitBefore; // the bit's state when the wait starts
        std::function<void()> during;
        int32_t timeoutMs;
        int32_t expected;
    };
    const Case cases[] = {
        {"already on", true, true, nullptr, kIoWaitForever, iwReached},
        {"already off", false, false, nullptr, kIoWaitForever, iwReached},
        {"set by another thread", true, false, [&] { D().SetBit(7, kIoTrue); }, kIoWaitForever, iwReached},
        {"cleared by another thread", false, true, [&] { D().SetBit(7, kIoFalse); }, kIoWaitForever, iwReached},
        {"stop event", true, false, [&] { D().SendStopEvent(); }, kIoWaitForever, iwStopped},
        {"extra event", true, false, [&] { extra.Set(); }, kIoWaitForever, iwExtraEvent},
        {"other bits change, then the time-out", true, false, [&] { D().SetBit(8, kIoTrue); }, 50, iwTimeout},
        {"time-out 0", true, false, nullptr, 0, iwTimeout},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        extra.Reset();
        D().SetBit(7, IoBool(c.bitBefore));
        std::atomic_bool done = false;
        std::atomic<int32_t> result = -1;
        std::thread waiter([&] {
            result = c.on ? D().WaitBitConditionOn(7, c.timeoutMs, extra.Handle())
                          : D().WaitBitConditionOff(7, c.timeoutMs, extra.Handle());
            done = true;
        });
        // The action repeats until the wait has ended, so it cannot come before the wait starts.
        while (c.during && !done) {
            c.during();
            std::this_thread::yield();
        }
        waiter.join();
        EXPECT_EQ(result.load(), c.expected);
    }
}

TEST_F(SimIo, WaitWithAHandleThatIsNoEventFails)
{
    EXPECT_EQ(D().WaitBitConditionOn(3, kIoWaitForever, 987654), iwTimeout);
    D().SetBit(3, kIoTrue);
    EXPECT_EQ(D().WaitBitConditionOn(3, kIoWaitForever, 987654), iwReached);
}

// A pulse between the waiter's test and its sleep must not be lost: two threads hand a token
// back and forth through two bits, each waiting without limit. A lost pulse hangs the test.
TEST_F(SimIo, NoChangeIsLostBetweenTestAndWait)
{
    constexpr int kRounds = 5000;
    std::atomic<int> failures = 0;
    std::thread echo([&] {
        for (int i = 0; i < kRounds; ++i) {
            const bool on = (i % 2) == 0;
            if ((on ? D().WaitBitConditionOn(20, kIoWaitForever, 0) : D().WaitBitConditionOff(20, kIoWaitForever, 0)) != iwReached)
                ++failures;
            D().SetBit(21, IoBool(on));
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        const bool on = (i % 2) == 0;
        D().SetBit(20, IoBool(on));
        if ((on ? D().WaitBitConditionOn(21, kIoWaitForever, 0) : D().WaitBitConditionOff(21, kIoWaitForever, 0)) != iwReached)
            ++failures;
    }
    echo.join();
    EXPECT_EQ(failures.load(), 0);
}

// Other bits changing all the time must not push a wait's time-out further out.
TEST_F(SimIo, ATimeOutIsOneDeadlineHoweverOftenTheWaitWakes)
{
    std::atomic_bool done = false;
    std::atomic<int> pulsesBeforeEnd = 0;
    std::thread waiter([&] {
        EXPECT_EQ(D().WaitBitConditionOn(30, 50, 0), iwTimeout);
        done = true;
    });
    TIoEvent tick;
    int pulses = 0;
    // At most 100000 pulses a millisecond apart: a wait that restarts its time-out at each wake
    // would outlast them all.
    while (!done && pulses < 100000) {
        D().SetBit(31, IoBool(pulses % 2));
        ++pulses;
        tick.Wait(1);
    }
    pulsesBeforeEnd = pulses;
    waiter.join();
    EXPECT_LT(pulsesBeforeEnd.load(), 100000);
}

TEST_F(SimIo, CountersStoreWhatIsSet)
{
    D().SetCounter(1, 1234.5);
    EXPECT_EQ(D().ReadCounter(1), 1234.5);
    D().SetCounter(99, 7); // spare counter 20
    EXPECT_EQ(D().ReadCounter(20), 7);
    EXPECT_EQ(D().ReadCounter(-1), 7);
    EXPECT_FALSE(D().SetCounterDirectionInverse(3, kIoTrue));
    EXPECT_TRUE(D().SetCounterDirectionInverse(3, kIoFalse));
    EXPECT_FALSE(D().SetCounterDirectionInverse(3, kIoFalse));
    EXPECT_EQ(D().GetCountOfBits(), 48);
    EXPECT_EQ(D().GetCountOfFysCounters(), 4);
}

TEST_F(SimIo, TheClockCounterIsATimeBase)
{
    TIoManualTime time(1000.0);
    // Seconds from the start, until the counters window sets its own scale.
    EXPECT_DOUBLE_EQ(D().ReadCounter(2), 1000.0);
    EXPECT_DOUBLE_EQ(ClockValue(), 1000.0);
    time.Advance(2.5);
    EXPECT_DOUBLE_EQ(ClockValue(), 1002.5);

    // What the counters window does at start-up: multiplier 0.0001, counter 0.
    D().SetCounterMultiplier(2, 0.0001);
    D().SetCounter(2, 0);
    EXPECT_DOUBLE_EQ(ClockValue(), 0.0);
    time.Advance(0.25);
    EXPECT_NEAR(ClockValue(), 0.25, 1e-9);

    // At multiplier 1 it counts 10000 per second, from where it was.
    D().SetCounterMultiplier(2, 1.0);
    EXPECT_NEAR(ClockValue(), 0.25, 1e-9);
    time.Advance(1.0);
    EXPECT_NEAR(ClockValue(), 10000.25, 1e-6);
    EXPECT_DOUBLE_EQ(D().ReadCntSpeed(2), 10000.0);

    // Another counter as the clock.
    D().SetCounter(5, 42);
    SetClockCounter(5);
    EXPECT_EQ(ClockValue(), 42);
}

TEST_F(SimIo, TheClockRunsWithRealTime)
{
    const double before = ClockValue();
    TIoEvent never;
    never.Wait(20);
    EXPECT_GT(ClockValue(), before);
}

} // namespace
