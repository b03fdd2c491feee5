/*
 * Checks that the INI number form stays the same in every locale while the display form follows
 * the default locale, and that reading INI text tolerates group separators, spaces and exponents.
 * When the text cannot be read, the reader returns the given default and reports the failure.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "dialogs/numtext.h"

TEST(NumberText, IniFormIsTheSameInEveryLocale)
{
    // Captures the current default locale so that it can be restored at the end.
    const QLocale saved;
    for (const char *name : {"C", "de_DE", "fi_FI", "en_US"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        EXPECT_EQ(FloatToIni(1234567.891, 2), QStringLiteral("1234567.89")) << name;
        // -0.001 rounded to two decimals is written as "0.00", with no minus sign.
        EXPECT_EQ(FloatToIni(-0.001, 2), QStringLiteral("0.00")) << name;
        // With decimals -1 the text keeps only the decimals the value needs: 0.5 keeps one and
        // 1500 keeps none.
        EXPECT_EQ(FloatToIni(0.5, -1), QStringLiteral("0.5")) << name;
        EXPECT_EQ(FloatToIni(1500, -1), QStringLiteral("1500")) << name;
        EXPECT_DOUBLE_EQ(IniToFloat("1 234.5"), 1234.5) << name;
    }
    QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland));
    EXPECT_EQ(FloatToDisplay(1234.5, 1), QStringLiteral("1\u00a0234,5"));
    EXPECT_DOUBLE_EQ(DisplayToFloat(QStringLiteral("1\u00a0234,5")), 1234.5);
    QLocale::setDefault(saved);
}

TEST(NumberText, ReadingTheIniFormIsTolerantAndFallsBack)
{
    struct Case { const char *text; double def; double want; bool ok; };
    const Case cases[] = {
        {"12.5", 0, 12.5, true},
        {" -3 ", 0, -3, true},
        {"1,234.5", 0, 1234.5, true},            // commas are group separators here
        {"1\xc2\xa0" "000", 0, 1000, true},      // no-break space
        {"abc", 7, 7, false},
        {"", 7, 7, false},
        {"1.2.3", -1, -1, false},
        {"1e3", 0, 1000, true},
    };
    for (const Case &c : cases) {
        // ok starts opposite to the expected flag, so the check proves that IniToFloat wrote it.
        bool ok = !c.ok;
        EXPECT_DOUBLE_EQ(IniToFloat(QString::fromUtf8(c.text), c.def, &ok), c.want) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}
