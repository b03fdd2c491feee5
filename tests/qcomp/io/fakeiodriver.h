// A small driver table of the tests' own: bits, counters and a clock in memory, with a layout
// of cards that a test chooses. Like some back ends it does not report filter codes or
// interrupts (filter always 1, no interrupt possible), which is what the names file must
// survive. Installed for the lifetime of the object; the previous table returns after.
#pragma once

#include <array>
#include <atomic>
#include <vector>

#include "io/iodriver.h"

// Every instance works on the one State that S() returns, and the table's lambdas capture nothing,
// so they reach that same State. Each constructor resets it and installs the table, and each
// destructor reinstalls what was there before.
class FakeIoDriver
{
public:
    // Bit numbers outside 0..kBits-1 are folded onto the last bit by Index, so a stray number
    // reads or writes bit 255 rather than leaving the array.
    static constexpr int kBits = 256;
    // Counter numbers outside 0..20 fold onto counter 20 through CIndex.
    static constexpr int kCounters = 21;

    // Resets the shared state: every bit is low, not inverted and simulated, and every counter is
    // zero with multiplier and direction 1. The clock counter's multiplier of 0.0001 turns ticks
    // into seconds: after AdvanceSeconds(2) it holds 20000 ticks and reads 20000 * 0.0001 = 2.0.
    explicit FakeIoDriver(std::vector<int> cards = {48})
    {
        State &s = S();
        s.cards = std::move(cards);
        for (auto &b : s.level) b = false;
        for (auto &b : s.inverted) b = false;
        for (auto &b : s.simulated) b = true;
        for (int c = 0; c < kCounters; ++c) {
            s.value[c] = 0.0;
            s.multiplier[c] = 1.0;
            s.direction[c] = 1.0;
            s.speed[c] = 0.0;
        }
        s.multiplier[2] = 0.0001;
        s.clockTicks = 0.0;
        s.clockBase = 0.0;
        s.loadChips = 0;
        // Whatever IoDriver() and IoBackEnd() give now is kept so the destructor can hand it back
        // to InstallIoDriver.
        previous_ = IoDriver();
        previousBackEnd_ = IoBackEnd();
        InstallIoDriver(Table(), TIoBackEnd::Simulated);
    }
    ~FakeIoDriver() { InstallIoDriver(previous_, previousBackEnd_); }

    // The clock counter (2) counts 10000 a second of this hand-driven time.
    static void AdvanceSeconds(double s) { S().clockTicks = S().clockTicks + s * 10000.0; }
    // Sets the raw stored level, which GetBit reports XOR the bit's inverted flag.
    static void SetLevel(int bit, bool on) { S().level[Index(bit)] = on; }
    // Counts LoadQ4xIoCardChips calls since the last constructor reset.
    static int LoadChipsCalls() { return S().loadChips; }
    static double Multiplier(int c) { return S().multiplier[CIndex(c)]; }
    static double Direction(int c) { return S().direction[CIndex(c)]; }
    static bool SimulatedBit(int b) { return S().simulated[Index(b)]; }

private:
    struct State
    {
        std::vector<int> cards;
        std::array<std::atomic<bool>, kBits> level, inverted, simulated;
        std::array<std::atomic<double>, kCounters> value, multiplier, direction, speed;
        std::atomic<double> clockTicks{0.0}, clockBase{0.0};
        std::atomic<int> loadChips{0};
    };
    // A function-local static, built on first use and shared by all instances, since the
    // captureless lambdas in Table() have no other way to reach state.
    static State &S()
    {
        static State s;
        return s;
    }
    static int Index(int b) { return b >= 0 && b < kBits ? b : kBits - 1; }
    static int CIndex(int c) { return c >= 0 && c < kCounters ? c : kCounters - 1; }
    static double Read(int c)
    {
        State &s = S();
        const int i = CIndex(c);
        // The clock counter is derived, not stored: (ticks - base) * multiplier * direction. With
        // 30000 ticks, base 10000 and direction -1 it reads 20000 * 0.0001 * -1 = -2.0.
        if (i == 2)
            return (s.clockTicks - s.clockBase) * s.multiplier[2] * s.direction[2];
        return s.value[i];
    }
    static TIoDriver Table()
    {
        TIoDriver d{};
        d.ReadCounter = [](int32_t c) { return Read(c); };
        d.ReadCntSpeed = [](int32_t c) { return S().speed[CIndex(c)].load(); };
        d.SetCounter = [](int32_t c, double v) {
            // Setting the clock moves its base so that Read returns v at once: with 20000 ticks
            // and v = 5, base = 20000 - 5 / 0.0001 = -30000, and Read gives 50000 * 0.0001 = 5.
            if (CIndex(c) == 2)
                S().clockBase = S().clockTicks - v / (S().multiplier[2] * S().direction[2]);
            else
                S().value[CIndex(c)] = v;
        };
        d.SetCounterAtIndex = d.SetCounter;
        // Returns whether the counter was counting backwards before, then sets the direction sign
        // that Read applies to the clock.
        d.SetCounterDirectionInverse = [](int32_t c, TIoBool inv) -> TIoResult {
            const bool was = S().direction[CIndex(c)] < 0;
            S().direction[CIndex(c)] = inv ? -1.0 : 1.0;
            return was;
        };
        d.SetCounterMultiplier = [](int32_t c, double m) { S().multiplier[CIndex(c)] = m; };
        d.SetCntSpeedMultiplier = [](int32_t, double) {};
        d.SetCntSpeed = [](int32_t c, double v) { S().speed[CIndex(c)] = v; };
        d.SetCounterSimulated = [](int32_t, TIoBool) -> TIoResult { return 1; };
        d.IsCounterSimulated = [](int32_t) -> TIoResult { return 1; };
        d.GetCounterSimulatedDir = [](int32_t) -> int32_t { return 0; };
        d.EnableCounter = [](int32_t, TIoBool) -> TIoResult { return 1; };
        d.IsCardOK = []() -> TIoResult { return 1; };
        d.EnableIO = [](TIoBool) -> TIoResult { return 1; };
        // Stores the requested value XOR the inverted flag so GetBit hands back what was set: with
        // inverted on, SetBit(b, 1) stores false, and GetBit gives false != true, that is 1.
        d.SetBit = [](int32_t b, TIoBool v) { S().level[Index(b)] = (v != 0) != S().inverted[Index(b)]; };
        d.GetBit = [](int32_t b) -> TIoResult { return S().level[Index(b)] != S().inverted[Index(b)]; };
        d.SetBitInverted = [](int32_t b, TIoBool v) { S().inverted[Index(b)] = v != 0; };
        d.GetBitInverted = [](int32_t b) -> TIoResult { return S().inverted[Index(b)].load(); };
        d.SetGate = [](int32_t, uint8_t) {};
        // Packs the logical values of bits g*8..g*8+7 into one byte, with bit i of the byte taken
        // from bit g*8+i; gate 1 with bits 8 and 10 on gives 5.
        d.GetGate = [](int32_t g) -> int32_t {
            int byte = 0;
            for (int i = 0; i < 8; ++i)
                if (S().level[Index(g * 8 + i)] != S().inverted[Index(g * 8 + i)])
                    byte |= 1 << i;
            return byte;
        };
        d.SetBitSimulated = [](int32_t b, TIoBool v) { S().simulated[Index(b)] = v != 0; };
        d.GetBitSimulated = [](int32_t b) -> TIoResult { return S().simulated[Index(b)].load(); };
        d.LoadQ4xIoCardChips = [](int32_t, int32_t, int32_t) -> int32_t { ++S().loadChips; return -1; };
        d.PossibleBitHWIRQ = [](int32_t) -> TIoResult { return 0; };
        d.SetBitHWIRQ = [](int32_t, TIoBool) -> TIoResult { return 0; };
        d.GetBitHWIRQ = [](int32_t) -> TIoResult { return 0; };
        d.SetBitInputDFilter = [](int32_t, int32_t) {};
        d.GetBitInputDFilter = [](int32_t) -> int32_t { return 1; };
        // Returns iwTimeout at once, so a wait on a bit never blocks a test.
        d.WaitBitConditionOn = [](int32_t, int32_t, TIoEventHandle) -> int32_t { return iwTimeout; };
        d.WaitBitConditionOff = d.WaitBitConditionOn;
        d.SendStopEvent = []() {};
        d.GetModuleCount = []() -> int32_t { return 1; };
        d.CreateDriver = [](int32_t, int32_t) -> TIoResult { return 1; };
        d.DeleteDriver = []() {};
        // Sum of the chosen layout: cards {16, 8} give 24 bits.
        d.GetCountOfBits = []() -> int32_t {
            int n = 0;
            for (int c : S().cards) n += c;
            return n;
        };
        d.GetCountOfBitsOnCard = [](int32_t card) -> int32_t {
            // A card number outside the layout has no bits.
            return card >= 0 && card < int(S().cards.size()) ? S().cards[size_t(card)] : 0;
        };
        d.GetCountOfCards = []() -> int32_t { return int32_t(S().cards.size()); };
        d.GetCountOfFysCounters = []() -> int32_t { return 4; };
        d.GetCountOfFysCountersOnCard = [](int32_t) -> int32_t { return 4; };
        d.BitLinkName = [](int32_t b) { return QStringLiteral("Fake %1").arg(b); };
        return d;
    }

    // The table and back end installed before this object, restored by the destructor.
    TIoDriver previous_;
    TIoBackEnd previousBackEnd_;
};
