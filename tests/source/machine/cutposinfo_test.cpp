/*
 * Checks the one-line and memo texts of a cut position record, and that SetAsString reads the
 * one-line form back, including a line that lacks the order and the number.
 */
#include <gtest/gtest.h>

#include "machine/cutposinfo.h"

TEST(CutPosInfo, TextFormsReadBack)
{
    TCutPosInfo c;
    c.Set("123", 2, 1500, 1498.5);
    EXPECT_EQ(c.AsString(), "123 2: 1500.0 => 1498.5");
    EXPECT_EQ(c.AsMemoString(), "Order nr: 123 / 2\nShould be: 1500.0 mm\nCut was from: 1498.5 mm");
    TCutPosInfo back;
    back.SetAsString(c.AsString());
    EXPECT_EQ(back.OrderNr(), "123");
    EXPECT_EQ(back.Nr(), 2);
    EXPECT_DOUBLE_EQ(back.ShouldBe(), 1500);
    EXPECT_DOUBLE_EQ(back.Was(), 1498.5);
    // Missing parts: order "0", number 0.
    back.SetAsString(" x: 12.5 => 13;rest");
    EXPECT_EQ(back.OrderNr(), "0");
    EXPECT_EQ(back.Nr(), 0);
    EXPECT_DOUBLE_EQ(back.ShouldBe(), 12.5);
    // The ";rest" that follows 13 is left out of Was.
    EXPECT_DOUBLE_EQ(back.Was(), 13);
}
