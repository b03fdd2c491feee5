/*
 * Maps logical counters to physical counter numbers, and encoder channels to logical counters,
 * with a per-channel offset so that a channel's position is its counter's reading minus that
 * offset. Each value is an atomic in a function-level static, so single reads and writes are
 * atomic but a read-then-set sequence is not. An out-of-range channel or logical number gives
 * physical 1, binding kLengthLogical, or 0.0, and setters then do nothing.
 */
#include "io/counters.h"

#include "io/iodriver.h"

#include <array>
#include <atomic>

namespace {

// The physical number for each logical counter; ResetCounterMap restores these.
constexpr std::array<int, kLogicalCounters> kDefaultMap{2, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16};

struct TChannel
{
    std::atomic<int> logical{kLengthLogical};
    std::atomic<double> offset{0.0};
    std::atomic<double> saved{0.0};
};

struct TCounterTables
{
    std::array<std::atomic<int>, kLogicalCounters> map;
    std::array<TChannel, kEncoderChannels> channels;
    TCounterTables()
    {
        for (int i = 0; i < kLogicalCounters; ++i)
            map[i].store(kDefaultMap[i]);
    }
};

TCounterTables &Tables()
{
    // A function-level static is built on first use, so the tables exist before any caller touches
    // them.
    static TCounterTables tables;
    return tables;
}

bool GoodChannel(int ch) { return ch >= 0 && ch < kEncoderChannels; }
bool GoodLogical(int logical) { return logical >= 0 && logical < kLogicalCounters; }

} // namespace

QString LogicalCounterName(int logical)
{
    if (!GoodLogical(logical))
        return QString();
    return logical == kTimerLogical ? QStringLiteral("Timer 1") : QStringLiteral("Counter %1").arg(logical);
}

int CounterMapEntry(int logical)
{
    return GoodLogical(logical) ? Tables().map[logical].load() : 1;
}

void SetCounterMapEntry(int logical, int physical)
{
    if (!GoodLogical(logical))
        return;
    Tables().map[logical].store(physical);
    // Remapping the timer also moves the clock, so the clock always sits at the timer's physical
    // counter.
    if (logical == kTimerLogical)
        SetClockCounter(physical);
}

void ResetCounterMap()
{
    for (int i = 0; i < kLogicalCounters; ++i)
        SetCounterMapEntry(i, kDefaultMap[i]);
}

int ChannelBinding(int ch) { return GoodChannel(ch) ? Tables().channels[ch].logical.load() : kLengthLogical; }

int ChannelCounterNumber(int ch)
{
    return GoodChannel(ch) ? CounterMapEntry(Tables().channels[ch].logical.load()) : 1;
}

double ChannelOffset(int ch) { return GoodChannel(ch) ? Tables().channels[ch].offset.load() : 0.0; }

double ChannelPosition(int ch)
{
    if (!GoodChannel(ch))
        return 0.0;
    // Example: a reading of 1500 with an offset of 1000 gives a position of 500.
    return IoDriver().ReadCounter(ChannelCounterNumber(ch)) - Tables().channels[ch].offset.load();
}

void SetChannelPosition(int ch, double x)
{
    if (!GoodChannel(ch))
        return;
    TChannel &c = Tables().channels[ch];
    // Setting offset to reading − x makes ChannelPosition return x right away; x is also stored as
    // the saved position.
    c.offset.store(IoDriver().ReadCounter(ChannelCounterNumber(ch)) - x);
    c.saved.store(x);
}

double ChannelSpeed(int ch) { return GoodChannel(ch) ? IoDriver().ReadCntSpeed(ChannelCounterNumber(ch)) : 0.0; }

void AddToChannelCounter(int ch, double d)
{
    if (!GoodChannel(ch))
        return;
    const int physical = ChannelCounterNumber(ch);
    // This moves the physical count itself, so the offset stays and the channel position shifts by
    // d.
    IoDriver().SetCounter(physical, IoDriver().ReadCounter(physical) + d);
}

void BindChannel(int ch, int logical)
{
    if (GoodChannel(ch))
        Tables().channels[ch].logical.store(GoodLogical(logical) ? logical : kLengthLogical);
}

void SaveChannelPositions()
{
    for (int ch = 0; ch < kEncoderChannels; ++ch)
        Tables().channels[ch].saved.store(ChannelPosition(ch));
}

// Each channel is re-offset to its saved position, even if its counter moved or the channel was
// rebound since SaveChannelPositions.
void RestoreChannelPositions()
{
    for (int ch = 0; ch < kEncoderChannels; ++ch)
        SetChannelPosition(ch, Tables().channels[ch].saved.load());
}

void ResetChannelBindings()
{
    for (TChannel &c : Tables().channels)
        c.logical.store(kLengthLogical);
}

// These act on the raw counter bound to the main channel and ignore that channel's offset.
double MainCounterRaw() { return IoDriver().ReadCounter(ChannelCounterNumber(kMainChannel)); }
void SetMainCounterRaw(double x) { IoDriver().SetCounter(ChannelCounterNumber(kMainChannel), x); }
void SetMainCounterMultiplier(double x) { IoDriver().SetCounterMultiplier(ChannelCounterNumber(kMainChannel), x); }
