/*
 * Drives one blade through its stroke on a QTimer. StartWork and StartReturn work out a step per
 * tick from the stroke length, the interval and the stroke time, set the state and start the
 * timer. Each timeout then goes through Tick to WorkTick or ReturnTick. Every position change
 * passes through SetRelPosY so OnMoved sees it, and each milestone is reported through OnBlade.
 * The timer is halted only in Stop, and Run starts it only while the state is not Stopped.
 */
#include "sim/blade.h"

#include <QTimer>
#include <cmath>

TBlade::TBlade(QObject *parent) : QObject(parent), timer_(new QTimer(this))
{
    connect(timer_, &QTimer::timeout, this, &TBlade::Tick);
}

void TBlade::Report(TBladeMessage m)
{
    if (OnBlade)
        OnBlade(this, m);
}

void TBlade::SetHole(double h)
{
    hole_ = h;
    UpdateStroke();
    PutHome();
}

void TBlade::SetRelPosY(double y)
{
    relPosY_ = y;
    if (OnMoved)
        OnMoved(this);
}

void TBlade::SetInterval(int ms)
{
    // A zero or negative interval becomes 1 ms. Run passes the new period to a running timer.
    interval_ = ms > 0 ? ms : 1;
    Run();
}

void TBlade::SetFast(bool on)
{
    fast_ = on;
    Run();
}

void TBlade::Run()
{
    // In fast mode the timer fires every 1 ms, while the step is still worked out from interval_.
    // Each tick travels the same distance, so the stroke only runs faster.
    timer_->setInterval(fast_ ? 1 : interval_);
    if (state_ != Stopped && !timer_->isActive())
        timer_->start();
}

// Work moves the blade in Direction, so home lies on the opposite side. With Direction > 0 the
// blade is home at or below hole_.
bool TBlade::IsHome() const { return Direction > 0 ? relPosY_ <= hole_ : relPosY_ >= hole_; }

void TBlade::StartWork()
{
    if (Direction == 0)
        return;
    Report(blmsgStartCut);
    UpdateStroke();
    target_ = Org;
    // A TimeWork of 0, or fast mode, takes one second as the stroke time.
    const double t = TimeWork == 0.0 || fast_ ? 1.0 : TimeWork;
    // Example: interval 100, Direction -1, stroke 0.2, t 1 gives step -0.02, so the blade reaches
    // Org in 10 ticks.
    step_ = interval_ * (Direction * stroke_ / t) / 1000.0;
    // A zero stroke (hole_ equal to Org) would give no motion, so the blade steps by Direction
    // itself and still crosses the target.
    if (step_ == 0.0)
        step_ = Direction;
    state_ = Working;
    Run();
}

void TBlade::StartReturn()
{
    UpdateStroke();
    // Nothing is reported when the blade is disabled, has no stroke or is already home.
    if (Direction == 0 || stroke_ == 0.0 || IsHome())
        return;
    Report(blmsgGoHome);
    target_ = hole_;
    const double t = TimeRet == 0.0 ? 1.0 : TimeRet; // the fast flag ticks faster, the stroke stays
    step_ = interval_ * (-Direction * stroke_ / t) / 1000.0;
    if (step_ == 0.0)
        step_ = -Direction;
    state_ = Returning;
    Run();
}

void TBlade::PutHome()
{
    Stop();
    SetRelPosY(hole_);
    Report(blmsgPutHome);
}

void TBlade::Stop()
{
    timer_->stop();
    state_ = Stopped;
}

void TBlade::Tick()
{
    if (state_ == Working)
        WorkTick();
    else if (state_ == Returning)
        ReturnTick();
}

void TBlade::WorkTick()
{
    SetRelPosY(relPosY_ + step_);
    if (Direction > 0) {
        if (relPosY_ > target_) {
            SetRelPosY(Org);
            // The target is pushed out of reach so that blmsgDone comes only once per stroke.
            // Without AutoCut the blade keeps working until it passes Max.
            target_ = 100000.0; // once
            Report(blmsgDone);
            if (AutoCut) {
                StartReturn();
                return;
            }
        }
        if (relPosY_ > Max) {
            Stop();
            Report(blmsgOverDone);
        }
    } else {
        if (relPosY_ < target_) {
            SetRelPosY(Org);
            target_ = -100000.0;
            Report(blmsgDone);
            if (AutoCut) {
                StartReturn();
                return;
            }
        }
        if (relPosY_ < Min) {
            Stop();
            Report(blmsgOverDone);
        }
    }
}

void TBlade::ReturnTick()
{
    SetRelPosY(relPosY_ + step_);
    if (Direction > 0) {
        // On reaching home the blade snaps to hole_. Without AutoCut it stays Returning with the
        // target out of reach, and goes on until Min gives blmsgOverHome. The state check skips
        // that test once Stop has run.
        if (relPosY_ <= target_) {
            SetRelPosY(hole_);
            target_ = -1000000.0;
            if (AutoCut)
                Stop();
            Report(blmsgHome);
        }
        if (state_ == Returning && relPosY_ <= Min) {
            Stop();
            Report(blmsgOverHome);
        }
    } else {
        if (relPosY_ >= target_) {
            SetRelPosY(hole_);
            target_ = 1000000.0;
            if (AutoCut)
                Stop();
            Report(blmsgHome);
        }
        if (state_ == Returning && relPosY_ >= Max) {
            Stop();
            Report(blmsgOverHome);
        }
    }
}
