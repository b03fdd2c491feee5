// The choice of back end at start-up, and the card library loaded for real: a library of the
// tests' own, whole, lacking exports, or lacking the bit-layout functions.
#include "adsfixture.h"
#include "io/iotime.h"
#include "io/bhio.h"
#include "io/cardio.h"
#include "io/ioevent.h"
#include "iofixture.h"

#include <QFile>
#include <atomic>
#include <thread>

namespace {

class BackEndChoice : public IoSandbox
{
protected:
    static QString CardLibrary(const char *variant)
    {
        return QStringLiteral(Q4X_CARD_DIR "/%1/libq4xdrv.so").arg(QString::fromLatin1(variant));
    }
    // Puts a card library beside the program, as a site installs it.
    void InstallCard(const char *variant)
    {
        ASSERT_TRUE(QFile::copy(CardLibrary(variant), ProgDir() + QStringLiteral("libq4xdrv.so")));
    }
};

TEST_F(BackEndChoice, SimulatedWhenNothingElseIsThere)
{
    EXPECT_EQ(ChooseIoBackEnd(), TIoBackEnd::Simulated);
    EXPECT_EQ(IoBackEnd(), TIoBackEnd::Simulated);
    EXPECT_EQ(D().BitLinkName(3), QStringLiteral("Bit 3"));
    EXPECT_TRUE(ProgramLogText().endsWith(QStringLiteral("\tI/O: simulated\n"))) << ProgramLogText().toStdString();
    EXPECT_EQ(ProgramLogText().count(QLatin1Char('\n')), 1) << "no card library is no fault";
}

TEST_F(BackEndChoice, TheCardLibraryBesideTheProgram)
{
    InstallCard("full");
    ASSERT_EQ(ChooseIoBackEnd(), TIoBackEnd::Card);
    EXPECT_EQ(CardIoPath(), ProgDir() + QStringLiteral("libq4xdrv.so"));
    EXPECT_TRUE(ProgramLogText().contains(QStringLiteral("I/O: card library ") + CardIoPath()));

    // The card's own answers, not the simulated ones.
    EXPECT_TRUE(D().CreateDriver(0, 0));
    EXPECT_TRUE(D().IsCardOK());
    EXPECT_EQ(D().GetCountOfBits(), 64);
    EXPECT_EQ(D().GetCountOfCards(), 2);
    EXPECT_EQ(D().GetCountOfBitsOnCard(1), 32);
    EXPECT_EQ(D().GetCountOfFysCounters(), 16);
    EXPECT_EQ(D().GetModuleCount(), 2);
    EXPECT_EQ(D().BitLinkName(5), QStringLiteral("Ilvo i/o 5"));

    D().SetBitInverted(60, kIoTrue);
    EXPECT_TRUE(D().GetBit(60));
    D().SetGate(1, 0x81);
    EXPECT_EQ(D().GetGate(1), 0x81);
    EXPECT_TRUE(D().GetBit(15));
    D().SetBitInputDFilter(4, 7);
    EXPECT_EQ(D().GetBitInputDFilter(4), 7);

    D().SetCounterMultiplier(1, 0.5);
    D().SetCounter(1, 10);
    EXPECT_DOUBLE_EQ(D().ReadCounter(1), 10);
    EXPECT_FALSE(D().SetCounterDirectionInverse(1, kIoTrue));
    EXPECT_DOUBLE_EQ(D().ReadCounter(1), -10);
    // The card's clock counts 10000 per second; the counters window scales it to seconds.
    D().SetCounterMultiplier(2, 0.0001);
    D().SetCounter(2, 0);
    const double clock = ClockValue();
    EXPECT_GE(clock, 0.0);
    EXPECT_LT(clock, 60.0);

    // Waits go to the card: its own stop, and our event, which it sees as a descriptor.
    TIoEvent extra;
    std::atomic<int32_t> result = -1;
    std::thread waiter([&] { result = D().WaitBitConditionOn(9, kIoWaitForever, extra.Handle()); });
    extra.Set();
    waiter.join();
    EXPECT_EQ(result.load(), iwExtraEvent);
    std::atomic_bool done = false;
    std::thread stopped([&] {
        result = D().WaitBitConditionOff(60, kIoWaitForever, 0);
        done = true;
    });
    while (!done) {
        D().SendStopEvent();
        std::this_thread::yield();
    }
    stopped.join();
    EXPECT_EQ(result.load(), iwStopped);
    EXPECT_EQ(D().WaitBitConditionOn(9, 20, 0), iwTimeout);

    // At the end the table goes back to the simulated back end before the library goes.
    ReleaseIoBackEnd();
    EXPECT_EQ(IoBackEnd(), TIoBackEnd::Simulated);
    EXPECT_EQ(CardIoPath(), QString());
    EXPECT_EQ(D().GetCountOfBits(), 48);
}

TEST_F(BackEndChoice, ACardLibraryLackingExportsIsRefused)
{
    InstallCard("partial");
    EXPECT_EQ(ChooseIoBackEnd(), TIoBackEnd::Simulated);
    EXPECT_EQ(CardIoPath(), QString());
    EXPECT_EQ(D().GetCountOfBits(), 48);
    const QString log = ProgramLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("\tI/O card library ") + ProgDir()
                             + QStringLiteral("libq4xdrv.so lacks EnableIO, SetGate; the simulated I/O stays\n")))
        << log.toStdString();
}

TEST_F(BackEndChoice, WithoutTheBitLayoutFunctionsTheSimulatedOnesStay)
{
    TIoDriver driver{};
    QString error;
    ASSERT_TRUE(LoadCardIo(&driver, &error, CardLibrary("nocounts"))) << error.toStdString();
    InstallIoDriver(driver, TIoBackEnd::Card);
    EXPECT_EQ(D().GetCountOfBits(), 48);
    EXPECT_EQ(D().GetCountOfCards(), 1);
    EXPECT_EQ(D().GetModuleCount(), 2) << "the other entries are the card's";
    EXPECT_EQ(D().BitLinkName(7), QStringLiteral("Ilvo i/o 7"));

    // A broken library is named with the loader's reason.
    WriteFile(Path(QStringLiteral("broken/libq4xdrv.so")), "not a library");
    EXPECT_FALSE(LoadCardIo(&driver, &error, Path(QStringLiteral("broken/libq4xdrv.so"))));
    EXPECT_TRUE(error.startsWith(QStringLiteral("I/O card library not loaded: "))) << error.toStdString();
    InstallIoDriver(SimulatedIoDriver(), TIoBackEnd::Simulated); // the table no longer points into it
}

TEST_F(BackEndChoice, TwinCatWhenItsDefinitionFileExists)
{
    TAdsFixture ads;
    std::string error;
    ASSERT_TRUE(ads.Start(&error)) << error;
    ads.AddBits(301, "Inputs.In", 8, false);
    ads.AddBits(301, "Outputs.Out", 8, true);
    InstallCard("full"); // TwinCAT goes first
    TIoManualTime time(100.0);
    // Any letter case; the keys of the file.
    WriteFile(ProgDir() + QStringLiteral("beckhoffIOdef.INI"),
              QStringLiteral("[ADS]\nHost=127.0.0.1\nPort=%1\nTargetNetId=127.0.0.1.1.1\nLocalNetId=10.1.2.3.1.1\n"
                             "TimeoutMs=abc\nOutputRefreshMs=20\n")
                  .arg(ads.Port())
                  .toUtf8());
    ASSERT_EQ(ChooseIoBackEnd(), TIoBackEnd::TwinCat);
    ASSERT_NE(TBhIo::Instance(), nullptr);
    EXPECT_TRUE(TBhIo::Instance()->Connected());
    EXPECT_EQ(TBhIo::Instance()->Config().outputRefreshMs, 20);
    EXPECT_EQ(TBhIo::Instance()->Config().ads.timeoutMs, 500) << "a bad value keeps the default";
    EXPECT_EQ(TBhIo::Instance()->Config().ads.localNetId.ToString(), QStringLiteral("10.1.2.3.1.1"));
    EXPECT_EQ(D().BitLinkName(24), QStringLiteral("outputs.out0"));
    const QString log = ProgramLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("[ADS] TimeoutMs=abc is not valid; the default stays"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("I/O: TwinCAT over ADS at 127.0.0.1:%1 (target 127.0.0.1.1.1, connected)").arg(ads.Port())));

    D().SetBit(24, kIoTrue);
    EXPECT_TRUE(ads.WaitUntil([&] { return ads.OutputBit(301, 0); }, 5000));
    // The clock reads seconds from the choice on, before any window starts the counters.
    const double before = ClockValue();
    time.Advance(2.0);
    EXPECT_NEAR(ClockValue() - before, 2.0, 1e-6);
    ReleaseIoBackEnd();
    EXPECT_EQ(TBhIo::Instance(), nullptr);
}

} // namespace
