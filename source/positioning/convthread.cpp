#include "convthread.h"

TConvThread::TConvThread(TApply apply, bool ownThread) : apply_(std::move(apply)), own_(ownThread)
{
    if (own_)
        thread_ = std::thread([this] { Body(); });
}

TConvThread::~TConvThread()
{
    {
        std::lock_guard lock(mutex_);
        terminated_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TConvThread::Queue(int conveyor, double hz, bool resetFirst)
{
    if (conveyor < 1 || conveyor > 4)
        return;
    std::lock_guard lock(mutex_);
    slots_[size_t(conveyor - 1)] = {hz, resetFirst, true};
}

void TConvThread::Signal()
{
    if (!own_) {
        Drain();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    wake_.notify_one();
}

bool TConvThread::Pending() const
{
    std::lock_guard lock(mutex_);
    for (const TSlot &s : slots_)
        if (s.pending)
            return true;
    return false;
}

int TConvThread::Drain()
{
    std::lock_guard drain(drainMutex_);
    int sent = 0;
    for (bool any = true; any;) {
        any = false;
        for (int n = 1; n <= 4; ++n) {
            TSlot s;
            {
                std::lock_guard lock(mutex_);
                if (terminated_)
                    return sent;
                s = slots_[size_t(n - 1)];
                slots_[size_t(n - 1)].pending = false;
            }
            if (!s.pending)
                continue;
            any = true;
            ++sent;
            if (apply_)
                apply_(n, s.hz, s.reset);
        }
    }
    return sent;
}

void TConvThread::Body()
{
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return signalled_ || terminated_; });
            if (terminated_)
                return;
            signalled_ = false;
        }
        Drain();
    }
}
