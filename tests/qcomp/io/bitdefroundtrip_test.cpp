// A bit definition that the names file's reader takes must be written so that it reads back
// as the same definition, whatever its name holds.
#include <gtest/gtest.h>

#include "io/iobitdef.h"

namespace {

TEST(BitDefinitionRoundTrip, NamesHoldingEqualsKeepTheOldForm)
{
    const QStringList pos{QStringLiteral("Cutter up")};
    const struct
    {
        const char *line;
        const char *name;
        const char *written; // as bit 0
    } cases[] = {
        {"0 A=x;", "A=x", "0 A=x;"},
        {"0 A=x;i;W;2;h", "A=x", "0 A=x;i;W;2;h"},
        {"0 Pump=on?;;R;;", "Pump=on?", "0 Pump=on?;;R"},
        {"0 a==b;;;7", "a==b", "0 a==b;;;7"},
        {"0 =;", "=", "0 =;"},
        {"0 Start=iO7h", "Start", "0 Start=iO7h"},
        {"0 Cutter up=w", "Cutter up", "0 Cutter up=w"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const TIoBitDef d = ParseBitDefinition(QString::fromLatin1(c.line), pos);
        EXPECT_EQ(d.name, QString::fromLatin1(c.name));
        const QString written = FormatBitDefinition(0, d.name, d.inverted, d.must, d.filter, d.hwIrq);
        EXPECT_EQ(written, QString::fromLatin1(c.written));
        const TIoBitDef again = ParseBitDefinition(written, pos);
        EXPECT_EQ(again, d);
    }
    // Every combination of flags with such a name reads back the same.
    for (int must = mustOff; must <= mustWarnOn; ++must)
        for (const int filter : {0, 3, 9})
            for (const bool inverted : {false, true})
                for (const bool irq : {false, true}) {
                    const QString written = FormatBitDefinition(5, QStringLiteral("X=1"), inverted, TeMust(must), filter, irq);
                    const TIoBitDef d = ParseBitDefinition(written, pos);
                    EXPECT_EQ(d.name, QStringLiteral("X=1")) << written.toStdString();
                    EXPECT_EQ(d.inverted, inverted) << written.toStdString();
                    EXPECT_EQ(d.must, TeMust(must)) << written.toStdString();
                    EXPECT_EQ(d.filter, filter) << written.toStdString();
                    EXPECT_EQ(d.hwIrq, irq) << written.toStdString();
                }
}

} // namespace
