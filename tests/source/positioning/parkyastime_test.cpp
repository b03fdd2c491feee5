// The conveyor positioning window: its fields and defaults through the settings, the machine
// control window's conveyor estimate following the commanded frequencies, and a run of the
// window on the program's machine control window answering its caller.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>

#include "fields/counter.h"
#include "io/encoder.h"
#include "io/inverter.h"
#include "machine/ohjaus.h"
#include "positioning/convestimate.h"
#include "positioning/parkyastime.h"
#include "settings/checkboxini.h"
#include "shell/application.h"
#include "shell/windowregistry.h"
#include "toolkit/button.h"
#include "toolkit/classregistry.h"
#include "toolkit/component.h"
#include "toolkit/messages.h"
#include "toolkit/prompt.h"
#include "source/programsandbox.h"
#include "support/eventually.h"

namespace {

// Plays the caller of the positioning window: it records every message numbered 1036 or 1039 and
// every Msg::PosTooFarBack, so a test can read what the window sent back and with which wParam.
class TCaller : public TForm
{
public:
    TCaller()
    {
        for (int msg : {1036, 1039, Msg::PosTooFarBack})
            OnMessage(msg, [this](TMessage &m) { got.push_back(m); });
    }
    // Messages in arrival order; tests read back() for the latest answer and clear the vector
    // between runs.
    std::vector<TMessage> got;
};

// Fixture for the positioning window; tests that need the machine control window call
// CreateProgramWindows themselves, while the others build TParkYasTime on its own.
class ParkYasTime : public ProgramSandbox
{
protected:
    void SetUp() override
    {
        ProgramSandbox::SetUp();
        UseSimulatedMachine();
    }
    // The program's machine control window and this window on it.
    void CreateProgramWindows()
    {
        // Conveyors 1 and 2 have inverters (slaves 2 and 3).
        Write(QStringLiteral("q7100.ini"), "[FormYasConveyer-Params]\nSlave=2\n[FormYasConveyer2-Params]\nSlave=3\n");
        // The ini is written and the read order reset before any window exists, so the windows
        // created below read the two conveyor slaves from it.
        ResetIniReadOrder();
        RegisterProgramClasses();
        app_ = std::make_unique<TApplicationObject>();
        // Only the registry steps for Ohjaus and ParkYasTime are built, and a failed creation
        // reports the registry's error text; the program's other windows stay uncreated.
        for (const TWindowStep &step : WindowSteps())
            if (QByteArray(step.name) == "Ohjaus" || QByteArray(step.name) == "ParkYasTime") {
                QString error;
                ASSERT_NE(CreateRegistryWindow(step, &error), nullptr) << error.toStdString();
            }
        // Both windows are looked up by name after creation; the fixture keeps plain pointers
        // only.
        ohjaus_ = FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus"));
        park_ = FindWindowAs<TParkYasTime>(QStringLiteral("ParkYasTime"));
        ASSERT_TRUE(ohjaus_ && park_);
    }
    TScopedPrompts prompts_;
    std::unique_ptr<TApplicationObject> app_;
    TOhjaus *ohjaus_ = nullptr;
    TParkYasTime *park_ = nullptr;
};

} // namespace

// A window built with no saved settings: each field listed has the given default, and
// ParamFollowAfter is the only negative one.
TEST_F(ParkYasTime, OwnDefaultsEveryFieldAndTheGroups)
{
    TParkYasTime w;
    EXPECT_EQ(w.Caption(), QStringLiteral("ParkTime"));
    struct TCase { const char *name; double value; };
    for (const TCase c : {TCase{"ParamToleP", 20}, TCase{"ParamToleM", 20}, TCase{"ParamMaxBack", 2000},
                          TCase{"ParamSlowSpeed", 2}, TCase{"ParamTopSpeed", 20}, TCase{"ParamBackSpeed", 20},
                          TCase{"qParamSlowRun", 5}, TCase{"qParamM", 2}, TCase{"ParamTestTime", 10},
                          TCase{"ParamTestDistance", 0}, TCase{"ParamMoveAfter1st", 0}, TCase{"ParamMoveAfterNth", 0},
                          TCase{"ParamN", 0}, TCase{"ParamProsForw", 0}, TCase{"ParamProsBack", 0},
                          TCase{"ParamFollowAfter", -30}, TCase{"ParamConv1Pros", 100}, TCase{"ParamConv2Pros", 80},
                          TCase{"ParamConv3Pros", 80}, TCase{"ParamConv4Pros", 80}, TCase{"ParamUseConv", 1},
                          TCase{"CounterTotalTime", 0}}) {
        // ASSERT so that a missing field stops this case before P reads it.
        ASSERT_NE(w.Param(QLatin1String(c.name)), nullptr) << c.name;
        EXPECT_DOUBLE_EQ(w.P(c.name), c.value) << c.name;
    }
    // Conveyor 1's percentage field exists with default 100 but is hidden, while conveyor 2's
    // carries the caption %.
    EXPECT_FALSE(w.Param(QStringLiteral("ParamConv1Pros"))->Visible());
    EXPECT_EQ(w.Param(QStringLiteral("ParamConv2Pros"))->Caption(), QStringLiteral("%"));
    struct TGroupCase { const char *name; const char *caption; bool first; };
    for (const TGroupCase g : {TGroupCase{"FTest", "Test", true}, TGroupCase{"FMove", "Move", true},
                               TGroupCase{"FFollow", "Follow", false}, TGroupCase{"FCoG", "CoG", true}}) {
        TConvGroupBox *box = w.GroupBox(QLatin1String(g.name));
        ASSERT_NE(box, nullptr) << g.name;
        EXPECT_EQ(box->Caption(), QLatin1String(g.caption));
        // By default box 1 alone is checked in FTest, FMove and FCoG, and no box is checked in
        // FFollow.
        EXPECT_EQ(box->Group(), (TConvGroup{g.first, false, false, false})) << g.name;
        for (int n = 1; n <= 4; ++n) {
            EXPECT_EQ(box->Box(n)->Caption(), QString::number(n));
            EXPECT_GE(box->Box(n)->Height(), 40);
        }
    }
    auto *run = qobject_cast<TButton *>(FindComponent(&w, QStringLiteral("ButtonRunTest")));
    auto *cancel = qobject_cast<TButton *>(FindComponent(&w, QStringLiteral("ButtonCancelTest")));
    ASSERT_TRUE(run && cancel);
    EXPECT_EQ(run->Caption(), QStringLiteral("Run Test"));
    EXPECT_EQ(cancel->Caption(), QStringLiteral("Cancel Test"));
    EXPECT_TRUE(run->Visible());
    // Before any run only Run Test is shown; Cancel Test stays hidden.
    EXPECT_FALSE(cancel->Visible());
    EXPECT_GE(run->Height(), 40);
    EXPECT_EQ(w.StatusText(), QStringLiteral("Waiting command"));
}

// The first window sets fields and boxes in its own scope; the second, built after the first is
// gone, must read the same values back from the settings.
TEST_F(ParkYasTime, FieldsAndGroupsComeBackFromTheSettings)
{
    struct TCase { const char *name; double value; };
    const TCase cases[] = {{"ParamToleP", 7}, {"ParamMaxBack", 150}, {"qParamM", 3.25}, {"ParamMoveAfterNth", 120},
                           {"ParamN", 3}, {"ParamProsForw", 50}, {"ParamConv2Pros", 90}, {"ParamUseConv", 2}};
    {
        TParkYasTime w;
        for (const TCase &c : cases)
            w.SetP(c.name, c.value);
        w.GroupBox(QStringLiteral("FMove"))->Box(2)->SetChecked(true);
        w.GroupBox(QStringLiteral("FCoG"))->Box(1)->SetChecked(false);
        w.GroupBox(QStringLiteral("FFollow"))->Box(4)->SetChecked(true);
    }
    TParkYasTime w;
    for (const TCase &c : cases)
        EXPECT_DOUBLE_EQ(w.P(c.name), c.value) << c.name;
    // Box 2 added to FMove, box 1 of FCoG cleared and box 4 of FFollow checked all come back as
    // four-flag groups.
    EXPECT_EQ(w.GroupBox(QStringLiteral("FMove"))->Group(), (TConvGroup{true, true, false, false}));
    EXPECT_EQ(w.GroupBox(QStringLiteral("FCoG"))->Group(), (TConvGroup{false, false, false, false}));
    EXPECT_EQ(w.GroupBox(QStringLiteral("FFollow"))->Group(), (TConvGroup{false, false, false, true}));
    // The fields reach the core and the estimate.
    w.ApplySettings();
    EXPECT_DOUBLE_EQ(w.Core().Settings().toleP, 7);
    EXPECT_DOUBLE_EQ(w.Core().Settings().maxBack, 150);
    EXPECT_DOUBLE_EQ(w.Core().Settings().n, 3);
    EXPECT_DOUBLE_EQ(w.Estimate().M(), 3.25);
    EXPECT_DOUBLE_EQ(w.Estimate().Percent(2), 90);
    EXPECT_EQ(w.Estimate().Linked(), 2);
    // No group selected: no run.
    TCaller caller;
    w.SetCaller(caller.Handle(), TTimePark::kMsgCoG);
    EXPECT_FALSE(w.Start());
}

// Runs against the program's Ohjaus window: the positioning window drives conveyors through it,
// and the estimate's position is checked against which conveyor was commanded and how fast.
TEST_F(ParkYasTime, MachineControlEstimateFollowsTheCommandedFrequencies)
{
    CreateProgramWindows();
    park_->SetP("qParamM", 2);
    park_->ApplySettings();
    TConvEstimate &est = ohjaus_->ConvEstimate();
    // Both windows share one estimate object, so settings applied in the positioning window reach
    // Ohjaus.
    EXPECT_EQ(&park_->Estimate(), &est);
    TcInverter *conv1 = ohjaus_->ConveyorInverter(1);
    TcInverter *conv2 = ohjaus_->ConveyorInverter(2);
    const double start = est.Position();

    // Through the command thread and the gate: conveyor 2 gets its 80 %.
    park_->DriveGroup({true, true, false, false}, false, 20);
    ASSERT_TRUE(Eventually([&] { return conv1->GetValue() == 20 && conv2->GetValue() == 16; }));
    EXPECT_DOUBLE_EQ(est.Frequency(), 20);
    ASSERT_TRUE(Eventually([&] { return est.Position() > start + 1; }));
    // The 200 ms timer shows it in EncoderConv.
    ASSERT_TRUE(Eventually([&] {
        QCoreApplication::processEvents();
        return ohjaus_->ConveyorEncoder()->GetValue() > start + 1;
    }));

    // A stop: the estimate stands and EncoderConv shows where.
    park_->StopGroup({true, true, false, false});
    ASSERT_TRUE(Eventually([&] { return conv1->GetValue() == 0 && conv2->GetValue() == 0; }));
    EXPECT_EQ(est.Output(), 0);
    const double stood = est.Position();
    ohjaus_->UpdateConvEncoder();
    EXPECT_DOUBLE_EQ(ohjaus_->ConveyorEncoder()->GetValue(), stood);
    EXPECT_DOUBLE_EQ(est.Position(), stood);

    // Only the linked conveyor drives the estimate.
    park_->DriveGroup({false, true, false, false}, false, 20);
    ASSERT_TRUE(Eventually([&] { return conv2->GetValue() == 16; }));
    EXPECT_DOUBLE_EQ(est.Position(), stood);
    park_->StopGroup({false, true, false, false});
    ASSERT_TRUE(Eventually([&] { return conv2->GetValue() == 0; }));

    // A frequency commanded elsewhere through the gate counts as well.
    ASSERT_TRUE(ohjaus_->SetFrequency(conv1, -10));
    EXPECT_DOUBLE_EQ(est.Frequency(), -10);
    ASSERT_TRUE(Eventually([&] { return est.Position() < stood - 1; }));
    ASSERT_TRUE(ohjaus_->SetFrequency(conv1, 0));
}

// A full CoG run from position 0 to goal 300 on the machine control, then a cancelled run; in both
// cases the caller gets the CoG message.
TEST_F(ParkYasTime, CoGRunOnTheMachineControlAnswersTheCaller)
{
    CreateProgramWindows();
    TConvEstimate &est = ohjaus_->ConvEstimate();
    // A fast conveyor so that the run is short: 400 mm/s at the top speed of 20 Hz.
    park_->SetP("qParamM", 20);
    est.SetPosition(0);
    TCaller caller;
    park_->SetCaller(caller.Handle(), TTimePark::kMsgCoG);
    // Goal 300 from position 0, driven by FCoG's default group, which is conveyor 1 alone.
    park_->SetGoal(300);
    ASSERT_TRUE(park_->Start());
    EXPECT_FALSE(park_->Start()); // one run at a time
    ASSERT_TRUE(Eventually([&] {
        QCoreApplication::processEvents();
        return !caller.got.empty();
    }, 20000));
    EXPECT_EQ(caller.got.back().msg, TTimePark::kMsgCoG);
    // wParam 1 marks a run that reached its goal; the estimate ends within 20 of 300.
    EXPECT_EQ(caller.got.back().wParam, 1);
    EXPECT_NEAR(est.Position(), 300, 20);
    EXPECT_FALSE(park_->Running());
    EXPECT_EQ(park_->StatusText(), QStringLiteral("Waiting command"));
    // The run's time is added to CounterTotalTime, which starts at 0.
    EXPECT_GT(park_->P("CounterTotalTime"), 0);
    // The inverter is waited for rather than read at once, as it may reach 0 only after the answer
    // has arrived.
    ASSERT_TRUE(Eventually([&] { return ohjaus_->ConveyorInverter(1)->GetValue() == 0; }));

    // Cancelled during a run: the caller still hears, with result 0.
    caller.got.clear();
    // A goal of 10000 keeps the run going long enough for Cancel to land during it; the caller
    // then gets wParam 0, and conveyor 1 is stopped.
    park_->SetGoal(10000);
    ASSERT_TRUE(park_->Start());
    park_->Cancel();
    ASSERT_TRUE(Eventually([&] {
        QCoreApplication::processEvents();
        return !caller.got.empty();
    }, 20000));
    EXPECT_EQ(caller.got.back().wParam, 0);
    ASSERT_TRUE(Eventually([&] { return ohjaus_->ConveyorInverter(1)->GetValue() == 0; }));
}
