/*
 * Simulates an I/O card in one process-wide object: 101 bits, each stored as a level plus an
 * inverted flag, and 21 counters, with counter 2 running from IoSeconds. Each function in the
 * anonymous namespace is one entry of the TIoDriver table that SimulatedIoDriver fills, so callers
 * reach this state only through that table. Bit writes go through the waiter's Change, and the bit
 * waits use Wait on the same waiter. Entries for hardware the simulation lacks, such as filters
 * and interrupts, ignore their arguments and return fixed values.
 */
#include "io/simio.h"

#include "io/bitwaiter.h"
#include "io/iotime.h"

#include <atomic>

namespace {

// Bit 100 takes every out-of-range bit number, so all bad numbers share it.
constexpr int kBits = 101;
constexpr int kCounters = 21;
constexpr int kTimeBase = 2;
constexpr double kTicksPerSecond = 10000.0;

// A bit's driver value is level XOR inverted. The fields are atomic, so readers on other threads
// need no lock.
struct TSimBit
{
    std::atomic<uint8_t> level{0};
    std::atomic<uint8_t> inverted{0};
};

// Ordinary counters report only value and speed; multiplier and direction change the reading of
// the time base alone.
struct TSimCounter
{
    std::atomic<double> value{0.0};
    std::atomic<double> multiplier{1.0};
    std::atomic<double> direction{1.0};
    std::atomic<double> speed{0.0};
};

struct TSimIo
{
    TSimBit bits[kBits];
    TSimCounter counters[kCounters];
    TBitWaiter waiter;
};

// The first call creates the object, and it is never deleted. The time base's multiplier starts at
// 0.0001, so 10000 ticks read as one unit per second.
TSimIo &Sim()
{
    // Lives until the process ends: waits may still run while statics go away.
    static TSimIo *sim = [] {
        auto *s = new TSimIo;
        s->counters[kTimeBase].multiplier.store(1.0 / kTicksPerSecond);
        return s;
    }();
    return *sim;
}

// Example: Bit(250) and Bit(-1) both return bit 100; counters fold to counter 20 the same way.
TSimBit &Bit(int32_t bit) { return Sim().bits[bit >= 0 && bit < kBits ? bit : kBits - 1]; }
int CounterIndex(int32_t counter) { return counter >= 0 && counter < kCounters ? counter : kCounters - 1; }
TSimCounter &Counter(int32_t counter) { return Sim().counters[CounterIndex(counter)]; }

// The time base stores its offset in `value`: reading = value + ticks * multiplier * direction.
double TimeBaseTicks() { return IoSeconds() * kTicksPerSecond; }

bool Logical(int32_t bit)
{
    const TSimBit &b = Bit(bit);
    // Example: level 1 with inverted 1 reads as off.
    return (b.level.load() ^ b.inverted.load()) != 0;
}

double ReadCounter(int32_t counter)
{
    const TSimCounter &c = Counter(counter);
    if (CounterIndex(counter) != kTimeBase)
        return c.value.load();
    // Example: with offset 0, multiplier 0.0001 and direction 1, at IoSeconds 3.5 the reading is
    // 35000 * 0.0001 = 3.5.
    return c.value.load() + TimeBaseTicks() * c.multiplier.load() * c.direction.load();
}

double ReadCntSpeed(int32_t counter)
{
    const TSimCounter &c = Counter(counter);
    if (CounterIndex(counter) == kTimeBase)
        return kTicksPerSecond * c.multiplier.load();
    return c.speed.load();
}

void SetCounter(int32_t counter, double value)
{
    TSimCounter &c = Counter(counter);
    // The time base stores the offset that makes it read `value` now. Example: at IoSeconds 3.5,
    // setting 10 stores 6.5, and one second later it reads 6.5 + 4.5 = 11.
    if (CounterIndex(counter) == kTimeBase)
        c.value.store(value - TimeBaseTicks() * c.multiplier.load() * c.direction.load());
    else
        c.value.store(value);
}

// Returns 1 when the counter was already counting backwards. For the time base, the reading before
// the change is set again, so it turns around at its current value instead of jumping.
TIoResult SetCounterDirectionInverse(int32_t counter, TIoBool inverse)
{
    TSimCounter &c = Counter(counter);
    const double before = ReadCounter(counter);
    const double old = c.direction.exchange(inverse ? -1.0 : 1.0);
    if (CounterIndex(counter) == kTimeBase)
        SetCounter(counter, before); // a time base keeps its reading
    return old < 0 ? 1 : 0;
}

void SetCounterMultiplier(int32_t counter, double multiplier)
{
    TSimCounter &c = Counter(counter);
    // The same keep-the-reading step as for direction: only the rate of the time base changes, not
    // its present value.
    const double before = ReadCounter(counter);
    c.multiplier.store(multiplier);
    if (CounterIndex(counter) == kTimeBase)
        SetCounter(counter, before);
}

// These counter and card entries ignore their arguments; those that return a result report 1.
void SetCntSpeedMultiplier(int32_t, double) {}
void SetCntSpeed(int32_t, double) {}
TIoResult SetCounterSimulated(int32_t, TIoBool) { return 1; }
TIoResult IsCounterSimulated(int32_t) { return 1; }
int32_t GetCounterSimulatedDir(int32_t) { return 0; }
TIoResult EnableCounter(int32_t, TIoBool) { return 1; }
TIoResult IsCardOK() { return 1; }
TIoResult EnableIO(TIoBool) { return 1; }

void SetBit(int32_t bit, TIoBool value)
{
    TSimBit &b = Bit(bit);
    // Stores the level that gives the wanted logical value, e.g. with inverted 1 a value of 1
    // stores level 0.
    Sim().waiter.Change([&] { b.level.store(uint8_t((value != 0) ^ (b.inverted.load() != 0))); });
}

TIoResult GetBit(int32_t bit) { return Logical(bit) ? 1 : 0; }

void SetBitInverted(int32_t bit, TIoBool inverted)
{
    TSimBit &b = Bit(bit);
    // Only the flag changes, so a bit that read 1 reads 0 once its inverted flag is toggled.
    Sim().waiter.Change([&] { b.inverted.store(inverted != 0 ? 1 : 0); });
}

TIoResult GetBitInverted(int32_t bit) { return Bit(bit).inverted.load(); }

// Gate g covers bits 8g to 8g+7; 64-bit arithmetic keeps large gate numbers from overflowing
// before BitNumber folds them to bit 100.
int64_t GateBit(int32_t gate, int i) { return int64_t(gate) * 8 + i; }
int32_t BitNumber(int64_t bit) { return bit >= 0 && bit < kBits ? int32_t(bit) : kBits - 1; }

void SetGate(int32_t gate, uint8_t value)
{
    // All eight bits of the gate are stored inside one Change.
    Sim().waiter.Change([&] {
        for (int i = 0; i < 8; ++i) {
            TSimBit &b = Bit(BitNumber(GateBit(gate, i)));
            b.level.store(uint8_t(((value >> i) & 1) ^ (b.inverted.load() != 0)));
        }
    });
}

// Example: with bits 8 and 10 on, gate 1 reads 5.
int32_t GetGate(int32_t gate)
{
    int32_t byte = 0;
    for (int i = 0; i < 8; ++i)
        if (Logical(BitNumber(GateBit(gate, i))))
            byte |= 1 << i;
    return byte;
}

// Every bit reports as simulated, and PossibleBitHWIRQ gives 0 for every bit; the filter reads
// back 1 whatever was set.
void SetBitSimulated(int32_t, TIoBool) {}
TIoResult GetBitSimulated(int32_t) { return 1; }
int32_t LoadQ4xIoCardChips(int32_t, int32_t, int32_t) { return -1; }
TIoResult PossibleBitHWIRQ(int32_t) { return 0; }
TIoResult SetBitHWIRQ(int32_t, TIoBool) { return 0; }
TIoResult GetBitHWIRQ(int32_t) { return 0; }
void SetBitInputDFilter(int32_t, int32_t) {}
int32_t GetBitInputDFilter(int32_t) { return 1; }

// Both waits give the waiter the bit's logical value as the predicate, with true to wait for on
// and false for off; the timeout and the extra handle pass through unchanged.
int32_t WaitBitConditionOn(int32_t bit, int32_t timeoutMs, TIoEventHandle extra)
{
    return Sim().waiter.Wait([bit] { return Logical(bit); }, true, timeoutMs, extra);
}

int32_t WaitBitConditionOff(int32_t bit, int32_t timeoutMs, TIoEventHandle extra)
{
    return Sim().waiter.Wait([bit] { return Logical(bit); }, false, timeoutMs, extra);
}

void SendStopEvent() { Sim().waiter.Stop(); }
int32_t GetModuleCount() { return 1; }
TIoResult CreateDriver(int32_t, int32_t) { return 1; }
void DeleteDriver() {}
// The reported sizes, 48 bits and 4 counters, are smaller than the 101 bits and 21 counters the
// store holds.
int32_t GetCountOfBits() { return 48; }
int32_t GetCountOfBitsOnCard(int32_t) { return 48; }
int32_t GetCountOfCards() { return 1; }
int32_t GetCountOfFysCounters() { return 4; }
int32_t GetCountOfFysCountersOnCard(int32_t) { return 4; }
// Example: bit 5 is linked as "Bit 5".
QString BitLinkName(int32_t bit) { return QStringLiteral("Bit ") + QString::number(bit); }

} // namespace

TIoDriver SimulatedIoDriver()
{
    // The entries are positional, so their order must follow the fields of TIoDriver; SetCounter
    // fills both the set and the set-at-index entries.
    return TIoDriver{
        ReadCounter, ReadCntSpeed, SetCounter, SetCounter /* at index */,
        SetCounterDirectionInverse, SetCounterMultiplier, SetCntSpeedMultiplier, SetCntSpeed,
        SetCounterSimulated, IsCounterSimulated, GetCounterSimulatedDir, EnableCounter, IsCardOK,
        EnableIO, SetBit, GetBit, SetBitInverted, GetBitInverted, SetGate, GetGate,
        SetBitSimulated, GetBitSimulated, LoadQ4xIoCardChips, PossibleBitHWIRQ, SetBitHWIRQ,
        GetBitHWIRQ, SetBitInputDFilter, GetBitInputDFilter, WaitBitConditionOn,
        WaitBitConditionOff, SendStopEvent, GetModuleCount, CreateDriver, DeleteDriver,
        GetCountOfBits, GetCountOfBitsOnCard, GetCountOfCards, GetCountOfFysCounters,
        GetCountOfFysCountersOnCard, BitLinkName};
}

void ResetSimulatedIo()
{
    TSimIo &sim = Sim();
    // The bits are cleared inside one Change; the counters are reset afterwards, outside it.
    sim.waiter.Change([&] {
        for (TSimBit &b : sim.bits) {
            b.level.store(0);
            b.inverted.store(0);
        }
    });
    for (int i = 0; i < kCounters; ++i) {
        TSimCounter &c = sim.counters[i];
        // The time base gets multiplier 0.0001 and offset 0 again, so it reads IoSeconds once
        // more.
        c.multiplier.store(i == kTimeBase ? 1.0 / kTicksPerSecond : 1.0);
        c.direction.store(1.0);
        c.speed.store(0.0);
        c.value.store(0.0);
    }
}
