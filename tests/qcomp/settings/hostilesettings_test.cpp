// Settings texts made to break the readers: macro variables that explode when expanded, and
// ini files whose line ends a rewrite must keep.
#include "settings/inifile.h"
#include "settings/inireadorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/files.h"

namespace {

// A short name that is the start of the others, and names that each give the next twice: the
// short name keeps matching inside the longer ones, so no token ever settles.
void FillExplosive(TqMacroVarList &vars, int levels)
{
    for (int i = 0; i < levels; ++i)
        vars.SetVar(QStringLiteral("%Vari%1").arg(i), QStringLiteral("%Vari%1%Vari%1;%Vari%1%Vari%1").arg(i + 1));
    vars.SetVar(QStringLiteral("%Vari"), QStringLiteral("%Vari0x"));
}

TEST(MacroExpansion, ExplosiveVariablesStopWithAnError)
{
    for (const int levels : {8, 20, 400}) {
        SCOPED_TRACE(levels);
        TqMacroVarList vars;
        FillExplosive(vars, levels);
        const QString out = vars.Expand(QStringLiteral("%Vari0"));
        EXPECT_FALSE(vars.LastExpandError().isEmpty());
        // The work of one expansion is bounded, and with it what it builds.
        EXPECT_LT(out.size(), 2 * 1000 * 1000);
    }
    // Each level names the next twice in one token: the token doubles until it is too long.
    TqMacroVarList doubling;
    for (int i = 0; i < 40; ++i)
        doubling.SetVar(QStringLiteral("%Dbl%1%").arg(i), QStringLiteral("%Dbl%1%%Dbl%1%").arg(i + 1));
    EXPECT_TRUE(doubling.Expand(QStringLiteral("%Dbl0%")).isEmpty());
    EXPECT_FALSE(doubling.LastExpandError().isEmpty());
}

TEST(MacroExpansion, EachExpansionHasItsOwnBoundAndOrdinaryOnesAreUntouched)
{
    TqMacroVarList vars;
    FillExplosive(vars, 20);
    vars.SetVar(QStringLiteral("U"), QStringLiteral("%PROGNAME%"));
    vars.SetVar(QStringLiteral("G"), QStringLiteral("%PROGDIR%q7100.ini"));
    vars.SetVar(QStringLiteral("%PROGNAME%"), QStringLiteral("q7100"));
    vars.SetVar(QStringLiteral("%PROGDIR%"), QStringLiteral("/opt/line/"));
    vars.Expand(QStringLiteral("%Vari0"));
    ASSERT_FALSE(vars.LastExpandError().isEmpty());
    EXPECT_EQ(vars.Expand(QStringLiteral("U;G")), QStringLiteral("q7100;/opt/line/q7100.ini"));
    EXPECT_TRUE(vars.LastExpandError().isEmpty()) << vars.LastExpandError().toStdString();
    // The first name in list order wins where two match at the same place.
    vars.SetVar(QStringLiteral("%PROG"), QStringLiteral("never"));
    EXPECT_EQ(vars.Expand(QStringLiteral("%PROGDIR%x")), QStringLiteral("/opt/line/x"));
}

TEST(MacroExpansion, ReadOrderLogsTheError)
{
    TIniReadOrder store;
    for (int i = 0; i < 20; ++i)
        store.SetVar(QStringLiteral("%Vari%1").arg(i), QStringLiteral("%Vari%1%Vari%1;%Vari%1%Vari%1").arg(i + 1));
    store.SetVar(QStringLiteral("%Vari"), QStringLiteral("%Vari0x"));
    store.GetReadOrder(QStringLiteral("%Vari0"));
    EXPECT_TRUE(store.LastExpandError().contains(QStringLiteral("%Vari0"))) << store.LastExpandError().toStdString();
}

// Files read and written back unchanged (a change elsewhere makes the rewrite happen), and
// what the reader takes reads back the same.
TEST(IniLineEnds, EveryLineKeepsItsEnd)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *value; // of S in [A]
        QByteArray newLine; // how a new key's line ends
    } cases[] = {
        {"CR line ends, value ending in CR", QByteArray("[A]\rS=\r"), "", "\r"},
        {"CR line ends", QByteArray("[A]\rS=1\rT=2\r"), "1", "\r"},
        {"LF file, one line CR LF", QByteArray("[A]\nS=\r\nT=2\n"), "", "\n"},
        {"CR LF file, a CR before the CR LF", QByteArray("[A]\r\nS=\r\r\nT=2\r\n"), "", "\r\n"},
        {"mixed", QByteArray("; c\r[A]\r\nS=x\nT=2\r\n"), "x", "\r\n"},
        {"no final line end", QByteArray("[A]\nS=v"), "v", "\n"},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.path() + QStringLiteral("/x.ini");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.bytes);
        }
        TIniFile ini;
        ASSERT_TRUE(ini.LoadFromFile(path));
        EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("S"), QStringLiteral("none")), QString(c.value));
        QByteArray expected = c.bytes;
        if (!expected.endsWith('\n') && !expected.endsWith('\r'))
            expected += c.newLine; // the last line gets its end
        EXPECT_EQ(ini.Text().toUtf8(), expected);

        ASSERT_TRUE(ini.WriteString(QStringLiteral("A"), QStringLiteral("New"), QStringLiteral("n")));
        ASSERT_TRUE(ini.UpdateFile());
        const QByteArray written = ReadBytes(path);
        EXPECT_TRUE(written.endsWith("New=n" + c.newLine)) << written.toStdString();
        TIniFile again;
        ASSERT_TRUE(again.LoadFromFile(path));
        EXPECT_EQ(again.ReadString(QStringLiteral("A"), QStringLiteral("S"), QStringLiteral("none")), QString(c.value));
        EXPECT_EQ(again.Text(), ini.Text());
        EXPECT_TRUE(again.ReadSection(QStringLiteral("A")).contains(QStringLiteral("New")));
    }
}

} // namespace
