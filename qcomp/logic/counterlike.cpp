/*
 * Wraps a counter, an ini check box or a speed button in an adapter that reads and writes the
 * control as a double, and builds the remote commands on top of it. MakeCounterLike picks the
 * adapter by the control's type. Each adapter holds the control through a guarded pointer and does
 * its reads and writes inside OnGui, so a caller on a program thread waits for the GUI thread.
 * That wait is bounded by the cancel flag or by a fixed timeout. CalcControl and QueryControl
 * split an address, find the control, wrap it, read it and then possibly write it.
 */
#include "logic/counterlike.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QThread>
#include <cmath>
#include <limits>

#include "fields/counter.h"
#include "fields/qspeedbutton.h"
#include "logic/findcontrol.h"
#include "logic/progbutton.h"
#include "settings/checkboxini.h"
#include "toolkit/handles.h"

namespace {

// Without a cancel flag a call from another thread gives up after this long.
constexpr int kUncancelledTimeoutMs = 5000;

// The state a check box takes for x: |x| truncated, modulo `states` (exact for every finite
// value); NaN is 0 and an infinity the largest whole number.
int BoxState(double x, int states)
{
    // NaN has to be caught first: fmod of NaN is NaN, and converting NaN to int is undefined
    // behaviour.
    if (std::isnan(x))
        return 0;
    // Infinity cannot go through fmod either. With 3 states this gives 0, since 2^64-1 divides by
    // 3; with 2 states it gives 1.
    if (std::isinf(x))
        return int(std::numeric_limits<quint64>::max() % quint64(states));
    // Example: -4.7 with 3 states becomes fabs 4.7, then trunc 4, then fmod by 3, giving 1.
    return int(std::fmod(std::trunc(std::fabs(x)), double(states)));
}

// A press or release as the mouse makes it, in the middle of the button.
void SendMouse(QWidget *w, QEvent::Type type)
{
    // The centre is in widget coordinates; the global position is mapped from it, so both
    // positions in the event agree.
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    // The held-buttons set is Left for a press and empty for a release, because no button is held
    // after a real release.
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers synchronously, so the widget has handled the event by the time this
    // returns.
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

// --- TCounterLike

TCounterLike::TCounterLike(QObject *control, const std::atomic_bool *cancel) : control_(control), cancel_(cancel) {}

bool TCounterLike::OnGui(const std::function<void()> &fn) const
{
    // With a cancel flag the timeout argument is -1 and the flag governs the wait. Without a flag
    // the wait is limited to kUncancelledTimeoutMs.
    return RunOnGuiThread(fn, cancel_, cancel_ ? -1 : kUncancelledTimeoutMs);
}

// --- Counter

TCounterLikeCounter::TCounterLikeCounter(TCounter *counter, const std::atomic_bool *cancel)
    : TCounterLike(counter, cancel)
{
}

double TCounterLikeCounter::GetValue() const
{
    // The value is an atomic of the field: read where we are.
    const auto *c = static_cast<const TCounter *>(control_.data());
    // QPointer::data() is null once the counter has been destroyed, and that reads as 0.
    return c ? c->GetValue() : 0.0;
}

void TCounterLikeCounter::SetValue(double value)
{
    // The lambda gets its own copy of the guarded pointer, so the control's liveness is checked
    // when the lambda runs on the GUI thread, not when it is queued.
    const QPointer<QObject> control = control_;
    OnGui([control, value] {
        if (auto *c = static_cast<TCounter *>(control.data()))
            c->SetValue(value);
    });
}

// --- Check box

TCounterLikeCB::TCounterLikeCB(TCheckBoxIni *box, const std::atomic_bool *cancel) : TCounterLike(box, cancel) {}

double TCounterLikeCB::GetValue() const
{
    const QPointer<QObject> control = control_;
    int state = 0;
    // state stays 0 when the call does not run (timeout or cancel) or when the box is gone.
    OnGui([control, &state] {
        if (auto *b = static_cast<TCheckBoxIni *>(control.data()))
            state = int(b->State());
    });
    return state;
}

void TCounterLikeCB::SetValue(double value)
{
    const QPointer<QObject> control = control_;
    OnGui([control, value] {
        auto *b = static_cast<TCheckBoxIni *>(control.data());
        if (!b)
            return;
        // Example: 5 on a box without the greyed state gives 5 mod 2 = 1, checked; on a box with
        // it, 5 mod 3 = 2, greyed.
        const int state = BoxState(value, b->AllowGrayed() ? 3 : 2);
        b->SetState(TCheckBox::TCheckBoxState(state));
    });
}

// --- Button

TCounterLikeButton::TCounterLikeButton(TSpeedButton *button, const std::atomic_bool *cancel)
    : TCounterLike(button, cancel)
{
}

double TCounterLikeButton::GetValue() const
{
    const QPointer<QObject> control = control_;
    bool down = false;
    OnGui([control, &down] {
        if (auto *b = static_cast<TSpeedButton *>(control.data()))
            down = b->Down();
    });
    return down ? 1.0 : 0.0;
}

void TCounterLikeButton::SetValue(double value)
{
    int what;
    // Only these exact codes act. Any other value, such as 1.5 or 3, returns before anything is
    // sent to the GUI thread.
    if (value == 2 || value == -2 || value == -1 || value == 1 || value == 0 || value == 101 || value == 100)
        what = int(value);
    else
        return;
    const QPointer<QObject> control = control_;
    OnGui([control, what] {
        auto *b = static_cast<TSpeedButton *>(control.data());
        if (!b)
            return;
        // A TqSpeedButton is pressed and released through synthetic mouse events, so its own mouse
        // handling runs. Other buttons get MouseDown and MouseUp called directly.
        auto *picture = qobject_cast<TqSpeedButton *>(b);
        switch (what) {
        case 2:
            if (picture)
                SendMouse(picture, QEvent::MouseButtonPress);
            else
                b->MouseDown();
            break;
        case -2:
            if (picture) {
                SendMouse(picture, QEvent::MouseButtonRelease);
            } else if (b->Pressed()) {
                // A plain button is released and clicked only while it is pressed, so a -2 without
                // an earlier 2 does nothing.
                b->MouseUp();
                b->Click();
            }
            break;
        case -1:
            b->Click();
            break;
        case 1:
        case 0:
            // 1 and 0 use SetDown, which is the same path 101 and 100 take on a button that is not
            // a program button.
            b->SetDown(what == 1);
            break;
        case 101:
        case 100:
            if (auto *prog = qobject_cast<TqProgButton *>(b))
                prog->SetAsString(QString::number(what)); // above 99: quietly
            else
                b->SetDown(what == 101);
            break;
        }
    });
}

// --- Making and finding

std::unique_ptr<TCounterLike> MakeCounterLike(QObject *control, const std::atomic_bool *cancel)
{
    // The checks run in this order and the first type that matches picks the adapter.
    // IsCounterLike must accept the same three types.
    if (auto *c = qobject_cast<TCounter *>(control))
        return std::make_unique<TCounterLikeCounter>(c, cancel);
    if (auto *b = qobject_cast<TCheckBoxIni *>(control))
        return std::make_unique<TCounterLikeCB>(b, cancel);
    if (auto *s = qobject_cast<TSpeedButton *>(control))
        return std::make_unique<TCounterLikeButton>(s, cancel);
    return nullptr;
}

// This must list the same types as MakeCounterLike, so that every control offered in the step
// dialog can be wrapped.
bool IsCounterLike(const QObject *control)
{
    return qobject_cast<const TCounter *>(control) || qobject_cast<const TCheckBoxIni *>(control) ||
           qobject_cast<const TSpeedButton *>(control);
}

double LenientNumber(const QString &text)
{
    const QString t = text.trimmed();
    QString n;
    int i = 0;
    // At most one leading sign is kept.
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        n += t[i++];
    bool point = false;
    bool digits = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c.isDigit() && c.unicode() < 128) {
            n += c;
            digits = true;
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !point) {
            // Only the first separator is taken, and it is written as '.'. A second separator ends
            // the number, so '1,5,2' reads as 1.5.
            n += QLatin1Char('.');
            point = true;
        } else {
            break;
        }
    }
    // A sign or separator alone, such as '-' or ',', has no digits and gives 0.
    if (!digits)
        return 0.0;
    bool ok = false;
    const double v = n.toDouble(&ok);
    // Example: ' +3,75 kg' trims to '+3,75 kg' and collects '+3.75', giving 3.75. A digit run too
    // long for a double comes out as 0 through the ok and isfinite checks.
    return ok && std::isfinite(v) ? v : 0.0;
}

namespace {

std::unique_ptr<TCounterLike> FindCounterLike(const QString &formName, const QString &controlPath)
{
    // No cancel flag is passed, so off the GUI thread each access waits at most
    // kUncancelledTimeoutMs.
    return MakeCounterLike(FindQControl(formName, controlPath));
}

} // namespace

bool CalcControl(const QString &text)
{
    QString formName;
    QString rest;
    // Example: 'FormQ7100.Frame1.Counter1 + 2.5' splits into 'FormQ7100' and 'Frame1.Counter1 +
    // 2.5', whose words are the path, the operator and the number. Written without spaces, as
    // 'Counter1+2', there is no second word and the call returns false.
    SplitControlAddress(text.trimmed(), &formName, &rest);
    const QStringList f = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString op = f.value(1);
    if (op.isEmpty())
        return false;
    const std::unique_ptr<TCounterLike> control = FindCounterLike(formName, f.value(0));
    if (!control)
        return false;
    const double number = LenientNumber(f.value(2));
    const double now = control->GetValue();
    double next = now;
    // An unknown operator leaves next equal to now, so nothing is set, yet the call still returns
    // true.
    switch (op.at(0).unicode()) {
    case '*': next = now * number; break;
    case '+': next = now + number; break;
    case '-': next = now - number; break;
    // A missing number reads as 0, so '/' alone gives 0 and '=' alone sets 0.
    case '/': next = number == 0 ? 0.0 : now / number; break;
    case '=': next = number; break;
    default: break;
    }
    // The comparison is exact. A button that is up, given '= 0', is left alone, while '= -1' (0 to
    // -1) still clicks it.
    if (next != now)
        control->SetValue(next);
    return true;
}

double QueryControl(const QString &text)
{
    QString formName;
    QString rest;
    SplitControlAddress(text.trimmed(), &formName, &rest);
    // Only the first word after the window name is the path; anything after a space is ignored.
    const std::unique_ptr<TCounterLike> control = FindCounterLike(formName, rest.section(QLatin1Char(' '), 0, 0));
    return control ? control->GetValue() : 0.0;
}
