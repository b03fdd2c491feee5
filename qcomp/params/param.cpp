/*
 * Implements the asking parameter field and the process-wide change trace. A click falls back to
 * Ask unless a handler is connected to OnClick. Ask picks the first non-empty prompt and runs
 * BeforeAsk and AfterAsk around the numeric keypad. It then sends the old and new value to the
 * hook when one is set, and finally sets and saves the value before AfterSet.
 */
#include "params/param.h"

#include <QMetaMethod>

#include "dialogs/ask.h"
#include "dialogs/numtext.h"
#include "params/params.h"
#include "toolkit/classregistry.h"

namespace {

TParamChangeHook &ChangeHook()
{
    // A function-local static, so the hook exists on first use whatever the order of start-up.
    static TParamChangeHook hook;
    return hook;
}

} // namespace

void SetParamChangeHook(TParamChangeHook hook) { ChangeHook() = std::move(hook); }

TqParam::TqParam(QObject *owner) : TCounter(owner)
{
    SetValueBevelWidth(1);
    SetLabelWidth(30);
    SetDesim(0);
    Ini()->SetAutoSave(false);
    Ini()->SetGenName(QStringLiteral("Param"));
}

QString TqParam::NamePrefix() const { return QStringLiteral("Param"); }

void TqParam::Click()
{
    if (isSignalConnected(QMetaMethod::fromSignal(&TControl::OnClick))) {
        TCounter::Click();
        return;
    }
    Ask();
}

bool TqParam::Ask()
{
    double value = GetValue();
    QString prompt = prompt_;
    if (prompt.isEmpty())
        prompt = Hint();
    if (prompt.isEmpty())
        prompt = Caption();
    if (prompt.isEmpty())
        prompt = Name();

    bool accept = true;
    emit BeforeAsk(this, value, accept);
    if (!accept)
        return false;
    if (!AskNumber(prompt, value, Desim(), false, maxValue_, minValue_))
        return false;
    emit AfterAsk(this, value, accept);
    if (!accept)
        return false;

    if (ChangeHook()) {
        // Decimals for the traced new value: -1 when Desim is negative, otherwise Desim plus
        // IniDesim, never below -1.
        const int decimals = Desim() < 0 ? -1 : std::max(-1, Desim() + IniDesim());
        ChangeHook()(Name() + QStringLiteral(": ") + AsIniString() + QStringLiteral(" -> ") + FloatToIni(value, decimals));
    }
    SetValue(value);
    if (!Ini()->AutoSave())
        Ini()->Save();
    emit AfterSet(this, value, accept);
    return accept;
}

void RegisterParamsClasses(TClassRegistry &registry)
{
    registry.Register<TqParam>();
    registry.Register<TParams>();
}
