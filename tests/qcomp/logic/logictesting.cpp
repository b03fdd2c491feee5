/*
 * Provides the test-only step commands and the fixture used by the logic tests. The three commands
 * are registered once in the process-wide step registry. "Mark" appends entries to a mutex-guarded
 * trace and wakes any waiter. The two conditions read ten shared atomic flags and count how often
 * they are tested. The fixture writes program text into its temporary folder, builds a fresh list
 * on the virtual clock `now`, and collects the list's messages.
 */
#include "logictesting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "logic/availablesteps.h"
#include "logic/stepprogram.h"

namespace {

struct TTraceData
{
    std::mutex m;
    std::condition_variable cv;
    QStringList entries;
    std::set<std::thread::id> threads;
};

// A function-local static, so the mutex and condition variable are built on first use rather than
// depending on static initialisation order.
TTraceData &Data()
{
    static TTraceData data;
    return data;
}

std::array<std::atomic<bool>, 10> gFlags{};
std::array<std::atomic<int>, 10> gTests{};

// Maps any text to a valid index: toInt gives 0 for non-numbers, then the result is clamped, so "
// 12 " gives 9 and "-3" gives 0.
int FlagIndex(const QString &text) { return std::clamp(text.trimmed().toInt(), 0, 9); }

class TStepMark : public TStepBasic
{
public:
    std::unique_ptr<TStepBasic> Create() const override { return std::make_unique<TStepMark>(); }
    QString CommandName() const override { return QStringLiteral("Mark"); }
    QString GetParamText() const override { return text_; }
    void SetParamText(const QString &text) override { text_ = text; }
    int Execute(TStepContext &c) override
    {
        TTraceData &d = Data();
        std::lock_guard lock(d.m);
        // An entry reads like "N:false"; a step run without a program gives ":false".
        d.entries << (c.Program ? c.Program->Id : QString()) + QLatin1Char(':') + text_;
        d.threads.insert(std::this_thread::get_id());
        d.cv.notify_all();
        // Always moves on to the next line.
        return Line + 1;
    }

private:
    QString text_;
};

class TStepCondFlag : public TStepCond
{
public:
    std::unique_ptr<TStepBasic> Create() const override { return std::make_unique<TStepCondFlag>(); }
    QString CommandName() const override { return QStringLiteral("CondFlag"); }
    QString GetParamText() const override { return text_; }
    void SetParamText(const QString &text) override { text_ = text; }
    bool Test(TStepContext &) override
    {
        // The test is counted before the flag is read, so FlagTests shows how often the condition
        // was polled.
        ++gTests[size_t(FlagIndex(text_))];
        return gFlags[size_t(FlagIndex(text_))].load();
    }

protected:
    QString text_;
};

class TStepCondEvent : public TStepCondFlag
{
public:
    std::unique_ptr<TStepBasic> Create() const override { return std::make_unique<TStepCondEvent>(); }
    QString CommandName() const override { return QStringLiteral("CondEvent"); }
    bool CanSimulate() const override { return true; }
    bool SimulatedResult(TStepContext &c) override
    {
        // Blocks in the program's WaitUntil until the flag is set; the result is whatever
        // WaitUntil returns.
        return c.Program->WaitUntil([this] { return gFlags[size_t(FlagIndex(text_))].load(); });
    }
};

} // namespace

void RegisterTestSteps()
{
    TAvailableSteps &r = TAvailableSteps::Instance();
    // The registry outlives each fixture, so finding "Mark" already there stops every later
    // fixture from registering duplicates.
    if (r.IndexOfName(QStringLiteral("Mark")) >= 0)
        return;
    r.Register(std::make_unique<TStepMark>());
    r.Register(std::make_unique<TStepCondFlag>());
    r.Register(std::make_unique<TStepCondEvent>());
}

void ClearTrace()
{
    std::lock_guard lock(Data().m);
    Data().entries.clear();
    Data().threads.clear();
    // Flags and counters are cleared along with the trace so each fixture starts from zero.
    for (auto &f : gFlags)
        f = false;
    for (auto &t : gTests)
        t = 0;
}

QStringList Trace()
{
    std::lock_guard lock(Data().m);
    return Data().entries;
}

std::set<std::thread::id> TraceThreads()
{
    std::lock_guard lock(Data().m);
    return Data().threads;
}

bool WaitForTrace(int count, int ms)
{
    std::unique_lock lock(Data().m);
    // The predicate is checked under the lock, and each Mark's notify_all rechecks it; this
    // returns false if `count` entries have not appeared within `ms`.
    return Data().cv.wait_for(lock, std::chrono::milliseconds(ms), [count] { return Data().entries.size() >= count; });
}

// n must be 0 to 9; unlike FlagIndex, nothing clamps it here.
std::atomic<bool> &Flag(int n) { return gFlags[size_t(n)]; }

std::atomic<int> &FlagTests(int n) { return gTests[size_t(n)]; }

TLogicFixture::TLogicFixture()
{
    RegisterTestSteps();
    ClearTrace();
}

TLogicFixture::~TLogicFixture()
{
    // Members are destroyed in reverse order, so without this the folder and `messages` would go
    // before the list whose handler appends to `messages`.
    steps.reset(); // every thread ends here
}

void TLogicFixture::WriteFile(const QString &name, const QByteArray &bytes) const
{
    QFile f(Path(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

QByteArray TLogicFixture::ReadFile(const QString &name) const
{
    QFile f(Path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TAllSteps &TLogicFixture::Load(const QStringList &lines, bool restart)
{
    // The old list is destroyed before test.prg is rewritten and a new list is built.
    steps.reset();
    WriteFile(QStringLiteral("test.prg"), (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    steps = std::make_unique<TAllSteps>();
    // Load's list reads the virtual time from `now`, which only Advance moves.
    steps->SetClock([this] { return now.load(); });
    steps->SetMessageHandler([this](const QString &text) { messages << text; });
    steps->LoadFromFile(Path(QStringLiteral("test.prg")));
    if (restart)
        steps->RestartAll();
    return *steps;
}

void TLogicFixture::Advance(double seconds)
{
    // For example, with `now` at 1000.0, Advance(0.1) sets it to 1000.1 and then tells the list
    // the clock moved.
    now = now + seconds;
    if (steps)
        steps->ClockAdvanced();
}

TStepProgram *TLogicFixture::Program(const QString &name) const { return steps ? steps->ProgramNamed(name) : nullptr; }

TAllSteps &TLogicFixture::Read(const QByteArray &text)
{
    WriteFile(QStringLiteral("p.prg"), text);
    // Sets no clock and no restart, so this list runs nothing.
    steps = std::make_unique<TAllSteps>();
    steps->SetMessageHandler([this](const QString &m) { messages << m; });
    EXPECT_TRUE(steps->LoadFromFile(Path(QStringLiteral("p.prg"))));
    return *steps;
}

QByteArray TLogicFixture::Written()
{
    steps->SetChanged();
    EXPECT_TRUE(steps->SaveToFile(Path(QStringLiteral("out.prg"))));
    return ReadFile(QStringLiteral("out.prg"));
}
