/*
 * Drives the parameter window of one loaded set through its grid, search field, editor pages and
 * buttons, and checks both what each part shows and what it writes to the value file. SetUp writes
 * the type file and a value file holding b1-01=12.34, then initialises a TParams set named Inv1
 * over them. Each test either opens the set's own window through ShowWindow or builds a
 * TFormParams on the set. Choose selects a row by the name in grid column 4 and opens its editor,
 * so the editor state is checked right after it. The locale is fixed to US English so that numbers
 * print with a dot.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QLocale>
#include <QSlider>
#include <QTableWidget>

#include "paramfixture.h"
#include "params/formparams.h"
#include "params/param.h"
#include "params/params.h"
#include "toolkit/button.h"
#include "toolkit/checkbox.h"
#include "toolkit/edit.h"
#include "toolkit/label.h"
#include "toolkit/panel.h"

namespace {

class FormParams : public ParamSandbox
{
protected:
    void SetUp() override
    {
        ParamSandbox::SetUp();
        // The default locale is saved before it is changed, so TearDown can put it back and later
        // tests in the same process do not keep US English formatting.
        saved_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        WriteType();
        WriteFile(ValuePath(), "[Drive]\nb1-01=12.34\n");
        set_ = std::make_unique<TParams>();
        // A fatal failure here ends SetUp, and the test body then does not run against a set that
        // failed to initialise.
        ASSERT_TRUE(set_->Init(QStringLiteral("Inv1"), QStringLiteral("drive.ini"), QStringLiteral("Drive"),
                               QStringLiteral("drivevalues.ini")));
    }
    void TearDown() override
    {
        // The set is released first, while the sandbox that holds its files still exists.
        set_.reset();
        QLocale::setDefault(saved_);
        ParamSandbox::TearDown();
    }

    template <class T>
    static T *Part(TForm *form, const char *name)
    {
        // qobject_cast yields null when no component has that name or it has another type, so a
        // misspelt name crashes at the caller's dereference.
        return qobject_cast<T *>(FindComponent(form, QString::fromLatin1(name)));
    }
    // Moves to a parameter as a click on its row does, without waiting for the editor.
    static void Choose(TFormParams *form, const QString &name)
    {
        // The first row whose column 4 matches is selected. If none matches, FAIL returns from
        // Choose only, and the calling test goes on with the previous editor state.
        for (int row = 0; row < form->Grid()->rowCount(); ++row) {
            if (form->Grid()->item(row, 4)->text() == name) {
                form->SelectRow(row);
                form->OpenEditor();
                return;
            }
        }
        FAIL() << "no row " << name.toStdString();
    }

    std::unique_ptr<TParams> set_;
    QLocale saved_;
};

} // namespace

TEST_F(FormParams, GridSearchAndTheNumberEditor)
{
    // The second ShowWindow call below must hand back the same window pointer.
    set_->ShowWindow();
    TFormParams *form = set_->Window();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Name(), QStringLiteral("FormParamInv1"));
    // The caption joins the set name Inv1 with the Model entry Drive X1 from the type file.
    EXPECT_EQ(form->Caption(), QStringLiteral("Params -Inv1 - Drive X1"));
    set_->ShowWindow(); // the open window again, not a second one
    EXPECT_EQ(set_->Window(), form);

    // Rows: parameters with an explanation (d4 has none).
    QTableWidget *grid = form->Grid();
    // The rows are b1-01, b1-02, b1-03, C5, d1 and d3 in the list's order, so row 3 is C5.
    ASSERT_EQ(grid->rowCount(), 6);
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Ref"));
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("12.34"));
    // "<=" marks b1-01, whose value comes from the value file; b1-02 has no entry there and gets
    // no mark. The Reset check below shows the mark going once the entry is emptied.
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("<="));
    EXPECT_EQ(grid->item(1, 3)->text(), QString());

    // The search text "c" finds C5 despite the case and makes it current. C5 has no cn, so the
    // label shows its name with its n text.
    Part<TEdit>(form, "EditName")->SetText(QStringLiteral("c"));
    EXPECT_EQ(grid->currentRow(), 3);
    EXPECT_EQ(Part<TLabel>(form, "LabelParam")->Caption(), QStringLiteral("C5: Torque limit"));

    Choose(form, QStringLiteral("b1-01"));
    TParamEditor &editor = form->Editor();
    // b1-01 has t=D, which gives the number page. The header comes from h, the range from r=0-400
    // with u=Hz, and the factory 50 prints with two decimals because m=0.01 gives two decimals.
    EXPECT_EQ(editor.GetPage(), TParamEditor::Page::Double);
    EXPECT_EQ(Part<TLabel>(form, "LabelHeader")->Caption(), QStringLiteral("Speed of the line motor"));
    EXPECT_EQ(Part<TLabel>(form, "LabelRange")->Caption(), QStringLiteral("Range: 0-400 Hz"));
    EXPECT_EQ(Part<TLabel>(form, "LabelFactory")->Caption(), QStringLiteral("Factory: 50.00 Hz"));
    EXPECT_TRUE(editor.TrackVisible());
    // The slider counts in multiplier steps: 400 / 0.01 = 40000.
    EXPECT_EQ(editor.TrackMax(), 40000); // hundredths
    // Write starts disabled because nothing has been edited yet.
    EXPECT_FALSE(Part<TButton>(form, "ButtonWrite")->Enabled());
    EXPECT_TRUE(Part<TButton>(form, "ButtonReset")->Enabled());

    // The value field asks within the range; Write stores it and updates the row.
    Prompts().Answer(mrOk, 45.5);
    // The click takes the queued OK answer of 45.5, and the prompt request carries the range
    // maximum 400.
    Part<TqParam>(form, "ParamValue")->Click();
    EXPECT_DOUBLE_EQ(Prompts().Asked().last().values.value("max").toDouble(), 400);
    EXPECT_DOUBLE_EQ(editor.Edited(), 45.5);
    EXPECT_TRUE(Part<TButton>(form, "ButtonWrite")->Enabled());
    // Write stores 45.5 with two decimals, so both the row and the value file read 45.50.
    Part<TButton>(form, "ButtonWrite")->Click();
    EXPECT_EQ(form->ResultText(), QStringLiteral("Write OK!"));
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("45.50"));
    EXPECT_EQ(IniValue(ValuePath(), "Drive", "b1-01"), QStringLiteral("45.50"));

    // Reset leaves the b1-01 key present but empty in the value file and clears the row's mark.
    Part<TButton>(form, "ButtonReset")->Click();
    EXPECT_EQ(grid->item(0, 3)->text(), QString());
    EXPECT_EQ(IniValue(ValuePath(), "Drive", "b1-01"), QString());

    // Done only schedules the window's deletion; sending the deferred delete events carries it
    // out, and after that the set reports no window.
    Part<TButton>(form, "ButtonDone")->Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(set_->Window(), nullptr);
}

TEST_F(FormParams, ListAndBitPagesAndAReadOnlyParameter)
{
    // Built on the set rather than through ShowWindow, this form is a local object that is
    // destroyed when the test ends.
    TFormParams form(set_.get());
    Choose(&form, QStringLiteral("b1-02"));
    TParamEditor &editor = form.Editor();
    ASSERT_EQ(editor.GetPage(), TParamEditor::Page::List);
    // The entry "(S) Serial line" shows the key S, and the line for the current index 1 reads
    // 1==Terminals.
    EXPECT_EQ(editor.ListLines(), (QStringList{"0=Operator", "1==Terminals", "S=Serial line"}));
    EXPECT_EQ(editor.ListIndex(), 1);
    editor.ChooseListLine(2);
    EXPECT_EQ(editor.ListChoiceText(), QStringLiteral("S=Serial line"));
    EXPECT_EQ(editor.Write(), QStringLiteral("Write OK!"));
    EXPECT_EQ(IniValue(ValuePath(), "Drive", "b1-02"), QStringLiteral("2"));

    Choose(&form, QStringLiteral("b1-03"));
    ASSERT_EQ(editor.GetPage(), TParamEditor::Page::Bit);
    // Bits 1 and 2 come from [Common] through the include 1=[Common]1-2; each line ends with a tab
    // and the word for the bit's current state.
    EXPECT_EQ(editor.BitLines(), (QStringList{"0=Jog\toff", "1=Reverse\tno", "2=Brake\toff"}));
    // Toggling bit 2 of the value 0 gives 4 and switches its word to on; CanWrite then reports the
    // change.
    EXPECT_TRUE(editor.ToggleBit(2));
    EXPECT_EQ(editor.BitLines().at(2), QStringLiteral("2=Brake\ton"));
    EXPECT_TRUE(editor.CanWrite());

    // Read only: no Write, no Reset, no Inv; Read and AutoRead instead, the bar disabled.
    Choose(&form, QStringLiteral("d1"));
    EXPECT_FALSE(Part<TButton>(&form, "ButtonWrite")->Visible());
    EXPECT_FALSE(Part<TButton>(&form, "ButtonReset")->Visible());
    EXPECT_TRUE(Part<TButton>(&form, "ButtonRead")->Visible());
    EXPECT_TRUE(Part<TCheckBox>(&form, "CheckBoxAutoRead")->Visible());
    EXPECT_FALSE(Part<TqParam>(&form, "ParamValue")->Enabled());
    EXPECT_FALSE(form.findChild<QSlider *>()->isEnabled());
    // On the read-only d1 (t=DR), ToggleBit refuses and Write returns an empty text.
    EXPECT_FALSE(editor.ToggleBit(0));
    EXPECT_EQ(editor.Write(), QString()); // the guard writes nothing
    Part<TButton>(&form, "ButtonRead")->Click();
    EXPECT_EQ(form.ResultText(), QStringLiteral("Read ok"));
}

TEST_F(FormParams, BadRangeTextIsNamedAndAZeroSpanIsHarmless)
{
    // Two type entries are made bad: b1-01's range holds no numbers, and C5 gets r=5-5, a span of
    // zero. The file time then moves an hour before the set loads it again.
    WriteType(QByteArray(kTypeFile).replace("r=0-400", "r=slow-fast").replace("[C5]\n", "[C5]\nr=5-5\n"));
    Touch(TypePath(), 3600);
    ASSERT_TRUE(set_->Init(QStringLiteral("Inv1"), QStringLiteral("drive.ini"), QStringLiteral("Drive"),
                           QStringLiteral("drivevalues.ini")));
    TFormParams form(set_.get());
    Choose(&form, QStringLiteral("b1-01"));
    // The unreadable range sets a non-empty RangeError, and the maximum falls back to 100.
    EXPECT_FALSE(form.Editor().RangeError().isEmpty());
    EXPECT_DOUBLE_EQ(form.Editor().Max(), 100);
    Choose(&form, QStringLiteral("C5"));
    // C5's span from 5 to 5 still shows the slider, with small and page steps of 1 rather than 0.
    EXPECT_TRUE(form.Editor().TrackVisible());
    EXPECT_EQ(form.Editor().Steps().small, 1);
    EXPECT_EQ(form.Editor().Steps().page, 1);
}
