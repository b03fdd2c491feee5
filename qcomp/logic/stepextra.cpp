/*
 * Implements the password condition and the two steps that bind a program to a control's event or
 * write a control's property. Each Test or Execute hands its work to the user-interface thread
 * through OnGui and waits. When that wait ends without the work running, or the program was cut
 * short meanwhile, the result is dropped and the step moves on silently. SetParamText fills Value
 * from the line's text, Apply looks the control up and changes it, and Ask edits a copy of Value
 * that is kept only on OK. A failure is said once through said_, and a success resets that.
 */
#include "logic/stepextra.h"

#include "logic/allsteps.h"
#include "logic/cmpprog.h"
#include "logic/findcontrol.h"
#include "logic/msgdialogs.h"
#include "logic/stepprogram.h"
#include "toolkit/component.h"
#include "toolkit/handles.h"
#include "toolkit/prompt.h"
#include "toolkit/propertyaccess.h"

namespace {

// Runs `fn` on the user-interface thread for a step of `context`'s program; false when the
// program ended before it ran.
bool OnGui(const TStepContext &context, const std::function<void()> &fn)
{
    // The program's cancel flag lets the wait end when the program ends; a step run without a
    // program passes no flag.
    return RunOnGuiThread(fn, context.Program ? context.Program->CancelFlag() : nullptr);
}

} // namespace

// ---- CondAskPasswd -------------------------------------------------------------------------

std::unique_ptr<TStepBasic> TStepAskUserPasswd::Create() const { return std::make_unique<TStepAskUserPasswd>(); }

bool TStepAskUserPasswd::Test(TStepContext &context)
{
    TStepProgram *program = context.Program;
    bool right = false;
    // The lambda captures by reference, so `right` stays false when OnGui reports that the
    // question never ran.
    OnGui(context, [&] {
        TPromptRequest r;
        r.kind = QStringLiteral("userpassword");
        r.title = QStringLiteral("Password");
        r.buttons = {mrOk, mrCancel};
        if (program)
            r.abandoned = [program] { return program->CutShort(); };
        const TPromptAnswer a = Prompts().Ask(r);
        // Only OK with a true value counts; a question closed because the program was cut short
        // answers no even if OK came at the same moment.
        right = a.result == mrOk && a.value.toBool() && !(program && program->CutShort());
    });
    // Answer is atomic, so another thread can read the last result while a later Test runs.
    Answer.store(right);
    return right;
}

// ---- SetExtraProg --------------------------------------------------------------------------

std::unique_ptr<TStepBasic> TStepSetExtraProg::Create() const { return std::make_unique<TStepSetExtraProg>(); }

QString TStepSetExtraProg::GetParamText() const
{
    return Value.FormName + QLatin1Char('.') + Value.ControlPath + QLatin1Char('.') + QString::number(Value.EventNr) +
           QLatin1Char(' ') + Value.ProgramName;
}

void TStepSetExtraProg::SetParamText(const QString &text)
{
    const QString t = text.trimmed();
    const int blank = t.indexOf(QLatin1Char(' '));
    const QString address = (blank < 0 ? t : t.left(blank)).trimmed();
    Value.ProgramName = blank < 0 ? QString() : t.mid(blank + 1).trimmed();
    QString rest;
    SplitControlAddress(address, &Value.FormName, &rest);
    // The last dot of the remainder splits off the event number, so frame paths keep their inner
    // dots: remainder "Frame1.Button1.1" gives path "Frame1.Button1" and event 1; with no dot the
    // event is 0, and a tail that is no number also gives 0 through toInt.
    const int dot = rest.lastIndexOf(QLatin1Char('.'));
    Value.ControlPath = dot < 0 ? rest : rest.left(dot);
    Value.EventNr = dot < 0 ? 0 : rest.mid(dot + 1).toInt();
}

bool TStepSetExtraProg::Apply() const
{
    QObject *control = FindQControl(Value.FormName, Value.ControlPath);
    TCmpProg *progs = ProgsOf(control);
    if (!progs)
        return false;
    progs->SetName(Value.EventNr, Value.ProgramName);
    // The binding is tied to the window of this step's list, or to none when the step is not
    // placed in a list.
    progs->SetFormProg(Steps ? Steps->Window() : nullptr);
    return true;
}

int TStepSetExtraProg::Execute(TStepContext &context)
{
    bool done = false;
    const bool ran = OnGui(context, [&] { done = Apply(); });
    // A program ended meanwhile (the application closing) says nothing of windows going away.
    if (!ran || (context.Program && context.Program->CutShort()))
        return NextLine();
    if (done)
        said_.Reset();
    else
        said_.Say(*this, QStringLiteral("SetExtraProg: no program-bound control %1.%2").arg(Value.FormName, Value.ControlPath));
    return NextLine();
}

bool TStepSetExtraProg::Ask()
{
    // The dialog offers the ids of every program of this step's list; an unplaced step offers
    // none.
    QStringList programs;
    if (Steps)
        for (TStepProgram *p : Steps->Programs())
            programs << p->Id;
    // The dialog works on a copy, so Cancel leaves Value as it was.
    TExtraCValue v = Value;
    if (!AskExtraProg(v, programs))
        return false;
    Value = v;
    return true;
}

// ---- SetTextProg ---------------------------------------------------------------------------

std::unique_ptr<TStepBasic> TStepSetTextProg::Create() const { return std::make_unique<TStepSetTextProg>(); }

QString TStepSetTextProg::GetParamText() const
{
    return Value.FormName + QLatin1Char('.') + Value.ControlPath + QLatin1Char('.') + Value.PropName +
           QLatin1Char(' ') + Value.NewText;
}

void TStepSetTextProg::SetParamText(const QString &text)
{
    const QString t = text.trimmed();
    const int blank = t.indexOf(QLatin1Char(' '));
    const QString address = blank < 0 ? t : t.left(blank);
    // Everything after the first blank is the text, inner blanks included; only the ends of the
    // whole line were trimmed.
    Value.NewText = blank < 0 ? QString() : t.mid(blank + 1);
    QString rest;
    SplitControlAddress(address, &Value.FormName, &rest);
    SplitControlAddress(rest, &Value.ControlPath, &Value.PropName);
}

bool TStepSetTextProg::Apply(QString *error) const
{
    // The line names one control and its property; a control inside a frame is written as
    // "Frame1.Label1.Caption" after the window: the components are followed as far as they
    // go, the rest is the property.
    QStringList parts = (Value.ControlPath + QLatin1Char('.') + Value.PropName).split(QLatin1Char('.'));
    QObject *control = FindQControl(Value.FormName, parts.first());
    if (!control) {
        if (error)
            *error = QStringLiteral("no control %1.%2").arg(Value.FormName, Value.ControlPath);
        return false;
    }
    parts.removeFirst();
    // At least one part always stays for the property: "Frame1.Label1.Caption" finds Frame1 on the
    // window, Label1 inside it and leaves "Caption"; when a part names no component, it and the
    // parts after it form a dotted property name.
    while (parts.size() > 1) {
        QObject *inner = FindComponent(control, parts.first());
        if (!inner)
            break;
        control = inner;
        parts.removeFirst();
    }
    const QString property = parts.join(QLatin1Char('.'));
    QString why;
    // An empty property is refused without trying to write it.
    if (property.isEmpty() || !SetPropValue(control, property, Value.NewText, &why)) {
        if (error)
            *error = QStringLiteral("%1.%2.%3 refuses \"%4\"%5")
                         .arg(Value.FormName, Value.ControlPath, Value.PropName, Value.NewText,
                              why.isEmpty() ? QString() : QStringLiteral(": ") + why);
        return false;
    }
    return true;
}

int TStepSetTextProg::Execute(TStepContext &context)
{
    QString error;
    bool done = false;
    const bool ran = OnGui(context, [&] { done = Apply(&error); });
    if (!ran || (context.Program && context.Program->CutShort()))
        return NextLine();
    if (done)
        said_.Reset();
    else if (!error.isEmpty())
        said_.Say(*this, QStringLiteral("SetTextProg: ") + error);
    return NextLine();
}

bool TStepSetTextProg::Ask()
{
    TTextCValue v = Value;
    if (!AskTextProg(v))
        return false;
    Value = v;
    return true;
}
