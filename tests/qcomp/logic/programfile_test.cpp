// The program model: the command registry, the program file read and written back, the
// parameter section, changing a line's command, and the text forms of the steps.
#include <gtest/gtest.h>

#include <QSet>
#include <climits>
#include <typeinfo>

#include "logic/allsteps.h"
#include "logic/astack.h"
#include "logic/availablesteps.h"
#include "logic/stepcomment.h"
#include "logic/stepgoto.h"
#include "logic/stepprogram.h"
#include "logictesting.h"
#include "paratesting.h"
#include "settings/inifile.h"

namespace {

// Every command of the registry once or more, in the form the list writes.
const char kEveryCommand[] =
    "  ---:              Demo line: every command\n"
    "  ---:              Second block   |   3\n"
    "  ---:              Cut | press   |   2\n"
    "  --:               Cutting                                  # the cut sequence\n"
    "  -:                Goto::Again\n"
    "Program:            Cut start Pause, 100\n"
    "Label:              Again\n"
    "  Goto:             Again\n"
    "  Goto:             Again  in  Other\n"
    "  Goto:             -1\n"
    "  IfTrueGoto:       2\n"
    "  IfFalseGoto:      JumpBack=Again\n"
    "  Repeat:           \n"
    "  Pause:            Other\n"
    "  Run:              Other\n"
    "  Start:            Other\n"
    "  Wait:             WaitCut=2.500                            # blade down\n"
    "  Call:             Sub\n"
    "  Double:           CarryRetHz?=12.0000\n"
    "  Double:           Pop\n"
    "  CondAInpOn:       InReady\n"
    "  CondAInpOff:      InReady\n"
    "  DoAOutOn:         25 Cutter down valve\n"
    "  DoAOutOff:        OutBlade\n"
    "  IOSimuOn:         InReady\n"
    "  IOSimuOff:        InReady\n"
    "  CondMeas>:        1500.0;1\n"
    "  CondMeas<:        Pop;2\n"
    "  CondMove:         MoveOn=-50.0;1\n"
    "  SetCounter:       2.0;3;m\n"
    "  GetCounter:       0.0;3\n"
    "  SetPriority:      3\n"
    "  Post:             1 CutDone;10;0\n"
    "  Post:             27 ShowMessage;6;0;Cut done; and counted\n"
    "  Post:             77 ;3;-5\n"
    "  ParaSave:         Line;P1;2.5;R\n"
    "  ParaWrite:        Line;P1;Pop;N\n"
    "  ParaRead:         Conveyer;P1;2.5\n"
    "  ParaSetBits:      Line;P2;4;NR\n"
    "  ParaResetBits:    Line;P2;4\n"
    "  ParaCondIsBitsSet:Line;P2;-1\n"
    "  ParaCondIsBitsReset:Line;P2;33\n"
    "  Calc:             p Count? + 1.0000\n"
    "  Calc:             p Count? Push\n"
    "  ParamCond:        p Count? >= 6.0000\n"
    "  CalcStack:        s Push 5.0000\n"
    "  CalcStack:        s +\n"
    "  StackCond:        s == Pop\n"
    "  CalcQParam:       p FormQ7100.Frame1.Counter1 * 2.0000\n"
    "  QParamCond:       p FormQ7100.cbTabAutomatic = 1.0000\n"
    "  Inverter:         Line;Hz;25.0\n"
    "  Inverter:         Conveyer;WatchDogPause;Pop\n"
    "  CondAskPasswd:    \n"
    "  SetExtraProg:     FormQ7100.Frame1.Button1.1 MyProg\n"
    "  SetTextProg:      FormQ7100.Label1.Caption New text\n"
    "  Repeat:           \n"
    "Program:            Other start Run, 50\n"
    "Label:              Sub\n"
    "  Repeat:           \n";

// Checks the program list model against program text that the fixture reads from bytes: Read
// parses text into a TAllSteps, Written returns what a save would write, and messages collects
// what the list reports. The shared TAvailableSteps registry fixes the index of each command, and
// ChangeCommand, InsertLine and CommandIndex all work with those indexes. Every list ends in one
// empty line without a step, so n kept command lines give a Count() of n plus one. Parameter
// values go to an ini file beside the program file and win over the program text on the next read.
// The last test exercises the int and double stacks on their own.
class ProgramFile : public ::testing::Test, public TLogicFixture
{
protected:
    // The parameter groups and inverters the "Para" and "Inverter" lines name.
    TParaGroups groups_;
    TScopedGate gate_;
};

// Only the first 45 entries are compared because the registry may hold more after them; their
// order matters because ChangeCommand and InsertLine take these positions as command numbers.
TEST_F(ProgramFile, RegistryHoldsTheCommandsInTheirFixedOrderAndMakesEachFromItsOwnClass)
{
    const TAvailableSteps &r = TAvailableSteps::Instance();
    const QStringList expected = {
        "---", "--", "-", "Label", "Program", "Goto", "IfTrueGoto", "IfFalseGoto", "Repeat", "Pause",
        "Run", "Start", "Wait", "Call", "Double", "CondAInpOn", "CondAInpOff", "DoAOutOn", "DoAOutOff",
        "IOSimuOn", "IOSimuOff", "CondMeas>", "CondMeas<", "CondMove", "SetCounter", "GetCounter",
        "SetPriority", "Post", "ParaSave", "ParaWrite", "ParaRead", "ParaSetBits", "ParaResetBits",
        "ParaCondIsBitsSet", "ParaCondIsBitsReset", "Calc", "ParamCond", "CalcStack", "StackCond",
        "CalcQParam", "QParamCond", "Inverter", "CondAskPasswd", "SetExtraProg", "SetTextProg"};
    ASSERT_GE(r.Count(), 45);
    EXPECT_EQ(r.Names().mid(0, 45), expected);
    // Create on each prototype must return an object of the prototype's own dynamic class, so a
    // step made from the registry behaves as that command; the explanation check shows each of the
    // 45 has its own help text instead of the base one.
    for (int i = 0; i < 45; ++i) {
        const TStepBasic *p = r.At(i);
        const auto made = p->Create();
        EXPECT_EQ(typeid(*made), typeid(*p)) << p->CommandName().toStdString();
        EXPECT_EQ(made->CommandName(), p->CommandName());
        EXPECT_NE(p->Explanation(), QStringLiteral("Never use directly!")) << p->CommandName().toStdString();
    }
    // IndexOfName ignores surrounding blanks and letter case, so "  goto " finds Goto at 5 and
    // "IFTRUEGOTO" finds 6, while a longer name such as "Gotox" matches nothing and gives -1.
    EXPECT_EQ(r.IndexOfName("  goto "), 5);
    EXPECT_EQ(r.IndexOfName("IFTRUEGOTO"), 6);
    EXPECT_EQ(r.IndexOfName("Gotox"), -1);
    // Index 15 is CondAInpOn in the order above; the double blank inside its explanation is
    // compared exactly.
    EXPECT_EQ(r.At(15)->Explanation(), QStringLiteral("True when selected input is on  (state)."));
}

TEST_F(ProgramFile, EveryCommandReadsAndWritesBackByteForByteWithItsLineEnds)
{
    // The same text is read once with LF and once with CR LF line ends, and each pass must be
    // written back unchanged, so the writer keeps the line end it read.
    for (const QByteArray &eol : {QByteArray("\n"), QByteArray("\r\n")}) {
        SCOPED_TRACE(eol == "\n" ? "LF" : "CR LF");
        QByteArray text(kEveryCommand);
        text.replace("\n", eol);
        TAllSteps &list = Read(text);
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        QSet<QString> commands;
        // The loop stops before the last line because that is the empty end line, which has no
        // step; the set must reach 45, so the sample text names every registered command at least
        // once.
        for (int i = 0; i < list.Count() - 1; ++i)
            commands << list.StepAt(i)->CommandName();
        EXPECT_EQ(commands.size(), 45);
        EXPECT_TRUE(list.At(list.Count() - 1)->IsEmpty());
        EXPECT_EQ(Written(), text);
    }
}

TEST_F(ProgramFile, LinesAreSplitIntoCommandIdParametersAndComment)
{
    // One line of program text and the step expected from it; command is nullptr when the line
    // must make no step at all.
    struct Case
    {
        const char *line;
        const char *command; // nullptr: the line is dropped
        const char *id;
        const char *params;
        const char *comment;
    };
    // Text refused as an id stays in the parameters: a Wait then reads "1abc=1.5" as a number and
    // shows 0.000, while a Goto keeps the whole text as its target.
    const Case cases[] = {
        {"  Wait: WaitA=1.5", "Wait", "WaitA", "1.500", ""},
        {"  Wait: 1abc=1.5", "Wait", "", "0.000", ""},        // an id never starts with a digit
        {"  Goto: a b=c", "Goto", "", "a b=c", ""},           // nor holds a blank
        {"  Goto: a,b=c", "Goto", "", "a,b=c", ""},
        {"  Goto: X==1", "Goto", "", "X==1", ""},             // "==" is no id
        {"  Goto: X=", "Goto", "", "X=", ""},                 // nor a trailing "="
        {"goto:Again # back up", "Goto", "", "Again", "back up"},
        {"  Label:  Start2  ", "Label", "Start2", "Start2", ""},
        {"Label: a=b", "Label", "b", "b", ""},                // a label's name is its text
        {"# Wait: 1", nullptr, "", "", ""},                   // "#" before ":"
        {"A=1: Wait", nullptr, "", "", ""},                   // "=" before ":"
        {"no colon here", nullptr, "", "", ""},
        {"", nullptr, "", "", ""},
    };
    // messages is cleared per case so a dropped line is shown to be dropped silently, not
    // reported.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        messages.clear();
        TAllSteps &list = Read(QByteArray(c.line) + "\n");
        if (!c.command) {
            // A dropped line leaves only the empty end line, so Count() is 1; a kept line gives 2.
            EXPECT_EQ(list.Count(), 1);
            EXPECT_TRUE(messages.isEmpty());
            continue;
        }
        ASSERT_EQ(list.Count(), 2);
        const TStepBasic *s = list.StepAt(0);
        EXPECT_EQ(s->CommandName(), QString(c.command));
        EXPECT_EQ(s->Id, QString(c.id));
        EXPECT_EQ(s->GetParamText(), QString(c.params));
        EXPECT_EQ(s->Comment, QString(c.comment));
    }
}

TEST_F(ProgramFile, UnknownCommandsAndAMissingFileAreReportedAndLeaveTheEmptyLine)
{
    // The unknown second line is reported with 1 after the colon, that is, its index from zero,
    // and is dropped while the Wait lines around it stay, so three input lines give two steps plus
    // the end line.
    TAllSteps &list = Read("  Wait:             1.000\n  Frobnicate: x=1\n  Wait:             2.000\n");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(messages, QStringList{"Unknown command: Frobnicate:1"});

    messages.clear();
    // LoadFromFile still returns true for a missing file; the list falls back to the lone empty
    // line and the message names the full path.
    ASSERT_TRUE(list.LoadFromFile(Path("missing.prg")));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.At(0)->IsEmpty());
    EXPECT_EQ(messages, QStringList{"Logic program file: " + Path("missing.prg") + " not found!"});
    // A later save creates the file; an unchanged list writes nothing.
    EXPECT_TRUE(list.SaveToFile());
    EXPECT_FALSE(QFile::exists(Path("missing.prg")));
    list.InsertLine(0, TAvailableSteps::Instance().IndexOfName("Wait"));
    EXPECT_TRUE(list.SaveToFile());
    EXPECT_EQ(ReadFile("missing.prg"), QByteArray("  Wait:             0.000\n"));
}

TEST_F(ProgramFile, ParametersLiveInTheIniFileAndOverrideTheProgramFile)
{
    // The ini file already has another section, so the save must merge [ProgramParams] into it, as
    // the kept Site Name shows.
    WriteFile("p.ini", "[Site]\nName=Demo\n");
    TAllSteps &list = Read("  Double:           CarryRetHz?=5.0000\n  Double:           Plain=7.0000\n");
    // CarryRetHz?, with its trailing question mark, is taken as a parameter while Plain is
    // refused; the name must match exactly, case included.
    EXPECT_TRUE(list.SetParamByName("CarryRetHz?", 12));
    EXPECT_FALSE(list.SetParamByName("Plain", 1)); // not a parameter
    EXPECT_FALSE(list.SetParamByName("carryrethz?", 1)); // ids compare exactly
    EXPECT_TRUE(list.ParamsChanged());
    // Saving clears ParamsChanged; the value 12 lands in the ini file as "12.00000", five
    // decimals, while the program file keeps 5.0000.
    ASSERT_TRUE(list.SaveToFile());
    EXPECT_FALSE(list.ParamsChanged());

    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(Path("p.ini")));
    EXPECT_EQ(ini.ReadString("ProgramParams", "CarryRetHz?"), QStringLiteral("12.00000"));
    EXPECT_EQ(ini.ReadString("Site", "Name"), QStringLiteral("Demo"));
    EXPECT_FALSE(ini.ValueExists("ProgramParams", "Plain"));
    // The program file itself was not changed, and the next load takes the stored value.
    EXPECT_EQ(ReadFile("p.prg"), QByteArray("  Double:           CarryRetHz?=5.0000\n  Double:           Plain=7.0000\n"));
    // Reading the unchanged program text again applies the stored 12 over its 5.0000, and this
    // load does not count as a parameter change.
    TAllSteps &again = Read(ReadFile("p.prg"));
    EXPECT_DOUBLE_EQ(again.FindParamStep("CarryRetHz?")->Step()->GetValue(), 12.0);
    EXPECT_FALSE(again.ParamsChanged());
}

TEST_F(ProgramFile, ChangingACommandCommentsOutAndRestoresTheStep)
{
    // The Goto carries an id and a comment so the test can show that both are dropped when the
    // line becomes a comment.
    TAllSteps &list = Read("  Goto:             GotoId=Again  in  Other # why\n");
    TOneProgStep *line = list.At(0);
    const TAvailableSteps &r = TAvailableSteps::Instance();
    const int comment = r.IndexOfName("-");

    // Changing to "-" keeps the old step as text: its command name, "::" and its parameter text,
    // so this Goto becomes "Goto::Again  in  Other".
    ASSERT_TRUE(list.ChangeCommand(0, comment));
    EXPECT_EQ(line->Step()->CommandName(), QStringLiteral("-"));
    EXPECT_EQ(line->Step()->GetParamText(), QStringLiteral("Goto::Again  in  Other"));
    EXPECT_TRUE(line->Step()->Id.isEmpty());     // id and comment do not travel
    EXPECT_TRUE(line->Step()->Comment.isEmpty());

    // Asking for "-" on a "-" line whose text has the "Name::params" form rebuilds the named step
    // from the text after "::", so the Goto, its target and its program come back.
    ASSERT_TRUE(list.ChangeCommand(0, comment)); // "-" again: the step comes back
    auto *back = dynamic_cast<TStepGoto *>(line->Step());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(line->CommandIndex(), r.IndexOfName("Goto"));
    EXPECT_EQ(back->Target, QStringLiteral("Again"));
    EXPECT_EQ(back->InProgram, QStringLiteral("Other"));
    EXPECT_EQ(back->Line, 0);

    // The same command changes nothing; the empty end line and unknown indexes change
    // nothing either.
    back->Id = "Keep";
    // Changing to the command the line already has returns false and keeps the step object, as the
    // id "Keep" surviving shows.
    EXPECT_FALSE(list.ChangeCommand(0, r.IndexOfName("Goto")));
    EXPECT_EQ(line->Step()->Id, QStringLiteral("Keep"));
    EXPECT_FALSE(list.ChangeCommand(1, comment));
    EXPECT_FALSE(list.ChangeCommand(0, r.Count()));
    EXPECT_FALSE(list.ChangeCommand(0, -1));
    EXPECT_NE(line->Step(), nullptr);
    EXPECT_FALSE(list.DeleteLine(1));
    // Deleting the only real line leaves just the empty end line.
    EXPECT_TRUE(list.DeleteLine(0));
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(ProgramFile, APlainCommentChangedToAnotherCommentIsCommentedAndComesBack)
{
    // The "-" text has no "::", so it is a plain comment and not a stored step.
    TAllSteps &list = Read("  -:                Hello\n");
    const TAvailableSteps &r = TAvailableSteps::Instance();
    // Changing the plain "-" to "--" stores it in the same "Name::params" form as any other
    // command, here "-::Hello".
    ASSERT_TRUE(list.ChangeCommand(0, r.IndexOfName("--")));
    EXPECT_EQ(list.StepAt(0)->GetParamText(), QStringLiteral("-::Hello"));
    // Asking then for "---" rebuilds the "-" named before "::" with its text "Hello" instead of
    // making a "---" step.
    ASSERT_TRUE(list.ChangeCommand(0, r.IndexOfName("---")));
    EXPECT_EQ(list.StepAt(0)->CommandName(), QStringLiteral("-"));
    EXPECT_EQ(list.StepAt(0)->GetParamText(), QStringLiteral("Hello"));
}

TEST_F(ProgramFile, HeaderAndJumpParameterTexts)
{
    // Header text in, then the expected name (Id), start label, interval and text written back.
    struct Case
    {
        const char *text;
        const char *name;
        const char *startAt;
        double interval;
        const char *written;
    };
    // Empty text keeps the start label Pause and interval 100, but text without an interval gives
    // 0; the name is cut at the first "start" even inside a word, so "Autostart start Run" gives
    // "Auto" and "start Run", and the writer always puts ", " before the interval.
    const Case cases[] = {
        {"Cut start Pause, 100", "Cut", "Pause", 100, "Cut start Pause, 100"},
        {"", "", "Pause", 100, " start Pause, 100"},
        {"Main start Again,20", "Main", "Again", 20, "Main start Again, 20"},
        {"Watch, 250", "Watch", "", 250, "Watch, 250"},
        {"Watch", "Watch", "", 0, "Watch, 0"},
        {"Autostart start Run, 100", "Auto", "start Run", 100, "Auto start start Run, 100"},
        {"Cut start Pause", "Cut", "Pause", 0, "Cut start Pause, 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TStepProgram p;
        p.SetParamText(c.text);
        EXPECT_EQ(p.Id, QString(c.name));
        EXPECT_EQ(p.StartAt, QString(c.startAt));
        EXPECT_DOUBLE_EQ(p.Interval(), c.interval);
        EXPECT_EQ(p.GetParamText(), QString(c.written));
    }

    // A Goto splits its text at "in", trimming blanks around target and program, and text without
    // "in" clears InProgram; a Repeat takes its whole trimmed text as the program and keeps
    // "Repeat" as its target.
    TStepGoto g;
    g.SetParamText("Label1  in   Other ");
    EXPECT_EQ(g.Target, QStringLiteral("Label1"));
    EXPECT_EQ(g.InProgram, QStringLiteral("Other"));
    g.SetParamText("Label1");
    EXPECT_TRUE(g.InProgram.isEmpty());
    TStepRepeat rep;
    rep.SetParamText(" Other ");
    EXPECT_EQ(rep.InProgram, QStringLiteral("Other"));
    EXPECT_EQ(rep.Target, QStringLiteral("Repeat"));
}

// TargetNumber returns the leading number of the text, keeping a fraction and a sign and skipping
// blanks and commas, so " 1,000 " gives 1000 and "3abc" gives 3; text that does not start with a
// digit or a signed digit, such as "NaN", "." or "-", gives the default passed in.
TEST_F(ProgramFile, JumpTargetsReadAsRelativeLinesOnlyWhenTheyStartWithANumber)
{
    const struct
    {
        const char *target;
        double value;
    } cases[] = {{"2.7", 2.7}, {"-1", -1}, {"0", 0}, {"3abc", 3}, {" 1,000 ", 1000}, {"+2", 2},
                 {"Label1", 12345}, {"Info", 12345}, {"NaN", 12345}, {"", 12345}, {".", 12345}, {"-", 12345}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(TStepGoto::TargetNumber(c.target, 12345), c.value) << c.target;
}

TEST_F(ProgramFile, StepTextsAndDisplay)
{
    TStepDouble d;
    d.SetParamText("Pop");
    EXPECT_TRUE(d.IsPop());
    EXPECT_EQ(d.GetParamText(), QStringLiteral("Pop"));
    d.SetParamText("pop"); // only "Pop" pops
    EXPECT_FALSE(d.IsPop());
    EXPECT_EQ(d.GetParamText(), QStringLiteral("0.0000"));
    d.SetParamText("1 234,5"); // the tolerant reader drops blanks and commas
    // The comma is not read as a decimal sign, so "1 234,5" becomes 12345, written with four
    // decimals.
    EXPECT_EQ(d.GetParamText(), QStringLiteral("12345.0000"));

    TStepBlockComment b;
    b.SetParamText("Cut | press"); // no level after the last "|": all of it is text
    EXPECT_EQ(b.Text, QStringLiteral("Cut | press"));
    EXPECT_EQ(b.BlockLevel, 2);
    // With a number after the last bar, the bar and the number leave the text and set the level,
    // and the step is written back as "Cut   |   3".
    b.SetParamText("Cut   |   3");
    EXPECT_EQ(b.Text, QStringLiteral("Cut"));
    EXPECT_EQ(b.Level(), 3);
    EXPECT_EQ(b.GetParamText(), QStringLiteral("Cut   |   3"));

    // DisplayText(true) indents by block level: the "---" line at level 2 gets none, the Program
    // line two blanks, a step inside the program four, and the empty end line shows as ten dashes.
    TAllSteps &list = Read("  ---:              Block\nProgram:            Main, 100\n  Wait:             1.000\n");
    EXPECT_EQ(list.At(0)->DisplayText(true), QStringLiteral("--- Block"));         // level 2: no indent
    EXPECT_EQ(list.At(1)->DisplayText(true), QStringLiteral("  Program Main, 100")); // level 1
    EXPECT_EQ(list.At(2)->DisplayText(true), QStringLiteral("    Wait 1.000"));
    EXPECT_EQ(list.At(3)->DisplayText(true), QStringLiteral("----------"));
}

TEST_F(ProgramFile, StacksGrowRotateAndRemove)
{
    // Capacity grows in steps of four only when a push finds the stack full: 4 for the first four
    // values, 8 up to eight, 12 for the ninth and tenth.
    TIntStack s;
    QList<int> capacities;
    for (int i = 1; i <= 10; ++i) {
        s.Push(i);
        capacities << s.Capacity();
    }
    EXPECT_EQ(capacities, (QList<int>{4, 4, 4, 4, 8, 8, 8, 8, 12, 12}));
    // The second 3 makes two copies; RemoveAll drops both, keeps the order of the rest and reports
    // whether anything went, so 42 gives false.
    s.Push(3);
    EXPECT_TRUE(s.RemoveAll(3));
    EXPECT_EQ(s.AsText(","), QStringLiteral("1,2,4,5,6,7,8,9,10"));
    EXPECT_FALSE(s.RemoveAll(42));
    EXPECT_EQ(s.Pop(), 10);
    // Eight values remain after popping 10; depth 0 maps to index 7 from the bottom, and depth 8,
    // past the bottom, maps to 0.
    EXPECT_EQ(s.IndexFromTop(0), 7);
    EXPECT_EQ(s.IndexFromTop(8), 0);
    TIntStack empty;
    // An empty stack pops the fallback given to PopOr.
    EXPECT_EQ(empty.PopOr(-7), -7);

    // Rotate(n) moves the top value down to depth n-1 and returns the new top, a negative n moves
    // the value at that depth back up, a depth beyond the stack is limited to its size, and 0
    // returns 0.
    TDoubleStack d;
    for (double v : {1.0, 2.0, 3.0, 4.0})
        d.Push(v); // 4 on top
    EXPECT_DOUBLE_EQ(d.Rotate(3), 3.0); // top goes down to depth 2
    EXPECT_EQ(d.AsText(" "), QStringLiteral("1.0000 4.0000 2.0000 3.0000"));
    EXPECT_DOUBLE_EQ(d.Rotate(-3), 4.0); // and comes back
    EXPECT_EQ(d.AsText(" "), QStringLiteral("1.0000 2.0000 3.0000 4.0000"));
    EXPECT_DOUBLE_EQ(d.Rotate(100), 3.0); // as deep as the stack
    EXPECT_EQ(d.AsText(" "), QStringLiteral("4.0000 1.0000 2.0000 3.0000"));
    EXPECT_DOUBLE_EQ(d.Rotate(0), 0.0);
    // Put and Peek address the same position, so the 9 written at 1 reads back there.
    d.Put(1, 9);
    EXPECT_DOUBLE_EQ(d.Peek(1), 9.0);
    TDoubleStack none;
    // An empty double stack pops 0, and any rotation, even by INT_MIN, returns 0.
    EXPECT_DOUBLE_EQ(none.Pop(), 0.0);
    EXPECT_DOUBLE_EQ(none.Rotate(INT_MIN), 0.0);
}

} // namespace
