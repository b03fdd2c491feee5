#include <gtest/gtest.h>

#include <QLocale>

#include "dialogs/keypad.h"

namespace {

class KeypadTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(saved_); }

    static void Press(TKeypad &k, const char *keys)
    {
        for (const QString &key : QString::fromLatin1(keys).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            ASSERT_TRUE(k.Key(key)) << key.toStdString();
    }

private:
    QLocale saved_;
};

} // namespace

TEST_F(KeypadTest, KeySequencesGiveTheShownTextAndTheResult)
{
    struct Case { double start; int decimals; const char *keys; const char *shown; double result; };
    const Case cases[] = {
        {12.5, 1, "", "12.5", 12.5},
        {12.5, 3, "", "12.500", 12.5},                  // a fresh value shows at least the asked decimals
        {0.125, 1, "", "0.125", 0.125},                 // ... and as many as it needs
        {12.5, 1, "7", "7", 7},                         // the first digit replaces a fresh value
        {12.5, 1, "1 2 . 3 4", "12.34", 12.34},         // typed decimals beyond the asked ones stay
        {0, 0, "1 . 2 3 4 5 6 7 8", "1.234567", 1.234567}, // at most 6 decimals
        {0, 0, "1 2 3 4 5", "12,345", 12345},
        {0, 0, "0 0 7", "7", 7},
        {0, 0, "1 .", "1.", 1},
        {0, 0, "1 . <=", "1", 1},
        {0, 0, "0 . 5 8 0 <=", "0.58", 0.58},           // the digits typed before, exactly
        {0, 0, "0 . 5 8 <= <=", "0.", 0},
        {0.58, 3, "<= <=", "0.5", 0.5},                 // first Backspace makes the value editable
        {123.456, 1, "<= <= <=", "123.4", 123.4},
        {0, 0, "3 0 1 <=", "30", 30},
        {0, 0, "5 <=", "", 0},
        {0, 0, "5 <= <=", "", 0},
        {12, 0, ". 5", "0.5", 0.5},                     // a point also starts a new number
        {12, 0, "+/-", "-12", -12},
        {12, 0, "+/- 5", "5", 5},                       // negated, then replaced
        {0, 0, "+/- 5", "-5", -5},                      // minus before the first digit
        {0, 0, "+/- 5 <=", "-", 0},
        {0, 0, "+/- 5 <= <=", "", 0},                   // the pending minus goes last
        {0, 0, "7 x 6", "7 x 6", 42},
        {0, 0, "7 x 6 =", "42", 42},
        {0, 0, "8 / 0 =", "8", 8},                      // division by zero leaves A
        {10, 0, "- 3 =", "7", 7},                       // an operator takes the fresh value as A
        {0, 0, "1 . 5 + 2 . 2 5 =", "3.75", 3.75},
        {0, 0, "1 . 5 + 2 . 2 5", "1.5 + 2.25", 3.75},
        {0, 0, "2 + 3 x 4 =", "20", 20},                // a pending operation completes first
        {0, 0, "2 + x 3 =", "6", 6},                    // a second operator corrects the first
        {0, 0, "1 2 + <=", "1", 1},                     // operator dropped, A edited again
        {0, 0, "1 0 / 4 =", "2.5", 2.5},
        {0, 0, "9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9", "999,999,999,999,999", 999999999999999},
    };
    for (const Case &c : cases) {
        TKeypad k;
        k.Start(c.start, c.decimals, 1e300, -1e300);
        Press(k, c.keys);
        EXPECT_EQ(k.EntryText(), QString::fromLatin1(c.shown)) << c.start << " [" << c.keys << "]";
        EXPECT_DOUBLE_EQ(k.Result(), c.result) << c.start << " [" << c.keys << "]";
    }
}

TEST_F(KeypadTest, LimitsLightAndRefuseOutsideValues)
{
    TKeypad k;
    k.Start(5, 1, 300, 0);
    EXPECT_TRUE(k.EntrySelected());
    EXPECT_EQ(k.StartText(), QStringLiteral("5.0"));
    EXPECT_EQ(k.UpperText(), QStringLiteral("300.0"));
    EXPECT_EQ(k.LowerText(), QStringLiteral("0.0"));
    Press(k, "3 0 1");
    EXPECT_FALSE(k.EntrySelected());
    EXPECT_TRUE(k.Over());
    EXPECT_FALSE(k.CanAccept());
    Press(k, "<=");
    EXPECT_TRUE(k.CanAccept());
    Press(k, "+/-");
    EXPECT_TRUE(k.Under());
    EXPECT_FALSE(k.CanAccept());

    k.SetStrVal(k.UpperText()); // a click on a limit takes it
    EXPECT_DOUBLE_EQ(k.Result(), 300);
    EXPECT_TRUE(k.CanAccept());
    k.Spin(1);
    EXPECT_DOUBLE_EQ(k.Result(), 301);
    EXPECT_TRUE(k.Over());
    k.RemoveLimit(true); // Ctrl + right click
    EXPECT_TRUE(k.CanAccept());
    EXPECT_TRUE(k.UpperText().isEmpty());
    k.InitOrig();
    EXPECT_DOUBLE_EQ(k.Result(), 5);

    // Limits given backwards are the same range.
    k.Start(5, 0, 0, 10);
    EXPECT_DOUBLE_EQ(k.Lower(), 0);
    EXPECT_DOUBLE_EQ(k.Upper(), 10);
    EXPECT_TRUE(k.CanAccept());
}

TEST_F(KeypadTest, MaskedEntryShowsOnlyStars)
{
    TKeypad k;
    k.SetMasked(true);
    k.Start(0, 0, 1e300, -1e300);
    Press(k, "4 7 1 1");
    EXPECT_EQ(k.EntryText(), QStringLiteral("*****")); // "4,711" has five characters
    EXPECT_DOUBLE_EQ(k.Result(), 4711);
    k.SetMasked(false);
    EXPECT_EQ(k.EntryText(), QStringLiteral("4,711"));
}
