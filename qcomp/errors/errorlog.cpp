#include "errors/errorlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <deque>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>

#include "toolkit/messages.h"
#include "toolkit/prompt.h"

namespace {

struct TEntry
{
    QString line;
    TCommError *type;
};

// What reporting threads share. `mutex` guards the current log and its queues; `fileMutex`
// serialises every write to the log file and is always taken before `mutex`.
struct TShared
{
    std::mutex mutex;
    std::mutex fileMutex;
    std::condition_variable room;
    TErrorLog *current = nullptr;
    quint64 generation = 0; // counts the logs that stopped, so a waiting worker notices
    std::atomic_bool hasLog{false};
};

TShared &Shared()
{
    // Never freed: threads may report while static objects are being destroyed.
    static TShared *shared = new TShared;
    return *shared;
}

struct THookHolder
{
    std::mutex mutex;
    std::shared_ptr<const TLineHeaderHook> hook;
};

THookHolder &Hook()
{
    static THookHolder *holder = new THookHolder;
    return *holder;
}

bool OnGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

std::atomic_int gCapacity{20000};
std::atomic_int gFullWaitMs{2000};

constexpr int kMessages[] = {Msg::ErrorLogWindowLine, Msg::ErrorLogFileLine, Msg::ErrorLogExtraLine};

// The local time as "yymmdd hhnnss.zz". The text of the second is made once a second: turning
// the clock into local time looks at the time zone file each time, costlier than the rest of
// a report.
QString TimeText()
{
    struct TCache
    {
        std::mutex mutex;
        qint64 second = std::numeric_limits<qint64>::min();
        QString text;
    };
    static TCache *cache = new TCache; // never freed: reports may come during static destruction
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = ms / 1000;
    QString text;
    {
        std::lock_guard lock(cache->mutex);
        if (second != cache->second) {
            cache->second = second;
            cache->text = QDateTime::fromMSecsSinceEpoch(second * 1000).toString(QStringLiteral("yyMMdd hhmmss"));
        }
        text = cache->text;
    }
    const int hundredths = int(ms % 1000) / 10;
    text += QLatin1Char('.');
    text += QLatin1Char(char('0' + hundredths / 10));
    text += QLatin1Char(char('0' + hundredths % 10));
    return text;
}

// The line given in place of lines a full queue could not take.
QString LostLine(qint64 lost)
{
    return LineHeader() + QStringLiteral("\tlost\t%1 error log lines lost: the queue was full").arg(lost);
}

} // namespace

struct TErrorLog::TState
{
    std::deque<TEntry> queues[qCount];
    bool posted[qCount] = {};
    qint64 lost[qCount] = {};
    QString last;
    bool showing = true;
    bool fileFailed = false;
};

TErrorLog::TErrorLog(const QString &fileName, QObject *parent)
    : QObject(parent), state_(std::make_unique<TState>()),
      fileName_(fileName.isEmpty() ? QDir::current().absoluteFilePath(QStringLiteral("errorlog.txt")) : fileName)
{
    if (TErrorLog *previous = Instance())
        previous->Close();
    handle_ = AllocateHandle(this);
    TShared &s = Shared();
    std::lock_guard lock(s.mutex);
    s.current = this;
    s.hasLog = true;
}

TErrorLog::~TErrorLog()
{
    Close();
}

TErrorLog *TErrorLog::Instance()
{
    TShared &s = Shared();
    std::lock_guard lock(s.mutex);
    return s.current;
}

void TErrorLog::Close()
{
    if (closed_)
        return;
    closed_ = true;
    TShared &s = Shared();
    QStringList fileLines;
    std::deque<TEntry> extra;
    {
        std::lock_guard fileLock(s.fileMutex);
        qint64 lost = 0;
        {
            std::lock_guard lock(s.mutex);
            if (s.current == this) {
                s.current = nullptr;
                s.hasLog = false;
                ++s.generation;
            }
            TState &st = *state_;
            for (TEntry &e : st.queues[qFile])
                fileLines << std::move(e.line);
            lost = st.lost[qFile];
            extra.swap(st.queues[qExtra]);
            for (auto &q : st.queues)
                q.clear();
            for (auto &n : st.lost)
                n = 0;
        }
        if (lost)
            fileLines << LostLine(lost); // the header hook runs outside our lock
        WriteFileLines(fileLines);
    }
    s.room.notify_all();
    ReleaseHandle(handle_);
    // The extra writer still gets what was reported before the end.
    if (extraWriter_ && (!extraHasContext_ || extraContext_))
        for (const TEntry &e : extra)
            extraWriter_(e.line);
}

void TErrorLog::SetQueueLimits(int capacity, int fullWaitMs)
{
    gCapacity = std::max(1, capacity);
    gFullWaitMs = std::max(0, fullWaitMs);
}

int TErrorLog::QueueCapacity() { return gCapacity; }

bool TErrorLog::FileFailed() const
{
    std::lock_guard lock(Shared().mutex);
    return state_->fileFailed;
}

bool TErrorLog::Showing() const
{
    std::lock_guard lock(Shared().mutex);
    return state_->showing;
}

void TErrorLog::SetShowing(bool on)
{
    std::lock_guard lock(Shared().mutex);
    state_->showing = on;
}

void TErrorLog::SetLimit(int limit) { limit_ = std::clamp(limit, 1, 100000); }

void TErrorLog::Clear()
{
    count_ = 0;
    std::lock_guard lock(Shared().mutex);
    state_->last.clear();
}

void TErrorLog::SetExtraWriter(TExtraWriter writer, QObject *context)
{
    extraWriter_ = std::move(writer);
    extraContext_ = context;
    extraHasContext_ = context != nullptr;
}

void TErrorLog::Report(TCommError *type, const QString &text, TWrite how)
{
    if (!type)
        return;
    const bool show = type->Show();
    const bool log = type->Log();
    if (!show && !log)
        return;
    TShared &s = Shared();
    if (!s.hasLog.load(std::memory_order_relaxed))
        return;
    // The header hook may take locks of its own: it runs before ours.
    const QString line = LineHeader() + QLatin1Char('\t') + type->Code() + QLatin1Char('\t') + text;
    const bool onGui = OnGuiThread();

    std::unique_lock fileLock(s.fileMutex, std::defer_lock);
    if (how == TWrite::Now)
        fileLock.lock();
    std::unique_lock lock(s.mutex);
    TErrorLog *target = s.current;
    if (!target)
        return;
    TState *st = target->state_.get();
    const bool toWindow = st->showing && show;
    if (!toWindow && !log)
        return;
    if (text == st->last)
        return;
    st->last = text;
    const bool want[qCount] = {toWindow, log && !st->fileFailed, type->Ext()};
    const int capacity = gCapacity;

    // A worker waits for room; the GUI thread drains the queues, so it never waits for itself,
    // and a write-now caller holds the file lock that the draining needs.
    if (!onGui && how == TWrite::Queued) {
        auto full = [&] {
            for (int q = 0; q < qCount; ++q)
                if (want[q] && int(st->queues[q].size()) >= capacity)
                    return true;
            return false;
        };
        if (full()) {
            const quint64 generation = s.generation;
            s.room.wait_for(lock, std::chrono::milliseconds(gFullWaitMs.load()),
                            [&] { return s.generation != generation || !full(); });
            if (s.generation != generation)
                return; // the log stopped meanwhile
        }
    }
    bool post[qCount] = {};
    for (int q = 0; q < qCount; ++q) {
        if (!want[q])
            continue;
        if (!onGui && how == TWrite::Queued && int(st->queues[q].size()) >= capacity) {
            ++st->lost[q];
        } else {
            st->queues[q].push_back(TEntry{line, type});
        }
        if (!st->posted[q])
            post[q] = st->posted[q] = true;
    }
    QStringList now;
    if (how == TWrite::Now) {
        for (TEntry &e : st->queues[qFile])
            now << std::move(e.line);
        st->queues[qFile].clear();
    }
    const THandle handle = target->handle_;
    lock.unlock();

    for (int q = 0; q < qCount; ++q)
        if (post[q])
            PostMessage(handle, kMessages[q]); // dropped when the log went away meanwhile
    // Still alive: closing it needs the file lock that this caller holds.
    if (!now.isEmpty())
        target->WriteFileLines(now);
}

bool TErrorLog::event(QEvent *event)
{
    if (event->type() == TMessageEvent::EventType()) {
        WndProc(static_cast<TMessageEvent *>(event)->message);
        return true;
    }
    return QObject::event(event);
}

void TErrorLog::WndProc(TMessage &message)
{
    for (int q = 0; q < qCount; ++q)
        if (message.msg == kMessages[q])
            DrainQueue(q);
}

void TErrorLog::Drain()
{
    for (;;) {
        bool more = false;
        for (int q = 0; q < qCount; ++q)
            DrainQueue(q);
        if (closed_)
            return;
        {
            std::lock_guard lock(Shared().mutex);
            for (const auto &queue : state_->queues)
                more = more || !queue.empty();
        }
        // A nested drain (an event loop inside a handler) leaves the rest to the outer one.
        if (!more || draining_[qWindow] || draining_[qExtra])
            return;
    }
}

void TErrorLog::DrainQueue(int q)
{
    if (closed_ || draining_[q])
        return;
    TShared &s = Shared();
    QPointer<TErrorLog> self(this);
    draining_[q] = true;
    if (q == qFile) {
        DrainFile();
    } else {
        std::deque<TEntry> batch;
        qint64 lost = 0;
        {
            std::lock_guard lock(s.mutex);
            TState &st = *state_;
            auto &queue = st.queues[q];
            const auto n = std::min<size_t>(queue.size(), kBatch);
            std::move(queue.begin(), queue.begin() + n, std::back_inserter(batch));
            queue.erase(queue.begin(), queue.begin() + n);
            std::swap(lost, st.lost[q]);
        }
        s.room.notify_all();
        for (const TEntry &e : batch) {
            if (q == qWindow)
                ShowLine(e.line, e.type->CountsToLimit());
            else if (extraWriter_ && (!extraHasContext_ || extraContext_))
                extraWriter_(e.line);
            if (!self || closed_)
                return; // a handler closed the log
        }
        if (lost) {
            if (q == qWindow)
                ShowLine(LostLine(lost), false);
            else if (extraWriter_ && (!extraHasContext_ || extraContext_))
                extraWriter_(LostLine(lost));
            if (!self || closed_)
                return;
        }
    }
    draining_[q] = false;
    bool again = false;
    {
        std::lock_guard lock(s.mutex);
        TState &st = *state_;
        again = !st.queues[q].empty() || st.lost[q];
        st.posted[q] = again;
    }
    if (again)
        PostMessage(handle_, kMessages[q]);
}

void TErrorLog::DrainFile()
{
    TShared &s = Shared();
    QStringList lines;
    std::lock_guard fileLock(s.fileMutex);
    qint64 lost = 0;
    {
        std::lock_guard lock(s.mutex);
        TState &st = *state_;
        auto &queue = st.queues[qFile];
        const size_t n = std::min<size_t>(queue.size(), kBatch);
        for (size_t i = 0; i < n; ++i)
            lines << std::move(queue[i].line);
        queue.erase(queue.begin(), queue.begin() + n);
        std::swap(lost, st.lost[qFile]);
    }
    s.room.notify_all();
    if (lost)
        lines << LostLine(lost);
    WriteFileLines(lines);
}

// Called with the file lock held.
void TErrorLog::WriteFileLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    {
        std::lock_guard lock(Shared().mutex);
        if (state_->fileFailed)
            return;
    }
    // Opened per batch, as the original opened it per line: a log file that someone removed
    // or moved comes back at the next batch.
    QFile file(fileName_);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    for (int i = 0; ok && i < lines.size(); ++i) {
        const QByteArray bytes = lines[i].toUtf8() + '\n';
        ok = file.write(bytes) == bytes.size();
    }
    if (ok)
        return;
    {
        std::lock_guard lock(Shared().mutex);
        TState &st = *state_;
        st.fileFailed = true;
        st.queues[qFile].clear();
    }
    QMetaObject::invokeMethod(this, [this] { FileFailedOnce(); }, Qt::QueuedConnection);
}

void TErrorLog::FileFailedOnce()
{
    if (failShown_)
        return;
    failShown_ = true;
    ShowMessage(tr("Can't write log file %1!").arg(QDir::toNativeSeparators(fileName_)));
}

void TErrorLog::ShowLine(const QString &line, bool counts)
{
    // Lines that waited while the operator closed the window stay out of it.
    if (!Showing())
        return;
    emit LineShown(line);
    if (counts && ++count_ >= limit_) {
        count_ = 0;
        if (autoShow_)
            emit ShowRequested();
    }
}

void AddError(TCommError *type, const QString &text)
{
    TErrorLog::Report(type, text, TErrorLog::TWrite::Queued);
}

void AddErrorNow(TCommError *type, const QString &text)
{
    TErrorLog::Report(type, text, TErrorLog::TWrite::Now);
}

void ShowErrors()
{
    TShared &s = Shared();
    if (OnGuiThread()) {
        if (TErrorLog *log = TErrorLog::Instance())
            emit log->ShowRequested();
        return;
    }
    std::lock_guard lock(s.mutex);
    if (TErrorLog *log = s.current)
        // Queued under the lock: the log cannot go away before Qt holds the call, and Qt drops
        // it if the log is deleted before it runs.
        QMetaObject::invokeMethod(log, [log] { emit log->ShowRequested(); }, Qt::QueuedConnection);
}

void Mark() { AddError(ErrorTypeMark(), QStringLiteral("Mark: ----------------------------")); }

void SetExtraWriter(TExtraWriter writer, QObject *context)
{
    if (TErrorLog *log = TErrorLog::Instance())
        log->SetExtraWriter(std::move(writer), context);
}

void SetErrorAutoShow(bool on)
{
    if (TErrorLog *log = TErrorLog::Instance())
        log->SetAutoShow(on);
}

void SetLineHeaderHook(TLineHeaderHook hook)
{
    THookHolder &h = Hook();
    std::lock_guard lock(h.mutex);
    h.hook = hook ? std::make_shared<const TLineHeaderHook>(std::move(hook)) : nullptr;
}

TLineHeaderHook LineHeaderHook()
{
    THookHolder &h = Hook();
    std::lock_guard lock(h.mutex);
    return h.hook ? *h.hook : TLineHeaderHook();
}

QString LineHeader()
{
    std::shared_ptr<const TLineHeaderHook> hook;
    {
        THookHolder &h = Hook();
        std::lock_guard lock(h.mutex);
        hook = h.hook;
    }
    return hook ? (*hook)() : PlainLineHeader();
}

QString PlainLineHeader() { return TimeText() + QLatin1Char(' '); }

QString ClockLineHeader(double clockSeconds, double length)
{
    QString clock = QString::number(clockSeconds, 'f', 4);
    const int point = clock.indexOf(QLatin1Char('.'));
    if (point > 2)
        clock.remove(0, point - 2);
    return TimeText() + QLatin1Char(' ') + clock + QLatin1Char('\t')
        + QString::number(length, 'f', 1).rightJustified(6, QLatin1Char(' '));
}
