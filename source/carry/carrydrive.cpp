/*
 * Settings sit behind a mutex, and each operation takes one copy of them. Box states, frequencies
 * and the limit flag are atomics, so positioning threads can call in. LimitLineHz holds a line
 * frequency back and starts the 500 ms timer. Tick releases the held frequency once the cutter
 * reading reaches maxHzUntil. StartCarry turns a starting line frequency into the carry's start
 * time, position and frequency. LineFrequencyChanged slows, reverses or stops an engaged carry,
 * and every program goes out through Send.
 */
#include "carrydrive.h"

#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <mutex>

// The timer gets this object as its parent, so it lives on the constructing thread that StopLimit
// and StartTimer compare against.
TCarryDrive::TCarryDrive(TCarryHooks hooks, QObject *parent) : QObject(parent), h_(std::move(hooks))
{
    timer_ = new QTimer(this);
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, &TCarryDrive::Tick);
}

TCarryDrive::~TCarryDrive() { timer_->stop(); }

TCarrySettings TCarryDrive::Settings() const
{
    std::lock_guard lock(settingsLock_);
    return settings_;
}

void TCarryDrive::SetSettings(const TCarrySettings &s)
{
    std::lock_guard lock(settingsLock_);
    settings_ = s;
}

// Without a reading hook the strip front counts as at 0 mm, below the default cutCarry and
// maxHzUntil.
double TCarryDrive::Reading() const { return h_.reading ? h_.reading() : 0.0; }

void TCarryDrive::Log(const QString &line)
{
    if (h_.log)
        h_.log(line);
}

void TCarryDrive::BoxesChanged()
{
    if (h_.boxesChanged)
        h_.boxesChanged();
}

// Only finite values strictly above floor pass. exchange(1) returns the old flag, so only the
// first bad value after a good one is logged. For example, M = 0 returns 1 with one log line, and
// later zeros return 1 silently.
double TCarryDrive::Guard(const char *caption, double value, double floor, double fallback, std::atomic<int> &flag,
                          const char *instead)
{
    if (std::isfinite(value) && value > floor) {
        flag.store(0);
        return value;
    }
    if (flag.exchange(1) == 0)
        Log(QStringLiteral("Carry: \"%1\" %2 is not usable, %3").arg(QLatin1String(caption)).arg(value).arg(QLatin1String(instead)));
    return fallback;
}

// ------------------------------------------------------------------------------- boxes

void TCarryDrive::LoadBoxes(bool useCarry, bool nowUseCarry, bool carryIsAway)
{
    // These only store the states and call no BoxesChanged. nowUse_ can only be true together with
    // useCarry_.
    useCarry_.store(useCarry);
    nowUse_.store(useCarry && nowUseCarry);
    away_.store(carryIsAway);
}

void TCarryDrive::SetUseCarry(bool on)
{
    // exchange returns the old value, so setting the same state again changes and notifies
    // nothing.
    if (useCarry_.exchange(on) == on)
        return;
    BoxesChanged();
    if (!on)
        SetNowUseCarry(false);
}

void TCarryDrive::SetNowUseCarry(bool on)
{
    const TCarrySettings st = Settings();
    // The box state is stored and shown even when the carry is not moved below.
    if (nowUse_.exchange(on) == on)
        return;
    BoxesChanged();
    // Only while the strip front has not reached the carry: the carry is not holding a sheet.
    if (Reading() >= st.cutCarry)
        return;
    // The follower's next comparison starts from 0 Hz.
    prevHz_.store(0.0);
    // Turning on without "Use carry" is undone and shown again, and the carry is then sent away as
    // for off.
    if (!useCarry_.load() && on) {
        nowUse_.store(false);
        BoxesChanged();
        on = false;
    }
    if (on)
        ReturnCarry();
    else
        CarryAway();
}

// ------------------------------------------------------------------------ speed limit

double TCarryDrive::LimitLineHz(double hz)
{
    // Every call ends a running limit first. The frequency is capped only above a positive
    // maxLineHz while the front is short of maxHzUntil. Example: hz 50, maxLineHz 20, reading 100
    // < 500 returns 20 and starts the timer; Tick later commands 50.
    const TCarrySettings st = Settings();
    if (!nowUse_.load())
        return hz;
    StopLimit();
    wanted_.store(hz);
    if (hz > st.maxLineHz && st.maxLineHz > 0 && Reading() < st.maxHzUntil) {
        limited_.store(true);
        StartTimer();
        return st.maxLineHz;
    }
    return hz;
}

void TCarryDrive::StopSpeedLimit() { StopLimit(); }

bool TCarryDrive::TimerAccelActive() const { return timer_->isActive(); }

// The flag clears at once on any thread. A queued stop still checks it, so a limit started
// meanwhile keeps its timer.
void TCarryDrive::StopLimit()
{
    limited_.store(false);
    if (QThread::currentThread() == thread())
        timer_->stop();
    else
        QMetaObject::invokeMethod(this, [this] {
            if (!limited_.load()) // not when a new limit started meanwhile
                timer_->stop();
        }, Qt::QueuedConnection);
}

// A start queued from another thread is dropped if the limit ended before it runs.
void TCarryDrive::StartTimer()
{
    if (QThread::currentThread() == thread())
        timer_->start();
    else
        QMetaObject::invokeMethod(this, [this] {
            if (limited_.load())
                timer_->start();
        }, Qt::QueuedConnection);
}

void TCarryDrive::Tick()
{
    const TCarrySettings st = Settings();
    // A stop since the limit began ended it: a late tick commands nothing.
    if (!limited_.load()) {
        timer_->stop();
        return;
    }
    if (Reading() < st.maxHzUntil)
        return;
    timer_->stop();
    // The exchange lets only one path release the limit, so a stop that came after the check above
    // commands nothing.
    if (!limited_.exchange(false))
        return;
    const double hz = wanted_.load();
    if (!std::isfinite(hz))
        return;
    // A run commands the raise itself, so that its plan of the stop follows the speed.
    if (h_.raiseRun && h_.raiseRun(hz))
        return;
    // No run took the frequency, so it goes straight to the line inverter.
    if (h_.setLineHz)
        h_.setLineHz(hz);
}

// ------------------------------------------------------------------------- carry start

double TCarryDrive::CarryHz(double hz)
{
    // Line speed is ratio·hz mm/s and the carry frequency is that over M. Example: ratio 10, hz
    // 30, M 60 gives 300 / 60 = 5 Hz. Without a lineRatio hook the result is 0.
    const TCarrySettings st = Settings();
    const double ratio = h_.lineRatio ? h_.lineRatio() : 0.0;
    const double m = Guard("M", st.m, 0.0, 1.0, badM_, "1 used");
    return ratio * hz / m;
}

void TCarryDrive::StartCarry(double x)
{
    const TCarrySettings st = Settings();
    if (!nowUse_.load())
        return;
    const double reading = Reading();
    // The negated tests also reject a NaN reading. A negative meetingPos means no meeting.
    if (!(reading < st.cutCarry) || !(st.meetingPos >= 0))
        return;
    // pros is at least 1 %.
    const double pros = std::max(1.0, st.prosLineSpeed);
    if (x == 0 || !std::isfinite(x))
        return;
    engaged_.store(false);
    const double accel = Guard("Accel Hz/s2", st.accel, 0.0001, 1.0, badAccel_, "1 used");
    // Without a top frequency the carry has no speed to meet the sheet with: it waits.
    const double maxHz = Guard("Max Hz", st.maxHz, 0.0, 0.0, badMaxHz_, "the carry does not start");
    if (maxHz <= 0)
        return;
    const double m = Guard("M", st.m, 0.0, 1.0, badM_, "1 used");
    const double ratio = h_.lineRatio ? h_.lineRatio() : 0.0;

    // Metres, m/s and seconds.
    const double f = ratio * x / 1000;                       // line speed
    // Example: ratio 10, x 30, pros 90, M 60 gives 90·(300/60)/100 = 4.5 Hz, below maxHz 100; f =
    // 0.3 m/s and r = 60·4.5/1000 = 0.27 m/s.
    const double l = std::min(pros * (ratio * x / m) / 100, maxHz); // carry frequency
    const double r = std::max(m * l / 1000, 0.0001);         // carry speed
    const double z = st.cutCarry / 1000;
    const double d = st.meetingPos / 1000;
    // The ramp time is l/accel. A zero, negative (negative x) or NaN value becomes 1 s.
    double ta = l / accel;
    if (!(ta > 0))
        ta = 1;
    // sa is the ramp distance ½·r·ta. With accel 100: ta = 0.045 s and sa ≈ 0.0061 m; then tc =
    // (0.2 − sa)/r ≈ 0.718 s and t ≈ 0.763 s.
    const double sa = 0.5 * (r / ta) * ta * ta;
    const double tc = std::max(0.0, (d - sa) / r);
    const double t = ta + tc;
    // When d ≥ sa, s reduces to z + d − (t + reagTime)·f. In the example 1.2 − 0.763·0.3 ≈ 0.971
    // m, so the carry starts at about 971 mm.
    double s = (tc * r + z + sa) - t * f - st.reagTime * f;
    // The start position stays 10 mm short of the carry.
    if (s > z)
        s = z - 0.01;
    double p = s * 1000;
    // It also stays at least 10 mm ahead of the current reading, and the test catches NaN.
    if (!(p > reading))
        p = reading + 10;

    engaged_.store(false);
    // allwaysStartTime is added to the computed time. Send refuses the whole program if any value
    // is not finite.
    Send(QStringLiteral("CarryStart"), {{QStringLiteral("CarryStartTime?"), st.allwaysStartTime + t},
                                        {QStringLiteral("CarryStartPos?"), p},
                                        {QStringLiteral("CarryStartHz?"), std::fabs(l)}});
}

// ------------------------------------------------------------------------------ following

void TCarryDrive::LineFrequencyChanged(double hz)
{
    // The previous handler and lineHz_ see every change. prevHz_ is only updated with "Use carry"
    // on, and the carry reacts only while it is used now and holds a sheet.
    const TCarrySettings st = Settings();
    if (previous_)
        previous_(hz);
    // Every fall of the line frequency ends a speed limit, whatever the boxes say.
    const double line = lineHz_.exchange(hz);
    if (hz < line || !(hz > 0))
        StopLimit();
    if (!useCarry_.load())
        return;
    const double o = prevHz_.exchange(hz);
    if (!nowUse_.load())
        return;
    if (!engaged_.load())
        return;
    // Example: prevHz 50 and hz 15 with slowLimit 30 is a drop of 35 ≥ 30, so CarrySlow(15). A
    // negative hz drives the carry back, and a stop out of reverse sends CarryJustStop.
    if (hz < 0)
        CarryBack(hz);
    else if (hz == 0 && o < 0) {
        if (st.prosLineBack != 0)
            Send(QStringLiteral("CarryJustStop"), {});
    } else if (o - hz >= st.slowLimit)
        CarrySlow(hz);
}

// A zero slowingHz takes prosLineSpeed % of the carry frequency for hz. A positive v starts
// CarrySlow; otherwise CarryBackSlow gets |v|.
void TCarryDrive::CarrySlow(double hz)
{
    const TCarrySettings st = Settings();
    double v = st.slowingHz;
    if (v == 0)
        v = st.prosLineSpeed * CarryHz(hz) / 100;
    if (v > 0)
        Send(QStringLiteral("CarrySlow"), {{QStringLiteral("CarrySlowTime?"), st.slowTime}, {QStringLiteral("CarrySlowHz?"), std::fabs(v)}});
    else
        Send(QStringLiteral("CarryBackSlow"),
             {{QStringLiteral("CarryBackSlowTime?"), st.slowTime}, {QStringLiteral("CarryBackSlowHz?"), std::fabs(v)}});
}

// A prosLineBack of 0 disables reversing. Otherwise the carry gets that % of the frequency
// matching |hz|, e.g. 110 % of 2 Hz = 2.2 Hz.
void TCarryDrive::CarryBack(double hz)
{
    const TCarrySettings st = Settings();
    if (st.prosLineBack == 0)
        return;
    Send(QStringLiteral("CarryBack"), {{QStringLiteral("CarryBackHz?"), st.prosLineBack * CarryHz(std::fabs(hz)) / 100}});
}

// ----------------------------------------------------------------------- cut and length

void TCarryDrive::CarryOutAtCut()
{
    // Every cut clears engaged_, but CarryOut starts only once the front has reached the carry.
    const TCarrySettings st = Settings();
    engaged_.store(false);
    if (Reading() >= st.cutCarry)
        Send(QStringLiteral("CarryOut"), {{QStringLiteral("CarryRetHz?"), std::fabs(st.fastBackHz)}});
}

void TCarryDrive::ReturnAt(int event)
{
    // With whenCarryRet 0, neither event 1 nor event 2 matches, so the carry is never returned
    // here.
    const TCarrySettings st = Settings();
    if (st.whenCarryRet == event)
        ReturnCarry();
}

void TCarryDrive::ReturnCarry()
{
    const TCarrySettings st = Settings();
    engaged_.store(false);
    if (away_.exchange(false))
        BoxesChanged();
    // Past the carry, the sheet is out and the carry returns slowly; otherwise it returns at the
    // fast frequency.
    const double hz = Reading() > st.cutCarry ? st.slowBackHz : st.fastBackHz;
    Send(QStringLiteral("CarryRet"), {{QStringLiteral("CarryRetHz?"), std::fabs(hz)}});
}

void TCarryDrive::CarryAway()
{
    // Repeated calls send CarryAway only once until ReturnCarry clears away_.
    if (away_.load())
        return;
    engaged_.store(false);
    away_.store(true);
    BoxesChanged();
    Send(QStringLiteral("CarryAway"), {});
}

// Example with minUseCarry 1300: length 1000 while used sends an empty carry away and clears the
// box, and length 1500 sets the box again through SetNowUseCarry. Nothing happens without "Use
// carry".
void TCarryDrive::UseByLength(double length)
{
    const TCarrySettings st = Settings();
    if (!useCarry_.load())
        return;
    if (length < st.minUseCarry && nowUse_.load()) {
        if (!engaged_.load())
            CarryAway();
        SetNowUseCarry(false);
    } else if (length >= st.minUseCarry && !nowUse_.load()) {
        SetNowUseCarry(true);
    }
}

// A single non-finite parameter stops the program. The log names the first such parameter.
void TCarryDrive::Send(const QString &program, const TCarryParams &params)
{
    for (const auto &[name, value] : params)
        if (!std::isfinite(value)) {
            Log(QStringLiteral("Carry: %1 not started, %2 is no number").arg(program, name));
            return;
        }
    if (h_.command)
        h_.command(program, params);
}
