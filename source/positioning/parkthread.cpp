/*
 * Runs one positioning of the line to a goal on a worker thread, through the clock, encoder,
 * inverter and host interfaces. Run checks the goal and position, then ParkLoop classifies each
 * round as a forward run, a backward run, a step either way, or done, until the position lies
 * within tolerance or maxRounds runs out. ForwardRun steps the speed down by the stop model,
 * stops, and learns the run-out into the learning tables. Every motion loop polls Aborted and
 * Supervise. Other threads may touch goal_, raiseOpen_ and pendingRaise_ during a run, and
 * ParkLogLine formats the diagnostics left behind.
 */
#include "parkthread.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

#include "toolkit/messages.h"

namespace {

double Finite(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

} // namespace

QString ParkLogLine(const TParkDiagnostics &d)
{
    // Each column holds a value, its decimals and its field width. Non-finite values print as 0,
    // and rightJustified pads to the width without cutting longer text.
    struct TCol { double v; int dec; int width; };
    const TCol cols[] = {
        {d.pri, 0, 2},      {d.firstDelay, 4, 9}, {d.a, 1, 9},        {d.maxV, 1, 8},
        {d.slowT, 3, 7},    {d.dtMin, 5, 9},      {d.dtMax, 5, 9},    {d.slowStart, 1, 8},
        {d.commDx, 2, 6},   {d.firstT, 3, 6},     {d.totalTime, 2, 6}, {d.nOut, 0, 4},
        {d.nLoop, 0, 7},    {d.nSpeed, 0, 3},     {d.vStop, 1, 8},    {d.adv, 2, 7},
        {d.diff, 2, 7},     {d.nrPark, 0, 3},
    };
    QString line;
    for (const TCol &c : cols) {
        QString text = QString::number(Finite(c.v, 0), 'f', c.dec);
        // Strips spaces, commas and no-break spaces so that every field stays one token between
        // the paddings.
        text.remove(QLatin1Char(' ')).remove(QLatin1Char(',')).remove(QChar(0xA0));
        line += text.rightJustified(c.width);
    }
    return line;
}

cParkThread::cParkThread(TParkClock &clock, TParkEncoder &encoder, TParkInverter &inverter, TParkHost &host,
                         TParkLearning &learning, const TParkSettings &settings, double goal,
                         TParkSpeedRecords *records)
    : clock_(clock), encoder_(encoder), inverter_(inverter), host_(host), learn_(learning), s_(settings),
      records_(records ? records : &defaultRecords_), goal_(goal)
{
    // Parameters that must not be zero or negative take the meanings the window documents.
    if (!(s_.m > 0)) s_.m = 1;
    // The !(x > 0) form also catches NaN. dt and dtp are loop and sample periods; a zero period
    // would leave the loops without a sleep.
    if (!(s_.dt > 0)) s_.dt = 0.001;
    if (!(s_.dtp > 0)) s_.dtp = 0.001;
    // af scales the planned speed in ForwardRun's slowdown check; 0 would turn that check off.
    if (s_.af == 0) s_.af = 1;
    s_.toleP = std::max(0.0, Finite(s_.toleP, 0));
    s_.toleM = std::max(0.0, Finite(s_.toleM, 0));
    s_.minRun = std::max(0.0, Finite(s_.minRun, 0));
    s_.maxBack = std::max(0.0, Finite(s_.maxBack, 0));
    // speedN is the moving-average length, clamped to the 1..200 that TMovingAverage holds. aPros
    // is a percentage.
    s_.speedN = std::clamp(s_.speedN, 1.0, 200.0);
    s_.aPros = std::clamp(s_.aPros, 0.0, 100.0);
    s_.noMoveDist = std::max(0.0, s_.noMoveDist);
    s_.alertWrongDir = std::max(0.0, s_.alertWrongDir);
    // stopWaitLimit is at least 0.1 s so that WaitStop can time out, and maxRounds is at least 1
    // so that ParkLoop runs at least one round.
    s_.stopWaitLimit = std::max(0.1, s_.stopWaitLimit);
    s_.stopDeadBand = std::max(0.0, s_.stopDeadBand);
    s_.maxRounds = std::max(1, s_.maxRounds);
}

cParkThread::~cParkThread()
{
    // Join waits for the worker, which runs Run on this object, so the members outlive it.
    Terminate();
    Join();
}

void cParkThread::Start(std::function<void(bool)> done)
{
    // The completion runs on the worker thread after Run returns, with the same result that is
    // stored in result_.
    thread_ = std::thread([this, done = std::move(done)] {
        const bool ok = Run();
        if (done)
            done(ok);
    });
}

void cParkThread::Join()
{
    if (thread_.joinable())
        thread_.join();
}

bool cParkThread::Aborted() { return terminated_.load() || host_.StopRequested(); }

bool cParkThread::Command(double hz)
{
    if (inverter_.SetFrequency(hz)) {
        commanded_ = hz;
        // The stop is recorded as 0 Hz at speed 0: the record's mark of the run's final stop.
        records_->Change(hz, hz == 0 ? 0.0 : encoder_.Speed(), encoder_.Position(), clock_.Now());
        return true;
    }
    // A refused move is followed by a stop command. commanded_ drops to 0 only if that stop was
    // accepted; otherwise it keeps the last accepted frequency. The caller gets
    // PosNoMoveOrWrongDir with wParam 1.
    if (hz != 0) {
        const bool stopped = inverter_.SetFrequency(0);
        commanded_ = stopped ? 0 : commanded_;
        host_.Log(QStringLiteral("Park: the inverter refused %1 Hz%2")
                      .arg(hz, 0, 'f', 2)
                      .arg(stopped ? QString() : QStringLiteral(" and the stop command")));
        host_.Post(Msg::PosNoMoveOrWrongDir, 1, 0);
    } else {
        // A refused stop is only logged; the false result tells the caller.
        host_.Log(QStringLiteral("Park: the inverter refused the stop command"));
    }
    return false;
}

bool cParkThread::Run()
{
    startTime_ = clock_.Now();
    minHz_ = std::max(0.0, Finite(inverter_.MinHz(), 0));
    // A non-positive or NaN inverter maximum falls back to the larger of the two configured
    // speeds.
    maxHz_ = Finite(inverter_.MaxHz(), 0);
    if (!(maxHz_ > 0))
        maxHz_ = std::max(s_.topSpeed, s_.slowSpeed);
    const double goal = goal_.load();
    records_->BeginRun(startTime_, encoder_.Position(), goal);
    bool ok = false;
    const double pos = encoder_.Position();
    // Only the distance ahead is checked against maxTravel; a goal behind is left to ParkLoop's
    // maxBack check.
    if (!std::isfinite(goal) || !std::isfinite(pos)) {
        host_.Log(QStringLiteral("Park: goal %1 or position %2 is not a number").arg(goal).arg(pos));
        host_.Post(Msg::PosNoMoveOrWrongDir, 1, 0);
    } else if (goal - pos > s_.maxTravel) {
        host_.Log(QStringLiteral("Park: goal %1 lies beyond the line (%2 ahead, at most %3)")
                      .arg(goal, 0, 'f', 1).arg(goal - pos, 0, 'f', 1).arg(s_.maxTravel, 0, 'f', 0));
        host_.Post(Msg::PosNoMoveOrWrongDir, 1, 0);
    } else {
        ok = ParkLoop();
    }
    // Every path ends here. The inverter gets 0 Hz directly, so no Change is recorded. finished_
    // is stored after result_, so a reader that sees finished_ also sees the result.
    records_->EndRun(ok);
    host_.Status(QStringLiteral("Waiting command"));
    inverter_.SetFrequency(0);
    commanded_ = 0;
    diag_.totalTime = clock_.Now() - startTime_;
    result_.store(ok);
    finished_.store(true);
    return ok;
}

bool cParkThread::ParkLoop()
{
    for (int round = 0; round < s_.maxRounds; ++round) {
        // The slow speed is at least the inverter minimum, and the top speed is at least the slow
        // speed.
        slowHz_ = std::max(s_.slowSpeed, minHz_);
        topHz_ = std::max(std::min(s_.topSpeed, maxHz_), slowHz_);
        if (!(slowHz_ > 0)) {
            host_.Log(QStringLiteral("Park: slow speed %1 Hz cannot move the line").arg(s_.slowSpeed));
            host_.Post(Msg::PosNoMoveOrWrongDir, 1, 0);
            return false;
        }
        const double goal = goal_.load();
        if (Aborted())
            return false;
        const double pos = Pos();
        // More than maxBack past the goal gives up with PosTooFarBack instead of reversing.
        if (pos - goal > s_.maxBack) {
            host_.Log(QStringLiteral("Park: %1 beyond goal %2, more than max back %3")
                          .arg(pos - goal, 0, 'f', 1).arg(goal, 0, 'f', 1).arg(s_.maxBack, 0, 'f', 1));
            host_.Post(Msg::PosTooFarBack, 0, 0);
            return false;
        }
        TKind kind;
        // Example with goal 1000, toleM and toleP 1, minRun 5: pos 990 is Forward (995 ≤ 999), 996
        // is StepFwd, 999.5 is within tolerance, 1010 is Backward (1005 ≥ 1001), 1003 is StepBack.
        // A finished positioning stores its round index, the number of moves made, in nrPark.
        if (pos + s_.minRun <= goal - s_.toleM)
            kind = TKind::Forward;
        else if (pos - s_.minRun >= goal + s_.toleP)
            kind = TKind::Backward;
        else if (pos < goal - s_.toleM)
            kind = TKind::StepFwd;
        else if (pos > goal + s_.toleP)
            kind = TKind::StepBack;
        else {
            diag_.nrPark = round;
            return true;
        }
        // Consecutive rounds of the same kind count up. Past moveTry of them, each further round
        // aims moveInc farther beyond the goal in the move's direction, which is the sign of the
        // kind's value. Example: moveTry 2 and moveInc 0.5 make the third StepFwd in a row aim at
        // goal + 0.5.
        kindCount_ = kind == lastKind_ ? kindCount_ + 1 : 1;
        lastKind_ = kind;
        const int dir = static_cast<int>(kind) > 0 ? 1 : -1;
        const double extra = std::max(0.0, kindCount_ - s_.moveTry) * s_.moveInc;
        const double attempt = goal + dir * extra;
        bool ok = false;
        // With inverter logic the program makes the move whatever the kind; the next round judges
        // where it left the strip.
        if (s_.inverterLogic) {
            if (!InverterLogicRun(round))
                return false;
            continue;
        }
        switch (kind) {
        case TKind::Forward: ok = ForwardRun(attempt); break;
        case TKind::Backward: ok = BackwardRun(attempt); break;
        case TKind::StepFwd: ok = Step(attempt, 1); break;
        case TKind::StepBack: ok = Step(attempt, -1); break;
        case TKind::None: break;
        }
        // A failed move ends the positioning; a successful one leads to a new round, which
        // measures again.
        if (!ok)
            return false;
    }
    // Using up maxRounds moves without landing within tolerance is a failure.
    host_.Log(QStringLiteral("Park: no stop within tolerance after %1 rounds, at %2 for goal %3")
                  .arg(s_.maxRounds).arg(Pos(), 0, 'f', 2).arg(goal_.load(), 0, 'f', 2));
    return false;
}

void cParkThread::StartSupervision()
{
    sup_.t0 = clock_.Now();
    sup_.p0 = Pos();
    sup_.programChance = false;
    // The no-move time is at least 0.5 s, counted from the last point of real progress.
    sup_.noMoveTime = std::max(s_.dtNoMove, 0.5);
}

bool cParkThread::Supervise(int dir, double pos)
{
    const double now = clock_.Now();
    const double moved = (pos - sup_.p0) * dir;
    // Progress beyond noMoveDist in the move's direction moves the reference point and restarts
    // the no-move clock.
    if (moved > s_.noMoveDist) {
        sup_.t0 = now;
        sup_.p0 = pos;
        return true;
    }
    // Motion against dir beyond alertWrongDir marks the diagnostics with nrPark −9999.
    // StartSupervision never clears wrongDirChance_, so RunWrongDir gets one chance per thread.
    // Without that program, or the second time, the line stops and the caller gets wParam 2.
    if (-moved > s_.alertWrongDir) {
        diag_.adv = sup_.p0;
        diag_.diff = moved;
        diag_.nrPark = -9999;
        if (!wrongDirChance_ && host_.RunProgram(QStringLiteral("RunWrongDir"))) {
            // The program takes over once; the move is judged again from here.
            wrongDirChance_ = true;
            sup_.t0 = now;
            sup_.p0 = pos;
            return true;
        }
        Command(0);
        host_.Log(QStringLiteral("Park: wrong direction, %1 the other way from %2 (%3)")
                      .arg(-moved, 0, 'f', 1).arg(sup_.p0, 0, 'f', 1)
                      .arg(dir > 0 ? QStringLiteral("forward") : QStringLiteral("backward")));
        host_.Post(Msg::PosNoMoveOrWrongDir, 2, 0);
        return false;
    }
    if (now - sup_.t0 < sup_.noMoveTime)
        return true;
    // After noMoveTime without progress, RunNoMove gets one chance per supervision. Priority falls
    // to 0 and the limit becomes dt2NoMove (at least 0.5 s), still counted from the same reference
    // time.
    if (!sup_.programChance && host_.RunProgram(QStringLiteral("RunNoMove"))) {
        sup_.programChance = true;
        host_.SetPriority(0);
        sup_.noMoveTime = std::max(s_.dt2NoMove, 0.5);
        if (now - sup_.t0 < sup_.noMoveTime)
            return true;
    }
    Command(0);
    host_.Log(QStringLiteral("Park: no move, %1 in %2 s at %3 Hz (at least %4 expected)")
                  .arg(moved, 0, 'f', 2).arg(now - sup_.t0, 0, 'f', 2).arg(commanded_, 0, 'f', 2)
                  .arg(s_.noMoveDist, 0, 'f', 1));
    host_.Post(Msg::PosNoMoveOrWrongDir, 1, 0);
    return false;
}

bool cParkThread::WaitStop(double stopTime)
{
    host_.Status(QStringLiteral("Waiting to stop"));
    // A negative stop time becomes a 0.01 s window. A stop time of 0 waits instead for an encoder
    // speed of exactly 0.
    const double st = stopTime < 0 ? 0.01 : stopTime;
    const double step = std::max(s_.dt, 0.001);
    const double t0 = clock_.Now();
    double winStart = t0;
    double winPos = Pos();
    double lastSample = -1e300;
    for (;;) {
        if (Aborted()) {
            host_.Status(QStringLiteral("Exit from waiting stop"));
            return false;
        }
        const double now = clock_.Now();
        const double pos = Pos();
        if (now - lastSample >= step) {
            records_->Sample(now - startTime_, pos, encoder_.Speed(), commanded_);
            lastSample = now;
        }
        if (st == 0 && encoder_.Speed() == 0)
            break;
        // The strip counts as stopped when it moved no more than stopDeadBand during one whole
        // window. Example: st 0.05 and dead band 0.1 end the wait when two positions 0.05 s apart
        // differ by 0.1 or less.
        if (now - winStart >= st) {
            const double moved = pos - winPos;
            if (std::fabs(moved) <= s_.stopDeadBand)
                break;
            winStart = now;
            winPos = pos;
        }
        // The whole wait is capped at stopWaitLimit from its start, whether the strip still moves
        // or not.
        if (now - t0 > s_.stopWaitLimit) {
            host_.Log(QStringLiteral("Park: the strip did not stop in %1 s (%2 in the last %3 s)")
                          .arg(s_.stopWaitLimit, 0, 'f', 1).arg(pos - winPos, 0, 'f', 2).arg(now - winStart, 0, 'f', 3));
            host_.Status(QStringLiteral("Exit from waiting stop"));
            return false;
        }
        clock_.Sleep(step);
    }
    host_.Status(QStringLiteral("Stopped"));
    return true;
}

bool cParkThread::Raise(double hz)
{
    // Called from another thread; the value waits in pendingRaise_ for the loop. Re-reading
    // raiseOpen_ reports false when the run closed raises in between, and the run's closer then
    // clears any leftover value.
    if (!raiseOpen_.load() || !std::isfinite(hz) || hz <= 0)
        return false;
    pendingRaise_.store(hz);
    return raiseOpen_.load();
}

bool cParkThread::ForwardRun(double attemptGoal)
{
    // Raises are taken only while the run holds its first speed; every way out closes them.
    struct TCloseRaise
    {
        cParkThread *t;
        // Runs on every return, so no raise stays open or pending into a later run.
        ~TCloseRaise()
        {
            t->raiseOpen_.store(false);
            t->pendingRaise_.store(0.0);
        }
    } closeRaise{this};
    // Once the run slows, raises close and the carry's speed limit ends.
    auto endLimit = [this] {
        raiseOpen_.store(false);
        host_.StopSpeedLimit();
    };
    host_.Status(QStringLiteral("Running forward"));
    const double offset = attemptGoal - goal_.load(); // the move-try extra follows a moved goal
    auto goalNow = [&] { return goal_.load() + offset; };
    const int p = static_cast<int>(std::lround(s_.pri));
    const double m = s_.m;
    // Hz/s times units per Hz per second gives units/s². Example: decel 50 Hz/s and m 10 give
    // aMinus 500, and aPros 80 makes the planning deceleration ad 400.
    double aPlus = Finite(inverter_.AccelRate(), 0) * m;
    double aMinus = Finite(inverter_.DecelRate(), 0) * m;
    if (!(aPlus > 0)) aPlus = 1;
    if (!(aMinus > 0)) aMinus = 1;
    double ad = s_.aPros / 100 * aMinus;
    if (!(ad > 0)) ad = 1;
    // prosHz is a percent: the share of the commanded speed in the estimate o, kept within 0..1.
    const double hzw = std::clamp(s_.prosHz / 100, 0.0, 1.0);
    TMovingAverage avg(static_cast<int>(std::lround(s_.speedN)));
    avg.Reset(0);
    // maxAdv caps the table index that this run reads and writes.
    learn_.table.SetTopIndex(static_cast<int>(std::lround(std::clamp(s_.maxAdv, 1.0, 199.0))));

    double pos = Pos();
    double goal = goalNow();
    // Already at or past the goal: nothing moves, and ParkLoop's next round judges the position.
    if (pos >= goal)
        return true;

    TStopModel model;
    model.steps.slow = slowHz_;
    model.steps.factor = s_.slowFactor;
    model.steps.vStep1 = s_.vStep1;
    model.steps.vCond1 = s_.vCond1;
    model.steps.vStep2 = s_.vStep2;
    model.steps.vCond2 = s_.vCond2;
    model.steps.vLower = s_.vLower;
    model.m = m;
    model.decel = ad;
    model.sTime = s_.sTime;
    // The command delay is the setting, else the first-command delay measured on the previous run,
    // else 35 ms. It is replaced once this run's first command is timed.
    model.comm = s_.commDt != 0 ? s_.commDt : (lastComm_ > 0 ? lastComm_ : 0.035);
    model.firstExtra = s_.firstExtraDt;
    model.tSpeed = s_.tSpeed;
    model.constAdv = s_.constAdv;
    model.learnedAdvance = learn_.learned.Mean();
    model.table = &learn_.table;
    const double slowV = slowHz_ * m;

    // The highest speed that still speeds up, holds "t/top" and stops before the goal.
    double v = goal - pos < s_.useTop2 ? std::min(s_.topSpeed2, maxHz_) : topHz_;
    // Each pass checks whether holding V for tTop, the ramp up to V (estimated with a braking
    // profile at the acceleration rate) and the whole stepped stop fit before the goal. If not,
    // the speed falls by 5 %: 50, 47.5, 45.1 Hz. The loop ends because slowHz_ is positive.
    while (v >= slowHz_) {
        const double V = v * m;
        const double need = s_.tTop * V + TBrakeProfile(V, slowV, aPlus, s_.sTime).Distance() + model.StopDistance(v, V);
        if (goal - pos > need)
            break;
        v *= 0.95;
    }
    if (v < slowHz_)
        v = slowHz_;
    // The carry may lower the speed, and the run records that limited value as its top.
    v = host_.LimitLineHz(v);
    const double runTop = v;
    records_->TopSpeed(runTop);

    double t = clock_.Now();
    if (!Command(v))
        return false;
    double now = clock_.Now();
    // The time the first command took becomes this run's command delay unless commDt is set.
    const double firstDelay = now - t;
    const double comm = s_.commDt != 0 ? s_.commDt : firstDelay;
    lastComm_ = firstDelay;
    model.comm = comm;
    host_.StartCarry(v);
    // Raises open only now, after the first speed is in force.
    raiseOpen_.store(true);
    StartSupervision();

    double lastCmd = now, lastSample = -1e300, lastPict = -1e300, prevLoop = now;
    double f = 0, dtMin = 1e300, dtMax = 0, nLoop = 0, nOut = 0, nSpeed = 0;
    bool waiting = false;
    // stepProfile is the braking the current step-down planned, from stepTime. firstProfile is the
    // plan from the first step-down to slow speed, from firstTime, which stays −1 until then.
    TBrakeProfile stepProfile(0, 0, 1, 1), firstProfile(0, 0, 1, 1);
    double stepTime = now, firstTime = -1, firstSpeed = 0, slowStart = 0;
    double stopSpeed = 0, stopPos = pos;
    // At changePrio or more from the goal the thread runs at priority 0; nearer, at pri.
    host_.SetPriority(goal - pos >= s_.changePrio ? 0 : p);

    for (;;) {
        if (Aborted()) {
            endLimit();
            Command(0);
            host_.Log(QStringLiteral("Park: forward run stopped at %1").arg(Pos(), 0, 'f', 1));
            return false;
        }
        now = clock_.Now();
        const double loopDt = now - prevLoop;
        prevLoop = now;
        // Loop statistics; nOut counts passes longer than 1 ms.
        if (nLoop > 0) {
            dtMin = std::min(dtMin, loopDt);
            dtMax = std::max(dtMax, loopDt);
            if (loopDt > 0.001)
                ++nOut;
        }
        ++nLoop;
        pos = Pos();
        goal = goalNow();
        // The carry's limit ended: the held-back speed, when the run can still stop from it.
        if (const double r = pendingRaise_.exchange(0.0); r > commanded_ && raiseOpen_.load() && !waiting && firstTime < 0) {
            double hz = std::min(r, topHz_);
            if (goal - pos < s_.useTop2)
                hz = std::min(hz, s_.topSpeed2);
            if (hz > commanded_ && pos + model.StopDistance(hz, hz * m) + s_.slowRun + s_.advance < goal) {
                if (!Command(hz))
                    return false;
                lastCmd = clock_.Now();
                continue;
            }
        }
        // The measured speed f is averaged over speedN samples, one taken every dt.
        if (now - lastSample >= s_.dt) {
            f = avg.Push(encoder_.Speed());
            lastSample = now;
        }
        // o blends the commanded and measured speed in units/s; prosHz 100 uses the command alone.
        const double o = hzw * m * commanded_ + (1 - hzw) * f;
        // Entering the useTop2 zone above topSpeed2 drops the speed to topSpeed2 at once.
        if (commanded_ > s_.topSpeed2 && goal - pos < s_.useTop2) {
            if (!Command(s_.topSpeed2))
                return false;
            lastCmd = now;
            continue;
        }
        if (now - lastPict >= s_.dtp) {
            records_->Sample(now - startTime_, pos, f, commanded_);
            lastPict = now;
        }
        if (!Supervise(1, pos))
            return false;
        // A step-down ends when the measured speed reaches compFactor times the new command.
        if (waiting && f <= s_.compFactor * commanded_ * m)
            waiting = false;

        double w;
        // w predicts the distance still run after a stop command. While stepping, it is the rest
        // of the planned step (at least one delay at slow speed); otherwise it is a full brake
        // from f plus one delay. A positive table entry below the top index, and then the learned
        // mean below constAdv, replace it.
        if (waiting)
            w = std::max(stepProfile.Distance() - stepProfile.DistanceAfter(now - stepTime), slowV * comm);
        else
            w = TBrakeProfile(f, 0, ad, s_.sTime).Distance() + f * comm;
        if (f < learn_.table.TopIndex()) {
            const double tv = learn_.table.Read(f);
            if (tv > 0)
                w = tv;
        }
        if (f < s_.constAdv && learn_.learned.Count() > 0)
            w = learn_.learned.Mean();

        // The run stops at the slow end (vLower or below) when the predicted run-out reaches the
        // goal less the advance. It also stops at any speed once pos is within the advance of the
        // goal.
        if ((f <= s_.vLower * m && pos + w + s_.advance >= goal) || pos + s_.advance >= goal) {
            stopSpeed = f;
            stopPos = pos;
            break;
        }

        // The strip slowed more than planned: hold about the speed it has instead of creeping.
        if (waiting && now - lastCmd >= s_.aAdjust && f > s_.vLower * m) {
            // E is the speed expected after one command delay at full deceleration. The strip is
            // re-commanded to about E when it runs slower than the first plan (scaled by af) or
            // the planned step would end early. This happens only if braking from E to slow still
            // fits with two delays and noDAdj of margin, and it also ends the carry limit.
            const double E = o - aMinus * comm;
            const bool slower = firstTime >= 0 && firstProfile.SpeedAt(now - firstTime) * s_.af > o;
            const double remaining = stepProfile.Distance() - stepProfile.DistanceAfter(now - stepTime);
            const bool early = pos + remaining + slowV * comm + s_.slowRun + s_.advance < goal;
            if (E > 0 && (slower || early)
                && goal > pos + s_.slowRun + TBrakeProfile(E, slowV, ad, s_.sTime).Distance() + (2 * comm + s_.noDAdj) * E) {
                endLimit();
                double hz = std::clamp(E / m, slowHz_, topHz_);
                if (goal - pos < s_.useTop2)
                    hz = std::min(hz, s_.topSpeed2);
                if (!Command(hz))
                    return false;
                avg.Reset(encoder_.Speed());
                f = avg.Mean();
                ++nSpeed;
                lastCmd = clock_.Now();
                waiting = false;
                continue;
            }
        }

        // A new step-down waits noDAdj after the last command, and only while above slow speed.
        if (!waiting && now - lastCmd >= s_.noDAdj && commanded_ > slowHz_) {
            double next = model.steps.NextLower(commanded_);
            const double theory = model.StopDistance(commanded_, o) + s_.slowRun + s_.advance;
            // The record's step-down from the frequency in force, not from the run's top speed.
            const double need = records_->Blend(commanded_, theory, s_.prosFromTheory, next);
            // The run steps down once the blended stop distance reaches the goal. If even a direct
            // drop to slow speed no longer fits, it drops straight to slow and the record is
            // marked not OK.
            if (pos + need >= goal) {
                endLimit();
                const double direct = TBrakeProfile(o, slowV, ad, s_.sTime).Distance() + f * comm + s_.slowRun
                                      + s_.advance + slowV * comm;
                if (pos + direct >= goal) {
                    next = slowHz_;
                    records_->NotOK();
                }
                // Keeps the step between slow speed and the current command, whatever Blend
                // returned.
                next = std::clamp(next, slowHz_, commanded_);
                stepProfile = TBrakeProfile(o, next * m, ad, s_.sTime);
                records_->BrakeProfile(now - startTime_, stepProfile);
                if (!Command(next))
                    return false;
                stepTime = now;
                lastCmd = clock_.Now();
                // Filled on the first step-down only; slowStart is pos − goal, negative before the
                // goal.
                if (firstTime < 0) {
                    firstTime = now;
                    firstSpeed = o;
                    slowStart = pos - goal;
                    firstProfile = TBrakeProfile(o, slowV, ad, s_.sTime);
                }
                // The average restarts from the present speed so that older, faster samples do not
                // delay the stop decision.
                avg.Reset(encoder_.Speed());
                f = avg.Mean();
                waiting = true;
            }
        }
        host_.SetPriority(goal - pos >= s_.changePrio ? 0 : p);
        clock_.Sleep(s_.dt);
    }

    // Final stop.
    endLimit();
    // The recorded final profile brakes from f to 0.
    const double stopAt = clock_.Now();
    records_->BrakeProfile(stopAt - startTime_, TBrakeProfile(f, 0, ad, s_.sTime));
    if (!Command(0))
        return false;
    // The thread's first stop uses stopTime; every later one, including backward runs and steps,
    // uses stopTime2.
    const double stopTime = firstStop_ ? s_.stopTime : s_.stopTime2;
    firstStop_ = false;
    if (!WaitStop(stopTime))
        return false;
    pos = Pos();
    // adv is the run-out after the stop command; a negative or NaN one is not learned.
    const double adv = pos - stopPos;
    if (std::isfinite(adv) && adv >= 0) {
        // Each stop replaces the entry of its speed. The table takes only positive entries as
        // learned: a strip that stops at once is kept as a very small advance, not as
        // "unknown" (which reads as the mean of its neighbours).
        learn_.table.Write(stopSpeed, std::max(adv, 0.001));
        if (stopSpeed < s_.constAdv)
            learn_.learned.Push(adv);
    }
    // Only the thread's first forward run fills the diagnostics. a is the mean deceleration from
    // the first step-down to the stop command: 300 units/s over 1.5 s gives 200. slowT is 1 s when
    // there was no step-down.
    if (!diag_.filled) {
        diag_.filled = true;
        diag_.firstDelay = firstDelay;
        diag_.slowT = firstTime >= 0 ? stopAt - firstTime : 0;
        if (!(diag_.slowT > 0))
            diag_.slowT = 1;
        diag_.a = firstSpeed / diag_.slowT;
        diag_.maxV = firstSpeed;
        diag_.dtMin = dtMin > 1e299 ? 0 : dtMin;
        diag_.dtMax = dtMax;
        diag_.commDx = f * comm;
        diag_.slowStart = slowStart;
        diag_.nSpeed = nSpeed;
        diag_.nLoop = nLoop;
        diag_.nOut = nOut;
        diag_.aa = aPlus;
        diag_.ad = ad;
        // mValue is the speed estimate at the first step-down per Hz of the run's top speed.
        diag_.mValue = runTop > 0 ? firstSpeed / runTop : 0;
        diag_.vStop = stopSpeed;
        diag_.diff = pos - goal;
        diag_.firstT = firstTime >= 0 ? firstTime - startTime_ : 0;
        diag_.adv = adv;
        diag_.xStop = stopPos - goal;
        diag_.pri = p;
    }
    return true;
}

bool cParkThread::InverterLogicRun(int round)
{
    host_.Status(QStringLiteral("Running inverter"));
    // The first round runs RunInverterLogic; later rounds run RunInverterLogic2.
    const QString program = round == 0 ? QStringLiteral("RunInverterLogic") : QStringLiteral("RunInverterLogic2");
    const double startPos = Pos();
    // The flag is set before the program starts, and the program clears it when its run is over,
    // which ends the wait below.
    host_.SetRunningFlag(true);
    if (!host_.RunProgram(program)) {
        host_.SetRunningFlag(false);
        host_.Log(QStringLiteral("Park: inverter logic without the program %1").arg(program));
        return false;
    }
    // inverterLogicWait is in milliseconds.
    const double wait = std::max(s_.inverterLogicWait, 1.0) / 1000; // never a spinning loop
    while (host_.RunningFlag()) {
        if (Aborted()) {
            host_.SetRunningFlag(false);
            host_.StopSpeedLimit();
            // On abort the inverter is stopped directly, without Command's refusal handling or
            // record.
            inverter_.SetFrequency(0);
            return false;
        }
        records_->Sample(clock_.Now() - startTime_, Pos(), encoder_.Speed(), commanded_);
        clock_.Sleep(wait);
    }
    if (!diag_.filled) {
        diag_.filled = true;
        diag_.diff = Pos() - goal_.load();
        diag_.adv = Pos() - startPos;
        diag_.nrPark = round;
    }
    return true;
}

bool cParkThread::BackwardRun(double goal)
{
    host_.Status(QStringLiteral("Running backwards"));
    double pos = Pos();
    // Returns without moving when the strip is already less than minRun above the goal.
    if (goal + s_.minRun > pos)
        return true;
    ++diag_.corrections;
    // Farther than slowingDistance the run starts at backSpeed and drops to slow speed on crossing
    // it; nearer, it runs at moveSpeed. Both are at least the inverter minimum.
    bool far = pos > goal + s_.slowingDistance;
    double hz = std::max(far ? s_.backSpeed : s_.moveSpeed, minHz_);
    if (!(hz > 0)) {
        host_.Log(QStringLiteral("Park: back speed %1 Hz cannot move the line").arg(hz));
        host_.Post(Msg::PosNoMoveOrWrongDir, 1, 0);
        return false;
    }
    if (!Command(-hz))
        return false;
    StartSupervision();
    for (;;) {
        if (Aborted()) {
            Command(0);
            return false;
        }
        pos = Pos();
        // Stops once less than minRun above the goal; ParkLoop's next round judges the rest.
        if (pos < goal + s_.minRun)
            break;
        if (far && pos <= goal + s_.slowingDistance) {
            far = false;
            if (!Command(-std::max(slowHz_, minHz_)))
                return false;
        }
        if (!Supervise(-1, pos))
            return false;
        clock_.Sleep(s_.dt);
    }
    if (!Command(0))
        return false;
    // Later forward stops then use stopTime2.
    firstStop_ = false;
    return WaitStop(s_.stopTime2);
}

bool cParkThread::Step(double goal, int dir)
{
    host_.Status(dir > 0 ? QStringLiteral("Stepping forwards") : QStringLiteral("Stepping backwards"));
    double pos = Pos();
    // The target is the near tolerance edge: goal − toleM forward, goal + toleP backward.
    if (dir > 0 ? pos >= goal - s_.toleM : pos <= goal + s_.toleP)
        return true;
    ++diag_.corrections;
    // A step runs at moveSpeed (at least the inverter minimum), with no slowing before the stop.
    const double hz = std::max(s_.moveSpeed, minHz_);
    if (!(hz > 0)) {
        host_.Log(QStringLiteral("Park: move speed %1 Hz cannot move the line").arg(s_.moveSpeed));
        host_.Post(Msg::PosNoMoveOrWrongDir, 1, 0);
        return false;
    }
    if (!Command(dir * hz))
        return false;
    StartSupervision();
    for (;;) {
        if (Aborted()) {
            Command(0);
            return false;
        }
        pos = Pos();
        if (dir > 0 ? pos >= goal - s_.toleM : pos <= goal + s_.toleP)
            break;
        if (!Supervise(dir, pos))
            return false;
        clock_.Sleep(s_.dt);
    }
    if (!Command(0))
        return false;
    firstStop_ = false;
    return WaitStop(s_.stopTime2);
}
