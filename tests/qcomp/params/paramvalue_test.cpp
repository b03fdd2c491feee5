/*
 * Checks parameter values, the type-text parsers and two parameter-editor helpers, mostly as
 * tables of cases run in a loop with the case printed on failure. A TParamValue is set up through
 * its type text, multiplier, decimals and factory value, then read back as a device integer, as
 * stored text, as bits or as flags. RangeNumbers, NumberRange and OptionTexts turn range texts and
 * option sections into numbers and entries, TrackSteps picks slider steps from a span, and FindRow
 * searches a sorted list of names.
 */
#include <gtest/gtest.h>

#include "params/parameditor.h"
#include "params/paramvalue.h"
#include "params/typetext.h"
#include "settings/inifile.h"

TEST(ParamValue, DeviceNumberRoundsHalfAwayFromZero)
{
    // Each case sets type text, multiplier and value, then expects the device integer: 12.34 with
    // multiplier 0.01 gives 1234, so the integer is the value over the multiplier, rounded half
    // away from zero as -1.5 to -2 and 2.5 to 3 show.
    struct Case { const char *type; double mult; double value; int asInteger; };
    // For "E" and "e" the integer is expected in signed 16 bits: 65535 comes back as -1, and
    // 3276.8 / 0.1 = 32768 comes back as -32768.
    const Case cases[] = {
        {"D", 1, -1, -1}, // truncating value + 0.5 made this 0
        {"D", 1, -1.5, -2},
        {"D", 1, 2.5, 3},
        {"D", 0.01, 12.34, 1234},
        {"D", 0, 7, 7},   // a multiplier of 0 counts as 1
        {"E", 1, 65535, -1},
        {"e", 0.1, 3276.8, -32768},
        {"E", 1, -1, -1},
    };
    for (const Case &c : cases) {
        TParamValue p;
        p.SetTypeText(QString::fromLatin1(c.type));
        p.SetMult(c.mult);
        p.SetValue(c.value);
        EXPECT_EQ(p.AsInteger(), c.asInteger) << c.type << " " << c.mult << " " << c.value;
    }
    // The other direction: an integer set on type "E" is read back as a value and checked against
    // the -1 that the 65535 case gives above.
    TParamValue e;
    e.SetTypeText(QStringLiteral("E"));
    e.SetAsInteger(65535); // the device's 16 bits read back as a signed number
    EXPECT_DOUBLE_EQ(e.Value(), -1);
}

TEST(ParamValue, DecimalsFactoryAndTexts)
{
    // DesOfMult gives the decimals a multiplier implies, 2 for 0.01 and 1 for 0.5, and -1 for
    // multipliers of 1 and up; with Des -1, StoredText below writes 1500 with no decimal point.
    EXPECT_EQ(TParamValue::DesOfMult(0.01), 2);
    EXPECT_EQ(TParamValue::DesOfMult(0.5), 1);
    EXPECT_EQ(TParamValue::DesOfMult(1), -1);
    EXPECT_EQ(TParamValue::DesOfMult(10), -1);

    TParamValue p;
    // With one decimal set, 0.1 * 3 still counts as the factory value 0.3 although it is not the
    // same double, while 0.4 does not.
    p.SetDes(1);
    p.SetFactory(0.3);
    p.SetValue(0.1 * 3); // 0.30000000000000004
    EXPECT_TRUE(p.IsFactoryValue());
    p.SetValue(0.4);
    EXPECT_FALSE(p.IsFactoryValue());
    // StoredText formats the number passed in, not the current value 0.4: 0.26 to one decimal is
    // 0.3.
    EXPECT_EQ(p.StoredText(0.26), QStringLiteral("0.3")); // stored with Des decimals, "."
    p.SetValue(0.35);
    p.SetDes(-1);
    EXPECT_EQ(p.StoredText(1500), QStringLiteral("1500"));
    // A text that is no number is refused, and the value stays 0.35.
    EXPECT_FALSE(p.SetAsString(QStringLiteral("fast")));
    EXPECT_DOUBLE_EQ(p.Value(), 0.35);

    // The flags come from the type text: "DxR" gives a read-only parameter that is not saved, and
    // "bO" one that is writable, still not saved and edited as bits.
    p.SetTypeText(QStringLiteral("DxR"));
    EXPECT_TRUE(p.RO());
    EXPECT_TRUE(p.NoSave());
    p.SetTypeText(QStringLiteral("bO"));
    EXPECT_FALSE(p.RO());
    EXPECT_TRUE(p.NoSave());
    EXPECT_EQ(p.EditKind(), TParamValue::Kind::Bits);
}

TEST(ParamValue, BitsAndTheWriteGuard)
{
    TParamValue p;
    p.SetTypeText(QStringLiteral("B"));
    // Bits 0 and 3 make 1 + 8 = 9; asking for bit 32 gives false.
    p.SetBit(0, true);
    p.SetBit(3, true);
    EXPECT_DOUBLE_EQ(p.Value(), 9);
    EXPECT_TRUE(p.TestBit(3));
    EXPECT_FALSE(p.TestBit(32));
    // 9 is 1001b; writing 10b into bits 1..2 sets bit 2 and clears bit 1, which gives 1101b, 13.
    p.SetBitField(0x3, 1, 2); // bits 1..2 := 10b
    EXPECT_DOUBLE_EQ(p.Value(), 13);

    QString message;
    p.WriteBit(message, 0, false, false); // through the guard only: no value file needed
    EXPECT_EQ(message, QStringLiteral("Write OK!"));
    EXPECT_DOUBLE_EQ(p.Value(), 12);

    TParamValue ro;
    ro.SetTypeText(QStringLiteral("DR"));
    ro.SetValue(4);
    // message still holds "Write OK!" here, so the empty check below shows that WriteValue clears
    // it even when the read-only "DR" type keeps the value at 4.
    ro.WriteValue(message, 5);
    EXPECT_TRUE(message.isEmpty());
    EXPECT_DOUBLE_EQ(ro.Value(), 4);
}

TEST(TypeText, RangesOfNumbers)
{
    struct Case { const char *text; QList<int> numbers; };
    // An open end stops at 20 ("5-") and an open start begins at 0 ("-2"); a part that is no
    // number, like "x", is skipped, and numbers may come out more than once.
    const Case cases[] = {
        {"1-4", {1, 2, 3, 4}},
        {"5-", {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"1,3-4", {1, 3, 4}},
        {"1 3 - 4", {1, 3, 4}},
        {"2-3,-4", {2, 3, 2, 3, 4}}, // no first number: the previous range's first
        {"-2", {0, 1, 2}},
        {"x,7", {7}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RangeNumbers(QString::fromLatin1(c.text)), c.numbers) << c.text;
    // A range of two thousand million yields exactly 100000 numbers, so long ranges are cut off at
    // that count.
    EXPECT_EQ(RangeNumbers(QStringLiteral("0-2000000000")).size(), 100000);
}

TEST(TypeText, NumberRangeOfANumberParameter)
{
    struct Case { const char *text; bool ok; double min, max; };
    // An empty or unreadable text gives 0 to 100; a single number is the minimum with 100 kept as
    // maximum, "-50" is the maximum with 0 as minimum, a reversed pair is put in order, and either
    // bound may be negative.
    const Case cases[] = {
        {"", true, 0, 100},      {"0-400", true, 0, 400},   {"10", true, 10, 100},
        {"-50", true, 0, 50},    {"-10-10", true, -10, 10}, {"-20--5", true, -20, -5},
        {"400-0", true, 0, 400}, {"0.5-2.5", true, 0.5, 2.5}, {"low-high", false, 0, 100},
    };
    for (const Case &c : cases) {
        // Both outputs start at -1, so each case shows that min and max are written even when the
        // text is refused.
        double min = -1, max = -1;
        EXPECT_EQ(NumberRange(QString::fromLatin1(c.text), &min, &max), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(min, c.min) << c.text;
        EXPECT_DOUBLE_EQ(max, c.max) << c.text;
    }
}

TEST(TypeText, OptionTextsWithLabelsTabsAndIncludes)
{
    TIniFile type;
    // In [P], "(F)" before the text becomes the entry's label, and "[Common]5-6" pulls in entries
    // 5 and 6 of [Common]; entry 6 there leads through [Loop] back to itself.
    type.LoadFromText(QStringLiteral("[P]\n0=Stop\n1=(F) Forward\n2=[Common]5-6\n"
                                     "[Common]\n5=Reverse|no\\t  |yes\n6=[Loop]0\n[Loop]\n0=[Common]6\n"));
    // The range 0-2 selects P's entries Stop, Forward and the include; the include yields Reverse
    // from [Common] while 6 gives nothing, so three options remain.
    const QList<TOptionText> options = OptionTexts(type, QStringLiteral("P"), QStringLiteral("0-2"));
    ASSERT_EQ(options.size(), 3); // the include that loops ends, the rest stays
    EXPECT_EQ(options[0].text, QStringLiteral("Stop"));
    EXPECT_EQ(options[1].label, QStringLiteral("F"));
    EXPECT_EQ(options[1].text, QStringLiteral("Forward"));
    // An included entry keeps its own number, 5, not the 2 of the line that pulled it in.
    EXPECT_EQ(options[2].number, 5);
    // The two characters backslash and t become a tab, and the spaces after them before the next
    // "|" are dropped.
    EXPECT_EQ(options[2].text, QStringLiteral("Reverse|no\t|yes"));
}

TEST(ParamEditor, TrackStepsNeverTakeTheLogOfNothing)
{
    struct Case { double span; int small, page; };
    // The page step is the power of ten not above the span, 100 for 400 and 1000 for both 1000 and
    // 4000, and the small step is a tenth of it but at least 1; a span of 0 or below gives 1 and
    // 1.
    const Case cases[] = {{0, 1, 1}, {-5, 1, 1}, {5, 1, 5}, {400, 10, 100}, {4000, 100, 1000}, {1000, 100, 1000}};
    for (const Case &c : cases) {
        const TTrackSteps s = TrackSteps(c.span);
        EXPECT_EQ(s.small, c.small) << c.span;
        EXPECT_EQ(s.page, c.page) << c.span;
    }
}

TEST(ParamEditor, SearchMovesToTheFirstNameNotBeforeTheText)
{
    const QStringList names = {"A1-01", "B1-01", "B1-02", "C5", "D1"};
    // Matching ignores case and lands on the first name that does not sort before the text: "b1"
    // finds "B1-01" in row 1.
    EXPECT_EQ(FindRow(names, 0, QStringLiteral("b1")), 1);
    EXPECT_EQ(FindRow(names, 1, QStringLiteral("b1-02")), 2);
    EXPECT_EQ(FindRow(names, 4, QStringLiteral("c")), 3); // the current row sorts after: from the top
    // A text that sorts after every name gives -1, and an empty text keeps the current row.
    EXPECT_EQ(FindRow(names, 0, QStringLiteral("z")), -1);
    EXPECT_EQ(FindRow(names, 2, QString()), 2);
}
