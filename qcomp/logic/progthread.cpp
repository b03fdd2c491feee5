#include "logic/progthread.h"

#include <chrono>

#include "errors/commerror.h"
#include "logic/allsteps.h"
#include "logic/stepprogram.h"

namespace {

// A wait never sleeps longer than this in one go, so a clock that jumps is noticed.
constexpr double kMaxSliceSeconds = 3600;

} // namespace

TProgThread::TProgThread(TStepProgram *program) : program_(program) {}

TProgThread::~TProgThread() { Terminate(); }

bool TProgThread::Start()
{
    try {
        thread_ = std::thread([this] { Body(); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void TProgThread::Body()
{
    id_.store(std::this_thread::get_id());
    try {
        program_->ThreadLoop(*this);
    } catch (...) {
        ProgramErrorType()->Post(QStringLiteral("Program %1 ended by an error").arg(program_->Id));
    }
    std::lock_guard lock(m_);
    finished_.store(true);
    parked_.store(false);
    stateCv_.notify_all();
}

double TProgThread::Now() const
{
    return program_->Steps ? program_->Steps->Now() : 0.0;
}

void TProgThread::SetRunning(bool running)
{
    std::lock_guard lock(m_);
    if (running_.load() == running)
        return;
    running_.store(running);
    if (!running)
        event_ = true; // a wait in progress ends now
    cv_.notify_all();
}

void TProgThread::Wake()
{
    std::lock_guard lock(m_);
    cv_.notify_all();
}

void TProgThread::SetEvent()
{
    std::lock_guard lock(m_);
    event_ = true;
    cv_.notify_all();
}

void TProgThread::ResetEvent()
{
    std::lock_guard lock(m_);
    event_ = false;
}

void TProgThread::ClockAdvanced()
{
    std::lock_guard lock(m_);
    cv_.notify_all();
}

bool TProgThread::Interrupted() const
{
    return event_ || terminate_.load() || !running_.load() || program_->HasRequests();
}

bool TProgThread::CutShort() const
{
    return terminate_.load() || !running_.load() || program_->HasRequests();
}

bool TProgThread::WaitMs(double ms)
{
    if (!(ms > 0))
        return true;
    std::unique_lock lock(m_);
    event_ = false;
    const double deadline = Now() + ms / 1000.0;
    waiting_.store(true); // after the deadline is fixed: a clock moved from now on counts
    bool timedOut = false;
    for (;;) {
        if (Interrupted())
            break;
        const double now = Now();
        if (now >= deadline) {
            timedOut = true;
            break;
        }
        const double slice = std::min(deadline - now, kMaxSliceSeconds);
        cv_.wait_for(lock, std::chrono::duration<double>(slice));
    }
    event_ = false; // the event resets itself when it ends a wait
    waiting_.store(false);
    return timedOut;
}

void TProgThread::Park()
{
    std::unique_lock lock(m_);
    const auto wake = [this] { return terminate_.load() || running_.load() || program_->HasRequests(); };
    if (wake())
        return;
    parked_.store(true);
    stateCv_.notify_all();
    cv_.wait(lock, wake);
    parked_.store(false);
}

bool TProgThread::WaitParked(int timeoutMs) const
{
    std::unique_lock lock(m_);
    return stateCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return parked_.load() || finished_.load(); });
}

void TProgThread::Terminate(int graceMs)
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(m_);
        terminate_.store(true);
        event_ = true;
        cv_.notify_all();
    }
    if (OnThread())
        return; // a thread cannot wait for itself; whoever owns it joins it later
    {
        std::unique_lock lock(m_);
        if (!stateCv_.wait_for(lock, std::chrono::milliseconds(graceMs), [this] { return finished_.load(); }))
            ProgramErrorType()->Post(QStringLiteral("Program %1 did not end within %2 ms; waiting for it")
                                         .arg(program_->Id).arg(graceMs));
    }
    thread_.join();
}
