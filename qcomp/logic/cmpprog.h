// TCmpProg: the binding of a control to logic programs. Each program-bound control owns one,
// published as its "Progs" property; line i of Names is the program that event i of the
// control starts (an empty line starts nothing). Names come from the window layout
// ("Progs.Names.Strings = (...)") or the extra-components file, and may be changed while the
// system runs.
//
// Programs are started in the list of FormProg (a "Logic Programs" window; none means the main
// list). Events that arrive before any list exists stay pending; when the main list has been
// loaded and restarted, RunPendingProgramEvents() runs each pending event once.
//
// Threads: events are run on the user-interface thread. An event raised on another thread (a
// logic program changing a bound control) is handed over to it; the events of one change are
// handed over as one set and run in their order.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class TCommError;

class TCmpProg : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList Names READ Names WRITE SetNames)
    Q_PROPERTY(int ExplCount READ ExplCount)
    Q_PROPERTY(int Count READ Count)
    Q_PROPERTY(QObject *Owner READ OwnerControl)
    Q_PROPERTY(bool LogError READ LogError WRITE SetLogError)
    Q_PROPERTY(QObject *FormProg READ FormProg WRITE SetFormProg)

public:
    // `explanations` is a static table of `explCount` event texts.
    TCmpProg(QObject *owner, const char *const *explanations, int explCount, bool logError = true);
    ~TCmpProg() override;

    QStringList Names() const { return names_; }
    void SetNames(const QStringList &names) { names_ = names; }
    int Count() const { return int(names_.size()); }
    int ExplCount() const { return explCount_; }
    // The explanation of an event; "Not implemented" beyond the table.
    QString Explanation(int event) const;
    QObject *OwnerControl() const { return parent(); }
    bool LogError() const { return logError_; }
    void SetLogError(bool on) { logError_ = on; }
    QObject *FormProg() const { return formProg_.data(); }
    void SetFormProg(QObject *window) { formProg_ = window; }

    // The program of an event; empty beyond the list or below 0.
    QString GetName(int event) const;
    // Sets the program of an event: the list grows with empty lines up to it, and empty lines
    // at its end are dropped.
    void SetName(int event, const QString &name);

    // Starts the program of an event (any thread; see above). A negative event does nothing.
    void Run(int event);
    // Several events of one change, in order.
    void RunSet(const QList<int> &events);
    // Runs the pending event again when there is one (user-interface thread).
    void RunPending();
    int PendingEvent() const { return pending_; }

private:
    void RunNow(int event);

    QStringList names_;
    const char *const *explanations_;
    int explCount_;
    bool logError_;
    QPointer<QObject> formProg_;
    int pending_ = -1;
};

// The events of a number field whose value went from `oldValue` to `newValue`: "comes to 0"
// (0), "comes positive" (1) or "comes negative" (2), then "increase" (3) or "decrease" (4),
// then "change" (5). Empty when the value did not change.
QList<int> NumberChangeEvents(double oldValue, double newValue);

// Runs the pending event of every binding once (user-interface thread): called when the main
// program list has been loaded and restarted.
void RunPendingProgramEvents();

// The controls of a window (or frame) that carry a program binding, in component order, with
// their names ("Frame1.Button1" inside a frame).
struct TBoundControl
{
    QString name;
    TCmpProg *progs;
};
QList<TBoundControl> BoundControls(QObject *window);
// The binding of a component: its published "Progs" object, or nullptr.
TCmpProg *ProgsOf(QObject *component);

// The debug channel of the extra components ("ex"), registered on first use.
TCommError *ExtraComponentErrorType();
