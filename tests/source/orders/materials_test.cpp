#include "orders/formcolor.h"
#include "orders/formmaterial.h"
#include "orders/mastertables.h"
#include "orders/materialcolor.h"
#include "shell/application.h"
#include "shell/windowregistry.h"
#include "source/programsandbox.h"
#include "source/writetable.h"
#include "tables/dbnavigator.h"
#include "tables/memtable.h"
#include "tables/tablemodel.h"
#include "toolkit/control.h"
#include "toolkit/prompt.h"

#include <QTableView>
#include <QTimer>

namespace {

// Satisfies, SameAs and IsIncomplete compare material and colour without case; an empty
// wanted part matches anything.
TEST(MaterialColorRules, MatchingTable)
{
    struct Case
    {
        const char *self[2];
        const char *wanted[2];
        bool satisfies, same;
    } cases[] = {
        {{"ST05", "RED"}, {"ST05", "RED"}, true, true},
        {{"st05", "red"}, {"ST05", "RED"}, true, true},
        {{"ST05", "RED"}, {"ST05", ""}, true, false},
        {{"ST05", "RED"}, {"", "RED"}, true, false},
        {{"ST05", "RED"}, {"", ""}, true, false},
        {{"ST05", "RED"}, {"ST05", "BLU"}, false, false},
        {{"AL07", "RED"}, {"ST05", "RED"}, false, false},
        {{"", ""}, {"ST05", ""}, false, false},
    };
    for (const Case &c : cases) {
        TMaterialColor self, wanted;
        self.Material = c.self[0];
        self.Color = c.self[1];
        wanted.Material = c.wanted[0];
        wanted.Color = c.wanted[1];
        EXPECT_EQ(TMaterialColor::Satisfies(&self, &wanted), c.satisfies) << c.self[0] << c.self[1] << c.wanted[0] << c.wanted[1];
        EXPECT_EQ(TMaterialColor::SameAs(&self, &wanted), c.same) << c.self[0] << c.self[1] << c.wanted[0] << c.wanted[1];
    }
    TMaterialColor full;
    full.Material = "ST05";
    full.Color = "RED";
    EXPECT_TRUE(TMaterialColor::Satisfies(&full, nullptr));
    EXPECT_TRUE(TMaterialColor::SameAs(nullptr, nullptr));
    EXPECT_FALSE(TMaterialColor::SameAs(&full, nullptr));
    EXPECT_TRUE(TMaterialColor::IsIncomplete(nullptr));
    EXPECT_FALSE(TMaterialColor::IsIncomplete(&full));
    full.Color.clear();
    EXPECT_TRUE(TMaterialColor::IsIncomplete(&full));
}

class Materials : public ProgramSandbox
{
protected:
    void SetUp() override
    {
        ProgramSandbox::SetUp();
        QDir().mkpath(Path("xml"));
        WriteTable("material.xml", {{{"Nr", "ST05"}, {"Material", "Steel 0.5"}, {"Thickness", 0.5}},
                                    {{"Nr", "AL07"}, {"Material", "Aluminium"}, {"Thickness", 0.7}}});
        WriteTable("Color.xml", {{{"Code", "RED"}, {"Color", "Red"}, {"Back", 0x0000FF}, {"Text", 0xFFFFFF}},
                                 {{"Code", "BLU"}, {"Color", "Blue"}, {"Back", 0xFF0000}, {"Text", 0xFFFFFF}},
                                 {{"Code", "GRN"}, {"Color", "Green"}, {"Back", 0x00FF00}, {"Text", 0}},
                                 {{"Code", "BLK"}, {"Color", "Black"}, {"Back", 0}, {"Text", 0}}});
        WriteTable("matcolor.xml", {{{"Nr", "ST05"}, {"ColorCode", "RED"}},
                                    {{"Nr", "ST05"}, {"ColorCode", "BLU"}},
                                    {{"Nr", "AL07"}, {"ColorCode", "GRN"}}});
        WriteTable("lastcode.xml", {{{"nr", "ST05"}, {"LastCode", "BLU"}}});
    }
    void TearDown() override
    {
        app_.reset();
        ProgramSandbox::TearDown();
    }
    // The program's windows of these names, made from their layouts.
    void MakeWindows(std::initializer_list<const char *> names)
    {
        RegisterProgramClasses();
        app_ = std::make_unique<TApplicationObject>();
        for (const TWindowStep &step : WindowSteps())
            for (const char *name : names)
                if (QByteArray(step.name) == name) {
                    QString error;
                    ASSERT_NE(CreateRegistryWindow(step, &error), nullptr) << name << ": " << error.toStdString();
                }
    }
    // The file's value, read by a fresh cursor.
    QString FileValue(const QString &file, const QString &keys, const QVariantList &key, const QString &field)
    {
        TMemTable t;
        EXPECT_TRUE(t.LoadFromFile(TablePath(file)));
        return ValueToText(t.Lookup(keys, key, field));
    }
    // Answers the next modal window with `action` once it runs.
    static void WhenModal(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

    std::unique_ptr<TApplicationObject> app_;
};

TEST_F(Materials, LookupsFollowTheTables)
{
    TMaterialColor v(QStringLiteral("ST05"), QStringLiteral("red"));
    EXPECT_EQ(v.MaterialName, QStringLiteral("Steel 0.5"));
    EXPECT_EQ(v.Thickness, QStringLiteral("0.5"));
    EXPECT_EQ(v.AsText(), QStringLiteral("ST05;red"));
    EXPECT_EQ(v.AsLongText(), QStringLiteral("Steel 0.5;0.5;red"));
    EXPECT_EQ(v.Caption(), QStringLiteral("Steel 0.5 0.5 red"));

    TColor back = 1, text = 1;
    EXPECT_TRUE(ColorOf(QStringLiteral("red"), &back, &text));
    EXPECT_EQ(back, 0x0000FF);
    EXPECT_EQ(text, 0xFFFFFF);
    EXPECT_FALSE(ColorOf(QStringLiteral("PINK"), &back, &text));
    EXPECT_EQ(back, clWhite);
    EXPECT_EQ(text, clBlack);

    // An unknown material: no name; the caption names the number in brackets.
    TMaterialColor unknown;
    unknown.SetFromText(QStringLiteral("XX99;GRN;extra"));
    EXPECT_EQ(unknown.Material, QStringLiteral("XX99"));
    EXPECT_EQ(unknown.Color, QStringLiteral("GRN;extra"));
    EXPECT_TRUE(unknown.MaterialName.isEmpty());
    EXPECT_EQ(unknown.Caption(), QStringLiteral("(XX99) GRN;extra"));

    // A change of the material table is seen by the next lookup of the same number.
    TMemTable *materials = MasterTable(QStringLiteral("QueryAllMaterial"));
    ASSERT_TRUE(materials->Locate(QStringLiteral("Nr"), {QStringLiteral("ST05")}));
    ASSERT_TRUE(materials->Edit() && materials->SetValue(QStringLiteral("Material"), QStringLiteral("Steel")) &&
                materials->Post());
    v.LookUp();
    EXPECT_EQ(v.MaterialName, QStringLiteral("Steel"));

    // MergeFrom takes only what the other has.
    TMaterialColor partial;
    partial.Color = QStringLiteral("BLU");
    v.MergeFrom(partial);
    EXPECT_EQ(v.AsText(), QStringLiteral("ST05;BLU"));

    // Fields of a record, both ways.
    TMemTable *rolls = MasterTable(QStringLiteral("QueryAllRolls"));
    ASSERT_TRUE(rolls->Insert());
    ASSERT_TRUE(rolls->SetValue(QStringLiteral("RollNr"), QStringLiteral("R1")));
    v.ToDataset(*rolls);
    ASSERT_TRUE(rolls->Post());
    TMaterialColor back2;
    back2.FromDataset(*rolls);
    EXPECT_EQ(back2.AsLongText(), QStringLiteral("Steel;0.5;BLU"));
    rolls->Delete();
}

// New material numbers: name, blank, thickness when that fits the 10-character field and is
// free; else shortened, and marked until unique. Materials that used to collide when cut to ten
// characters get numbers of their own.
TEST_F(Materials, NewNumbersFitAndAreUnique)
{
    TMemTable *materials = MasterTable(QStringLiteral("QueryAllMaterial"));
    TMaterialCache cache;
    struct Case
    {
        const char *name, *thickness, *nr;
    } cases[] = {
        {"Steel 0.5", "0.5", "ST05"},    // found by name and thickness
        {"Copper", "1", "Copper 1"},     // new, fits
        {"Aluminium", "0.7", "AL07"},    // found
        {"Aluminium", "0.8", "Alumin 0.8"},
        {"Aluminium X", "0.8", "Alum~2 0.8"},
        {"Aluminium Y", "0.8", "Alum~3 0.8"},
        {"Galvanised steel", "12.25", "Galv 12.25"}, // the name is cut to its field
    };
    for (const Case &c : cases) {
        QString error;
        const QString nr = FindOrAddMaterial(*materials, c.name, c.thickness, &cache, &error);
        EXPECT_EQ(nr, QString::fromUtf8(c.nr)) << c.name << " " << error.toStdString();
        EXPECT_LE(nr.size(), 10);
        QString name, thickness;
        ASSERT_TRUE(MaterialNameAndThickness(nr, &name, &thickness)) << c.nr;
        EXPECT_EQ(name, QString::fromUtf8(c.name).left(15));
        // Asked again: the same number, no second record.
        const int count = materials->RecordCount();
        EXPECT_EQ(FindOrAddMaterial(*materials, c.name, c.thickness, nullptr), nr);
        EXPECT_EQ(materials->RecordCount(), count);
    }
    EXPECT_TRUE(FindOrAddMaterial(*materials, "Steel", "", &cache).isEmpty());
}

TEST_F(Materials, MaterialWindowChoosesRemembersAndEdits)
{
    MakeWindows({"FormColor", "FormMaterial"});
    auto *w = FindWindowAs<TFormMaterial>(QStringLiteral("FormMaterial"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Caption(), QStringLiteral("Select material and color"));

    // Normal mode: the colour codes and the navigators are hidden, number and weight too.
    auto *colors = qobject_cast<TControl *>(FindComponent(w, QStringLiteral("PanelColors")));
    auto *grid = qobject_cast<TControl *>(FindComponent(w, QStringLiteral("GridMaterial")));
    ASSERT_TRUE(colors && grid);
    EXPECT_FALSE(colors->Visible());
    QTableView *view = grid->findChild<QTableView *>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isColumnHidden(0));
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);

    // Chosen with OK: the value takes the selection; the material's last colour follows.
    TMaterialColor value(QStringLiteral("ST05"), QStringLiteral("RED"));
    WhenModal([w] {
        EXPECT_EQ(w->Current().AsText(), QStringLiteral("ST05;RED"));
        ASSERT_TRUE(w->QueryMaterial()->Locate(QStringLiteral("Nr"), {QStringLiteral("AL07")}));
        w->ButtonOKClick(nullptr);
    });
    ASSERT_TRUE(w->ChooseMaterial(&value));
    EXPECT_EQ(value.AsText(), QStringLiteral("AL07;GRN"));
    EXPECT_EQ(value.MaterialName, QStringLiteral("Aluminium"));
    EXPECT_EQ(FileValue("lastcode.xml", "nr", {"ST05"}, "LastCode"), "RED");
    EXPECT_EQ(FileValue("lastcode.xml", "nr", {"AL07"}, "LastCode"), "GRN"); // made on first visit

    // Back on ST05 the allowed colours move to its last colour.
    ASSERT_TRUE(w->QueryMaterial()->Locate(QStringLiteral("Nr"), {QStringLiteral("ST05")}));
    EXPECT_EQ(w->QueryMatColor()->Text(QStringLiteral("ColorCode")), QStringLiteral("RED"));

    // Cancel leaves the value as it was.
    WhenModal([w] { w->MenuCancelClick(nullptr); });
    EXPECT_FALSE(w->ChooseMaterial(&value));
    EXPECT_EQ(value.AsText(), QStringLiteral("AL07;GRN"));

    // Edit mode: all lists; a colour code taken into the allowed colours is saved at once.
    w->MenuEditMaterialsClick(nullptr);
    EXPECT_TRUE(w->EditMode());
    EXPECT_TRUE(colors->isVisibleTo(w));
    EXPECT_FALSE(view->isColumnHidden(0));
    ASSERT_TRUE(w->QueryMaterial()->Locate(QStringLiteral("Nr"), {QStringLiteral("AL07")}));
    ASSERT_TRUE(w->QueryColor()->Locate(QStringLiteral("Code"), {QStringLiteral("BLU")}));
    w->TakeColorCode(true);
    EXPECT_EQ(FileValue("matcolor.xml", "Nr;ColorCode", {"AL07", "BLU"}, "Nr"), "AL07");
    EXPECT_EQ(w->QueryMatColor()->RecordCount(), 2);

    // A new material gets a number of its name and thickness, and is saved.
    TScopedPrompts prompts;
    prompts->AnswerWith([](const TPromptRequest &r) {
        EXPECT_EQ(r.kind, QStringLiteral("texts"));
        return TPromptAnswer{mrOk, QStringList{"Aluminium", " 0.8", ""}};
    });
    auto *nav = qobject_cast<TDBNavigator *>(FindComponent(w, QStringLiteral("NavMaterial")));
    ASSERT_NE(nav, nullptr);
    nav->BtnClick(TDBNavigator::nbInsert);
    EXPECT_EQ(FileValue("material.xml", "Nr", {"Alumin 0.8"}, "Material"), "Aluminium");
    EXPECT_EQ(w->QueryMaterial()->Text(QStringLiteral("Nr")), QStringLiteral("Alumin 0.8"));
    w->MenuEditMaterialsClick(nullptr);
    EXPECT_FALSE(colors->isVisibleTo(w));
}

TEST_F(Materials, ColorWindowShowsHexAndSavesChosenColours)
{
    EXPECT_EQ(ColorToRgbHex(0x0000FF), QStringLiteral("FF0000"));
    EXPECT_EQ(ColorToRgbHex(0x123456), QStringLiteral("563412"));
    MakeWindows({"FormColor"});
    auto *w = FindWindowAs<TFormColor>(QStringLiteral("FormColor"));
    ASSERT_NE(w, nullptr);
    TMemTable *t = w->QueryColor();
    ASSERT_TRUE(t->Locate(QStringLiteral("Code"), {QStringLiteral("GRN")}));
    EXPECT_EQ(t->Text(QStringLiteral("BackRGB")), QStringLiteral("00FF00"));

    TScopedPrompts prompts;
    prompts->AnswerWith([](const TPromptRequest &r) {
        EXPECT_EQ(r.kind, QStringLiteral("color"));
        EXPECT_EQ(r.values.value("value").toInt(), 0x00FF00);
        return TPromptAnswer{mrOk, 0x123456};
    });
    ASSERT_TRUE(w->ChooseColor(QStringLiteral("Back")));
    EXPECT_EQ(FileValue("Color.xml", "Code", {"GRN"}, "Back"), QString::number(0x123456));
    prompts->Answer(mrCancel);
    EXPECT_FALSE(w->ChooseColor(QStringLiteral("Text")));
    // A new colour is asked whole, stored in upper case, white with black text, and saved.
    prompts->Answer(mrOk, QStringList{"pnk", "Pink"});
    ASSERT_TRUE(w->InsertColor());
    EXPECT_EQ(FileValue("Color.xml", "Code", {"PNK"}, "Color"), "Pink");
    EXPECT_TRUE(ColorOf(QStringLiteral("pnk"), nullptr, nullptr));

    // "Show Colors" paints each row; black text on black shows white.
    auto *grid = FindComponent(w, QStringLiteral("GridColors"));
    QTableView *view = grid ? grid->findChild<QTableView *>() : nullptr;
    ASSERT_NE(view, nullptr);
    QAbstractItemModel *m = view->model();
    ASSERT_TRUE(t->Locate(QStringLiteral("Code"), {QStringLiteral("BLK")}));
    const int row = t->RecNo();
    EXPECT_FALSE(m->data(m->index(row, 0), Qt::BackgroundRole).isValid());
    w->SetShowColors(true);
    EXPECT_EQ(m->data(m->index(row, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(m->data(m->index(row, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
}

} // namespace
