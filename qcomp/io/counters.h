// The counter map and the encoder channels. Thirteen logical counters ("Timer 1",
// "Counter 1" .. "Counter 12") each name a driver counter; 201 encoder channels each read one
// logical counter minus a zero offset of their own, so several lengths can be measured on one
// encoder. Logical counter 0 is the clock (ClockValue of the driver follows its entry).
//
// Any thread may call these: the map, bindings and offsets are atomics. A bad channel number
// is ignored (reads give 0, writes do nothing); a bad logical index means "Counter 1".
#pragma once

#include <QString>

constexpr int kLogicalCounters = 13;
constexpr int kEncoderChannels = 201;
constexpr int kMainChannel = 1;    // the line's length encoder
constexpr int kTimerLogical = 0;   // "Timer 1"
constexpr int kLengthLogical = 1;  // "Counter 1"

// "Timer 1", "Counter 1" .. "Counter 12"; empty for a bad index.
QString LogicalCounterName(int logical);
// The driver counter behind a logical counter (1 for a bad index).
int CounterMapEntry(int logical);
void SetCounterMapEntry(int logical, int physical);
// Defaults 2, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16.
void ResetCounterMap();

int ChannelCounterNumber(int ch);
int ChannelBinding(int ch);
double ChannelOffset(int ch);
double ChannelPosition(int ch);
void SetChannelPosition(int ch, double x);
double ChannelSpeed(int ch);
// Moves the driver counter by d: every channel on it moves with it.
void AddToChannelCounter(int ch, double d);
// Binds a channel to a logical counter; a negative or too large index binds "Counter 1".
void BindChannel(int ch, int logical);
void SaveChannelPositions();
void RestoreChannelPositions();
// Every channel on "Counter 1" (start-up); offsets stay.
void ResetChannelBindings();

double MainCounterRaw();
void SetMainCounterRaw(double x);
void SetMainCounterMultiplier(double x);
