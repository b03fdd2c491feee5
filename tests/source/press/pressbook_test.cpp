// The press's bookkeeping without a window: stroke goals and tools, stroke and cut records with
// the history rows and log lines, the statistics, the front-correction state, the last sheet and
// the correction of the shrinks from a measured sheet.
#include <gtest/gtest.h>

#include "press/pressbook.h"
#include "source/press/presstesting.h"
#include "sim/sheetmarks.h"
#include "toolkit/prompt.h"

namespace {

// The line model as the press sees it: the press marks on the sheet and the press encoder's
// offset from the cutter encoder.
class TFakeLine : public TPressLine
{
public:
    int marks = 0;
    double offset = 0;
    bool cutMark = false;
    int CountPressMarks() const override { return marks; }
    double PressRelative(double x) const override { return x + offset; }
    bool HoldsCutMark() const override { return cutMark; }
};

struct Fixture
{
    explicit Fixture(const TPressParams &p = {}) : book(p)
    {
        book.SetLine(&line);
        book.SetLog([this](const QString &l) { log << l; });
    }
    // One stroke of tool `index` that the press encoder saw move from `before` to `after`; the
    // model books its mark first, as the main window's order is.
    double Stroke(int index, double length, double before, double after, bool ok = true)
    {
        book.SetBefore(before);
        ++line.marks;
        return book.RecordStroke(ok, index, length, after);
    }
    TFakeLine line;
    TPressBook book;
    QStringList log;
};

} // namespace

// A line with the default press: 1500 mm cannot be made, a sheet of 1440 mm gets four strokes
// at one tile's pitch, then is cut.
TEST(PressBook, ASheetOf1440GetsFourStrokesAnd1500IsRefused)
{
    Fixture f;
    const TLengthCheck refused = f.book.Geometry().CheckLength(1500);
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.Reason, QStringLiteral("Not possible length:"));
    EXPECT_EQ(refused.Ranges, (std::array<double, 4>{1720, 1820, 2070, 2170}));
    EXPECT_TRUE(f.book.Geometry().CheckLength(1440).Ok);

    QList<double> goals;
    const double backs[] = {3, 2, 4, 3};
    for (int guard = 0; guard < 10; ++guard) {
        int index = -1;
        const double goal = f.book.NextPressGoal(index, 1440);
        if (goal == TPressBook::kNoGoal)
            break;
        EXPECT_EQ(index, 1);
        goals << goal;
        EXPECT_FALSE(f.book.AllTilesPressed(1440));
        const double before = 100.0 * goals.size();
        const double after = f.Stroke(index, 1440, before, before + backs[goals.size() - 1]);
        EXPECT_DOUBLE_EQ(after, before + backs[goals.size() - 1] - 11 - 3);
    }
    EXPECT_EQ(goals, (QList<double>{31, 381, 731, 1081}));
    EXPECT_TRUE(f.book.AllTilesPressed(1440));
    EXPECT_DOUBLE_EQ(f.book.Current().Inside, 1440); // ready after its last tile

    ASSERT_EQ(f.book.History().size(), 4u);
    EXPECT_EQ(f.book.History()[0], (QStringList{"1", "4", "31.0", "100.0", "103.0", "3.0", "0.0", "1"}));
    EXPECT_EQ(f.book.History()[3], (QStringList{"4", "4", "1081.0", "400.0", "403.0", "3.0", "1440.0", "1"}));
    EXPECT_EQ(f.log.first(), QStringLiteral("Press: 1 4 31.0 100.0 103.0 3.0 0.0 1"));

    const TPressToolStats &t = f.book.Tool(1);
    EXPECT_EQ(t.Count, 4);
    EXPECT_DOUBLE_EQ(t.Min, 2);
    EXPECT_DOUBLE_EQ(t.Max, 4);
    EXPECT_DOUBLE_EQ(t.Avg, 3);
    EXPECT_DOUBLE_EQ(t.Last, 3);

    const double afterBefore = f.book.Current().After;
    EXPECT_EQ(f.book.SheetCut(1440.5, 1440), 0);
    EXPECT_EQ(f.book.History().back(), (QStringList{"", "", "1440.0", "1440.5", "", "", "", ""}));
    EXPECT_EQ(f.log.last(), QStringLiteral("Press-cut: 1440.0 1440.5"));
    EXPECT_DOUBLE_EQ(f.book.Current().Inside, 0);
    EXPECT_DOUBLE_EQ(f.book.Current().After, afterBefore - 1440);
    EXPECT_DOUBLE_EQ(f.book.Current().LastCut, 1440.5);
    EXPECT_DOUBLE_EQ(f.book.Tool(1).LastFront, 11);
    EXPECT_DOUBLE_EQ(f.book.Tool(1).LastBack, 3);
    // Inside never goes below 0 (a cut of a sheet that was not counted in).
    f.book.SheetCut(1500, 700);
    EXPECT_DOUBLE_EQ(f.book.Current().Inside, 0);
}

TEST(PressBook, ABadStrokeIsRecordedButNotMeasured)
{
    Fixture f;
    f.line.marks = 3;
    int index = 0;
    f.book.NextPressGoal(index, 1440);
    f.Stroke(1, 1440, 500, 520, false); // the last tile, but not where it belonged
    EXPECT_EQ(f.book.History().back()[3], QStringLiteral("Bad"));
    EXPECT_EQ(f.book.History().back()[5], QStringLiteral("20.0"));
    EXPECT_EQ(f.book.Tool(1).Count, 0);
    EXPECT_DOUBLE_EQ(f.book.Tool(1).Min, 10000);
    EXPECT_DOUBLE_EQ(f.book.Tool(1).Last, 3); // the back shrink until measured
    EXPECT_DOUBLE_EQ(f.book.Current().Inside, 0);

    // Tools the line does not have, and both tools at once, book nothing.
    for (int i : {0, 2, -1}) {
        EXPECT_EQ(f.book.RecordStroke(true, i, 1440, 900), 0) << i;
        EXPECT_EQ(f.book.History().size(), 1u);
    }
}

TEST(PressBook, NextGoalAndToolOfTwoTools)
{
    struct Case { int tools; bool use1, use2; double len; int marks; int index; double goal; };
    const Case cases[] = {
        {2, true, true, 1440, 0, 0, 31 + 350 + 11}, // both strike: the second tile's place
        {2, true, true, 1440, 3, 1, 3 * 350 + 31},  // one tile left: tool 1 alone
        {2, true, true, 380, 0, 1, 31},             // the second tile is past the sheet end
        {2, false, true, 1440, 1, 2, 350 + 350 + 31},
        {2, true, false, 1440, 1, 1, 381},
        {2, false, false, 1440, 0, 1, TPressBook::kNoGoal},
        {1, false, true, 1440, 0, 1, TPressBook::kNoGoal},
        {0, true, true, 1440, 0, 1, TPressBook::kNoGoal},
        {1, true, true, 1440, 4, 1, TPressBook::kNoGoal}, // all pressed
        {1, true, true, 1500, 0, 1, TPressBook::kNoGoal}, // impossible length
    };
    for (const Case &c : cases) {
        Fixture f(Tools(c.tools, c.use1, c.use2));
        f.line.marks = c.marks;
        int index = -7;
        EXPECT_DOUBLE_EQ(f.book.NextPressGoal(index, c.len), c.goal) << c.tools << c.use1 << c.use2 << c.marks;
        EXPECT_EQ(index, c.index) << c.tools << c.use1 << c.use2 << c.marks;
    }

    // Goals and expected places are cutter readings: through the model's press offset.
    Fixture f(Tools(2));
    f.line.offset = -5;
    f.line.marks = 1;
    int index = 0;
    EXPECT_DOUBLE_EQ(f.book.NextPressGoal(index, 1440), 381 + 350 + 11 - 5);
    EXPECT_DOUBLE_EQ(f.book.Current().Goal, 381 + 350 + 11);
    EXPECT_DOUBLE_EQ(f.book.ExpectedPressPos(1), 20 - 5);
    EXPECT_DOUBLE_EQ(f.book.ExpectedPressPos(2), 370 - 5);
}

TEST(PressBook, ShrinksInUseFollowTheMeasuredBackShrink)
{
    TPressParams p;
    p.UseLastBShrink = true;
    p.MoveToFShrink = true;
    Fixture f(p);
    f.Stroke(1, 1440, 100, 102); // measured back shrink 2 instead of 3
    EXPECT_DOUBLE_EQ(f.book.BackShrinkInUse(1), 2);
    EXPECT_DOUBLE_EQ(f.book.FrontShrinkInUse(1), 12);
    EXPECT_DOUBLE_EQ(f.book.BackShrinkInUse(0), 3);
    f.book.SetTestRun(true);
    EXPECT_DOUBLE_EQ(f.book.BackShrinkInUse(1), 3);
    EXPECT_DOUBLE_EQ(f.book.FrontShrinkInUse(1), 11);
    f.book.SetTestRun(false);
    EXPECT_TRUE(f.book.AdoptBackShrinks());
    EXPECT_DOUBLE_EQ(f.book.BackShrinkInUse(1), 3);
    EXPECT_FALSE(Fixture(Tools(0)).book.AdoptBackShrinks());
}

TEST(PressBook, HistoryKeepsTheNewestRowsWithinTheGrid)
{
    TPressParams p;
    p.HistoryLen = 3;
    Fixture f(p);
    for (int i = 1; i <= 5; ++i)
        f.book.SheetCut(0, i);
    auto goals = [&] {
        QStringList g;
        for (const QStringList &row : f.book.History())
            g << row[2];
        return g;
    };
    EXPECT_EQ(goals(), (QStringList{"3.0", "4.0", "5.0"}));
    p.HistoryLen = 2;
    f.book.SetParams(p);
    EXPECT_EQ(goals(), (QStringList{"4.0", "5.0"}));

    p.HistoryLen = 100; // more than the grid's 29 rows
    f.book.SetParams(p);
    for (int i = 6; i <= 60; ++i)
        f.book.SheetCut(0, i);
    EXPECT_EQ(f.book.History().size(), 29u);
    EXPECT_EQ(f.book.History().back()[2], QStringLiteral("60.0"));
    EXPECT_EQ(f.book.History().front()[2], QStringLiteral("32.0"));

    f.book.ClearStatistics();
    EXPECT_TRUE(f.book.History().empty());
    EXPECT_EQ(TPressBook::HistoryHeadings(),
              (QStringList{"nr", "n", "Goal", "Before", "After", "Back", "Inside", "Press"}));
}

TEST(PressBook, TooManyToolsAreTwoAndSaidOnce)
{
    Fixture f(Tools(1));
    TPressParams p = Tools(5);
    f.book.SetParams(p);
    f.book.SetParams(p);
    EXPECT_EQ(f.book.Geometry().ToolCount(), 2);
    EXPECT_EQ(f.log.filter(QStringLiteral("Nr of tools")).size(), 1);
    f.book.SetParams(Tools(2));
    f.book.SetParams(p);
    EXPECT_EQ(f.log.filter(QStringLiteral("Nr of tools")).size(), 2);
    // Strokes of tool 2 are booked, tool 3 does not exist.
    f.Stroke(2, 1440, 0, 2);
    EXPECT_EQ(f.book.Tool(2).Count, 1);
    EXPECT_EQ(f.book.RecordStroke(true, 3, 1440, 5), 0);
}

TEST(PressBook, FrontCorrectionState)
{
    Fixture f;
    struct Case { double set; int stored; };
    for (const Case &c : {Case{3, 2}, Case{-1, 0}, Case{1, 1}, Case{2.7, 2}, Case{NAN, 0}}) {
        f.book.SetFrontCorrectionState(c.set);
        EXPECT_EQ(f.book.FrontCorrectionState(), c.stored) << c.set;
    }

    // Geometry asks for a correction when an operator changes it; the last-tile limits do not.
    TPressParams p;
    p.LastMin = 250;
    EXPECT_FALSE(f.book.GeometryChanged(p));
    EXPECT_EQ(f.book.FrontCorrectionState(), 0);
    p.CutPress = 360;
    EXPECT_TRUE(f.book.GeometryChanged(p));
    EXPECT_EQ(f.book.FrontCorrectionState(), 4);
    f.book.SetFrontCorrectionState(0);
    EXPECT_FALSE(f.book.GeometryChanged(p)); // the same value entered again

    f.book.AcceptCutterPress(370);
    EXPECT_DOUBLE_EQ(f.book.Params().CutPress, 370);
    EXPECT_EQ(f.book.FrontCorrectionState(), 4);

    f.Stroke(1, 1440, 0, 1440);
    EXPECT_DOUBLE_EQ(f.book.StartFrontCorrection(), -80);
    EXPECT_EQ(f.book.Current().Pressed, 0);
    EXPECT_DOUBLE_EQ(f.book.Current().Inside, 0);
    EXPECT_DOUBLE_EQ(f.book.Current().After, 0);
}

TEST(PressBook, ShortenAtCutAndAllPressed)
{
    Fixture f;
    f.line.marks = 3;
    EXPECT_TRUE(f.book.MayShorten(1440));  // 4 tiles
    EXPECT_TRUE(f.book.MayShorten(1070));  // 3 tiles
    EXPECT_FALSE(f.book.MayShorten(720));  // 2 tiles, 3 pressed
    EXPECT_FALSE(f.book.MayShorten(1000)); // impossible
    f.line.cutMark = true;
    EXPECT_TRUE(f.book.MayShorten(720));
    EXPECT_TRUE(f.book.AllTilesPressed(1070));
    EXPECT_FALSE(f.book.AllTilesPressed(1440));

    f.line.marks = 0;
    int index = -1;
    EXPECT_FALSE(f.book.PressAtCut(index, 1440, 31, 1, 1)); // "Press while cutting" off
    TPressParams p;
    p.PressWhenCut = true;
    f.book.SetParams(p);
    EXPECT_TRUE(f.book.PressAtCut(index, 1440, 31.5, 0, 0.5));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(f.book.PressAtCut(index, 1440, 40, 1, 1));
}

TEST(PressBook, LastSheetCountsStrokesPerTool)
{
    Fixture f(Tools(2));
    TSheetMarks marks;
    for (int tool : {1, 2, 1, 3}) {
        auto m = std::make_unique<TPressMark>();
        m->Pos = 100.0 * marks.Count() + 50;
        m->PressIndex = tool;
        marks.AddSorted(std::move(m));
    }
    auto cut = std::make_unique<TCutMark>();
    cut->Pos = 1440;
    marks.AddSorted(std::move(cut));
    f.book.SetLastSheet(PressLastSheetFrom(marks, 1440));
    EXPECT_EQ(f.book.LastSheetPressCount(), 4);
    EXPECT_EQ(f.book.Tool(1).LastN, 2);
    EXPECT_EQ(f.book.Tool(2).LastN, 1); // tool 3 is no tool of this line
    QString text;
    for (int i = 0; i < marks.Count(); ++i)
        text += marks.At(i)->Text() + u'\n';
    EXPECT_EQ(f.book.LastSheetText(), text + QStringLiteral("Len: 1440.00"));
}

namespace {

TPressLastSheet SheetOf(std::initializer_list<int> tools, double front = 11, double back = 3)
{
    TPressLastSheet s;
    s.Length = 1440;
    for (int t : tools)
        s.PressMarks.push_back({t, front, back});
    return s;
}

} // namespace

TEST(PressBook, CorrectionByRealLength)
{
    TScopedPrompts prompts;
    Fixture f;
    EXPECT_FALSE(f.book.CorrectByRealLength(2)); // no last sheet
    f.book.SetLastSheet(SheetOf({1, 1, 1, 1}));
    EXPECT_FALSE(f.book.CorrectByRealLength(2)); // nothing measured yet
    EXPECT_TRUE(prompts->Asked().isEmpty());

    for (double back : {2, 3, 2, 3})
        f.Stroke(1, 1440, 0, back);
    // Cancel changes nothing.
    prompts->Answer(mrCancel);
    EXPECT_FALSE(f.book.CorrectByRealLength(2));
    EXPECT_DOUBLE_EQ(f.book.Params().BShrink, 3);

    prompts->Answer(mrOk);
    EXPECT_TRUE(f.book.CorrectByRealLength(2));
    const QString blanks(42, u' ');
    EXPECT_EQ(prompts->Asked().last().text,
              QStringLiteral("New shrinkage? ") + blanks
                  + QStringLiteral("\nOld: \t11.000\t3.000 \nNew: \t11.000\t2.500\nDiff: \t0.000\t-0.500"));
    EXPECT_DOUBLE_EQ(f.book.Params().FShrink, 11);
    EXPECT_DOUBLE_EQ(f.book.Params().BShrink, 2.5);
    EXPECT_DOUBLE_EQ(f.book.Tool(1).Last, 2.5);
    EXPECT_EQ(f.book.FrontCorrectionState(), 4);

    // A suggestion beyond 30 mm is shown, not taken.
    prompts->Answer(mrOk);
    prompts->Answer(mrOk);
    EXPECT_FALSE(f.book.CorrectByRealLength(-200));
    EXPECT_EQ(prompts->Asked().last().text,
              QStringLiteral("Suggested values:") + blanks
                  + QStringLiteral("\nNew: \t61.500   2.500\nare not good.  If you still want to use them, change them manually!"));
    EXPECT_DOUBLE_EQ(f.book.Params().FShrink, 11);
    EXPECT_EQ(prompts->Unexpected(), 0);
}

TEST(PressBook, ShrinkSuggestionTakesTheHighestToolAndItsLimits)
{
    Fixture f(Tools(2));
    f.Stroke(1, 1440, 0, 3);
    f.Stroke(2, 1440, 0, -1); // tool 2 measured a negative back shrink
    f.book.SetLastSheet(SheetOf({1, 2, 2, 0}, 7, 1));
    TShrinkSuggestion s = f.book.SuggestShrinks(0);
    ASSERT_TRUE(s.Valid);
    EXPECT_EQ(s.Tool, 2);
    EXPECT_DOUBLE_EQ(s.NewBack, -1);
    EXPECT_DOUBLE_EQ(s.NewFront, 9);
    EXPECT_FALSE(s.Good);
    EXPECT_TRUE(s.Question.contains(QStringLiteral("Press number 2.")));
    EXPECT_FALSE(f.book.ApplyShrinks(s));

    TPressParams p = Tools(2);
    p.AllowNegativeBackShrink = true;
    f.book.SetParams(p);
    s = f.book.SuggestShrinks(0);
    EXPECT_TRUE(s.Good);
    EXPECT_TRUE(f.book.ApplyShrinks(s));
    EXPECT_DOUBLE_EQ(f.book.Params().BShrink2, -1);
    EXPECT_DOUBLE_EQ(f.book.Params().FShrink2, 9);
    EXPECT_DOUBLE_EQ(f.book.Params().BShrink, 3);

    // Marks of both tools at once (0) tell nothing of either tool.
    f.book.SetLastSheet(SheetOf({0, 0}));
    EXPECT_FALSE(f.book.SuggestShrinks(0).Valid);
}
