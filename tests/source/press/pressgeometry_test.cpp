// The press arithmetic without a window: tiles of a sheet, the length check with its reasons
// and proposals, the gross length, tools and shrinks, the cutter-press check, and parameters
// that make no sense (which must never crash nor give a number that is no number).
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "press/pressgeometry.h"
#include "source/press/presstesting.h"

namespace {

} // namespace

// The cases fit a tile of 350, a front edge of 20 and a last tile of 300 to 400: 1440 leaves 1420
// after the edge, which is three tiles of 350 and a last one of 370.
TEST(PressGeometry, TileCountWithTheDefaults)
{
    const TPressGeometry g{TPressParams{}};
    struct Case { double len; int tiles; int whole; };
    const Case cases[] = {
        {1420, 4, 0},  // remainder 0 joins the last tile
        {1440, 4, 0},  // last tile 370
        {1750, 5, 0},  // remainder 330 is a tile of its own
        {20, 0, 0},    // all front edge
        {-10, 0, 0},
        {370, 1, 0},
        {340, 1, 0},   // one short tile of 320
        {420, 1, 0},   // one long tile of 400
        {421, -2, 1},  // 401 is too long for one tile, 51 too short for two
        {1500, -2, 4},
        {1719, -2, 4},
        {1720, 5, 0},
    };
    for (const Case &c : cases) {
        // 99 is a sentinel, so a call that leaves `whole` unwritten fails even where 0 is
        // expected.
        int whole = 99;
        // -2 marks an impossible length, and `whole` then holds the full tiles that fit. For 1500,
        // the 1480 after the edge is 4×350 + 80 or 3×350 + 430: one last tile is below 300 and the
        // other is above 400.
        EXPECT_EQ(g.TileCount(c.len, &whole), c.tiles) << c.len;
        EXPECT_EQ(whole, c.whole) << c.len;
    }
    EXPECT_DOUBLE_EQ(g.ImpossibleBand(), 250);
}

TEST(PressGeometry, LengthCheckReasonsAndProposals)
{
    struct Case {
        double len;
        double tolerance; // "Shrink to cutter tol."
        int tools;
        bool ok;
        const char *reason;
        std::array<double, 4> ranges;
    };
    // The two proposed ranges are the next two tile counts whose last tile lies between 300 and
    // 400. For 1500 that is 20 + 4×350 + 300 = 1720 up to 1820, then 2070 up to 2170.
    const Case cases[] = {
        {1500, 3, 1, false, "Not possible length:", {1720, 1820, 2070, 2170}},
        {421, 3, 1, false, "Not possible length:", {670, 770, 1020, 1120}},
        {1440, 3, 1, true, "", {}},
        {20, 3, 1, true, "", {}},
        // The last stroke would land within the front shrink of the cutter.
        {1420, 3, 1, false, "May shrink back to cutter:", {1076, 1409, 1426, 1759}},
        {1420, -1, 1, true, "", {}},  // the check is off
        {1500, 3, 0, true, "", {}},   // no press: everything goes
    };
    for (const Case &c : cases) {
        TPressParams p = Tools(c.tools);
        p.ProblemShrinkTolerance = c.tolerance;
        const TLengthCheck r = TPressGeometry(p).CheckLength(c.len);
        EXPECT_EQ(r.Ok, c.ok) << c.len;
        EXPECT_EQ(r.Reason, QString::fromLatin1(c.reason)) << c.len;
        // Ranges always has four entries; an accepted length expects all four to be zero, from the
        // empty initializer.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(r.Ranges[i], c.ranges[i]) << c.len << " range " << i;
    }
}

TEST(PressGeometry, GrossLengthAddsTheShrinksOfEveryTile)
{
    const TPressGeometry g{TPressParams{}};
    // 1476 - 1420 = 56, which is 14 of shrink on each of the four tiles. An impossible length, or
    // no tools at all, adds nothing.
    EXPECT_DOUBLE_EQ(g.GrossLength(1420), 1476);
    EXPECT_DOUBLE_EQ(g.GrossLength(1500), 1500); // impossible: the length itself
    EXPECT_DOUBLE_EQ(g.GrossLength(20), 20);
    EXPECT_DOUBLE_EQ(TPressGeometry(Tools(0)).GrossLength(1420), 1420);
}

TEST(PressGeometry, ToolsShrinksAndSelection)
{
    TPressParams p = Tools(2);
    p.FShrink = 11;
    p.BShrink = 3;
    p.FShrink2 = 7;
    p.BShrink2 = 2;
    const TPressGeometry two(p);
    // Index 0 sums both tools' shrinks (3 + 2 back, 11 + 7 front). With a single tool, `one` shows
    // that index 0 gives tool 1's values alone.
    EXPECT_DOUBLE_EQ(two.ToolBackShrink(0), 5);
    EXPECT_DOUBLE_EQ(two.ToolFrontShrink(0), 18);
    EXPECT_DOUBLE_EQ(two.ToolBackShrink(1), 3);
    EXPECT_DOUBLE_EQ(two.ToolFrontShrink(2), 7);
    EXPECT_DOUBLE_EQ(two.PressDistance(1), 350);
    EXPECT_DOUBLE_EQ(two.PressDistance(2), 350 - 350 - 2);
    // The second tool's shrinks stay set in `p` but are no longer counted once NrPress is 1.
    p.NrPress = 1;
    const TPressGeometry one(p);
    EXPECT_DOUBLE_EQ(one.ToolBackShrink(0), 3);
    EXPECT_DOUBLE_EQ(one.ToolFrontShrink(0), 11);

    // Expected: 0 when both tools are used, the tool's own number when only that one is, and -1
    // when none is. With one tool, only the first box counts.
    struct Case { int tools; bool use1, use2; int current; };
    const Case cases[] = {
        {2, true, true, 0}, {2, false, true, 2}, {2, true, false, 1}, {2, false, false, -1},
        {1, true, true, 1}, {1, false, true, -1}, {0, true, true, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TPressGeometry(Tools(c.tools, c.use1, c.use2)).CurrentPressIndex(), c.current)
            << c.tools << c.use1 << c.use2;
    // An index outside the tools in use reads as unused; it is not an error.
    EXPECT_FALSE(TPressGeometry(Tools(1)).PressUsed(2));
    EXPECT_FALSE(TPressGeometry(Tools(2)).PressUsed(-1));
}

TEST(PressGeometry, CutterPressCheck)
{
    struct Case {
        bool cutWhenPress, pressWhenCut, autoCp;
        int tools;
        double cutPress, tile;
        TCutterPressCheck::TAction action;
        const char *label;
    };
    // For CutWhenPress the proposal is 350 + 20 = 370, and the label adds proposal minus current
    // CutPress. A CutPress of 560 moves the proposal up a whole tile to 720 (720 - 560 = 160),
    // while 540 keeps 370 and shows -170.
    const Case cases[] = {
        {true, false, false, 1, 350, 350, TCutterPressCheck::Show, "Cut-Press should be: 370.00 + 20.00"},
        {false, true, false, 1, 350, 350, TCutterPressCheck::Show, "Cut-Press should be: 381.00 + 31.00"},
        {false, true, false, 2, 350, 350, TCutterPressCheck::Show, "Cut-Press should be: 392.00 + 42.00"},
        {true, true, false, 1, 350, 350, TCutterPressCheck::Show, "Cut-Press should be: 370.00 + 20.00"},
        {false, false, false, 1, 350, 350, TCutterPressCheck::Clear, ""},
        {true, false, false, 1, 370.05, 350, TCutterPressCheck::Clear, ""}, // within the tolerance
        {true, false, false, 1, 560, 350, TCutterPressCheck::Show, "Cut-Press should be: 720.00 + 160.00"},
        {true, false, false, 1, 540, 350, TCutterPressCheck::Show, "Cut-Press should be: 370.00 + -170.00"},
        {true, false, false, 1, 350, 10, TCutterPressCheck::Skip, ""},
        {true, false, true, 1, 350, 350, TCutterPressCheck::Ask, "Cut-Press should be: 370.00 + 20.00"},
    };
    for (const Case &c : cases) {
        TPressParams p = Tools(c.tools);
        p.CutWhenPress = c.cutWhenPress;
        p.PressWhenCut = c.pressWhenCut;
        p.AutomaticCutterPress = c.autoCp;
        p.CutPress = c.cutPress;
        p.TileLength = c.tile;
        const TCutterPressCheck r = TPressGeometry(p).CheckCutterPress();
        EXPECT_EQ(r.Action, c.action) << c.label;
        EXPECT_EQ(r.Label, QString::fromLatin1(c.label));
        // Only the automatic case reaches this, so its expected proposal is the 370 of the first
        // case. The question text repeats the old and new values.
        if (r.Action == TCutterPressCheck::Ask) {
            EXPECT_DOUBLE_EQ(r.Proposed, 370);
            EXPECT_EQ(r.Question, QStringLiteral("Cut-Press should be:\nOld: 350.00 \nNew: 370.00 + 20.000"));
        }
    }
}

TEST(PressGeometry, ToolsAndHistoryLinesAreBounded)
{
    TPressParams p;
    struct Case { double tools; int count; bool tooMany; };
    // NrPress is a double. 1.6 counts as 1 tool, NaN as 1, a negative as 0, and anything above 2
    // is cut to 2 and flagged as too many.
    for (const Case &c : {Case{5, 2, true}, Case{2, 2, false}, Case{1.6, 1, false}, Case{-3, 0, false},
                          Case{NAN, 1, false}}) {
        p.NrPress = c.tools;
        const TPressGeometry g(p);
        EXPECT_EQ(g.ToolCount(), c.count) << c.tools;
        EXPECT_EQ(g.TooManyTools(), c.tooMany) << c.tools;
    }
    // HistoryLines keeps the line count between 1 and 29, whatever the setting holds.
    for (auto [lines, used] : std::initializer_list<std::pair<double, int>>{{100.0, 29}, {29.0, 29}, {10.0, 10}, {0.0, 1}, {-4.0, 1}}) {
        p.HistoryLen = lines;
        EXPECT_EQ(TPressGeometry(p).HistoryLines(), used) << lines;
    }
}

// Geometries an operator can type: tile length 0 or below, "Min" above "Max", last-tile
// limits beyond the tile length. Nothing may crash or give NaN, and what the length check
// proposes must be lengths the press can make.
TEST(PressGeometry, OddGeometriesStaySound)
{
    struct Case { double tile, min, max; };
    const Case cases[] = {
        {350, 300, 400}, {0, 300, 400}, {-50, 300, 400}, {350, 400, 300}, {350, 380, 360},
        {350, 200, 300}, {350, 360, 500}, {350, 350, 360}, {350, 0, 0}, {0.1, 300, 400},
        {350, 400, 380}, {NAN, 300, 400},
    };
    for (const Case &c : cases) {
        // Two tools with CutWhenPress make the cutter-press check compute a proposal from the odd
        // tile too.
        TPressParams p = Tools(2);
        p.TileLength = c.tile;
        p.LastMin = c.min;
        p.LastMax = c.max;
        p.CutWhenPress = true;
        const TPressGeometry g(p);
        // The lengths include zero, negatives, huge and non-finite values, so every division and
        // count must survive them.
        for (double len : {-100.0, 0.0, 20.0, 21.0, 333.0, 1500.0, 6000.0, 1e7, 1e15, double(NAN), double(INFINITY)}) {
            const QString where = QStringLiteral("tile %1 min %2 max %3 length %4").arg(c.tile).arg(c.min).arg(c.max).arg(len);
            const int n = g.TileCount(len);
            // -2 is the lowest value TileCount may give for any input.
            EXPECT_GE(n, -2) << qPrintable(where);
            if (std::isfinite(len)) {
                // GrossLength is only required to be finite for finite input; NaN and infinity in
                // may go out unchanged.
                EXPECT_TRUE(std::isfinite(g.GrossLength(len))) << qPrintable(where);
            }
            const TLengthCheck r = g.CheckLength(len);
            // Ok and an empty Reason must agree in every case, including the refused ones.
            EXPECT_EQ(r.Ok, r.Reason.isEmpty()) << qPrintable(where);
            for (double v : r.Ranges)
                EXPECT_TRUE(std::isfinite(v)) << qPrintable(where);
            if (r.Reason == QStringLiteral("Not possible length:")) {
                for (size_t i = 0; i < 4; i += 2) {
                    const double a = r.Ranges[i], b = r.Ranges[i + 1];
                    // A pair of zeros in the ranges means no proposal exists for that slot.
                    if (a == 0 && b == 0)
                        continue; // nothing to propose
                    EXPECT_LE(a, b) << qPrintable(where);
                    // Both ends of a range sit on the edge of a possible band, so the probes step
                    // 1e-6 inside and then check the midpoint.
                    EXPECT_GT(g.TileCount(a + 1e-6), 0) << qPrintable(where) << " proposal " << a;
                    EXPECT_GT(g.TileCount(b - 1e-6), 0) << qPrintable(where) << " proposal " << b;
                    EXPECT_GT(g.TileCount((a + b) / 2), 0) << qPrintable(where);
                }
            }
        }
        // Even with a NaN or non-positive tile, the proposal must stay finite and the label must
        // not print "nan".
        const TCutterPressCheck cp = g.CheckCutterPress();
        EXPECT_TRUE(std::isfinite(cp.Proposed));
        EXPECT_FALSE(cp.Label.contains(QStringLiteral("nan"), Qt::CaseInsensitive));
        for (int i = 0; i <= 2; ++i)
            EXPECT_TRUE(std::isfinite(g.PressDistance(i)));
    }
}
