#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <vector>

#include "drives/modbus.h"
#include "support/eventually.h"
#include "qcomp/drives/slaveline.h"

namespace {

QByteArray Bytes(std::initializer_list<int> v)
{
    QByteArray b;
    for (int x : v)
        b.append(char(x));
    return b;
}

// A master on the test line with short time-outs, so that a silent slave costs little.
std::unique_ptr<TModbus> MasterOn(TSlaveLine &line, double resends = 2)
{
    auto m = std::make_unique<TModbus>();
    TCom485Settings s;
    s.readTotalConstant = 150;
    s.readInterval = 50;
    m->Com().SetSettings(s);
    m->Com().SetDevice(line.MasterDevice());
    m->Com().SetShowErrors(false);
    m->SetResends(resends);
    return m;
}

class ModbusLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line.Start(1));
        master = MasterOn(line);
        ASSERT_TRUE(master->Open());
    }
    TSlaveLine line;
    std::unique_ptr<TModbus> master;
};

} // namespace

TEST(ModbusFrames, CrcOfKnownFrameAndExceptionTexts)
{
    EXPECT_EQ(ModbusCrc16(Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01})), 0x0A84);
    EXPECT_EQ(WithCrc(Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01})).right(2), Bytes({0x84, 0x0A}));
    EXPECT_EQ(ModbusCrc16(WithCrc(Bytes({0x11, 0x10, 0x00, 0x01}))), 0);
    EXPECT_EQ(ModbusExceptionText(0x22), "Can not change during run");
    EXPECT_EQ(ModbusExceptionText(33), "Illegal value");
    EXPECT_EQ(ModbusExceptionText(3), "Unknown");
}

TEST_F(ModbusLine, FramesOnTheWireAndValuesBack)
{
    QString error;
    ASSERT_TRUE(master->WriteReg2(1, 0x0001, 1, 3000, error)) << error.toStdString();
    ASSERT_TRUE(master->WriteReg(1, 0x0010, 0xBEEF, error)) << error.toStdString();
    EXPECT_EQ(line.Get(1), 1);
    EXPECT_EQ(line.Get(2), 3000);
    EXPECT_EQ(line.Get(0x10), 0xBEEF);
    quint16 v1 = 0, v2 = 0;
    ASSERT_TRUE(master->ReadReg2(1, 1, v1, v2, error));
    EXPECT_EQ(v1, 1);
    EXPECT_EQ(v2, 3000);
    line.Set(0, 0xFFFE);
    ASSERT_TRUE(master->ReadReg(1, 0, v1, error));
    EXPECT_EQ(v1, 0xFFFE); // unsigned
    EXPECT_TRUE(error.isEmpty());
    const QStringList reqs = line.TakeRequests();
    ASSERT_EQ(reqs.size(), 4);
    EXPECT_EQ(reqs[0], "01 10 00 01 00 02 04 00 01 0B B8 " + HexBytes(WithCrc(Bytes({1, 0x10, 0, 1, 0, 2, 4, 0, 1, 0x0B, 0xB8})).right(2)));
    EXPECT_EQ(reqs[1].left(26), "01 10 00 10 00 01 02 BE EF");
    EXPECT_EQ(reqs[3], "01 03 00 00 00 01 84 0A");
}

// Every fault mode of the peer with "Nr of resends" 2: the result, the text, and how often the
// request went out.
TEST_F(ModbusLine, FaultModes)
{
    struct Case
    {
        const char *mode;
        bool ok;
        const char *text;
        int sent;
    };
    const Case cases[] = {
        {"normal", true, "", 1},
        {"noanswer", false, "Modbus len error", 3},
        {"retry", true, "", 2},
        {"badcrc", false, "Modbus crc error", 1},
        {"exception 34", false, "Can not change during run", 1},
        {"exception 2", false, "Illegal data address", 1},
        {"exception 7", false, "Unknown", 1},
        {"wrongslave", false, "Modbus wrong slave", 1},
        {"noise", true, "", 1},
        {"flood", false, "Modbus len error", 3}, // garbage that never ends: each try gives up
    };
    line.Set(5, 1234);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        line.Mode(QString::fromLatin1(c.mode));
        line.TakeRequests();
        quint16 v = 99;
        QString error = QStringLiteral("old");
        EXPECT_EQ(master->ReadReg(1, 5, v, error), c.ok);
        EXPECT_EQ(error.toStdString(), std::string(c.text));
        EXPECT_EQ(v, c.ok ? 1234 : 0);
        EXPECT_EQ(line.TakeRequests().size(), c.sent);
        // A write in the same mode fails or succeeds the same way. (The echo of a write to
        // another address may hold this slave's address byte, so its text may differ.)
        line.TakeRequests();
        EXPECT_EQ(master->WriteReg(1, 6, 77, error), c.ok);
        if (QLatin1String(c.mode) != QLatin1String("wrongslave"))
            EXPECT_EQ(error.toStdString(), std::string(c.text));
        else
            EXPECT_FALSE(error.isEmpty());
    }
}

// Threads on one line never interleave frames: the line lock covers whole transactions.
TEST_F(ModbusLine, ConcurrentTransactionsStayWhole)
{
    for (int r = 0; r < 4; ++r)
        line.Set(100 + r, 1000 + r);
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                quint16 v = 0;
                QString error;
                if (!master->ReadReg(1, 100 + t, v, error) || v != 1000 + t)
                    ++bad;
            }
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(bad.load(), 0);
    // The lock is free again.
    std::unique_lock lock(master->LineLock(), std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock());
}

// A thread that takes the line again right after its transaction goes behind the one that was
// already waiting (a stop is not starved by a positioning loop); the holder may nest.
TEST(ModbusLineLock, HandedOverInTheOrderOfAsking)
{
    TLineLock lock;
    std::vector<char> order;
    lock.lock();
    lock.lock(); // nested in the same thread
    std::thread waiter([&] {
        lock.lock();
        order.push_back('w');
        lock.unlock();
    });
    ASSERT_TRUE(Eventually([&] { return lock.Waiting() == 1; }));
    lock.unlock();
    EXPECT_EQ(lock.Waiting(), 1); // still held once
    lock.unlock();
    lock.lock();
    order.push_back('h');
    lock.unlock();
    waiter.join();
    EXPECT_EQ(order, (std::vector<char>{'w', 'h'}));
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(ModbusPort, DevicesThatAreNoSerialPort)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain");
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    for (const QString &device : {dir.filePath("missing"), plain, QStringLiteral("/dev/null")}) {
        SCOPED_TRACE(device.toStdString());
        TCom485 com;
        com.SetDevice(device);
        int asked = 0;
        com.SetAskRetry([&](const QString &text) {
            EXPECT_TRUE(text.startsWith("Error opening COM1")) << text.toStdString();
            EXPECT_TRUE(text.contains(device)) << text.toStdString();
            return ++asked < 2; // Retry once, then Abort
        });
        EXPECT_FALSE(com.Open());
        EXPECT_FALSE(com.Opened());
        EXPECT_EQ(asked, 2);
        EXPECT_FALSE(com.Write(Bytes({1, 2, 3})));
        EXPECT_TRUE(com.Read(3).isEmpty());
    }
    // A line that is not open fails every transaction at once, each try wrapped in the pacing.
    struct Counting : TPadBefore
    {
        int before = 0, after = 0;
        void Before(int) override { ++before; }
        void After(int) override { ++after; }
    };
    auto pacing = std::make_unique<Counting>();
    Counting *p = pacing.get();
    TModbus m(std::move(pacing));
    m.SetResends(2);
    QString error;
    quint16 v = 5;
    EXPECT_FALSE(m.ReadReg(1, 0, v, error));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(error, "Modbus len error");
    EXPECT_EQ(p->before, 3);
    EXPECT_EQ(p->after, 3);
}

// Line settings that cannot be applied leave the port closed (and free for the next try).
TEST(ModbusPort, FailedLineSettingsCloseThePort)
{
    TSlaveLine line;
    ASSERT_TRUE(line.Start(1));
    TCom485 com;
    com.SetDevice(line.MasterDevice());
    com.SetShowErrors(false);
    com.SetLineSettingsOverride([](int, QString &error) {
        error = "refused";
        return false;
    });
    EXPECT_FALSE(com.Open());
    EXPECT_FALSE(com.Opened());
    // The exclusive hold went with the descriptor: a second port opens the device at once.
    TCom485 again;
    again.SetDevice(line.MasterDevice());
    again.SetShowErrors(false);
    EXPECT_TRUE(again.Open());
}

TEST(ModbusPort, DevicePathFromPortNumber)
{
    EXPECT_EQ(ComDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(ComDevicePath(12), "/dev/ttyS11");
    EXPECT_EQ(StopBitsFromText("1.5"), 1);
    EXPECT_EQ(StopBitsFromText("x"), 0);
    EXPECT_EQ(ParityFromText("Mark"), 3);
    EXPECT_EQ(ParityFromText("?"), 0);
}

TEST(ModbusPacing, GapsByTime)
{
    double now = 10.0;
    std::vector<double> slept;
    TPadBeforeByTime p;
    p.SetClock([&] { return now; });
    p.SetSleep([&](double s) { slept.push_back(s); now += s; });
    p.SetMinDt(0.002);
    p.SetMinDtSame(0.01);
    p.After(1);
    now += 0.004;
    p.Before(1); // same slave: 0.01 - 0.004
    ASSERT_EQ(slept.size(), 1u);
    EXPECT_NEAR(slept[0], 0.006, 1e-9);
    p.After(1);
    now += 0.001;
    p.Before(2); // another slave: "Min dt sending"
    ASSERT_EQ(slept.size(), 2u);
    EXPECT_NEAR(slept[1], 0.001, 1e-9);
    p.After(2);
    now += 3.5; // a long silence: no wait at all
    p.Before(2);
    EXPECT_EQ(slept.size(), 2u);
    // "Min dt same" negative: the general gap applies to the same slave too.
    p.SetMinDtSame(-1);
    p.After(2);
    now += 0.0005;
    p.Before(2);
    ASSERT_EQ(slept.size(), 3u);
    EXPECT_NEAR(slept[2], 0.0015, 1e-9);
    // Missing "Min dt sending" counts 0.01 s; a gap of 0 never waits.
    TPadBeforeByTime q;
    q.SetClock([&] { return now; });
    q.SetSleep([&](double s) { slept.push_back(s); });
    q.After(3);
    q.Before(4);
    EXPECT_NEAR(slept.back(), 0.01, 1e-9);
    q.SetMinDt(0);
    const size_t n = slept.size();
    q.Before(4);
    EXPECT_EQ(slept.size(), n);
}

TEST(ModbusSlave, SimulatedAndUsable)
{
    TModbus line;
    TModBusSlave s(&line, 3);
    s.SetSimulated(true);
    quint16 v1 = 11, v2 = 22;
    EXPECT_TRUE(s.ReadReg(1, v1));
    EXPECT_TRUE(s.ReadReg2(1, v1, v2));
    EXPECT_EQ(v1, 11);
    EXPECT_EQ(v2, 22);
    EXPECT_FALSE(s.WriteReg(1, 5));
    EXPECT_TRUE(s.IsUsable()); // simulated: no open port needed
    s.SetEnabled(false);
    EXPECT_FALSE(s.IsUsable());
    s.SetEnabled(true);
    s.SetSlave(-3);
    EXPECT_FALSE(s.IsUsable());
    s.SetSlave(3);
    s.SetSimulated(false);
    EXPECT_FALSE(s.IsUsable()); // port closed
    TModBusSlave none(nullptr, 1);
    EXPECT_FALSE(none.IsUsable());
    EXPECT_FALSE(none.ReadReg(1, v1));
}
