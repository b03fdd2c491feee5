// The positioning window: its parameters, a thread run against the plant model reporting to a
// caller window with the answers' numbers and parameters, cancel and stop, the timer
// controller of simulated drives on the simulator's chain, and a test run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <thread>
#include <set>

#include "io/counters.h"
#include "io/encoder.h"
#include "io/inverter.h"
#include "io/iodriver.h"
#include "io/simio.h"
#include "io/logfile.h"
#include "settings/checkboxini.h"
#include "toolkit/component.h"
#include "toolkit/label.h"
#include "params/param.h"
#include "positioning/parkplant.h"
#include "positioning/parkyas.h"
#include "drives/yasparams.h"
#include "machine/ohjaus.h"
#include "settings/inireadorder.h"
#include "shell/windowregistry.h"
#include "shell/application.h"
#include "sim/simmotors.h"
#include "simulator/fsimu.h"
#include "toolkit/messages.h"
#include "toolkit/prompt.h"
#include "source/programsandbox.h"
#include "support/eventually.h"

namespace {

// A caller window that records what it is sent.
class TCaller : public TForm
{
public:
    TCaller()
    {
        for (int msg : {Msg::PosDone, 2000, Msg::PosNoMoveOrWrongDir, Msg::PosTooFarBack})
            OnMessage(msg, [this](TMessage &m) { got.push_back(m); });
    }
    std::vector<TMessage> got;
    bool Has(int msg) const
    {
        return std::any_of(got.begin(), got.end(), [msg](const TMessage &m) { return m.msg == msg; });
    }
};

class ParkYas : public ProgramSandbox
{
protected:
    void SetUp() override
    {
        ProgramSandbox::SetUp();
        UseSimulatedMachine();
    }
    TScopedPrompts prompts_; // the error log's notices and the keypad are answered here
};

} // namespace

TEST_F(ParkYas, HasEveryParameterWithItsDefault)
{
    TParkYas w;
    struct TCase { const char *name; double value; };
    for (const TCase c : {TCase{"ParamStopTime", 0.05}, TCase{"ParamAdv", 0}, TCase{"qParamM", 10}, TCase{"ParamToleP", 2},
                          TCase{"ParamMaxAdv", 150}, TCase{"ParamCommDt", 0.035}, TCase{"ParamVCond2", 2},
                          TCase{"Param1stExtradt", 0}, TCase{"ParamEncoderNr", 1}}) {
        ASSERT_NE(w.Param(QLatin1String(c.name)), nullptr) << c.name;
        EXPECT_DOUBLE_EQ(w.P(c.name), c.value) << c.name;
    }
    EXPECT_EQ(w.Param(QStringLiteral("ParamDtNoMove"))->Caption(), QStringLiteral("No move time"));
    EXPECT_NE(w.Param(QStringLiteral("CounterNrPark")), nullptr);
    EXPECT_TRUE(QDir(QStringLiteral("speed")).exists());
    EXPECT_EQ(ChannelBinding(8), 3);
    EXPECT_EQ(w.StatusText(), QStringLiteral("Waiting command"));
}

TEST_F(ParkYas, ThreadRunAnswersTheCallerWithItsNumbers)
{
    struct TCase { const char *what; double goal; double gain; int answer; qintptr w; int result; };
    const TCase cases[] = {
        {"stops", 1500, 1, 0, 0, 1},
        {"no move", 1500, 0, Msg::PosNoMoveOrWrongDir, 1, 0},
        {"wrong direction", 1500, -1, Msg::PosNoMoveOrWrongDir, 2, 0},
        {"too far back", -100, 1, Msg::PosTooFarBack, 0, 0},
    };
    for (const TCase &c : cases) {
        TParkPlant::TConfig cfg;
        cfg.encoderGain = c.gain;
        TParkPlant plant(cfg);
        TParkYas w;
        TCaller caller;
        w.SetParkIo(&plant, &plant, &plant);
        w.SetP("qParamM", 30);
        w.SetCaller(caller.Handle(), 2000);
        w.SetGoal(c.goal);
        ASSERT_TRUE(w.Start()) << c.what;
        EXPECT_FALSE(w.Start()) << c.what; // one run at a time
        EXPECT_EQ(w.P("ParamRunning"), 1);
        ASSERT_TRUE(Eventually([&] { return caller.Has(2000); })) << c.what;
        EXPECT_FALSE(w.Running());
        EXPECT_EQ(w.P("ParamRunning"), 0);
        const TMessage &done = caller.got.back();
        EXPECT_EQ(done.msg, 2000);
        EXPECT_EQ(done.wParam, c.result) << c.what;
        if (c.answer) {
            ASSERT_EQ(caller.got.size(), 2u) << c.what;
            EXPECT_EQ(caller.got[0].msg, c.answer) << c.what;
            EXPECT_EQ(caller.got[0].wParam, c.w) << c.what;
            if (c.answer == Msg::PosTooFarBack) {
                EXPECT_EQ(caller.got[0].lParam, w.Handle());
            }
        } else {
            EXPECT_NEAR(plant.Position(), c.goal, 2);
            EXPECT_GT(w.P("CounterNLoop"), 0);
        }
        EXPECT_EQ(plant.SetPoint(), 0) << c.what;
    }
}

TEST_F(ParkYas, CompletionByEventAloneIsEnoughAndCancelReportsNothing)
{
    TParkPlant plant({});
    TParkYas w;
    w.SetParkIo(&plant, &plant, &plant);
    w.SetP("qParamM", 30);
    EXPECT_FALSE(w.Start()); // neither an event nor a window
    std::vector<int> results;
    w.SetOnDone([&](int r) { results.push_back(r); });
    w.SetGoal(800);
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(Eventually([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<int>{1});

    TParkPlant::TConfig stuck;
    stuck.encoderGain = 0;
    TParkPlant stuckPlant(stuck);
    w.SetParkIo(&stuckPlant, &stuckPlant, &stuckPlant);
    ASSERT_TRUE(w.Start());
    w.Cancel();
    ASSERT_TRUE(Eventually([&] { return !w.ThreadRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(stuckPlant.SetPoint(), 0);
}

TEST_F(ParkYas, TimerControllerOnTheSimulatorHonoursCancelAndStops)
{
    // The simulator's chain: inverter field -> simulated inverter -> roll line -> strip -> encoder.
    SetChannelPosition(kMainChannel, 0);
    TsLine line;
    line.SetRpm(2000);
    line.SetRatio(-0.0003);
    struct TSheet : TaSimuObject
    {
        TsEncoder enc;
        bool Move(double dx) override { enc.Count(dx); return true; }
    } sheet;
    sheet.enc.SetSimulationOn(true);
    line.SetSheet(&sheet);
    TsInverter sim;
    sim.SetMotor(&line);

    TParkYas w;
    w.Inverter()->SetSimInverter(&sim);
    double now = 0;
    w.SetClock([&] { return now; });
    std::vector<int> results;
    w.SetOnDone([&](int r) { results.push_back(r); });
    w.SetGoal(500);
    w.SetP("ParamSlowingDistance", 100);
    w.SetP("ParamStopTime", 0.2);
    ASSERT_TRUE(w.Start());
    int ticks = 0;
    while (w.Running() && ticks < 2000) {
        w.Tick();
        line.Step(); // the motor's 20 ms, twice per 50 ms tick is near enough
        line.Step();
        now += 0.05;
        ++ticks;
    }
    ASSERT_EQ(results, std::vector<int>{1});
    EXPECT_NEAR(ChannelPosition(kMainChannel), 500, 2);
    EXPECT_EQ(sim.Freq(), 0);

    // Cancel: no report at all (it used to report 0).
    w.SetGoal(2000);
    ASSERT_TRUE(w.Start());
    w.Tick();
    w.Cancel();
    EXPECT_FALSE(w.Running());
    EXPECT_EQ(sim.Freq(), 0);
    EXPECT_EQ(results.size(), 1u);
    // Stop: reported as 0.
    ASSERT_TRUE(w.Start());
    w.Tick();
    w.Stop();
    EXPECT_EQ(results, (std::vector<int>{1, 0}));
}

TEST_F(ParkYas, TestRunDrivesTheSimulatedLineAndLearns)
{
    TParkPlant plant({});
    TParkYas w;
    w.SetParkIo(&plant, &plant, &plant);
    w.SetP("qParamM", 30);
    std::vector<double> errors;
    for (int i = 0; i < 3; ++i) {
        const double start = plant.Position();
        if (i == 0) {
            // The operator gives the length on the keypad.
            prompts_->Answer(mrOk, 1500.0);
            w.ButtonTestRunClick(nullptr);
            ASSERT_TRUE(w.ThreadRunning());
        } else {
            ASSERT_TRUE(w.TestRun(1500));
        }
        ASSERT_TRUE(Eventually([&] { return !w.ThreadRunning(); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.StatusText().contains(QLatin1String("stopped"))) << w.StatusText().toStdString();
        errors.push_back(std::fabs(plant.Position() - start - 1500));
        EXPECT_LE(errors.back(), 2);
    }
    EXPECT_LT(errors[2], errors[0]);
    EXPECT_EQ(w.Caller(), 0); // the caller is back
}

TEST_F(ParkYas, TestRunsOnTheSimulatorPictureStopAndLearn)
{
    // Real time, the simulator's own chain: the inverter field drives the picture's line
    // inverter, its roll line moves the strip, the strip's encoder counts into channel 1.
    TFSimu simu;
    TParkYas w;
    w.SetP("qParamM", 30); // the picture's roll line: 2000 rpm × 0.0003 per 20 ms = 30 mm/s per Hz
    w.Inverter()->SetSimInverter(simu.InverterLine());
    SetChannelPosition(kMainChannel, 0);
    std::vector<double> errors;
    for (int i = 0; i < 3; ++i) {
        const double start = ChannelPosition(kMainChannel);
        ASSERT_TRUE(w.TestRun(1500));
        ASSERT_TRUE(Eventually([&] { return !w.ThreadRunning(); }, 30000));
        QCoreApplication::processEvents();
        const double err = ChannelPosition(kMainChannel) - start - 1500;
        EXPECT_LE(std::fabs(err), 2) << "run " << i << ": " << w.StatusText().toStdString();
        errors.push_back(std::fabs(err));
        EXPECT_EQ(simu.InverterLine()->Freq(), 0);
        EXPECT_EQ(simu.InverterLine()->Output(), 0);
        EXPECT_FALSE(simu.LineLower()->Running());
    }
    EXPECT_NE(simu.Strip()->Travel(), 0);
    std::printf("simulator test runs to 1500: |error| %.2f %.2f %.2f\n", errors[0], errors[1], errors[2]);
    if (const QByteArray shots = qgetenv("ILVO_SHOTS"); !shots.isEmpty()) {
        w.Show();
        simu.Show();
        w.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/parkyas.png"));
        simu.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/fsimu.png"));
    }
}

TEST_F(ParkYas, LogFileGetsOneLineWithTheColumnsPerRun)
{
    OpenProgramLog(dir_.filePath(QStringLiteral("log.txt")));
    TParkPlant plant({});
    TParkYas w;
    w.SetParkIo(&plant, &plant, &plant);
    w.SetP("qParamM", 30);
    auto *box = qobject_cast<TCheckBoxIni *>(FindComponent(&w, QStringLiteral("CheckBoxLogFile")));
    ASSERT_NE(box, nullptr);
    box->SetChecked(true);
    ASSERT_TRUE(w.TestRun(1000));
    ASSERT_TRUE(Eventually([&] { return !w.ThreadRunning(); }));
    QFile f(dir_.filePath(QStringLiteral("log.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    // The line ends with the run's columns (the log puts its own header in front).
    EXPECT_TRUE(lines[0].endsWith(ParkLogLine(w.LastDiagnostics()))) << lines[0].toStdString();
}

TEST_F(ParkYas, TestRunInTheProgramGoesThroughTheMachineControlWindow)
{
    // The program's own windows: the machine control window's line inverter drives the
    // simulator picture's line; positioning reaches it through the machine control's gate.
    RegisterProgramClasses();
    TApplicationObject app;
    for (const TWindowStep &step : WindowSteps())
        if (QByteArray(step.name) == "Ohjaus" || QByteArray(step.name) == "FSimu" || QByteArray(step.name) == "ParkYas") {
            ASSERT_NE(CreateRegistryWindow(step), nullptr) << step.name;
        }
    auto *park = FindWindowAs<TParkYas>(QStringLiteral("ParkYas"));
    auto *ohjaus = FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus"));
    ASSERT_TRUE(park && ohjaus);
    SetChannelPosition(kMainChannel, 0);
    ASSERT_TRUE(park->TestRun(600));
    EXPECT_EQ(park->Inverter(), ohjaus->Inverter(0));
    ASSERT_TRUE(Eventually([&] { return !park->ThreadRunning(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_NEAR(ChannelPosition(kMainChannel), 600, 2) << park->StatusText().toStdString();
    EXPECT_EQ(ohjaus->Inverter(0)->GetValue(), 0);
}

namespace {

// The program's machine control, simulator and positioning windows on the simulated machine,
// positioning with the simulator line's speed ratio (as the demo site sets it).
struct TProgramLine
{
    TProgramLine()
    {
        RegisterProgramClasses();
        for (const TWindowStep &step : WindowSteps())
            if (QByteArray(step.name) == "Ohjaus" || QByteArray(step.name) == "FSimu" || QByteArray(step.name) == "ParkYas")
                CreateRegistryWindow(step);
        park = FindWindowAs<TParkYas>(QStringLiteral("ParkYas"));
        ohjaus = FindWindowAs<TOhjaus>(QStringLiteral("Ohjaus"));
        simu = FindWindowAs<TFSimu>(QStringLiteral("FSimu"));
        if (park)
            park->SetP("qParamM", 30);
        SetChannelPosition(kMainChannel, 0);
    }
    bool Ok() const { return park && ohjaus && simu; }
    // One test run of `length`; the error of where the strip stopped.
    double Run(double length, const std::function<void()> &whileRunning = {})
    {
        const double start = ChannelPosition(kMainChannel);
        if (!park->TestRun(length))
            return 1e9;
        Eventually([&] {
            if (whileRunning)
                whileRunning();
            return !park->ThreadRunning();
        }, 60000);
        QCoreApplication::processEvents();
        return ChannelPosition(kMainChannel) - start - length;
    }

    TApplicationObject app;
    TParkYas *park = nullptr;
    TOhjaus *ohjaus = nullptr;
    TFSimu *simu = nullptr;
};

} // namespace

// "Simu" ticked on the line inverter's window: the set takes the commands without a device and
// the simulator's line still moves the strip; the run ends in tolerance.
TEST_F(ParkYas, TestRunWithTheLineInverterMarkedSimulatedEndsInTolerance)
{
    TProgramLine line;
    ASSERT_TRUE(line.Ok());
    line.ohjaus->StartInverters(); // the shell's call once the windows exist
    line.ohjaus->InverterParams(0)->SetSimulated(true);
    const double err = line.Run(1500);
    EXPECT_LE(std::fabs(err), 2) << line.park->StatusText().toStdString();
    EXPECT_TRUE(line.park->StatusText().contains(QLatin1String("stopped"))) << line.park->StatusText().toStdString();
    EXPECT_TRUE(line.ohjaus->InverterParams(0)->LastCommandOk());
    EXPECT_EQ(line.simu->InverterLine()->Freq(), 0);
}

// During a run the window's "Length" and "Hz" follow the strip; afterwards they show where it
// stopped and 0 Hz.
TEST_F(ParkYas, LengthAndHzFollowTheStripDuringARun)
{
    TProgramLine line;
    ASSERT_TRUE(line.Ok());
    auto *length = qobject_cast<TCounter *>(FindComponent(line.park, QStringLiteral("EncoderLength")));
    auto *hz = qobject_cast<TCounter *>(FindComponent(line.park, QStringLiteral("InverterLine")));
    ASSERT_TRUE(length && hz);
    std::set<double> lengths;
    double maxHz = 0;
    const QString shots = qEnvironmentVariable("ILVO_SHOTS");
    if (!shots.isEmpty()) {
        line.park->Show();
        line.simu->Show();
    }
    bool shot = false;
    line.Run(1500, [&] {
        // What the fields show (their stored value), not what the channel reads.
        lengths.insert(length->TCounter::GetValue());
        maxHz = std::max(maxHz, hz->TCounter::GetValue());
        if (!shots.isEmpty() && !shot && ChannelPosition(kMainChannel) > 700) {
            shot = true;
            line.park->grab().save(shots + QStringLiteral("/parkyas-running.png"));
            line.simu->grab().save(shots + QStringLiteral("/fsimu-running.png"));
        }
    });
    EXPECT_GE(lengths.size(), 5u) << "the length field did not follow the strip";
    EXPECT_GT(maxHz, 0);
    EXPECT_NEAR(length->TCounter::GetValue(), ChannelPosition(kMainChannel), 0.1);
    EXPECT_EQ(hz->TCounter::GetValue(), 0);
}

// Four runs in a row to the same length stay inside the tolerance; after each run the advance
// table holds at the run's stop speed what the strip ran after the stop command (the learned
// average takes it only below "Const.adv"), and the window shows what was learned.
TEST_F(ParkYas, FourRunsInARowLearnAndStayInTolerance)
{
    TProgramLine line;
    ASSERT_TRUE(line.Ok());
    TParkYas &w = *line.park;
    auto *label = qobject_cast<TLabel *>(FindComponent(&w, QStringLiteral("LabelLearned")));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->Caption().contains(w.tr("nothing yet"))) << label->Caption().toStdString();
    std::vector<double> errors;
    for (int i = 0; i < 4; ++i) {
        const int before = w.Learning().learned.Count();
        const double err = line.Run(1500);
        errors.push_back(err);
        EXPECT_LE(std::fabs(err), 2) << "run " << i << ": " << w.StatusText().toStdString();
        const TParkDiagnostics &d = w.LastDiagnostics();
        const long speed = std::lround(d.vStop);
        // (Correction moves after the first stop learn too, at their own stops.)
        if (d.nrPark == 0 && speed >= 0 && speed <= long(w.P("ParamMaxAdv"))) {
            EXPECT_DOUBLE_EQ(w.Learning().table.At(int(speed)), std::max(d.adv, 0.001)) << "run " << i;
        }
        if (d.nrPark == 0) {
            EXPECT_EQ(w.Learning().learned.Count(),
                      d.vStop < w.P("ParamConstAdv") ? std::min(before + 1, int(w.P("ParamConstAdvN"))) : before)
                << "run " << i;
        }
        EXPECT_EQ(label->Caption(), w.LearnedText());
        EXPECT_TRUE(label->Caption().contains(QStringLiteral("%1: ").arg(speed))) << label->Caption().toStdString();
    }
    std::printf("four simulator test runs to 1500: errors %.2f %.2f %.2f %.2f\n", errors[0], errors[1], errors[2], errors[3]);
}

// STOP during a run: the strip stops and the result says STOP.
TEST_F(ParkYas, RunEndedByStopSaysSo)
{
    TProgramLine line;
    ASSERT_TRUE(line.Ok());
    bool pressed = false;
    line.Run(5000, [&] {
        if (!pressed && ChannelPosition(kMainChannel) > 300) {
            pressed = true;
            line.park->Stop();
        }
    });
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(line.park->StatusText().contains(QLatin1String("STOP"))) << line.park->StatusText().toStdString();
    EXPECT_LT(ChannelPosition(kMainChannel), 4000);
}
