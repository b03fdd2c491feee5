// TStepProgram: a "Program" line, the header of a program. Its id is the program's name. It
// owns the thread that runs the program (TProgThread), its execution context and its stacks.
//
// Parameter text: the name; " start " and StartAt when there is one; ", " and the poll
// interval in ms. StartAt is empty or "Repeat"/"Run"/"Start" (run from the header), "Pause"
// (held at the header until started), or a label to start at.
//
// Threads: the run operations (Restart, Pause, Stop, Continue, SingleStep, JumpFromOutside,
// the stacks, the event) may be called from any thread: the GUI thread, another program's
// steps, the shell. Where the program is (its current line, its context) changes only on its
// own thread; others hand a restart line or a jump over, and the thread takes it at its next
// step. A pause takes effect after the step being executed.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "io/iodriver.h"
#include "logic/astack.h"
#include "logic/stepcomment.h"

class TProgThread;

class TStepProgram : public TStepLabel
{
public:
    TStepProgram();
    ~TStepProgram() override; // the thread ends first
    std::unique_ptr<TStepBasic> Create() const override;

    QString CommandName() const override;
    QString Explanation() const override;
    QString StepsBefore() const override { return QStringLiteral("--"); }
    QString StepsAfter() const override { return QStringLiteral("Repeat"); }
    QString GetParamText() const override;
    void SetParamText(const QString &text) override;
    void Enter(TStepContext &) override {}
    int Level() const override { return 1; }
    int BackColor() const override;

    QString StartAt;
    double Interval() const { return interval_.load(); }
    void SetInterval(double ms) { interval_.store(ms); }

    // Run control, any thread.
    // To the start line (StartAt); running unless held ("Pause") or stopped. False while the
    // list is held paused, when the header is on no list, or after the thread has ended.
    bool Restart();
    bool StartAndRun();
    void Pause();
    // Paused, and kept paused by restarts until Continue.
    void Stop();
    bool Continue();
    // Continue that also starts a program held at its header.
    bool ContinueAndRun();
    // Runs exactly one step, then the program is paused again.
    void SingleStep();
    // The program goes on at `line`, applied by its own thread.
    bool JumpFromOutside(int line);
    bool SetPendingJump(int line);
    // Ends the thread and waits for it; final: the header runs no more.
    void TerminateThread();

    // State, any thread.
    bool HasThread() const;
    bool GetPaused() const;
    bool IsRunning() const;
    bool IsStopped() const { return stopped_.load(); }
    bool IsWaiting() const;
    bool IsHeld() const;
    int GetCurNr() const { return curNr_.load(); }
    // How often the program was started or restarted; a "Repeat" that loops it back to its
    // start is no new start. Steps use it to say a fault once per start.
    quint32 Starts() const { return starts_.load(std::memory_order_relaxed); }
    // "No thread", "Running", "Waiting", "Paused", "Held", "Stopped", "Ended".
    QString StateText() const;
    // Until the thread is parked (paused and still); true at once without a thread.
    bool WaitParked(int timeoutMs) const;

    // Stacks, any thread.
    void PushReturn(int line);
    int ReturnDepth() const;
    void PushNumber(double value);
    double PopNumber(); // 0 when empty
    // The top number taken off into *value; false (nothing taken) when the stack is empty.
    bool TryPopNumber(double *value);
    double PeekNumber() const;
    double RotateNumbers(double n);
    int NumberCount() const;
    QString NumberText(const QString &separator = QStringLiteral(" ")) const;
    void ClearStacks();

    // The program's event and waits. WaitMs and WaitUntil run on the program's own thread
    // (from a step); elsewhere they return false at once.
    void SetEvent();
    void ResetEvent();
    bool WaitMs(double ms);
    bool WaitUntil(const std::function<bool()> &done, double maxMs = -1);
    // A step on the program's own thread slept elsewhere (in the I/O driver): the program gave
    // the processor up, so its run of steps toward kBurstLimit starts afresh.
    void NoteBlocked();
    // The program's own thread: it blocks in a step (the I/O driver) and shows as waiting.
    void SetWaitingOutside(bool on);
    // The event as the I/O driver's waits take it (0 without a thread): a step blocked in the
    // driver is released by everything that ends the program's own waits. A step resets the
    // event first, then checks CutShort before it blocks, so a request made meanwhile counts.
    TIoEventHandle EventHandle() const;
    bool EventSet() const;
    // A pause, stop, outside jump, restart or the end is under way (false without a thread).
    bool CutShort() const;
    // Set when the thread must end: the cancel flag for RunOnGuiThread from a step.
    const std::atomic_bool *CancelFlag() const;
    // The clock moved (virtual time in tests): waits look at it again.
    void ClockAdvanced();

    // The program's own thread.
    TStepContext &Context() { return context_; }

    // The scheduling of the program's thread, 0 idle .. 3 normal .. 6 time-critical
    // (TProgThread::SetPriorityLevel). A level the program has no rights for leaves the
    // thread as it was and is logged once per program. False without a thread or refused.
    bool SetPriorityLevel(int level);
    int PriorityLevel() const;

    // What the thread has done, for figures (any thread): steps executed, and the pauses of
    // kBurstLimit with their total length in seconds of the list's clock. Steps are added at
    // the end of each run of steps, so a figure lags by less than kBurstLimit steps.
    struct TRunStats
    {
        quint64 steps = 0;
        quint64 burstPauses = 0;
        double burstPauseSeconds = 0;
    };
    TRunStats RunStats() const;

    // A thread that runs this many steps without sleeping in any wait sleeps one interval, so
    // that a program looping without a wait cannot take a processor for itself. A program that
    // sleeps in its steps (a "Wait", an input wait) never makes this pause.
    static constexpr int kBurstLimit = 1000;

private:
    friend class TProgThread;
    // The thread body and its parts; the program's own thread.
    void ThreadLoop(TProgThread &thread);
    bool ApplyPendingJump();
    void StepOnce();
    bool ExecuteCurrent();
    bool GotoLine(int line);
    void EnterLine(int line);
    bool HasRequests() const;
    int StartLine(bool *held) const;
    TProgThread *Thread() const { return thread_.load(); }

    std::atomic<double> interval_{100.0};
    std::atomic<int> curNr_{0};
    std::atomic<int> pendingJump_{-100}; // -100: none
    std::atomic<int> restartLine_{-1};   // taken instead of the next line change; -1: none
    std::atomic_bool fresh_{false};      // the next step starts afresh (no poll wait)
    std::atomic_bool stopped_{false};
    std::atomic<quint32> starts_{0};
    std::atomic_bool startPaused_{false};
    std::atomic_bool singleStep_{false};
    int lastLine_ = -2;      // own thread
    bool inExecute_ = false; // own thread: a step's Execute is under way
    TStepContext context_;

    mutable std::mutex stackMutex_;
    TIntStack returnStack_;
    TDoubleStack numberStack_;

    std::atomic<quint64> statSteps_{0};
    std::atomic<quint64> statPauses_{0};
    std::atomic<double> statPauseSeconds_{0};
    std::atomic_bool priorityRefused_{false};

    std::atomic<TProgThread *> thread_{nullptr};
    std::unique_ptr<TProgThread> ownedThread_;
    std::atomic_bool ended_{false};
};
