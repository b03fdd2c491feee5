// Access levels: the pattern lists decide which controls are bound and at what thresholds, the
// security file adds to them and sets single controls, a malformed line keeps the defaults,
// and the thresholds only ever take away what the window itself gave.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "security/qsecurity.h"
#include "security/securitycontrol.h"
#include "security/securityforform.h"
#include "security/securitypatterns.h"
#include "settings/inifile.h"
#include "support/files.h"
#include "toolkit/button.h"
#include "toolkit/checkbox.h"
#include "toolkit/edit.h"
#include "toolkit/form.h"
#include "toolkit/groupbox.h"
#include "toolkit/label.h"
#include "toolkit/pagecontrol.h"
#include "toolkit/panel.h"

// gtest picks up this overload to print QString values as quoted text in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

TEST(SecurityPatterns, LastMatchingEntryDecides)
{
    struct Case
    {
        QStringList entries;
        const char *name;
        TPatternResult result;
        const char *value; // nullptr: no value text
    };
    using R = TPatternResult;
    // Entries are read in order and the last one whose pattern matches decides: a plain or "+"
    // entry includes and "-" excludes. A value after "=" is handed back, and an earlier entry's
    // value is kept when a later match has none. Patterns match the whole name without regard to
    // case.
    const Case cases[] = {
        {{}, "Button1", R::NoMatch, nullptr},
        {{"*"}, "Button1", R::Included, nullptr},
        {{"button*"}, "BUTTONOK", R::Included, nullptr},
        {{"-Button*"}, "Button1", R::Excluded, nullptr},
        {{"*", "-Button*"}, "Button1", R::Excluded, nullptr},
        {{"*", "-Button*"}, "Label1", R::Included, nullptr},
        {{"-Button*", "*"}, "Button1", R::Included, nullptr},
        {{"+TEdit=2;5"}, "TEdit", R::Included, "2;5"},
        {{"TEdit=2;5"}, "TEditIni", R::NoMatch, nullptr},
        // "!" gives its value and leaves the verdict as it was.
        {{"!Button*=1;3"}, "Button1", R::NoMatch, "1;3"},
        {{"*", "!Button*=1;3"}, "Button1", R::Included, "1;3"},
        {{"Button*=2", "+ButtonOK"}, "ButtonOK", R::Included, "2"},
        {{"+X=4", "-X"}, "X", R::Excluded, "4"},
        {{"Edit?"}, "Edit1", R::Included, nullptr},
        {{"Edit?"}, "Edit12", R::NoMatch, nullptr},
        {{"*Numerot*"}, "FormNumerotTR", R::Included, nullptr},
        // Only "*" and "?" are wildcards.
        {{"[ab]*"}, "a1", R::NoMatch, nullptr},
        {{"[ab]*"}, "[AB]x", R::Included, nullptr},
        {{"a.b"}, "axb", R::NoMatch, nullptr},
        {{"a+b"}, "a+b", R::Included, nullptr},
        // The name counts up to its first "=".
        {{"Name"}, "Name=xyz", R::Included, nullptr},
        // Lines that are no entries are left out: the defaults stay.
        {{"X=abc"}, "X", R::NoMatch, nullptr},
        {{"X=2;z"}, "X", R::NoMatch, nullptr},
        {{"=4", "+", "-", "  "}, "X", R::NoMatch, nullptr},
        {{"*=4", "X=junk"}, "X", R::Included, "4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries.join(QLatin1Char(' ')).toStdString() + " / " + c.name);
        // An entry whose value text does not parse is dropped as a whole, so "X=junk" after "*=4"
        // leaves the match and the value of "*=4".
        const TPatternList list(c.entries);
        QString value;
        bool has = false;
        // has tells whether any matching entry carried a value; value is compared only when one is
        // expected.
        EXPECT_EQ(list.Match(QLatin1String(c.name), &value, &has), c.result);
        EXPECT_EQ(has, c.value != nullptr);
        if (c.value) {
            EXPECT_EQ(value, QLatin1String(c.value));
        }
    }
}

TEST(SecurityPatterns, ValueTexts)
{
    struct Case
    {
        const char *text;
        bool ok;
        int level, visibility;
    };
    // A value is a level with an optional ";" and visibility, with spaces allowed around either; a
    // missing visibility is 0, while an empty level, a fraction or any text that is no whole
    // number fails.
    const Case cases[] = {
        {"4", true, 4, 0},       {"2;5", true, 2, 5}, {" 3 ; 7 ", true, 3, 7}, {"-1", true, -1, 0},
        {"6;", true, 6, 0},      {"abc", false, 0, 0}, {"2;x", false, 0, 0},   {"", false, 0, 0},
        {";5", false, 0, 0},     {"1.5", false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Both start at 99 so a refused text can be seen to leave the level unwritten.
        int level = 99, visibility = 99;
        EXPECT_EQ(ParseSecurityValue(QLatin1String(c.text), &level, &visibility), c.ok);
        if (c.ok) {
            EXPECT_EQ(level, c.level);
            EXPECT_EQ(visibility, c.visibility);
        } else {
            EXPECT_EQ(level, 99); // left alone
        }
    }
}

// The test window: Panel1 with Button1, ButtonOK and Label1; GroupBox1 with ButtonIn, Edit1 and
// Edit2; one check box hidden and one disabled by the layout; and a page control with two tab
// sheets.
const char *const kWindow = R"(object FormTest: TForm
  Width = 600
  Height = 400
  object Panel1: TPanel
    Left = 0
    Top = 0
    Width = 300
    Height = 200
    object Button1: TButton
      Left = 8
      Top = 8
    end
    object ButtonOK: TButton
      Left = 8
      Top = 60
      ModalResult = 1
    end
    object Label1: TLabel
      Left = 8
      Top = 120
    end
  end
  object GroupBox1: TGroupBox
    Left = 300
    Top = 0
    Width = 300
    Height = 200
    object ButtonIn: TButton
      Left = 8
      Top = 20
    end
    object Edit1: TEdit
      Left = 8
      Top = 80
    end
    object Edit2: TEdit
      Left = 8
      Top = 130
    end
  end
  object CheckHidden: TCheckBox
    Left = 8
    Top = 210
    Visible = False
  end
  object CheckOff: TCheckBox
    Left = 100
    Top = 210
    Enabled = False
  end
  object Pages: TPageControl
    Left = 0
    Top = 250
    Width = 600
    Height = 150
    object Tab1: TTabSheet
      Caption = 'One'
    end
    object Tab2: TTabSheet
      Caption = 'Two'
    end
  end
end
)";

// Each test gets a new security control reading q7100.sec in its own temporary folder and a window
// built from kWindow; a test that calls no WriteSec runs without a security file.
class Security : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        security_ = std::make_unique<TSecurityControl>();
        security_->SetFileName(dir_.filePath(QStringLiteral("q7100.sec")));
        window_ = std::make_unique<TForm>();
        QString error;
        ASSERT_TRUE(window_->LoadLayout(QString::fromLatin1(kWindow), &error)) << error.toStdString();
    }
    void WriteSec(const QByteArray &text) { WriteBytes(dir_.filePath(QStringLiteral("q7100.sec")), text); }
    // Sets the user's level first, then applies security to the one window, which binds it and
    // sets each bound control's state.
    void Scan(int level)
    {
        security_->SetUserSecurityLevel(level);
        security_->ApplySecurity({window_.get()});
    }
    // Finds a control by name in the window; qobject_cast gives null when the control is of
    // another type.
    template <class T = TControl> T *Get(const char *name) const
    {
        return qobject_cast<T *>(FindComponent(window_.get(), QLatin1String(name)));
    }
    // Null for a control that no pattern or item binds, which the tests use to see what was left
    // out.
    TqSecurity *Item(const char *name) const { return security_->ItemOf(Get<QObject>(name)); }
    // What the file holds for a control in this window's section, or "-" when it holds nothing.
    QString Stored(const char *name) const
    {
        TIniFile ini(dir_.filePath(QStringLiteral("q7100.sec")));
        return ini.ReadString(QStringLiteral("Security-FormTest"), QLatin1String(name), QStringLiteral("-"));
    }

    QTemporaryDir dir_;
    std::unique_ptr<TSecurityControl> security_;
    std::unique_ptr<TForm> window_;
};

TEST_F(Security, WithoutAFileButtonsNeedLevelFourAndNothingIsHidden)
{
    window_->SetName(QStringLiteral("FormTest"));
    int scans = 0;
    // The signal is counted to check that one ApplySecurity gives one scan.
    QObject::connect(security_.get(), &TSecurityControl::NotifySecurityScan, [&] { ++scans; });
    // With no file, level 3 is below the 4 that buttons, group boxes and tab sheets need, so these
    // are disabled.
    Scan(3);
    EXPECT_EQ(scans, 1);
    ASSERT_NE(security_->BindingOf(window_.get()), nullptr);
    EXPECT_FALSE(Get("Button1")->Enabled());
    EXPECT_FALSE(Get("ButtonIn")->Enabled());
    EXPECT_FALSE(Get("GroupBox1")->Enabled());
    EXPECT_FALSE(Get("Tab1")->Enabled());
    // What shows and holds stays usable, as does a button that answers a dialog.
    EXPECT_TRUE(Get("Panel1")->Enabled());
    EXPECT_TRUE(Get("Label1")->Enabled());
    EXPECT_TRUE(Get("ButtonOK")->Enabled());
    // Every control is seen (visibility 0); the window's own hidden control stays hidden.
    for (const char *name : {"Button1", "ButtonIn", "Edit1", "GroupBox1", "Label1"})
        EXPECT_TRUE(Get(name)->Visible()) << name;
    EXPECT_TRUE(Get<TTabSheet>("Tab1")->TabVisible());
    EXPECT_FALSE(Get("CheckHidden")->Visible());

    // A new user level takes effect at once on a window already scanned, without another Scan.
    security_->SetUserSecurityLevel(4);
    for (const char *name : {"Button1", "ButtonIn", "GroupBox1", "Tab1", "Edit1"})
        EXPECT_TRUE(Get(name)->Enabled()) << name;
    // A control the window keeps disabled is not enabled by the level.
    EXPECT_FALSE(Get("CheckOff")->Enabled());
    // A control the level disabled comes back; one the window disabled meanwhile is not ours.
    security_->SetUserSecurityLevel(1);
    // CheckHidden, hidden by the layout, stays hidden at the lowest and the highest level alike,
    // and CheckOff stays disabled.
    EXPECT_FALSE(Get("CheckHidden")->Visible());
    security_->SetUserSecurityLevel(9);
    EXPECT_FALSE(Get("CheckHidden")->Visible());
    EXPECT_FALSE(Get("CheckOff")->Enabled());
}

TEST_F(Security, FileSectionsAddPatternsAndSetSingleControls)
{
    window_->SetName(QStringLiteral("FormTest"));
    // [Security-Components] adds patterns by class and [Security-Names] by name for every window,
    // [FormTest-SecurityNames] adds names for this window only, and [Security-FormTest] sets
    // level;visibility for single controls. "TCheckBox=junk", "GroupBox1=x;y" and "Label1=-1"
    // check how bad or unusual values are taken.
    WriteSec("[Security-Components]\n"
             "TEdit=2;5\n"
             "TCheckBox=junk\n"
             "[Security-Names]\n"
             "-Button*\n"
             "[FormTest-SecurityNames]\n"
             "+ButtonIn=1\n"
             "[Security-FormTest]\n"
             "Edit2=7;0\n"
             "Tab2=1;6\n"
             "GroupBox1=x;y\n"
             "Label1=-1\n");
    Scan(3);
    // "-Button*" leaves every button unbound, whatever its class; the window's own section
    // takes one back.
    EXPECT_EQ(Item("Button1"), nullptr);
    EXPECT_EQ(Item("ButtonOK"), nullptr);
    ASSERT_NE(Item("ButtonIn"), nullptr);
    EXPECT_EQ(Item("ButtonIn")->Level(), 1);
    // Every edit at 2;5 unless the window's section names it.
    EXPECT_EQ(Item("Edit1")->Level(), 2);
    EXPECT_EQ(Item("Edit1")->Visibility(), 5);
    // At 3, Edit1 passes its level 2 but not its visibility 5, so it is enabled yet hidden; Edit2
    // at 7;0 is the reverse.
    EXPECT_TRUE(Get("Edit1")->Enabled());
    EXPECT_FALSE(Get("Edit1")->Visible());
    EXPECT_EQ(Item("Edit2")->Level(), 7);
    EXPECT_FALSE(Get("Edit2")->Enabled());
    EXPECT_TRUE(Get("Edit2")->Visible());
    // A tab page's visibility drives its tab.
    EXPECT_FALSE(Get<TTabSheet>("Tab2")->TabVisible());
    // Tab2 at 1;6 keeps its page enabled while level 3 is below the 6 its tab needs.
    EXPECT_TRUE(Get("Tab2")->Enabled());
    // Malformed values keep the defaults.
    EXPECT_EQ(Item("GroupBox1")->Level(), 4);
    // CheckOff keeps level 4, the same as with no file, because its junk value is dropped.
    EXPECT_EQ(Item("CheckOff")->Level(), 4);
    // A negative threshold is the default's level.
    EXPECT_FALSE(Get("Label1")->Enabled());

    // At 6, Edit1 and Tab2's tab show and Label1 is enabled, while Edit2 with level 7 stays
    // disabled.
    security_->SetUserSecurityLevel(6);
    EXPECT_TRUE(Get("Edit1")->Visible());
    EXPECT_TRUE(Get<TTabSheet>("Tab2")->TabVisible());
    EXPECT_TRUE(Get("Label1")->Enabled());
    EXPECT_FALSE(Get("Edit2")->Enabled());
}

TEST_F(Security, OwnBindingNamesItsItemsAndPatterns)
{
    // A window with a binding of its own: explicit items, its own names, nothing from the
    // security control's lists.
    window_->SetName(QStringLiteral("FormTest"));
    QString error;
    ASSERT_TRUE(window_->LoadLayout(QStringLiteral("object FormTest: TForm\n"
                                                   "  object SecurityForForm1: TSecurityForForm\n"
                                                   "    Names.Strings = ('-*' '+Edit1=5')\n"
                                                   "    AddFromSecurity = False\n"
                                                   "    Items = <\n"
                                                   "      item\n"
                                                   "        ItemToControl = Button1\n"
                                                   "        Level = 6\n"
                                                   "      end\n"
                                                   "      item\n"
                                                   "        ItemToControl = CheckOff\n"
                                                   "        Level = 2\n"
                                                   "        LevelProperty = 'Checked'\n"
                                                   "      end>\n"
                                                   "  end\n"
                                                   "end\n"),
                                    &error))
        << error.toStdString();
    // At level 4, Button1's item needs 6 and is disabled; "-*" unbinds every name and "+Edit1=5"
    // binds Edit1 again at 5, above 4, while ButtonIn is left enabled.
    Scan(4);
    TSecurityForForm *binding = security_->BindingOf(window_.get());
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->Name(), QStringLiteral("SecurityForForm1"));
    // Three items: the two listed under Items and Edit1 from the names.
    EXPECT_EQ(binding->SecurityItems().size(), 3);
    EXPECT_FALSE(Get("Button1")->Enabled());
    EXPECT_TRUE(Get("ButtonIn")->Enabled()); // unbound
    EXPECT_FALSE(Get("Edit1")->Enabled());
    // The item drives the property it names.
    EXPECT_EQ(Item("CheckOff")->EffectiveLevelProperty(), QStringLiteral("Checked"));
    // Level 1 is below the item's 2, so its Checked property is turned off.
    Get<TCheckBox>("CheckOff")->SetChecked(true);
    security_->SetUserSecurityLevel(1);
    EXPECT_FALSE(Get<TCheckBox>("CheckOff")->Checked());
    // Windows not in the Forms list get no binding.
    auto other = std::make_unique<TForm>();
    other->SetName(QStringLiteral("FormNumerotTR"));
    // All windows, then none whose name contains FormNumerot; the later entry decides, so
    // FormNumerotTR gets no binding.
    security_->SetForms({QStringLiteral("*"), QStringLiteral("-*FormNumerot*")});
    security_->ApplySecurity({window_.get(), other.get()});
    EXPECT_EQ(security_->BindingOf(other.get()), nullptr);
}

TEST_F(Security, LoweringALevelLowersTheContainersAboveItAndWritesThem)
{
    window_->SetName(QStringLiteral("FormTest"));
    // GroupBox1 needs 5, so at level 4 it starts disabled.
    WriteSec("[Security-FormTest]\nGroupBox1=5;0\n");
    Scan(4);
    TqSecurity *button = Item("ButtonIn");
    ASSERT_NE(button, nullptr);
    // ButtonIn, lowered to 1, sits in GroupBox1 at 5; LowerContainers lowers that group box to 1,
    // returns it and enables it at once.
    button->SetLevel(1);
    const QList<TqSecurity *> lowered = button->LowerContainers();
    ASSERT_EQ(lowered.size(), 1);
    EXPECT_EQ(lowered[0], Item("GroupBox1"));
    EXPECT_EQ(Item("GroupBox1")->Level(), 1);
    EXPECT_TRUE(Get("GroupBox1")->Enabled());
    // A container already below the level stays.
    Item("Panel1")->SetLevel(0);
    // Panel1 at 0 is not above Button1's 3, so nothing is lowered.
    Item("Button1")->SetLevel(3);
    EXPECT_TRUE(Item("Button1")->LowerContainers().isEmpty());
    // Write stores level;visibility in the window's section, so both read back as "1;0".
    for (TqSecurity *item : {button, Item("GroupBox1")})
        ASSERT_TRUE(item->Write());
    EXPECT_EQ(Stored("ButtonIn"), QStringLiteral("1;0"));
    EXPECT_EQ(Stored("GroupBox1"), QStringLiteral("1;0"));
    // A test level shows the windows as another user sees them, and goes back.
    security_->SetTestLevel(0);
    EXPECT_FALSE(Get("ButtonIn")->Enabled());
    // -1 ends the test level, and the user's level 4 applies again.
    security_->SetTestLevel(-1);
    EXPECT_TRUE(Get("ButtonIn")->Enabled());
}

TEST_F(Security, HighlightShowsAControlForTheWhileAndPutsItBack)
{
    window_->SetName(QStringLiteral("FormTest"));
    WriteSec("[Security-FormTest]\nEdit1=9;9\n");
    // At 2, Edit1 fails both thresholds of 9, so it starts hidden and disabled.
    Scan(2);
    TqSecurity *edit = Item("Edit1");
    ASSERT_FALSE(Get("Edit1")->Visible());
    edit->Highlight(true);
    EXPECT_TRUE(Get("Edit1")->Visible());
    EXPECT_TRUE(Get("Edit1")->Enabled());
    edit->Highlight(false);
    EXPECT_FALSE(Get("Edit1")->Visible());
    EXPECT_FALSE(Get("Edit1")->Enabled());
    // Highlight leaves no trace once it is off: reaching 9 shows and enables Edit1 as the level
    // gives.
    security_->SetUserSecurityLevel(9);
    EXPECT_TRUE(Get("Edit1")->Visible());
    EXPECT_TRUE(Get("Edit1")->Enabled());
}

} // namespace
