/*
 * Binds a number field to an encoder channel. cnt_ picks the channel, fysCnt_ its logical counter,
 * and the atomic active_ is the channel that reads and writes use. While loading, the setters only
 * record; Loaded then publishes the channel and binds it.
 */
#include "io/encoder.h"

#include "io/counters.h"

#include <cmath>

double FoldModulus(double value, double modulus)
{
    if (modulus == 0.0)
        return value;
    // With modulus 360, fmod(-1, 360) is -1, which becomes 359, and 725 becomes 5.
    double folded = std::fmod(value, modulus);
    if (folded < 0.0)
        folded += modulus;
    return folded;
}

TcEncoder::TcEncoder(QObject *owner) : TCounter(owner)
{
    Ini()->SetAutoSave(false);
    Ini()->SetIniName(QStringLiteral("-"));
}

void TcEncoder::Setcnt(int n)
{
    cnt_ = n;
    if (!IsLoading())
        active_.store(n);
}

void TcEncoder::SetFysCnt(int n)
{
    fysCnt_ = n;
    if (!IsLoading() && cnt_ > 0)
        BindChannel(cnt_, n);
}

void TcEncoder::Loaded()
{
    TCounter::Loaded();
    active_.store(cnt_);
    if (cnt_ > 0)
        BindChannel(cnt_, fysCnt_);
}

double TcEncoder::GetValue() const
{
    if (!Bound())
        return TCounter::GetValue();
    const int ch = active_.load();
    const double v = FoldModulus(provider_ ? provider_(ch) : ChannelPosition(ch), modulus_);
    if (v != TCounter::GetValue())
        const_cast<TcEncoder *>(this)->ShowValue(v);
    return v;
}

void TcEncoder::SetValue(double v)
{
    if (Bound())
        SetChannelPosition(active_.load(), v);
    TCounter::SetValue(v);
}

double TcEncoder::Speed() const { return Bound() ? ChannelSpeed(active_.load()) : 0.0; }
