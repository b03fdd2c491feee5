// Program files made to break the reader: long parameter texts that must read back whole, and
// block comment levels far out of any tree.
#include <gtest/gtest.h>

#include "logic/allsteps.h"
#include "logic/stepcomment.h"
#include "logic/stepgoto.h"
#include "logic/stepprogram.h"
#include "logictesting.h"

namespace {

// Load records a failed read as a non-fatal expectation and still returns the list, so each test
// decides for itself whether going on is safe.
class HostileProgram : public ::testing::Test, public TLogicFixture
{
protected:
    std::unique_ptr<TAllSteps> Load(const QString &name)
    {
        auto steps = std::make_unique<TAllSteps>();
        EXPECT_TRUE(steps->LoadFromFile(Path(name)));
        return steps;
    }
    // Writes the list as `name` and returns the bytes.
    QByteArray Save(TAllSteps &steps, const QString &name)
    {
        steps.SetChanged();
        EXPECT_TRUE(steps.SaveToFile(Path(name)));
        return ReadFile(name);
    }
};

TEST_F(HostileProgram, LongParametersAndCommentsReadBackWhole)
{
    // These lengths (197, 150, 120 and 450 characters) push every line far past the 20-character
    // column where parameters begin, so a reader that cuts a field short would fail the checks
    // below.
    const QString name197(197, QLatin1Char('N'));
    const QString target(150, QLatin1Char('T'));
    const QString other(120, QLatin1Char('O'));
    const QString comment(450, QLatin1Char('c'));
    const QByteArray text = ("Program:            " + name197 + " start Pause, 5\n"
                             "  Goto:             " + target + " in " + other + "\n"
                             "  Goto:             " + target + "   # " + comment + "\n"
                             "  Repeat:           " + other + "\n")
                                .toUtf8();
    WriteFile("p.prg", text);
    auto steps = Load("p.prg");
    // Asserting the count first stops the test before StepAt reaches past the end of a list that
    // read short.
    ASSERT_GE(steps->Count(), 4);
    auto *program = dynamic_cast<TStepProgram *>(steps->StepAt(0));
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->Id, name197);
    // The text "start Pause, 5" splits into the start label Pause and an interval of 5.
    EXPECT_EQ(program->StartAt, QStringLiteral("Pause"));
    EXPECT_EQ(program->Interval(), 5);
    auto *jump = dynamic_cast<TStepGoto *>(steps->StepAt(1));
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->Target, target);
    EXPECT_EQ(jump->InProgram, other);
    EXPECT_EQ(steps->StepAt(2)->Comment, comment);

    // Written and read again: the same file, the same steps.
    const QByteArray written = Save(*steps, "out.prg");
    auto again = Load("out.prg");
    // A list read from the first save must save to the same bytes again, so one round trip leaves
    // the written form unchanged.
    EXPECT_EQ(Save(*again, "again.prg"), written);
    auto *reread = dynamic_cast<TStepProgram *>(again->StepAt(0));
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->Id, name197);
    EXPECT_EQ(reread->Interval(), 5);
    // Steps 1 to 3 are compared through their parameter text, and the index is streamed so a
    // failure names the step.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(again->StepAt(i)->GetParamText(), steps->StepAt(i)->GetParamText()) << i;
    EXPECT_EQ(again->StepAt(2)->Comment, comment);
}

// Only levels from -100 to 100 are taken off after "| " and leave "x" as the text; 101, 2147483647
// and the huge negatives stay in the text, and the level stays 2.
TEST(BlockCommentLevel, OutOfRangeLevelsAreText)
{
    const struct
    {
        const char *param;
        const char *text;
        int level;
    } cases[] = {
        {"x | -2000000000", "x | -2000000000", 2},
        {"x | -1000000000", "x | -1000000000", 2},
        {"x | 2147483647", "x | 2147483647", 2},
        {"x | 101", "x | 101", 2},
        {"x | 100", "x", 100},
        {"x | -100", "x", -100},
        {"x | 3", "x", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.param);
        TStepBlockComment step;
        step.SetParamText(QString::fromLatin1(c.param));
        EXPECT_EQ(step.Text, QString::fromLatin1(c.text));
        EXPECT_EQ(step.BlockLevel, c.level);
        TStepBlockComment again;
        // Reading GetParamText back must give the same text and level, so a number kept as text
        // never turns into a level on the next read.
        again.SetParamText(step.GetParamText());
        EXPECT_EQ(again.Text, step.Text);
        EXPECT_EQ(again.BlockLevel, step.BlockLevel);
    }
}

// Huge negative numbers kept as text must not indent the display, and each line stays under 300
// characters; level -100 gives 204 leading spaces before "---".
TEST_F(HostileProgram, IndentedTextOfAnyLevelIsShort)
{
    WriteFile("p.prg", "  ---:              x | -2000000000\n"
                       "  ---:              y | -1000000000\n"
                       "  ---:              z | -100\n");
    auto steps = Load("p.prg");
    ASSERT_GE(steps->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString shown = steps->At(i)->DisplayText(true);
        EXPECT_LT(shown.size(), 300) << i;
    }
    EXPECT_TRUE(steps->At(2)->DisplayText(true).startsWith(QString(204, QLatin1Char(' ')) + "---"));
}

} // namespace
