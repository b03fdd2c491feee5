#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QProgressBar>

#include "drives/formyas.h"
#include "drives/yasparams.h"
#include "qcomp/drives/slaveline.h"
#include "qcomp/drives/yasfixture.h"

namespace {

constexpr int kMaxHzReg = 256 + 12, kAccReg = 256 + 19;

class YasParams : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line.Start(1));
        master = std::make_unique<TModbus>();
        TCom485Settings s;
        s.readTotalConstant = 150;
        master->Com().SetSettings(s);
        master->Com().SetDevice(line.MasterDevice());
        master->Com().SetShowErrors(false);
        ASSERT_TRUE(master->Open());
    }

    // A set on the line from a type file (with the [Names] given).
    std::unique_ptr<TYasParams> Set(const QByteArray &names = QByteArray(), QString *message = nullptr,
                                    bool withFrequency = true)
    {
        const QString type = dir.filePath(QStringLiteral("YaskawaT%1.ini").arg(++files));
        QFile f(type);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(InverterTypeFile(names, withFrequency));
        f.close();
        auto set = std::make_unique<TYasParams>();
        set->SetTypeIniName(type);
        set->SetValueIniName(dir.filePath(QStringLiteral("values%1.ini").arg(files)));
        set->SetFormName(QStringLiteral("Line"));
        set->SetModbus(master.get());
        QString m;
        const bool ok = set->Load(m);
        if (message)
            *message = m;
        else
            EXPECT_TRUE(ok) << m.toStdString();
        return set;
    }

    TSlaveLine line;
    std::unique_ptr<TModbus> master;
    QTemporaryDir dir;
    int files = 0;
};

} // namespace

TEST(YasBitField, Rule)
{
    EXPECT_EQ(SetBitFieldValue(0xFF, 0, 3, 0, 1), 0xFDu);
    EXPECT_EQ(SetBitFieldValue(0, 4, 3, 0x100, 3), 0x130u);
    EXPECT_EQ(SetBitFieldValue(0x30, 4, 3, 0, 0), 0u);
}

// Shared register: run and frequency go in one two-register frame; reverse sets the run field
// to 3; a frequency of at most 0.01 Hz stops.
TEST_F(YasParams, RunCommandsInSharedMode)
{
    auto set = Set();
    line.TakeRequests();
    ASSERT_TRUE(set->SetFreq(30.0));
    EXPECT_TRUE(set->Running());
    QStringList reqs = line.TakeRequests();
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_TRUE(reqs[0].startsWith("01 10 00 01 00 02 04 00 01 0B B8")) << reqs[0].toStdString();
    ASSERT_TRUE(set->SetFreq(-12.5));
    EXPECT_EQ(line.Get(1), 3);
    EXPECT_EQ(line.Get(2), 1250);
    EXPECT_DOUBLE_EQ(set->GetFreq(), -12.5);
    ASSERT_TRUE(set->SetFreq(0.005));
    EXPECT_FALSE(set->Running());
    EXPECT_EQ(line.Get(1), 0);
    // The inverter stops answering: the command reports its failure.
    line.Mode("noanswer");
    EXPECT_FALSE(set->SetFreq(0));
    EXPECT_FALSE(set->LastCommandOk());
    EXPECT_FALSE(set->Stop());
    line.Mode("normal");
    EXPECT_TRUE(set->Stop());
    EXPECT_TRUE(set->LastCommandOk());
}

// Separate run and reverse registers with bit positions; a stop clears and sends both.
TEST_F(YasParams, SeparateRunAndReverseRegisters)
{
    auto set = Set("NameReverse=r003\ncForwardRun=0\ncReverseRun=1\ncRunMask=1\n");
    ASSERT_TRUE(set->SetFreq(20));
    EXPECT_EQ(line.Get(1), 1);
    EXPECT_EQ(line.Get(3), 0);
    EXPECT_EQ(line.Get(2), 2000);
    ASSERT_TRUE(set->SetFreq(-20));
    EXPECT_EQ(line.Get(1), 0);
    EXPECT_EQ(line.Get(3), 2);
    line.TakeRequests();
    ASSERT_TRUE(set->Stop());
    EXPECT_EQ(line.Get(1), 0);
    EXPECT_EQ(line.Get(3), 0);
    EXPECT_EQ(line.TakeRequests().size(), 2);
}

// A write the inverter refuses stays a failure even though the check read answers; the value is
// then what the inverter holds. A read-only parameter ("R") is not stored to RAM.
TEST_F(YasParams, WriteCheckAndStores)
{
    auto set = Set("cStoreRAMRegister=500\n");
    line.Set(kAccReg, 15);
    TParamValue *acc = set->Params()->ParamByName("n019");
    ASSERT_TRUE(acc);
    line.Mode("writeexception 34");
    QString m;
    acc->WriteValue(m, 5.0);
    EXPECT_EQ(m, "Can not change during run");
    EXPECT_DOUBLE_EQ(acc->Value(), 1.5);
    line.Mode("normal");
    line.TakeRequests();
    acc->WriteValue(m, 5.0);
    EXPECT_EQ(m, "Write OK!");
    EXPECT_EQ(line.Get(kAccReg), 50);
    QStringList reqs = line.TakeRequests();
    ASSERT_EQ(reqs.size(), 3); // write, check read, RAM store
    EXPECT_TRUE(reqs[2].startsWith("01 10 01 F4 00 01 02 00 00"));
    auto *status = static_cast<TYasParamValue *>(set->Params()->ParamByName("r044"));
    EXPECT_EQ(status->RamRegister(), 0);
    // Without a usable slave: "No slave".
    set->SetEnabled(false);
    acc->Read(m);
    EXPECT_EQ(m, "No slave");
    EXPECT_EQ(set->StatusText(), "No slave");
}

TEST_F(YasParams, FaultStateResetAndRates)
{
    auto set = Set();
    line.Set(44, 0);
    EXPECT_TRUE(set->IsFaultFree());
    line.Set(44, 0x4000);
    EXPECT_FALSE(set->IsFaultFree());
    line.Mode("noanswer");
    line.Set(44, 0);
    EXPECT_FALSE(set->IsFaultFree());
    line.Mode("normal");
    set->SetSimulated(true);
    EXPECT_TRUE(set->IsFaultFree());
    set->SetSimulated(false);

    line.Set(1, 1);
    line.TakeRequests();
    EXPECT_TRUE(set->ResetFault());
    EXPECT_FALSE(set->Running());
    EXPECT_EQ(line.Get(1), 8); // the reset field of the run register
    // Reads of run and reverse (one register here), the write, three reads.
    EXPECT_EQ(line.TakeRequests().size(), 6);

    line.Set(kMaxHzReg, 600);
    line.Set(kAccReg, 0);
    EXPECT_DOUBLE_EQ(set->MaxHz(), 60.0);
    EXPECT_DOUBLE_EQ(set->AccelRate(), 60.0);
}

// A sequence stops at its first failing entry; a type file without the frequency parameter
// loads with "Param error".
TEST_F(YasParams, SequencesAndParamError)
{
    auto set = Set();
    line.Mode("writeexception 33");
    line.TakeRequests();
    EXPECT_FALSE(set->RunSequence("n019#10&x;n020#20"));
    EXPECT_EQ(line.TakeRequests().size(), 2); // the first write and its check read only
    line.Mode("normal");
    EXPECT_TRUE(set->RunSequence("n019#10|y; n020#20"));
    EXPECT_EQ(line.Get(kAccReg), 10);
    EXPECT_EQ(line.Get(kAccReg + 1), 20);

    QString message;
    auto bad = Set(QByteArray(), &message, false);
    EXPECT_EQ(message, "Param error");
}

// The inverter window: a held "&Forward" runs at +|Hz|, releasing stops; a refresh fills the
// meters from the monitors and a failed read clears "Update".
TEST_F(YasParams, InverterWindowRunsAndShows)
{
    auto set = Set();
    set->ShowInverterWindow();
    TFormYas *w = set->InverterWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Caption(), "Line - Test");
    w->SetHz(-25);
    w->RunPressed(1);
    EXPECT_EQ(line.Get(1), 1);
    EXPECT_EQ(line.Get(2), 2500);
    w->RunReleased();
    EXPECT_EQ(line.Get(1), 0);
    EXPECT_FALSE(w->IsRunning());
    line.Set(36, 2000);
    line.Set(kMaxHzReg, 500);
    EXPECT_TRUE(w->RefreshFromInverter());
    auto *gauge = w->findChildren<QProgressBar *>().value(3);
    ASSERT_TRUE(gauge);
    line.Mode("noanswer");
    EXPECT_FALSE(w->RefreshFromInverter());
    line.Mode("normal");
}
