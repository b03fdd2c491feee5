// The I/O, counter and priority steps on the simulated I/O driver, in real program threads:
// bit texts and the I/O window's names, input waits inside the driver and what ends them,
// outputs, the virtual counters, the thread's scheduling, bad input, and the edit dialogs.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <mutex>
#include <limits>
#include <sched.h>
#include <sys/resource.h>

#include "dialogs/numtext.h"
#include "io/counters.h"
#include "io/iobitdef.h"
#include "io/iodriver.h"
#include "io/simio.h"
#include "logic/allsteps.h"
#include "logic/availablesteps.h"
#include "logic/iobitnames.h"
#include "logic/stepcounter.h"
#include "logic/stepdialogs.h"
#include "logic/stepio.h"
#include "logic/stepprogram.h"
#include "logictesting.h"
#include "toolkit/prompt.h"

namespace {

// The I/O window's definition lines as the steps see them.
const QStringList kLines = {"0 Emergency stop OK=O", "1 Safety gate closed=O", "2 Pump", "3 i cut is up=W",
                            "4 i cut is down", "5 Press up=W", "6 Cutter valve", "7 Alarm horn"};

// Found as the I/O window finds a bit: by the name part, else by a leading number.
int FakeIndexOfBit(const QString &text)
{
    const QString name = BitNamePart(text);
    for (int i = 0; i < kLines.size(); ++i)
        if (!name.isEmpty() && BitNamePart(kLines[i]) == name)
            return i;
    int nr = -1;
    return LeadingBitNumber(text, &nr) && nr >= 0 && nr < kLines.size() ? nr : -1;
}

// The simulated driver with its input waits, bit reads and simulation switches counted; a
// wait can be made to fail with a code a number of times before it goes to the driver.
struct TSpy
{
    static inline TIoDriver real;
    static inline std::atomic<int> getBits{0};
    static inline std::atomic<int> waits{0};
    static inline std::atomic<int> failCode{iwTimeout};
    static inline std::atomic<int> failTimes{0};
    static inline std::atomic<int> simulatedOn{0};
    static inline std::atomic<int> simulatedOff{0};

    static TIoResult GetBit(int32_t bit)
    {
        ++getBits;
        return real.GetBit(bit);
    }
    static int32_t Fail()
    {
        for (int left = failTimes.load(); left > 0; left = failTimes.load())
            if (failTimes.compare_exchange_weak(left, left - 1))
                return failCode.load();
        return -1;
    }
    static int32_t WaitOn(int32_t bit, int32_t ms, TIoEventHandle event)
    {
        ++waits;
        const int32_t failed = Fail();
        return failed >= 0 ? failed : real.WaitBitConditionOn(bit, ms, event);
    }
    static int32_t WaitOff(int32_t bit, int32_t ms, TIoEventHandle event)
    {
        ++waits;
        const int32_t failed = Fail();
        return failed >= 0 ? failed : real.WaitBitConditionOff(bit, ms, event);
    }
    static void SetSimulated(int32_t, TIoBool on) { ++(on ? simulatedOn : simulatedOff); }

    static void Install()
    {
        real = SimulatedIoDriver();
        getBits = 0;
        waits = 0;
        failTimes = 0;
        simulatedOn = 0;
        simulatedOff = 0;
        TIoDriver spy = real;
        spy.GetBit = GetBit;
        spy.WaitBitConditionOn = WaitOn;
        spy.WaitBitConditionOff = WaitOff;
        spy.SetBitSimulated = SetSimulated;
        InstallIoDriver(spy, TIoBackEnd::Simulated);
    }
};

// A test step that pushes its number ("nan" pushes a NaN).
class TStepPush : public TStepBasic
{
public:
    std::unique_ptr<TStepBasic> Create() const override { return std::make_unique<TStepPush>(); }
    QString CommandName() const override { return QStringLiteral("Push"); }
    QString GetParamText() const override { return text_; }
    void SetParamText(const QString &text) override { text_ = text; }
    int Execute(TStepContext &c) override
    {
        c.Program->PushNumber(text_ == QLatin1String("nan") ? std::numeric_limits<double>::quiet_NaN() : text_.toDouble());
        return Line + 1;
    }

private:
    QString text_;
};

// A test step that notes the scheduling of its thread as "nice:<n>" or "idle".
class TStepNice : public TStepBasic
{
public:
    std::unique_ptr<TStepBasic> Create() const override { return std::make_unique<TStepNice>(); }
    QString CommandName() const override { return QStringLiteral("Nice"); }
    int Execute(TStepContext &) override
    {
        const int nice = getpriority(PRIO_PROCESS, 0); // this thread
        const QString seen = sched_getscheduler(0) == SCHED_IDLE ? QStringLiteral("idle") : QStringLiteral("nice:%1").arg(nice);
        std::lock_guard lock(mutex);
        noted << seen;
        return Line + 1;
    }
    static QStringList Noted()
    {
        std::lock_guard lock(mutex);
        return noted;
    }
    static void Clear()
    {
        std::lock_guard lock(mutex);
        noted.clear();
    }

private:
    static inline std::mutex mutex;
    static inline QStringList noted;
};

void RegisterIoTestSteps()
{
    TAvailableSteps &r = TAvailableSteps::Instance();
    if (r.IndexOfName(QStringLiteral("Push")) < 0) {
        r.Register(std::make_unique<TStepPush>());
        r.Register(std::make_unique<TStepNice>());
    }
}

class IoSteps : public ::testing::Test, public TLogicFixture
{
protected:
    void SetUp() override
    {
        RegisterIoTestSteps();
        TSpy::Install();
        ResetSimulatedIo();
        ResetCounterMap();
        ResetChannelBindings();
        for (int ch = 0; ch < 10; ++ch)
            SetChannelPosition(ch, 0.0);
        TStepNice::Clear();
    }
    void TearDown() override
    {
        steps.reset(); // every program thread ends before the driver goes back
        RemoveIoBitNames(this);
        InstallIoDriver(SimulatedIoDriver(), TIoBackEnd::Simulated);
    }
    void InstallNames() { InstallIoBitNames(this, TIoBitNames{[] { return kLines; }, FakeIndexOfBit}); }

    static QByteArray FileLine(const QString &command, const QString &params)
    {
        return (QStringLiteral("  %1:").arg(command).leftJustified(20) + params + QLatin1Char('\n')).toUtf8();
    }
    int MessagesWith(const QString &part) const { return int(messages.filter(part).size()); }
    bool Parked(const QString &program) { return Program(program)->WaitParked(5000); }
    static bool Bit(int nr) { return IoDriver().GetBit(nr) != 0; }
};

// After a condition: "<program>:after", then "true" or "false" by Cond.
QStringList ThenCond()
{
    return {"  Mark:             after",
            "  IfTrueGoto:       Yes",
            "  Mark:             false",
            "  Pause:",
            "Label:              Yes",
            "  Mark:             true",
            "  Pause:"};
}

TEST_F(IoSteps, TheTwelveCommandsAreTheirOwnClassesAtTheirIndexes)
{
    const TAvailableSteps &r = TAvailableSteps::Instance();
    struct Case
    {
        int index;
        const char *name;
        bool condition;
        int decimals; // -1: not a number step of its own
    };
    const Case cases[] = {
        {15, "CondAInpOn", true, -1}, {16, "CondAInpOff", true, -1}, {17, "DoAOutOn", false, -1},
        {18, "DoAOutOff", false, -1}, {19, "IOSimuOn", false, -1},   {20, "IOSimuOff", false, -1},
        {21, "CondMeas>", true, 1},   {22, "CondMeas<", true, 1},    {23, "CondMove", true, 1},
        {24, "SetCounter", false, 1}, {25, "GetCounter", false, 1},  {26, "SetPriority", false, 0},
    };
    for (const Case &c : cases) {
        const TStepBasic *p = r.At(c.index);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->CommandName(), QString::fromLatin1(c.name));
        EXPECT_EQ(p->IsCondition(), c.condition) << c.name;
        EXPECT_EQ(dynamic_cast<const TStepIOCond *>(p) != nullptr, c.index <= 20) << c.name;
        if (c.decimals >= 0) {
            EXPECT_EQ(dynamic_cast<const TStepDouble *>(p)->Decimals(), c.decimals) << c.name;
        }
    }
    EXPECT_NE(dynamic_cast<const TStepCounterCond *>(r.At(23)), nullptr);
    EXPECT_NE(dynamic_cast<const TStepSetCnt *>(r.At(25)), nullptr); // GetCounter derives from it
    EXPECT_EQ(r.At(26)->Explanation(), QStringLiteral("Thread priority, 0=idle, 3 = normal, 6=TimeCritical"));
}

TEST_F(IoSteps, BitTextsBecomeTheWindowsDefinitionLineAndATextNamingNoBitStaysAsWritten)
{
    struct Case
    {
        bool names; // the I/O window's names installed
        const char *text;
        int bit;
        const char *written;
    };
    const Case cases[] = {
        {true, "i cut is up", 3, "3 i cut is up=W"},
        {true, "3", 3, "3 i cut is up=W"},
        {true, "3 i cut is up", 3, "3 i cut is up=W"},
        {true, "3 i cut is up=W", 3, "3 i cut is up=W"},
        {true, "Pump", 2, "2 Pump"},
        {true, "No such bit", -1, "No such bit"},  // never bit 0
        {true, "99 Ghost", -1, "99 Ghost"},        // a number no bit has
        {false, "InReady", -1, "InReady"},         // names unknown: the text stays
        {false, "5 Press up", 5, "5 Press up"},    // and a leading number gives the bit
        {false, "-3 minus", -1, "-3 minus"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        RemoveIoBitNames(this);
        if (c.names)
            InstallNames();
        messages.clear();
        const QByteArray line = FileLine("DoAOutOn", c.text);
        Read(line);
        const auto *step = dynamic_cast<TStepIOCond *>(steps->StepAt(0));
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->BitNr, c.bit);
        EXPECT_EQ(Written(), FileLine("DoAOutOn", c.written));
        // A site's name that matches no bit is said at once; unknown names are not guessed at.
        EXPECT_EQ(MessagesWith(QStringLiteral("no I/O bit")), c.names && c.bit < 0 ? 1 : 0)
            << messages.join('\n').toStdString();
    }
}

TEST_F(IoSteps, AFileWithEveryCommandReadsAndWritesBackByteForByteWithTheWindowsNames)
{
    InstallNames();
    const QByteArray text = "Program:            Station start Pause, 20\n"
                            "  CondAInpOn:       UpIn=3 i cut is up=W                     # blade up\n"
                            "  CondAInpOff:      4 i cut is down\n"
                            "  DoAOutOn:         6 Cutter valve\n"
                            "  DoAOutOff:        6 Cutter valve                           # valve off\n"
                            "  IOSimuOn:         2 Pump\n"
                            "  IOSimuOff:        2 Pump\n"
                            "  CondMeas>:        Length?=1500.0;1\n"
                            "  CondMeas<:        Pop;2\n"
                            "  CondMove:         -50.0;1                                  # back 50\n"
                            "  SetCounter:       2.0;3;m\n"
                            "  SetCounter:       0.0;4\n"
                            "  GetCounter:       Pop;5\n"
                            "  SetPriority:      3\n"
                            "  SetPriority:      Pop\n"
                            "  Repeat:           \n";
    Read(text);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(Written(), text);
    const auto *wait = dynamic_cast<TStepCondAInpOn *>(steps->StepAt(1));
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->Id, QStringLiteral("UpIn"));
    EXPECT_EQ(wait->BitNr, 3);
    const auto *map = dynamic_cast<TStepSetCnt *>(steps->StepAt(10));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->CounterNr, 3);
    EXPECT_EQ(map->MapMode, 1);
    EXPECT_EQ(map->GetValue(), 2.0);
    const auto *get = dynamic_cast<TStepGetCnt *>(steps->StepAt(12));
    ASSERT_NE(get, nullptr);
    EXPECT_TRUE(get->IsPop());
    EXPECT_EQ(get->CounterNr, 5);
}

TEST_F(IoSteps, CounterAndPriorityTextsReadAsTheFormSaysAndJunkIsKeptAsWritten)
{
    struct Case
    {
        const char *command;
        const char *text;
        const char *written;
        bool readable;
        double value;
        int counter;
        const char *said; // part of the one line said, or nullptr
    };
    const Case cases[] = {
        {"CondMeas>", "1500.0;1", "1500.0;1", true, 1500, 1, nullptr},
        {"CondMeas>", "1500", "1500.0;1", true, 1500, 1, nullptr}, // no ";": counter 1
        {"CondMeas<", " 10 ; 7 ", "10.0;7", true, 10, 7, nullptr},
        {"CondMove", "Pop;5", "Pop;5", true, 0, 5, nullptr},
        {"SetCounter", "2.0;3;m", "2.0;3;m", true, 2, 3, nullptr},
        {"GetCounter", "0.0;3", "0.0;3", true, 0, 3, nullptr},
        {"SetPriority", "3", "3", true, 3, -1, nullptr},
        {"SetCounter", "5.0;250", "5.0;250", true, 5, 250, "outside 0 to 200"},
        {"SetPriority", "9", "9", true, 9, -1, "outside 0 to 6: 6 is used"},
        {"CondMeas>", "abc;1", "abc;1", false, 0, 1, "is no number"},
        {"SetCounter", "2.0;x", "2.0;x", false, 2, 1, "is no whole number"},
        {"SetCounter", "2.0;3;q", "2.0;3;q", false, 2, 3, "not understood"},
        {"CondMove", "5.0;1;m", "5.0;1;m", false, 5, 1, "not understood"}, // no map on a condition
        {"CondMeas<", "nan;1", "nan;1", false, 0, 1, "is no number"},
        {"SetPriority", "high", "high", false, 0, -1, "is no number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.text);
        messages.clear();
        Read(FileLine(c.command, c.text));
        auto *step = dynamic_cast<TStepDouble *>(steps->StepAt(0));
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(Written(), FileLine(c.command, c.written));
        EXPECT_DOUBLE_EQ(step->GetValue(), c.value);
        if (auto *cond = dynamic_cast<TStepCounterCond *>(step)) {
            EXPECT_EQ(cond->CounterNr, c.counter);
            EXPECT_EQ(cond->Readable(), c.readable);
        } else if (auto *set = dynamic_cast<TStepSetCnt *>(step)) {
            EXPECT_EQ(set->CounterNr, c.counter);
            EXPECT_EQ(set->Readable(), c.readable);
        }
        if (c.said) {
            EXPECT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
            EXPECT_TRUE(messages.value(0).contains(QString::fromLatin1(c.said))) << messages.value(0).toStdString();
        } else {
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        }
    }
    EXPECT_EQ(RoundHalfEven(2.5), 2.0);
    EXPECT_EQ(RoundHalfEven(3.5), 4.0);
    EXPECT_EQ(RoundHalfEven(-2.5), -2.0);
    EXPECT_EQ(RoundHalfEven(2.6), 3.0);
}

TEST_F(IoSteps, AnInputConditionBeforeAConditionalJumpReadsTheBitOnceAndNeverWaits)
{
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        ClearTrace();
        TSpy::getBits = 0;
        IoDriver().SetBit(3, IoBool(on));
        Load({"Program:            J start Run, 100",
              "  CondAInpOn:       3",
              "  IfTrueGoto:       On",
              "  Mark:             off",
              "  Pause:",
              "Label:              On",
              "  Mark:             on",
              "  Pause:"});
        ASSERT_TRUE(WaitForTrace(1));
        ASSERT_TRUE(Parked("J"));
        EXPECT_EQ(Trace(), QStringList{on ? "J:on" : "J:off"});
        EXPECT_EQ(TSpy::getBits, 1);
        EXPECT_EQ(TSpy::waits, 0);
    }
}

TEST_F(IoSteps, AnInputWaitBlocksInTheDriverUntilTheStateAndPassesAtOnceWhenItIsThere)
{
    struct Case
    {
        const char *command;
        bool startsOn;
        bool waits;
    };
    const Case cases[] = {
        {"CondAInpOn", true, false}, {"CondAInpOff", false, false}, // already there
        {"CondAInpOn", false, true}, {"CondAInpOff", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.startsOn ? " on" : " off"));
        ClearTrace();
        TSpy::waits = 0;
        TSpy::getBits = 0;
        IoDriver().SetBit(4, IoBool(c.startsOn));
        Load(QStringList{"Program:            W start Run, 100", QStringLiteral("  %1:       4").arg(c.command)} + ThenCond());
        if (c.waits) {
            ASSERT_TRUE(Eventually([] { return TSpy::waits == 1; }));
            EXPECT_TRUE(Trace().isEmpty());
            IoDriver().SetBit(4, IoBool(!c.startsOn)); // no clock moves: only the driver wakes it
        }
        ASSERT_TRUE(WaitForTrace(2));
        ASSERT_TRUE(Parked("W"));
        EXPECT_EQ(Trace(), (QStringList{"W:after", "W:true"}));
        EXPECT_EQ(TSpy::waits, c.waits ? 1 : 0);
        EXPECT_EQ(TSpy::getBits, 1); // read once, never polled
    }
}

TEST_F(IoSteps, AProgramThatWaitsInTheDriverNeverMakesThePauseOfALoopWithoutWaits)
{
    // Each input change runs five steps; hundreds of changes run far more than kBurstLimit
    // steps, and none of them may be held up by a pause of the program's interval.
    Load({"Program:            Relay start Run, 100",
          "Label:              Top",
          "  CondAInpOn:       30",
          "  DoAOutOn:         31",
          "  CondAInpOff:      30",
          "  DoAOutOff:        31",
          "  Goto:             Top"});
    TStepProgram *relay = Program("Relay");
    const int changes = 3 * TStepProgram::kBurstLimit / 5;
    for (int i = 0; i < changes; ++i) {
        IoDriver().SetBit(30, kIoTrue);
        ASSERT_TRUE(Eventually([] { return Bit(31); })) << i; // the clock never moves
        IoDriver().SetBit(30, kIoFalse);
        ASSERT_TRUE(Eventually([] { return !Bit(31); })) << i;
    }
    ASSERT_TRUE(Eventually([&] { return relay->RunStats().steps >= quint64(5 * changes); }));
    EXPECT_EQ(relay->RunStats().burstPauses, 0u);
}

TEST_F(IoSteps, WhatEndsAnInputWaitFromOutsideLeavesCondFalseAndTheProgramAfterTheStep)
{
    enum TEnd { ByPause, ByStop, BySetEvent, ByJump };
    for (const TEnd end : {ByPause, ByStop, BySetEvent, ByJump}) {
        SCOPED_TRACE(int(end));
        ClearTrace();
        TSpy::waits = 0;
        IoDriver().SetBit(4, kIoTrue); // "CondAInpOff" waits
        Load(QStringList{"Program:            P start Run, 100", "  CondAInpOff:      4"} + ThenCond() +
             QStringList{"Label:              Elsewhere", "  Mark:             jumped", "  Pause:"});
        TStepProgram *p = Program("P");
        ASSERT_TRUE(Eventually([] { return TSpy::waits == 1; }));
        switch (end) {
        case ByPause:
        case ByStop:
            end == ByPause ? p->Pause() : p->Stop();
            ASSERT_TRUE(Parked("P"));
            EXPECT_EQ(p->GetCurNr(), 2); // after the condition, not tested again
            EXPECT_TRUE(Trace().isEmpty());
            EXPECT_TRUE(p->Continue());
            break;
        case BySetEvent:
            p->SetEvent();
            break;
        case ByJump:
            p->JumpFromOutside(steps->IndexOfId("Elsewhere"));
            ASSERT_TRUE(WaitForTrace(1));
            ASSERT_TRUE(Parked("P"));
            EXPECT_EQ(Trace(), QStringList{"P:jumped"});
            continue;
        }
        ASSERT_TRUE(WaitForTrace(2));
        ASSERT_TRUE(Parked("P"));
        EXPECT_EQ(Trace(), (QStringList{"P:after", "P:false"}));
        EXPECT_EQ(TSpy::waits, 1);
        EXPECT_TRUE(Bit(4)); // nothing touched the input
    }
}

TEST_F(IoSteps, TheDriversStopEventDoesNotMoveAWaitingProgramOn)
{
    // The first wait ends as the driver's stop event ends every wait in progress.
    TSpy::failCode = iwStopped;
    TSpy::failTimes = 1;
    Load(QStringList{"Program:            S start Run, 100", "  CondAInpOn:       5"} + ThenCond());
    ASSERT_TRUE(Eventually([] { return TSpy::waits == 2; })); // waiting again, at once
    EXPECT_TRUE(Trace().isEmpty());
    IoDriver().SetBit(5, kIoTrue);
    ASSERT_TRUE(WaitForTrace(2));
    EXPECT_EQ(Trace(), (QStringList{"S:after", "S:true"}));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString(); // a stop is no failure
}

TEST_F(IoSteps, ADriverWaitThatKeepsFailingIsMadeAgainAfterInterruptiblePausesOnTheProgramsClock)
{
    TSpy::failCode = iwTimeout;
    TSpy::failTimes = std::numeric_limits<int>::max();
    Load(QStringList{"Program:            F start Run, 100", "  CondAInpOn:       5"} + ThenCond());
    TStepProgram *f = Program("F");
    // The first failure is tried again at once; then the step pauses on the program's clock,
    // which does not move here: no spinning.
    ASSERT_TRUE(Eventually([&] { return TSpy::waits == 2 && f->IsWaiting(); }));
    EXPECT_EQ(TSpy::waits, 2);
    for (int tries = 3; tries <= 5; ++tries) {
        // The clock moves until the pause it ends has begun: a move made while the program is
        // still in the driver's wait would come before the pause's deadline was taken. A
        // driver wait that seemed long on a loaded machine starts the count afresh (one more
        // try at once), so more tries than asked for may have been made.
        ASSERT_TRUE(Eventually([&] {
            if (TSpy::waits < tries)
                Advance(1.0);
            return TSpy::waits >= tries && f->IsWaiting();
        })) << tries;
    }
    EXPECT_TRUE(Trace().isEmpty());
    EXPECT_EQ(MessagesWith(QStringLiteral("failed (1000)")), 1) << messages.join('\n').toStdString();

    // A pause ends the step's own pause at once: Cond false, on after the step.
    f->Pause();
    ASSERT_TRUE(Parked("F"));
    EXPECT_EQ(f->GetCurNr(), 2);
    TSpy::failTimes = 0;
    IoDriver().SetBit(5, kIoTrue);
    f->Continue();
    ASSERT_TRUE(WaitForTrace(2));
    EXPECT_EQ(Trace(), (QStringList{"F:after", "F:false"}));

    // A driver that recovers: the wait goes on and ends with the state.
    ClearTrace();
    IoDriver().SetBit(5, kIoFalse);
    TSpy::waits = 0;
    TSpy::failTimes = 3;
    Load(QStringList{"Program:            G start Run, 100", "  CondAInpOn:       5"} + ThenCond());
    TStepProgram *g = Program("G");
    ASSERT_TRUE(Eventually([&] {
        if (g->IsWaiting()) // pausing between two failed tries
            Advance(1.0);
        return TSpy::waits == 4;
    }));
    IoDriver().SetBit(5, kIoTrue);
    ASSERT_TRUE(WaitForTrace(2));
    EXPECT_EQ(Trace(), (QStringList{"G:after", "G:true"}));
}

TEST_F(IoSteps, EndingAListWithProgramsBlockedInTheDriverEndsEveryThread)
{
    IoDriver().SetBit(11, kIoTrue);
    Load({"Program:            A start Run, 100", "  CondAInpOn:       10", "  Mark:             a", "  Pause:",
          "Program:            B start Run, 100", "  CondAInpOff:      11", "  Mark:             b", "  Pause:",
          "Program:            C start Run, 100", "  CondAInpOn:       12", "  Mark:             c", "  Pause:"});
    ASSERT_TRUE(Eventually([] { return TSpy::waits == 3; }));
    steps->TerminateAll(); // joins every thread: one left in the driver would hang here
    for (const char *name : {"A", "B", "C"})
        EXPECT_EQ(Program(name)->StateText(), QStringLiteral("Ended")) << name;
    EXPECT_TRUE(Trace().isEmpty()); // none of them went on
}

TEST_F(IoSteps, OutputsAndSimulationSwitchTheirBitAndATextNamingNoBitSwitchesNothing)
{
    InstallNames();
    Load({"Program:            O start Run, 100",
          "  DoAOutOn:         6 Cutter valve",
          "  DoAOutOn:         Alarm horn",
          "  DoAOutOff:        Alarm horn",
          "  IOSimuOn:         2 Pump",
          "  IOSimuOff:        2 Pump",
          "  IOSimuOff:        2 Pump",
          "  DoAOutOn:         Valve nobody named",
          "  CondAInpOn:       Input nobody named",
          "  Mark:             after",
          "  Pause:"});
    ASSERT_TRUE(WaitForTrace(1));
    ASSERT_TRUE(Parked("O"));
    EXPECT_TRUE(Bit(6));
    EXPECT_FALSE(Bit(7));
    EXPECT_EQ(TSpy::simulatedOn, 1);
    EXPECT_EQ(TSpy::simulatedOff, 2);
    // The unknown names switched nothing (bit 0 least of all), and the wait did not wait.
    for (int nr = 0; nr < 100; ++nr)
        EXPECT_EQ(Bit(nr), nr == 6) << nr;
    EXPECT_EQ(TSpy::waits, 0);
    EXPECT_EQ(Trace(), QStringList{"O:after"});
    EXPECT_EQ(MessagesWith(QStringLiteral("nobody named")), 2) << messages.join('\n').toStdString();
}

TEST_F(IoSteps, MeasureConditionsCompareTheReadingWithTheValueOrOnePopped)
{
    IoDriver().SetCounter(1, 1600.0); // virtual counter 1 reads "Counter 1"
    IoDriver().SetCounter(3, 2000.0); // virtual counter 2, bound to "Counter 2" below
    BindChannel(2, 2);
    Load({"Program:            M start Run, 100",
          "  CondMeas>:        1500.0;1",
          "  IfTrueGoto:       2",
          "  Mark:             not greater",
          "  GetCounter:       0.0;2",
          "  CondMeas<:        Pop;1",
          "  IfFalseGoto:      2",
          "  Mark:             less than counter 2",
          "  CondMeas<:        1500.0;1",
          "  IfTrueGoto:       2",
          "  Mark:             not less",
          "  Mark:             end",
          "  Pause:"});
    ASSERT_TRUE(WaitForTrace(3));
    ASSERT_TRUE(Parked("M"));
    EXPECT_EQ(Trace(), (QStringList{"M:less than counter 2", "M:not less", "M:end"}));
    EXPECT_EQ(Program("M")->NumberCount(), 0); // the reading pushed was popped

    // Polled until it holds: no jump below.
    ClearTrace();
    IoDriver().SetCounter(1, 0.0);
    Load({"Program:            Q start Run, 100", "  CondMeas>:        100.0;1", "  Mark:             over 100", "  Pause:"});
    TStepProgram *q = Program("Q");
    ASSERT_TRUE(Eventually([&] { return q->IsWaiting(); }));
    const quint64 tested = q->RunStats().steps;
    IoDriver().SetCounter(1, 100.0); // not more than 100
    Advance(0.1);
    ASSERT_TRUE(Eventually([&] { return q->RunStats().steps == tested + 1 && q->IsWaiting(); }));
    IoDriver().SetCounter(1, 100.5);
    Advance(0.1);
    ASSERT_TRUE(WaitForTrace(1));
    EXPECT_EQ(Trace(), QStringList{"Q:over 100"});
}

TEST_F(IoSteps, CondMoveHoldsOnceTheCounterMovedMoreThanTheValueSinceTheLineWasEntered)
{
    for (const double sign : {-1.0, 1.0}) {
        SCOPED_TRACE(sign);
        ClearTrace();
        IoDriver().SetCounter(1, 1000.0);
        Load({"Program:            V start Run, 100",
              "Label:              Again",
              QStringLiteral("  CondMove:         %1;1").arg(FloatToIni(50.0 * sign, 1)),
              "  Mark:             moved",
              "  Goto:             Again"});
        TStepProgram *v = Program("V");
        quint64 seen = 0; // steps the program has made
        const auto waiting = [&] {
            const bool ok = Eventually([&] { return v->IsWaiting(); });
            seen = v->RunStats().steps;
            return ok;
        };
        const auto moveTo = [&](double reading) {
            IoDriver().SetCounter(1, reading);
            Advance(0.1);
        };
        const auto polled = [&] { // tested once more and waiting again
            ++seen;
            return Eventually([&] { return v->RunStats().steps >= seen && v->IsWaiting(); });
        };
        ASSERT_TRUE(waiting());
        moveTo(1000.0 + sign * 40); // 40 of 50: not yet
        ASSERT_TRUE(polled());
        moveTo(1000.0 + sign * 50); // exactly 50: not more
        ASSERT_TRUE(polled());
        EXPECT_TRUE(Trace().isEmpty());
        moveTo(1000.0 + sign * 51); // the start stayed 1000 while polled
        ASSERT_TRUE(WaitForTrace(1));
        // Entering the line again takes the reading there as the new start.
        ASSERT_TRUE(waiting());
        moveTo(1000.0 + sign * 100); // 49 from the new start
        ASSERT_TRUE(polled());
        EXPECT_EQ(Trace().size(), 1);
        moveTo(1000.0 + sign * 102);
        ASSERT_TRUE(WaitForTrace(2));
        // Moving the other way never counts.
        ASSERT_TRUE(waiting());
        moveTo(1000.0 - sign * 500);
        ASSERT_TRUE(polled());
        EXPECT_EQ(Trace().size(), 2);
        steps.reset();
    }
}

TEST_F(IoSteps, SetCounterSetsOrMapsAVirtualCounterAndGetCounterPushesItsReading)
{
    IoDriver().SetCounter(1, 500.0);  // "Counter 1", under virtual counters 3 and 6 at first
    IoDriver().SetCounter(3, 70.0);   // "Counter 2"
    IoDriver().SetCounter(4, 700.0);  // "Counter 3"
    Load({"Program:            C start Run, 100",
          "  SetCounter:       0.0;3",
          "  GetCounter:       0.0;3",
          "  SetCounter:       2.0;6;m",
          "  GetCounter:       0.0;6",
          "  SetCounter:       2.5;7;m", // halves to even: 2
          "  SetCounter:       3.5;8;m", // and 4
          "  SetCounter:       5.0;250",
          "  GetCounter:       0.0;250",
          "  Mark:             done",
          "  Pause:"});
    ASSERT_TRUE(WaitForTrace(1));
    ASSERT_TRUE(Parked("C"));
    TStepProgram *c = Program("C");
    EXPECT_EQ(c->NumberText(QStringLiteral(",")), QStringLiteral("0.0000,70.0000,0.0000"));
    EXPECT_EQ(ChannelPosition(3), 0.0);
    EXPECT_EQ(ChannelBinding(6), 2);
    EXPECT_EQ(ChannelBinding(7), 2);
    EXPECT_EQ(ChannelBinding(8), 4);
    EXPECT_EQ(ChannelCounterNumber(6), CounterMapEntry(2));
    IoDriver().SetCounter(3, 80.0); // "Counter 2" moves, and virtual counter 6 with it
    EXPECT_EQ(ChannelPosition(6), 80.0);
    IoDriver().SetCounter(1, 510.0);
    EXPECT_EQ(ChannelPosition(3), 10.0); // set to 0 at 500
    EXPECT_EQ(ChannelPosition(250), 0.0);
    EXPECT_EQ(MessagesWith(QStringLiteral("outside 0 to 200")), 2);
}

TEST_F(IoSteps, SetPriorityMovesItsProgramsThreadAndAskingTooMuchIsSaidOnce)
{
    // Down needs no rights: lower, lowest, idle.
    Load({"Program:            P start Run, 100",
          "  SetPriority:      2",
          "  Nice:",
          "  SetPriority:      1",
          "  Nice:",
          "  SetPriority:      -4", // clamped: idle
          "  Nice:",
          "  SetPriority:      3",  // back up may need rights
          "  SetPriority:      6",
          "  Nice:",
          "  Pause:"});
    ASSERT_TRUE(Eventually([] { return TStepNice::Noted().size() == 4; }));
    ASSERT_TRUE(Parked("P"));
    const QStringList noted = TStepNice::Noted();
    EXPECT_EQ(noted.mid(0, 3), (QStringList{"nice:5", "nice:10", "idle"}));
    EXPECT_EQ(MessagesWith(QStringLiteral("outside 0 to 6")), 1); // said when read
    // With the rights, time-critical is nice -20; without them the thread stays as it was and
    // that is said once for the program, however often it is refused.
    const int refused = MessagesWith(QStringLiteral("not set"));
    if (noted.value(3) == QStringLiteral("nice:-20"))
        EXPECT_EQ(refused, 0);
    else
        EXPECT_TRUE(noted.value(3) == QStringLiteral("idle") && refused == 1) << messages.join('\n').toStdString();
    EXPECT_EQ(Program("P")->PriorityLevel(), noted.value(3) == QStringLiteral("idle") ? 0 : 6);
}

TEST_F(IoSteps, ValuesThatAreNoNumberAndUnreadableLinesDoNothingAndTheProgramGoesOn)
{
    IoDriver().SetCounter(1, 10.0);
    Load({"Program:            N start Run, 100",
          "  Push:             nan",
          "  SetCounter:       Pop;1",
          "  Push:             nan",
          "  SetCounter:       Pop;2;m",
          "  Push:             nan",
          "  CondMeas>:        Pop;1",     // waits for nothing: false, on
          "  Push:             nan",
          "  CondMove:         Pop;1",
          "  Push:             nan",
          "  SetPriority:      Pop",
          "  CondMeas<:        abc;1",
          "  SetCounter:       1.0;x",
          "  Mark:             end",
          "  Pause:"});
    ASSERT_TRUE(WaitForTrace(1));
    ASSERT_TRUE(Parked("N"));
    EXPECT_EQ(Trace(), QStringList{"N:end"});
    EXPECT_EQ(ChannelPosition(1), 10.0);
    EXPECT_EQ(ChannelBinding(2), kLengthLogical);
    EXPECT_EQ(Program("N")->PriorityLevel(), 3);
    EXPECT_EQ(MessagesWith(QStringLiteral("no number: nothing done")), 5) << messages.join('\n').toStdString();
    EXPECT_EQ(messages.size(), 7) << messages.join('\n').toStdString(); // the two junk lines once each

    // A value that is no number is refused where values are given.
    auto *set = dynamic_cast<TStepSetCnt *>(steps->StepAt(2));
    ASSERT_NE(set, nullptr);
    EXPECT_FALSE(set->SetValue(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(std::isnan(set->GetValue()));
}

TEST_F(IoSteps, TheDialogsPresetTheStepAndStoreTheAnswer)
{
    InstallNames();
    TScopedPrompts prompts;
    Read(FileLine("DoAOutOn", "Pump") + FileLine("SetCounter", "2.6;3") + FileLine("CondMeas>", "12.5;4") +
         FileLine("SetPriority", "3") + FileLine("CondAInpOn", "Nobody"));
    auto *out = dynamic_cast<TStepIOCond *>(steps->StepAt(0));
    prompts->Answer(mrOk, 6);
    ASSERT_TRUE(out->Ask());
    TPromptRequest asked = prompts->Asked().last();
    EXPECT_EQ(asked.kind, QStringLiteral("stepiobit"));
    EXPECT_EQ(asked.title, QStringLiteral("DoAOutOn"));
    EXPECT_EQ(asked.values.value("lines").toStringList(), kLines);
    EXPECT_EQ(asked.values.value("index").toInt(), 2);
    EXPECT_EQ(out->BitNr, 6);
    EXPECT_EQ(out->GetParamText(), QStringLiteral("6 Cutter valve"));
    prompts->Answer(mrCancel);
    EXPECT_FALSE(out->Ask());
    EXPECT_EQ(out->BitNr, 6);
    // A step without a bit preselects nothing; choosing one gives it that bit.
    auto *unknown = dynamic_cast<TStepIOCond *>(steps->StepAt(4));
    prompts->Answer(mrOk, 3);
    ASSERT_TRUE(unknown->Ask());
    EXPECT_EQ(prompts->Asked().last().values.value("index").toInt(), -1);
    EXPECT_EQ(unknown->GetParamText(), QStringLiteral("3 i cut is up=W"));

    auto *set = dynamic_cast<TStepSetCnt *>(steps->StepAt(1));
    prompts->Answer(mrOk, QVariantMap{{"counter", 7}, {"value", 4.0}, {"pop", true}, {"map", true}});
    ASSERT_TRUE(set->Ask());
    asked = prompts->Asked().last();
    EXPECT_EQ(asked.kind, QStringLiteral("stepcounter"));
    EXPECT_EQ(asked.title, QStringLiteral("SetCounter"));
    EXPECT_EQ(asked.values.value("counter").toInt(), 3);
    EXPECT_EQ(asked.values.value("value").toDouble(), 3.0); // shown whole
    EXPECT_TRUE(asked.values.value("showMap").toBool());
    EXPECT_EQ(set->GetParamText(), QStringLiteral("Pop;7;m"));

    auto *meas = dynamic_cast<TStepCounterCond *>(steps->StepAt(2));
    prompts->Answer(mrOk, QVariantMap{{"counter", 2}, {"value", -7.5}, {"pop", false}, {"map", true}});
    ASSERT_TRUE(meas->Ask());
    asked = prompts->Asked().last();
    EXPECT_EQ(asked.values.value("decimals").toInt(), 1);
    EXPECT_EQ(asked.values.value("value").toDouble(), 12.5);
    EXPECT_FALSE(asked.values.value("showMap").toBool());
    EXPECT_EQ(meas->GetParamText(), QStringLiteral("-7.5;2")); // no map on a condition

    auto *prio = dynamic_cast<TStepSetPrio *>(steps->StepAt(3));
    prompts->Answer(mrOk, 5.0);
    ASSERT_TRUE(prio->Ask());
    asked = prompts->Asked().last();
    EXPECT_EQ(asked.kind, QStringLiteral("number"));
    EXPECT_EQ(asked.values.value("decimals").toInt(), 0);
    EXPECT_EQ(prio->GetParamText(), QStringLiteral("5"));
    EXPECT_EQ(prompts->Unexpected(), 0);
}

TEST_F(IoSteps, TheInputOutputWindowAnswersTheLineDoubleClicked)
{
    TFormStepIoBit form;
    TPromptRequest r;
    r.title = QStringLiteral("CondAInpOff");
    r.values = {{"lines", kLines}, {"index", 3}};
    QTimer::singleShot(0, &form, [&] {
        EXPECT_EQ(form.List()->currentRow(), 3);
        form.List()->setCurrentRow(5);
        emit form.List()->itemDoubleClicked(form.List()->item(5));
    });
    const TPromptAnswer a = form.Answer(r);
    EXPECT_EQ(a.result, mrOk);
    EXPECT_EQ(a.value.toInt(), 5);
    EXPECT_EQ(form.Caption(), QStringLiteral("CondAInpOff"));
    for (QPushButton *b : form.findChildren<QPushButton *>())
        EXPECT_GE(b->sizeHint().height(), 40) << b->text().toStdString();
}

} // namespace
