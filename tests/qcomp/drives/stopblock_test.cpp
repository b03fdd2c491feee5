#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>
#include <chrono>
#include <thread>

#include "drives/stopblock.h"
#include "platform/sharedmemory.h"
#include "toolkit/messages.h"

namespace {

class TInbox : public QObject, public TMessageTarget
{
public:
    TInbox() { handle = AllocateHandle(this); }
    ~TInbox() override { ReleaseHandle(handle); }
    void WndProc(TMessage &m) override
    {
        if (m.msg == Msg::StopChanged)
            got.push_back(int(m.wParam));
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
    std::vector<int> got;
};

void Pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A block of a name of its own, so that tests never meet a running program's.
class StopBlockTest : public ::testing::Test
{
protected:
    void SetUp() override { name = "test-" + QUuid::createUuid().toString(QUuid::WithoutBraces); }
    void TearDown() override { TNamedSharedMemory::Remove(name); }

    // The stop program with one command; its output.
    QString Stopp(const QString &command)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ILVO_STOP_BLOCK", name);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(STOPP_PROGRAM, {command});
        EXPECT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QString name;
};

} // namespace

TEST_F(StopBlockTest, WindowsAndMessages)
{
    TStop block(name);
    ASSERT_TRUE(block.Shared());
    std::vector<std::unique_ptr<TInbox>> windows;
    for (int i = 0; i < TStop::kMaxWindows; ++i) {
        windows.push_back(std::make_unique<TInbox>());
        EXPECT_TRUE(block.RegisterWindow(windows.back()->handle));
    }
    EXPECT_TRUE(block.RegisterWindow(windows[3]->handle)); // already there
    TInbox extra;
    EXPECT_FALSE(block.RegisterWindow(extra.handle));      // the 21st
    block.SetStop(windows[0]->handle, true);
    Pump();
    EXPECT_TRUE(block.StopRequested());
    EXPECT_TRUE(windows[0]->got.empty());
    for (int i = 1; i < TStop::kMaxWindows; ++i)
        EXPECT_EQ(windows[size_t(i)]->got, std::vector<int>{1});
    EXPECT_TRUE(extra.got.empty());
    // Unregistering closes the gap, so the 21st fits now.
    EXPECT_TRUE(block.UnregisterWindow(windows[5]->handle));
    EXPECT_FALSE(block.UnregisterWindow(windows[5]->handle));
    EXPECT_EQ(block.WindowCount(), TStop::kMaxWindows - 1);
    EXPECT_TRUE(block.RegisterWindow(extra.handle));
    block.SetStop(0, false);
    Pump();
    EXPECT_EQ(extra.got, std::vector<int>{0});
    EXPECT_FALSE(block.StopRequested());
}

// Two processes share the state: the stop program sets and clears it, and this process's
// windows hear of it.
TEST_F(StopBlockTest, SharedWithTheStopProgram)
{
    TStop block(name);
    TInbox window;
    ASSERT_TRUE(block.RegisterWindow(window.handle));
    Stopp("--set");
    EXPECT_TRUE(block.StopRequested());
    block.Poll();
    Pump();
    EXPECT_EQ(window.got, std::vector<int>{1});
    Stopp("--clear");
    EXPECT_FALSE(block.StopRequested());
    block.SetStop(window.handle, true);
    EXPECT_EQ(Stopp("--state"), "1");
    block.SetStop(window.handle, false);
    EXPECT_EQ(Stopp("--state"), "0");

    // The close request reaches the stop program only from the last registered window.
    TStop stopProgram(name);
    stopProgram.SetStopProgram(true);
    EXPECT_TRUE(block.StopProgramPresent());
    TInbox other;
    ASSERT_TRUE(block.RegisterWindow(other.handle));
    EXPECT_FALSE(block.CloseStopProgram(window.handle));
    ASSERT_TRUE(block.UnregisterWindow(other.handle));
    EXPECT_TRUE(block.CloseStopProgram(window.handle));
    EXPECT_TRUE(stopProgram.CloseRequested());
}

// A STOP left by processes that have all ended does not stay.
TEST_F(StopBlockTest, StaleStopOfEndedProcessesIsDropped)
{
    Stopp("--set");
    EXPECT_EQ(Stopp("--state"), "0"); // the setter ended: the next user starts afresh
    {
        TStop holder(name);
        holder.SetStop(0, true);
        EXPECT_EQ(Stopp("--state"), "1"); // while a holder lives, the state stands
    }
    TStop later(name);
    EXPECT_FALSE(later.StopRequested());
}
