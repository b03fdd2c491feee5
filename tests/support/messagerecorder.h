// A window stand-in for tests: it has a handle, records every message posted to it, and
// waits for the n-th one while the event loop runs.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <vector>

#include "toolkit/handles.h"
#include "toolkit/messages.h"

class TMessageRecorder : public QObject, public TMessageTarget
{
public:
    TMessageRecorder() { handle = AllocateHandle(this); }
    ~TMessageRecorder() override { ReleaseHandle(handle); }
    void WndProc(TMessage &m) override { got.push_back(m); }
    bool event(QEvent *e) override
    {
        if (e->type() == TMessageEvent::EventType()) {
            WndProc(static_cast<TMessageEvent *>(e)->message);
            return true;
        }
        return QObject::event(e);
    }
    // True once n messages have come, false after `ms` without them.
    bool WaitFor(size_t n, int ms = 10000)
    {
        QDeadlineTimer d(ms);
        while (got.size() < n && !d.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return got.size() >= n;
    }

    THandle handle;
    std::vector<TMessage> got;
};
