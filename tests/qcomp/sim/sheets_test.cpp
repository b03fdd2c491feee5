// The drawn sheets, the stack and the stations: text forms, cutting with the marks, the wheels
// under a moving sheet, the stack's box following its sheets, the blades' shapes following
// their strokes.
#include <gtest/gtest.h>

#include <QLocale>

#include "sim/cutter.h"
#include "sim/scale.h"
#include "sim/sheet.h"

TEST(Sheet, TextFormReadsBackWithItsMarks)
{
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German)); // "," decimal point must not leak in
    TSheet s;
    s.SetX(-200);
    s.SetLen(9800);
    auto *p = s.AddMark<TPressMark>(100);
    p->FrontShrink = 2;
    p->BackShrink = 1.5;
    s.AddCutMark(QStringLiteral("A7"), 3, 1500, 1234.5);
    const QString text = QStringLiteral("-200.00,9800.00;P100.00,1,2.000,1.500;C1234.50,A7,3,1500.0;|");
    EXPECT_EQ(s.SheetText(), text);
    EXPECT_EQ(s.GetAsString(), text);
    EXPECT_EQ(s.Hint(), s.Marks().AsString()); // the hint shows the marks

    TSheet back;
    int skipped = -1;
    back.ReadSheetText(text, &skipped);
    EXPECT_EQ(back.SheetText(), text);
    EXPECT_EQ(skipped, 0);

    // Cut short and damaged texts keep what they can.
    TSheet part;
    part.SetX(5);
    part.SetLen(7);
    part.ReadSheetText(QStringLiteral("-300.00,12"));
    EXPECT_EQ(part.GetX(), -300);
    EXPECT_EQ(part.GetLen(), 12);
    part.ReadSheetText(QStringLiteral("x,y;C10.00,A,1,100.0;Q5;C20"), &skipped);
    EXPECT_EQ(part.GetX(), -300);
    EXPECT_EQ(part.Marks().Count(), 2);
    EXPECT_EQ(skipped, 1);
    part.ReadSheetText(QString()); // an empty text changes nothing
    EXPECT_EQ(part.Marks().Count(), 2);
    QLocale::setDefault(old);
}

TEST(Sheet, CuttingTakesTheMarksUpToTheCutPlusWidth)
{
    TSheet s;
    s.SetBrushColor(0x123456);
    s.SetX(-1500); // front 1500 mm left of the cut at x 0
    s.SetLen(5000);
    for (double pos : {1000.0, 1503.0, 1506.0, 3000.0})
        s.AddMark<TSheetMark>(pos);
    std::unique_ptr<TSheet> piece(s.CutAt(5, 0));
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->GetX(), -1500);
    EXPECT_EQ(piece->GetLen(), 1500);
    EXPECT_EQ(piece->BrushColor(), 0x123456);
    EXPECT_EQ(piece->Marks().AsString(), QStringLiteral("M1000.00;M1503.00;|"));
    EXPECT_EQ(s.Marks().AsString(), QStringLiteral("M6.00;M1500.00;|"));
    EXPECT_EQ(s.GetX(), 0);
    EXPECT_EQ(s.GetLen(), 3500);

    // Nothing beyond the cut: no piece; the marks up to d + width go, the rest re-based by d.
    EXPECT_EQ(s.CutAt(5, -10), nullptr);
    EXPECT_EQ(s.Marks().AsString(), QStringLiteral("M16.00;M1510.00;|"));

    // The strip from the coil keeps its back end at the coil.
    TSheetFromRoll roll;
    roll.SetFromRoll(10000);
    roll.SetX(-200);
    EXPECT_EQ(roll.GetLen(), 10200);
    std::unique_ptr<TSheet> p2(roll.CutAt(0, 300));
    ASSERT_TRUE(p2);
    EXPECT_EQ(p2->GetLen(), 500);
    EXPECT_EQ(roll.GetX(), 300);
    EXPECT_EQ(roll.GetLen(), 9700);
    roll.Move(-1000);
    EXPECT_EQ(roll.GetLen(), 10700); // pulled off the coil
}

TEST(Sheet, WheelsCountWhatPassesUnderThem)
{
    // Wheels on local readings (no channel): each counts the material that moved under it, up
    // toward smaller x as a wheel on a channel does.
    TsEncoder under, ahead, behind;
    for (TsEncoder *e : {&under, &ahead, &behind})
        e->SetCounterNr(0);
    under.SetX(500);
    ahead.SetX(-50);  // the front reaches it during the move
    behind.SetX(1050); // the back end leaves it during the move
    TSheet s;
    s.SetX(0);
    s.SetLen(1100);
    s.SetEncoder(&under);
    s.Move(-100);
    EXPECT_DOUBLE_EQ(under.Reading(), 100);
    s.SetEncoder(&ahead);
    s.SetX(0);
    s.Move(-100);
    EXPECT_DOUBLE_EQ(ahead.Reading(), 50);
    s.SetEncoder(&behind);
    s.SetX(0);
    s.Move(-100);
    EXPECT_DOUBLE_EQ(behind.Reading(), 50);
    EXPECT_DOUBLE_EQ(s.Travel(), -300);

    // EncoderAllways counts every move, wherever the wheel is.
    TsEncoder far;
    far.SetCounterNr(0);
    far.SetX(1e6);
    s.SetEncoder(&far);
    s.SetEncoderAllways(true);
    s.Move(-30);
    EXPECT_DOUBLE_EQ(far.Reading(), 30);
}

TEST(SheetStack, TheBoxFollowsItsSheetsAndEmptiesBeyondItsLimits)
{
    TSheetStack st;
    int changes = 0;
    st.OnStackChange = [&] { ++changes; };
    EXPECT_TRUE(st.IsEmpty());
    EXPECT_TRUE(st.EncoderAllways());
    EXPECT_EQ(st.GetX(), -2000);

    TSheet piece;
    piece.SetBrushColor(0xFF);
    piece.SetX(-1500);
    piece.SetLen(1500);
    EXPECT_TRUE(st.AddSheetObject(&piece, false));
    EXPECT_EQ(st.GetX(), -1500);
    EXPECT_EQ(st.GetLen(), 1500);
    EXPECT_EQ(st.Box().p.x(), -1500);
    EXPECT_EQ(st.Box().dp.x(), 1500);
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(st.Hint().startsWith(QStringLiteral("Last: 1500.0, Total 1")));

    for (int i = 1; i < TSheetStackModel::kMaxSheets; ++i)
        ASSERT_TRUE(st.AddSheet(0xFF, 1000, -1500));
    EXPECT_EQ(st.NrOfSheets(), 999);
    EXPECT_FALSE(st.AddSheet(0xFF, 1000, -1500)); // the 1000th is refused

    TsEncoder conveyor;
    conveyor.SetCounterNr(0);
    st.SetEncoder(&conveyor);
    st.SetEmptyLimit(-5000);
    st.Move(-1000);
    EXPECT_EQ(st.GetX(), -2500);
    EXPECT_DOUBLE_EQ(conveyor.Reading(), 1000);
    st.Move(-5000); // right end below the limit
    EXPECT_TRUE(st.IsEmpty());
    EXPECT_EQ(st.GetX(), -2000);
    EXPECT_DOUBLE_EQ(conveyor.Reading(), 0);
    st.Move(-100); // nothing while empty
    EXPECT_EQ(st.GetX(), -2000);

    // The text form reads back; stacking again keeps the places.
    st.AddSheet(0xFF, 1500, -1500);
    st.AddSheet(0xFF00, 1000, -1200);
    TSheetStack back;
    QString t = st.GetAsString();
    back.ReadText(t);
    EXPECT_EQ(back.GetAsString(), st.GetAsString());
    EXPECT_EQ(back.NrOfSheets(), 2);
}

TEST(Cutter, BladesStartFromTheirDefaultsAndTheirShapesFollow)
{
    TScale panel;
    panel.SetFac(0.05, 0.05);
    panel.SetOrigo(100, 200);
    panel.resize(600, 400);
    TCutter c;
    c.PlaceOn(&panel);
    c.Box().p.Set(0, 0);
    EXPECT_DOUBLE_EQ(c.BladeUpper()->Max, 0.2);
    EXPECT_DOUBLE_EQ(c.BladeUpper()->Hole(), 0.2);
    EXPECT_DOUBLE_EQ(c.BladeLower()->Min, -0.2);
    EXPECT_EQ(c.BladeLower()->Direction, 0);

    c.BladeUpper()->Min = -200;
    c.BladeUpper()->Max = 300;
    c.BladeUpper()->Org = -100;
    c.BladeUpper()->SetHole(200);
    c.BladeUpper()->AutoCut = true;
    std::vector<TBladeMessage> seen;
    c.SetOnBladeUpper([&](TBlade *, TBladeMessage m) { seen.push_back(m); });
    const int top0 = c.ShapeUpper()->y();
    c.SetFast(true);
    EXPECT_TRUE(c.BladeLower()->Fast());
    c.StartBlades();
    EXPECT_EQ(c.BladeLower()->State(), TBlade::Stopped); // direction 0 never starts
    for (int i = 0; i < 100 && c.BladeUpper()->State() == TBlade::Working; ++i)
        c.BladeUpper()->Tick();
    EXPECT_GT(c.ShapeUpper()->y(), top0); // the blade went down on the screen
    for (int i = 0; i < 100 && c.BladeUpper()->State() != TBlade::Stopped; ++i)
        c.BladeUpper()->Tick();
    EXPECT_EQ(seen, (std::vector<TBladeMessage>{blmsgStartCut, blmsgDone, blmsgGoHome, blmsgHome}));
    EXPECT_EQ(c.ShapeUpper()->y(), top0);

    c.SetVisible(false);
    EXPECT_FALSE(c.ShapeUpper()->isVisibleTo(&panel));
}
