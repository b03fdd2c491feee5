// A card driver library for the tests: behaves as an I/O card of two cards with 32 bits each
// and 17 counters, exporting the driver's C functions under their own names. Counter 2 is a
// time base counting 10000 per second. Built three times: whole, without SetGate and EnableIO
// (Q4X_PARTIAL) and without the bit-layout functions (Q4X_NO_COUNTS).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <poll.h>

// C linkage and default visibility export each marked function under its plain name, even when the
// library is built with hidden symbols.
#define Q4X_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// B maps any bit number outside 0..63 to bit 63, and C maps any counter outside 0..16 to counter
// 0.
constexpr int kBits = 64;
constexpr int kCounters = 17;

// ReadCounter returns raw * multiplier * direction, and ReadCntSpeed returns speed *
// speedMultiplier; direction is only ever 1 or -1.
struct TCounter
{
    double raw = 0, multiplier = 1, speedMultiplier = 1, direction = 1, speed = 0;
    bool simulated = false;
};

// A single mutex guards the whole card; changed is notified by SetBit, SetBitInverted and
// SendStopEvent, and it wakes Wait.
struct TCard
{
    std::mutex mutex;
    std::condition_variable changed;
    // This is the stored level; callers see level XOR inverted, through Logical.
    uint8_t level[kBits] = {};
    uint8_t inverted[kBits] = {};
    uint8_t simulated[kBits] = {};
    int filter[kBits] = {};
    TCounter counters[kCounters];
    // SendStopEvent raises this count; Wait compares it with the value it saw on entry.
    uint64_t stops = 0;
    bool created = false;
    bool outputsOn = false;
};

TCard card;
const auto start = std::chrono::steady_clock::now();

int B(int32_t bit) { return bit >= 0 && bit < kBits ? bit : kBits - 1; }
int C(int32_t c) { return c >= 0 && c < kCounters ? c : 0; }
// The caller must hold card.mutex and pass an index already clamped by B.
bool Logical(int bit) { return (card.level[bit] ^ card.inverted[bit]) != 0; }

// Ticks are seconds since load times 10000, kept as a fraction rather than rounded.
double Ticks()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 10000.0;
}

// For counter 2 the stored raw is an offset added to Ticks, so its reading keeps running; the
// other counters return the stored raw as it is.
double Raw(int c) { return c == 2 ? Ticks() + card.counters[c].raw : card.counters[c].raw; }

// poll with a zero timeout gives true only if the descriptor is readable right now; handle 0
// stands for no extra event.
bool Signalled(intptr_t handle)
{
    if (handle == 0)
        return false;
    pollfd p{int(handle), POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

int32_t Wait(int32_t bit, bool wanted, int32_t ms, intptr_t handle)
{
    // A negative ms means no timeout: the deadline is built from 0 but is checked only when ms is
    // at least 0.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    std::unique_lock lock(card.mutex);
    const uint64_t stops = card.stops;
    // The checks run in this order, so a bit already in the wanted state returns 0 even when a
    // stop or the descriptor is pending too; 10 means a stop came, 100 the descriptor was
    // readable, and 1000 the time ran out.
    for (;;) {
        if (Logical(B(bit)) == wanted)
            return 0;
        if (card.stops != stops)
            return 10;
        if (Signalled(handle))
            return 100;
        if (ms >= 0 && std::chrono::steady_clock::now() >= deadline)
            return 1000;
        // The extra event is a descriptor: look at it every millisecond.
        card.changed.wait_for(lock, std::chrono::milliseconds(1));
    }
}

} // namespace

Q4X_EXPORT double ReadCounter(int32_t c)
{
    std::lock_guard lock(card.mutex);
    const TCounter &k = card.counters[C(c)];
    return Raw(C(c)) * k.multiplier * k.direction;
}
Q4X_EXPORT double ReadCntSpeed(int32_t c)
{
    std::lock_guard lock(card.mutex);
    const TCounter &k = card.counters[C(c)];
    // Counter 2 reports 10000, whatever SetCntSpeed stored.
    return (C(c) == 2 ? 10000.0 : k.speed) * k.speedMultiplier;
}
Q4X_EXPORT void SetCounter(int32_t c, double value)
{
    std::lock_guard lock(card.mutex);
    TCounter &k = card.counters[C(c)];
    // This inverts ReadCounter. With multiplier 2 and direction 1, SetCounter(2, 100) at 5000
    // ticks stores 50 - 5000 = -4950, so a second later ReadCounter gives (15000 - 4950) * 2 =
    // 20100.
    const double raw = value / (k.multiplier * k.direction);
    k.raw = C(c) == 2 ? raw - Ticks() : raw;
}
Q4X_EXPORT void SetCounterAtIndex(int32_t c, double value) { SetCounter(c, value); }
// Returns whether the direction was inverted before this call.
Q4X_EXPORT int16_t SetCounterDirectionInverse(int32_t c, int32_t inverse)
{
    std::lock_guard lock(card.mutex);
    TCounter &k = card.counters[C(c)];
    const bool was = k.direction < 0;
    k.direction = inverse ? -1 : 1;
    return was;
}
Q4X_EXPORT void SetCounterMultiplier(int32_t c, double m)
{
    std::lock_guard lock(card.mutex);
    card.counters[C(c)].multiplier = m;
}
Q4X_EXPORT void SetCntSpeedMultiplier(int32_t c, double m)
{
    std::lock_guard lock(card.mutex);
    card.counters[C(c)].speedMultiplier = m;
}
Q4X_EXPORT void SetCntSpeed(int32_t c, double v)
{
    std::lock_guard lock(card.mutex);
    card.counters[C(c)].speed = v;
}
Q4X_EXPORT int16_t SetCounterSimulated(int32_t c, int32_t on)
{
    std::lock_guard lock(card.mutex);
    const bool was = card.counters[C(c)].simulated;
    card.counters[C(c)].simulated = on != 0;
    return was;
}
Q4X_EXPORT int16_t IsCounterSimulated(int32_t c)
{
    std::lock_guard lock(card.mutex);
    return card.counters[C(c)].simulated;
}
Q4X_EXPORT int32_t GetCounterSimulatedDir(int32_t) { return 0; }
Q4X_EXPORT int16_t EnableCounter(int32_t, int32_t) { return 1; }
Q4X_EXPORT int16_t IsCardOK() { return card.created; }
#ifndef Q4X_PARTIAL
Q4X_EXPORT int16_t EnableIO(int32_t on)
{
    std::lock_guard lock(card.mutex);
    card.outputsOn = on != 0;
    return 1;
}
#endif
Q4X_EXPORT void SetBit(int32_t bit, int32_t value)
{
    {
        std::lock_guard lock(card.mutex);
        // Storing value XOR inverted makes GetBit return the value asked for: with inverted 1,
        // SetBit(b, 1) stores level 0, and GetBit gives 1.
        card.level[B(bit)] = uint8_t((value != 0) ^ card.inverted[B(bit)]);
    }
    card.changed.notify_all();
}
Q4X_EXPORT int16_t GetBit(int32_t bit)
{
    std::lock_guard lock(card.mutex);
    return Logical(B(bit));
}
Q4X_EXPORT void SetBitInverted(int32_t bit, int32_t on)
{
    {
        std::lock_guard lock(card.mutex);
        // Only the inversion changes, so the bit's logical value flips while its stored level
        // stays, and waiters are woken to see it.
        card.inverted[B(bit)] = on != 0;
    }
    card.changed.notify_all();
}
Q4X_EXPORT int16_t GetBitInverted(int32_t bit)
{
    std::lock_guard lock(card.mutex);
    return card.inverted[B(bit)];
}
#ifndef Q4X_PARTIAL
Q4X_EXPORT void SetGate(int32_t gate, uint8_t value)
{
    // Bit i of value goes to bit gate*8+i; the -1 for a set bit counts as on in SetBit.
    for (int i = 0; i < 8; ++i)
        SetBit(gate * 8 + i, (value >> i) & 1 ? -1 : 0);
}
#endif
Q4X_EXPORT int32_t GetGate(int32_t gate)
{
    int32_t byte = 0;
    // Each GetBit locks on its own, so the byte is not read as one snapshot.
    for (int i = 0; i < 8; ++i)
        if (GetBit(gate * 8 + i))
            byte |= 1 << i;
    return byte;
}
Q4X_EXPORT void SetBitSimulated(int32_t bit, int32_t on)
{
    std::lock_guard lock(card.mutex);
    card.simulated[B(bit)] = on != 0;
}
Q4X_EXPORT int16_t GetBitSimulated(int32_t bit)
{
    std::lock_guard lock(card.mutex);
    return card.simulated[B(bit)];
}
Q4X_EXPORT int32_t LoadQ4xIoCardChips(int32_t a, int32_t, int32_t)
{
    // Levels are cleared only when the first argument is -1, and then no waiter is notified; 1 is
    // returned either way.
    if (a == -1) {
        std::lock_guard lock(card.mutex);
        for (int i = 0; i < kBits; ++i)
            card.level[i] = 0;
    }
    return 1;
}
Q4X_EXPORT int16_t PossibleBitHWIRQ(int32_t bit) { return bit >= 0 && bit < 8; }
Q4X_EXPORT int16_t SetBitHWIRQ(int32_t bit, int32_t) { return PossibleBitHWIRQ(bit); }
Q4X_EXPORT int16_t GetBitHWIRQ(int32_t) { return 0; }
Q4X_EXPORT void SetBitInputDFilter(int32_t bit, int32_t code)
{
    std::lock_guard lock(card.mutex);
    card.filter[B(bit)] = code;
}
Q4X_EXPORT int32_t GetBitInputDFilter(int32_t bit)
{
    std::lock_guard lock(card.mutex);
    return card.filter[B(bit)];
}
Q4X_EXPORT int32_t WaitBitConditionOn(int32_t bit, int32_t ms, intptr_t handle) { return Wait(bit, true, ms, handle); }
Q4X_EXPORT int32_t WaitBitConditionOff(int32_t bit, int32_t ms, intptr_t handle) { return Wait(bit, false, ms, handle); }
// Every Wait in progress ends with 10, unless its bit is already in the wanted state.
Q4X_EXPORT void SendStopEvent()
{
    {
        std::lock_guard lock(card.mutex);
        ++card.stops;
    }
    card.changed.notify_all();
}
Q4X_EXPORT int32_t GetModuleCount() { return 2; }
Q4X_EXPORT int16_t CreateDriver(int32_t, int32_t)
{
    std::lock_guard lock(card.mutex);
    card.created = true;
    return 1;
}
Q4X_EXPORT void DeleteDriver()
{
    std::lock_guard lock(card.mutex);
    card.created = false;
}
#ifndef Q4X_NO_COUNTS
Q4X_EXPORT int32_t GetCountOfBits() { return kBits; }
Q4X_EXPORT int32_t GetCountOfBitsOnCard(int32_t card) { return card == 0 || card == 1 ? 32 : 0; }
Q4X_EXPORT int32_t GetCountOfCards() { return 2; }
Q4X_EXPORT int32_t GetCountOfFysCounters() { return kCounters - 1; }
Q4X_EXPORT int32_t GetCountOfFysCountersOnCard(int32_t card) { return card == 0 ? 8 : card == 1 ? 8 : 0; }
#endif
