/*
 * Loads layout text into TFormProbe and checks that every kind of value reaches the built
 * components: numbers, joined strings with character codes, sets, enumerations, names of other
 * components, string lists, collections, binary data, nested menus and event handlers. Further
 * tests check that reading again reuses existing components, that bad text fails with "Line N:"
 * and a telling message, and that ReadComponent adds one component or leaves none behind on error.
 */
#include <gtest/gtest.h>

#include <QTabBar>

#include "testforms.h"
#include "toolkit/button.h"
#include "toolkit/checkbox.h"
#include "toolkit/combobox.h"
#include "toolkit/edit.h"
#include "toolkit/image.h"
#include "toolkit/label.h"
#include "toolkit/layoutreader.h"
#include "toolkit/memo.h"
#include "toolkit/menu.h"
#include "toolkit/pagecontrol.h"
#include "toolkit/panel.h"
#include "toolkit/statusbar.h"
#include "toolkit/timer.h"

namespace {

// Menu and ActivePage name components declared further down, so the reader must resolve names
// after the objects they refer to exist.
const char *kWindow = R"(object FormProbe: TFormProbe
  Left = 10
  Top = 20
  Width = 640
  Height = 480
  Caption = 'Line'#13#10'one' +
    ' and ''two'''
  Font.Style = [fsBold, fsItalic]
  Menu = MainMenu1
  OnCloseQuery = FormCloseQuery
  object Panel1: TPanel
    Left = 0
    Top = 0
    Width = 640
    Height = 41
    Align = alTop
    Color = clRed
    BevelOuter = bvLowered
    Tag = -7
    object ButtonOK: TButton
      Left = 8
      Top = 8
      Caption = '&OK'
      OnClick = ButtonOKClick
    end
  end
  object Edit1: TEdit
    Left = 8
    Top = 60
    Text = 'abc'
    OnChange = EditChange
  end
  object ComboBox1: TComboBox
    Style = csDropDownList
    Items.Strings = (
      'first'
      'second')
    ItemIndex = 1
  end
  object Memo1: TMemo
    Lines.Strings = (
      'a'
      'b'
      'c')
  end
  object PageControl1: TPageControl
    Left = 0
    Top = 100
    ActivePage = Sheet2
    object Sheet1: TTabSheet
      Caption = 'One'
    end
    object Sheet2: TTabSheet
      Caption = 'Two'
      object CheckBox1: TCheckBox
        Caption = 'Check'
        State = cbGrayed
        AllowGrayed = True
      end
    end
  end
  object StatusBar1: TStatusBar
    Panels = <
      item
        Width = 50
        Text = 'a'
      end
      item
        Style = psOwnerDraw
        Width = 80
      end>
  end
  object Image1: TImage
    Picture.Data = {0A54504E47496D616765}
    Stretch = True
  end
  object Timer1: TTimer
    Interval = 0
    Left = 4
    Top = 4
  end
  object MainMenu1: TMainMenu
    object File1: TMenuItem
      Caption = '&File'
      object Exit1: TMenuItem
        Caption = 'E&xit'
        ShortCut = 32856
      end
    end
  end
  object Label1: TLabel
    Caption = 'x'
    Alignment = taRightJustify
    Layout = tlCenter
  end
end
)";

TEST(LayoutReader, BuildsWindowWithEveryKindOfValue)
{
    TFormProbe form;
    QString error;
    // On failure the reader's error text is printed with the assertion.
    ASSERT_TRUE(form.LoadLayout(QString::fromUtf8(kWindow), &error)) << error.toStdString();

    EXPECT_EQ(form.Name(), QStringLiteral("FormProbe"));
    // #13#10 become CR and LF, "+" joins the continuation line, and doubled quotes become single
    // quotes.
    EXPECT_EQ(form.Caption(), QStringLiteral("Line\r\none and 'two'"));
    EXPECT_EQ(form.Font()->Style(), TFont::TFontStyles(TFont::fsBold | TFont::fsItalic));
    EXPECT_EQ(form.Left(), 10);
    EXPECT_EQ(form.Width(), 640);

    auto *panel = qobject_cast<TPanel *>(FindComponent(&form, "Panel1"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Color(), clRed);
    EXPECT_EQ(panel->BevelOuter(), TPanel::bvLowered);
    EXPECT_EQ(panel->Tag(), -7);
    EXPECT_EQ(panel->Align(), TControl::alTop);

    // Owned by the window, placed on the panel.
    auto *button = qobject_cast<TButton *>(FindComponent(&form, "ButtonOK"));
    ASSERT_NE(button, nullptr);
    // Nesting in the text sets the widget parent, while ownership stays with the window.
    EXPECT_EQ(OwnerOf(button), &form);
    EXPECT_EQ(button->parentWidget(), panel);
    EXPECT_EQ(button->Caption(), QStringLiteral("&OK"));

    auto *combo = qobject_cast<TComboBox *>(FindComponent(&form, "ComboBox1"));
    EXPECT_EQ(combo->Items(), QStringList({"first", "second"}));
    EXPECT_EQ(combo->ItemIndex(), 1);
    // Items are read before ItemIndex, so index 1 selects "second" and the combo shows it.
    EXPECT_EQ(combo->Text(), QStringLiteral("second"));
    EXPECT_EQ(qobject_cast<TMemo *>(FindComponent(&form, "Memo1"))->Lines(), QStringList({"a", "b", "c"}));

    auto *pages = qobject_cast<TPageControl *>(FindComponent(&form, "PageControl1"));
    ASSERT_EQ(pages->PageCount(), 2);
    // Sheet2 is declared after ActivePage names it, yet it resolves.
    EXPECT_EQ(pages->ActivePage(), FindComponent(&form, "Sheet2"));
    EXPECT_EQ(pages->TabBar()->tabText(1), QStringLiteral("Two"));
    auto *check = qobject_cast<TCheckBox *>(FindComponent(&form, "CheckBox1"));
    EXPECT_EQ(check->State(), TCheckBox::cbGrayed);
    EXPECT_EQ(check->parentWidget(), FindComponent(&form, "Sheet2"));

    auto *status = qobject_cast<TStatusBar *>(FindComponent(&form, "StatusBar1"));
    ASSERT_EQ(status->PanelCount(), 2);
    EXPECT_EQ(status->PanelText(0), QStringLiteral("a"));
    // psOwnerDraw sets the panel's ownerDraw flag.
    EXPECT_TRUE(status->Panel(1).ownerDraw);
    EXPECT_EQ(status->Panel(1).width, 80);

    EXPECT_EQ(qobject_cast<TImage *>(FindComponent(&form, "Image1"))->Picture()->Data(),
              QByteArray("\x0ATPNGImage", 10));
    // An Interval of 0 is kept as read, and Left and Top are accepted on a timer.
    EXPECT_EQ(qobject_cast<TTimer *>(FindComponent(&form, "Timer1"))->Interval(), 0);

    auto *menu = qobject_cast<TMainMenu *>(FindComponent(&form, "MainMenu1"));
    EXPECT_EQ(form.Menu(), menu);
    ASSERT_EQ(menu->Count(), 1);
    ASSERT_EQ(menu->Items(0)->Count(), 1);
    EXPECT_EQ(menu->Items(0)->Items(0)->objectName(), QStringLiteral("Exit1"));
    EXPECT_EQ(menu->Items(0)->Items(0)->Action()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));

    auto *label = qobject_cast<TLabel *>(FindComponent(&form, "Label1"));
    EXPECT_EQ(label->Alignment(), TPanel::taRightJustify);
    EXPECT_EQ(label->Layout(), TLabel::tlCenter);

    // Events are bound to the window's handlers by name.
    button->Click();
    qobject_cast<TEdit *>(FindComponent(&form, "Edit1"))->SetText("new");
    form.allowClose = false;
    EXPECT_FALSE(form.Close());
    EXPECT_EQ(form.calls, QStringList({"click:ButtonOK", "change:Edit1", "closequery"}));
}

TEST(LayoutReader, ReadingAgainUpdatesExistingComponents)
{
    TFormProbe form;
    ASSERT_TRUE(form.LoadLayout(QString::fromUtf8(kWindow)));
    auto *button = FindComponent(&form, "ButtonOK");
    const int owned = AsComponent(&form)->ComponentCount();
    QString error;
    // The second text names the same ButtonOK, so its Caption is applied to the existing button
    // instead of a new one being made.
    ASSERT_TRUE(form.LoadLayout("object FormProbe: TFormProbe\n"
                                "  object ButtonOK: TButton\n    Caption = 'Again'\n  end\nend\n", &error))
        << error.toStdString();
    EXPECT_EQ(FindComponent(&form, "ButtonOK"), button);
    EXPECT_EQ(qobject_cast<TButton *>(button)->Caption(), QStringLiteral("Again"));
    EXPECT_EQ(AsComponent(&form)->ComponentCount(), owned);
}

// One bad layout: its text, the line the error must name and a piece of the expected message.
struct BadLayout
{
    const char *text;
    int line;
    const char *fragment;
};

class LayoutErrors : public ::testing::TestWithParam<BadLayout> {};

TEST_P(LayoutErrors, NameTheLine)
{
    const BadLayout &bad = GetParam();
    TFormProbe form;
    QString error;
    EXPECT_FALSE(form.LoadLayout(QString::fromUtf8(bad.text), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Line %1:").arg(bad.line))) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(bad.fragment))) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Toolkit, LayoutErrors,
    ::testing::Values(
        BadLayout{"object F: TFormProbe\n  Caption 'x'\nend\n", 2, "expected '='"},
        BadLayout{"object F: TFormProbe\n  Caption = 'x\nend\n", 2, "string not closed"},
        BadLayout{"object F: TFormProbe\n  object B: TNoSuchClass\n  end\nend\n", 2, "unknown class TNoSuchClass"},
        BadLayout{"object F: TFormProbe\n  Captoin = 'x'\nend\n", 2, "no property Captoin"},
        BadLayout{"object F: TFormProbe\n\n  Width = 'wide'\nend\n", 3, "invalid value"},
        BadLayout{"object F: TFormProbe\n  object B: TButton\n    OnClick = NoSuchHandler\n  end\nend\n", 3, "no handler NoSuchHandler"},
        BadLayout{"object F: TFormProbe\n  object P: TPanel\n  end\n", 1, "F is not closed with 'end'"},
        BadLayout{"object F: TFormProbe\n  Font.Style = [fsBold, fsNope]\nend\n", 2, "invalid value"},
        BadLayout{"object F: TFormProbe\n  object A: TButton\n  end\n  object A: TEdit\n  end\nend\n", 4, "is a TButton"},
        BadLayout{"object F: TFormProbe\n  ActiveControl = Missing\nend\n", 2, "no component named Missing"},
        BadLayout{"object F: TFormProbe\nend\nextra\n", 3, "after the last 'end'"}));

// ReadComponent builds one component owned by the form and parented to the panel; its OnClick
// binds to the form's ButtonOKClick, which records the sender's name.
TEST(LayoutReader, ReadComponentCreatesOrUpdatesAndCleansUpOnError)
{
    TFormProbe form;
    ASSERT_TRUE(form.LoadLayout("object FormProbe: TFormProbe\n  object Panel1: TPanel\n  end\nend\n"));
    auto *panel = qobject_cast<TPanel *>(FindComponent(&form, "Panel1"));

    TLayoutReader reader;
    QObject *made = reader.ReadComponent("object Extra: TButton\n  Caption = 'Extra'\n  OnClick = ButtonOKClick\nend\n",
                                         &form, panel);
    ASSERT_NE(made, nullptr) << reader.ErrorText().toStdString();
    EXPECT_EQ(FindComponent(&form, "Extra"), made);
    EXPECT_EQ(qobject_cast<QWidget *>(made)->parentWidget(), panel);
    qobject_cast<TButton *>(made)->Click();
    EXPECT_EQ(form.calls, QStringList({"click:Extra"}));

    const int owned = AsComponent(&form)->ComponentCount();
    EXPECT_EQ(reader.ReadComponent("object Broken: TButton\n  Caption = 1\nend\n", &form, panel), nullptr);
    EXPECT_EQ(reader.ErrorLine(), 2);
    EXPECT_EQ(FindComponent(&form, "Broken"), nullptr);
    EXPECT_EQ(AsComponent(&form)->ComponentCount(), owned);
}

} // namespace
