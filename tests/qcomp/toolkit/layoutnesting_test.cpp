// Layout texts nested far deeper than any window: a clear error naming the line, not a crash.
#include <gtest/gtest.h>

#include "toolkit/layoutreader.h"

namespace {

// Builds s repeated n times, used to make very deep nesting cheaply.
QString Repeat(const QString &s, int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(LayoutNesting, TooDeepIsAnErrorNamingTheLine)
{
    const struct
    {
        const char *what;
        QString text;
        int line;
    } cases[] = {
        {"list", "object A: TPanel\n  Tag = 1\n  Items = " + Repeat("(", 1600) + Repeat(")", 1600) + "\nend\n", 3},
        {"unclosed list", "object A: TPanel\n  Items = " + Repeat("(", 200000) + "\nend\n", 2},
        {"objects", Repeat("object A: TPanel\n", 3000) + Repeat("end\n", 3000), 101},
        {"collection", "object A: TPanel\n  Panels = " + Repeat("<item X = ", 3000) + "1 end" + Repeat(" end >", 3000) + "\nend\n", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // Each case must throw TLayoutError; returning normally reaches ADD_FAILURE.
            ParseLayout(c.text);
            ADD_FAILURE() << "no error";
        } catch (const TLayoutError &e) {
            EXPECT_EQ(e.line, c.line);
            EXPECT_TRUE(e.Text().startsWith(QStringLiteral("Line %1: nested deeper").arg(c.line))) << e.Text().toStdString();
        }
    }
}

TEST(LayoutNesting, ModerateNestingStillReads)
{
    const QString text = "object A: TPanel\n  Items = " + Repeat("(", 50) + "1, 2" + Repeat(")", 50) + "\n" +
                         Repeat("  object B: TPanel\n", 40) + Repeat("  end\n", 40) + "end\n";
    const TLayoutNode root = ParseLayout(text);
    ASSERT_EQ(root.properties.size(), 1);
    const TLayoutValue *v = &root.properties[0].value;
    int depth = 0;
    // Each level holding just one list counts once: 50 opening parentheses give 49 wrapper levels
    // above the list holding 1 and 2.
    while (v->kind == TLayoutValue::List && v->items.size() == 1 && v->items[0].kind == TLayoutValue::List) {
        v = &v->items[0];
        ++depth;
    }
    EXPECT_EQ(depth, 49);
    EXPECT_EQ(v->items.size(), 2);
    const TLayoutNode *n = &root;
    // Follows the first child down the 40 nested B objects.
    for (depth = 0; !n->children.isEmpty(); ++depth)
        n = &n->children[0];
    EXPECT_EQ(depth, 40);
}

} // namespace
