/*
 * Keeps one row of settings per logical counter and pushes each change to the driver counter that
 * the counter map names for that row at the time of the call. Setters ignore a bad logical index,
 * while Row falls back to "Counter 1". Every setter ends in SaveRow, which writes nothing until
 * StartUp sets started_. StartUp reads the stored rows, applies the map, multipliers, enables,
 * swaps and simulation, and zeroes each driver counter. It wraps all of this in a save and restore
 * of the channel positions, so encoder channels come out of it where they were.
 */
#include "io/countersetup.h"

#include "dialogs/numtext.h"
#include "io/iodriver.h"
#include "settings/inireadorder.h"

namespace {

// Valid logical indexes are 0 to 12; -1 and 13 fail.
bool Good(int logical) { return logical >= 0 && logical < kLogicalCounters; }

// Without an ini reader the default comes back, so LoadSettings then leaves the rows as the
// constructor set them.
QString ReadSetting(const QString &ident, const QString &def,
                   const QString &section = TCounterSetup::kSection)
{
    if (!HasIniReadOrder())
        return def;
    return IniReadOrder().ReadString(QString(), section, ident, def);
}

void WriteSetting(const QString &ident, const QString &value,
                  const QString &section = TCounterSetup::kSection)
{
    if (HasIniReadOrder())
        IniReadOrder().WriteString(QString(), section, ident, value);
}

// Trimmed "1", or "true" in any letter case, is true; anything else is false, including empty text
// and "yes". So " TRUE " gives true.
bool TextToBool(const QString &text)
{
    const QString v = text.trimmed();
    return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool ReadBool(const QString &ident, bool def, const QString &section = TCounterSetup::kSection)
{
    // The default is turned into "1" or "0" so that a missing key goes through the same parser and
    // yields def.
    return TextToBool(ReadSetting(ident, def ? QStringLiteral("1") : QStringLiteral("0"), section));
}

QString BoolText(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }

QString RowIdent(int logical, const char *what)
{
    // RowIdent(3, "Mult") gives "FrameCounter3.Mult".
    return QStringLiteral("FrameCounter%1.%2").arg(logical).arg(QLatin1String(what));
}

} // namespace

TCounterSetup::TCounterSetup()
{
    // Each row starts on the driver counter the map already holds. Every row except "Timer 1"
    // starts swapped, and the struct default gives multiplier 1.0 to all but the two set below.
    for (int i = 0; i < kLogicalCounters; ++i) {
        rows_[i].counterNr = CounterMapEntry(i);
        rows_[i].swapped = i != kTimerLogical;
    }
    rows_[kTimerLogical].multiplier = kClockMultiplier;
    rows_[kLengthLogical].multiplier = kDefaultLengthMultiplier;
}

const TCounterRow &TCounterSetup::Row(int logical) const
{
    // A bad index reads the "Counter 1" row, so Row(13) and Row(-1) both return rows_[1].
    return rows_[Good(logical) ? logical : kLengthLogical];
}

void TCounterSetup::SetCounterNr(int logical, int physical)
{
    if (!Good(logical))
        return;
    // The driver number is clamped to 0..20 before it reaches the map, so 25 becomes 20 and -3
    // becomes 0.
    rows_[logical].counterNr = qBound(0, physical, 20);
    SetCounterMapEntry(logical, rows_[logical].counterNr);
    SaveRow(logical);
}

void TCounterSetup::SetEnabled(int logical, bool on)
{
    if (!Good(logical))
        return;
    rows_[logical].enabled = on;
    // The enable goes to whichever driver counter the map holds now, so call this after any map
    // change.
    IoDriver().EnableCounter(CounterMapEntry(logical), IoBool(on));
    SaveRow(logical);
}

void TCounterSetup::SetMultiplier(int logical, double m)
{
    if (!Good(logical))
        return;
    // A multiplier of 0 would stop the counter for good.
    if (m == 0.0)
        m = kSmallestMultiplier;
    // The counter and its speed get the same multiplier, so the speed reads in the counter's
    // units.
    rows_[logical].multiplier = m;
    const int physical = CounterMapEntry(logical);
    IoDriver().SetCounterMultiplier(physical, m);
    IoDriver().SetCntSpeedMultiplier(physical, m);
    SaveRow(logical);
}

void TCounterSetup::SetSwapped(int logical, bool on)
{
    if (!Good(logical))
        return;
    rows_[logical].swapped = on;
    IoDriver().SetCounterDirectionInverse(CounterMapEntry(logical), IoBool(on));
    SaveRow(logical);
}

void TCounterSetup::SetSimulated(int logical, bool on)
{
    if (!Good(logical))
        return;
    const int physical = CounterMapEntry(logical);
    IoDriver().SetCounterSimulated(physical, IoBool(on));
    // The row keeps what the driver reports after the call, not what was asked, so a refused
    // simulation shows as off. From here on the Simulate key is written for this row.
    rows_[logical].simulated = IoDriver().IsCounterSimulated(physical) != 0;
    simulatedStored_[logical] = true;
    SaveRow(logical);
}

void TCounterSetup::SetCounterValue(int logical, double value)
{
    // Only the driver counter changes; the row and the settings are left alone.
    if (Good(logical))
        IoDriver().SetCounter(CounterMapEntry(logical), value);
}

double TCounterSetup::CounterValue(int logical) const
{
    return Good(logical) ? IoDriver().ReadCounter(CounterMapEntry(logical)) : 0.0;
}

double TCounterSetup::CounterSpeed(int logical) const
{
    return Good(logical) ? IoDriver().ReadCntSpeed(CounterMapEntry(logical)) : 0.0;
}

void TCounterSetup::ApplyAll()
{
    // One BeginUpdate/EndUpdate pair around every save made by the loops below. The destructor
    // ends the batch when the function returns.
    struct Batch
    {
        Batch() { if (HasIniReadOrder()) IniReadOrder().BeginUpdate(); }
        ~Batch() { if (HasIniReadOrder()) IniReadOrder().EndUpdate(); }
    } batch;
    // The whole map is written first so that SetMultiplier and SetEnabled in the next loop reach
    // the new driver counters.
    for (int i = 0; i < kLogicalCounters; ++i)
        SetCounterMapEntry(i, rows_[i].counterNr);
    for (int i = 0; i < kLogicalCounters; ++i) {
        SetMultiplier(i, rows_[i].multiplier);
        SetEnabled(i, rows_[i].enabled);
    }
}

void TCounterSetup::SaveRow(int logical)
{
    // Nothing is stored before start-up. Rows 7 to 12 are never stored, because the counters
    // window does not show them.
    if (!started_ || logical >= kShownRows)
        return;
    const TCounterRow &row = rows_[logical];
    if (HasIniReadOrder())
        IniReadOrder().BeginUpdate();
    WriteSetting(RowIdent(logical, "Index"), QString::number(row.counterNr), kRowSection);
    WriteSetting(RowIdent(logical, "Enabled"), BoolText(row.enabled), kRowSection);
    // The Simulate key is written only once it was read from the settings or set through
    // SetSimulated. Until then the driver's own state is left to stand.
    if (simulatedStored_[logical])
        WriteSetting(RowIdent(logical, "Simulate"), BoolText(row.simulated), kRowSection);
    // "Counter 1" keeps its multiplier and swap in kSection under fixed keys. "Timer 1" keeps only
    // its swap there. Every other shown row goes in kRowSection.
    if (logical == kLengthLogical) {
        WriteSetting(QStringLiteral("Mult"), FloatToIni(row.multiplier));
        WriteSetting(QStringLiteral("CBSwapEncoder"), BoolText(row.swapped));
    } else if (logical == kTimerLogical) {
        WriteSetting(QStringLiteral("CBSwapTimer"), BoolText(row.swapped));
    } else {
        WriteSetting(RowIdent(logical, "Mult"), FloatToIni(row.multiplier, 9), kRowSection);
        WriteSetting(RowIdent(logical, "Swap"), BoolText(row.swapped), kRowSection);
    }
    if (HasIniReadOrder())
        IniReadOrder().EndUpdate();
}

void TCounterSetup::LoadSettings()
{
    // A missing or non-numeric Index keeps the counterNr from the map. A missing Enabled gives
    // true. An empty Simulate leaves simulated unchanged and the flag false.
    for (int i = 0; i < kShownRows; ++i) {
        TCounterRow &row = rows_[i];
        bool ok = false;
        const int nr = ReadSetting(RowIdent(i, "Index"), QString(), kRowSection).trimmed().toInt(&ok);
        if (ok)
            row.counterNr = qBound(0, nr, 20);
        row.enabled = ReadBool(RowIdent(i, "Enabled"), true, kRowSection);
        const QString sim = ReadSetting(RowIdent(i, "Simulate"), QString(), kRowSection);
        simulatedStored_[i] = !sim.trimmed().isEmpty();
        if (simulatedStored_[i])
            row.simulated = TextToBool(sim);
        if (i != kTimerLogical && i != kLengthLogical) {
            // A missing Mult gives 1.0 and a missing Swap gives swapped.
            row.multiplier = IniToFloat(ReadSetting(RowIdent(i, "Mult"), QString(), kRowSection), 1.0);
            row.swapped = ReadBool(RowIdent(i, "Swap"), true, kRowSection);
        }
    }
    TCounterRow &length = rows_[kLengthLogical];
    // A fallback of 0.0 marks the multiplier as not stored; StartUp then replaces it.
    length.multiplier = IniToFloat(ReadSetting(QStringLiteral("Mult"), QString()), 0.0);
    length.swapped = ReadBool(QStringLiteral("CBSwapEncoder"), true);
    // "Timer 1" defaults to not swapped, unlike every other row.
    rows_[kTimerLogical].swapped = ReadBool(QStringLiteral("CBSwapTimer"), false);
}

void TCounterSetup::StartUp()
{
    // Every channel keeps the position it had, whatever the counters do meanwhile.
    SaveChannelPositions();
    LoadSettings();
    TCounterRow &length = rows_[kLengthLogical];
    // The default is written here directly, because started_ is still false and SaveRow would skip
    // it.
    if (length.multiplier == 0.0) {
        length.multiplier = kDefaultLengthMultiplier;
        WriteSetting(QStringLiteral("Mult"), FloatToIni(length.multiplier));
    }
    ApplyAll();
    for (int i = 0; i < kLogicalCounters; ++i) {
        // These SetSwapped and SetSimulated calls store nothing yet, since started_ is set only at
        // the end.
        SetSwapped(i, rows_[i].swapped);
        // A box never stored shows what the driver has; a stored one is applied.
        if (simulatedStored_[i])
            SetSimulated(i, rows_[i].simulated);
        else
            rows_[i].simulated = IoDriver().IsCounterSimulated(CounterMapEntry(i)) != 0;
    }
    IoDriver().SetCntSpeed(CounterMapEntry(kLengthLogical), 0.0);
    // Zeroing the counters would move every channel bound to them. RestoreChannelPositions then
    // puts back the positions saved at the start.
    for (int i = 0; i < kLogicalCounters; ++i)
        IoDriver().SetCounter(CounterMapEntry(i), 0.0);
    RestoreChannelPositions();
    IoDriver().EnableIO(kIoTrue);
    // From here on every row change is written to the settings.
    started_ = true;
}

// Repeats start-up's apply and zeroing without reading the settings, touching simulation or saving
// and restoring channel positions.
void TCounterSetup::ReapplyAfterClear()
{
    ApplyAll();
    for (int i = 0; i < kLogicalCounters; ++i) {
        SetSwapped(i, rows_[i].swapped);
        IoDriver().SetCounter(CounterMapEntry(i), 0.0);
    }
}

void TCounterSetup::SetLengthMultiplier(double m)
{
    SaveChannelPositions();
    // started_ is forced on only for this call, so the multiplier is stored even before start-up,
    // then its old value comes back.
    const bool started = started_;
    started_ = true; // the length multiplier is stored even before the counters start
    SetMultiplier(kLengthLogical, m);
    started_ = started;
    RestoreChannelPositions();
}
