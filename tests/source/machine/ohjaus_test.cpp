#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <chrono>
#include <thread>

#include "drives/formcom485.h"
#include "drives/modbus.h"
#include "drives/watchdog.h"
#include "drives/yasparams.h"
#include "io/inverter.h"
#include "logic/availablesteps.h"
#include "logic/invertergate.h"
#include "logic/stepbasic.h"
#include "machine/ohjaus.h"
#include "qcomp/drives/slaveline.h"
#include "qcomp/drives/yasfixture.h"
#include "qcomp/settings/settingsfixture.h"
#include "toolkit/messages.h"
#include "toolkit/component.h"
#include "toolkit/label.h"

namespace {

// Takes the messages of one number posted to its handle.
class TInbox : public QObject, public TMessageTarget
{
public:
    explicit TInbox(int msg) : msg_(msg) { handle = AllocateHandle(this); }
    ~TInbox() override { ReleaseHandle(handle); }
    void WndProc(TMessage &m) override
    {
        if (m.msg == msg_)
            got.push_back({int(m.wParam), int(m.lParam)});
    }
    bool event(QEvent *e) override
    {
        if (e->type() == TMessageEvent::EventType()) {
            WndProc(static_cast<TMessageEvent *>(e)->message);
            return true;
        }
        return QObject::event(e);
    }
    THandle handle;
    std::vector<std::pair<int, int>> got;

private:
    int msg_;
};

bool PumpUntil(const std::function<bool()> &done, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class Ohjaus : public SettingsSandbox
{
protected:
    void SetUp() override
    {
        SettingsSandbox::SetUp();
        SetDriveCommSimulated(true);
        QDir(Cwd()).mkpath("comm");
        WriteFile(Cwd() + "/comm/YaskawaT.ini", InverterTypeFile());
    }
    void TearDown() override
    {
        ohjaus.reset();
        SetDriveCommSimulated(true);
        SettingsSandbox::TearDown();
    }
    // The machine control window on the settings given, the line inverter of model "T".
    void Create(const QByteArray &settings)
    {
        WriteFile(ProgIni(), "[FormYasLine-Params]\nModel=T\n[Ohjaus]\nParamWDTime=0.05\nParamNrOfResends=1\n" + settings);
        ResetIniReadOrder();
        ohjaus = std::make_unique<TOhjaus>();
        ohjaus->SetMainWindow(mainWindow.handle);
    }
    // A real line: the inverter peer on a pseudo-terminal that the site maps to port 3.
    void CreateOnLine(const QByteArray &more = QByteArray())
    {
        ASSERT_TRUE(slave.Start(1));
        Create("[ComPorts]\nCOM3=" + slave.MasterDevice().toUtf8() + "\n" + more);
        ohjaus->Line(0)->Com().SetSettings([&] {
            TCom485Settings s = ohjaus->Line(0)->Com().Settings();
            s.readTotalConstant = 100;
            return s;
        }());
        ohjaus->ApplyArguments({"3", "n"});
        ASSERT_TRUE(ohjaus->Line(0)->IsOpen());
        ASSERT_FALSE(DriveCommSimulated());
    }

    TInbox mainWindow{Msg::InverterError};
    TSlaveLine slave;
    std::unique_ptr<TOhjaus> ohjaus;
};

} // namespace

TEST_F(Ohjaus, LinesAndInvertersFromSettings)
{
    Create("[Modbus]\nCnt=5\nInv3=7\n[FormYasConveyer-Params]\nSlave=4\n");
    EXPECT_EQ(ohjaus->LineCount(), 2);
    EXPECT_EQ(ohjaus->LineOf(3), 1);
    EXPECT_EQ(ohjaus->LineOf(0), 0);
    EXPECT_EQ(ohjaus->InverterParams(3)->Modbus(), ohjaus->Line(1));
    EXPECT_EQ(ohjaus->InverterParams(0)->Slave(), 1);
    EXPECT_EQ(ohjaus->InverterParams(1)->Slave(), 4);
    EXPECT_EQ(ohjaus->InverterParams(2)->Slave(), -3);
    EXPECT_EQ(ohjaus->InverterParams(7)->Slave(), kNoInverterSlave);
    EXPECT_EQ(ohjaus->ConveyorParams(9), ohjaus->InverterParams(1));
    EXPECT_EQ(ohjaus->ConveyorParams(3), ohjaus->InverterParams(6));
    EXPECT_TRUE(ohjaus->InverterParams(0)->CommandParam("hz")); // the "T" type file is loaded
    EXPECT_EQ(ohjaus->Inverter(0)->objectName(), "MainInverter");
    // Without "n" nothing is opened and nothing is asked.
    ohjaus->ApplyArguments({});
    EXPECT_TRUE(DriveCommSimulated());
    ohjaus->CheckInverters();
    EXPECT_EQ(Prompts().Asked().size(), 0);
    // A click on a not-installed inverter does nothing.
    ohjaus->InverterFieldClick(7);
    EXPECT_EQ(ohjaus->InverterParams(7)->Slave(), kNoInverterSlave);
    EXPECT_TRUE(ohjaus->InverterParams(7)->Enabled());
}

// Started with port 3 and "n": the inverter is checked, the watchdog polls it, and a fault bit
// in its status shows the window and reaches the main window as 0x482.
TEST_F(Ohjaus, WatchdogForwardsAFault)
{
    CreateOnLine();
    ohjaus->CheckInverters();
    EXPECT_EQ(Prompts().Asked().size(), 0);
    TWatchDog *dog = ohjaus->WatchDog(0);
    ASSERT_TRUE(dog);
    ASSERT_TRUE(dog->WaitPolls(3, 3000));
    EXPECT_TRUE(mainWindow.got.empty());
    slave.Set(44, 0x4000);
    ASSERT_TRUE(PumpUntil([&] { return !mainWindow.got.empty(); }));
    EXPECT_EQ(mainWindow.got[0], std::make_pair(1, 1));
    EXPECT_TRUE(ohjaus->isVisible());
    EXPECT_TRUE(ohjaus->Inverter(0)->Failed());
}

// No answer: the question comes, OK asks again, Cancel takes the inverter out of use and
// stores the negative address.
TEST_F(Ohjaus, SilentInverterAskedThenTakenOutOfUse)
{
    CreateOnLine();
    slave.Mode("noanswer");
    Prompts().Answer(mrOk);
    Prompts().Answer(mrCancel);
    EXPECT_FALSE(ohjaus->CheckInverter(0, false));
    ASSERT_EQ(Prompts().Asked().size(), 2);
    EXPECT_TRUE(Prompts().Asked()[0].text.startsWith("Inverter 1 (Line) not responding!\nCheck Main power!"));
    EXPECT_EQ(ohjaus->InverterParams(0)->Slave(), -1);
    Store().Flush();
    EXPECT_EQ(IniValue(ProgIni(), "FormYasLine-Params", "Slave"), "-1");
    ASSERT_TRUE(PumpUntil([&] { return !mainWindow.got.empty(); }));
    EXPECT_EQ(mainWindow.got[0], std::make_pair(1, 1));
    // A click brings it back with its positive address, checked and saved.
    slave.Mode("normal");
    ohjaus->InverterFieldClick(0);
    EXPECT_EQ(ohjaus->InverterParams(0)->Slave(), 1);
    Store().Flush();
    EXPECT_EQ(IniValue(ProgIni(), "FormYasLine-Params", "Slave"), "1");
}

// SetFrequency is the gate: paused for good it drops commands but never a stop; a stop that
// was lost is sent again.
TEST_F(Ohjaus, FrequencyGate)
{
    CreateOnLine();
    TcInverter *line = ohjaus->Inverter(0);
    EXPECT_TRUE(ohjaus->SetFrequency(line, 25));
    EXPECT_EQ(slave.Get(2), 2500);
    EXPECT_EQ(slave.Get(1), 1);
    ohjaus->PauseWatchdogs(-2);
    EXPECT_TRUE(ohjaus->WatchdogsPaused());
    slave.TakeRequests();
    EXPECT_FALSE(ohjaus->SetFrequency(line, 30));
    EXPECT_TRUE(slave.TakeRequests().isEmpty());
    EXPECT_TRUE(ohjaus->SetFrequency(line, 0));
    EXPECT_EQ(slave.Get(1), 0);
    ohjaus->ContinueWatchdogs(-1);
    EXPECT_FALSE(ohjaus->WatchdogsPaused());

    // The inverter misses the stop: it is sent again (2 tries each, the command and the stop
    // with its check read).
    EXPECT_TRUE(ohjaus->SetFrequency(line, 10));
    slave.Mode("noanswer");
    slave.TakeRequests();
    EXPECT_FALSE(ohjaus->SetFrequency(line, 0));
    EXPECT_GE(slave.TakeRequests().size(), 4);

    // A disabled inverter gets 0 and the window is asked to show.
    slave.Mode("normal");
    ohjaus->EnableInverters(0, false);
    EXPECT_FALSE(ohjaus->SetFrequency(line, 10));
}

// "485 params": the port window stores its fields and OK opens the device the site maps to
// that port.
TEST_F(Ohjaus, PortWindowOpensTheMappedPort)
{
    ASSERT_TRUE(slave.Start(1));
    Create("[ComPorts]\nCOM7=" + slave.MasterDevice().toUtf8() + "\n");
    TFormCom485 *w = ohjaus->PortWindow(0);
    ASSERT_TRUE(w);
    EXPECT_FALSE(ohjaus->Line(0)->IsOpen()); // no arguments: nothing opened at start
    w->SetPortNumber(7);
    EXPECT_TRUE(w->OkClick());
    EXPECT_TRUE(ohjaus->Line(0)->IsOpen());
    EXPECT_EQ(ohjaus->Line(0)->Com().OpenedDevice(), slave.MasterDevice());
    Store().Flush();
    EXPECT_EQ(IniValue(ProgIni(), "Com485-Params", "Port"), "7");
    quint16 v = 0;
    QString error;
    slave.Set(9, 42);
    EXPECT_TRUE(ohjaus->Line(0)->ReadReg(1, 9, v, error));
    EXPECT_EQ(v, 42);
}

// An inverter whose model names a type file that is not there is named on the window (and in
// the log) instead of being left out silently; an absent inverter's files are not asked for.
TEST_F(Ohjaus, MissingTypeFileIsNamed)
{
    Create("[FormYasConveyer-Params]\nModel=XY\nSlave=2\n[FormYasConveyer2-Params]\nModel=XY\n");
    EXPECT_TRUE(ohjaus->FileProblem(0).isEmpty()) << ohjaus->FileProblem(0).toStdString();
    EXPECT_TRUE(ohjaus->FileProblem(1).contains("comm/YaskawaXY.ini")) << ohjaus->FileProblem(1).toStdString();
    auto *label = qobject_cast<TLabel *>(FindComponent(ohjaus.get(), QStringLiteral("LabelProblem2")));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->Visible());
    EXPECT_EQ(label->Caption(), ohjaus->FileProblem(1));
    auto *absent = qobject_cast<TLabel *>(FindComponent(ohjaus.get(), QStringLiteral("LabelProblem6")));
    ASSERT_NE(absent, nullptr);
    EXPECT_FALSE(absent->Visible());
    // The inverter with its files is checked on the line as before; the one without is not
    // asked about (its status register is unknown), so no operator question blocks the start.
    EXPECT_NE(ohjaus->InverterParams(0)->CommandParam("run"), nullptr);
    EXPECT_EQ(ohjaus->InverterParams(1)->CommandParam("run"), nullptr);
}

// The "Inverter" steps of the logic programs reach the inverters through the window's gate,
// from a program's thread: "WatchDogPause" -2 holds every frequency but a stop,
// "WatchDogContinue" -1 lifts the hold and checks (resets) every inverter again; disabling and
// enabling go through the window; the gate goes with the window.
TEST_F(Ohjaus, InverterStepsGoThroughTheWindowsGate)
{
    CreateOnLine();
    ohjaus->CheckInverters();
    // Runs one step as a program's thread does, the GUI thread pumping meanwhile.
    auto run = [](const QString &text) {
        TAvailableSteps &r = TAvailableSteps::Instance();
        std::unique_ptr<TStepBasic> step = r.At(r.IndexOfName("Inverter"))->Create();
        step->SetParamText(text);
        EXPECT_EQ(step->GetParamText(), text);
        TStepContext c;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            step->Enter(c);
            step->Execute(c);
            done = true;
        });
        EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
        worker.join();
        return c.Cond;
    };
    EXPECT_TRUE(run("Line;Hz;25.0"));
    EXPECT_EQ(slave.Get(2), 2500);
    EXPECT_TRUE(run("Line;WatchDogPause;-2.0"));
    EXPECT_TRUE(ohjaus->WatchdogsPaused());
    slave.TakeRequests();
    EXPECT_FALSE(run("Line;Hz;30.0"));
    EXPECT_FALSE(run("Line;ResetAll;0.0"));
    // Nothing was written (a watchdog poll under way when the pause came may still read).
    EXPECT_TRUE(slave.TakeRequests().filter(QStringLiteral("01 10 ")).isEmpty());
    EXPECT_TRUE(run("Line;Hz;0.0"));
    EXPECT_EQ(slave.Get(1), 0);
    EXPECT_TRUE(run("Line;WatchDogContinue;-1.0"));
    EXPECT_FALSE(ohjaus->WatchdogsPaused());
    // The reset of all inverters reads the line inverter's status (r044) again.
    ASSERT_TRUE(PumpUntil([&] {
        return slave.TakeRequests().filter(QStringLiteral("01 03 00 2C")).size() > 0;
    }));
    EXPECT_TRUE(run("Line;Hz;30.0"));
    EXPECT_EQ(slave.Get(2), 3000);

    EXPECT_TRUE(run("Line;Disable;0.0"));
    EXPECT_FALSE(ohjaus->Inverter(0)->GetEnabled());
    EXPECT_FALSE(run("Line;Hz;20.0"));
    EXPECT_TRUE(run("Line;Enable;0.0"));
    EXPECT_TRUE(ohjaus->Inverter(0)->GetEnabled());
    EXPECT_TRUE(run("Line;Hz;20.0"));
    EXPECT_EQ(slave.Get(2), 2000);

    ohjaus.reset();
    EXPECT_EQ(InverterGate(), nullptr);
}
