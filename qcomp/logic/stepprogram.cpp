/*
 * Runs a program's steps on its own TProgThread and lets any other thread steer it. Other threads
 * never move the current line themselves: Restart from outside or during a step stores a restart
 * line, while JumpFromOutside and SetPendingJump store a pending jump, and the program thread
 * takes these in ApplyPendingJump and GotoLine around each step. ThreadLoop calls StepOnce, which
 * executes the current step and goes to the line that step returns, entering it. A return to -1
 * pops the return stack, or restarts the program when that stack is empty. The return and number
 * stacks share one mutex.
 */
#include "logic/stepprogram.h"

#include <QLatin1String>
#include <cmath>
#include <thread>

#include "dialogs/numtext.h"
#include "errors/commerror.h"
#include "logic/allsteps.h"
#include "logic/progthread.h"

namespace {

// Program threads are created one at a time, process-wide.
std::mutex &CreationLock()
{
    // A function-local static, so one mutex serves every program and exists from its first use.
    static std::mutex lock;
    return lock;
}

} // namespace

TStepProgram::TStepProgram() = default;

TStepProgram::~TStepProgram()
{
    // ended_ is set first, so Restart and Continue refuse from then on; only after that is the
    // thread object released, while the program's other members still exist.
    TerminateThread();
    ownedThread_.reset();
}

std::unique_ptr<TStepBasic> TStepProgram::Create() const { return std::make_unique<TStepProgram>(); }

QString TStepProgram::CommandName() const { return QStringLiteral("Program"); }

QString TStepProgram::Explanation() const { return QStringLiteral("Program to run"); }

int TStepProgram::BackColor() const { return 0x00FFFF; } // yellow, as 0x00BBGGRR

QString TStepProgram::GetParamText() const
{
    QString text = Id;
    if (!StartAt.isEmpty())
        text += QStringLiteral(" start ") + StartAt;
    return text + QStringLiteral(", ") + FloatToIni(Interval(), 0);
}

void TStepProgram::SetParamText(const QString &param)
{
    // An empty parameter gives a nameless program held at its header: "start Pause,100" yields
    // name "", StartAt "Pause" and interval text "100".
    const QString text = param.isEmpty() ? QStringLiteral("start Pause,100") : param;
    QString name;
    QString startAt;
    QString interval;
    // Example: "Main start Loop, 50" gives name "Main ", rest " Loop, 50", StartAt "Loop" and
    // interval " 50"; name and StartAt are trimmed below.
    const int start = text.indexOf(QLatin1String("start")); // case-sensitive, as written
    if (start >= 0) {
        name = text.left(start);
        const QString rest = text.mid(start + 5);
        const int comma = rest.indexOf(QLatin1Char(','));
        startAt = comma >= 0 ? rest.left(comma) : rest;
        interval = comma >= 0 ? rest.mid(comma + 1) : QString();
    } else {
        // Without "start": "Main, 50" gives name "Main" and interval " 50"; with no comma the
        // whole text is the name and the interval text is empty.
        const int comma = text.indexOf(QLatin1Char(','));
        name = comma >= 0 ? text.left(comma) : text;
        interval = comma >= 0 ? text.mid(comma + 1) : QString();
    }
    Id = name.trimmed();
    StartAt = startAt.trimmed();
    // IniToFloat is given 0.0 as its default for the interval text.
    SetInterval(IniToFloat(interval, 0.0));
}

// --- Run control

int TStepProgram::StartLine(bool *held) const
{
    *held = false;
    // A StartAt that names a label on the list starts there, even a label called "Pause", and that
    // start is never held.
    if (!StartAt.isEmpty()) {
        const int at = Steps->IndexOfId(StartAt);
        if (at >= 0)
            return at;
    }
    *held = StartAt.compare(QLatin1String("Pause"), Qt::CaseInsensitive) == 0;
    return Line;
}

bool TStepProgram::Restart()
{
    // The stacks are cleared even when the restart is then refused.
    ClearStacks();
    if (!IsPlaced() || Steps->AllPaused() || ended_.load())
        return false;
    TProgThread *t = Thread();
    // A running thread is paused first, so it stops after the step it is executing before the
    // start line is handed over.
    if (t && t->Running())
        Pause();
    // -100 drops any pending jump, so an older outside jump cannot override the start line.
    pendingJump_.store(-100);
    bool held = false;
    const int start = StartLine(&held);
    startPaused_.store(held);
    if (!t) {
        // Double-checked creation: Thread() is read again under the process-wide lock because
        // another thread may have made the thread meanwhile.
        std::lock_guard lock(CreationLock());
        t = Thread();
        if (!t) {
            auto made = std::make_unique<TProgThread>(this);
            // On a failed Start, made is destroyed here, and no thread is recorded.
            if (!made->Start())
                return false;
            t = made.get();
            ownedThread_ = std::move(made);
            // thread_ is published only after ownedThread_ owns the object.
            thread_.store(t);
        }
    }
    // On its own thread between steps, for example after a "Repeat" with an empty return stack,
    // the line is moved at once. The stale restart line is cleared, and lastLine_ -2 makes the
    // next step fresh. This path does not count a new start.
    if (t->OnThread() && !inExecute_) {
        // From the thread itself between steps ("Repeat" with nothing to return to).
        restartLine_.store(-1);
        lastLine_ = -2;
        GotoLine(start);
    } else {
        // Called from elsewhere or during a step's Execute, it counts as a new start.
        starts_.fetch_add(1, std::memory_order_relaxed);
        // The thread lands on the start line instead of where its current step leads.
        restartLine_.store(start);
        // Wake lets a parked or waiting thread see the restart line.
        t->Wake();
    }
    // Stop keeps a program paused across restarts until Continue clears stopped_.
    t->SetRunning(!(held || stopped_.load()));
    return true;
}

bool TStepProgram::StartAndRun()
{
    if (!Restart())
        return false;
    // ContinueAndRun sets the thread running even when the program is held at its header; the
    // yield gives the program's thread a chance to run first.
    ContinueAndRun();
    std::this_thread::yield();
    return true;
}

void TStepProgram::Pause()
{
    if (TProgThread *t = Thread())
        t->SetRunning(false);
}

void TStepProgram::Stop()
{
    stopped_.store(true);
    Pause();
}

bool TStepProgram::Continue()
{
    // Continue ends any single-step mode, so the program runs freely.
    singleStep_.store(false);
    TProgThread *t = Thread();
    if (!t || ended_.load())
        return false;
    if (t->Running())
        return true;
    // fresh_ makes the next step count as moved, so it runs without first waiting one poll
    // interval.
    fresh_.store(true);
    const int restart = restartLine_.load();
    // Where the thread will be next: a pending restart line, otherwise the current line.
    const int at = restart >= 0 ? restart : curNr_.load();
    // A program held at its header stays held; only ContinueAndRun starts it.
    if (!(at == Line && startPaused_.load()))
        t->SetRunning(true);
    stopped_.store(false);
    return true;
}

bool TStepProgram::ContinueAndRun()
{
    if (!Continue())
        return false;
    // Continue returned true, so a thread exists.
    Thread()->SetRunning(true);
    return true;
}

void TStepProgram::SingleStep()
{
    TProgThread *t = Thread();
    if (!t)
        return;
    Pause();
    // ThreadLoop reads singleStep_ before the step and pauses again after it.
    if (!t->Running()) {
        singleStep_.store(true);
        t->SetRunning(true);
    }
}

bool TStepProgram::JumpFromOutside(int line)
{
    TProgThread *t = Thread();
    if (!t)
        return false;
    // The thread is stopped before the jump is stored, so the line it goes on at is the jump and
    // not the step's own next line.
    t->SetRunning(false);
    // A header on no list ignores the jump but still returns true.
    if (IsPlaced()) {
        SetPendingJump(line);
        Continue();
    }
    return true;
}

bool TStepProgram::SetPendingJump(int line)
{
    // The jump is stored first, then the thread is woken, so a parked thread sees it.
    pendingJump_.store(line);
    if (TProgThread *t = Thread())
        t->Wake();
    return true;
}

void TStepProgram::TerminateThread()
{
    ended_.store(true);
    if (TProgThread *t = Thread())
        t->Terminate();
}

// --- State

bool TStepProgram::HasThread() const { return Thread() != nullptr; }

bool TStepProgram::GetPaused() const
{
    TProgThread *t = Thread();
    // A program in single-step mode counts as paused even while its one step runs.
    return !t || !t->Running() || t->Parked() || singleStep_.load();
}

bool TStepProgram::IsRunning() const
{
    TProgThread *t = Thread();
    return t && t->Running() && !t->Finished();
}

bool TStepProgram::IsWaiting() const
{
    TProgThread *t = Thread();
    return t && t->Waiting();
}

bool TStepProgram::IsHeld() const
{
    // Held: a thread exists, it is not running, the program was started with "Pause", and it is
    // still on its header line.
    return HasThread() && !IsRunning() && startPaused_.load() && curNr_.load() == Line;
}

QString TStepProgram::StateText() const
{
    TProgThread *t = Thread();
    // Ended takes precedence over everything; a program that is Stopped or Held is reported as
    // such only when its thread is not running.
    if (ended_.load() || (t && t->Finished()))
        return QStringLiteral("Ended");
    if (!t)
        return QStringLiteral("No thread");
    if (t->Running())
        return t->Waiting() ? QStringLiteral("Waiting") : QStringLiteral("Running");
    if (stopped_.load())
        return QStringLiteral("Stopped");
    if (IsHeld())
        return QStringLiteral("Held");
    return QStringLiteral("Paused");
}

bool TStepProgram::WaitParked(int timeoutMs) const
{
    TProgThread *t = Thread();
    return !t || t->WaitParked(timeoutMs);
}

// --- Stacks

void TStepProgram::PushReturn(int line)
{
    std::lock_guard lock(stackMutex_);
    returnStack_.Push(line);
}

int TStepProgram::ReturnDepth() const
{
    std::lock_guard lock(stackMutex_);
    return returnStack_.Count();
}

void TStepProgram::PushNumber(double value)
{
    std::lock_guard lock(stackMutex_);
    numberStack_.Push(value);
}

double TStepProgram::PopNumber()
{
    std::lock_guard lock(stackMutex_);
    return numberStack_.Pop();
}

bool TStepProgram::TryPopNumber(double *value)
{
    std::lock_guard lock(stackMutex_);
    // Unlike PopNumber, a popped 0 and an empty stack are told apart.
    if (numberStack_.IsEmpty())
        return false;
    *value = numberStack_.Pop();
    return true;
}

double TStepProgram::PeekNumber() const
{
    std::lock_guard lock(stackMutex_);
    return numberStack_.Peek(0);
}

double TStepProgram::RotateNumbers(double n)
{
    // NaN and infinities become 0; other values are rounded and clamped to ±1e9 so the int
    // conversion cannot overflow, e.g. 2.6 gives 3.
    const double r = std::isfinite(n) ? std::clamp(std::round(n), -1e9, 1e9) : 0.0;
    std::lock_guard lock(stackMutex_);
    return numberStack_.Rotate(int(r));
}

int TStepProgram::NumberCount() const
{
    std::lock_guard lock(stackMutex_);
    return numberStack_.Count();
}

QString TStepProgram::NumberText(const QString &separator) const
{
    std::lock_guard lock(stackMutex_);
    return numberStack_.AsText(separator);
}

void TStepProgram::ClearStacks()
{
    std::lock_guard lock(stackMutex_);
    returnStack_.Clear();
    numberStack_.Clear();
}

// --- Event and waits

void TStepProgram::SetEvent()
{
    if (TProgThread *t = Thread())
        t->SetEvent();
}

void TStepProgram::ResetEvent()
{
    if (TProgThread *t = Thread())
        t->ResetEvent();
}

bool TStepProgram::WaitMs(double ms)
{
    TProgThread *t = Thread();
    // Off the program's thread it returns false without waiting.
    return t && t->OnThread() ? t->WaitMs(ms) : false;
}

bool TStepProgram::WaitUntil(const std::function<bool()> &done, double maxMs)
{
    TProgThread *t = Thread();
    if (!t || !t->OnThread())
        return done();
    // The poll period is the interval rounded, but never under 1 ms: an interval of 0.3 gives 1.
    return t->WaitUntil(done, std::max(1.0, std::round(Interval())), maxMs);
}

TIoEventHandle TStepProgram::EventHandle() const
{
    TProgThread *t = Thread();
    return t ? t->IoEventHandle() : 0;
}

bool TStepProgram::EventSet() const
{
    TProgThread *t = Thread();
    return t && t->EventSet();
}

bool TStepProgram::CutShort() const
{
    TProgThread *t = Thread();
    return t && t->CutShort();
}

void TStepProgram::SetWaitingOutside(bool on)
{
    if (TProgThread *t = Thread(); t && t->OnThread())
        t->SetWaitingOutside(on);
}

void TStepProgram::NoteBlocked()
{
    TProgThread *t = Thread();
    if (t && t->OnThread())
        t->NoteBlocked();
}

const std::atomic_bool *TStepProgram::CancelFlag() const
{
    // A never-set flag, so callers always receive a non-null pointer.
    static const std::atomic_bool never{false};
    TProgThread *t = Thread();
    return t ? t->CancelFlag() : &never;
}

void TStepProgram::ClockAdvanced()
{
    if (TProgThread *t = Thread())
        t->ClockAdvanced();
}

bool TStepProgram::SetPriorityLevel(int level)
{
    TProgThread *t = Thread();
    if (!t)
        return false;
    QString why;
    if (t->SetPriorityLevel(level, &why))
        return true;
    // exchange makes only the first refusal for each program produce a message.
    if (!priorityRefused_.exchange(true)) {
        // The level is clamped to 0..6 only for the message; the thread receives the level as
        // given.
        const QString text = QStringLiteral("Program %1: thread priority %2 not set (%3); it keeps priority %4")
                                 .arg(Id).arg(std::clamp(level, 0, 6)).arg(why).arg(t->PriorityLevel());
        if (Steps)
            Steps->Message(text);
        else
            ProgramErrorType()->Post(text);
    }
    return false;
}

int TStepProgram::PriorityLevel() const
{
    TProgThread *t = Thread();
    // Without a thread, 3, the normal level, is reported.
    return t ? t->PriorityLevel() : 3;
}

TStepProgram::TRunStats TStepProgram::RunStats() const
{
    TRunStats s;
    // Relaxed loads: the three figures may come from slightly different moments.
    s.steps = statSteps_.load(std::memory_order_relaxed);
    s.burstPauses = statPauses_.load(std::memory_order_relaxed);
    s.burstPauseSeconds = statPauseSeconds_.load(std::memory_order_relaxed);
    return s;
}

// --- The program's own thread

bool TStepProgram::HasRequests() const { return restartLine_.load() >= 0 || pendingJump_.load() != -100; }

void TStepProgram::ThreadLoop(TProgThread &t)
{
    // Steps are tallied locally, and count() adds them to statSteps_ at the end of each run of
    // steps.
    int burst = 0; // steps since the thread last slept
    // A change of this counter after a step means the step slept, which ends the burst.
    quint64 blocked = t.Blocked();
    const auto count = [this, &burst] {
        if (burst > 0)
            statSteps_.fetch_add(quint64(burst), std::memory_order_relaxed);
        burst = 0;
    };
    while (!t.Terminating()) {
        // Requests handed over while the thread was parked or waiting are taken before the next
        // step.
        ApplyPendingJump();
        if (t.Terminating())
            break;
        bool single = false;
        if (t.Running()) {
            // Read before the step, so a step begun as a single step ends paused.
            single = singleStep_.load();
            StepOnce();
            ++burst;
            if (t.Terminating())
                break;
            if (t.Blocked() != blocked) { // the step slept: its run of steps ends there
                blocked = t.Blocked();
                count();
            }
        }
        if (!t.Running() || single) {
            if (single) {
                singleStep_.store(false);
                t.SetRunning(false); // one step done: paused again
            }
            // A jump handed over during the step is applied before parking, so GetCurNr shows the
            // line the program will resume at.
            ApplyPendingJump();
            count();
            t.Park();
            continue;
        }
        // Steps that move on run back to back; a step that stays on its line (a condition
        // not yet true, a jump to itself) is polled every Interval.
        const bool moved = curNr_.load() != lastLine_;
        if (moved && burst < kBurstLimit)
            continue;
        count();
        const double ms = std::max(1.0, std::round(Interval()));
        // A step that stays on its line is polled every interval; that wait is not counted as a
        // burst pause.
        if (!moved) {
            t.WaitMs(ms);
            continue;
        }
        // After kBurstLimit moving steps without sleeping: with an interval of 100, the thread
        // sleeps about 100 ms, and the time is measured on the thread's clock.
        const double from = t.Now();
        t.WaitMs(ms);
        statPauseSeconds_.store(statPauseSeconds_.load(std::memory_order_relaxed) + (t.Now() - from),
                                std::memory_order_relaxed);
        statPauses_.fetch_add(1, std::memory_order_relaxed);
    }
    // Steps of the last run are added when the thread ends.
    count();
}

bool TStepProgram::ApplyPendingJump()
{
    const int restart = restartLine_.load();
    // GotoLine itself exchanges restartLine_ and goes there, whatever line it is given.
    if (restart >= 0)
        GotoLine(restart); // takes the restart line itself
    const int jump = pendingJump_.exchange(-100);
    // True when nothing moved: there is no jump, or the jump targets the current line, whose step
    // is then not entered again.
    if (jump == -100 || jump == curNr_.load())
        return true;
    GotoLine(jump);
    return false;
}

void TStepProgram::StepOnce()
{
    // After a Continue or a restart, lastLine_ -1 makes the coming step count as moved, so no poll
    // wait follows it.
    const bool fresh = fresh_.exchange(false) || lastLine_ == -2;
    lastLine_ = fresh ? -1 : curNr_.load();
    ExecuteCurrent();
}

bool TStepProgram::ExecuteCurrent()
{
    const int current = curNr_.load();
    TStepBasic *step = Steps ? Steps->StepAt(current) : nullptr;
    // With no list, or no step on the current line, nothing is executed.
    if (!step)
        return false;
    // inExecute_ makes a Restart issued from within the step hand its line over instead of moving
    // the line mid-step.
    inExecute_ = true;
    const int next = step->Execute(context_);
    inExecute_ = false;
    // A step that returns its own line is not entered again, and ThreadLoop then polls it.
    if (next == current)
        return true;
    GotoLine(next);
    // A jump or restart handed over during the step overrides the line just gone to.
    ApplyPendingJump();
    return true;
}

bool TStepProgram::GotoLine(int line)
{
    // A pending restart wins over the requested line, and lastLine_ -2 makes the next step fresh.
    const int restart = restartLine_.exchange(-1);
    if (restart >= 0) {
        line = restart;
        lastLine_ = -2;
    }
    if (line == -1) {
        bool empty;
        {
            std::lock_guard lock(stackMutex_);
            empty = returnStack_.IsEmpty();
            if (!empty)
                line = returnStack_.Pop();
        }
        if (empty) {
            // Here inExecute_ is false and the code is on the program's own thread, so Restart
            // moves straight to the start line without counting a new start.
            Restart();
            return true;
        }
    }
    // An out-of-range line, such as a popped line past the end, leaves the current line unchanged.
    if (!Steps || line < 0 || line >= Steps->Count())
        return false;
    curNr_.store(line);
    EnterLine(line);
    return true;
}

void TStepProgram::EnterLine(int line)
{
    TStepBasic *step = Steps->StepAt(line);
    if (!step)
        return;
    // The context is filled before each Enter, so the step can reach its header line and this
    // program.
    context_.HeaderLine = Line;
    context_.Program = this;
    step->Enter(context_);
}
