#include "timer.h"

TTimer::TTimer(QObject *owner) : TNonVisual(owner)
{
    connect(&timer_, &QTimer::timeout, this, [this] { emit OnTimer(this); });
    Update();
}

void TTimer::SetInterval(int ms)
{
    interval_ = ms;
    Update();
}

void TTimer::SetEnabled(bool v)
{
    enabled_ = v;
    Update();
}

void TTimer::Loaded()
{
    TNonVisual::Loaded();
    Update();
}

void TTimer::Update()
{
    // Not started while a layout is still being read: handlers are bound at its end.
    if (enabled_ && interval_ > 0 && !IsLoading())
        timer_.start(interval_);
    else
        timer_.stop();
}
