// Marks, the mark list, the stack of cut sheets, the blades' strokes and what a wheel under a
// moving sheet counts: the numbers the line model is made of, and their saved texts.
#include <gtest/gtest.h>

#include "sim/blade.h"
#include "sim/sheetencoder.h"
#include "sim/sheetmarks.h"
#include "sim/sheetstack.h"

#include <QLocale>

namespace {

std::unique_ptr<TCutMark> Cut(double pos, const QString &order = QStringLiteral("A7"), int line = 3, double len = 1500)
{
    auto m = std::make_unique<TCutMark>();
    m->Pos = pos;
    m->OrderId = order;
    m->LineNr = line;
    m->Len = len;
    return m;
}

std::unique_ptr<TSheetMark> Plain(double pos)
{
    auto m = std::make_unique<TSheetMark>();
    m->Pos = pos;
    return m;
}

TEST(SheetMarks, TextFormsReadBackWhateverTheLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Finnish)); // "," as the decimal separator
    auto press = std::make_unique<TPressMark>();
    press->Pos = 100;
    press->PressIndex = 1;
    press->FrontShrink = 2;
    press->BackShrink = 1.5;
    // The number format ignores the Finnish default: positions carry two decimals, shrinks three,
    // and a cut's length one.
    EXPECT_EQ(press->Text(), QStringLiteral("P100.00,1,2.000,1.500"));
    EXPECT_EQ(Cut(1234.5)->Text(), QStringLiteral("C1234.50,A7,3,1500.0"));

    struct Case
    {
        const char *text;
        const char *written; // null: no mark
    } cases[] = {
        {"C1234.50,A7,3,1500.0", "C1234.50,A7,3,1500.0"},
        {"I10.00,B2,1,900.0,*", "I10.00,B2,1,900.0,*"},
        {"U5.5,-1,-1,0", "U5.50,-1,-1,0.0"},
        {"P100.00,2,1.000,0.500", "P100.00,2,1.000,0.500"},
        {"F1 000.25", "F1000.25"},  // blanks in numbers are dropped
        {"R7", "R7.00"},
        {"M3.00", "M3.00"},
        {"C12.00,A7", "C12.00,A7,-1,0.0"}, // fields cut short keep their values
        {"C12.00,A7,x,1500", "C12.00,A7,-1,1500.0"},
        {"Cabc,A7,1,1", "C0.00,A7,1,1.0"},
        {"X1.00", nullptr},
        {"", nullptr},
    };
    // Each text is parsed and the expected text is checked. That text is then parsed again to show
    // that it reproduces itself.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto m = MarkFromText(QString::fromLatin1(c.text));
        if (!c.written) {
            EXPECT_FALSE(m);
            continue;
        }
        ASSERT_TRUE(m);
        EXPECT_EQ(m->Text(), QString::fromLatin1(c.written));
        EXPECT_EQ(MarkFromText(m->Text())->Text(), m->Text());
    }
    // Puts back the default locale for later tests.
    QLocale::setDefault(saved);
}

// An order id may hold the separators of the saved text: it must not tear it.
TEST(SheetMarks, OrderIdsWithSeparatorsSurviveTheText)
{
    TSheetMarks list;
    // The order id holds the separators used in the list text: a comma, a semicolon, a bar and a
    // percent sign.
    list.AddSorted(Cut(100, QStringLiteral("K,1;2|3%41")));
    list.AddSorted(Cut(300, QStringLiteral("plain")));
    const QString text = list.AsString();
    // Only one bar, the list's closing one; the bar inside the id must not show up raw.
    EXPECT_EQ(text.count(QLatin1Char('|')), 1);
    TSheetMarks back;
    // Starts at -1 so that the test proves SetAsString writes the count of unreadable entries.
    int skipped = -1;
    back.SetAsString(text, &skipped);
    EXPECT_EQ(skipped, 0);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(static_cast<TCutMark *>(back.At(0))->OrderId, QStringLiteral("K,1;2|3%41"));
    EXPECT_EQ(static_cast<TCutMark *>(back.At(1))->OrderId, QStringLiteral("plain"));
    EXPECT_EQ(back.AsString(), text);
}

TEST(SheetMarks, OrderTiesClassQueriesAndCutting)
{
    TSheetMarks list;
    // The raw pointers are kept before ownership moves into the list, so that returned marks can
    // be compared with them.
    auto first = Cut(500);
    auto second = Cut(500, QStringLiteral("B"));
    TCutMark *a = first.get();
    TCutMark *b = second.get();
    list.AddSorted(std::move(first));
    list.AddSorted(std::move(second));
    list.AddSorted(Plain(200));
    // AddSorted returns false for a negative position and keeps nothing.
    EXPECT_FALSE(list.AddSorted(Plain(-1))) << "a negative position is discarded";
    list.AddSorted(std::make_unique<TRearCutMark>());
    // Sets the first entry's position directly, bypassing the sorted insert.
    static_cast<TSheetMark *>(list.At(0))->Pos = 0;
    ASSERT_EQ(list.Count(), 4);

    // Marks with equal positions keep their insertion order, so a comes before b.
    EXPECT_EQ(list.NextAfter<TCutMark>(100), a) << "the first of equal positions";
    EXPECT_EQ(list.Near<TPossibleCutMark>(10, 505), b) << "the last of equal positions";
    EXPECT_EQ(list.NextPosAfter<TRearCutMark>(0), kNoMarkPos);
    // Counting is inclusive: the plain mark at 200 and both cuts at 500 give 3.
    EXPECT_EQ(list.CountFrom<TSheetMark>(200), 3);
    EXPECT_EQ(list.Last<TPossibleCutMark>(), a);

    // Confirm puts a confirmed mark in b's slot and carries b's order id. After that, only a is
    // still counted as a TCutMark.
    TConfirmedCutMark *confirmed = list.Confirm(b);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->OrderId, QStringLiteral("B"));
    EXPECT_EQ(list.At(3), confirmed) << "in the place of the one it replaced";
    EXPECT_EQ(list.NextAfter<TPossibleCutMark>(499), a);
    EXPECT_EQ(list.CountFrom<TCutMark>(0), 1);

    // Moving cut marks past other marks keeps the list in order.
    EXPECT_EQ(list.ShiftFrom<TPossibleCutMark>(-400, 400), 2);
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LE(list.At(i - 1)->Pos, list.At(i)->Pos);
    list.AddSorted(Plain(150));
    EXPECT_EQ(list.At(3)->Pos, 150.0) << "sorted inserts still find their place";

    // A cut 1500 behind the front with width 5.
    TSheetMarks strip, piece;
    for (double p : {100.0, 1500.0, 1505.0, 1505.5, 3000.0})
        strip.AddSorted(Plain(p));
    // The piece takes the marks up to 1500 + 5 = 1505: those at 100, 1500 and 1505. The rest are
    // re-based by 1500: 1505.5 becomes 5.5 and 3000 becomes 1500.
    strip.CutOff(&piece, 5, 1500);
    EXPECT_EQ(piece.Count(), 3);
    ASSERT_EQ(strip.Count(), 2);
    EXPECT_DOUBLE_EQ(strip.At(0)->Pos, 5.5);
    EXPECT_DOUBLE_EQ(strip.At(1)->Pos, 1500);
    // The piece's three marks move back into the strip, which ends with five and leaves the piece
    // empty.
    strip.TakeAll(piece);
    EXPECT_EQ(strip.Count(), 5);
    EXPECT_EQ(piece.Count(), 0);
    // Of the five positions (5.5, 1500, 100, 1500, 1505), only 5.5 and 100 lie in 0..100, which
    // leaves three.
    strip.RemoveUpTo<TSheetMark>(0, 100);
    EXPECT_EQ(strip.Count(), 3);
    // Remove hands back ownership of the mark. A second Remove of the same pointer returns null.
    auto taken = strip.Remove(strip.At(0));
    ASSERT_TRUE(taken);
    EXPECT_FALSE(strip.Remove(taken.get()));
}

TEST(SheetMarks, SheetsOfALineInTheMachine)
{
    TSheetMarks list;
    list.AddSorted(Cut(1500));
    list.AddSorted(Plain(2000)); // not cut-like: no effect
    list.AddSorted(Cut(3000));
    list.AddSorted(Cut(4600));             // 1600 after the previous: outside ±5
    list.AddSorted(Cut(6100, QStringLiteral("Z")));
    list.AddSorted(Cut(7600));
    EXPECT_EQ(list.CountLineSheets(QStringLiteral("A7"), 3, 0, 0, 5, 5, 1500), 3);
    EXPECT_EQ(list.CountLineSheets(QStringLiteral("A7"), 4, 0, 0, 5, 5, 1500), 0);
    EXPECT_EQ(list.CountLineSheets(QStringLiteral("A7"), 3, 0, 0, 5, 5, 1200), 0) << "length outside the line's";
    EXPECT_EQ(list.CountCutMarks(QStringLiteral("A7"), 5, 5), 3);
}

TEST(SheetStack, StackingOverlapsTheFullStackAndRemovingTheTop)
{
    TSheetStackModel stack;
    int changes = 0;
    stack.OnStackChange = [&] { ++changes; };
    EXPECT_TRUE(stack.IsEmpty());
    // An empty stack sits at -2000, the StartX it returns to once emptied.
    EXPECT_EQ(stack.X, -2000.0);
    EXPECT_EQ(stack.Hint(), QStringLiteral("Empty Stack"));

    // The arguments are color, length and left x. The sheets at -3000 and -2500 overlap, so the
    // second lies 30 higher. The 500-long sheet at -3600 spans relative 0..500 and clears the
    // first sheet at 600..1600, so it stays at height 0. Len is -1500 - (-3600) = 2100.
    ASSERT_TRUE(stack.AddSheet(0xFF, 1000, -3000));
    ASSERT_TRUE(stack.AddSheet(0xFF, 1000, -2500)); // overlaps: one sheet higher
    ASSERT_TRUE(stack.AddSheet(0xFF, 500, -3600));  // in front of the stack: everything shifts
    EXPECT_EQ(stack.X, -3600.0);
    EXPECT_DOUBLE_EQ(stack.Sheet(0).x, 600);
    EXPECT_DOUBLE_EQ(stack.Sheet(1).y, 30);
    EXPECT_DOUBLE_EQ(stack.Sheet(2).y, 0) << "no sheet below its span";
    EXPECT_DOUBLE_EQ(stack.Len, 2100);
    EXPECT_EQ(stack.Hint(), QStringLiteral("Last: 500.0, Total 3"));
    // One change notice for each added sheet.
    EXPECT_EQ(changes, 3);
    // The centre of gravity is the length-weighted mean of the midpoints 1100, 1600 and 250 over a
    // total length of 2500, offset by X.
    EXPECT_NEAR(stack.CentreOfGravity(), -3600 + (1000 * 1100 + 1000 * 1600 + 500 * 250) / 2500.0, 1e-9);

    // The text reads back to the same stack.
    TSheetStackModel copy;
    int skipped = -1;
    copy.SetAsString(stack.AsString(), &skipped);
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(copy.AsString(), stack.AsString());

    // Taking the front sheet off: the rest keep their places on the line.
    const double rightEnd = stack.X + stack.Len;
    // Removes the last-added 500-long sheet. X moves to the leftmost remaining sheet at -3000,
    // while the right end stays at -1500.
    ASSERT_TRUE(stack.RemoveTop());
    EXPECT_DOUBLE_EQ(stack.X, -3000);
    EXPECT_DOUBLE_EQ(stack.X + stack.Sheet(0).x, -3000);
    EXPECT_DOUBLE_EQ(stack.X + stack.Sheet(1).x, -2500);
    EXPECT_DOUBLE_EQ(stack.X + stack.Len, rightEnd);
    stack.RemoveTop();
    stack.RemoveTop();
    EXPECT_TRUE(stack.IsEmpty());
    // RemoveTop on an empty stack returns false and leaves X at StartX.
    EXPECT_FALSE(stack.RemoveTop());
    EXPECT_EQ(stack.X, stack.StartX);

    // kMaxSheets adds succeed and the next one is refused, which leaves 999 sheets. Changing the
    // sheet height re-stacks them, so sheet 998 lies at 998 * 2.
    for (int i = 0; i < TSheetStackModel::kMaxSheets; ++i)
        ASSERT_TRUE(stack.AddSheet(0, 10, 0));
    EXPECT_FALSE(stack.AddSheet(0, 10, 0)) << "the 1000th sheet";
    stack.SetSheetHeight(2);
    EXPECT_EQ(stack.NrOfSheets(), 999);
    EXPECT_DOUBLE_EQ(stack.Sheet(998).y, 998 * 2.0);
    stack.Move(-30000);
    EXPECT_TRUE(stack.IsEmpty()) << "carried off beyond its limit";

    TSheetStackModel damaged;
    // Only one sheet entry after the header is well-formed. "nonsense" and the short "$12,1" entry
    // are skipped, which gives 2.
    damaged.SetAsString(QStringLiteral("-100.00,500.00;|$000000FF,0.0,500.0;nonsense;$12,1|"), &skipped);
    EXPECT_EQ(skipped, 2);
    EXPECT_EQ(damaged.NrOfSheets(), 1);
    EXPECT_EQ(damaged.X, -100.0);
}

TEST(Blade, StrokesReportTheirPositionsAndStop)
{
    struct Run
    {
        TBlade blade;
        QList<TBladeMessage> messages;
        explicit Run(int direction, bool autoCut)
        {
            blade.OnBlade = [this](TBlade *, TBladeMessage m) { messages << m; };
            blade.Min = -0.2;
            blade.Max = 0.2;
            blade.Org = -0.1;
            blade.Direction = direction;
            blade.AutoCut = autoCut;
            // The stroke runs from Org -0.1 toward the hole at 0. The messages are cleared so that
            // only those from the stroke remain.
            blade.SetHole(0.0);
            messages.clear();
        }
        void Ticks(int n)
        {
            for (int i = 0; i < n && blade.State() != TBlade::Stopped; ++i)
                blade.Tick();
        }
    };

    Run plain(-1, false);
    plain.blade.StartWork();
    plain.Ticks(100);
    // Without AutoCut, the blade reports the cut as done, runs past, and stops below Min.
    EXPECT_EQ(plain.messages, (QList<TBladeMessage>{blmsgStartCut, blmsgDone, blmsgOverDone}));
    EXPECT_EQ(plain.blade.State(), TBlade::Stopped);
    EXPECT_LT(plain.blade.RelPosY(), -0.2);

    Run automatic(-1, true);
    automatic.blade.StartWork();
    automatic.Ticks(100);
    // With AutoCut, the blade goes home after the cut and ends at relative position 0.
    EXPECT_EQ(automatic.messages, (QList<TBladeMessage>{blmsgStartCut, blmsgDone, blmsgGoHome, blmsgHome}));
    EXPECT_EQ(automatic.blade.RelPosY(), 0.0);
    EXPECT_TRUE(automatic.blade.IsHome());
    automatic.blade.StartReturn();
    EXPECT_EQ(automatic.messages.size(), 4) << "a blade at home does not return";

    // Direction 0 never starts, and it sends nothing even when asked to return.
    Run off(0, true);
    off.blade.StartWork();
    off.blade.StartReturn();
    EXPECT_TRUE(off.messages.isEmpty());
    EXPECT_EQ(off.blade.State(), TBlade::Stopped);

    // Work time 1 s at 100 ms a tick: the 0.1 stroke takes 10 ticks.
    Run timed(-1, false);
    timed.blade.StartWork();
    // Nine ticks are not enough to finish the stroke, and two more finish it.
    timed.Ticks(9);
    EXPECT_EQ(timed.messages, (QList<TBladeMessage>{blmsgStartCut}));
    timed.Ticks(2);
    EXPECT_EQ(timed.messages.last(), blmsgDone);
}

// Material moves toward smaller x; the wheel counts only material that passes under it.
TEST(SheetEncoder, WheelCountsTheMaterialThatPassesUnderIt)
{
    struct Case
    {
        double front, len, dx, e, counted;
    } cases[] = {
        {-500, 1000, -10, 0, -10},   // under the sheet
        {5, 1000, -10, 0, -5},       // the front arrives: 5 of the 10 pass, moving forward
        {20, 1000, -10, 0, 0},       // the front is still on its way
        {-1005, 1000, 10, 0, 5},     // backwards: the back end comes over the wheel
        {-995, 1000, -10, 0, -5},    // the back end leaves the wheel
        {-2000, 1000, -10, 0, 0},    // long gone
    };
    // Each result is the part of dx during which the wheel at e lies under the span
    // front..front+len. For example, with the front at 5 and dx -10, the front reaches 0 after 5,
    // so -5 is counted.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.front);
        EXPECT_DOUBLE_EQ(SheetMotionUnderEncoder(c.front, c.len, c.dx, c.e), c.counted);
    }
}

} // namespace
