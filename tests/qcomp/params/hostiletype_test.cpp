// Type files made to hang or exhaust the loader: lists that include themselves, ranges of
// ten thousands of numbers, decimals of a billion, type texts that end in a blank when cut.
#include <gtest/gtest.h>

#include "paramfixture.h"
#include "params/paramlist.h"
#include "params/typetext.h"
#include "settings/inifile.h"

namespace {

class HostileType : public ParamSandbox {};

QStringList Texts(const QList<TOptionText> &options)
{
    QStringList out;
    for (const TOptionText &o : options)
        out << QStringLiteral("%1:%2").arg(o.number).arg(o.text);
    return out;
}

TEST(OptionIncludes, AnEntryThatIncludesItselfIsLeftOut)
{
    const struct
    {
        const char *what;
        const char *file;
        const char *range;
        QStringList expected;
    } cases[] = {
        {"itself ten times", "[p]\nt=L\nr=0\n0=[p]0,0,0,0,0,0,0,0,0,0\n", "0", {}},
        {"itself beside a text", "[p]\nt=L\nr=0-1\n0=[p]0,1,0,1\n1=one\n", "0-1", {"1:one", "1:one", "1:one"}},
        {"a ring of two", "[p]\n0=[q]0\n1=one\n[q]\n0=[p]0-1\n", "0-1", {"1:one", "1:one"}},
        {"an include of another entry is fine", "[p]\n0=[p]2-3\n2=two\n3=three\n", "0", {"2:two", "3:three"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TIniFile type;
        type.LoadFromText(QString::fromLatin1(c.file));
        EXPECT_EQ(Texts(OptionTexts(type, QStringLiteral("p"), QString::fromLatin1(c.range))), c.expected);
    }
}

// No entry includes itself, but ten includes at each level name 10^8 entries; when the last
// level is past the include depth they give no option at all, so only a bound on the work
// of one list ends it.
TEST(OptionIncludes, FanOutWithoutALoopIsBounded)
{
    for (const int levels : {9, 8}) {
        SCOPED_TRACE(levels);
        QString text;
        for (int level = 0; level < levels; ++level)
            text += QStringLiteral("[s%1]\n0=[s%2]0,0,0,0,0,0,0,0,0,0\n").arg(level).arg(level + 1);
        text += QStringLiteral("[s%1]\n0=leaf\n").arg(levels);
        TIniFile type;
        type.LoadFromText(text);
        const QList<TOptionText> options = OptionTexts(type, QStringLiteral("s0"), QStringLiteral("0"));
        if (levels == 9) {
            EXPECT_TRUE(options.isEmpty()); // the leaves lie deeper than includes go
        } else {
            ASSERT_FALSE(options.isEmpty());
            EXPECT_LE(options.size(), 10000);
            EXPECT_EQ(options.first().text, QStringLiteral("leaf"));
        }
    }
}

TEST(RangeText, TakesAtMostTheNumbersAskedFor)
{
    EXPECT_EQ(RangeNumbers(QStringLiteral("-99999")).size(), 100000);
    EXPECT_EQ(RangeNumbers(QStringLiteral("-99999"), 10).size(), 10);
    EXPECT_EQ(RangeNumbers(QStringLiteral("7 8 9"), 2), (QList<int>{7, 8}));
    EXPECT_TRUE(RangeNumbers(QStringLiteral("7"), 0).isEmpty());
}

// 150 groups of ranges of 100000 numbers each: the set still loads (with a warning), and the
// parameters that exist are all there.
TEST_F(HostileType, WideRangesLoadWithAWarning)
{
    QByteArray text = "[Params]\n";
    for (int g = 0; g < 150; ++g)
        text += QStringLiteral("name%1=g%1_\nRange%1=-99999\n").arg(g).toLatin1();
    text += "[g0_5]\nt=D\n[g0_77777]\nt=D\n";
    WriteType(text);
    TParamList list;
    QString message;
    ASSERT_TRUE(list.Load(QStringLiteral("drive.ini"), QString(), message));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_GE(list.IndexOf(QStringLiteral("g0_77777")), 0);
    EXPECT_TRUE(list.Warnings().join('\n').contains(QStringLiteral("more than 100000 numbers")))
        << list.Warnings().join('\n').toStdString();

    // A parameter whose section differs from its name by letter case is still found.
    WriteType("[Params]\nname0=Ab\nRange0=1-2\n[aB2]\nt=D\n");
    TParamList lower;
    ASSERT_TRUE(lower.Load(QStringLiteral("drive.ini"), QString(), message));
    EXPECT_EQ(lower.Count(), 1);
    EXPECT_EQ(lower.Name(0), QStringLiteral("Ab2"));
}

TEST_F(HostileType, DecimalsAreBounded)
{
    WriteType("[Params]\nname0=P\nRange0=1-2\n[P1]\nt=D\ndes=1000000000\n[P2]\nt=D\ndes=-7\n");
    WriteFile(ValuePath(), "[Params]\nP1=no number\n");
    TParamList list;
    QString message;
    ASSERT_TRUE(list.Load(QStringLiteral("drive.ini"), QStringLiteral("drivevalues.ini"), message));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Param(0)->Des(), TParamValue::kMaxDes);
    EXPECT_EQ(list.Param(1)->Des(), -1);
    EXPECT_LT(list.Param(0)->StoredText(1.5).size(), 40);
    EXPECT_LT(list.Param(0)->AsString().size(), 40);
    const QString warnings = list.Warnings().join('\n');
    EXPECT_TRUE(warnings.contains(QStringLiteral("des=1000000000"))) << warnings.toStdString();
    EXPECT_TRUE(warnings.contains(QStringLiteral("is no number"))) << warnings.toStdString();
    EXPECT_LT(warnings.size(), 2000);

    TParamList cached;
    ASSERT_TRUE(cached.Load(QStringLiteral("drive.ini"), QStringLiteral("drivevalues.ini"), message));
    ASSERT_TRUE(cached.LoadedFromCache());
    EXPECT_EQ(cached.Param(0)->Des(), TParamValue::kMaxDes);
}

// A type text is cut to 10 characters; what remains may end in blanks. The set from the cache
// must be the set from the type file.
TEST_F(HostileType, TypeTextCutToABlankReadsBackFromTheCache)
{
    WriteType("[Params]\nname0=P\nRange0=1\n[P1]\nt=DR        X\n");
    TParamList parsed;
    QString message;
    ASSERT_TRUE(parsed.Load(QStringLiteral("drive.ini"), QString(), message));
    ASSERT_EQ(parsed.Count(), 1);
    TParamList cached;
    ASSERT_TRUE(cached.Load(QStringLiteral("drive.ini"), QString(), message));
    ASSERT_TRUE(cached.LoadedFromCache());
    ASSERT_EQ(cached.Count(), 1);
    EXPECT_EQ(cached.Param(0)->TypeText(), parsed.Param(0)->TypeText());
    EXPECT_EQ(parsed.Param(0)->TypeText(), QStringLiteral("DR"));
    EXPECT_TRUE(cached.Param(0)->RO());
}

} // namespace
