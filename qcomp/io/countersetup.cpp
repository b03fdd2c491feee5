#include "io/countersetup.h"

#include "dialogs/numtext.h"
#include "io/iodriver.h"
#include "settings/inireadorder.h"

namespace {

bool Good(int logical) { return logical >= 0 && logical < kLogicalCounters; }

QString ReadSetting(const QString &ident, const QString &def)
{
    if (!HasIniReadOrder())
        return def;
    return IniReadOrder().ReadString(QString(), TCounterSetup::kSection, ident, def);
}

void WriteSetting(const QString &ident, const QString &value)
{
    if (HasIniReadOrder())
        IniReadOrder().WriteString(QString(), TCounterSetup::kSection, ident, value);
}

bool ReadBool(const QString &ident, bool def)
{
    const QString v = ReadSetting(ident, def ? QStringLiteral("1") : QStringLiteral("0")).trimmed();
    return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString BoolText(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

TCounterSetup::TCounterSetup()
{
    for (int i = 0; i < kLogicalCounters; ++i) {
        rows_[i].counterNr = CounterMapEntry(i);
        rows_[i].swapped = i != kTimerLogical;
    }
    rows_[kTimerLogical].multiplier = kClockMultiplier;
    rows_[kLengthLogical].multiplier = kDefaultLengthMultiplier;
}

const TCounterRow &TCounterSetup::Row(int logical) const
{
    return rows_[Good(logical) ? logical : kLengthLogical];
}

void TCounterSetup::SetCounterNr(int logical, int physical)
{
    if (!Good(logical))
        return;
    rows_[logical].counterNr = qBound(0, physical, 20);
    SetCounterMapEntry(logical, rows_[logical].counterNr);
}

void TCounterSetup::SetEnabled(int logical, bool on)
{
    if (!Good(logical))
        return;
    rows_[logical].enabled = on;
    IoDriver().EnableCounter(CounterMapEntry(logical), IoBool(on));
}

void TCounterSetup::SetMultiplier(int logical, double m)
{
    if (!Good(logical))
        return;
    // A multiplier of 0 would stop the counter for good.
    if (m == 0.0)
        m = kSmallestMultiplier;
    rows_[logical].multiplier = m;
    const int physical = CounterMapEntry(logical);
    IoDriver().SetCounterMultiplier(physical, m);
    IoDriver().SetCntSpeedMultiplier(physical, m);
}

void TCounterSetup::SetSwapped(int logical, bool on)
{
    if (!Good(logical))
        return;
    rows_[logical].swapped = on;
    IoDriver().SetCounterDirectionInverse(CounterMapEntry(logical), IoBool(on));
}

void TCounterSetup::SetSimulated(int logical, bool on)
{
    if (!Good(logical))
        return;
    const int physical = CounterMapEntry(logical);
    IoDriver().SetCounterSimulated(physical, IoBool(on));
    rows_[logical].simulated = IoDriver().IsCounterSimulated(physical) != 0;
}

void TCounterSetup::SetCounterValue(int logical, double value)
{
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
    for (int i = 0; i < kLogicalCounters; ++i)
        SetCounterMapEntry(i, rows_[i].counterNr);
    for (int i = 0; i < kLogicalCounters; ++i) {
        SetMultiplier(i, rows_[i].multiplier);
        SetEnabled(i, rows_[i].enabled);
    }
}

void TCounterSetup::LoadSettings()
{
    TCounterRow &length = rows_[kLengthLogical];
    length.multiplier = IniToFloat(ReadSetting(QStringLiteral("Mult"), QString()), 0.0);
    length.swapped = ReadBool(QStringLiteral("CBSwapEncoder"), true);
    rows_[kTimerLogical].swapped = ReadBool(QStringLiteral("CBSwapTimer"), false);
}

void TCounterSetup::StartUp()
{
    // Every channel keeps the position it had, whatever the counters do meanwhile.
    SaveChannelPositions();
    LoadSettings();
    TCounterRow &length = rows_[kLengthLogical];
    if (length.multiplier == 0.0) {
        length.multiplier = kDefaultLengthMultiplier;
        WriteSetting(QStringLiteral("Mult"), FloatToIni(length.multiplier));
    }
    ApplyAll();
    for (int i = 0; i < kLogicalCounters; ++i)
        SetSwapped(i, rows_[i].swapped);
    IoDriver().SetCntSpeed(CounterMapEntry(kLengthLogical), 0.0);
    for (int i = 0; i < kLogicalCounters; ++i)
        IoDriver().SetCounter(CounterMapEntry(i), 0.0);
    RestoreChannelPositions();
    IoDriver().EnableIO(kIoTrue);
}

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
    SetMultiplier(kLengthLogical, m);
    RestoreChannelPositions();
    WriteSetting(QStringLiteral("Mult"), FloatToIni(rows_[kLengthLogical].multiplier));
    WriteSetting(QStringLiteral("CBSwapEncoder"), BoolText(rows_[kLengthLogical].swapped));
}
