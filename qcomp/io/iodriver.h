// The I/O driver: one table of forty operations through which every part of the program reaches
// the machine's bits and counters, addressed by bit and counter number. Three back ends fill
// it: the simulated one (always installed first), the I/O card library and TwinCAT over ADS.
//
// Conventions of every entry (the card library exports the same C functions):
// - booleans passed in are 32-bit, true = -1 (kIoTrue), false = 0;
// - booleans returned are 16-bit, non-zero meaning true;
// - counter values, speeds and multipliers are doubles;
// - a bad bit or counter number never faults: each back end maps it to a spare entry.
// Any thread may call any entry. The table is filled once at start-up, before any other
// thread runs, and is never changed during the run.
#pragma once

#include <QString>
#include <cstdint>

using TIoBool = int32_t;   // a boolean argument
using TIoResult = int16_t; // a boolean result
constexpr TIoBool kIoTrue = -1;
constexpr TIoBool kIoFalse = 0;
constexpr TIoBool IoBool(bool value) { return value ? kIoTrue : kIoFalse; }

// The extra event of a wait: 0 for none, else TIoEvent::Handle() of a live event (an eventfd
// descriptor, so that the card library can wait on it too).
using TIoEventHandle = intptr_t;

// Results of WaitBitConditionOn/Off.
enum TIoWaitResult : int32_t {
    iwReached = 0,     // the bit has the wanted state
    iwStopped = 10,    // SendStopEvent was called during the wait
    iwExtraEvent = 100, // the extra event is set
    iwTimeout = 1000,  // time-out or failure
};
// A time-out of kIoWaitForever waits without limit.
constexpr int32_t kIoWaitForever = -1;

// A gate is eight bits: gate g holds bits g*8 .. g*8+7, bit i of the byte being bit g*8+i.
struct TIoDriver
{
    double (*ReadCounter)(int32_t counter);                            // 1 scaled value
    double (*ReadCntSpeed)(int32_t counter);                           // 2 value units per second
    void (*SetCounter)(int32_t counter, double value);                 // 3 reads `value` from now on
    void (*SetCounterAtIndex)(int32_t counter, double value);          // 4
    TIoResult (*SetCounterDirectionInverse)(int32_t counter, TIoBool inverse); // 5 previous state
    void (*SetCounterMultiplier)(int32_t counter, double multiplier);  // 6
    void (*SetCntSpeedMultiplier)(int32_t counter, double multiplier); // 7
    void (*SetCntSpeed)(int32_t counter, double speed);                // 8 simulated counters
    TIoResult (*SetCounterSimulated)(int32_t counter, TIoBool simulated); // 9 previous state
    TIoResult (*IsCounterSimulated)(int32_t counter);                  // 10
    int32_t (*GetCounterSimulatedDir)(int32_t counter);                // 11
    TIoResult (*EnableCounter)(int32_t counter, TIoBool enable);       // 12
    TIoResult (*IsCardOK)();                                           // 13
    TIoResult (*EnableIO)(TIoBool enable);                             // 14 outputs on
    void (*SetBit)(int32_t bit, TIoBool value);                        // 15 logical value
    TIoResult (*GetBit)(int32_t bit);                                  // 16 logical value
    void (*SetBitInverted)(int32_t bit, TIoBool inverted);             // 17 the driver inverts
    TIoResult (*GetBitInverted)(int32_t bit);                          // 18
    void (*SetGate)(int32_t gate, uint8_t value);                      // 19
    int32_t (*GetGate)(int32_t gate);                                  // 20 low byte used
    void (*SetBitSimulated)(int32_t bit, TIoBool simulated);           // 21 off the hardware
    TIoResult (*GetBitSimulated)(int32_t bit);                         // 22
    int32_t (*LoadQ4xIoCardChips)(int32_t a, int32_t b, int32_t c);    // 23 (-1, 0, 0) re-initialises
    TIoResult (*PossibleBitHWIRQ)(int32_t bit);                        // 24
    TIoResult (*SetBitHWIRQ)(int32_t bit, TIoBool on);                 // 25
    TIoResult (*GetBitHWIRQ)(int32_t bit);                             // 26
    void (*SetBitInputDFilter)(int32_t bit, int32_t filter);           // 27 filter code 0..9
    int32_t (*GetBitInputDFilter)(int32_t bit);                        // 28
    int32_t (*WaitBitConditionOn)(int32_t bit, int32_t timeoutMs, TIoEventHandle extra); // 29
    int32_t (*WaitBitConditionOff)(int32_t bit, int32_t timeoutMs, TIoEventHandle extra); // 30
    void (*SendStopEvent)();                                           // 31 releases every waiter
    int32_t (*GetModuleCount)();                                       // 32
    TIoResult (*CreateDriver)(int32_t a, int32_t b);                   // 33 (0, 0) before use
    void (*DeleteDriver)();                                            // 34
    int32_t (*GetCountOfBits)();                                       // 35 bits of all cards
    int32_t (*GetCountOfBitsOnCard)(int32_t card);                     // 36 a multiple of 8
    int32_t (*GetCountOfCards)();                                      // 37
    int32_t (*GetCountOfFysCounters)();                                // 38 counter rows shown
    int32_t (*GetCountOfFysCountersOnCard)(int32_t card);              // 39
    QString (*BitLinkName)(int32_t bit);                               // 40 the back end's name
};

enum class TIoBackEnd { Simulated, Card, TwinCat };

// The installed table (any thread).
const TIoDriver &IoDriver();
// Which back end filled it.
TIoBackEnd IoBackEnd();
QString IoBackEndName(TIoBackEnd backEnd);

// Start-up, before any other thread: installs the simulated back end, then the TwinCAT back
// end (connected at once) when "BeckhoffIOdef.ini" exists in the current or the program's
// folder (any case), else the card library "libq4xdrv.so" (beside the program, then on the
// library path) when it loads with every export. Returns the back end chosen.
TIoBackEnd ChooseIoBackEnd();
// At the end of the run, after every thread that uses the driver has stopped: disconnects
// TwinCAT, releases the card library and goes back to the simulated back end.
void ReleaseIoBackEnd();

// Installs a table (start-up and tests only; no other thread may use the driver meanwhile).
void InstallIoDriver(const TIoDriver &driver, TIoBackEnd backEnd);

// The driver counter that keeps time ("Timer 1", 2 unless the counter map says otherwise);
// the counter map sets it when the operator changes that row.
constexpr int32_t kDefaultClockCounter = 2;
int32_t ClockCounter();
void SetClockCounter(int32_t counter);
// The clock in seconds: ReadCounter of the clock counter. Every back end counts it 10000 per
// second, scaled by the counter's multiplier; the counters window sets that to 0.0001 (the
// simulated back end starts there, and so does TwinCAT once chosen), so the clock reads seconds.
constexpr double kClockCountsToSeconds = 0.0001;
double ClockValue();
