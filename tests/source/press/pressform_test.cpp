// The press window as the program makes it: an operator's entry reaches the bookkeeping and the
// settings (and a geometry entry asks for a front correction), the cutter-press label and the
// refused lengths give their texts, strokes and cuts show in the history grid, the drawing
// shows the band of impossible lengths only when there is one, and the tool frames follow
// "Nr of tools".
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>

#include "fields/counter.h"
#include "params/param.h"
#include "press/pressform.h"
#include "settings/checkboxini.h"
#include "settings/inireadorder.h"
#include "settings/stringgridini.h"
#include "shell/application.h"
#include "shell/windowregistry.h"
#include "source/programsandbox.h"
#include "toolkit/label.h"
#include "toolkit/pagecontrol.h"
#include "toolkit/prompt.h"

// Lets gtest print a QString in a failed expectation as its text between quotes instead of as raw
// bytes.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Only the press-mark count is faked; the window's bookkeeping reads it when it books a stroke,
// and the other members keep TPressLine's own behaviour.
class TFakeLine : public TPressLine
{
public:
    int marks = 0;
    int CountPressMarks() const override { return marks; }
};

// Each test runs inside ProgramSandbox, so the values that entries write can be read back through
// IniReadOrder without touching anything outside the sandbox.
class PressWindow : public ProgramSandbox
{
protected:
    void TearDown() override
    {
        // The application object goes first, so it does not outlive the sandbox's own teardown.
        app_.reset();
        ProgramSandbox::TearDown();
    }
    // The window made by its registry step.
    TPress *Make()
    {
        // Classes are registered before the registry step is looked up; Make may run twice in one
        // test, once before and once after `app_` is reset.
        RegisterProgramClasses();
        // An existing application object is kept, and a fresh one is made only after a reset; that
        // is how a test makes the window afresh from stored settings.
        if (!app_)
            app_ = std::make_unique<TApplicationObject>();
        // The window is found by its step name; if no step is called "Press", nullptr is returned
        // and the callers' ASSERT_NE stops the test.
        for (const TWindowStep &step : WindowSteps())
            if (QLatin1String(step.name) == QLatin1String("Press")) {
                QString error;
                // CreateRegistryWindow fills `error`, which the next line prints when no window
                // came back.
                QObject *w = CreateRegistryWindow(step, &error);
                EXPECT_NE(w, nullptr) << error.toStdString();
                return qobject_cast<TPress *>(w);
            }
        return nullptr;
    }
    // An operator's entry of a field through the keypad.
    static void Enter(TqParam *p, double value)
    {
        // The scoped prompts answer the keypad with OK and `value`, and they last only for this
        // entry; the ASSERT ends just this helper, not the test.
        TScopedPrompts prompts;
        prompts->Answer(mrOk, value);
        ASSERT_TRUE(p->Ask());
    }
    QString Stored(const char *name)
    {
        // "-" is returned when the key is absent, so a value that was never written does not pass
        // for a stored one.
        return IniReadOrder().ReadString(QString(), QStringLiteral("Press"), QLatin1String(name), QStringLiteral("-"));
    }

    std::unique_ptr<TApplicationObject> app_;
};

TEST_F(PressWindow, MadeByItsRegistryStepWithEveryPart)
{
    TPress *press = Make();
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->Caption(), QStringLiteral("Press parameters"));
    for (const char *name : {"ParamTileLength", "ParamLastMin", "ParamLastMax", "ParamFEdge", "ParamFShrink",
                             "ParamBShrink", "ParamCutPress", "ParamBackWarn", "ParamNrPress", "ParamFrontCorExtra",
                             "ParamCutPressTolerance", "ParamFShrink2", "ParamBShrink2", "ParamProblemShrinkTolerance",
                             "ParamTileFrontLength", "ParamHistoryLen", "ParamPressed", "ParamInside", "ParamGoal",
                             "ParamBefore", "ParamAfter", "ParamLastCut", "ParamCorrectFrontEdge"})
        EXPECT_NE(qobject_cast<TqParam *>(FindComponent(press, QLatin1String(name))), nullptr) << name;
    // Tag 1: the geometry whose change needs a front correction.
    for (const char *name : {"ParamTileLength", "ParamFEdge", "ParamFShrink", "ParamBShrink", "ParamCutPress",
                             "ParamNrPress", "ParamFShrink2", "ParamBShrink2"})
        EXPECT_EQ(press->Param(QLatin1String(name))->Tag(), 1) << name;
    // These fields change no geometry, so their entry must not ask for a front correction.
    for (const char *name : {"ParamLastMin", "ParamLastMax", "ParamBackWarn", "ParamFrontCorExtra"})
        EXPECT_EQ(press->Param(QLatin1String(name))->Tag(), 0) << name;
    for (const char *name : {"CheckBoxPressWhenCut", "CheckBoxCutWhenPress", "CheckBoxAutomaticCutterPress",
                             "CBUseLastBShrink", "CBMoveToFShrink", "cbAllowNegativeBackShrink"})
        EXPECT_NE(press->Box(QLatin1String(name)), nullptr) << name;
    // Both tool frames exist even with one tool; the second is only hidden.
    for (int tool = 1; tool <= 2; ++tool) {
        TFPressShrinkParams *frame = press->ToolFrame(tool);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->Name(), QStringLiteral("FPressShrinkParams%1").arg(tool));
        for (const char *name : {"N", "MinShrk", "MaxShrk", "AvgShrk", "LastBShrink", "LastN", "LastFront", "LastBack"})
            EXPECT_NE(frame->Field(QLatin1String(name)), nullptr) << name;
        EXPECT_TRUE(frame->UsePress()->Checked());
        EXPECT_EQ(frame->PressPicture(), press->DrawingPart(tool == 1 ? "SimuPress" : "SimuPress2"));
    }
    // 10000 is the minimum shown while no stroke is counted, the same as the bookkeeping's cleared
    // Min.
    EXPECT_EQ(press->ToolFrame(1)->Field("MinShrk")->GetValue(), 10000); // statistics cleared at load
    EXPECT_EQ(press->History()->Name(), QStringLiteral("fr"));
    // Cells takes the column first and the row second; row 0 holds the headings, and column 3 is
    // "Before".
    EXPECT_EQ(press->History()->Cells(3, 0), QStringLiteral("Before"));
    // One tool by default: the second tool's frame, picture and shrinks are hidden.
    EXPECT_TRUE(press->ToolFrame(1)->Visible());
    EXPECT_FALSE(press->ToolFrame(2)->Visible());
    EXPECT_FALSE(press->DrawingPart("SimuPress2")->Visible());
    EXPECT_FALSE(press->Param("ParamFShrink2")->Visible());
}

TEST_F(PressWindow, EnteredGeometryReachesTheBookTheSettingsAndAsksForAFrontCorrection)
{
    TPress *press = Make();
    ASSERT_NE(press, nullptr);
    Enter(press->Param("ParamTileLength"), 400);
    EXPECT_EQ(press->Book().Params().TileLength, 400);
    // With tiles of 400 the window gives 4 for 1620 and -2 for 1420.
    EXPECT_EQ(press->TileCount(1620), 4);
    EXPECT_EQ(press->TileCount(1420), -2);
    EXPECT_EQ(Stored("ParamTileLength").toDouble(), 400);
    // State 4 is the one a changed geometry field sets, the same as in the bookkeeping.
    EXPECT_EQ(press->FrontCorrectionState(), 4);
    EXPECT_EQ(press->Param("ParamCorrectFrontEdge")->GetValue(), 4);

    // Not geometry: taken, no front correction asked.
    press->SetFrontCorrectionState(0);
    Enter(press->Param("ParamLastMax"), 700);
    EXPECT_EQ(press->Book().Params().LastMax, 700);
    EXPECT_EQ(press->FrontCorrectionState(), 0);
    // A geometry field entered with its own value again: nothing to correct.
    Enter(press->Param("ParamFEdge"), 20);
    EXPECT_EQ(press->FrontCorrectionState(), 0);

    // A change by the program (not an entry) is taken too, without a front correction.
    press->Param("ParamNrPress")->SetValue(2);
    EXPECT_EQ(press->ToolCount(), 2);
    EXPECT_EQ(press->FrontCorrectionState(), 0);
    EXPECT_TRUE(press->ToolFrame(2)->Visible());
    EXPECT_TRUE(press->DrawingPart("SimuPress2")->Visible());
    // With tool 1 unticked, tool 2 is the only one in use.
    press->ToolFrame(1)->UsePress()->SetChecked(false);
    EXPECT_EQ(press->CurrentPressIndex(), 2);

    // A window made afresh reads what was entered.
    app_.reset();
    TPress *again = Make();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Book().Params().TileLength, 400);
    EXPECT_EQ(again->Book().Params().LastMax, 700);
}

TEST_F(PressWindow, RefusedLengthsAndTheCutterPressLabelGiveTheirTexts)
{
    TPress *press = Make();
    ASSERT_NE(press, nullptr);
    std::array<double, 4> ranges{};
    QString reason;
    EXPECT_FALSE(press->CheckLength(ranges, reason, 1500));
    EXPECT_EQ(reason, QStringLiteral("Not possible length:"));
    EXPECT_EQ(ranges, (std::array<double, 4>{1720, 1820, 2070, 2170}));
    EXPECT_TRUE(press->CheckLength(ranges, reason, 1440));

    // Each case ticks at most one box after both are cleared, so every label comes from one box
    // alone; with none ticked the label is empty.
    struct TCase { const char *box; QString label; };
    const TCase cases[] = {
        {"CheckBoxCutWhenPress", QStringLiteral("Cut-Press should be: 370.00 + 20.00")},
        {"CheckBoxPressWhenCut", QStringLiteral("Cut-Press should be: 381.00 + 31.00")},
        {nullptr, QString()},
    };
    for (const TCase &c : cases) {
        press->Box("CheckBoxCutWhenPress")->SetChecked(false);
        press->Box("CheckBoxPressWhenCut")->SetChecked(false);
        if (c.box)
            press->Box(QLatin1String(c.box))->SetChecked(true);
        EXPECT_EQ(press->PressCutLabel()->Caption(), c.label) << (c.box ? c.box : "none");
    }

    // "Auto cutter-press": OK takes the proposal into the field and the settings at once.
    press->Box("CheckBoxCutWhenPress")->SetChecked(true);
    press->SetFrontCorrectionState(0);
    {
        TScopedPrompts prompts;
        prompts->Answer(mrOk);
        press->Box("CheckBoxAutomaticCutterPress")->SetChecked(true);
        ASSERT_EQ(prompts->Asked().size(), 1);
        EXPECT_TRUE(prompts->Asked()[0].text.startsWith(QStringLiteral("Cut-Press should be:\nOld: 350.00")));
        EXPECT_EQ(prompts->Unexpected(), 0);
    }
    EXPECT_EQ(press->Param("ParamCutPress")->GetValue(), 370);
    EXPECT_EQ(press->Book().Params().CutPress, 370);
    EXPECT_EQ(Stored("ParamCutPress").toDouble(), 370);
    EXPECT_EQ(press->FrontCorrectionState(), 4);
    // Once the field holds the proposed value, the label shows no text.
    EXPECT_EQ(press->PressCutLabel()->Caption(), QString());
}

TEST_F(PressWindow, StrokesAndCutsShowInTheHistoryAndTheStatistics)
{
    TPress *press = Make();
    ASSERT_NE(press, nullptr);
    TFakeLine line;
    // The fake line makes the window's mark count 1 for the stroke below; it is detached at the
    // end, so the window keeps no pointer to this stack object.
    press->SetLine(&line);
    press->SetBefore(100);
    EXPECT_EQ(press->Param("ParamBefore")->GetValue(), 100);
    line.marks = 1;
    // Tool 1 moves from 100 to 103.5: back 3.5, 4 tiles for 1420, and After = 103.5 - 11 - 3 =
    // 89.5 with the default front and back shrinks.
    press->RecordStroke(true, 1, 1420, 103.5);
    TStringGridIni *fr = press->History();
    EXPECT_EQ(fr->Cells(0, 1), QStringLiteral("1"));
    EXPECT_EQ(fr->Cells(1, 1), QStringLiteral("4"));
    EXPECT_EQ(fr->Cells(3, 1), QStringLiteral("100.0"));
    EXPECT_EQ(fr->Cells(4, 1), QStringLiteral("103.5"));
    EXPECT_EQ(fr->Cells(5, 1), QStringLiteral("3.5"));
    EXPECT_EQ(fr->Cells(7, 1), QStringLiteral("1"));
    EXPECT_EQ(press->ToolFrame(1)->Field("N")->GetValue(), 1);
    EXPECT_EQ(press->ToolFrame(1)->Field("LastBShrink")->GetValue(), 3.5);
    EXPECT_EQ(press->Param("ParamAfter")->GetValue(), 103.5 - 11 - 3);

    // A bad stroke gets its own row with "Bad" under Before, while the count stays 1.
    press->RecordStroke(false, 1, 1420, 110);
    EXPECT_EQ(fr->Cells(3, 2), QStringLiteral("Bad"));
    EXPECT_EQ(press->ToolFrame(1)->Field("N")->GetValue(), 1);

    // A cut's row holds the length under Goal and the cut position under Before.
    press->SheetCut(1421.5, 1420);
    EXPECT_EQ(fr->Cells(2, 3), QStringLiteral("1420.0"));
    EXPECT_EQ(fr->Cells(3, 3), QStringLiteral("1421.5"));
    EXPECT_EQ(press->Param("ParamLastCut")->GetValue(), 1421.5);

    // "History lines" bounds the rows: the oldest go, the newest stays last.
    press->Param("ParamHistoryLen")->SetValue(2);
    EXPECT_EQ(fr->Cells(3, 1), QStringLiteral("Bad"));
    EXPECT_EQ(fr->Cells(3, 2), QStringLiteral("1421.5"));
    EXPECT_EQ(fr->Cells(3, 3), QString());

    press->ClearStatistics();
    EXPECT_EQ(fr->Cells(3, 1), QString());
    // Clearing keeps the heading row.
    EXPECT_EQ(fr->Cells(3, 0), QStringLiteral("Before"));
    EXPECT_EQ(press->ToolFrame(1)->Field("N")->GetValue(), 0);
    press->SetLine(nullptr);
}

TEST_F(PressWindow, AcceptedShrinksFromAMeasuredSheetGoIntoTheFieldsAndTheSettings)
{
    TPress *press = Make();
    ASSERT_NE(press, nullptr);
    TPressLastSheet sheet;
    sheet.Length = 1440;
    // MarkTexts is what the last-sheet button shows; the four tool-1 marks give the counts.
    sheet.MarkTexts = {QStringLiteral("P 1"), QStringLiteral("P 1")};
    for (int i = 0; i < 4; ++i)
        sheet.PressMarks.push_back({1, 11, 3});
    press->SetLastSheet(sheet);
    EXPECT_EQ(press->LastSheetPressCount(), 4);
    EXPECT_EQ(press->ToolFrame(1)->Field("LastN")->GetValue(), 4);
    // Four strokes from 0 give back shrinks 2, 3, 2 and 3, whose average of 2.5 is what OK takes.
    for (double back : {2, 3, 2, 3}) {
        press->SetBefore(0);
        press->RecordStroke(true, 1, 1440, back);
    }
    press->SetFrontCorrectionState(0);
    TScopedPrompts prompts;
    prompts->Answer(mrCancel);
    // Cancel must leave the field at 3; OK then writes 2.5 into the field, the settings and the
    // tool frame, and asks for a front correction.
    EXPECT_FALSE(press->CorrectByRealLength(2));
    EXPECT_EQ(press->Param("ParamBShrink")->GetValue(), 3);
    prompts->Answer(mrOk);
    EXPECT_TRUE(press->CorrectByRealLength(2));
    EXPECT_EQ(press->Param("ParamBShrink")->GetValue(), 2.5);
    EXPECT_EQ(press->Param("ParamFShrink")->GetValue(), 11);
    EXPECT_EQ(Stored("ParamBShrink").toDouble(), 2.5);
    EXPECT_EQ(press->ToolFrame(1)->Field("LastBShrink")->GetValue(), 2.5);
    EXPECT_EQ(press->FrontCorrectionState(), 4);
    // The last sheet's marks and length, on the button.
    prompts->Answer(mrOk);
    // The button shows the mark texts one per line, then the length with two decimals.
    qobject_cast<TControl *>(FindComponent(press, QStringLiteral("ButtonLastSheet")))->Click();
    EXPECT_EQ(prompts->Asked().last().text, QStringLiteral("P 1\nP 1\nLen: 1440.00"));
    EXPECT_EQ(prompts->Unexpected(), 0);
}

TEST_F(PressWindow, DrawingShowsTheImpossibleBandOnlyWhenThereIsOne)
{
    TPress *press = Make();
    ASSERT_NE(press, nullptr);
    TControl *band = press->DrawingPart("SheetErr");
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->Visible());
    // At 0.4 pixel per mm, 250 mm is 100 pixels.
    EXPECT_EQ(band->Width(), 100); // 350 - (400 - 300) = 250 mm at 0.4
    TControl *p1 = press->DrawingPart("SimuPress");
    // The press picture is centred 30 pixels (the origin) plus 350 × 0.4 = 140 pixels from the
    // left.
    EXPECT_EQ(p1->Left() + p1->Width() / 2, 30 + 140); // "Cutter-Press" 350 at 0.4
    // With LastMax 650 no length is impossible, so the band hides.
    press->Param("ParamLastMax")->SetValue(650);
    EXPECT_FALSE(band->Visible());
    // A press in front of the cutter moves the picture's origin so that it stays in sight.
    press->Param("ParamCutPress")->SetValue(-100);
    // With the press 100 mm before the cutter, the origin moves to 30 + 40 and the press's centre
    // comes out at 30, still inside the picture.
    EXPECT_EQ(p1->Left() + p1->Width() / 2, 30); // origin 30 + 40, the press 40 in front of it
    EXPECT_GE(p1->Left(), 0);
}

// The window as it looks, for a look by eye (written when ILVO_PRESS_PNG names a folder).
TEST_F(PressWindow, RendersEveryPage)
{
    TPress *press = Make();
    ASSERT_NE(press, nullptr);
    TFakeLine line;
    press->SetLine(&line);
    line.marks = 1;
    press->SetBefore(100);
    press->RecordStroke(true, 1, 1420, 103.5);
    press->Box("CheckBoxCutWhenPress")->SetChecked(true);
    const QString folder = qEnvironmentVariable("ILVO_PRESS_PNG");
    auto *pages = qobject_cast<TPageControl *>(FindComponent(press, QStringLiteral("PageControl1")));
    ASSERT_NE(pages, nullptr);
    // The window is shown before grab so each page draws; images are saved only when
    // ILVO_PRESS_PNG is set.
    press->Show();
    for (int i = 0; i < pages->PageCount(); ++i) {
        pages->SetActivePageIndex(i);
        const QImage image = press->grab().toImage();
        EXPECT_FALSE(image.isNull());
        if (!folder.isEmpty())
            image.save(QDir(folder).filePath(QStringLiteral("press%1.png").arg(i)));
    }
    // Two tools, the second a tile and its back shrink behind the first.
    press->Param("ParamNrPress")->SetValue(2);
    press->Param("ParamCutPress")->SetValue(1100);
    pages->SetActivePageIndex(0);
    const QImage two = press->grab().toImage();
    EXPECT_FALSE(two.isNull());
    if (!folder.isEmpty())
        two.save(QDir(folder).filePath(QStringLiteral("press-two-tools.png")));
    // The window is closed before the line is detached, as in the history test.
    press->Close();
    press->SetLine(nullptr);
}

} // namespace
