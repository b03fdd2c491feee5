// Programs running in their threads, in virtual time: waits, pauses, polls, calls, programs
// that start and stop one another, events by name, and every thread ending with its list.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <chrono>

#include "logic/allsteps.h"
#include "logic/availablesteps.h"
#include "logic/stepprogram.h"
#include "logictesting.h"
#include "toolkit/prompt.h"

namespace {

// Runs loaded programs each in a thread of its own against a virtual clock kept by the fixture:
// Load reads lines into the list, Advance moves the clock by seconds, and the test steps Mark,
// CondFlag and CondEvent add "Program:text" trace entries or test flags the test sets. Because the
// program threads run on their own, each check waits with Eventually, WaitForTrace or WaitParked
// until a program comes to rest at a wait, a pause or its header. TraceOf keeps one program's
// entries by their name prefix, and Parked waits with a limit of 5000 for a program to come to
// rest. The last test switches to the steady clock to show each thread ends when its list is
// destroyed or read again.
class ProgramThreads : public ::testing::Test, public TLogicFixture
{
protected:
    QStringList TraceOf(const QString &program) const { return Trace().filter(QRegularExpression("^" + program + ":")); }
    bool Parked(const QString &program) { return Program(program)->WaitParked(5000); }
};

TEST_F(ProgramThreads, EachProgramRunsInAThreadOfItsOwnAndWaitsInTheListsTime)
{
    // A is started with Run; B starts at its Repeat, which with nothing to return to goes back to
    // the top, so each marks once before its first wait.
    Load({"Program:            A start Run, 100",
          "  Mark:             a",
          "  Wait:             10.000",
          "  Repeat:",
          "Program:            B start Repeat, 100",
          "  Mark:             b",
          "  Wait:             10.000",
          "  Repeat:"});
    // Both marks come from two distinct threads, neither of them the test's own.
    ASSERT_TRUE(WaitForTrace(2));
    const auto threads = TraceThreads();
    EXPECT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    ASSERT_TRUE(Eventually([&] { return Program("A")->IsWaiting() && Program("B")->IsWaiting(); }));
    // 9.9 seconds and then a zero step leave the 10 second waits not yet due; the last 0.1 ends
    // both, and each program marks once more.
    Advance(9.9);
    Advance(0.0); // nothing is due yet
    EXPECT_EQ(Trace().size(), 2);
    Advance(0.1);
    ASSERT_TRUE(WaitForTrace(4));
    EXPECT_EQ(TraceOf("A"), (QStringList{"A:a", "A:a"}));
    EXPECT_EQ(TraceOf("B"), (QStringList{"B:b", "B:b"}));
}

TEST_F(ProgramThreads, AProgramHeldAtItsHeaderRunsOncePerStartAndReturnsThere)
{
    // "start Pause" holds the program at its header, shown as "Held", so it runs only when started
    // by name.
    Load({"Program:            Cut start Pause, 100",
          "  Mark:             down",
          "  Wait:             0.500",
          "  Mark:             up",
          "  Repeat:"});
    TStepProgram *cut = Program("Cut");
    ASSERT_TRUE(Eventually([&] { return cut->IsHeld(); }));
    EXPECT_EQ(cut->StateText(), QStringLiteral("Held"));
    for (int run = 1; run <= 2; ++run) {
        EXPECT_TRUE(steps->StartProgram("Cut"));
        // Each run adds "down" at once and "up" after the 0.5 second wait, so after run n the
        // trace holds 2n entries.
        ASSERT_TRUE(WaitForTrace(2 * run - 1));
        ASSERT_TRUE(Eventually([&] { return cut->IsWaiting(); }));
        Advance(0.5);
        ASSERT_TRUE(WaitForTrace(2 * run));
        ASSERT_TRUE(Eventually([&] { return cut->IsHeld(); }));
    }
    EXPECT_EQ(Trace(), (QStringList{"Cut:down", "Cut:up", "Cut:down", "Cut:up"}));
}

TEST_F(ProgramThreads, APauseEndsAWaitAtOnceAndTheProgramGoesOnAfterItWhenContinued)
{
    // A wait ended by a pause leaves Cond false, so after Continue the IfFalseGoto jumps to Cut
    // and "full" is never marked.
    Load({"Program:            P start Run, 100",
          "  Mark:             before",
          "  Wait:             5.000",
          "  IfFalseGoto:      Cut",
          "  Mark:             full",
          "  Pause:",
          "Label:              Cut",
          "  Mark:             cut",
          "  Pause:"});
    TStepProgram *p = Program("P");
    ASSERT_TRUE(WaitForTrace(1));
    ASSERT_TRUE(Eventually([&] { return p->IsWaiting(); }));
    p->Pause(); // the clock does not move: only the pause can end the wait
    ASSERT_TRUE(p->WaitParked(5000));
    EXPECT_TRUE(p->GetPaused());
    EXPECT_EQ(p->GetCurNr(), 3); // after the Wait
    EXPECT_TRUE(p->Continue());
    ASSERT_TRUE(WaitForTrace(2));
    EXPECT_EQ(Trace(), (QStringList{"P:before", "P:cut"}));

    // A "Wait: 0" moves on at once with Cond set.
    ClearTrace();
    Load({"Program:            Z start Run, 100",
          "  Wait:             0.000",
          "  IfTrueGoto:       2",
          "  Mark:             false",
          "  Mark:             true",
          "  Pause:"});
    ASSERT_TRUE(WaitForTrace(1));
    ASSERT_TRUE(Parked("Z"));
    EXPECT_EQ(Trace(), QStringList{"Z:true"});
}

TEST_F(ProgramThreads, AConditionIsPolledEveryIntervalUnlessAConditionalJumpFollowsIt)
{
    // Flag 1's CondFlag has no conditional jump after it, so it is retested each interval; the
    // header interval of 100 matches the 0.1 seconds of each Advance below.
    Load({"Program:            Poll start Run, 100",
          "  CondFlag:         1",
          "  Mark:             flag1",
          "  CondFlag:         2",
          "  IfFalseGoto:      NotYet",
          "  Mark:             flag2",
          "  Pause:",
          "Label:              NotYet",
          "  Mark:             notyet",
          "  Pause:"});
    TStepProgram *p = Program("Poll");
    // FlagTests(1) counts the tests of flag 1: one as soon as the program reaches the step, then
    // one more per 0.1 seconds advanced.
    ASSERT_TRUE(Eventually([&] { return FlagTests(1) == 1 && p->IsWaiting(); }));
    for (int poll = 2; poll <= 4; ++poll) {
        Advance(0.1);
        ASSERT_TRUE(Eventually([&] { return FlagTests(1) == poll && p->IsWaiting(); })) << poll;
    }
    EXPECT_TRUE(Trace().isEmpty());
    // With flag 1 set, the next poll passes and "flag1" is marked; flag 2 is still false and the
    // IfFalseGoto after it decides at once, so "notyet" follows without waiting.
    Flag(1) = true;
    Advance(0.1);
    ASSERT_TRUE(Parked("Poll"));
    EXPECT_EQ(Trace(), (QStringList{"Poll:flag1", "Poll:notyet"}));
    EXPECT_EQ(FlagTests(2), 1); // tested once, the jump decided
}

TEST_F(ProgramThreads, AnEventConditionWakesOnTheProgramsEventWithoutTheClock)
{
    Load({"Program:            E start Run, 100",
          "  CondEvent:        3",
          "  Mark:             seen",
          "  Pause:"});
    TStepProgram *e = Program("E");
    ASSERT_TRUE(Eventually([&] { return e->IsWaiting(); }));
    // Setting the flag alone would wait for the next poll; SetEvent makes the waiting program test
    // again without any Advance.
    Flag(3) = true;
    e->SetEvent();
    ASSERT_TRUE(WaitForTrace(1));
    EXPECT_EQ(Trace(), QStringList{"E:seen"});
}

TEST_F(ProgramThreads, CallReturnsAfterTheCallAndRepeatWithNothingToReturnToRestarts)
{
    // Main starts at the Begin label, so "header" is never marked; the Call to Sub returns to
    // "back", and Main's Repeat with no return pending goes back to Begin.
    Load({"Program:            Main start Begin, 100",
          "  Mark:             header",
          "Label:              Begin",
          "  Mark:             begin",
          "  Call:             Sub",
          "  Mark:             back",
          "  Wait:             1.000",
          "  Repeat:",
          "Label:              Sub",
          "  Mark:             sub",
          "  Repeat:"});
    TStepProgram *main = Program("Main");
    ASSERT_TRUE(WaitForTrace(3));
    ASSERT_TRUE(Eventually([&] { return main->IsWaiting(); }));
    // A return depth of 0 while Main waits shows Sub's Repeat used up the return line the Call
    // left.
    EXPECT_EQ(main->ReturnDepth(), 0);
    Advance(1.0);
    ASSERT_TRUE(WaitForTrace(6));
    EXPECT_EQ(Trace(), (QStringList{"Main:begin", "Main:sub", "Main:back", "Main:begin", "Main:sub", "Main:back"}));
}

TEST_F(ProgramThreads, JumpsByNumberLabelAndWord)
{
    Load({"Program:            J start Repeat, 100",
          "  Goto:             2.7",
          "  Mark:             skipped",
          "  Goto:             12345",
          "  Mark:             skipped",
          "Label:              12345",
          "  Mark:             label",
          "  Goto:             Run",
          "  Mark:             skipped",
          "Label:              Run",
          "  Mark:             hidden",
          "  Goto:             1",
          "  Mark:             next",
          "  Goto:             Nowhere",
          "  Call:             Nowhere",
          "  Mark:             end",
          "  Pause:"});
    ASSERT_TRUE(WaitForTrace(4)) << Trace().join(',').toStdString();
    ASSERT_TRUE(Parked("J"));
    EXPECT_EQ(Trace(), (QStringList{"J:label", "J:hidden", "J:next", "J:end"}));
    EXPECT_EQ(Program("J")->ReturnDepth(), 0); // a call that led nowhere left no return line
}

TEST_F(ProgramThreads, ProgramsStartPauseRunAndJumpOneAnother)
{
    // Each Pause in Boss parks it, so the test can Continue it one action on Worker at a time.
    Load({"Program:            Boss start Pause, 100",
          "  Start:            Worker",
          "  Mark:             started",
          "  Pause:",
          "  Pause:            Worker",
          "  Mark:             paused",
          "  Pause:",
          "  Run:              Worker",
          "  Mark:             ran",
          "  Pause:",
          "  Goto:             Side  in  Worker",
          "  Mark:             jumped",
          "  Pause:",
          "Program:            Worker start Pause, 100",
          "Label:              Loop",
          "  Mark:             w",
          "  Wait:             1.000",
          "  Goto:             Loop",
          "Label:              Side",
          "  Mark:             side",
          "  Pause:"});
    TStepProgram *boss = Program("Boss");
    TStepProgram *worker = Program("Worker");
    // Boss is held at its header and runs only once started by name; its Start releases the held
    // Worker.
    ASSERT_TRUE(steps->StartProgram("Boss"));
    ASSERT_TRUE(WaitForTrace(2));
    ASSERT_TRUE(Eventually([&] { return worker->IsWaiting(); }));
    ASSERT_TRUE(Parked("Boss"));

    boss->Continue(); // "Pause: Worker" ends the worker's wait at once
    ASSERT_TRUE(WaitForTrace(3));
    ASSERT_TRUE(Parked("Worker"));
    ASSERT_TRUE(Parked("Boss"));
    // A worker paused from another program is parked and not running.
    EXPECT_FALSE(worker->IsRunning());

    boss->Continue(); // "Run: Worker"
    ASSERT_TRUE(WaitForTrace(5));
    ASSERT_TRUE(Eventually([&] { return worker->IsWaiting(); }));
    ASSERT_TRUE(Parked("Boss"));

    // Goto with "in" makes Worker jump to its Side label, leaving its loop and its wait.
    boss->Continue(); // "Goto: Side in Worker"
    ASSERT_TRUE(WaitForTrace(7)) << Trace().join(',').toStdString();
    ASSERT_TRUE(Parked("Worker"));
    EXPECT_EQ(TraceOf("Boss"), (QStringList{"Boss:started", "Boss:paused", "Boss:ran", "Boss:jumped"}));
    EXPECT_EQ(TraceOf("Worker"), (QStringList{"Worker:w", "Worker:w", "Worker:side"}));
}

TEST_F(ProgramThreads, AStoppedProgramStaysPausedThroughRestartsUntilContinued)
{
    Load({"Program:            Loop start Run, 100",
          "  Mark:             tick",
          "  Wait:             1.000",
          "  Repeat:"});
    TStepProgram *loop = Program("Loop");
    ASSERT_TRUE(WaitForTrace(1));
    // A stopped program parks with state "Stopped"; RestartAll and 5 seconds of clock leave it
    // parked with one mark, and only Continue or a start by name makes it run again.
    EXPECT_TRUE(steps->StopProgram("Loop"));
    ASSERT_TRUE(Parked("Loop"));
    EXPECT_EQ(loop->StateText(), QStringLiteral("Stopped"));
    steps->RestartAll();
    Advance(5);
    ASSERT_TRUE(Parked("Loop"));
    EXPECT_EQ(Trace().size(), 1);
    EXPECT_TRUE(loop->Continue());
    ASSERT_TRUE(WaitForTrace(2));
    EXPECT_FALSE(loop->IsStopped());
    // Started by name, a stopped program runs again too.
    loop->Stop();
    ASSERT_TRUE(Parked("Loop"));
    EXPECT_TRUE(steps->StartProgram("Loop"));
    ASSERT_TRUE(WaitForTrace(3));
}

TEST_F(ProgramThreads, ASingleStepRunsExactlyOneStep)
{
    Load({"Program:            S start Pause, 100",
          "  Mark:             1",
          "  Mark:             2",
          "  Mark:             3",
          "  Pause:"});
    TStepProgram *s = Program("S");
    ASSERT_TRUE(Eventually([&] { return s->IsHeld(); }));
    // From the held header, the first SingleStep runs only the header and leaves the current line
    // at 1; each further one runs one Mark and parks paused again.
    s->SingleStep(); // the header
    ASSERT_TRUE(Eventually([&] { return s->GetCurNr() == 1; }));
    ASSERT_TRUE(Parked("S"));
    for (int n = 1; n <= 2; ++n) {
        s->SingleStep();
        ASSERT_TRUE(WaitForTrace(n));
        ASSERT_TRUE(Parked("S"));
        EXPECT_EQ(Trace().size(), n);
        EXPECT_TRUE(s->GetPaused());
    }
    EXPECT_TRUE(s->Continue()); // then it runs on
    ASSERT_TRUE(WaitForTrace(3));
    EXPECT_EQ(Trace(), (QStringList{"S:1", "S:2", "S:3"}));
}

TEST_F(ProgramThreads, ANumberStepTakesItsValueFromTheStack)
{
    Load({"Program:            W start Pause, 100",
          "  Wait:             Pop",
          "  Mark:             done",
          "  Pause:"});
    TStepProgram *w = Program("W");
    ASSERT_TRUE(Eventually([&] { return w->IsHeld(); }));
    // The Wait reads "Pop", so its seconds come from the program's number stack: 1.5 is pushed
    // before ContinueAndRun, and NumberCount() of 0 shows the wait took it.
    w->PushNumber(1.5);
    ASSERT_TRUE(w->ContinueAndRun());
    ASSERT_TRUE(Eventually([&] { return w->IsWaiting(); }));
    EXPECT_EQ(w->NumberCount(), 0);
    // The wait is not due at 1.4 seconds and ends only after the last 0.1.
    Advance(1.4);
    Advance(0.0);
    EXPECT_TRUE(Trace().isEmpty());
    Advance(0.1);
    ASSERT_TRUE(WaitForTrace(1));
}

TEST_F(ProgramThreads, ALoopWithoutAWaitGivesUpTheProcessor)
{
    Load({"Program:            Spin start Run, 100",
          "Label:              L",
          "  Mark:             x",
          "  Goto:             L"});
    TStepProgram *spin = Program("Spin");
    ASSERT_TRUE(Eventually([&] { return spin->IsWaiting(); }));
    const int burst = int(Trace().size());
    EXPECT_GT(burst, 0);
    // A loop without a wait runs at most kBurstLimit steps and then waits for the clock, so no
    // more marks appear until Advance lets it take one more burst.
    EXPECT_LE(burst, TStepProgram::kBurstLimit);
    EXPECT_EQ(Trace().size(), burst); // the clock stands still, so does the program
    Advance(0.1);
    ASSERT_TRUE(WaitForTrace(burst + 1));
}

TEST_F(ProgramThreads, EventsByNameAndWhatIsSaidWhenTheyFindNoProgram)
{
    Load({"Program:            Cut start Pause, 100",
          "  Mark:             cut",
          "  Repeat:",
          "Label:              Again",
          "  Wait:             1.000"});
    // Starting a label reports "not a program"; false as the second argument leaves a missing
    // program unreported, while the default reports it for both start and stop.
    EXPECT_FALSE(steps->StartProgram("Again"));
    EXPECT_FALSE(steps->StartProgram("Nope", false));
    EXPECT_EQ(messages, QStringList{"Step Again is not a program!"});
    messages.clear();
    EXPECT_FALSE(steps->StartProgram("Nope"));
    EXPECT_FALSE(steps->StopProgram("Nope"));
    EXPECT_EQ(messages, (QStringList{"Program Nope not found!", "Program Nope not found!"}));
    messages.clear();
    // With aaGrayed a missing program is neither reported nor added.
    steps->SetAutoAdd(TAllSteps::aaGrayed);
    EXPECT_FALSE(steps->StartProgram("Nope"));
    EXPECT_TRUE(messages.isEmpty());

    // While the list is held paused a program is found but does not run.
    steps->SetAllPaused(true);
    EXPECT_TRUE(steps->StartProgram("Cut"));
    Advance(1);
    ASSERT_TRUE(Parked("Cut"));
    EXPECT_TRUE(Trace().isEmpty());
    steps->SetAllPaused(false);
    EXPECT_TRUE(steps->StartProgram("Cut"));
    ASSERT_TRUE(WaitForTrace(1));
}

TEST_F(ProgramThreads, AMissingProgramIsAddedBeforeTheAutoAddEndCommentWhenTheOperatorSaysSo)
{
    Load({"Program:            Cut start Run, 100",
          "  Wait:             1.000",
          "  Repeat:",
          "  -:                AutoAddEnd=End of added programs",
          "  Wait:             1.000"});
    // aaChecked asks the operator; the first answer, No, adds nothing, so Count() stays at five
    // lines plus the end line, and the second, Yes, adds the program.
    steps->SetAutoAdd(TAllSteps::aaChecked);
    TScopedPrompts prompts;
    prompts->Answer(mrNo);
    prompts->Answer(mrYes);
    EXPECT_FALSE(steps->StartProgram("Press"));
    EXPECT_EQ(steps->Count(), 6);
    EXPECT_FALSE(steps->StartProgram("Press")); // nothing is started, even when added
    ASSERT_EQ(prompts->Asked().size(), 2);
    EXPECT_EQ(prompts->Asked()[0].text, QStringLiteral("Program Press not found!\nAdd program?"));
    EXPECT_TRUE(steps->AllPaused()); // adding is an edit
    TStepProgram *press = Program("Press");
    ASSERT_NE(press, nullptr);
    EXPECT_FALSE(press->HasThread());
    // The added block is a blank "--" separator, a header held at Pause with interval 100, and a
    // Repeat, placed just before the "-" line whose id is AutoAddEnd.
    ASSERT_TRUE(steps->SaveToFile());
    EXPECT_EQ(ReadFile("test.prg"), QByteArray("Program:            Cut start Run, 100\n"
                                               "  Wait:             1.000\n"
                                               "  Repeat:           \n"
                                               "  --:               \n"
                                               "Program:            Press start Pause, 100\n"
                                               "  Repeat:           \n"
                                               "  -:                AutoAddEnd=End of added programs\n"
                                               "  Wait:             1.000\n"));
    steps->SetAllPaused(false); // "Run": every program restarted, the new one held at its header
    ASSERT_TRUE(Eventually([&] { return press->IsHeld(); }));
    EXPECT_TRUE(Program("Cut")->IsRunning());
}

TEST_F(ProgramThreads, EveryThreadEndsWhenItsListGoesWhateverItIsDoing)
{
    // On the real clock: long waits, a poll, an event wait, a held and a stopped program.
    ClearTrace();
    // An hour's wait, a poll every 10000, an event wait, a held and a busy program would each keep
    // a thread busy for long on a real clock, so ending within five seconds shows the list wakes
    // and ends each one.
    const QStringList lines = {"Program:            Long start Run, 100",
                               "  Wait:             3600.000",
                               "  Repeat:",
                               "Program:            Poll start Run, 10000",
                               "  CondFlag:         4",
                               "  Repeat:",
                               "Program:            Event start Run, 100",
                               "  CondEvent:        5",
                               "  Repeat:",
                               "Program:            Held start Pause, 100",
                               "  Repeat:",
                               "Program:            Spin start Run, 100",
                               "Label:              L",
                               "  Goto:             L"};
    for (int round = 0; round < 2; ++round) {
        TAllSteps &list = Load(lines, false);
        list.SetClock({}); // the steady clock
        // RestartAll comes after SetClock, so the waits started here use the steady clock.
        list.RestartAll();
        ASSERT_TRUE(Eventually([&] { return Program("Long")->IsWaiting() && Program("Poll")->IsWaiting() &&
                                            Program("Event")->IsWaiting(); }));
        // Spin is stopped so that a stopped program is among the threads that must end.
        Program("Spin")->Stop();
        const auto start = std::chrono::steady_clock::now();
        // Round 0 destroys the list itself; round 1 reads the file again into the same list, which
        // must end the old threads too.
        if (round == 0)
            steps.reset(); // the list goes
        else
            ASSERT_TRUE(list.LoadFromFile(Path("test.prg"))); // or is read again
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(5)) << "round " << round;
    }
}

} // namespace
