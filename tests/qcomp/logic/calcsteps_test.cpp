// The calculation steps: their texts, the stack operators (64-bit ones with NaN, infinities
// and huge values), parameter arithmetic and exact conditions in running programs, stack
// conditions that wait, empty stacks, the control adapters and the remote control commands,
// random text, and the edit dialogs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <limits>
#include <random>

#include "fields/counter.h"
#include "fields/qspeedbutton.h"
#include "logic/availablesteps.h"
#include "logic/calcdialogs.h"
#include "logic/counterlike.h"
#include "logic/findcontrol.h"
#include "logic/progbutton.h"
#include "logic/stepcalc.h"
#include "logic/stepprogram.h"
#include "logictesting.h"
#include "settings/checkboxini.h"
#include "toolkit/form.h"
#include "toolkit/panel.h"
#include "toolkit/prompt.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTop64 = 9223372036854775807.0; // 2^63 as a double
// The six calculation commands; the random-text test feeds every one of them the same texts.
const QStringList kCommands = {"Calc", "ParamCond", "CalcStack", "StackCond", "CalcQParam", "QParamCond"};

// Looks the command up among the registered steps and clones its prototype. The result is null
// when the lookup gives no prototype.
std::unique_ptr<TStepBasic> NewStep(const QString &command)
{
    const TAvailableSteps &r = TAvailableSteps::Instance();
    const TStepBasic *prototype = r.At(r.IndexOfName(command));
    return prototype ? prototype->Create() : nullptr;
}

// A program line as the file holds it.
QString Line(const QString &command, const QString &params)
{
    // "  Calc:" is 7 characters and is padded to 20, so the parameters start in column 20, like
    // the fixed "Program:" lines the tests write out in full.
    return (QStringLiteral("  ") + command + QLatin1Char(':')).leftJustified(20) + params;
}

// Everything on the stack, bottom first; the stack is empty afterwards.
std::vector<double> TakeAll(TStepProgram &p)
{
    // Each pop goes to the front of the vector, so the result reads bottom first: a stack 1, 5
    // pops 5 and then 1, giving {1, 5}.
    std::vector<double> v;
    double x = 0;
    while (p.TryPopNumber(&x))
        v.insert(v.begin(), x);
    return v;
}

// NaN never equals itself, so NaNs in the same place count as equal here; any other difference in
// size or value fails.
bool Same(const std::vector<double> &a, const std::vector<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
            return false;
    return true;
}

std::string Text(const std::vector<double> &v)
{
    std::string s;
    for (double x : v)
        s += std::to_string(x) + " ";
    return s;
}

// Steps run in real programs loaded through the logic fixture. TearDown drops the loaded step list
// at the end of each test.
class CalcSteps : public ::testing::Test, public TLogicFixture
{
protected:
    void TearDown() override { steps.reset(); }
    // Counts the collected messages that contain `part`, so a test can check that a message
    // appeared exactly once.
    int MessagesWith(const QString &part) const { return int(messages.filter(part).size()); }
    // Loads the lines and waits until program `name` has paused itself.
    TStepProgram *RunToPause(const QStringList &lines, const QString &name, int marks)
    {
        // Fails the test and gives null when no program has that name. Otherwise it waits for at
        // least `marks` trace marks, then for the program to be paused and parked, so its
        // parameters and stack can be read.
        Load(lines);
        TStepProgram *p = Program(name);
        EXPECT_NE(p, nullptr);
        if (!p)
            return nullptr;
        EXPECT_TRUE(Eventually([&] { return Trace().size() >= marks; }, 10000)) << Trace().join(' ').toStdString();
        EXPECT_TRUE(Eventually([&] { return p->GetPaused() && p->WaitParked(0); }, 10000));
        return p;
    }
    double ParamValue(const QString &id) const
    {
        // NaN when no Double line has that id, so a missing parameter never equals any expected
        // number.
        const TOneProgStep *line = steps->FindParamStep(id);
        return line ? line->Step()->GetValue() : kNaN;
    }
};

// Stands in for a "Logic Programs" window: the programs a bound control asks for.
class TButtonPrograms : public QObject
{
    Q_OBJECT
public:
    // Names in the order StartProgram was called; every call reports success.
    QStringList started;
public slots:
    bool StartProgram(const QString &name, bool)
    {
        started << name;
        return true;
    }
};

// A counter that counts the values it is given.
class TCountingCounter : public TCounter
{
public:
    using TCounter::TCounter;
    // Counts every SetValue, including one with the value the counter already has, so a test can
    // tell "set to the same value" from "not set".
    int sets = 0;
    void SetValue(double v) override
    {
        ++sets;
        TCounter::SetValue(v);
    }
};

// "FormQ7100" with a counter, a frame holding "Counter1", an ini check box, a picture button
// and a program-bound button.
struct TControlWindow
{
    TForm form;
    TCountingCounter *counter0;
    TPanel *frame;
    TCounter *counter1;
    TCheckBoxIni *box;
    TqSpeedButton *button;
    TqProgButton *progButton;

    // Counter0 sits on the form itself, while Counter1 sits inside Frame1, so its path is
    // FormQ7100.Frame1.Counter1. All controls are parented to the form or the frame. The speed
    // button is in group 1 and may be all up, so it can be released; the program button is in
    // group 2.
    explicit TControlWindow(const QString &name = QStringLiteral("FormQ7100"))
    {
        form.SetName(name);
        counter0 = new TCountingCounter(&form);
        counter0->SetName(QStringLiteral("Counter0"));
        frame = new TPanel(&form);
        frame->SetName(QStringLiteral("Frame1"));
        counter1 = new TCounter(frame);
        counter1->SetName(QStringLiteral("Counter1"));
        box = new TCheckBoxIni(&form);
        box->SetName(QStringLiteral("cbTabAutomatic"));
        button = new TqSpeedButton(&form);
        button->SetName(QStringLiteral("Button1"));
        button->SetGroupIndex(1);
        button->SetAllowAllUp(true);
        progButton = new TqProgButton(&form);
        progButton->SetName(QStringLiteral("ProgButton1"));
        progButton->SetGroupIndex(2);
    }
};

} // namespace

// --- Texts

TEST(CalcTexts, ReadAndWriteBackAsTheFormsSay)
{
    struct Case
    {
        const char *command;
        const char *text;
        const char *written; // nullptr: as read
        bool readable;
    };
    // A step that reads its text whole writes it back the same, except that numbers are written
    // with four decimals. A text that cannot be read whole still fills every field: an unknown
    // operator becomes the table's first, and a missing or bad value becomes 0.
    const Case cases[] = {
        {"Calc", "p Count? + 1.0000", nullptr, true},
        {"Calc", "p Count? Push", nullptr, true},
        {"Calc", "p Count? Pop", nullptr, true},
        {"Calc", "p Count? = Pop", nullptr, true},
        {"Calc", "p Count? * -2.5", "p Count? * -2.5000", true},
        {"ParamCond", "p Count? >= 6.0000", nullptr, true},
        {"ParamCond", "p Count? != Pop", nullptr, true},
        {"CalcStack", "s Push 5.0000", nullptr, true},
        {"CalcStack", "s +", nullptr, true},
        {"CalcStack", "s Rotate Pop", nullptr, true},
        {"CalcStack", "s *= 0.5", "s *= 0.5000", true},
        {"CalcStack", "s Time", nullptr, true},
        {"StackCond", "s == 3.0000", nullptr, true},
        {"CalcQParam", "p FormQ7100.Frame1.Counter1 * 2.0000", nullptr, true},
        {"CalcQParam", "p .Counter1 Push", nullptr, true},
        {"QParamCond", "p FormQ7100.cbTabAutomatic = 1.0000", nullptr, true},
        // Not readable whole: an unknown operator is the table's first, a bad value 0.
        {"Calc", "p Count? ^ 2.0000", "p Count? + 2.0000", false},
        {"Calc", "p Count?  + 1", "p Count? + 0.0000", false}, // two blanks: an empty field
        {"Calc", "p Count? + abc", "p Count? + 0.0000", false},
        {"Calc", "p Count? +", "p Count? + 0.0000", false},
        {"ParamCond", "p Count? == 1.0000", "p Count? < 1.0000", false},
        {"CalcStack", "s Push", "s Push 0.0000", false},
        {"CalcStack", "s + 5", "s +", false},
        {"StackCond", "s = 3", "s < 3.0000", false},
        {"QParamCond", "p Form.Box = 1 extra", "p Form.Box = 1.0000", false},
    };
    // Writing the read text and reading it again must give the same text, so the written form is a
    // fixed point of reading.
    for (const Case &c : cases) {
        auto step = NewStep(QString::fromLatin1(c.command));
        ASSERT_NE(step, nullptr) << c.command;
        step->SetParamText(QString::fromLatin1(c.text));
        const QString expected = QString::fromLatin1(c.written ? c.written : c.text);
        EXPECT_EQ(step->GetParamText(), expected) << c.command << ": " << c.text;
        // Stable once read.
        step->SetParamText(step->GetParamText());
        EXPECT_EQ(step->GetParamText(), expected) << c.command << ": " << c.text;
    }
}

TEST_F(CalcSteps, AFileOfTheSixCommandsWritesBackByteForByteAndBadLinesAreSaidOnce)
{
    const QStringList good = {"Program:            P start Pause, 100",
                              Line("Calc", "p Count? + 1.0000"),
                              Line("Calc", "p Count? Push"),
                              Line("ParamCond", "p Count? >= 6.0000"),
                              Line("CalcStack", "s Push 5.0000"),
                              Line("StackCond", "s == 3.0000"),
                              Line("CalcQParam", "p FormQ7100.Frame1.Counter1 * 2.0000"),
                              Line("QParamCond", "p FormQ7100.cbTabAutomatic = 1.0000"),
                              "  Double:           Count?=0.0000"};
    // The text ends in a newline, as written files do, so the written bytes can equal it exactly.
    const QByteArray text = (good.join('\n') + '\n').toUtf8();
    Read(text);
    EXPECT_EQ(Written(), text);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // Two bad lines should give exactly one message each, naming what was taken in place of the
    // bad part.
    Read((QStringList{Line("Calc", "p Count? ^ 1.0000"), Line("StackCond", "s == x")}.join('\n') + '\n').toUtf8());
    EXPECT_EQ(MessagesWith("unknown operator \"^\" taken as \"+\""), 1);
    EXPECT_EQ(MessagesWith("the value \"x\" is no number"), 1);
    EXPECT_EQ(messages.size(), 2) << messages.join('\n').toStdString();
}

// --- Stack operators

TEST(CalcStackOperators, EveryOperatorOnItsStack)
{
    struct Case
    {
        const char *text;
        std::vector<double> before; // bottom first
        std::vector<double> after;
        bool cond;
    };
    const double top = kTop64;
    // In every case below the condition is false exactly where the result is 0 (a division by 0,
    // popping a 0, Xor of equal values). Rotate 3 moves the top down under two values ({1,2,3,4}
    // to {1,4,2,3}); Rotate -3 brings the third value up to the top. The bit operators work on
    // 64-bit integers: 12 And 10 is 8. Not 1e300 saturates to 2^63 - 1, whose complement is -2^63.
    // The last literal rounds to 2^53 as a double, and And with -1, all bits set, keeps it
    // exactly.
    const Case cases[] = {
        {"s +", {10, 3}, {13}, true},
        {"s -", {10, 3}, {7}, true},
        {"s *", {10, 3}, {30}, true},
        {"s /", {10, 4}, {2.5}, true},
        {"s /", {10, 0}, {0}, false},
        {"s +/-", {1, 5}, {1, -5}, true},
        {"s Swap", {1, 2}, {2, 1}, true},
        {"s Dup", {9, 7}, {9, 7, 7}, true},
        {"s Push 5.0000", {1}, {1, 5}, true},
        {"s Abs", {-4}, {4}, true},
        {"s Rotate 3.0000", {1, 2, 3, 4}, {1, 4, 2, 3}, true},
        {"s Rotate -3.0000", {1, 2, 3, 4}, {1, 3, 4, 2}, true},
        {"s Pop", {1, 2}, {1}, true},
        {"s Pop", {1, 0}, {1}, false},
        {"s And", {12, 10}, {8}, true},
        {"s Or", {12, 10}, {14}, true},
        {"s Xor", {12, 10}, {6}, true},
        {"s Xor", {5, 5}, {0}, false},
        {"s Not", {0}, {-1}, true},
        {"s += 2.5000", {1}, {3.5}, true},
        {"s *= 3.0000", {2}, {6}, true},
        // Rounded halves to even before the bit operators.
        {"s And", {2.5, 3}, {2}, true},
        {"s Or", {3.5, 0}, {4}, true},
        {"s Or", {-2.5, 0}, {-2}, true},
        // NaN is 0, infinities and huge values the nearest end of the 64-bit range.
        {"s And", {kNaN, 7}, {0}, false},
        {"s Or", {kInf, 0}, {top}, true},
        {"s Or", {-kInf, 0}, {-top}, true},
        {"s Not", {1e300}, {-top}, true},
        {"s Not", {-1e300}, {top}, true},
        {"s Not", {kNaN}, {-1}, true},
        {"s Xor", {kInf, kInf}, {0}, false},
        {"s And", {-1, 9007199254740993.0}, {9007199254740992.0}, true},
    };
    // Every case has a program of its own holding the starting stack. The step gets that program
    // through the context, is entered and then executed once.
    for (const Case &c : cases) {
        TStepProgram program;
        auto step = NewStep("CalcStack");
        step->SetParamText(QString::fromLatin1(c.text));
        for (double x : c.before)
            program.PushNumber(x);
        TStepContext context;
        context.Program = &program;
        step->Enter(context);
        step->Execute(context);
        const std::vector<double> after = TakeAll(program);
        EXPECT_TRUE(Same(after, c.after)) << c.text << " gives " << Text(after);
        EXPECT_EQ(context.Cond, c.cond) << c.text;
    }
}

TEST(CalcStackOperators, TimeIsTheLocalDayCountSince30December1899)
{
    TStepProgram program;
    auto step = NewStep("CalcStack");
    step->SetParamText("s Time");
    TStepContext context;
    context.Program = &program;
    // The step's value must fall between the local times read just before and just after it runs.
    const QDateTime from = QDateTime::currentDateTime();
    step->Enter(context);
    step->Execute(context);
    const QDateTime to = QDateTime::currentDateTime();
    const double days = program.PopNumber();
    const auto count = [](const QDateTime &t) {
        return double(QDate(1899, 12, 30).daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
    };
    EXPECT_GE(days, count(from));
    EXPECT_LE(days, count(to));
    // 1 January 2000 is 36526 days after 30 December 1899; the 0.75 day for 18:00 is dropped by
    // the floor.
    EXPECT_EQ(std::floor(count(QDateTime(QDate(2000, 1, 1), QTime(18, 0)))), 36526.0);
}

TEST_F(CalcSteps, PopNextGivesTheFollowingWaitItsSeconds)
{
    // PopNext takes the pushed 5 and gives it to the following Wait, so the wait lasts 5 seconds
    // instead of the 1 second on its line.
    Load({"Program:            P start Run, 100", Line("CalcStack", "s Push 5.0000"), Line("CalcStack", "s PopNext"),
          "  Wait:             1.000", "  Mark:             waited", "  Pause:"});
    TStepProgram *p = Program("P");
    // Step index 3 is the Wait, after the Program line, the Push and the PopNext.
    const TStepBasic *wait = steps->StepAt(3);
    ASSERT_TRUE(Eventually([&] { return p->GetCurNr() == 3; }));
    EXPECT_EQ(wait->GetValue(), 5.0);
    // At 4.9 seconds the wait has not ended. The small steps after this one cross the 5-second
    // mark, and the stack is left empty.
    Advance(4.9);
    EXPECT_TRUE(Trace().isEmpty());
    EXPECT_TRUE(Eventually([&] {
        Advance(0.05);
        return !Trace().isEmpty();
    }));
    EXPECT_EQ(p->NumberCount(), 0);
}

// --- Parameters

TEST_F(CalcSteps, ParameterArithmeticAndExactConditions)
{
    // Count? / 0 gives 0, which is false, and Keep? Push puts 7 on the stack. 0.1 + 0.2 is just
    // above 0.3, so the exact "=" is false and ">" is true. Pop then sets Sum? to that 7. A
    // missing parameter counts as 0 and makes even "!=" false, with one message for each step that
    // names it.
    TStepProgram *p = RunToPause({"Program:            P start Run, 100",
                                  Line("Calc", "p Count? / 0.0000"),
                                  "  IfTrueGoto:       Wrong",
                                  Line("Calc", "p Keep? Push"),
                                  Line("Calc", "p Sum? = 0.1000"),
                                  Line("Calc", "p Sum? + 0.2000"),
                                  Line("ParamCond", "p Sum? = 0.3000"),
                                  "  IfTrueGoto:       Wrong",
                                  Line("ParamCond", "p Sum? > 0.3000"), // 0.30000000000000004
                                  "  IfFalseGoto:      Wrong",
                                  Line("Calc", "p Sum? Pop"),
                                  Line("ParamCond", "p Sum? >= 7.0000"),
                                  "  IfFalseGoto:      Wrong",
                                  Line("Calc", "p Missing? * 1.0000"), // 0 used: false
                                  "  IfTrueGoto:       Wrong",
                                  Line("ParamCond", "p Missing? != 1.0000"),
                                  "  IfTrueGoto:       Wrong",
                                  "  Mark:             right",
                                  "  Pause:",
                                  "Label:              Wrong",
                                  "  Mark:             wrong",
                                  "  Pause:",
                                  "  Double:           Count?=5.0000",
                                  "  Double:           Keep?=7.0000",
                                  "  Double:           Sum?=0.0000"},
                                 "P", 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Trace(), QStringList{"P:right"});
    EXPECT_EQ(ParamValue("Count?"), 0.0); // divided by 0
    EXPECT_EQ(ParamValue("Keep?"), 7.0);  // pushed, unchanged
    EXPECT_EQ(ParamValue("Sum?"), 7.0);   // popped from what Push left
    EXPECT_EQ(p->NumberCount(), 0);
    EXPECT_TRUE(steps->ParamsChanged());
    EXPECT_EQ(MessagesWith("no program parameter \"Missing?\""), 2) << messages.join('\n').toStdString();
}

// --- Stack conditions and empty stacks

TEST_F(CalcSteps, AWaitingStackConditionTakesOneValuePerPoll)
{
    // The stack holds 7, 3, 1 and 2, with 2 on top. Each Advance lets the waiting StackCond poll
    // once; a poll pops one value and compares it with 3.
    Load({"Program:            W start Run, 100", Line("CalcStack", "s Push 7.0000"), Line("CalcStack", "s Push 3.0000"),
          Line("CalcStack", "s Push 1.0000"), Line("CalcStack", "s Push 2.0000"), Line("StackCond", "s == 3.0000"),
          "  Mark:             three", "  Pause:"});
    TStepProgram *w = Program("W");
    ASSERT_TRUE(Eventually([&] {
        Advance(0.1);
        return !Trace().isEmpty();
    }));
    ASSERT_TRUE(Eventually([&] { return w->GetPaused() && w->WaitParked(0); }));
    // 2, 1 and 3 taken, one a poll; 7 stays.
    EXPECT_EQ(w->NumberCount(), 1);
    EXPECT_EQ(w->PeekNumber(), 7.0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(CalcSteps, PoppingAnEmptyStackGivesZeroAndOneLinePerStepUntilTheProgramRestarts)
{
    // Each round runs "+" on an empty stack, which gives 0. StackCond pops that 0, so the
    // condition is true. Then "p Got? Pop" and "s Pop" each find the stack empty. The Goto repeats
    // the round until the test pauses the program.
    Load({"Program:            E start Run, 100", "Label:              Top", Line("CalcStack", "s +"),
          Line("StackCond", "s == 0.0000"), "  IfFalseGoto:      Wrong", Line("Calc", "p Got? Pop"),
          Line("CalcStack", "s Pop"), "  Mark:             round", "  Goto:             Top",
          "Label:              Wrong", "  Mark:             wrong", "  Pause:", "  Double:           Got?=5.0000"});
    TStepProgram *e = Program("E");
    // Five marks mean the loop has gone round several times, yet each step should have reported
    // only once.
    ASSERT_TRUE(Eventually([&] { return Trace().size() >= 5; }));
    e->Pause();
    ASSERT_TRUE(e->WaitParked(10000));
    EXPECT_FALSE(Trace().contains("E:wrong"));
    EXPECT_EQ(ParamValue("Got?"), 0.0);
    // "+" found nothing, StackCond took its 0 result, Calc and Pop found nothing.
    const QString empty = QStringLiteral("the number stack is empty, 0 taken");
    EXPECT_EQ(MessagesWith(empty), 3) << messages.join('\n').toStdString();
    EXPECT_EQ(MessagesWith("CalcStack (line 3"), 1);
    EXPECT_EQ(MessagesWith("Calc (line 6"), 1);
    EXPECT_EQ(MessagesWith("CalcStack (line 7"), 1);
    ClearTrace();
    // After Restart and Continue each step may report again, so the same three messages arrive a
    // second time, making six.
    e->Restart();
    e->Continue();
    ASSERT_TRUE(Eventually([&] { return Trace().size() >= 3; }));
    e->Pause();
    ASSERT_TRUE(e->WaitParked(10000));
    EXPECT_EQ(MessagesWith(empty), 6) << messages.join('\n').toStdString();
}

// --- Control adapters and remote commands

TEST(CounterLike, AdaptersReadAndSetTheirControls)
{
    TControlWindow w;
    // Counter.
    auto counter = MakeCounterLike(w.counter1);
    ASSERT_NE(counter, nullptr);
    counter->SetValue(2.5);
    EXPECT_EQ(w.counter1->GetValue(), 2.5);
    EXPECT_EQ(counter->GetValue(), 2.5);
    // Check box: |x| truncated, modulo 2, or 3 with the greyed state.
    auto box = MakeCounterLike(w.box);
    ASSERT_NE(box, nullptr);
    struct BoxCase
    {
        bool grey;
        double x;
        int state;
    };
    // Without greying, the state is the truncated |x| modulo 2: -2 gives 0 and 2.9 gives 0. With
    // greying it is modulo 3: 5 gives 2 and -4.7 gives 1. Both 1e30 and 1e30 + 2 are the same even
    // double. Every case starts from checked.
    const BoxCase boxCases[] = {{false, 1, 1}, {false, 3, 1},    {false, -2, 0}, {false, 2.9, 0}, {false, kNaN, 0},
                                {false, 1e30, 0}, {false, 1e30 + 2, 0}, {false, kInf, 1}, {true, 2, 2},  {true, 5, 2},   {true, -4.7, 1}, {true, kNaN, 0},
                                {true, 0.99, 0}};
    for (const BoxCase &c : boxCases) {
        w.box->SetAllowGrayed(c.grey);
        w.box->SetState(TCheckBox::cbChecked);
        box->SetValue(c.x);
        EXPECT_EQ(int(w.box->State()), c.state) << c.grey << " " << c.x;
        EXPECT_EQ(box->GetValue(), c.state);
    }
    // Speed button.
    auto button = MakeCounterLike(w.button);
    ASSERT_NE(button, nullptr);
    // 1 presses the button down and 0 lets it up. -1 clicks it; here the click leaves it down.
    button->SetValue(1);
    EXPECT_TRUE(w.button->Down());
    EXPECT_EQ(button->GetValue(), 1.0);
    button->SetValue(0);
    EXPECT_FALSE(w.button->Down());
    button->SetValue(-1); // a click
    EXPECT_TRUE(w.button->Down());
    int clicks = 0;
    QObject::connect(w.button, &TControl::OnClick, [&clicks] { ++clicks; });
    // 2 presses without releasing and -2 releases, giving one click. A second -2, or any other
    // value such as 7 or 1.5, changes nothing and fires no click.
    button->SetValue(2); // press ...
    EXPECT_TRUE(w.button->Pressed());
    EXPECT_TRUE(w.button->Down());
    button->SetValue(-2); // ... and release: a click
    EXPECT_FALSE(w.button->Pressed());
    EXPECT_FALSE(w.button->Down());
    EXPECT_EQ(clicks, 1);
    button->SetValue(-2); // a release without a press is nothing
    button->SetValue(7);
    button->SetValue(1.5);
    EXPECT_FALSE(w.button->Down());
    EXPECT_EQ(clicks, 1);
    // Anything else gives none.
    EXPECT_EQ(MakeCounterLike(w.frame), nullptr);
    EXPECT_EQ(MakeCounterLike(nullptr), nullptr);
}

TEST(CounterLike, QuietButtonValuesRunNoProgram)
{
    TControlWindow w;
    TButtonPrograms programs;
    w.progButton->Progs()->SetNames({"Up", "Down"});
    // Start requests from the program button go to `programs`, which records each name it is asked
    // to start.
    w.progButton->Progs()->SetFormProg(&programs);
    auto button = MakeCounterLike(w.progButton);
    ASSERT_NE(button, nullptr);
    // 101 and 100 press the button down and let it up without starting a program. 1 and then 0
    // start "Down" and then "Up", the reverse of the order the names were given.
    button->SetValue(101);
    EXPECT_TRUE(w.progButton->Down());
    button->SetValue(100);
    EXPECT_FALSE(w.progButton->Down());
    EXPECT_TRUE(programs.started.isEmpty());
    button->SetValue(1);
    EXPECT_EQ(button->GetValue(), 1.0);
    button->SetValue(0);
    EXPECT_EQ(button->GetValue(), 0.0);
    EXPECT_EQ(programs.started, (QStringList{"Down", "Up"}));
}

TEST(CounterLike, RemoteCommandsFindControlsByWindowAndFramePath)
{
    TControlWindow w;
    // A command is "window.frame.control operator value", and a query is the path alone. Both find
    // the control through the window name and the frame path.
    EXPECT_TRUE(CalcControl("FormQ7100.cbTabAutomatic = 1"));
    EXPECT_EQ(QueryControl("FormQ7100.cbTabAutomatic"), 1.0);
    EXPECT_TRUE(w.box->Checked());

    w.counter1->SetValue(2);
    // A decimal comma is read too, and any text after the value or the path is ignored. Traced: 2
    // + 2.5 gives 4.5, times 2 gives 9, and / 0 gives 0. A value that is no number still returns
    // true.
    EXPECT_TRUE(CalcControl("FormQ7100.Frame1.Counter1 + 2,5"));
    EXPECT_EQ(w.counter1->GetValue(), 4.5);
    EXPECT_TRUE(CalcControl("FormQ7100.Frame1.Counter1 * 2.0 times"));
    EXPECT_EQ(QueryControl("FormQ7100.Frame1.Counter1 whatever follows"), 9.0);
    EXPECT_TRUE(CalcControl("FormQ7100.Frame1.Counter1 / 0"));
    EXPECT_EQ(w.counter1->GetValue(), 0.0);
    EXPECT_TRUE(CalcControl("FormQ7100.Frame1.Counter1 - x"));
    EXPECT_EQ(w.counter1->GetValue(), 0.0);

    // "=" with the value it has sets nothing; another character changes nothing.
    w.counter0->SetValue(3);
    w.counter0->sets = 0;
    EXPECT_TRUE(CalcControl("FormQ7100.Counter0 = 3"));
    EXPECT_TRUE(CalcControl("FormQ7100.Counter0 % 5"));
    EXPECT_EQ(w.counter0->sets, 0);
    EXPECT_TRUE(CalcControl("FormQ7100.Counter0 = 4"));
    EXPECT_EQ(w.counter0->sets, 1);

    // A command fails without an operator, with a missing window or frame, or on a control that
    // has no number. A query in those cases, or with an empty text, gives 0.
    EXPECT_FALSE(CalcControl("FormQ7100.Counter0"));                // no operator
    EXPECT_FALSE(CalcControl("FormQ7100.Frame9.Counter1 = 1"));     // a missing frame
    EXPECT_FALSE(CalcControl("FormQ7100.Frame1 = 1"));              // no number control
    EXPECT_FALSE(CalcControl("Nowhere.Counter0 = 1"));
    EXPECT_EQ(QueryControl("FormQ7100.Frame9.Counter1"), 0.0);
    EXPECT_EQ(QueryControl(""), 0.0);
}

TEST(CounterLike, AnEmptyWindowNameTakesTheFirstWindowHoldingTheControl)
{
    TControlWindow first(QStringLiteral("FormFirst"));
    TControlWindow second(QStringLiteral("FormSecond"));
    first.counter1->SetValue(1);
    second.counter1->SetValue(2);
    // With no window name, the window made first that holds the path is used, both for queries and
    // for commands; the second window's counter keeps its 2.
    EXPECT_EQ(QueryControl(".Frame1.Counter1"), 1.0);
    EXPECT_TRUE(CalcControl(".Frame1.Counter1 = 5"));
    EXPECT_EQ(first.counter1->GetValue(), 5.0);
    EXPECT_EQ(second.counter1->GetValue(), 2.0);
}

TEST_F(CalcSteps, ControlStepsInAProgramWorkOnTheGuiThread)
{
    TControlWindow w;
    w.counter1->SetValue(3);
    // Counter1 goes from 3 to 6, and the box is set and tested as checked. The pushed 6 is then
    // popped into Button1, but 6 is no button value, so the button stays up. The missing Frame9
    // counts as 0: both its formula and its condition are false, and each reports once.
    Load({"Program:            Q start Run, 100",
          Line("CalcQParam", "p FormQ7100.Frame1.Counter1 * 2.0000"),
          Line("CalcQParam", "p FormQ7100.cbTabAutomatic = 1.0000"),
          Line("QParamCond", "p FormQ7100.cbTabAutomatic = 1.0000"),
          "  IfFalseGoto:      Wrong",
          Line("CalcQParam", "p FormQ7100.Frame1.Counter1 Push"),
          Line("CalcQParam", "p .Button1 = Pop"), // the pushed 6: no button value, nothing
          Line("CalcQParam", "p FormQ7100.Frame9.Counter1 * 1.0000"), // 0 used: false
          "  IfTrueGoto:       Wrong",
          Line("QParamCond", "p FormQ7100.Frame9.Counter1 = 0.0000"),
          "  IfTrueGoto:       Wrong",
          "  Mark:             right",
          "  Pause:",
          "Label:              Wrong",
          "  Mark:             wrong",
          "  Pause:"});
    ASSERT_TRUE(Eventually([&] { return !Trace().isEmpty(); }));
    EXPECT_EQ(Trace(), QStringList{"Q:right"});
    EXPECT_EQ(w.counter1->GetValue(), 6.0);
    EXPECT_TRUE(w.box->Checked());
    EXPECT_FALSE(w.button->Down());
    ASSERT_TRUE(Eventually([&] { return Program("Q")->WaitParked(0); }));
    // One message each from the CalcQParam and the QParamCond step that name the missing path.
    EXPECT_EQ(MessagesWith("\"FormQ7100.Frame9.Counter1\""), 2) << messages.join('\n').toStdString();
}

// --- Random text

TEST(CalcTexts, RandomTextIntoEveryReaderIsTakenAndStableAfterOneRead)
{
    // Tokens mix step words, operators, odd numbers, dots and paths, blanks, tabs, a non-ASCII
    // letter and a 150-character word.
    const QStringList tokens = {"p", "s", " ", "  ", "Pop", "Push", "PopNext", "Rotate", "+", "-", "==", "=", "<",
                                ">=", "*=", "1.5", "-0", "abc", "nan", "inf", "1e400", ".", "Form.", "Frame1.Counter1",
                                "Count?", "ä", "\t", ";", ",", QString(150, 'x')};
    // A fixed seed makes the same 400 texts on every run; each text joins 0 to 6 tokens.
    std::mt19937 random(17);
    TControlWindow w;
    // The steps speak through a list of their own (not placed on its lines).
    TAllSteps list;
    QStringList said;
    list.SetMessageHandler([&said](const QString &m) { said << m; });
    for (int round = 0; round < 400; ++round) {
        QString text;
        const int n = int(random() % 7);
        for (int i = 0; i < n; ++i)
            text += tokens.at(int(random() % tokens.size()));
        // Every command reads the text, writes it, reads that and must write it the same. It then
        // runs once on a stack holding one number.
        for (const QString &command : kCommands) {
            auto step = NewStep(command);
            step->Steps = &list;
            step->SetParamText(text);
            const QString once = step->GetParamText();
            step->SetParamText(once);
            EXPECT_EQ(step->GetParamText(), once) << command.toStdString() << ": \"" << text.toStdString() << "\"";
            TStepProgram program;
            program.PushNumber(1);
            TStepContext context;
            context.Program = &program;
            step->Enter(context);
            step->Execute(context);
        }
    }
    // Every message that came out must start with the name of the step that said it.
    for (const QString &m : std::as_const(said))
        EXPECT_TRUE(std::any_of(kCommands.begin(), kCommands.end(), [&m](const QString &c) { return m.startsWith(c); }))
            << m.toStdString();
}

// --- Dialogs

TEST_F(CalcSteps, TheDialogsPresetTheStepAndStoreTheAnswer)
{
    // StepAt(2) is the Calc line, after the two Double lines.
    Read((QStringList{"  Double:           Count?=1.0000", "  Double:           Other?=1.0000",
                      Line("Calc", "p Count? + 1.0000")}
              .join('\n') +
          '\n')
             .toUtf8());
    TScopedPrompts prompts;
    TStepBasic *calc = steps->StepAt(2);
    // Operator numbers index each dialog's own list: 3 gives "/" in this formula, while in the
    // condition dialogs 4 is ">=" and 2 is "=".
    prompts->Answer(mrOk, QVariantMap{{"operand", "Other?"}, {"operator", 3}, {"value", 2.5}, {"pop", false}});
    ASSERT_TRUE(calc->Ask());
    const TPromptRequest r = prompts->Asked().last();
    EXPECT_EQ(r.title, QStringLiteral("Give formula"));
    // The dialog lists the parameters and is preset with the step's current operand.
    EXPECT_EQ(r.values.value("params").toStringList(), (QStringList{"Count?", "Other?"}));
    EXPECT_EQ(r.values.value("operand").toString(), QStringLiteral("Count?"));
    EXPECT_EQ(calc->GetParamText(), QStringLiteral("p Other? / 2.5000"));
    // Cancel, or an operand of two words, leaves the step as it was and returns false.
    prompts->Answer(mrCancel);
    EXPECT_FALSE(calc->Ask());
    EXPECT_EQ(calc->GetParamText(), QStringLiteral("p Other? / 2.5000"));
    prompts->Answer(mrOk, QVariantMap{{"operand", "Two words"}, {"operator", 0}, {"value", 1.0}, {"pop", false}});
    EXPECT_FALSE(calc->Ask());
    EXPECT_EQ(calc->GetParamText(), QStringLiteral("p Other? / 2.5000"));

    auto cond = NewStep("ParamCond");
    prompts->Answer(mrOk, QVariantMap{{"operand", "Count?"}, {"operator", 4}, {"value", 6.0}, {"pop", true}});
    ASSERT_TRUE(cond->Ask());
    EXPECT_EQ(prompts->Asked().last().title, QStringLiteral("Give condition for parameter"));
    EXPECT_EQ(cond->GetParamText(), QStringLiteral("p Count? >= Pop"));

    auto stack = NewStep("CalcStack");
    // Operator 7 is Push, and the list of pop counts tells the dialog that the first operator
    // takes two values.
    prompts->Answer(mrOk, QVariantMap{{"operator", 7}, {"value", 5.0}, {"pop", false}});
    ASSERT_TRUE(stack->Ask());
    EXPECT_EQ(prompts->Asked().last().values.value("pops").toList().value(0).toInt(), 2);
    EXPECT_EQ(stack->GetParamText(), QStringLiteral("s Push 5.0000"));
    // "+" uses no value, so the pop box is dropped and IsPop stays false. Operator 19 is refused.
    prompts->Answer(mrOk, QVariantMap{{"operator", 0}, {"value", 5.0}, {"pop", true}});
    ASSERT_TRUE(stack->Ask());
    EXPECT_EQ(stack->GetParamText(), QStringLiteral("s +"));
    EXPECT_FALSE(stack->IsPop()); // "+" takes no value: nothing popped for it
    prompts->Answer(mrOk, QVariantMap{{"operator", 19}, {"value", 5.0}, {"pop", false}});
    EXPECT_FALSE(stack->Ask());

    TControlWindow w;
    auto control = NewStep("CalcQParam");
    prompts->Answer(mrOk, QVariantMap{{"form", "FormQ7100"}, {"control", "Frame1.Counter1"}, {"operator", 2},
                                      {"value", 2.0}, {"pop", false}});
    ASSERT_TRUE(control->Ask());
    EXPECT_EQ(prompts->Asked().last().title, QStringLiteral("Give formula for QParam"));
    EXPECT_TRUE(prompts->Asked().last().values.value("windows").toStringList().contains("FormQ7100"));
    EXPECT_EQ(control->GetParamText(), QStringLiteral("p FormQ7100.Frame1.Counter1 * 2.0000"));
    auto qcond = NewStep("QParamCond");
    prompts->Answer(mrOk, QVariantMap{{"form", "FormQ7100"}, {"control", "cbTabAutomatic"}, {"operator", 2},
                                      {"value", 1.0}, {"pop", false}});
    ASSERT_TRUE(qcond->Ask());
    EXPECT_EQ(prompts->Asked().last().title, QStringLiteral("Give condition for parameter"));
    EXPECT_EQ(qcond->GetParamText(), QStringLiteral("p FormQ7100.cbTabAutomatic = 1.0000"));
    // Every prompt shown had an answer ready.
    EXPECT_EQ(prompts->Unexpected(), 0);
}

TEST(CalcDialogs, StackFormulaShowsTheValueOnlyWhereTheOperatorUsesIt)
{
    TFormStackFormula form;
    QVariantList popList;
    QVariantList uses;
    // For each operator, how many values it pops and whether it uses the value field; the dialog
    // shows both.
    for (int i = 0; i < StackOperators().size(); ++i) {
        popList << StackOperatorInfo(i).Pops;
        uses << bool(StackOperatorInfo(i).UsesValue);
    }
    TPromptRequest r;
    r.title = QStringLiteral("Give formula");
    r.values = {{"operators", StackOperators()}, {"pops", popList}, {"usesValue", uses},
                {"operator", int(soPush)}, {"value", 5.0}, {"pop", false}};
    // Answer runs the dialog modally, so the checks are queued to run inside its event loop.
    // SetModalResult ends the loop.
    QTimer::singleShot(0, &form, [&] {
        EXPECT_TRUE(form.ValueBox()->isVisible());
        // Push pops nothing and uses the value, Swap pops 2 without a value, and MulValue pops 1
        // and uses the value. A checked pop box hides the value box even for Push.
        EXPECT_EQ(form.TakesLabel()->text(), QStringLiteral("0"));
        form.PopBox()->setChecked(true);
        EXPECT_FALSE(form.ValueBox()->isVisible());
        form.PopBox()->setChecked(false);
        form.Operators()->setCurrentRow(soSwap);
        EXPECT_FALSE(form.ValueBox()->isVisible());
        EXPECT_EQ(form.TakesLabel()->text(), QStringLiteral("2"));
        form.Operators()->setCurrentRow(soMulValue);
        EXPECT_TRUE(form.ValueBox()->isVisible());
        EXPECT_EQ(form.TakesLabel()->text(), QStringLiteral("1"));
        for (QPushButton *b : form.findChildren<QPushButton *>())
            EXPECT_GE(b->height(), 40) << b->text().toStdString();
        form.SetModalResult(mrOk);
    });
    const TPromptAnswer a = form.Answer(r);
    EXPECT_EQ(a.result, mrOk);
    EXPECT_EQ(a.value.toMap().value("operator").toInt(), int(soMulValue));
    EXPECT_EQ(form.Caption(), QStringLiteral("Give formula"));
}

TEST(CalcDialogs, ControlFormulaListsCountersAndBoxesThenButtonsAfterAPick)
{
    TControlWindow w;
    TFormControlFormula form;
    TPromptRequest r;
    r.title = QStringLiteral("Give formula for QParam");
    r.values = {{"windows", QWindowNames()}, {"form", "FormQ7100"}, {"control", "Frame1.Counter1"},
                {"operators", ParamOperators()}, {"operator", 0}, {"value", 0.0}, {"pop", false}};
    QTimer::singleShot(0, &form, [&] {
        QStringList shown;
        for (int i = 0; i < form.Controls()->count(); ++i)
            shown << form.Controls()->item(i)->text();
        // At first the list holds counters and boxes, the framed one by its frame path, with the
        // preset control selected.
        EXPECT_EQ(shown, (QStringList{"Counter0", "cbTabAutomatic", "Frame1.Counter1"}));
        EXPECT_EQ(form.Controls()->currentItem() ? form.Controls()->currentItem()->text() : QString(),
                  QStringLiteral("Frame1.Counter1"));
        QListWidgetItem *item = form.Windows()->findItems("FormQ7100", Qt::MatchFixedString).value(0);
        ASSERT_NE(item, nullptr);
        // Clicking the window in the list adds its buttons to the controls list; the preset
        // control is still the answer.
        emit form.Windows()->itemClicked(item);
        shown.clear();
        for (int i = 0; i < form.Controls()->count(); ++i)
            shown << form.Controls()->item(i)->text();
        EXPECT_TRUE(shown.contains("Button1"));
        EXPECT_TRUE(shown.contains("ProgButton1"));
        form.SetModalResult(mrOk);
    });
    const TPromptAnswer a = form.Answer(r);
    EXPECT_EQ(a.result, mrOk);
    EXPECT_EQ(a.value.toMap().value("control").toString(), QStringLiteral("Frame1.Counter1"));
}

#include "calcsteps_test.moc"
