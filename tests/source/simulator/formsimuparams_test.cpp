// The line parameters window acting on the line model: geometry and options applied at once,
// the wheel in use with its channel bindings, the second wheel's calibration, the cut-punch
// corrections and the punch tolerances.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "source/programsandbox.h"
#include "io/counters.h"
#include "io/inverter.h"
#include "io/iodriver.h"
#include "io/simio.h"
#include "params/param.h"
#include "settings/checkboxini.h"
#include "settings/inireadorder.h"
#include "simulator/formsimuparams.h"
#include "simulator/linemodel.h"
#include "toolkit/prompt.h"

namespace {

// Each test gets a sandboxed program on the simulated machine, a line model built on a TNonVisual
// holder, and the parameters window bound to that model.
class SimuParams : public ProgramSandbox
{
protected:
    void SetUp() override
    {
        ProgramSandbox::SetUp();
        UseSimulatedMachine();
        holder_ = std::make_unique<TNonVisual>();
        model_ = std::make_unique<TLineModel>(holder_.get());
        form_ = std::make_unique<TFormSimuParams>();
        form_->SetModel(model_.get());
        // Applying once after SetModel gives the model the window's current values before any test
        // reads it, such as the rear cutter at 8400 that the first test checks.
        form_->Apply();
    }
    void TearDown() override
    {
        // The parts are released in reverse order of creation: the form was given the model, and
        // the model was built on the holder.
        form_.reset();
        model_.reset();
        holder_.reset();
        ProgramSandbox::TearDown();
    }
    // Looks a parameter up by its name, sets it and applies the window, so the model shows the new
    // value as soon as Set returns; a name the form does not know fails the test inside Set.
    void Set(const char *name, double v)
    {
        TqParam *p = form_->Param(QString::fromLatin1(name));
        ASSERT_TRUE(p) << name;
        p->SetValue(v);
        form_->Apply();
    }

    // Catches the window's prompts so a test can read what was asked and choose the answer
    // beforehand.
    TScopedPrompts prompts_;
    std::unique_ptr<TNonVisual> holder_;
    std::unique_ptr<TLineModel> model_;
    std::unique_ptr<TFormSimuParams> form_;
};

} // namespace

TEST_F(SimuParams, FieldsReachTheModel)
{
    TLineModel &m = *model_;
    EXPECT_DOUBLE_EQ(m.Params.WasteInCut, 100);
    EXPECT_DOUBLE_EQ(m.CutterRear->GetX(), 8400);
    EXPECT_DOUBLE_EQ(m.SheetRoll->FromRoll(), 8400 + 1500);
    Set("ParamLineLength", 9000);
    Set("ParamRearHaspel", 2000);
    EXPECT_DOUBLE_EQ(m.CutterRear->GetX(), 9000);
    EXPECT_DOUBLE_EQ(m.BodyLine->GetLen(), 9000);
    // Haspel position traced: line length 9000 plus rear haspel 2000 gives 11000.
    EXPECT_DOUBLE_EQ(m.Haspel->GetX(), 11000);
    Set("ParamPunchDistance", 7000);
    Set("ParamCutPunchDiff", 12);
    form_->Box(QStringLiteral("CBUsePunch"))->SetChecked(true);
    form_->Apply();
    EXPECT_TRUE(m.Params.UsePunch);
    // Punch distance 7000 plus cut-punch difference 12 gives 7012.
    EXPECT_DOUBLE_EQ(m.CtPunch->GetX(), 7012);
    Set("ParamSheetThickness", 12);
    EXPECT_DOUBLE_EQ(m.SheetStackTP->SheetHeight(), 12);
    Set("ParamEncoder2Pos", 3000);
    EXPECT_DOUBLE_EQ(m.SheetEncoder2->GetX(), 3000);

    // The dimension of the page shown: "Line" from 0 to the rear cutter.
    form_->ShowPage(QStringLiteral("Line"));
    // Showing the "Line" page measures from 0 to the rear cutter, which ParamLineLength moved to
    // 9000.
    EXPECT_DOUBLE_EQ(m.HairMeasure->GetLen(), 9000);
    EXPECT_DOUBLE_EQ(m.HairRight->GetX(), 9000);
    // A picture of the "Punch" page is saved only when ILVO_SHOTS names a folder.
    if (const QByteArray shots = qgetenv("ILVO_SHOTS"); !shots.isEmpty()) {
        form_->ShowPage(QStringLiteral("Punch"));
        form_->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/formsimuparams.png"));
    }
    form_->Hide();
}

TEST_F(SimuParams, WheelInUseRebindsTheChannelsAndKeepsTheirPositions)
{
    // Channel 1 gets a known position, so the test can show that it survives the rebinding.
    SetChannelPosition(1, 1234);
    EXPECT_EQ(form_->WheelInUse(), 1);
    form_->SetWheel2InUse(true); // no second wheel on the line yet
    EXPECT_EQ(form_->WheelInUse(), 1);
    Set("ParamEncoder2Pos", 2500);
    form_->UseWheel(2, false); // not automatic: stays
    EXPECT_EQ(form_->WheelInUse(), 1);
    // After the automatic switch, the wheel distance is the encoder 2 position set just before
    // (2500).
    form_->UseWheel(2, true);
    EXPECT_EQ(form_->WheelInUse(), 2);
    EXPECT_DOUBLE_EQ(form_->WheelDistance(), 2500);
    EXPECT_EQ(ChannelBinding(1), 3);
    EXPECT_EQ(ChannelBinding(5), 1);
    EXPECT_EQ(ChannelBinding(6), 3);
    EXPECT_DOUBLE_EQ(ChannelPosition(1), 1234);
    // Switching back to wheel 1 restores channel 1's binding, and its position is still 1234.
    form_->UseWheel(1, true);
    EXPECT_EQ(ChannelBinding(1), 1);
    EXPECT_DOUBLE_EQ(ChannelPosition(1), 1234);
}

TEST_F(SimuParams, CalibrationAndCutPunchCorrections)
{
    // Equal readings on channels 5 and 6 give too short a stretch, so the calibration only prompts
    // and changes nothing.
    SetChannelPosition(5, 400);
    SetChannelPosition(6, 400);
    form_->Calibrate2ndEncoder();
    ASSERT_EQ(prompts_->Asked().size(), 1);
    EXPECT_EQ(prompts_->Asked().back().text, QStringLiteral("Too short meeasure to calibrate"));

    SetChannelPosition(5, 1000);
    SetChannelPosition(6, 800);
    prompts_->Answer(mrOk);
    form_->Calibrate2ndEncoder();
    ASSERT_EQ(prompts_->Asked().size(), 2);
    EXPECT_TRUE(prompts_->Asked().back().text.startsWith(QStringLiteral("New encoder 2 factor?")));
    // Factor traced: 1000 on channel 5 over 800 on channel 6 gives 1.25. After OK it is stored,
    // and channel 6 is set level with channel 5.
    EXPECT_TRUE(prompts_->Asked().back().text.contains(QStringLiteral("Old: \t1.00000000\nNew: \t1.25000000")));
    EXPECT_DOUBLE_EQ(form_->Value(QStringLiteral("ParamEncoder2Factor")), 1.25);
    EXPECT_DOUBLE_EQ(ChannelPosition(6), ChannelPosition(5));

    // Cut-punch: tiny corrections ignored, too large ones refused, the rest taken.
    Set("ParamCutPunchDMax", 50);
    // With DMax 50, 0.05 is too small to take and 60 is over the limit. Neither call changes the
    // difference, which stays 0.
    EXPECT_FALSE(form_->CorrectCutPunch(0.05));
    EXPECT_FALSE(form_->CorrectCutPunch(60));
    EXPECT_DOUBLE_EQ(form_->Value(QStringLiteral("ParamCutPunchDiff")), 0);
    const double ch5 = ChannelPosition(5);
    EXPECT_TRUE(form_->CorrectCutPunch(10));
    EXPECT_DOUBLE_EQ(form_->Value(QStringLiteral("ParamCutPunchDiff")), 10);
    // The correction of 10 is taken into the difference, and channel 5 moves back by the same 10.
    EXPECT_DOUBLE_EQ(ChannelPosition(5), ch5 - 10);
    // With the difference now 10 and DMax 50, a correction of 41 is refused but one of -60 is
    // accepted. The check is therefore not a plain bound on the size of the correction asked for.
    EXPECT_FALSE(form_->CutPunchAccepts(41));
    EXPECT_TRUE(form_->CutPunchAccepts(-60));

    EXPECT_DOUBLE_EQ(form_->PunchTolerancePlus(1, 3), 3); // -1: the caller's default
    Set("ParamPunch2TolM", 0);
    // An explicit 0 is returned as 0, not replaced by the caller's default 3.
    EXPECT_DOUBLE_EQ(form_->PunchToleranceMinus(2, 3), 0);
}
