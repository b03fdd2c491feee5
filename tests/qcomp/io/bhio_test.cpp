// The TwinCAT back end end to end: over a real socket to the ADS fixture, which serves the
// symbol tables and process images of an I/O task and a counters task.
#include "adsfixture.h"
#include "io/bhio.h"
#include "io/formio.h"
#include "io/iobits.h"
#include "io/qiobit.h"

#include <QCheckBox>
#include "io/tcatiodata.h"
#include "io/iotime.h"
#include "iofixture.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

namespace {

// The I/O task's ADS port; error lines name it as "task port 301".
constexpr uint16_t kIoTask = 301;
// The counters task's ADS port; the encoder symbols that AddCounter adds are served under this
// port.
constexpr uint16_t kCounterTask = 302;

// Polls `pred` until it holds or the deadline passes (values that arrive through a refresh).
template <class Pred>
bool Eventually(Pred pred, int ms = 5000)
{
    // The wait has no sleep: the loop yields until the deadline, then checks `pred` one last time,
    // so a value that arrives at the deadline still counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return pred();
        std::this_thread::yield();
    }
    return true;
}

// Each test gets a fresh ADS fixture on its own port, which is started before the back end is made
// and stopped only after the back end is released.
class BhIoTest : public IoSandbox
{
protected:
    void SetUp() override
    {
        IoSandbox::SetUp();
        std::string error;
        // If the fixture cannot listen, nothing else in the test can run, so the test stops here
        // with the fixture's reason.
        ASSERT_TRUE(ads_.Start(&error)) << error;
    }

    void TearDown() override
    {
        ReleaseIoBackEnd(); // stops the back end's threads before the fixture goes
        // The fixture stops after the back end's threads, so none of them is left talking to a
        // closed socket.
        ads_.Stop();
        IoSandbox::TearDown();
    }

    // The short times make the failure tests quick: a silent peer costs 300 ms per request, a
    // refused connect at most 1000 ms, and a lost connection is tried again every 50 ms, while
    // outputs go out every 5 ms.
    TBhIoConfig Config(uint16_t port) const
    {
        TBhIoConfig c;
        c.port = port;
        c.ads.timeoutMs = 300;
        c.connectTimeoutMs = 1000;
        c.outputRefreshMs = 5;
        c.reconnectMs = 50;
        return c;
    }

    // Makes and installs the back end and connects it as start-up does.
    TBhIo &Install(std::optional<uint16_t> port = std::nullopt)
    {
        // By default the back end connects to the running fixture; the not-connected test passes
        // the port of a fixture it has already stopped.
        TBhIo &io = TBhIo::Create(Config(port.value_or(ads_.Port())));
        // The driver table is installed under the TwinCAT back end before CreateDriver(0, 0) is
        // called through D(), so that call and every later D() call reach the new back end.
        InstallIoDriver(TBhIo::Driver(), TIoBackEnd::TwinCat);
        D().CreateDriver(0, 0);
        return io;
    }

    void AddCounter(const char *name, const char *type, const char *comment, uint32_t offset, uint32_t size)
    {
        // Counter symbols use the index group that the image test gives its input symbol, so they
        // are read from the counters task's input image at `offset`.
        ads_.AddSymbol(kCounterTask, {name, type, comment, 0xF020, offset, size});
    }
    template <class T>
    void SetCounterInput(uint32_t offset, T value)
    {
        // The value's raw bytes, in the host's byte order, are copied into the input image at
        // `offset`; sizeof picks 2, 4 or 8 bytes from the type T.
        ads_.SetInputBytes(kCounterTask, offset, &value, sizeof value);
    }

    TAdsFixture ads_;
};

TEST_F(BhIoTest, BitSymbolsAreNumberedInBlocksOf24)
{
    ads_.AddBits(kIoTask, "Inputs.In", 30, false);
    ads_.AddBits(kIoTask, "Outputs.Out", 10, true);
    TBhIo &io = Install();
    ASSERT_TRUE(io.Connected());
    EXPECT_TRUE(D().IsCardOK());

    for (int k = 0; k < 30; ++k) {
        // Inputs fill bits 0-23, outputs take the next block of 24, and the rest of the inputs
        // start at 48: symbol 26 is bit 48 + (26 - 24) = 50.
        const int bit = k < 24 ? k : 48 + (k - 24);
        const TBhIo::TBitInfo info = io.BitInfo(bit);
        // Names come out in lower case, whatever case the fixture used for the symbol.
        EXPECT_EQ(info.name, QStringLiteral("inputs.in%1").arg(k)) << bit;
        EXPECT_TRUE(info.isInput && info.hasImage && !info.simulated) << bit;
        // The offset is the symbol's bit within the image (k), not its bit number.
        EXPECT_EQ(info.bitOffset, k);
    }
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(D().BitLinkName(24 + k), QStringLiteral("outputs.out%1").arg(k));
        EXPECT_FALSE(io.BitInfo(24 + k).isInput);
    }
    // Bit 34 comes just after the ten outputs (24-33), and no symbol is behind it.
    EXPECT_FALSE(io.BitInfo(34).hasImage);
    EXPECT_EQ(io.InputBitCount(), 30);
    EXPECT_EQ(io.OutputBitCount(), 10);
    // 72 bits is three blocks of 24: inputs 0-23, outputs 24-47, inputs 48-71.
    EXPECT_EQ(D().GetCountOfBits(), 72);
    EXPECT_EQ(D().GetCountOfCards(), 2);
}

TEST_F(BhIoTest, InputsOfThePeerShowThroughGetBitAndWakeTheWaits)
{
    ads_.AddBits(kIoTask, "Inputs.In", 30, false);
    ads_.AddBits(kIoTask, "Outputs.Out", 10, true);
    Install();

    // -1 cannot be taken for a wait result, so a waiter that never stored one shows up in the
    // check.
    std::atomic<int32_t> result = -1;
    // The wait runs on its own thread and may block for up to 10000 ms, passing 0 where the choice
    // test passes an event handle, so it has to be woken by the input that the main thread sets
    // next.
    std::thread waiter([&] { result = D().WaitBitConditionOn(50, 10000, 0); });
    ads_.SetInputBit(kIoTask, 26, true); // symbol 26 is bit 50
    waiter.join();
    EXPECT_EQ(result.load(), iwReached);
    // Bit 50 is bit 50 - 48 = 2 of gate 6, so the gate below reads 1 << 2 = 0x04.
    EXPECT_TRUE(D().GetBit(50));
    // Gates above 5 hold inputs too (bits 48-55 here).
    EXPECT_EQ(D().GetGate(6), 0x04);

    // With the terminal off, an inverted bit reads on.
    D().SetBitInverted(0, kIoTrue);
    EXPECT_TRUE(D().GetBit(0));
    // The peer turns input 0 on, which the inverted bit reads as off, so the Off wait ends, and
    // gate 0 reads 0x00 because every other bit in it is off too.
    ads_.SetInputBit(kIoTask, 0, true);
    EXPECT_EQ(D().WaitBitConditionOff(0, 10000, 0), iwReached);
    EXPECT_EQ(D().GetGate(0), 0x00);

    ads_.SetInputBit(kIoTask, 26, false);
    EXPECT_EQ(D().WaitBitConditionOff(50, 10000, 0), iwReached);
}

TEST_F(BhIoTest, OutputsReachThePeer)
{
    ads_.AddBits(kIoTask, "Inputs.In", 30, false);
    ads_.AddBits(kIoTask, "Outputs.Out", 10, true);
    Install();

    // Bit 24 is output symbol 0, the first bit of the block after the first 24 inputs.
    D().SetBit(24, kIoTrue);
    // Outputs reach the peer only on the next refresh (every 5 ms here), so the test polls the
    // fixture's output image instead of checking it at once.
    EXPECT_TRUE(ads_.WaitUntil([&] { return ads_.OutputBit(kIoTask, 0); }, 5000));
    EXPECT_TRUE(D().GetBit(24));

    D().SetBitInverted(25, kIoTrue);
    D().SetBit(25, kIoFalse); // the driver inverts: the terminal gets 1
    EXPECT_TRUE(ads_.WaitUntil([&] { return ads_.OutputBit(kIoTask, 1); }, 5000));
    // GetBit gives the logical value that was set, not the inverted level at the terminal.
    EXPECT_FALSE(D().GetBit(25));

    // Gate 4 is bits 32-39: outputs 8 and 9, then bits without a terminal (kept in memory).
    D().SetGate(4, 0x0D);
    // 0x0D is binary 1101: bit 32 (output 8) on, bit 33 (output 9) off, and bits 34 and 35 on in
    // memory only.
    EXPECT_TRUE(ads_.WaitUntil([&] { return ads_.OutputBit(kIoTask, 8) && !ads_.OutputBit(kIoTask, 9); }, 5000));
    // The gate reads back all four bits, including the two kept in memory.
    EXPECT_EQ(D().GetGate(4), 0x0D);

    D().SetBit(24, kIoFalse);
    EXPECT_TRUE(ads_.WaitUntil([&] { return !ads_.OutputBit(kIoTask, 0); }, 5000));
    // A bit set on an input goes nowhere on the peer.
    const std::vector<uint8_t> inputs = ads_.InputImage(kIoTask);
    // Bit 3 is an input; setting it must not change the peer's input image.
    D().SetBit(3, kIoTrue);
    EXPECT_EQ(ads_.InputImage(kIoTask), inputs);
}

// Every access is checked against the image as it is, not only where it starts.
TEST_F(BhIoTest, ImageAccessesStayInsideTheImage)
{
    // A four-byte input symbol and a four-byte output symbol, both at offset 0, so each image is
    // exactly 4 bytes long.
    ads_.AddSymbol(kIoTask, {"Inputs.Four", "DWORD", "", 0xF020, 0, 4});
    ads_.AddSymbol(kIoTask, {"Outputs.Four", "DWORD", "", 0xF030, 0, 4});
    const uint8_t bytes[4] = {0x11, 0x22, 0x33, 0x44};
    // Little-endian bytes, so the DWORD at 0 reads 0x44332211 and the WORD at 2 reads 0x4433.
    ads_.SetInputBytes(kIoTask, 0, bytes, 4);
    TAdsClientOptions options;
    TAmsNetId::Parse(QStringLiteral("127.0.0.1.1.1"), &options.targetNetId);
    TAdsClient client(std::make_unique<TAdsTcpTransport>(QStringLiteral("127.0.0.1"), ads_.Port(), 1000), options);
    // The client is used directly here, without the back end; a zero port means nothing below
    // could be obtained.
    ASSERT_NE(client.PortOpen(), 0);
    const TAmsAddr task{options.targetNetId, kIoTask};

    // An input image of 4 bytes from the I/O task; Obtain has to succeed before any reads.
    TTCatIODataInput in(&client, task, 4, nullptr);
    ASSERT_TRUE(in.Obtain());
    EXPECT_EQ(in.GetDWord(0), 0x44332211u);
    EXPECT_EQ(in.GetWord(2), 0x4433);
    EXPECT_TRUE(in.GetBitAt(0));
    // Bytes 3 and 4 would be needed, and the image ends after byte 3, so the read gives 0 even
    // though it starts inside.
    EXPECT_EQ(in.GetWord(3), 0) << "starts inside, ends outside";
    EXPECT_EQ(in.GetDWord(1), 0u);
    // A double needs 8 bytes; the image has 4.
    EXPECT_EQ(in.GetDouble(0), 0.0);
    EXPECT_EQ(in.GetByte(4), 0);
    EXPECT_EQ(in.GetByte(-1), 0);
    // Bit 8 is past the end of a byte, so the read gives false.
    EXPECT_FALSE(in.GetBit(0, 8));
    EXPECT_FALSE(in.GetBitAt(-3));

    TTCatIODataOutput out(&client, task, 4, nullptr);
    ASSERT_TRUE(out.Obtain());
    // 0xBEEF lands at bytes 2 and 3 as 0xEF, 0xBE, the only write here that fits.
    out.SetWord(2, 0xBEEF);
    out.SetDWord(1, 0xFFFFFFFF); // passes the end: nothing written
    out.SetDouble(0, 1.0);
    // Bit 32 would be byte 4, one past the end.
    out.SetBitAt(32, true);
    out.SetBit(0, 9, true);
    out.SetByte(-1, 0xFF);
    // Only the WORD at offset 2 changed the peer's output image; each of the other writes was
    // dropped.
    EXPECT_EQ(ads_.OutputImage(kIoTask), (std::vector<uint8_t>{0, 0, 0xEF, 0xBE}));

    // An image that could not be obtained reads 0 and writes nowhere.
    TTCatIODataOutput wrong(&client, TAmsAddr{options.targetNetId, 999}, 4, nullptr);
    // Port 999 is not a task the fixture serves, so the image cannot be obtained.
    EXPECT_FALSE(wrong.Obtain());
    wrong.SetByte(0, 0xFF);
    EXPECT_EQ(wrong.GetByte(0), 0);
}

TEST_F(BhIoTest, ALayoutLargerThanTheBitTableStopsAtItsEnd)
{
    ads_.AddBits(kIoTask, "Inputs.In", 60, false);
    ads_.AddBits(kIoTask, "Outputs.Out", 60, true);
    TBhIo &io = Install();

    // Input 52 falls in the input block that starts at 96: 96 + (52 - 48) = 100, the last bit to
    // take a symbol here.
    EXPECT_EQ(io.BitInfo(100).name, QStringLiteral("inputs.in52"));
    EXPECT_EQ(io.BitInfo(95).name, QStringLiteral("outputs.out47"));
    // 53 inputs (0-52) fit; 60 - 53 = 7 are reported as not fitting.
    EXPECT_EQ(io.InputBitCount(), 53);
    // Outputs fill 24-47 and 72-95, so 48 fit and 60 - 48 = 12 are reported.
    EXPECT_EQ(io.OutputBitCount(), 48);
    EXPECT_EQ(D().GetCountOfBits(), 120);
    // The wait is for the later of the two lines, so by the time it returns both are in the log.
    const QStringList lines = WaitErrorLine(QStringLiteral("output bits do not fit"));
    EXPECT_TRUE(lines.contains(QStringLiteral("bhioe\tBeckhoff: 7 input bits do not fit the bit table and are not used (first: inputs.in53)")))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("bhioe\tBeckhoff: 12 output bits do not fit the bit table and are not used (first: outputs.out48)")));

    // Other numbers reach a spare bit, not input 100 and not past the table.
    ads_.SetInputBit(kIoTask, 52, true);
    // The new input comes in through the refresh, hence the polling.
    EXPECT_TRUE(Eventually([&] { return D().GetBit(100) != 0; }));
    EXPECT_FALSE(D().GetBit(101));
    // Bit 5000 and bit -1 are both outside the table; setting one and reading the other shows that
    // they reach the same spare bit.
    D().SetBit(5000, kIoTrue);
    EXPECT_TRUE(D().GetBit(-1));
    EXPECT_TRUE(D().GetBitSimulated(101));
    EXPECT_EQ(D().BitLinkName(101), QString());
    // Gate 100 covers bits 800-807, all outside the table, so each of them reads the spare bit
    // that was just set.
    EXPECT_EQ(D().GetGate(100), 0xFF) << "every bit of a far gate is the spare bit";
}

TEST_F(BhIoTest, EncoderSymbolsBecomeCountersAroundTheClocks)
{
    // Only symbols whose comment starts with "#Encoder" are taken, "#Encoder line" among them;
    // Status (no comment) and the BYTE Enc5 are left out of the list below.
    AddCounter("Inputs.Enc1", "WORD", "#Encoder", 0, 2);
    AddCounter("Inputs.Enc2", "DWORD", "#Encoder line", 4, 4);
    AddCounter("Inputs.Status", "WORD", "", 8, 2);
    AddCounter("Inputs.Enc4", "INT16", "#Encoder", 10, 2);
    AddCounter("Inputs.Enc5", "BYTE", "#Encoder", 12, 1);
    AddCounter("Inputs.Enc3", "DOUBLE", "#Encoder", 16, 8);
    AddCounter("Inputs.Enc6", "INT32", "#Encoder", 24, 4);
    TBhIo &io = Install();

    // The list follows the symbol order (Enc4 at offset 10 before Enc3 at 16); entry 0 is
    // simulated and entries 2 and 6 are clocks.
    const std::pair<const char *, const char *> expected[] = {
        {"simulated", ""}, {"16-bit", "inputs.enc1"}, {"clock", ""},  {"32-bit", "inputs.enc2"},
        {"16-bit", "inputs.enc4"}, {"double", "inputs.enc3"}, {"clock", ""}, {"32-bit", "inputs.enc6"},
    };
    ASSERT_EQ(io.CounterListSize(), 8);
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(io.CounterKind(n), QString::fromLatin1(expected[n].first)) << n;
        EXPECT_EQ(io.CounterName(n), QString::fromLatin1(expected[n].second)) << n;
    }
    // Seven counters: the eight entries minus the simulated entry 0, all on the first card.
    EXPECT_EQ(D().GetCountOfFysCounters(), 7);
    EXPECT_EQ(D().GetCountOfFysCountersOnCard(0), 7);
    EXPECT_EQ(D().GetCountOfFysCountersOnCard(1), 0);
    EXPECT_FALSE(D().IsCounterSimulated(1));
    EXPECT_TRUE(D().IsCounterSimulated(0));
}

TEST_F(BhIoTest, HardwareCountsRunOnAcrossWrapArounds)
{
    AddCounter("Inputs.Enc1", "WORD", "#Encoder", 0, 2);
    AddCounter("Inputs.Enc2", "DWORD", "#Encoder", 4, 4);
    AddCounter("Inputs.Enc3", "DOUBLE", "#Encoder", 8, 8);
    // The starting values sit just below each type's wrap, so the next values cross it.
    SetCounterInput<uint16_t>(0, 65530);
    SetCounterInput<uint32_t>(4, 0xFFFFFFF0u);
    SetCounterInput<double>(8, 12.5);
    Install();

    // The counts are taken after the first refresh; only the differences below are checked.
    const double word0 = D().ReadCounter(1);
    const double dword0 = D().ReadCounter(3);
    // 65530 to 4 across the 16-bit wrap is 6 + 4 = +10.
    SetCounterInput<uint16_t>(0, 4);      // +10 through the wrap
    // 0xFFFFFFF0 to 0x10 across the 32-bit wrap is 0x10 + 0x10 = +32.
    SetCounterInput<uint32_t>(4, 0x10u);  // +0x20 through the wrap
    EXPECT_TRUE(Eventually([&] { return D().ReadCounter(1) == word0 + 10; })) << D().ReadCounter(1) - word0;
    EXPECT_TRUE(Eventually([&] { return D().ReadCounter(3) == dword0 + 32; })) << D().ReadCounter(3) - dword0;
    // 4 back to 65534 is -6, leaving +4 from the start.
    SetCounterInput<uint16_t>(0, 65534); // -6 back through the wrap
    EXPECT_TRUE(Eventually([&] { return D().ReadCounter(1) == word0 + 4; }));
    // Counter 4 is the DOUBLE symbol, read as it stands, with no wrap handling.
    EXPECT_DOUBLE_EQ(D().ReadCounter(4), 12.5);

    // Setting a counter moves its offset; the hardware count is not touched.
    D().SetCounter(3, 100);
    EXPECT_DOUBLE_EQ(D().ReadCounter(3), 100);
    SetCounterInput<uint32_t>(4, 0x15u);
    // The count was 100 at 0x10; the hardware moves 0x10 to 0x15 = +5, so the counter reads 105.
    EXPECT_TRUE(Eventually([&] { return D().ReadCounter(3) == 105; }));
    uint32_t hardware = 0;
    memcpy(&hardware, ads_.InputImage(kCounterTask).data() + 4, 4);
    EXPECT_EQ(hardware, 0x15u);

    // Scale and direction apply to the count.
    D().SetCounterMultiplier(3, 2.0);
    D().SetCounterDirectionInverse(3, kIoTrue);
    D().SetCounter(3, 0);
    SetCounterInput<uint32_t>(4, 0x19u);
    // 0x15 to 0x19 is +4; times 2 is 8; inverted, -8.
    EXPECT_TRUE(Eventually([&] { return D().ReadCounter(3) == -8; }));

    // Numbers outside the list read the spare counter 0.
    D().SetCounter(0, 77);
    // 99 and -3 are outside the list of eight, so both read counter 0, which was just set to 77.
    EXPECT_DOUBLE_EQ(D().ReadCounter(99), 77);
    EXPECT_DOUBLE_EQ(D().ReadCounter(-3), 77);
}

TEST_F(BhIoTest, TheClockCounts10000PerSecond)
{
    // Time starts at 50 s on a manual clock, so the counter values below depend only on Advance.
    TIoManualTime time(50.0);
    Install();
    EXPECT_DOUBLE_EQ(D().ReadCounter(2), 0.0);
    time.Advance(1.5);
    // 1.5 s × 10000 = 15000.
    EXPECT_DOUBLE_EQ(D().ReadCounter(2), 15000.0);
    D().SetCounterMultiplier(2, 0.0001);
    D().SetCounter(2, 0);
    time.Advance(0.25);
    // With the multiplier 0.0001 the clock counter reads seconds: 0.25 s.
    EXPECT_NEAR(ClockValue(), 0.25, 1e-9);
    ReleaseIoBackEnd(); // before the manual time goes
}

TEST_F(BhIoTest, NotConnectedEverythingIsSimulated)
{
    // The port is kept so the back end can be pointed at it after the fixture stops.
    const uint16_t port = ads_.Port();
    ads_.Stop(); // nobody listens there now
    TIoManualTime time(10.0);
    TBhIo &io = Install(port);
    EXPECT_FALSE(io.Connected());
    EXPECT_FALSE(D().IsCardOK());
    // Without a connection there is no layout, only the simulated table of 48 bits on one card.
    EXPECT_EQ(D().GetCountOfBits(), 48);
    EXPECT_EQ(D().GetCountOfCards(), 1);
    EXPECT_TRUE(D().GetBitSimulated(3));
    D().SetBit(3, kIoTrue);
    EXPECT_TRUE(D().GetBit(3));
    // The call returns true, yet the counter stays simulated while nothing is connected.
    EXPECT_TRUE(D().SetCounterSimulated(1, kIoFalse));
    EXPECT_TRUE(D().IsCounterSimulated(1));
    const QStringList lines = WaitErrorLine(QStringLiteral("No ADS connection"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("bhioe\tBeckhoff: No ADS connection: no connection to 127.0.0.1:")))
        << lines.last().toStdString();

    // A simulated counter runs at the speed it is given, in value units per second.
    D().SetCntSpeedMultiplier(3, 0.5);
    D().SetCounterMultiplier(3, 0.5);
    D().SetCntSpeed(3, 100);
    time.Advance(2.0);
    // Equal multipliers cancel: 100 per second × 2 s = 200.
    EXPECT_DOUBLE_EQ(D().ReadCounter(3), 200.0);
    EXPECT_DOUBLE_EQ(D().ReadCntSpeed(3), 100.0);

    // Multiplier and speed multiplier move together while they are equal.
    D().SetCounterMultiplier(4, 0.5);
    D().SetCntSpeedMultiplier(4, 0.5);
    // Both multipliers were 0.5, so the speed multiplier follows this change to 0.2, and speed 10
    // for 1 s gives 10.
    D().SetCounterMultiplier(4, 0.2);
    D().SetCntSpeed(4, 10);
    time.Advance(1.0);
    EXPECT_NEAR(D().ReadCounter(4), 10.0, 1e-9) << "speed multiplier followed to 0.2";
    // Now 0.3 against 0.2: no longer equal, so the 0.6 below leaves the speed multiplier at 0.3.
    D().SetCntSpeedMultiplier(4, 0.3);
    D().SetCounterMultiplier(4, 0.6);
    D().SetCounterMultiplier(4, 1e-9); // too small: ignored
    D().SetCounter(4, 0);
    D().SetCntSpeed(4, 30);
    time.Advance(1.0);
    EXPECT_NEAR(D().ReadCounter(4), 60.0, 1e-9) << "0.6 / 0.3 × 30";
    ReleaseIoBackEnd();
}

TEST_F(BhIoTest, BadSymbolTablesAreRefusedWithALine)
{
    ads_.AddBits(kIoTask, "Inputs.In", 30, false);
    ads_.AddBits(kIoTask, "Outputs.Out", 10, true);
    AddCounter("Inputs.Enc1", "WORD", "#Encoder", 0, 2);
    struct Case
    {
        TAdsFixture::TFault fault;
        const char *line;
    };
    // Each fault leaves the connection standing but refuses the symbol table; the expected line
    // names the task port and the reason.
    const Case cases[] = {
        {TAdsFixture::TFault::TruncatedSymbolTable, "bhioe\tBeckhoff: Failed to load symbol table (task port 301: "},
        {TAdsFixture::TFault::SymbolInfoError, "bhioe\tBeckhoff: Failed to load symbol info (task port 301: ADS error 0x700"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ads_.SetFault(c.fault);
        TBhIo &io = Install();
        // The connection itself stands; only the layout is refused, so the table falls back to the
        // simulated 48 bits and counter 1 stays simulated.
        EXPECT_TRUE(io.Connected());
        EXPECT_FALSE(io.BitInfo(0).hasImage);
        EXPECT_TRUE(D().GetBitSimulated(0));
        EXPECT_EQ(D().GetCountOfBits(), 48);
        EXPECT_EQ(io.CounterKind(1), QStringLiteral("simulated"));
        const QStringList lines = WaitErrorLine(QStringLiteral("Failed connect counters task"));
        bool found = false;
        for (const QString &l : lines)
            found = found || l.startsWith(QString::fromLatin1(c.line));
        EXPECT_TRUE(found) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("bhioe\tBeckhoff: Failed connect counters task")));
        // Each case makes a new back end, so the one from the case before must go first.
        ReleaseIoBackEnd();
        ads_.SetFault(TAdsFixture::TFault::None);
        log_->Clear(); // the next case's lines repeat this one's
    }
}

TEST_F(BhIoTest, APeerThatClosesIsReconnected)
{
    ads_.AddBits(kIoTask, "Inputs.In", 30, false);
    ads_.AddBits(kIoTask, "Outputs.Out", 10, true);
    Install();
    EXPECT_EQ(ads_.ConnectionCount(), 1);

    // The fixture's CloseAfterRequests fault is set with 3, and the back end must reconnect by
    // itself, every 50 ms here.
    ads_.SetFault(TAdsFixture::TFault::CloseAfterRequests, 3);
    WaitErrorLine(QStringLiteral("made again"));
    const QString text = ErrorText();
    EXPECT_TRUE(text.contains(QStringLiteral("bhioe\tBeckhoff: ADS connection lost: the peer closed the connection")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Beckhoff: ADS connection to 127.0.0.1:%1 made again").arg(ads_.Port())));
    // The fixture counts a connection on its own thread, after the program has logged it.
    EXPECT_TRUE(ads_.WaitUntil([&] { return ads_.ConnectionCount() >= 2; }, 5000));

    // Inputs and outputs work again on the new connection.
    ads_.SetInputBit(kIoTask, 5, true);
    EXPECT_EQ(D().WaitBitConditionOn(5, 10000, 0), iwReached);
    // Bit 26 is output symbol 2 (26 - 24), on the new connection.
    D().SetBit(26, kIoTrue);
    EXPECT_TRUE(ads_.WaitUntil([&] { return ads_.OutputBit(kIoTask, 2); }, 5000));
}

TEST_F(BhIoTest, APeerThatStopsAnsweringCostsTimeOutsNotAHang)
{
    ads_.AddBits(kIoTask, "Inputs.In", 30, false);
    ads_.AddBits(kIoTask, "Outputs.Out", 10, true);
    Install();
    ads_.SetInputBit(kIoTask, 1, true);
    EXPECT_EQ(D().WaitBitConditionOn(1, 10000, 0), iwReached);

    // From here on no request is answered; each one costs the 300 ms ADS time-out.
    ads_.SetFault(TAdsFixture::TFault::NoAnswer);
    // Reads end (a time-out, then at once while the connection is down) and inputs read 0.
    EXPECT_TRUE(Eventually([&] { return D().GetBit(1) == 0; }, 20000));
    D().SetBit(24, kIoTrue);
    const QStringList lines = WaitErrorLine(QStringLiteral("no answer in time"));
    EXPECT_TRUE(ErrorText().contains(QStringLiteral("bhioe\tBeckhoff: Failed to exchange the ")))
        << lines.join(QLatin1Char('\n')).toStdString();
    // The threads stop when asked, though every request meets silence.
    D().DeleteDriver();
    EXPECT_FALSE(TBhIo::Instance()->Connected());
}

// The I/O window on the TwinCAT back end, over the socket: an input the peer sets shows in the
// window, and a box the operator clicks switches the peer's output.
TEST_F(BhIoTest, TheIoWindowShowsThePeersInputsAndSwitchesItsOutputs)
{
    ads_.AddBits(kIoTask, "Inputs.In", 30, false);
    ads_.AddBits(kIoTask, "Outputs.Out", 10, true);
    // The names file gives bit 2 the name "Cutter up" and bit 24 the name "Cutter down"; every
    // other bit has only its number.
    QByteArray names; // a line per bit, in bit order
    for (int b = 0; b < 25; ++b)
        names += QByteArray::number(b) + (b == 2 ? " Cutter up" : b == 24 ? " Cutter down" : "") + "\n";
    WriteFile(Cwd() + QStringLiteral("/ionames.txt"), names);
    Install();
    TFormIO form;
    form.Show();
    TqIoBit *input = form.Bits()->Bit(2);
    // Bit 24 is output symbol 0, so the clicks below show at the peer's output 0.
    TqIoBit *output = form.Bits()->Bit(24);
    ASSERT_TRUE(input && output);
    EXPECT_EQ(output->Caption(), QStringLiteral("24 Cutter down"));
    EXPECT_FALSE(input->Checked());

    ads_.SetInputBit(kIoTask, 2, true);
    EXPECT_TRUE(PumpUntil([&] { return input->Checked(); }, 5000)) << "the window's refresh shows the input";
    EXPECT_TRUE(form.GetBitByName(QStringLiteral("Cutter up")));

    // Each click toggles the output: on, then off again.
    output->Box()->click();
    EXPECT_TRUE(ads_.WaitUntil([&] { return ads_.OutputBit(kIoTask, 0); }, 5000));
    output->Box()->click();
    EXPECT_TRUE(ads_.WaitUntil([&] { return !ads_.OutputBit(kIoTask, 0); }, 5000));
    // The output was off before this call, so it returns false, and the name alone is enough to
    // switch the peer's output 0 on.
    EXPECT_FALSE(form.SetBitByName(QStringLiteral("Cutter down"), true)) << "was off";
    EXPECT_TRUE(ads_.WaitUntil([&] { return ads_.OutputBit(kIoTask, 0); }, 5000));
}

} // namespace
