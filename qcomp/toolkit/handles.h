// Window handles and posted messages. Every window has an integer handle in one table; any
// thread may post a message to a handle; the window receives it on the GUI thread and
// dispatches it by number. A message to a handle that no longer exists is dropped.
#pragma once

#include <QEvent>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

using THandle = int;

struct TMessage
{
    int msg = 0;
    qintptr wParam = 0;
    qintptr lParam = 0;
    QString text;     // a text travels by value, never as a pointer to someone's buffer
    qintptr result = 0;
};

class TMessageEvent : public QEvent
{
public:
    static QEvent::Type EventType();
    explicit TMessageEvent(const TMessage &m) : QEvent(EventType()), message(m) {}
    TMessage message;
};

// Objects that take messages implement this (windows do).
class TMessageTarget
{
public:
    virtual ~TMessageTarget() = default;
    virtual void WndProc(TMessage &message) = 0;
};

// GUI thread: gives `target` (a QObject that is also a TMessageTarget) a new handle.
THandle AllocateHandle(QObject *target);
// GUI thread: the handle stops existing; later posts to it are dropped.
void ReleaseHandle(THandle handle);
// The object behind a handle (GUI thread), or nullptr.
QObject *HandleTarget(THandle handle);
// Any thread: queues the message for the window. False when the handle does not exist.
bool PostMessage(THandle handle, int msg, qintptr wParam = 0, qintptr lParam = 0,
                 const QString &text = QString());
// GUI thread: delivers the message at once and returns its result (0 for no handle).
qintptr SendMessage(THandle handle, int msg, qintptr wParam = 0, qintptr lParam = 0,
                    const QString &text = QString());

// Runs `fn` on the GUI thread and waits until it has run. A worker never blocks forever on
// the GUI thread: the wait ends when `cancel` becomes true or after `timeoutMs` (negative:
// no time limit, only the flag), and a call that has not started by then is skipped.
// Returns true when `fn` ran. On the GUI thread itself `fn` runs at once.
bool RunOnGuiThread(const std::function<void()> &fn, const std::atomic_bool *cancel = nullptr,
                    int timeoutMs = -1);
