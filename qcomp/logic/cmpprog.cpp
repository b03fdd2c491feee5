/*
 * Implements the binding between a control and the logic programs its events start. An event
 * number selects a program name from names_, and RunNow starts that program in the FormProg window
 * when one is set, otherwise in the main step list; when neither exists the event stays in
 * pending_. Bindings created on the user-interface thread are kept in a process-wide list, so
 * RunPendingProgramEvents can retry their pending events later. Events raised on other threads are
 * queued to the binding's thread in order.
 */
#include "logic/cmpprog.h"

#include <QCoreApplication>
#include <QThread>
#include <QVariant>

#include "errors/commerror.h"
#include "logic/allsteps.h"
#include "toolkit/component.h"

namespace {

// Every binding alive, for RunPendingProgramEvents (user-interface thread only).
QList<QPointer<TCmpProg>> &Bindings()
{
    static QList<QPointer<TCmpProg>> list;
    return list;
}

bool OnGuiThread()
{
    // Without an application object, every thread counts as the user-interface thread, so events
    // run at once and bindings are listed.
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

TCmpProg::TCmpProg(QObject *owner, const char *const *explanations, int explCount, bool logError)
    : QObject(owner), explanations_(explanations), explCount_(explCount), logError_(logError)
{
    setObjectName(QStringLiteral("Progs"));
    // Only bindings made on the user-interface thread enter the list, the same thread that reads
    // it.
    if (OnGuiThread())
        Bindings().append(this);
}

TCmpProg::~TCmpProg()
{
    if (OnGuiThread())
        Bindings().removeAll(this);
}

QString TCmpProg::Explanation(int event) const
{
    // explanations_ is a plain table; the count bound and null check keep reads inside it.
    if (event >= 0 && event < explCount_ && explanations_)
        return QString::fromLatin1(explanations_[event]);
    return QStringLiteral("Not implemented");
}

QString TCmpProg::GetName(int event) const
{
    return event >= 0 && event < names_.size() ? names_.at(event) : QString();
}

void TCmpProg::SetName(int event, const QString &name)
{
    if (event < 0)
        return;
    while (names_.size() <= event)
        names_.append(QString());
    names_[event] = name;
    while (!names_.isEmpty() && names_.last().isEmpty())
        names_.removeLast();
}

void TCmpProg::Run(int event)
{
    RunSet({event});
}

void TCmpProg::RunSet(const QList<int> &events)
{
    if (events.isEmpty())
        return;
    // On the user-interface thread the events run at once, in their order.
    if (OnGuiThread()) {
        for (int e : events)
            RunNow(e);
        return;
    }
    // From a program's thread: the set runs on the user-interface thread, after the sets
    // handed over before it (one queue, in order); nothing runs when the control is gone.
    QMetaObject::invokeMethod(
        this, [this, events] {
            for (int e : events)
                RunNow(e);
        },
        Qt::QueuedConnection);
}

void TCmpProg::RunNow(int event)
{
    if (event < 0)
        return;
    if (logError_) {
        // Each event is logged as owner name and event number, such as "Name:3", before the
        // program is looked up, so events without a program are logged too.
        const TComponent *c = AsComponent(parent());
        const QString name = c ? c->Name() : (parent() ? parent()->objectName() : QString());
        ExtraComponentErrorType()->Post(name + QLatin1Char(':') + QString::number(event));
    }
    // The event is remembered first and cleared only once a program list has taken the start; it
    // also stays set when the event has no program name.
    pending_ = event;
    const QString name = GetName(event).trimmed();
    if (name.isEmpty())
        return;
    if (formProg_) {
        bool found = false;
        // The window is called by method name on this thread; its result is not checked, so an
        // unknown program name still clears the pending event.
        QMetaObject::invokeMethod(formProg_.data(), "StartProgram", Qt::DirectConnection, Q_RETURN_ARG(bool, found),
                                  Q_ARG(QString, name), Q_ARG(bool, true));
        pending_ = -1;
        return;
    }
    if (TAllSteps *steps = MainSteps()) {
        steps->StartProgram(name, true);
        pending_ = -1;
    }
}

void TCmpProg::RunPending()
{
    // Retrying goes through RunNow again, so the event is logged a second time.
    if (pending_ >= 0)
        RunNow(pending_);
}

QList<int> NumberChangeEvents(double oldValue, double newValue)
{
    // From 5 to -2 the events are "comes negative" (2), "decrease" (4), "change" (5); from 3 to 3
    // there are none.
    if (newValue == oldValue)
        return {};
    QList<int> events;
    events << (newValue == 0 ? 0 : newValue > 0 ? 1 : 2);
    if (newValue > oldValue)
        events << 3;
    else if (newValue < oldValue)
        events << 4;
    events << 5;
    return events;
}

void RunPendingProgramEvents()
{
    // The list is copied so that bindings added or removed while programs start do not disturb the
    // loop; a QPointer that has become null is skipped.
    const QList<QPointer<TCmpProg>> list = Bindings();
    for (const QPointer<TCmpProg> &p : list)
        if (p && p->PendingEvent() >= 0)
            p->RunPending();
}

TCmpProg *ProgsOf(QObject *component)
{
    if (!component)
        return nullptr;
    const QVariant v = component->property("Progs");
    // The property must hold a QObject that is a TCmpProg; anything else gives nullptr.
    return qobject_cast<TCmpProg *>(v.value<QObject *>());
}

namespace {

void CollectBound(QObject *holder, const QString &prefix, QList<TBoundControl> &out)
{
    const TComponent *c = AsComponent(holder);
    if (!c)
        return;
    // Descends only into components that have no binding and own components, so a bound frame is
    // listed itself and its children are not searched; nested names get the dotted chain of
    // holders.
    for (QObject *o : c->OwnedComponents()) {
        const TComponent *oc = AsComponent(o);
        if (!oc)
            continue;
        if (TCmpProg *p = ProgsOf(o))
            out.append({prefix + oc->Name(), p});
        else if (oc->ComponentCount() > 0)
            CollectBound(o, prefix + oc->Name() + QLatin1Char('.'), out);
    }
}

} // namespace

QList<TBoundControl> BoundControls(QObject *window)
{
    QList<TBoundControl> list;
    CollectBound(window, QString(), list);
    return list;
}

TCommError *ExtraComponentErrorType()
{
    // The lambda runs on the first call only, and the type is whatever RegisterError left in t.
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("ex"), QStringLiteral("Extra component debug"), false, false, false);
        return t;
    }();
    return type;
}
