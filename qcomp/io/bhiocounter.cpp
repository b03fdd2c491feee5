/*
 * Implements the counter arithmetic and the hardware reads. GetValue either reads the image and,
 * at most once per millisecond, derives the speed from the change in raw count over the elapsed
 * time, or, for a simulated or disconnected counter, advances raw by speed × elapsed time.
 * SetValue and SetSpeed adjust offset and speed rather than raw, so the accumulation carries on.
 */
#include "io/bhiocounter.h"

#include <cmath>

namespace {
constexpr double kSampleSeconds = 0.001;
constexpr double kClockTicks = 10000.0;
} // namespace

TBhIoCounter::TBhIoCounter(const QString &counterName)
    : name(counterName)
{
}

void TBhIoCounter::SetImage(std::shared_ptr<TTCatIoData> image, int byteOffset)
{
    image_ = std::move(image);
    byteOffset_ = byteOffset;
}

void TBhIoCounter::DropImage()
{
    image_.reset();
    simulated = true;
}

void TBhIoCounter::SetSimulated(bool on) { simulated = on || !image_; }

void TBhIoCounter::UpdateLocked(bool connected)
{
    if (connected && !simulated)
        ReadHardware();
}

double TBhIoCounter::GetValue(bool connected, double now)
{
    if (connected && !simulated) {
        ReadHardware();
        // The first sample only records a starting point, because lastTime is still 0. Example:
        // raw going from 100 to 150 over 0.01 s gives a speed of 5000 counts/s.
        if (now - lastTime > kSampleSeconds) {
            if (lastTime > 0)
                speed = (raw - lastRaw) / (now - lastTime);
            lastTime = now;
            lastRaw = raw;
        }
    } else if (now - lastTime > kSampleSeconds) {
        raw += (now - lastTime) * speed;
        lastTime = now;
        lastRaw = raw;
    }
    return Result();
}

void TBhIoCounter::SetValue(double value, bool connected, double now)
{
    // The offset shifts so that Result equals `value`. For example, with a current value of 40,
    // setting 100 adds 60 to the offset.
    offset = offset + value - GetValue(connected, now);
}

double TBhIoCounter::GetSpeed(bool connected, double now)
{
    GetValue(connected, now);
    return std::fabs(speed * speedMultiplier);
}

void TBhIoCounter::SetSpeed(double valueSpeed)
{
    // Stored as raw counts, so that reading the speed back gives what was set.
    speed = std::fabs(speedMultiplier) > 1e-12 ? valueSpeed / speedMultiplier : valueSpeed;
}

void TBhIoCounter::SetMultiplier(double m)
{
    if (std::fabs(m) < 1e-8)
        return;
    // speedMultiplier follows multiplier only while the two are equal, so a speed multiplier that
    // was set separately survives.
    if (multiplier == speedMultiplier)
        speedMultiplier = m;
    multiplier = m;
}

TBhIoClock::TBhIoClock()
{
    simulated = false;
    speed = kClockTicks;
}

double TBhIoClock::GetValue(bool, double now)
{
    raw = now * kClockTicks;
    return Result();
}

void TBhIo16BitCounter::ReadHardware()
{
    if (!image_)
        return;
    const uint16_t now = image_->GetWord(byteOffset_);
    // The unsigned difference reinterpreted as signed handles wrap-around: with 65530 stored and 4
    // read, the difference is +10, and a backward step gives a negative difference.
    raw += int16_t(uint16_t(now - lastHardware));
    lastHardware = now;
}

void TBhIo32BitCounter::ReadHardware()
{
    if (!image_)
        return;
    const uint32_t now = image_->GetDWord(byteOffset_);
    raw += int32_t(uint32_t(now - lastHardware));
    lastHardware = now;
}

void TBhIoDoubleCounter::ReadHardware()
{
    if (image_)
        raw = image_->GetDouble(byteOffset_);
}
