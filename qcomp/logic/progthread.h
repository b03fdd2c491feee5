// TProgThread: the thread that runs one program. It parks on a condition variable while the
// program is paused (the flag is re-checked under the lock, so no wake-up is lost), and every
// wait it makes has a deadline on the list's clock and ends at once on a pause, a stop, an
// outside jump or the end of the thread. It is never killed: it is told to end and joined.
//
// The program's event also has a form the I/O driver waits on (IoEvent, a TIoEvent): every
// pause, stop, outside jump, restart request, SetEvent and the end set it, so a step blocked
// in the driver (an input wait) is released by whatever would end a wait of its own.
#pragma once

#include <QString>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/types.h>
#include <thread>

#include "io/ioevent.h"

class TStepProgram;

class TProgThread
{
public:
    explicit TProgThread(TStepProgram *program);
    ~TProgThread(); // ends the thread (Terminate)
    TProgThread(const TProgThread &) = delete;
    TProgThread &operator=(const TProgThread &) = delete;

    // Starts the thread; it parks until the program runs or is told where to go.
    bool Start();

    // Any thread. Running: the program executes steps. Clearing it sets the event, so that
    // a wait in progress ends at once and the thread parks after its step.
    void SetRunning(bool running);
    bool Running() const { return running_.load(); }
    // Any thread: the program has a request (a jump or restart) for its thread.
    void Wake();
    // The program's event: set from any thread; a wait of the program ends on it.
    void SetEvent();
    void ResetEvent();
    // The event for the driver's waits (set whenever a wait of the program must end).
    TIoEventHandle IoEventHandle() const { return ioEvent_.Handle(); }
    bool EventSet() const { return ioEvent_.IsSet(); }
    // The end, a pause or a request: a wait in a step must end (any thread).
    bool CutShort() const;

    // The program's own thread: waits `ms` milliseconds of the list's clock. True when the
    // whole time passed, false when the event, a pause, a request or the end cut it short.
    bool WaitMs(double ms);
    // The program's own thread: waits until `done` holds (checked on every wake-up: the
    // event, ClockAdvanced, or a poll every `pollMs`), or as WaitMs is cut short, or
    // `maxMs` passes (negative: no limit). The result of the last check of `done`.
    template <class Pred>
    bool WaitUntil(Pred done, double pollMs, double maxMs = -1);
    // The program's own thread: sleeps until the program runs, has a request, or the end.
    void Park();
    // The program's own thread: how often it has slept in a wait (its own, or one a step
    // notes with NoteBlocked, such as a wait in the I/O driver).
    quint64 Blocked() const { return blocked_; }
    void NoteBlocked() { ++blocked_; }
    // The program's own thread: a step blocks outside the thread's own waits (in the I/O
    // driver); the program shows as waiting meanwhile.
    void SetWaitingOutside(bool on) { waiting_.store(on); }
    // The clock moved (virtual time): waits look at it again.
    void ClockAdvanced();

    // Tells the thread to end and joins it: `graceMs` is how long it may take before the
    // delay is logged (it is then still waited for: a thread is never killed).
    void Terminate(int graceMs = 1000);
    bool Terminating() const { return terminate_.load(); }
    // Set when the thread must end: pass it as the cancel flag of RunOnGuiThread.
    const std::atomic_bool *CancelFlag() const { return &terminate_; }

    bool Finished() const { return finished_.load(); }
    bool Parked() const { return parked_.load(); }
    bool Waiting() const { return waiting_.load(); }
    bool OnThread() const { return std::this_thread::get_id() == id_.load(); }
    // Until the thread is parked (or has ended); false after `timeoutMs` of real time.
    bool WaitParked(int timeoutMs) const;

    // Scheduling of this thread: 0 idle, 1 lowest, 2 lower, 3 normal, 4 higher, 5 highest,
    // 6 time-critical (clamped). Levels above normal, and a way back up from a lower one,
    // may need rights the program lacks: false with the reason, and the thread keeps the
    // scheduling it had. Any thread, once the thread runs.
    bool SetPriorityLevel(int level, QString *why = nullptr);
    // The level last set (3 until then).
    int PriorityLevel() const { return priority_.load(); }
    // The kernel's id of the thread (0 before it runs).
    pid_t Tid() const { return tid_.load(); }

    // The list's clock, seconds.
    double Now() const;

private:
    void Body();
    bool Interrupted() const; // under m_

    TStepProgram *program_;
    mutable std::mutex m_;
    std::condition_variable cv_;              // wakes the thread
    mutable std::condition_variable stateCv_; // parked / finished, for those who wait on it
    bool event_ = false;                      // under m_
    std::atomic_bool running_{false};
    std::atomic_bool terminate_{false};
    std::atomic_bool finished_{false};
    std::atomic_bool parked_{false};
    std::atomic_bool waiting_{false};
    std::atomic<std::thread::id> id_{};
    std::atomic<pid_t> tid_{0};
    quint64 blocked_ = 0; // own thread
    std::atomic<int> priority_{3};
    TIoEvent ioEvent_; // set and reset with event_, under m_
    std::thread thread_;
};

template <class Pred>
bool TProgThread::WaitUntil(Pred done, double pollMs, double maxMs)
{
    const double start = Now();
    for (;;) {
        if (done())
            return true;
        double slice = pollMs > 0 ? pollMs : 1.0;
        if (maxMs >= 0) {
            const double left = maxMs - (Now() - start) * 1000.0;
            if (left <= 0)
                return done();
            slice = std::min(slice, left);
        }
        if (!WaitMs(slice) && CutShort())
            return done();
    }
}
