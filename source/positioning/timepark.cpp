/*
 * Positions a group of conveyors by timed moves toward a goal. TTimePark checks a start request
 * and runs a cTimeParkThread, either on a thread of its own or inline, and posts the result to the
 * host when it ends. The thread repeats moves until the estimate is within tolerance, has gone too
 * far back, has used up its moves, or no longer moves. Each move drives the group, waits until the
 * estimated position plus braking distance reaches the goal or a time bound passes, stops, and
 * then waits for standstill. Each conveyor's command is scaled by its percent of the group
 * frequency. The same drive path serves line-speed following, the test run that sets M, and the
 * moves after sheets.
 */
#include "timepark.h"

#include <algorithm>
#include <cmath>

#include "errors/commerror.h"
#include "errors/errorlog.h"
#include "positioning/convestimate.h"
#include "positioning/convthread.h"
#include "toolkit/messages.h"

namespace {

// Formats log numbers with one decimal.
QString Num(double v) { return QString::number(v, 'f', 1); }

} // namespace

TCommError *ConvErrorType()
{
    // The function-local static registers the error type only on the first call, and C++ makes
    // that initialisation thread-safe.
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("od"), QStringLiteral("Conv debug"), true, false, false);
        return t;
    }();
    return type;
}

// ---------------------------------------------------------------------------- cTimeParkThread

cTimeParkThread::cTimeParkThread(TTimePark &park, const TConvGroup &group, int msg)
    : park_(park), group_(group), msg_(msg)
{
}

cTimeParkThread::~cTimeParkThread()
{
    // Terminate first, so the loop sees the abort, then Join, which detaches instead when called
    // from the run thread itself.
    Terminate();
    Join();
}

void cTimeParkThread::Start(std::function<void(bool)> done)
{
    // The end handler runs on the run thread after Run returns, so anything it does happens off
    // the caller's thread.
    thread_ = std::thread([this, done = std::move(done)] {
        const bool ok = Run();
        if (done)
            done(ok);
    });
}

void cTimeParkThread::Join()
{
    if (!thread_.joinable())
        return;
    // From its own end handler (an answer that starts the next run): the thread only returns
    // from here on and touches nothing of this object.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

// A run ends on Terminate or as soon as the park no longer counts as running.
bool cTimeParkThread::Aborted() const { return terminated_.load() || !park_.Running(); }

// The stop command, the status and the total time are set whatever the loop's outcome.
bool cTimeParkThread::Run()
{
    TParkClock &clock = park_.Clock();
    startTime_ = clock.Now();
    goalAtStart_ = park_.Goal();
    const bool ok = Loop();
    park_.Log(ok ? QStringLiteral("Conv in goal:") + Num(park_.Goal()) : QStringLiteral("Conv in not in goal"));
    park_.Host().Status(QStringLiteral("Waiting command"));
    park_.DriveGroup(group_, true, 0);
    park_.totalTime_.store(clock.Now() - startTime_);
    return ok;
}

// Checks run in a fixed order each pass: abort, in goal, too far back, out of moves, then one more
// move.
bool cTimeParkThread::Loop()
{
    const TTimeParkSettings &s = park_.Settings();
    TConvEstimate &est = park_.Estimate();
    for (;;) {
        if (Aborted())
            return false;
        const double pos = est.Position();
        const double goal = park_.Goal();
        // Open window around the current goal: goal 100 with toleM 2 and toleP 3 counts as in goal
        // for 98 < pos < 103.
        if (goal - s.toleM < pos && pos < goal + s.toleP)
            return true;
        // Measured against the goal at start, so a goal that moves later does not widen the limit.
        if (pos - goalAtStart_ > s.maxBack) {
            park_.Log(QStringLiteral("Conv: %1 past the goal %2, more than Max back").arg(Num(pos), Num(goalAtStart_)));
            park_.Host().Post(Msg::PosTooFarBack, 0, 0);
            return false;
        }
        if (moves_ >= s.maxMoves) {
            park_.Log(QStringLiteral("Conv: not in goal after %1 moves, run ended").arg(moves_));
            return false;
        }
        if (!TimedMove(pos))
            return false;
        ++moves_;
        // An exact equality: a position unchanged after a whole move means the estimate took no
        // step at all.
        if (est.Position() == pos) {
            // The linked conveyor did not take the command: more moves would only drive the
            // others on.
            park_.Log(QStringLiteral("Conv: the estimate did not move, the linked conveyor does not run"));
            return false;
        }
    }
}

bool cTimeParkThread::TimedMove(double pos)
{
    const TTimeParkSettings &s = park_.Settings();
    TConvEstimate &est = park_.Estimate();
    TParkClock &clock = park_.Clock();
    park_.Host().Status(QStringLiteral("Forward"));
    // The direction toward the goal of this moment (the goal may move during a run).
    const double goal = park_.Goal();
    // The slow speed is used when slowRun exceeds the remaining distance: 0.5 units left with
    // slowRun 1 gives slow.
    const double dist = std::fabs(pos - goal);
    const bool forward = pos <= goal;
    const double top = forward ? s.topSpeed : -s.backSpeed, slow = forward ? s.slowSpeed : -s.slowSpeed;
    // With a negative "M" positive Hz count down: the direction follows the estimate.
    const double speed = (s.slowRun > dist ? slow : top) * (est.M() < 0 ? -1 : 1);
    // With M in units per Hz-second, a distance of 10 at M 0.05 and 50 Hz gives rate 2.5, duration
    // 4 s and a limit of 8 s plus stopWait.
    const double rate = std::fabs(est.M() * speed);
    // A zero, negative or non-finite rate would give no usable duration, so the move is refused
    // before any command goes out.
    if (!(rate > 0) || !std::isfinite(rate)) {
        park_.Log(QStringLiteral("Conv: no move at rate 0 (M %1, speed %2)").arg(Num(est.M()), Num(speed)));
        return false;
    }
    const double duration = dist / rate;
    const double side = forward ? 1 : -1;
    const double t0 = clock.Now();
    park_.DriveGroup(group_, false, speed);
    // The stop goes out when the conveyor, braking on its ramp, comes to a stand at the goal.
    // The time bound holds when the estimate does not run (a refused command) or runs late.
    const double limit = 2 * duration + s.stopWait;
    for (;;) {
        if (Aborted()) {
            park_.DriveGroup(group_, true, 0);
            return false;
        }
        // The distance to go minus the braking distance, signed by direction, so it reaches zero
        // or below once the stop point is reached or passed.
        const double left = (goal - est.Position() - est.BrakingDistance()) * side;
        const double elapsed = clock.Now() - t0;
        if (left <= 0 || elapsed >= limit)
            break;
        const double v = std::fabs(est.M() * est.Output());
        // The wait is the expected time to the stop point, clamped to between 0.1 and 5 ms, so the
        // loop polls at least every 5 ms; with no speed yet it falls back to the 5 ms upper bound.
        const double wait = v > 0 ? left / v : limit - elapsed;
        clock.Sleep(std::clamp(wait, 1e-4, 0.005));
    }
    park_.DriveGroup(group_, true, 0);
    // The conveyor comes to a stand before the estimate is read again.
    for (const double t1 = clock.Now(); (est.Frequency() != 0 || est.Output() != 0) && clock.Now() - t1 < s.stopWait;) {
        if (terminated_.load())
            return false;
        clock.Sleep(0.001);
    }
    return true;
}

// ---------------------------------------------------------------------------------- TTimePark

TTimePark::TTimePark(TParkClock &clock, TParkHost &host, TConvEstimate &estimate, TConvThread &commands,
                     bool threaded)
    : clock_(clock), host_(host), est_(estimate), commands_(commands), threaded_(threaded)
{
}

TTimePark::~TTimePark()
{
    // Stop first, then reset, which runs the thread object's destructor and joins its thread.
    Stop();
    run_.reset();
}

void TTimePark::Log(const QString &line)
{
    host_.Log(line);
}

void TTimePark::SetInverter(int conveyor, bool present, double maxHz)
{
    // Only conveyors 1 to 4 exist; any other number is ignored.
    if (conveyor < 1 || conveyor > 4)
        return;
    present_[size_t(conveyor - 1)] = present;
    maxHz_[size_t(conveyor - 1)] = maxHz;
}

// Each present member gets f * percent / 100: 50 Hz at 80 % is 40 Hz. A zero percent or a
// non-finite f sends 0 Hz, and a single Signal follows the whole batch, with none when no member
// is present.
void TTimePark::DriveGroup(const TConvGroup &group, bool resetFirst, double f)
{
    bool any = false;
    for (int n = 1; n <= 4; ++n) {
        if (!group[size_t(n - 1)] || !present_[size_t(n - 1)])
            continue;
        const double pct = est_.Percent(n);
        const double hz = pct == 0 || !std::isfinite(f) ? 0 : f * pct / 100;
        commands_.Queue(n, hz, resetFirst);
        any = true;
    }
    if (any)
        commands_.Signal();
}

// The group's top speed is the lowest member limit maxHz / percent * 100, for example 50 Hz at 80
// % gives 62.5; with no counted member it is 200.
double TTimePark::MaxGroupSpeed(const TConvGroup &group) const
{
    double best = 200;
    bool counted = false;
    for (int n = 1; n <= 4; ++n) {
        const double pct = std::fabs(est_.Percent(n));
        if (!group[size_t(n - 1)] || !present_[size_t(n - 1)] || pct == 0)
            continue;
        const double v = std::fabs(maxHz_[size_t(n - 1)]) / pct * 100;
        best = counted ? std::min(best, v) : v;
        counted = true;
    }
    return best;
}

bool TTimePark::StartGroup(const TConvGroup &group, int msg)
{
    // Refused while a run is on, for an empty group, or when the encoder's linked conveyor has 0
    // %, since its estimate could never move.
    if (running_.load())
        return false;
    if (std::none_of(group.begin(), group.end(), [](bool b) { return b; }))
        return false;
    const int linked = est_.Linked();
    if (est_.Percent(linked) == 0) {
        Log(QStringLiteral("Conv: run refused, conveyor %1 of the encoder is at 0 %").arg(linked));
        return false;
    }
    if (run_)
        run_.reset(); // the previous run's thread has ended (running was cleared at its end)
    running_.store(true);
    cancelled_.store(false);
    Log(QStringLiteral("Conv goal: ") + Num(est_.Position()) + QStringLiteral(" => ") + Num(Goal()));
    run_ = std::make_unique<cTimeParkThread>(*this, group, msg);
    // Threaded, RunDone runs on the run thread; otherwise the whole run happens inside this call
    // before it returns.
    if (threaded_)
        run_->Start([this, msg](bool ok) { RunDone(ok, msg); });
    else
        RunDone(run_->Run(), msg);
    return true;
}

void TTimePark::RunDone(bool ok, int msg)
{
    // The result is stored before running_ is cleared, so a caller that sees the run ended also
    // sees its result.
    result_.store(ok);
    running_.store(false);
    host_.Post(msg, ok ? 1 : 0, 0);
}

void TTimePark::Join()
{
    if (run_)
        run_->Join();
}

bool TTimePark::MoveAfterSheets(const TConvGroup &group, int count, int lastCount)
{
    if (running_.load())
        return false;
    const double pos = est_.Position();
    // The first sheet, or no earlier count, uses moveAfter1st when it is set.
    if ((count == 1 || lastCount < 1) && s_.moveAfter1st != 0) {
        SetGoal(pos + s_.moveAfter1st);
        return StartGroup(group, kMsgAfterSheets);
    }
    const long n = std::lround(s_.n);
    if (n == 0 || s_.moveAfterNth == 0)
        return false;
    // Moves only when count is a multiple of n or has crossed one since lastCount: with n 5, count
    // 7 after 3 moves, while count 4 after 3 does not.
    if (count % n != 0 && count / n <= lastCount / n)
        return false;
    SetGoal(pos + s_.moveAfterNth);
    return StartGroup(group, kMsgAfterSheets);
}

void TTimePark::FollowLineSpeed(double f, double lineEncoder)
{
    if (!std::isfinite(f))
        return;
    std::lock_guard lock(followMutex_);
    // Acts only when armed and the frequency differs from the one last sent.
    if (!followArmed_ || f == lastFollowed_)
        return;
    if (f == 0) {
        DriveGroup(follow_, true, 0);
        lastFollowed_ = 0;
        followed_ = true;
        return;
    }
    // Below followAfter nothing is sent and lastFollowed_ stays as it was, so the same frequency
    // is tried again on a later call.
    if (lineEncoder < s_.followAfter)
        return;
    lastFollowed_ = f;
    followed_ = true;
    // Scaled by the percent for the direction: 40 Hz with prosForw 50 sends 20 Hz.
    DriveGroup(follow_, false, (f < 0 ? s_.prosBack : s_.prosForw) * f / 100);
}

void TTimePark::FollowClicked(const TConvGroup &group, double lineEncoder)
{
    // The previous value is copied under the lock; FollowLineSpeed takes the same lock, so the
    // call comes after the locked block.
    double previous;
    bool real;
    {
        std::lock_guard lock(followMutex_);
        follow_ = group;
        followArmed_ = true;
        previous = lastFollowed_;
        real = followed_;
        lastFollowed_ = -100000; // differs from every line frequency: the next one is taken
    }
    // Only a frequency the line really had: before the first one there is nothing to take.
    if (real)
        FollowLineSpeed(previous, lineEncoder);
}

void TTimePark::StartTest(const TConvGroup &group)
{
    // The test drives the group at topSpeed and times it from now until TestDone.
    testGroup_ = group;
    testing_ = true;
    testStart_ = clock_.Now();
    DriveGroup(group, true, s_.topSpeed);
}

double TTimePark::TestDone()
{
    // With no test running, the stored time is returned unchanged.
    if (!testing_)
        return s_.testTime;
    DriveGroup(testGroup_, true, 0);
    testing_ = false;
    s_.testTime = clock_.Now() - testStart_;
    return s_.testTime;
}

void TTimePark::TestDistance(double distance)
{
    // M is distance per second per Hz: 12 units in 6 s at 40 Hz gives 0.05. Zero or non-finite
    // inputs leave M as it was.
    if (s_.testTime != 0 && s_.topSpeed != 0 && distance != 0 && std::isfinite(distance))
        est_.SetM(distance / s_.testTime / s_.topSpeed);
}

void TTimePark::CancelTest()
{
    // Stops the group without recording a test time.
    if (!testing_)
        return;
    testing_ = false;
    DriveGroup(testGroup_, true, 0);
}
