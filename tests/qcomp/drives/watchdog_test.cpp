#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "drives/watchdog.h"
#include "toolkit/messages.h"

namespace {

class TReceiver : public QObject, public TMessageTarget
{
public:
    TReceiver() { handle = AllocateHandle(this); }
    ~TReceiver() override { ReleaseHandle(handle); }
    void WndProc(TMessage &m) override
    {
        if (m.msg == Msg::InverterFault)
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
};

void PumpUntil(const std::function<bool()> &done, int ms = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

// The poll walks the usable inverters that are not failed, and a fault is posted as 1124 with
// the inverter's tag.
TEST(WatchDog, PollsUsableInvertersAndPostsFaults)
{
    TReceiver receiver;
    std::atomic<int> asked[3] = {0, 0, 0};
    std::atomic<bool> faulty2{true};
    std::vector<TWatchedInverter> list(3);
    for (int i = 0; i < 3; ++i) {
        list[size_t(i)].tag = i;
        list[size_t(i)].failed = [] { return false; };
        list[size_t(i)].usable = [i] { return i != 1; }; // inverter 1 is not in use
        list[size_t(i)].faultFree = [&, i] {
            ++asked[i];
            return !(i == 2 && faulty2.load());
        };
    }
    TWatchDog w(list, [] { return 3; }, [] { return 0.005; }, Msg::InverterFault, receiver.handle);
    ASSERT_TRUE(w.WaitPolls(8, 3000));
    PumpUntil([&] { return !receiver.got.empty(); });
    w.Terminate();
    EXPECT_GT(asked[0].load(), 0);
    EXPECT_EQ(asked[1].load(), 0);
    EXPECT_GT(asked[2].load(), 0);
    ASSERT_FALSE(receiver.got.empty());
    EXPECT_EQ(receiver.got[0], std::make_pair(2, 1));
}

// Traffic on the line keeps resetting the period: no poll while the line is busy.
TEST(WatchDog, ResetPostponesThePoll)
{
    std::vector<TWatchedInverter> list(1);
    list[0].faultFree = [] { return true; };
    // A period long beside the reset interval, so that a busy machine cannot slip a poll in
    // between two resets.
    TWatchDog w(list, nullptr, [] { return 2.0; }, Msg::InverterFault, 0);
    ASSERT_TRUE(w.WaitPolls(1, 5000)); // the first poll comes at once
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end) {
        w.Reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(w.Polls(), 1);
    EXPECT_TRUE(w.WaitPolls(2, 10000));
}

// Pausing while a poll holds the line does not freeze the line: the poll ends and releases
// the lock, then the thread parks until Continue, which polls at once.
TEST(WatchDog, PauseIsCooperative)
{
    std::mutex lineLock;
    std::atomic<bool> inPoll{false};
    std::vector<TWatchedInverter> list(1);
    list[0].faultFree = [&] {
        std::lock_guard lock(lineLock);
        inPoll = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        inPoll = false;
        return true;
    };
    TWatchDog w(list, nullptr, [] { return 10.0; }, Msg::InverterFault, 0);
    while (!inPoll)
        std::this_thread::yield();
    w.Pause();
    w.Pause(); // nested
    {
        // Positioning takes the line within the poll's own length.
        std::unique_lock lock(lineLock, std::defer_lock);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!lock.try_lock() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(lock.owns_lock());
    }
    EXPECT_TRUE(w.Paused());
    const int polls = w.Polls();
    w.Continue();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(w.Polls(), polls); // still paused once
    w.Continue();
    EXPECT_TRUE(w.WaitPolls(polls + 1, 2000)); // polls at once, long before the 10 s period
}
