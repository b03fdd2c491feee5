// The ini-bound controls, built from layout text as the program builds its windows.
#include "settings/checkboxini.h"
#include "settings/comboboxini.h"
#include "settings/dbgridini.h"
#include "settings/editini.h"
#include "settings/editpanel.h"
#include "settings/iniwalk.h"
#include "settings/optionbutton.h"
#include "settings/registersettings.h"
#include "settings/savepanel.h"
#include "settings/savepos.h"
#include "settings/stringgridini.h"
#include "settingsfixture.h"
#include "toolkit/classregistry.h"
#include "toolkit/form.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QStandardItemModel>

// Runs each test in SettingsSandbox and registers the ini classes, so the layout texts can create
// them by class name.
class IniControls : public SettingsSandbox
{
protected:
    void SetUp() override
    {
        SettingsSandbox::SetUp();
        RegisterSettingsClasses();
    }

    // A window as the program makes it: named, then read from its layout text.
    std::unique_ptr<TForm> Build(const QString &layout)
    {
        auto form = std::make_unique<TForm>();
        // The window name comes from the first "object X: Class" line: the text before ":" is
        // "object FormA", and its second word is "FormA".
        form->SetName(layout.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(' '), 1).trimmed());
        QString error;
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
        // void; a form that failed to load is still returned.
        EXPECT_TRUE(form->LoadLayout(layout, &error)) << error.toStdString();
        return form;
    }

    template <class T>
    static T *Find(TForm *form, const QString &path)
    {
        return qobject_cast<T *>(FindComponent(form, path));
    }
};

TEST_F(IniControls, EveryClassIsRegisteredAndPublishesItsIni)
{
    TForm owner;
    // Every class named here can be made by name, reports that name and has an ini-save object;
    // TOptionButton is only checked to be registered.
    for (const char *name : {"TEditIni", "TCheckBoxIni", "TComboBoxIni", "TDBGridIni", "TStringGridIni",
                             "TSavePanel", "TSavePos", "TCtrlPanel", "TEditPanel"}) {
        QObject *object = TClassRegistry::Instance().Create(QString::fromLatin1(name), &owner);
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(ClassNameOf(object), QString::fromLatin1(name));
        EXPECT_NE(IniSaveOf(object), nullptr) << name;
        delete object;
    }
    EXPECT_TRUE(TClassRegistry::Instance().Contains(QStringLiteral("TOptionButton")));
}

TEST_F(IniControls, CheckBoxStatesAndChangeTrace)
{
    // Values above 1 grey the box, negatives and text that is no number clear it even where the
    // layout says Checked, and " 1" checks it despite the space.
    WriteFile(ProgIni(), "[FormA-Params]\nGreyed=2\nJunk=x\nHigh=7\nLow=-3\nOn= 1\n");
    auto form = Build(QStringLiteral("object FormA: TForm\n"
                                     "  object Greyed: TCheckBoxIni\n  end\n"
                                     "  object Junk: TCheckBoxIni\n    Checked = True\n  end\n"
                                     "  object High: TCheckBoxIni\n  end\n"
                                     "  object Low: TCheckBoxIni\n    Checked = True\n  end\n"
                                     "  object On: TCheckBoxIni\n  end\n"
                                     "end\n"));
    struct Case
    {
        const char *name;
        TCheckBox::TCheckBoxState state;
    };
    const Case cases[] = {{"Greyed", TCheckBox::cbGrayed}, {"Junk", TCheckBox::cbUnchecked},
                          {"High", TCheckBox::cbGrayed},   {"Low", TCheckBox::cbUnchecked},
                          {"On", TCheckBox::cbChecked}};
    for (const Case &c : cases)
        EXPECT_EQ(Find<TCheckBoxIni>(form.get(), QString::fromLatin1(c.name))->State(), c.state) << c.name;
    EXPECT_EQ(ReadFile(ProgIni()), QByteArray("[FormA-Params]\nGreyed=2\nJunk=x\nHigh=7\nLow=-3\nOn= 1\n"))
        << "loading writes nothing back";

    QStringList trace;
    // The hook sees only changes made by clicking the box, written as "name : old -> new"; each
    // change, by click or by code, is stored in the ini at once.
    SetCheckBoxTraceHook([&](const QString &line) { trace << line; });
    TCheckBoxIni *on = Find<TCheckBoxIni>(form.get(), QStringLiteral("On"));
    on->Box()->click(); // the operator
    EXPECT_EQ(trace, QStringList{"On : 1 -> 0"});
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("FormA-Params"), QStringLiteral("On")), QStringLiteral("0"));
    on->SetChecked(true); // the program: saved, not traced
    EXPECT_EQ(trace.size(), 1);
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("FormA-Params"), QStringLiteral("On")), QStringLiteral("1"));
    // The hook captures trace by reference, so it is cleared before trace goes out of scope.
    SetCheckBoxTraceHook(nullptr);
}

TEST_F(IniControls, ComboBoxSelectsTheStoredItem)
{
    // List=SECOND selects "second" without regard to case; Unknown matches no item, and Free,
    // which has no items, shows the stored text.
    WriteFile(ProgIni(), "[FormA-Params]\nList=SECOND\nUnknown=none\nFree=typed text\n");
    auto form = Build(QStringLiteral("object FormA: TForm\n"
                                     "  object List: TComboBoxIni\n    Style = csDropDownList\n"
                                     "    Items.Strings = (\n      'first'\n      'second')\n  end\n"
                                     "  object Unknown: TComboBoxIni\n    Style = csDropDownList\n"
                                     "    Items.Strings = (\n      'first'\n      'second')\n    ItemIndex = 0\n  end\n"
                                     "  object Free: TComboBoxIni\n  end\n"
                                     "end\n"));
    EXPECT_EQ(Find<TComboBoxIni>(form.get(), QStringLiteral("List"))->ItemIndex(), 1);
    EXPECT_EQ(Find<TComboBoxIni>(form.get(), QStringLiteral("Unknown"))->ItemIndex(), 0) << "keeps its selection";
    EXPECT_EQ(Find<TComboBoxIni>(form.get(), QStringLiteral("Free"))->Text(), QStringLiteral("typed text"));
    // AsString gives the item's own text, not the case stored in the ini.
    EXPECT_EQ(Find<TComboBoxIni>(form.get(), QStringLiteral("List"))->AsString(), QStringLiteral("second"));
}

TEST_F(IniControls, SavePosKeepsTheWindowOnTheScreen)
{
    const QSize screen = TSavePos::ScreenSize();
    struct Case
    {
        QString stored;
        bool noPos, noSize;
        QRect expected; // from the designed place 30,40,300,200
    };
    // From the designed 30,40,300,200: a left edge at the screen width or a top below the screen
    // goes to 0, as does a window wholly off the left, while one partly on screen stays. A part
    // that is no number keeps the designed place, NoPos keeps the whole place and NoSize keeps the
    // size.
    const Case cases[] = {
        {QStringLiteral("%1,10,200,100").arg(screen.width()), false, false, {0, 10, 200, 100}},
        {QStringLiteral("10,%1,200,100").arg(screen.height() + 5), false, false, {10, 0, 200, 100}},
        {"-300,10,200,100", false, false, {0, 10, 200, 100}},
        {"-100,-50,200,100", false, false, {-100, -50, 200, 100}}, // still partly visible
        {"50,60", false, false, {50, 60, 300, 200}},                // place only: size kept
        {"a,,250,150", false, false, {30, 40, 250, 150}},
        {"50,60,250,150", true, false, {30, 40, 250, 150}},
        {"50,60,250,150", false, true, {50, 60, 300, 200}},
    };
    for (const Case &c : cases) {
        WriteFile(ProgIni(), "[Pos]\nFormA=" + c.stored.toUtf8() + "\n");
        ResetIniReadOrder();
        // Enabled = False on TSavePos does not stop the stored place from applying when the layout
        // loads.
        auto form = Build(QStringLiteral("object FormA: TForm\n  Left = 30\n  Top = 40\n  Width = 300\n"
                                         "  Height = 200\n  object SavePos1: TSavePos\n    NoPos = %1\n"
                                         "    NoSize = %2\n    Enabled = False\n  end\nend\n")
                              .arg(c.noPos ? "True" : "False", c.noSize ? "True" : "False"));
        EXPECT_EQ(form->geometry(), c.expected) << c.stored.toStdString();
    }
}

TEST_F(IniControls, SavePosWritesItsWindowWhenItGoesAway)
{
    QStringList trace;
    SetSavePosTraceHook([&](const QString &line) { trace << line; });
    {
        auto form = Build(QStringLiteral("object FormErrorOpt: TForm\n  Left = 215\n  Top = 120\n  Width = 288\n"
                                         "  Height = 300\n  object SavePos1: TSavePos\n  end\nend\n"));
        // The TSavePos targets the form that holds it and uses the form's name as its ini ident.
        EXPECT_EQ(Find<TSavePos>(form.get(), QStringLiteral("SavePos1"))->Target(), form.get());
        EXPECT_EQ(Find<TSavePos>(form.get(), QStringLiteral("SavePos1"))->Ini()->EffectiveIdent(), QStringLiteral("FormErrorOpt"));
        // The form is destroyed as the block ends, and the bounds set here are written to [Pos] as
        // left,top,width,height.
        form->SetBounds(100, 110, 320, 240);
    }
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("Pos"), QStringLiteral("FormErrorOpt")), QStringLiteral("100,110,320,240"));
    EXPECT_TRUE(trace.contains(QStringLiteral("Destroy SavePos: FormErrorOpt")));
    // Cleared for the same reason as the check-box hook: the lambda holds trace by reference.
    SetSavePosTraceHook(nullptr);
}

TEST_F(IniControls, DataGridColumnsFollowTheirFields)
{
    WriteFile(ProgIni(), "[FormA-Params]\nGrid=Name=120,Id=40,Missing=50,Qty=,Price=abc\n");
    auto form = Build(QStringLiteral("object FormA: TForm\n  object Grid: TDBGridIni\n  end\nend\n"));
    auto *grid = Find<TDBGridIni>(form.get(), QStringLiteral("Grid"));
    grid->Ini()->SetGenName(QString());
    QStandardItemModel model(0, 4);
    const char *fields[] = {"Id", "Qty", "Price", "Name"};
    for (int c = 0; c < 4; ++c)
        model.setHeaderData(c, Qt::Horizontal, QString::fromLatin1(fields[c]), TFieldGrid::FieldNameRole);
    grid->SetModel(&model); // the data link becomes active: the columns are arranged
    // Missing names no field and is dropped; Name and Id keep their stored widths and lead in
    // stored order, followed by Price, whose "abc" gives 10, and Qty with the width the grid gave
    // it.
    EXPECT_EQ(grid->AsString(), QStringLiteral("Name=120,Id=40,Price=10,Qty=%1").arg(grid->ColumnWidth(1)));
    // Arranging the columns writes nothing back to the ini.
    EXPECT_EQ(ReadFile(ProgIni()), QByteArray("[FormA-Params]\nGrid=Name=120,Id=40,Missing=50,Qty=,Price=abc\n"));

    grid->Header()->resizeSection(0, 77); // the operator widens "Id"
    // A column resized by the operator saves the whole grid text at once.
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("FormA-Params"), QStringLiteral("Grid")), grid->AsString());
    EXPECT_TRUE(grid->AsString().contains(QStringLiteral("Id=77")));
}

TEST_F(IniControls, StringGridWidthsAndRows)
{
    WriteFile(ProgIni(), "[FormA-Params]\nGrid1=80,x\n");
    auto form = Build(QStringLiteral("object FormA: TForm\n  object Grid1: TStringGridIni\n    ColCount = 3\n"
                                     "    DefaultColWidth = 50\n  end\nend\n"));
    auto *grid = Find<TStringGridIni>(form.get(), QStringLiteral("Grid1"));
    // 80 is taken for column 0; "x" and the absent third width leave the default of 50.
    EXPECT_EQ(grid->AsString(), QStringLiteral("80,50,50"));
    grid->SetCells(0, 1, QStringLiteral("a"));
    grid->SetCells(0, 2, QStringLiteral("b"));
    // Inserting at row 1 moves "a" and "b" down one row and leaves row 1 empty.
    grid->InsertRow(1);
    EXPECT_EQ(grid->Cells(0, 1), QString());
    EXPECT_EQ(grid->Cells(0, 2), QStringLiteral("a"));
    EXPECT_EQ(grid->Cells(0, 3), QStringLiteral("b"));

    int drawn = 0;
    // gdFixed is set exactly for cells in column 0 or row 0, and the handler may shrink the rect
    // it is given.
    QObject::connect(grid, &TStringGridIni::OnBeforeDraw, [&](QObject *, int col, int row, int state, QRect &rect) {
        ++drawn;
        EXPECT_EQ(bool(state & TStringGridIni::gdFixed), col == 0 || row == 0);
        rect.adjust(1, 1, -1, -1);
    });
    grid->SetVisible(true);
    // grab renders the grid into a pixmap, which runs its painting and so the draw signal without
    // a window on screen.
    grid->grab();
    EXPECT_GT(drawn, 0);

    grid->SetColWidths(2, 99);
    form.reset();
    // After the width change and the form's destruction, the ini holds the new widths.
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("FormA-Params"), QStringLiteral("Grid1")), QStringLiteral("80,50,99"));
}

TEST_F(IniControls, OptionButtonsSaveOrPutBackTheWindowsValues)
{
    WriteFile(ProgIni(), "[FormOpt-Params]\nSpeed=10\nDrop=1\n");
    // EditIniSpeed reads the key Speed, and both bound controls have AutoSave off, so their
    // changes stay unsaved until a button acts.
    auto form = Build(QStringLiteral("object FormOpt: TForm\n"
                                     "  object EditIniSpeed: TEditIni\n    Ini.AutoSave = False\n  end\n"
                                     "  object Drop: TCheckBoxIni\n    Ini.AutoSave = False\n  end\n"
                                     "  object Note: TSavePanel\n    Caption = 'designed'\n  end\n"
                                     "  object B1: TOptionButton\n    Caption = 'Button1'\n    ButtonType = obCancel\n  end\n"
                                     "  object B2: TOptionButton\n    Caption = 'Keep me'\n    ButtonType = obOK\n  end\n"
                                     "  object B3: TOptionButton\n    ButtonType = obSave\n  end\n"
                                     "  object B4: TOptionButton\n    ButtonType = obRestore\n  end\n"
                                     "end\n"));
    auto *speed = Find<TEditIni>(form.get(), QStringLiteral("EditIniSpeed"));
    auto *drop = Find<TCheckBoxIni>(form.get(), QStringLiteral("Drop"));
    auto *note = Find<TSavePanel>(form.get(), QStringLiteral("Note"));
    // The buttons are found by names taken from their ButtonType, not B1 to B4; a caption of
    // "Button1" gives way to the type's own, "Keep me" stays, and B3, which has none, gets
    // "&Save".
    auto *cancel = Find<TOptionButton>(form.get(), QStringLiteral("ButtonCancel"));
    auto *ok = Find<TOptionButton>(form.get(), QStringLiteral("ButtonOK"));
    ASSERT_TRUE(cancel && ok);
    EXPECT_EQ(cancel->Caption(), QStringLiteral("Cancel"));
    EXPECT_TRUE(cancel->Cancel());
    EXPECT_EQ(ok->Caption(), QStringLiteral("Keep me"));
    EXPECT_TRUE(ok->Default());
    EXPECT_EQ(Find<TOptionButton>(form.get(), QStringLiteral("ButtonSave"))->Caption(), QStringLiteral("&Save"));
    ASSERT_EQ(speed->Text(), QStringLiteral("10"));

    speed->SetText(QStringLiteral("20"));
    drop->SetChecked(false);
    note->SetCaption(QStringLiteral("changed"));
    // Cancel puts back the values read at load, including the panel's designed caption, writes
    // nothing and closes with mrCancel.
    cancel->Click();
    EXPECT_EQ(form->ModalResult(), mrCancel);
    EXPECT_EQ(speed->Text(), QStringLiteral("10"));
    EXPECT_TRUE(drop->Checked());
    EXPECT_EQ(note->Caption(), QStringLiteral("designed"));
    EXPECT_EQ(ReadFile(ProgIni()), QByteArray("[FormOpt-Params]\nSpeed=10\nDrop=1\n"));

    speed->SetText(QStringLiteral("30"));
    // OK saves the bound values, including the panel's caption under its name, and closes with
    // mrOk.
    ok->Click();
    EXPECT_EQ(form->ModalResult(), mrOk);
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("FormOpt-Params"), QStringLiteral("Speed")), QStringLiteral("30"));
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("FormOpt-Params"), QStringLiteral("Note")), QStringLiteral("designed"));

    speed->SetText(QStringLiteral("40"));
    // Restore reloads from the ini, so the edit returns to the 30 saved by OK, and it leaves the
    // result at mrNone.
    Find<TOptionButton>(form.get(), QStringLiteral("ButtonRestore"))->Click();
    EXPECT_EQ(form->ModalResult(), mrNone);
    EXPECT_EQ(speed->Text(), QStringLiteral("30"));
}
