// Parameters that follow the material: the real data module keeps them in "setting.xml" in a
// sandbox; the parameters are plain values that record what was set, in order.
#include "production/materialparams.h"

#include "orders/datam.h"
#include "orders/tablefiles.h"
#include "settings/inireadorder.h"
#include "source/programsandbox.h"
#include "source/writetable.h"
#include "tables/memtable.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

// Lets googletest print QString values in failure messages as quoted text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The order matters: Make gives these keys the values 1 to 8 in this order, so FShrink is 1,
// BShrink is 2 and M is 8.
const QStringList kAllKeys{"FShrink", "BShrink", "FShrink2", "BShrink2", "Mult", "Mult2", "Mult3", "M"};

// A fake parameter target. SetValue records each key in calls, so calls lists the values taken in
// order, and "adopt" marks AdoptBackShrinks. Value fails for a key that has never been set.
struct Params : TMaterialParamTarget
{
    bool FollowsMaterial(TMaterialGroup g) const override
    {
        // The Shrink group reads shrink, Mult reads mult, and every other group reads m.
        return g == TMaterialGroup::Shrink ? shrink : g == TMaterialGroup::Mult ? mult : m;
    }
    int ToolCount() const override { return tools; }
    bool Value(const QString &key, double *v) const override
    {
        const auto it = values.find(key);
        if (it == values.end())
            return false;
        *v = it->second;
        return true;
    }
    void SetValue(const QString &key, double v) override
    {
        values[key] = v;
        calls << key;
    }
    void AdoptBackShrinks() override { calls << "adopt"; }

    bool shrink = false, mult = false, m = false;
    int tools = 1;
    std::map<QString, double> values;
    QStringList calls;
};

class MaterialParamsTest : public ProgramSandbox
{
protected:
    void SetUp() override
    {
        ProgramSandbox::SetUp();
        QDir().mkpath(Path("xml"));
        SetTableDataFolder(Path("xml"));
        // The settings in use; their name keys the per-material values.
        IniReadOrder().WriteString(QString(), "Settings", "Settings", "C:\\Lines\\Thick.v2.ini");
    }
    void TearDown() override
    {
        // material is released before data because it holds data's raw pointer. The table folder
        // then goes back to the plain "xml" folder.
        material.reset();
        data.reset();
        SetTableDataFolder(QStringLiteral("xml"));
        ProgramSandbox::TearDown();
    }
    // Made after the test wrote its table files.
    void Make()
    {
        // TDataM reads the table files when it is made, so Make must follow WriteTable. params
        // keeps a raw pointer into the object that material owns, valid until material is reset.
        data = std::make_unique<TDataM>();
        auto owned = std::make_unique<Params>();
        params = owned.get();
        material = std::make_unique<TMaterialParams>(data.get(), std::move(owned));
        material->Log = [this](const QString &line) { log << line; };
        for (int i = 0; i < kAllKeys.size(); ++i)
            params->values[kAllKeys[i]] = 1 + i; // 1 … 8
    }
    // The records of the file on disk, in file order: "Nr Setting Param=value".
    static QStringList Stored()
    {
        TMemTable t;
        // A missing file gives an empty list.
        if (!t.LoadFromFile(TablePath("setting.xml")))
            return {};
        QStringList rows;
        for (t.First(); !t.Eof(); t.Next())
            rows << t.Text("Nr") + " " + t.Text("Setting") + " " + t.Text("Param") + "=" + t.Text("PVal");
        return rows;
    }

    std::unique_ptr<TDataM> data;
    std::unique_ptr<TMaterialParams> material;
    Params *params = nullptr;
    QStringList log;
};

TEST_F(MaterialParamsTest, AMaterialChangeKeepsTheOldShrinksAndTakesTheNewOnes)
{
    WriteTable("setting.xml", {{{"Nr", "AL07"}, {"Setting", "Thick"}, {"Param", "FShrink"}, {"PVal", 12.5}}});
    Make();
    params->shrink = true;
    // In mode 3, with only the shrink group followed, the old material ST05's FShrink=1 and
    // BShrink=2 are appended under setting "Thick". AL07's stored 12.5 is then taken as its front
    // shrink.
    material->ChangeMaterialParams("ST05/RED", "AL07/RED", 3);
    EXPECT_EQ(Stored(), QStringList({"AL07 Thick FShrink=12.5", "ST05 Thick FShrink=1", "ST05 Thick BShrink=2"}));
    // AL07 has no back shrink of its own: the value stays.
    EXPECT_EQ(params->values["FShrink"], 12.5);
    EXPECT_EQ(params->values["BShrink"], 2.0);
    EXPECT_EQ(params->calls, QStringList({"FShrink", "adopt"}));

    // Back to ST05 (in another colour): its shrinks return, AL07 keeps its own.
    params->values["BShrink"] = 4;
    // The material number alone decides: ST05/BLUE gets ST05's stored 1 and 2 back. AL07's changed
    // back shrink of 4 is appended as a new row.
    material->ChangeMaterialParams("AL07/RED", "ST05/BLUE", 3);
    EXPECT_EQ(params->values["FShrink"], 1.0);
    EXPECT_EQ(params->values["BShrink"], 2.0);
    EXPECT_EQ(Stored(), QStringList({"AL07 Thick FShrink=12.5", "ST05 Thick FShrink=1", "ST05 Thick BShrink=2",
                                     "AL07 Thick BShrink=4"}));
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

TEST_F(MaterialParamsTest, OnlyCheckedGroupsFollowInTheirOrderTheSecondToolOnlyWithTwoTools)
{
    // saved lists the parameters of the old material written to the file in order, and taken lists
    // the SetValue calls expected.
    struct Case
    {
        const char *name;
        bool shrink, mult, m;
        int tools;
        QStringList saved, taken;
    };
    const Case cases[] = {
        {"one tool, every box", true, true, true, 1,
         {"FShrink", "BShrink", "Mult", "Mult2", "Mult3", "M"},
         {"FShrink", "BShrink", "Mult", "Mult2", "Mult3", "M", "adopt"}},
        {"two tools, every box", true, true, true, 2,
         {"FShrink", "BShrink", "FShrink2", "BShrink2", "Mult", "Mult2", "Mult3", "M"},
         {"FShrink", "BShrink", "Mult", "Mult2", "Mult3", "M", "FShrink2", "BShrink2", "adopt"}},
        {"shrink only, two tools", true, false, false, 2,
         {"FShrink", "BShrink", "FShrink2", "BShrink2"},
         {"FShrink", "BShrink", "FShrink2", "BShrink2", "adopt"}},
        {"mult and M", false, true, true, 2, {"Mult", "Mult2", "Mult3", "M"}, {"Mult", "Mult2", "Mult3", "M", "adopt"}},
        {"no box", false, false, false, 2, {}, {"adopt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a file with only the new material's rows.
        QFile::remove(TablePath("setting.xml"));
        // The new material holds a value for every key.
        QList<QVariantMap> rows;
        for (int i = 0; i < kAllKeys.size(); ++i)
            rows << QVariantMap{{"Nr", "NEW"}, {"Setting", "Thick"}, {"Param", kAllKeys[i]}, {"PVal", 100.0 + i}};
        WriteTable("setting.xml", rows);
        Make();
        params->shrink = c.shrink;
        params->mult = c.mult;
        params->m = c.m;
        params->tools = c.tools;
        material->ChangeMaterialParams("OLD/RED", "NEW/RED", 3);

        QStringList saved;
        // The first eight rows are NEW's own, so the rows after them are the ones saved for OLD.
        // From "OLD Thick FShrink=1" the sections keep "FShrink".
        for (const QString &row : Stored().mid(kAllKeys.size())) {
            EXPECT_TRUE(row.startsWith("OLD Thick ")) << row.toStdString();
            saved << row.section(' ', 2).section('=', 0, 0);
        }
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(params->calls, c.taken);
        for (int i = 0; i < kAllKeys.size(); ++i) {
            const bool taken = c.taken.contains(kAllKeys[i]);
            // A taken key gets 100+i and the rest keep 1+i. For example, with one tool FShrink2
            // (index 2) stays 3.
            EXPECT_EQ(params->values[kAllKeys[i]], taken ? 100.0 + i : 1.0 + i) << kAllKeys[i].toStdString();
        }
        // Released before the next case's Make builds new objects on the rewritten file.
        material.reset();
        data.reset();
    }
}

TEST_F(MaterialParamsTest, ModeAndMaterialNumbersDecideWhatIsSavedAndWhatIsTaken)
{
    struct Case
    {
        const char *oldMaterial, *newMaterial;
        int mode;
        bool saved, taken;
    };
    // Mode 2 only saves and mode 1 only takes. The same material number does neither. An empty old
    // material only takes and an empty new one only saves. A ';' separates the material number
    // like a '/'.
    const Case cases[] = {
        {"ST05/RED", "AL07/RED", 2, true, false},   // saving the order state: only saved
        {"ST05/RED", "", 2, true, false},           // the same with no new material
        {"ST05/RED", "AL07/RED", 1, false, true},
        {"ST05/RED", "ST05/BLUE", 3, false, false}, // same material, other colour
        {"", "AL07/RED", 3, false, true},           // nothing in the machine before
        {"ST05/RED", "", 3, true, false},
        {"ST05;RED", "AL07;RED", 3, true, true},    // the material window's text form
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.oldMaterial) + " => " + c.newMaterial + " mode " + std::to_string(c.mode));
        QFile::remove(TablePath("setting.xml"));
        // Only AL07 holds a stored M of 7.5, so a save appends ST05's M of 8 as a second row.
        WriteTable("setting.xml", {{{"Nr", "AL07"}, {"Setting", "Thick"}, {"Param", "M"}, {"PVal", 7.5}}});
        Make();
        params->m = true;
        material->ChangeMaterialParams(c.oldMaterial, c.newMaterial, c.mode);
        EXPECT_EQ(Stored().size(), c.saved ? 2 : 1);
        if (c.saved) {
            EXPECT_EQ(Stored().last(), "ST05 Thick M=8");
        }
        EXPECT_EQ(params->values["M"], c.taken ? 7.5 : 8.0);
        EXPECT_EQ(params->calls, c.taken ? QStringList({"M", "adopt"}) : QStringList());
        material.reset();
        data.reset();
    }
}

TEST_F(MaterialParamsTest, ValuesThatAreNoNumberAreNeitherTakenNorStored)
{
    // AL07's front shrink record holds no value; its back shrink does.
    WriteTable("setting.xml", {{{"Nr", "AL07"}, {"Setting", "Thick"}, {"Param", "FShrink"}},
                               {{"Nr", "AL07"}, {"Setting", "Thick"}, {"Param", "BShrink"}, {"PVal", 4.0}}});
    Make();
    params->shrink = params->m = true;
    // A quiet NaN as ST05's own M, to check that it is logged and not written to the file.
    params->values["M"] = std::nan("");
    material->ChangeMaterialParams("ST05/RED", "AL07/RED", 3);
    EXPECT_EQ(params->values["FShrink"], 1.0);
    EXPECT_EQ(params->values["BShrink"], 4.0);
    EXPECT_EQ(params->calls, QStringList({"BShrink", "adopt"}));
    EXPECT_FALSE(Stored().contains("ST05 Thick M=nan"));
    // AL07's two rows plus ST05's FShrink and BShrink: the NaN M adds no row.
    EXPECT_EQ(Stored().size(), 4); // AL07's two, ST05's shrinks
    EXPECT_EQ(log, QStringList({"Material ST05: M is no number, not kept",
                                "Material AL07: stored FShrink is no number, 1.000 kept"}));
}

TEST(MaterialText, MaterialNumberOfAValue)
{
    // The number is the text before the first '/' or ';', spaces included, and an empty value
    // gives an empty number.
    EXPECT_EQ(MaterialNrOf("ST05/RED"), "ST05");
    EXPECT_EQ(MaterialNrOf("ST 0.5;RED/2"), "ST 0.5");
    EXPECT_EQ(MaterialNrOf(""), "");
}

} // namespace
