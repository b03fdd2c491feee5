/*
 * Keeps one process-wide table from integer handles to objects, guarded by a mutex, and delivers
 * messages to the objects behind them. PostMessage queues a TMessageEvent for the GUI thread,
 * while SendMessage calls WndProc at once on the caller's thread. The table holds QPointer
 * entries, so a deleted target reads as null and messages to it are refused. RunOnGuiThread does
 * not use the table: it queues a call to the application object and lets the caller wait for it,
 * bounded by a cancel flag and a time limit.
 */
#include "handles.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

struct HandleTable
{
    std::mutex mutex;
    QHash<THandle, QPointer<QObject>> targets;
    // Handles start at 1 and only grow, so 0 is never a live handle and a released one is not
    // handed out again.
    THandle next = 1;
};

HandleTable &Table()
{
    // Built on first use; C++ makes the initialisation of this static thread-safe.
    static HandleTable table;
    return table;
}

bool OnGuiThread()
{
    // False before the application object exists; RunOnGuiThread then returns false rather than
    // wait.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

QEvent::Type TMessageEvent::EventType()
{
    // Registered once, so every TMessageEvent shares one type number.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

THandle AllocateHandle(QObject *target)
{
    HandleTable &t = Table();
    std::lock_guard lock(t.mutex);
    const THandle h = t.next++;
    t.targets.insert(h, QPointer<QObject>(target));
    return h;
}

void ReleaseHandle(THandle handle)
{
    HandleTable &t = Table();
    std::lock_guard lock(t.mutex);
    t.targets.remove(handle);
}

QObject *HandleTarget(THandle handle)
{
    HandleTable &t = Table();
    std::lock_guard lock(t.mutex);
    // Null both for an unknown handle and for one whose object has been deleted.
    return t.targets.value(handle).data();
}

bool PostMessage(THandle handle, int msg, qintptr wParam, qintptr lParam, const QString &text)
{
    HandleTable &t = Table();
    std::lock_guard lock(t.mutex);
    QObject *target = t.targets.value(handle).data();
    if (!target)
        return false;
    // Posted under the lock: the window releases its handle (under the same lock) before it
    // goes away, and Qt drops events still queued for a deleted object.
    QCoreApplication::postEvent(target, new TMessageEvent(TMessage{msg, wParam, lParam, text, 0}));
    return true;
}

qintptr SendMessage(THandle handle, int msg, qintptr wParam, qintptr lParam, const QString &text)
{
    // The table lock is released before WndProc runs, so a handler may itself post or send
    // messages. An object that is not a TMessageTarget gives 0.
    auto *target = dynamic_cast<TMessageTarget *>(HandleTarget(handle));
    if (!target)
        return 0;
    TMessage m{msg, wParam, lParam, text, 0};
    target->WndProc(m);
    return m.result;
}

bool RunOnGuiThread(const std::function<void()> &fn, const std::atomic_bool *cancel, int timeoutMs)
{
    if (OnGuiThread()) {
        fn();
        return true;
    }
    if (!QCoreApplication::instance())
        return false;
    struct Call
    {
        std::mutex mutex;
        std::condition_variable cv;
        // The GUI thread moves the call from Waiting to Running to Done. Only the waiter sets
        // Abandoned, and only from Waiting, so a call either runs fully or not at all.
        enum { Waiting, Running, Done, Abandoned } state = Waiting;
        std::function<void()> fn;
    };
    // Shared, so the queued lambda can still reach the state after an abandoning caller has
    // returned.
    auto call = std::make_shared<Call>();
    call->fn = fn;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [call] {
        {
            std::lock_guard lock(call->mutex);
            if (call->state == Call::Abandoned)
                return;
            call->state = Call::Running;
        }
        call->fn();
        std::lock_guard lock(call->mutex);
        call->state = Call::Done;
        call->cv.notify_all();
    }, Qt::QueuedConnection);

    using clock = std::chrono::steady_clock;
    // A timeout of 0 puts the deadline at now, so the call is abandoned unless it is already
    // running when the waiter first checks.
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::unique_lock lock(call->mutex);
    for (;;) {
        if (call->state == Call::Done)
            return true;
        // The cancel flag is not signalled through the condition variable, so the loop below wakes
        // every 20 ms to look at it again.
        const bool cancelled = cancel && cancel->load();
        const bool late = timeoutMs >= 0 && clock::now() >= deadline;
        if ((cancelled || late) && call->state == Call::Waiting) {
            call->state = Call::Abandoned;
            return false;
        }
        // Once running, the call is short by contract: wait for it to finish.
        call->cv.wait_for(lock, std::chrono::milliseconds(20));
    }
}
