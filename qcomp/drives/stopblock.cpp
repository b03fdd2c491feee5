/*
 * Shares one stop state among processes through a named shared memory block, or through a zeroed
 * private block when mapping fails. A spin lock word in the block guards the window table, its
 * count and the holder list, while the state, the stop program's flags and the change counter are
 * atomics used without it. SetStop writes the state, raises the counter and posts to this
 * process's windows. The Poll timers of other processes see the counter move and post the current
 * state to their windows.
 */
#include "drives/stopblock.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "platform/sharedmemory.h"
#include "toolkit/messages.h"

namespace {

constexpr int kMaxHolders = 32;

// Signal 0 only checks that the process exists; EPERM means it exists under another user, so it
// counts as alive. A pid of 0 or less, as in a free slot, is never alive.
bool Alive(int32_t pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

} // namespace

// The original record first (little-endian 32-bit words), then what several processes need.
struct TStop::Layout
{
    std::atomic<int32_t> state;
    std::atomic<int32_t> stopWindow;
    int32_t count;
    int32_t windows[kMaxWindows];
    int32_t windowPids[kMaxWindows];
    std::atomic<int32_t> stopPid;
    // Raised by one on each SetStop; Poll compares it only for equality, so wrapping past the top
    // does no harm.
    std::atomic<uint32_t> change;
    std::atomic<int32_t> changePid;
    std::atomic<int32_t> closeRequest;
    std::atomic<int32_t> lock;
    int32_t holders[kMaxHolders];
};

static_assert(std::atomic<int32_t>::is_always_lock_free, "the block is shared between processes");

QString TStop::DefaultName()
{
    const QString env = qEnvironmentVariable("ILVO_STOP_BLOCK");
    return env.isEmpty() ? QStringLiteral("TStop mapping") : env;
}

TStop::TStop(const QString &name) : memory_(std::make_unique<TNamedSharedMemory>())
{
    if (memory_->Open(name, sizeof(Layout))) {
        block_ = static_cast<Layout *>(memory_->Data());
        shared_ = true;
        created_ = memory_->Created();
    } else {
        privateBlock_ = std::make_unique<Layout>();
        std::memset(static_cast<void *>(privateBlock_.get()), 0, sizeof(Layout));
        block_ = privateBlock_.get();
        created_ = true;
    }
    Attach();
    // Read after Attach, so changes made before this process joined are not posted by its first
    // Poll.
    seenChange_ = block_->change.load();
}

TStop::~TStop()
{
    // timer_ is a QPointer: once the application has deleted the timer it reads null, and nothing
    // is deleted twice. Deleting it first stops Poll from running during the teardown.
    delete timer_.data();
    Lock();
    const int32_t me = int32_t(getpid());
    // This process's windows and its place among the holders go.
    int n = 0;
    for (int i = 0; i < block_->count; ++i)
        if (block_->windowPids[i] != me) {
            block_->windows[n] = block_->windows[i];
            block_->windowPids[n] = block_->windowPids[i];
            ++n;
        }
    block_->count = n;
    for (int32_t &h : block_->holders)
        if (h == me)
            h = 0;
    Unlock();
}

void TStop::Lock() const
{
    // Held for a few instructions; a holder that died inside is given up after a while.
    for (int spins = 0; spins < 200000; ++spins) {
        // Reset on each try, because a failed compare_exchange writes the value it found into
        // expected; the weak form may also fail spuriously, which the loop absorbs.
        int32_t expected = 0;
        if (block_->lock.compare_exchange_weak(expected, 1, std::memory_order_acquire))
            return;
        if (spins > 100)
            std::this_thread::yield();
    }
    // Taken over from a holder that never let go: an exchange, so this side still acquires
    // what the last release published (a plain store cannot have acquire order).
    block_->lock.exchange(1, std::memory_order_acquire);
}

void TStop::Unlock() const { block_->lock.store(0, std::memory_order_release); }

void TStop::Attach()
{
    Lock();
    const int32_t me = int32_t(getpid());
    bool anyAlive = false;
    for (int32_t &h : block_->holders) {
        // This process's own pid is cleared too, so it never counts itself as a live holder; it
        // takes a slot again at the end.
        if (h == me || !Alive(h))
            h = 0;
        else if (h)
            anyAlive = true;
    }
    // Example: an instance crashes with STOP pressed and no other is running; the next one finds
    // every holder dead and starts with the state released.
    if (!anyAlive) {
        // Nobody holds the block: whatever it says was left by processes that are gone.
        block_->state.store(0);
        block_->stopWindow.store(0);
        block_->stopPid.store(0);
        block_->closeRequest.store(0);
        block_->count = 0;
        created_ = true;
    } else {
        int n = 0;
        for (int i = 0; i < block_->count && i < kMaxWindows; ++i)
            if (Alive(block_->windowPids[i])) {
                block_->windows[n] = block_->windows[i];
                block_->windowPids[n] = block_->windowPids[i];
                ++n;
            }
        block_->count = n;
        if (block_->stopWindow.load() && !Alive(block_->stopPid.load()))
            block_->stopWindow.store(0);
    }
    // The first free slot; when every slot is held by a live process, this process is not listed.
    for (int32_t &h : block_->holders)
        if (h == 0) {
            h = me;
            break;
        }
    Unlock();
}

bool TStop::RegisterWindow(THandle handle)
{
    const int32_t me = int32_t(getpid());
    Lock();
    bool ok = false;
    for (int i = 0; i < block_->count; ++i)
        if (block_->windows[i] == handle && block_->windowPids[i] == me)
            ok = true;
    // A handle this process already registered returns true without a second entry; a new one is
    // appended only while fewer than kMaxWindows are listed.
    if (!ok && block_->count < kMaxWindows) {
        block_->windows[block_->count] = handle;
        block_->windowPids[block_->count] = me;
        ++block_->count;
        ok = true;
    }
    Unlock();
    if (ok && !timer_)
        StartPolling();
    return ok;
}

bool TStop::UnregisterWindow(THandle handle)
{
    const int32_t me = int32_t(getpid());
    Lock();
    bool found = false;
    int n = 0;
    for (int i = 0; i < block_->count; ++i) {
        if (!found && block_->windows[i] == handle && block_->windowPids[i] == me) {
            found = true;
            continue;
        }
        block_->windows[n] = block_->windows[i];
        block_->windowPids[n] = block_->windowPids[i];
        ++n;
    }
    block_->count = n;
    Unlock();
    return found;
}

int TStop::WindowCount() const
{
    Lock();
    const int n = block_->count;
    Unlock();
    return n;
}

void TStop::PostToLocal(THandle except, int state)
{
    const int32_t me = int32_t(getpid());
    THandle local[kMaxWindows];
    int n = 0;
    // Handles are copied under the lock and posted after it, so the spin lock is not held during
    // PostMessage.
    Lock();
    for (int i = 0; i < block_->count; ++i)
        if (block_->windowPids[i] == me && block_->windows[i] != except)
            local[n++] = block_->windows[i];
    Unlock();
    for (int i = 0; i < n; ++i)
        PostMessage(local[i], Msg::StopChanged, state, 0);
}

void TStop::SetStop(THandle handle, bool pressed)
{
    const int32_t state = pressed ? 1 : 0;
    block_->state.exchange(state);
    block_->changePid.store(int32_t(getpid()));
    // fetch_add returns the old value, so seenChange_ becomes the new one and this process's Poll
    // does not post the same change again: a counter of 7 becomes 8, and seenChange_ is 8.
    seenChange_ = block_->change.fetch_add(1) + 1;
    PostToLocal(handle, state);
}

bool TStop::StopRequested() const { return block_->state.load(std::memory_order_relaxed) != 0; }

bool TStop::StopProgramPresent() const { return block_->stopWindow.load() != 0; }

bool TStop::CloseStopProgram(THandle handle)
{
    if (!StopProgramPresent())
        return false;
    const int32_t me = int32_t(getpid());
    Lock();
    bool others = false;
    for (int i = 0; i < block_->count; ++i)
        if (!(block_->windows[i] == handle && block_->windowPids[i] == me))
            others = true;
    Unlock();
    if (others)
        return false;
    block_->closeRequest.store(1);
    return true;
}

void TStop::SetStopProgram(bool present)
{
    // An old close request is cleared first so it cannot close a new stop program; when present,
    // stopPid is stored before stopWindow, so a process that sees the flag also finds the pid that
    // Attach checks.
    block_->closeRequest.store(0);
    block_->stopPid.store(present ? int32_t(getpid()) : 0);
    block_->stopWindow.store(present ? 1 : 0);
}

bool TStop::CloseRequested() const { return block_->closeRequest.load() != 0; }

void TStop::Poll()
{
    const uint32_t change = block_->change.load();
    if (change == seenChange_)
        return;
    seenChange_ = change;
    // Posts the state as it is now, so several changes between two polls reach the windows as one
    // message with the latest state; 0 is passed as the exception.
    PostToLocal(0, block_->state.load());
}

void TStop::StartPolling(int ms)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (timer_ || !app || QThread::currentThread() != app->thread())
        return;
    timer_ = new QTimer(app); // goes with the application when the block outlives it
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { Poll(); });
    timer_->start(ms);
}

TStop &StopBlock()
{
    static TStop block;
    return block;
}
