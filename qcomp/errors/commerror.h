// TCommError: an error type. Every line of the error log is filed under one: a short code
// written into the line ("roe") and a description for the options window ("Read order error"),
// with three switches: Show (the error window's list), Log (the log file), Ext (the extra
// writer). Types are registered once per code and live as long as the process, so a report
// from any thread, at any time (destructors at shutdown included), finds its type intact.
#pragma once

#include <QList>
#include <QString>
#include <atomic>

class TCommError
{
public:
    QString Code() const { return code_; }
    QString Text() const { return text_; }
    bool CountsToLimit() const { return countsToLimit_; }

    // Any thread reads the switches; the options window sets them.
    bool Show() const { return show_.load(std::memory_order_relaxed); }
    void SetShow(bool on) { show_.store(on, std::memory_order_relaxed); }
    bool Log() const { return log_.load(std::memory_order_relaxed); }
    void SetLog(bool on) { log_.store(on, std::memory_order_relaxed); }
    bool Ext() const { return ext_.load(std::memory_order_relaxed); }
    void SetExt(bool on) { ext_.store(on, std::memory_order_relaxed); }
    bool Active() const { return Show() || Log() || Ext(); }

    // Reports a line (any thread; queued). Nothing happens unless Show or Log is set.
    void Post(const QString &text);
    // Shows the error window.
    void ShowWindow();

    TCommError(const TCommError &) = delete;
    TCommError &operator=(const TCommError &) = delete;

private:
    friend class TErrorTypes;
    TCommError(const QString &code, const QString &text, bool log, bool show, bool countsToLimit,
               bool ext);

    const QString code_;
    const QString text_;
    const bool countsToLimit_;
    std::atomic_bool show_;
    std::atomic_bool log_;
    std::atomic_bool ext_;
};

// Registers an error type (any thread). True when a new type was made; for a code already
// registered (compared without case) `type` receives the existing type and its text and
// defaults stay. On the GUI thread the error log is created first if the process has none
// yet, and the options window gets a row for the type, whose stored switches then apply.
bool RegisterError(TCommError *&type, const QString &code, const QString &text, bool log,
                   bool show, bool countsToLimit, bool ext = false);

// The type of a code, or nullptr.
TCommError *FindErrorType(const QString &code);
// Every registered type, in order of registration.
QList<TCommError *> ErrorTypes();
// Whether `type` is a registered type (a handle given by an outside module is checked so).
bool IsErrorType(const void *type);

// The types of the error log itself, registered before any other.
TCommError *ErrorTypeNone();    // "ne" No error
TCommError *ErrorTypeMark();    // "ma" An mark
TCommError *ErrorTypeDebug();   // "fd" From debug (window creation and destruction)
TCommError *ErrorTypeComment(); // "co" Comment
