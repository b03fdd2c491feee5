// The simulated back end: bits and counters in memory, always installed first.
// Bits 0-100 (other numbers use bit 100), counters 0-20 (other numbers use counter 20).
// Counter 2 is a time base like the card's: 10000 counts per second of IoSeconds(), scaled by
// its multiplier (0.0001 at the start, so it reads seconds since the start) and direction;
// SetCounter makes it read the given value from then on. Other counters keep what is set.
#pragma once

#include "io/iodriver.h"

TIoDriver SimulatedIoDriver();
// Every bit, counter and flag back to its initial state (tests).
void ResetSimulatedIo();
