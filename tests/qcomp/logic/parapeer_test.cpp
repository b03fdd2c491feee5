// The parameter steps against a real inverter: the libmodbus inverter peer on a socat
// pseudo-terminal pair, the line inverter's set "Line" over a Modbus master. A write lands in
// the peer's register; a silent peer keeps the program on its line, trying again every
// interval, or with "N" lets it go on with the condition false; exceptions and an answer only
// to the retry.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "drives/modbus.h"
#include "drives/yasparams.h"
#include "logic/allsteps.h"
#include "logic/stepprogram.h"
#include "logictesting.h"
#include "qcomp/drives/slaveline.h"
#include "qcomp/drives/yasfixture.h"
#include "support/eventually.h"

namespace {

constexpr int kMaxHzReg = 256 + 12; // n012, 0.1 Hz
constexpr int kOutputsReg = 9;      // r009, a whole number
constexpr int kEepromReg = 0x401;
constexpr int kRamReg = 0x402;

class ParaPeer : public ::testing::Test, public TLogicFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Start(1));
        master = std::make_unique<TModbus>();
        TCom485Settings s;
        s.readTotalConstant = 100;
        master->Com().SetSettings(s);
        master->Com().SetDevice(peer.MasterDevice());
        master->Com().SetShowErrors(false);
        master->SetResends(1); // as the machine control window's "Nr of resends"
        ASSERT_TRUE(master->Open());
        const QString type = dir.filePath(QStringLiteral("YaskawaT.ini"));
        QFile f(type);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(InverterTypeFile("cStoreEEPROMRegister=" + QByteArray::number(kEepromReg) + "\ncStoreRAMRegister=" +
                                 QByteArray::number(kRamReg) + "\n"));
        f.close();
        set = std::make_unique<TYasParams>();
        set->SetTypeIniName(type);
        set->SetValueIniName(dir.filePath(QStringLiteral("values.ini")));
        set->SetFormName(QStringLiteral("Line"));
        set->SetModbus(master.get());
        QString m;
        ASSERT_TRUE(set->Load(m)) << m.toStdString();
        AllParams().Insert(0, set.get());
    }
    void TearDown() override
    {
        steps.reset(); // the program threads end before the set goes
        AllParams().Clear();
    }
    // A single step on a list without threads, run as its program would run it.
    TStepBasic *Step(const QString &command, const QString &text)
    {
        Read(QByteArray("Program:            P, 100\n") +
             (QStringLiteral("  ") + command + QLatin1Char(':')).leftJustified(20).toUtf8() + text.toUtf8() + "\n");
        return steps->StepAt(1);
    }
    int Run(TStepBasic *step)
    {
        c.Program = steps->ProgramNamed(QStringLiteral("P"));
        step->Enter(c);
        return step->Execute(c);
    }

    TSlaveLine peer;
    std::unique_ptr<TModbus> master;
    std::unique_ptr<TYasParams> set;
    QTemporaryDir dir;
    TStepContext c;
};

} // namespace

// "ParaWrite" lands in the register, read back; "ParaSave" stores to the EEPROM register (with
// "R" only the RAM store); "ParaSetBits" with 33 sets bit 1 of what "ParaRead" read.
TEST_F(ParaPeer, WriteSaveAndBitsReachTheInverter)
{
    EXPECT_EQ(Run(Step("ParaWrite", "Line;n012;55.5")), 2);
    EXPECT_TRUE(c.Cond);
    EXPECT_EQ(peer.Get(kMaxHzReg), 555);
    peer.TakeRequests();
    EXPECT_EQ(Run(Step("ParaSave", "Line;n012;0")), 2);
    EXPECT_TRUE(c.Cond);
    const QStringList saved = peer.TakeRequests();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved[0].startsWith("01 10 04 01")) << saved[0].toStdString();
    // "R": the enter command (the RAM store) only.
    EXPECT_EQ(Run(Step("ParaSave", "Line;n012;0;R")), 2);
    EXPECT_TRUE(c.Cond);
    const QStringList entered = peer.TakeRequests();
    ASSERT_EQ(entered.size(), 1);
    EXPECT_TRUE(entered[0].startsWith("01 10 04 02")) << entered[0].toStdString();

    peer.Set(kOutputsReg, 4);
    EXPECT_EQ(Run(Step("ParaRead", "Line;r009;4")), 2);
    EXPECT_TRUE(c.Cond);
    EXPECT_DOUBLE_EQ(c.Program->PopNumber(), 4);
    EXPECT_EQ(Run(Step("ParaSetBits", "Line;r009;33")), 2);
    EXPECT_TRUE(c.Cond);
    EXPECT_EQ(peer.Get(kOutputsReg), 6);
    EXPECT_EQ(Run(Step("ParaResetBits", "Line;r009;-30")), 2); // bit 2
    EXPECT_EQ(peer.Get(kOutputsReg), 2);
    TStepBasic *test = Step("ParaCondIsBitsSet", "Line;r009;1");
    test->Enter(c);
    EXPECT_TRUE(static_cast<TStepCond *>(test)->Test(c));
    // "R": no check read after the write.
    peer.TakeRequests();
    EXPECT_EQ(Run(Step("ParaWrite", "Line;n012;40.0;R")), 2);
    EXPECT_TRUE(c.Cond);
    const QStringList unchecked = peer.TakeRequests();
    ASSERT_EQ(unchecked.size(), 1);
    EXPECT_TRUE(unchecked[0].startsWith("01 10 01 0C")) << unchecked[0].toStdString();
    EXPECT_EQ(peer.Get(kMaxHzReg), 400);
}

// A silent inverter: the program stays on the line and tries again every interval; once the
// inverter answers the write goes through and the program goes on. With "N" it goes on at
// once with the condition false.
TEST_F(ParaPeer, ASilentInverterKeepsTheProgramOnItsLineUnlessNoRepeat)
{
    peer.Mode("noanswer");
    Load({"Program:            W start Run, 100",
          "  ParaWrite:        Line;n012;50.0",
          "  Mark:             written",
          "  Pause:",
          "Program:            N start Run, 100",
          "  ParaWrite:        Line;n017;2.5;N",
          "  IfTrueGoto:       Ok",
          "  Mark:             false",
          "  Pause:",
          "Label:              Ok",
          "  Mark:             true",
          "  Pause:"});
    ASSERT_TRUE(WaitForTrace(1, 20000));
    EXPECT_EQ(Trace(), QStringList{"N:false"});
    TStepProgram *w = Program("W");
    // Each interval brings another try (two frames each: the write and its resend), and the
    // program stays where it is.
    int writes = 0;
    ASSERT_TRUE(Eventually([&] {
        Advance(0.1);
        writes += int(peer.TakeRequests().filter(QStringLiteral("01 10 01 0C")).size());
        return writes >= 6;
    }));
    EXPECT_EQ(w->GetCurNr(), 1);
    EXPECT_EQ(Trace(), QStringList{"N:false"});
    peer.Mode("normal");
    Advance(0.1);
    ASSERT_TRUE(Eventually([&] {
        Advance(0.1);
        return Trace().size() == 2;
    }));
    EXPECT_EQ(Trace().last(), QStringLiteral("W:written"));
    EXPECT_EQ(peer.Get(kMaxHzReg), 500);
    EXPECT_EQ(messages.size(), 2) << messages.join('\n').toStdString(); // one line for each
}

// An exception answer fails the write with the inverter's reason; an inverter that answers
// only the repeated request is written all the same.
TEST_F(ParaPeer, ExceptionsAndAnAnswerOnlyToTheRetry)
{
    peer.Command("mode exception 2");
    EXPECT_EQ(Run(Step("ParaWrite", "Line;n012;30.0;N")), 2);
    EXPECT_FALSE(c.Cond);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("ParaWrite")) << messages[0].toStdString();
    EXPECT_EQ(Run(Step("ParaRead", "Line;n012;30.0")), 2);
    EXPECT_FALSE(c.Cond);
    EXPECT_EQ(c.Program->NumberCount(), 1);
    EXPECT_EQ(Run(Step("ParaSave", "Line;n012;0")), 2);
    EXPECT_FALSE(c.Cond);

    peer.Mode("retry");
    EXPECT_EQ(Run(Step("ParaWrite", "Line;n012;30.0")), 2);
    EXPECT_TRUE(c.Cond);
    peer.Mode("normal");
    EXPECT_EQ(peer.Get(kMaxHzReg), 300);
}
