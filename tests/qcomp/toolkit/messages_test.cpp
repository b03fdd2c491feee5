/*
 * Tests the toolkit's cross-thread messages, handle lifetime, calls run on the GUI thread and its
 * timer. Worker threads post messages, then PumpUntil processes events until they are all handled.
 * The tests check that messages arrive on the GUI thread, in order for each sender, with their own
 * copy of the text. They also check that a deleted form's handle drops messages, and that
 * RunOnGuiThread returns true when the call ran and false when it was cancelled or its wait ran
 * out.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "toolkit/form.h"
#include "toolkit/handles.h"
#include "toolkit/messages.h"
#include <QThread>
#include "toolkit/timer.h"

namespace {

// Processes events until `done` or a deadline; never sleeps blindly.
template <class Pred>
bool PumpUntil(Pred done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    // Events are processed in slices of at most 10 ms, so the deadline is checked often; done() is
    // asked once more at the end, so a condition that became true at the deadline still counts.
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

TEST(Messages, PostedFromThreadsArriveOnTheGuiThreadInOrderWithText)
{
    TForm form;
    std::vector<TMessage> got;
    std::atomic<bool> wrongThread{false};
    // got is only safe to push to if every message arrives on the GUI thread, which is what
    // wrongThread records.
    form.OnMessage(Msg::WM_USER + 5, [&](TMessage &m) {
        if (QThread::currentThread() != qApp->thread())
            wrongThread = true;
        got.push_back(m);
    });
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                QString text = QStringLiteral("t%1-%2").arg(t).arg(i);
                // wParam carries the thread index and lParam the sequence number, so each sender's
                // order can be checked after delivery.
                PostMessage(form.Handle(), Msg::WM_USER + 5, t, i, text);
                text.fill(QLatin1Char('x')); // the sender's buffer changes: the message keeps its copy
            }
        });
    for (auto &th : threads)
        th.join();
    ASSERT_TRUE(PumpUntil([&] { return got.size() == kThreads * kEach; }));
    EXPECT_FALSE(wrongThread);
    // next[t] is the lParam expected next from thread t; for example, the third message from
    // thread 2 must carry lParam 2. Messages from different threads may interleave freely.
    std::vector<int> next(kThreads, 0);
    for (const TMessage &m : got) {
        EXPECT_EQ(m.lParam, next[m.wParam]++) << "out of order for thread " << m.wParam;
        EXPECT_EQ(m.text, QStringLiteral("t%1-%2").arg(m.wParam).arg(m.lParam));
    }
}

TEST(Messages, HandleGoneMeansDropped)
{
    THandle h = 0;
    {
        auto *form = new TForm;
        h = form->Handle();
        int seen = 0;
        form->OnMessage(Msg::WM_USER, [&](TMessage &) { ++seen; });
        EXPECT_TRUE(PostMessage(h, Msg::WM_USER));
        delete form; // with a message still queued
    }
    // Once the queued message has been processed, the stale handle must lead nowhere: posting
    // fails, HandleTarget is null and SendMessage yields 0.
    QCoreApplication::processEvents();
    EXPECT_FALSE(PostMessage(h, Msg::WM_USER));
    EXPECT_EQ(HandleTarget(h), nullptr);
    EXPECT_EQ(SendMessage(h, Msg::WM_USER), 0);
}

TEST(Messages, RunOnGuiThreadRunsOrIsCancelledButNeverHangs)
{
    int ran = 0;
    std::atomic<bool> result{false};
    std::thread worker([&] { result = RunOnGuiThread([&] { ++ran; }); });
    // The worker stays blocked until the GUI thread pumps, which PumpUntil does here, so the join
    // comes only after ran reaches 1.
    ASSERT_TRUE(PumpUntil([&] { return ran == 1; }));
    worker.join();
    EXPECT_TRUE(result);

    // The GUI thread is busy (not pumping): the worker gives up when told to, and the call
    // that never started is skipped later.
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    std::thread waiting([&] {
        result = RunOnGuiThread([&] { ++ran; }, &cancel);
        finished = true;
    });
    // The GUI thread pumps nothing here, so the call is still queued when cancel makes the waiting
    // thread return false; the later processEvents must then skip it, keeping ran at 1.
    cancel = true;
    waiting.join();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(result);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);

    // Nothing pumps while late runs, so the false result can only come from the third argument
    // ending the wait.
    std::thread late([&] { result = RunOnGuiThread([&] { ++ran; }, nullptr, 50); });
    late.join();
    EXPECT_FALSE(result);
}

TEST(Timer, IntervalZeroNeverFiresOthersDo)
{
    TTimer zero, fast;
    int zeroTicks = 0, fastTicks = 0;
    QObject::connect(&zero, &TTimer::OnTimer, [&] { ++zeroTicks; });
    QObject::connect(&fast, &TTimer::OnTimer, [&] { ++fastTicks; });
    zero.SetInterval(0);
    fast.SetInterval(5);
    ASSERT_TRUE(PumpUntil([&] { return fastTicks >= 3; }));
    EXPECT_EQ(zeroTicks, 0);
    fast.SetEnabled(false);
    const int now = fastTicks;
    // Pumps the full 50 ms with a condition that never holds, enough time for about ten 5 ms ticks
    // if the disabled timer still fired.
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(fastTicks, now);
}
