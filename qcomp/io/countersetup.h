// TCounterSetup: the rows of the counters window without the window: per logical counter the
// driver counter behind it, enable, multiplier, direction swap and simulation, applied to the
// driver counter currently mapped to the row. It starts the counters with the I/O window and
// keeps the length multiplier ("Counter 1") so that changing it moves no channel.
// "Counter 1"'s multiplier and swap and "Timer 1"'s swap are kept in the settings section
// "FormIO-Params" (Mult, CBSwapEncoder, CBSwapTimer); the rest of every row shown in the
// counters window in section "FormCounters" (FrameCounter<n>.Index, .Enabled, .Mult, .Swap,
// .Simulate). "Timer 1"'s multiplier is not stored: the clock always counts seconds.
// A row's change is stored as soon as the counters have started. GUI thread.
#pragma once

#include <QString>
#include <array>

#include "io/counters.h"
#include "io/iodriver.h"

struct TCounterRow
{
    int counterNr = 1;
    bool enabled = true;
    double multiplier = 1.0;
    bool swapped = true;
    bool simulated = false;
};

class TCounterSetup
{
public:
    static constexpr double kDefaultLengthMultiplier = 0.09;
    static constexpr double kClockMultiplier = kClockCountsToSeconds;
    static constexpr double kSmallestMultiplier = 0.00001;
    static inline const QString kSection = QStringLiteral("FormIO-Params");
    static inline const QString kRowSection = QStringLiteral("FormCounters");
    static constexpr int kShownRows = 7; // "Timer 1" and "Counter 1" to "Counter 6"

    TCounterSetup();

    const TCounterRow &Row(int logical) const;
    int RowCount() const { return kLogicalCounters; }

    // Each of these acts on the driver at once.
    void SetCounterNr(int logical, int physical);
    void SetEnabled(int logical, bool on);
    void SetMultiplier(int logical, double m);
    void SetSwapped(int logical, bool on);
    void SetSimulated(int logical, bool on);
    void SetCounterValue(int logical, double value);
    double CounterValue(int logical) const;
    double CounterSpeed(int logical) const;

    // Map first, then every row's multiplier and enable.
    void ApplyAll();
    // Start-up with the I/O window: settings read, counters zeroed, channel positions kept.
    void StartUp();
    // Zeroes the rows' settings again after the card was re-initialised.
    void ReapplyAfterClear();

    double LengthMultiplier() const { return Row(kLengthLogical).multiplier; }
    // Saves channel positions, sets and stores the multiplier, restores the positions.
    void SetLengthMultiplier(double m);

private:
    void LoadSettings();
    void SaveRow(int logical);
    std::array<TCounterRow, kLogicalCounters> rows_;
    std::array<bool, kLogicalCounters> simulatedStored_{};
    bool started_ = false; // changes are stored from here on
};
