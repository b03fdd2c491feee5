/*
 * Runs one program on a std::thread. Body records the thread's ids, runs the program's ThreadLoop
 * and marks the thread finished. Shared flags change under m_; cv_ wakes the program thread, and
 * stateCv_ wakes callers waiting for it to park or finish. event_ and ioEvent_ are set and reset
 * together, so a wait of its own and a wait in the driver end for the same causes. WaitMs and Park
 * run on the program's thread; Terminate runs from outside and always ends with a join.
 */
#include "logic/progthread.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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
        // If the thread cannot start, std::thread throws system_error; thread_ then stays
        // unjoinable, so Terminate returns at once.
        thread_ = std::thread([this] { Body(); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void TProgThread::Body()
{
    id_.store(std::this_thread::get_id());
    // The kernel id comes from gettid because sched_setscheduler and setpriority act on that id,
    // not on std::thread::id.
    tid_.store(pid_t(syscall(SYS_gettid)));
    try {
        program_->ThreadLoop(*this);
    } catch (...) {
        ProgramErrorType()->Post(QStringLiteral("Program %1 ended by an error").arg(program_->Id));
    }
    // Set under the lock, so a waiter checking its predicate in WaitParked or Terminate cannot
    // miss the notify; a thread that has ended no longer counts as parked.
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
    // Resuming only notifies, so Park sees running; only a pause also sets the event.
    if (running_.load() == running)
        return;
    running_.store(running);
    if (!running) {
        event_ = true; // a wait in progress ends now
        ioEvent_.Set();
    }
    cv_.notify_all();
}

void TProgThread::Wake()
{
    std::lock_guard lock(m_);
    ioEvent_.Set(); // a wait in the driver ends; the thread's own waits see the request
    cv_.notify_all();
}

void TProgThread::SetEvent()
{
    std::lock_guard lock(m_);
    event_ = true;
    ioEvent_.Set();
    cv_.notify_all();
}

void TProgThread::ResetEvent()
{
    std::lock_guard lock(m_);
    event_ = false;
    ioEvent_.Reset();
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
    // Unlike Interrupted, it leaves out the event, so WaitUntil keeps polling when the event ends
    // a single wait.
    return terminate_.load() || !running_.load() || program_->HasRequests();
}

bool TProgThread::WaitMs(double ms)
{
    // Zero, negative and NaN times return true at once and leave the event as it is.
    if (!(ms > 0))
        return true;
    std::unique_lock lock(m_);
    // Cleared at the start, so only a SetEvent during this wait ends it.
    event_ = false;
    ioEvent_.Reset();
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
        // A deadline 5000 s away waits 3600 s, then checks again; after any wake, Now is read
        // again, so ClockAdvanced or a spurious wake-up just repeats the test.
        const double slice = std::min(deadline - now, kMaxSliceSeconds);
        cv_.wait_for(lock, std::chrono::duration<double>(slice));
        ++blocked_;
    }
    event_ = false; // the event resets itself when it ends a wait
    ioEvent_.Reset();
    waiting_.store(false);
    return timedOut;
}

void TProgThread::Park()
{
    std::unique_lock lock(m_);
    const auto wake = [this] { return terminate_.load() || running_.load() || program_->HasRequests(); };
    if (wake())
        return;
    // Set and announced before sleeping, so WaitParked returns only once the thread has really
    // stopped.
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
        // Setting both events ends a WaitMs or a driver wait at once, so the loop can reach its
        // end.
        event_ = true;
        ioEvent_.Set();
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

namespace {

// Nice values of the levels; level 0 is the idle policy.
constexpr int kLevelNice[7] = {19, 10, 5, 0, -5, -10, -20};

} // namespace

bool TProgThread::SetPriorityLevel(int level, QString *why)
{
    // For example, 9 becomes 6 (nice -20) and -1 becomes 0 (idle).
    level = std::clamp(level, 0, 6);
    const pid_t tid = tid_.load();
    if (tid == 0) {
        if (why)
            *why = QStringLiteral("the thread does not run");
        return false;
    }
    const auto failed = [why](const char *what) {
        if (why)
            *why = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    // Nice values do not apply under SCHED_IDLE, so any level above 0 first switches the thread
    // back to SCHED_OTHER.
    const int policy = level == 0 ? SCHED_IDLE : SCHED_OTHER;
    const int current = sched_getscheduler(tid);
    if (current < 0)
        return failed("sched_getscheduler");
    if (current != policy) {
        sched_param param{};
        param.sched_priority = 0;
        if (sched_setscheduler(tid, policy, &param) != 0)
            return failed(level == 0 ? "idle scheduling" : "back from idle scheduling");
    }
    if (level != 0 && setpriority(PRIO_PROCESS, id_t(tid), kLevelNice[level]) != 0) {
        // errno is saved because the restoring call may change it; failed then reports the
        // setpriority error.
        const int error = errno;
        if (current != policy) { // leave it as it was
            sched_param param{};
            sched_setscheduler(tid, current, &param);
        }
        errno = error;
        return failed("nice value");
    }
    // Stored only on success, so PriorityLevel keeps the last level that took effect.
    priority_.store(level);
    return true;
}
