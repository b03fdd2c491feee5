// An inverter set that the simulator runs: marked "Simu", or on a program whose drive
// communication is simulated. Its commands reach the simulated motor whoever gives them (the
// inverter field, the inverter window's buttons), and a command that fails says why.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <vector>

#include "drives/com485.h"
#include "drives/formyas.h"
#include "drives/modbus.h"
#include "drives/yasparams.h"
#include "errors/commerror.h"
#include "io/inverter.h"
#include "qcomp/drives/yasfixture.h"

namespace {

// The simulator's inverter as the field sees it: records every frequency.
class TRecordingSim : public TSimInverterInput
{
public:
    void SetFrequency(double hz) override { got.push_back(hz); }
    double Last() const { return got.empty() ? -999 : got.back(); }
    std::vector<double> got;
};

class SimulatedSet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDriveCommSimulated(true);
        set = std::make_unique<TYasParams>();
        set->SetFormName(QStringLiteral("Line"));
        set->SetModbus(&line); // a line whose port was never opened, as on the simulator
        field.SetParams(set.get());
        field.SetSimInverter(&sim);
    }
    void TearDown() override
    {
        field.SetParams(nullptr);
        SetDriveCommSimulated(true);
    }

    TModbus line;
    std::unique_ptr<TYasParams> set; // no type file: the demo machine's sets before they had one
    TcInverter field;
    TRecordingSim sim;
};

} // namespace

// "Simu" ticked on the line inverter: the field's commands go to the set, which has no device
// to reach, and on to the simulator; they count as reaching the inverter.
TEST_F(SimulatedSet, MarkedSimulatedStillDrivesTheSimulator)
{
    set->SetSimulated(true);
    for (double hz : {4.29, 20.0, 0.0}) {
        field.SetFreq(hz);
        EXPECT_DOUBLE_EQ(sim.Last(), hz);
        EXPECT_TRUE(set->LastCommandOk()) << hz;
        EXPECT_TRUE(set->LastCommandError().isEmpty()) << set->LastCommandError().toStdString();
    }
    // The same with real drive communication elsewhere on the line: a marked set stays on the
    // simulator.
    SetDriveCommSimulated(false);
    field.SetFreq(7.5);
    EXPECT_DOUBLE_EQ(sim.Last(), 7.5);
    EXPECT_TRUE(set->LastCommandOk());
    EXPECT_TRUE(set->Stop());
    EXPECT_DOUBLE_EQ(sim.Last(), 0);
}

// The inverter window's buttons talk to the set: in simulation they move the simulated motor
// as they would move the real one (run at the window's Hz, +|Hz| forward, -|Hz| back,
// released: stop). Its caption has no dangling separator without a model.
TEST_F(SimulatedSet, InverterWindowButtonsMoveTheSimulatedMotor)
{
    TFormYas w(set.get());
    EXPECT_EQ(w.Caption(), "Line");
    w.SetHz(-12);
    struct Case
    {
        int button;
        double expected;
    };
    for (const Case &c : {Case{0, -12}, Case{1, 12}, Case{-1, -12}}) {
        w.RunPressed(c.button);
        EXPECT_DOUBLE_EQ(sim.Last(), c.expected) << "button " << c.button;
        w.RunReleased();
        EXPECT_DOUBLE_EQ(sim.Last(), 0) << "button " << c.button;
    }
    // A new frequency while stopped sets it but does not run the motor.
    w.SetHz(30);
    w.FrequencyChanged();
    EXPECT_DOUBLE_EQ(sim.Last(), 0);
    // A disabled inverter does not move.
    set->SetEnabled(false);
    sim.got.clear();
    w.RunPressed(1);
    EXPECT_TRUE(sim.got.empty() || sim.Last() == 0);
    w.RunReleased();
}

// A command that cannot reach a real inverter says why, whatever the cause.
TEST_F(SimulatedSet, FailedCommandAlwaysSaysWhy)
{
    SetDriveCommSimulated(false);
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        const char *because;
    };
    const Case cases[] = {
        {"port closed", [] {}, "not open"},
        {"address out of use", [&] { set->SetSlave(-1); }, "not in use"},
        {"disabled", [&] { set->SetSlave(1); set->SetEnabled(false); }, "disabled"},
        {"no line", [&] { set->SetEnabled(true); set->SetModbus(nullptr); }, "no Modbus line"},
    };
    for (const Case &c : cases) {
        c.arrange();
        sim.got.clear();
        EXPECT_FALSE(set->SetFreq(5)) << c.what;
        EXPECT_FALSE(set->LastCommandOk()) << c.what;
        EXPECT_TRUE(set->LastCommandError().contains(QLatin1String(c.because)))
            << c.what << ": " << set->LastCommandError().toStdString();
        EXPECT_TRUE(sim.got.empty()) << c.what << ": a real line's command is not simulated";
    }
}

// The communication and Modbus error types count toward the limit but are neither logged nor
// shown unless the operator switches them on.
TEST(DriveErrorTypes, CommunicationAndModbusErrorsAreQuietByDefault)
{
    TCom485 port; // registers "ce"
    for (const char *code : {"ce", "me"}) {
        TCommError *t = code == QByteArray("me") ? ModbusErrorType() : FindErrorType(QLatin1String(code));
        ASSERT_NE(t, nullptr) << code;
        EXPECT_FALSE(t->Log()) << code;
        EXPECT_FALSE(t->Show()) << code;
        EXPECT_TRUE(t->CountsToLimit()) << code;
    }
}
