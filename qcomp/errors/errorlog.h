// The error log: reports from any thread, drained on the GUI thread.
//
// A report builds its line (header, tab, code, tab, text) on the caller's thread, drops it
// when it repeats the last message, and puts it into up to three queues: the window list, the
// log file "errorlog.txt" and the extra writer. It then posts one message per queue to the
// log's handle (only when none is pending), and the GUI thread drains the queues in order.
// Queues never overwrite: a worker that finds one full waits for the GUI thread up to a short
// time and only then gives the line up; given-up lines are counted and the count is written
// as a line of its own. The log file is appended and flushed line by line, never rewritten;
// every write to it holds one lock, so lines written at once (AddErrorNow) keep their order.
//
// One log is the process's at a time; reports while there is none are dropped.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "errors/commerror.h"
#include "toolkit/handles.h"

using TExtraWriter = std::function<bool(const QString &line)>;
using TLineHeaderHook = std::function<QString()>;

class TErrorLog : public QObject, public TMessageTarget
{
    Q_OBJECT

public:
    // GUI thread. The log becomes the process's error log and writes to `fileName` (default:
    // "errorlog.txt" in the current folder, taken now).
    explicit TErrorLog(const QString &fileName = QString(), QObject *parent = nullptr);
    ~TErrorLog() override;

    // The process's log (GUI thread), or nullptr.
    static TErrorLog *Instance();

    // Writes the lines still waiting for the file, hands waiting lines to the extra writer,
    // and stops being the process's log: later reports are dropped. Runs once.
    void Close();
    bool IsClosed() const { return closed_; }

    QString FileName() const { return fileName_; }
    // True once a write to the log file failed; no more lines go to it during the run.
    bool FileFailed() const;

    // The showing switch: while off, no line goes to the window list.
    bool Showing() const;
    void SetShowing(bool on);
    // Auto-show: counted lines reaching the limit ask for the window.
    bool AutoShow() const { return autoShow_; }
    void SetAutoShow(bool on) { autoShow_ = on; }
    int Limit() const { return limit_; }
    void SetLimit(int limit);
    int Count() const { return count_; }
    void ResetCount() { count_ = 0; }
    // Count 0 and the last message forgotten: the next message is never a repeat.
    void Clear();

    // The extra writer, called on the GUI thread; none while `context` (if given) is gone.
    void SetExtraWriter(TExtraWriter writer, QObject *context = nullptr);

    // Handles every line queued so far (GUI thread). The posted messages do this.
    void Drain();

    // How many lines a queue holds before workers wait (default 20000), and how long a
    // worker waits for room before it gives its line up (default 2000 ms).
    static void SetQueueLimits(int capacity, int fullWaitMs);
    static int QueueCapacity();
    // Lines handled per message, so that the GUI stays responsive under a flood.
    static constexpr int kBatch = 2000;

    // Any thread; the public functions below call these on the process's log.
    enum class TWrite { Queued, Now };
    static void Report(TCommError *type, const QString &text, TWrite how);

signals:
    // A line for the window list (GUI thread).
    void LineShown(const QString &line);
    // The window is wanted: ShowErrors(), or counted lines reached the limit with auto-show.
    void ShowRequested();

protected:
    bool event(QEvent *event) override;
    void WndProc(TMessage &message) override;

private:
    struct TState; // what reporting threads share, under one lock
    enum TQueue { qWindow, qFile, qExtra, qCount };
    void DrainQueue(int queue);
    void DrainFile();
    void WriteFileLines(const QStringList &lines);
    void ShowLine(const QString &line, bool counts);
    void FileFailedOnce();

    std::unique_ptr<TState> state_;
    QString fileName_;
    THandle handle_ = 0;
    bool closed_ = false;
    bool autoShow_ = false;
    int limit_ = 5;
    int count_ = 0;
    bool draining_[qCount] = {};
    TExtraWriter extraWriter_;
    QPointer<QObject> extraContext_;
    bool extraHasContext_ = false;
    bool failShown_ = false;
};

// Reports a line under `type` (any thread; nothing when the type is null or neither shown
// nor logged, or when no log exists).
void AddError(TCommError *type, const QString &text);
// The same, but the log-file line (and every file line queued before it) is written before
// the call returns, on the caller's thread. For traces written while windows go away.
void AddErrorNow(TCommError *type, const QString &text);
// Shows the error window (any thread).
void ShowErrors();
// Reports "Mark: ----------------------------" under "ma".
void Mark();
// Installs the extra writer on the process's log (GUI thread).
void SetExtraWriter(TExtraWriter writer, QObject *context = nullptr);
// Auto-show of the process's log (GUI thread); the machine control window drives it.
void SetErrorAutoShow(bool on);

// The process-wide line-header hook (any thread may report while it is set; the hook must be
// safe to call from any thread). Unset, lines start with PlainLineHeader().
void SetLineHeaderHook(TLineHeaderHook hook);
TLineHeaderHook LineHeaderHook();
// The header of a line reported now: the hook's text, else the plain header.
QString LineHeader();
// "yymmdd hhnnss.zz " of the local time now (hundredths, then one blank).
QString PlainLineHeader();
// The header the start-up hook writes: the time text, a blank, the clock in seconds with four
// decimals cut to its last two digits before the point, a tab, and the length reading
// right-aligned in six characters with one decimal ("." always).
QString ClockLineHeader(double clockSeconds, double length);
