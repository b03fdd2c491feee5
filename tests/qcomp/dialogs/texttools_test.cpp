/*
 * Tests the string helpers. The token readers cut tokens off the front of the text they are given,
 * and the splitters divide text at any of several delimiter characters. The file also covers
 * replacing and removing characters, case-sensitive wildcard matching, counting needed decimals,
 * right-aligned numbers, time stamps and reading environment variables.
 */
#include <gtest/gtest.h>

#include "dialogs/texttools.h"

TEST(TextTools, TokensAreTakenOffTheFront)
{
    QString text = QStringLiteral("a;b,,c");
    EXPECT_EQ(NextToken(text, QStringLiteral(";,")), QStringLiteral("a"));
    EXPECT_EQ(NextToken(text, QStringLiteral(";,")), QStringLiteral("b"));
    // The empty token between the two commas yields the third argument instead.
    EXPECT_EQ(NextToken(text, QStringLiteral(";,"), QStringLiteral("empty")), QStringLiteral("empty"));
    EXPECT_EQ(NextToken(text, QStringLiteral(";,")), QStringLiteral("c"));
    EXPECT_TRUE(text.isEmpty());

    text = QStringLiteral("one->two->three");
    EXPECT_EQ(NextTokenStr(text, QStringLiteral("->")), QStringLiteral("one"));
    EXPECT_EQ(text, QStringLiteral("two->three"));

    text = QStringLiteral("12, x, 2.5,1.5");
    EXPECT_EQ(NextInt(text, QStringLiteral(","), -1), 12);
    // " x" is no integer, so the default -1 comes back; the token is still consumed, and the next
    // call reads 2.5.
    EXPECT_EQ(NextInt(text, QStringLiteral(","), -1), -1);
    EXPECT_DOUBLE_EQ(NextIniNumber(text, QStringLiteral(","), -1), 2.5);
    EXPECT_DOUBLE_EQ(NextIniNumber(text, QStringLiteral(","), -1), 1.5);

    text = QStringLiteral("key=value=more");
    EXPECT_EQ(NextTokenUpTo(text, QLatin1Char('=')), QStringLiteral("key"));
    EXPECT_EQ(text, QStringLiteral("value=more"));
}

TEST(TextTools, SplittingAtDelimiters)
{
    QString a, b;
    EXPECT_TRUE(SplitAtFirst(QStringLiteral("a.b/c"), QStringLiteral("/."), &a, &b));
    EXPECT_EQ(a, QStringLiteral("a"));
    EXPECT_EQ(b, QStringLiteral("b/c"));
    EXPECT_TRUE(SplitAtLast(QStringLiteral("a.b/c"), QStringLiteral("/."), &a, &b));
    EXPECT_EQ(a, QStringLiteral("a.b"));
    EXPECT_EQ(b, QStringLiteral("c"));
    EXPECT_FALSE(SplitAtFirst(QStringLiteral("abc"), QStringLiteral(";"), &a, &b));
    // With no delimiter present, the whole text goes to the first part.
    EXPECT_EQ(a, QStringLiteral("abc"));
    EXPECT_EQ(CountDelimiters(QStringLiteral("a;b;c"), QStringLiteral(";")), 2);

    SplitTwo(QStringLiteral(" left ; right "), &a, &b);
    EXPECT_EQ(a, QStringLiteral("left"));
    EXPECT_EQ(b, QStringLiteral("right"));
    // SplitFour trims its parts and pads with empty strings up to four.
    EXPECT_EQ(SplitFour(QStringLiteral("1; 2")), (QStringList{"1", "2", "", ""}));
    // Anything past the third delimiter stays joined in the fourth part.
    EXPECT_EQ(SplitFour(QStringLiteral("1;2;3;4;5")), (QStringList{"1", "2", "3", "4;5"}));

    // ';' splits as well, although only "=," was given.
    EXPECT_EQ(SplitBySeparators(QStringLiteral("name=12,13;14;15"), QStringLiteral("=,")),
              (QStringList{"name", "12", "13", "14", "15"}));
    const QStringList many = SplitBySeparators(QString(QStringLiteral("x;")).repeated(600), QString());
    // The result is capped at 500 items even though the text holds 600.
    EXPECT_EQ(many.size(), 500);
}

TEST(TextTools, ReplaceRemoveAndWildcards)
{
    // Inserted text is not searched again, so each of the three "a" becomes "aa".
    EXPECT_EQ(ReplaceAll(QStringLiteral("aaa"), QStringLiteral("a"), QStringLiteral("aa")), QStringLiteral("aaaaaa"));
    EXPECT_EQ(ReplaceAll(QStringLiteral("abc"), QString(), QStringLiteral("x")), QStringLiteral("abc"));
    EXPECT_EQ(RemoveChars(QStringLiteral("1 234,5"), QStringLiteral(" ,")), QStringLiteral("12345"));

    struct Case { const char *pattern, *name; bool match; };
    // Matching is case-sensitive, a trailing literal must end the name, and '?' needs exactly one
    // character.
    const Case cases[] = {
        {"*", "", true},          {"Param*", "ParamSpeed", true}, {"param*", "ParamSpeed", false},
        {"P?ram*d", "ParamSpeed", true}, {"*.prg", "cut.prg.bak", false}, {"*a*b*c", "xaybzc", true},
        {"a*", "b", false},       {"?", "", false},               {"**x", "abx", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WildcardMatch(QString::fromLatin1(c.pattern), QString::fromLatin1(c.name)), c.match)
            << c.pattern << " " << c.name;
    // No back-tracking explosion on a long hopeless name.
    EXPECT_FALSE(WildcardMatch(QStringLiteral("*a*a*a*a*a*a*a*b"), QString(QLatin1Char('a')).repeated(5000)));
}

TEST(TextTools, NumbersAndTimeStamps)
{
    struct Case { double value; int decimals; };
    // 0.1 * 3 is not exactly 0.3 in binary, yet it counts as needing one decimal.
    const Case cases[] = {{0, 0}, {12, 0}, {0.125, 3}, {-2.5, 1}, {1e-7, 7}, {1.5e-8, 9}, {1e20, 0}, {0.1 * 3, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(DecimalsNeeded(c.value), c.decimals) << c.value;
    // The number is padded on the left to a width of 8 with two decimals.
    EXPECT_EQ(RightAligned(3.14159, 8, 2), QStringLiteral("    3.14"));
    // The stamp has the form yyMMdd hhmmss plus hundredths, so 456 ms is cut to "45".
    EXPECT_EQ(TimeStamp(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 456))), QStringLiteral("240305 070809.45"));
    // Sets a variable for this process only; it is read back and then removed.
    qputenv("ILVO_TEXTTOOLS_PROBE", "here");
    EXPECT_EQ(EnvironmentVariable(QStringLiteral("ILVO_TEXTTOOLS_PROBE")), QStringLiteral("here"));
    qunsetenv("ILVO_TEXTTOOLS_PROBE");
}
