/*
 * Supplies the default behaviour of the step bases. TStepBasic does nothing, moves to the next
 * line, and clears the context's work fields on Enter. TStepDouble keeps one number, written as
 * either its text or "Pop", and on Enter loads it, or a number popped from the program's stack,
 * into c.Value. On Enter, TStepCond looks at the next line to choose between testing once and
 * polling; while polling, it returns its own line.
 */
#include "logic/stepbasic.h"

#include <QVariantMap>

#include "dialogs/ask.h"
#include "dialogs/numtext.h"
#include "errors/commerror.h"
#include "logic/allsteps.h"
#include "logic/stepgoto.h"
#include "logic/stepprogram.h"
#include "toolkit/prompt.h"

std::unique_ptr<TStepBasic> TStepBasic::Create() const { return std::make_unique<TStepBasic>(); }

QString TStepBasic::CommandName() const { return QStringLiteral("----------"); }

QString TStepBasic::Explanation() const { return QStringLiteral("Never use directly!"); }

int TStepBasic::Execute(TStepContext &) { return Line + 1; }

void TStepBasic::Enter(TStepContext &c)
{
    // Clears the work fields so nothing from the last step carries over; Cond, HeaderLine, Program
    // and WorkRef are kept.
    c.Value = 0;
    c.Work1 = 0;
    c.Work2 = 0;
    c.WorkInt = 0;
    c.WorkWord1 = 0;
    c.WorkWord2 = 0;
    c.WorkText.clear();
}

QString TStepBasic::GetParamText() const { return QStringLiteral("-----------"); }

void TStepBasic::SetParamText(const QString &) {}

bool TStepBasic::EditCommentAndId()
{
    // The editor registers the dialog of this kind; it answers {comment, id}.
    TPromptRequest r;
    r.kind = QStringLiteral("commentid");
    r.title = QStringLiteral("Give the comment and Id");
    r.values = {{QStringLiteral("comment"), Comment}, {QStringLiteral("id"), Id}};
    r.buttons = {mrOk, mrCancel};
    const TPromptAnswer a = Prompts().Ask(r);
    // Cancel, or any other answer, changes nothing; a key missing from the answer keeps the old
    // value.
    if (a.result != mrOk)
        return false;
    const QVariantMap m = a.value.toMap();
    Comment = m.value(QStringLiteral("comment"), Comment).toString();
    Id = m.value(QStringLiteral("id"), Id).toString();
    return true;
}

bool TStepBasic::SetValue(double) { return false; }

void TStepBasic::Say(const QString &text) const
{
    if (Steps)
        Steps->Message(text);
    else
        ProgramErrorType()->Post(text);
}

std::unique_ptr<TStepBasic> TStepDouble::Create() const { return std::make_unique<TStepDouble>(); }

bool TStepDouble::Ask()
{
    double v = GetValue();
    // The value changes only when the keypad is confirmed; SetValue then marks the list's
    // parameters as changed.
    if (!AskNumber(CommandName() + QStringLiteral(" = ") + Explanation(), v, Decimals(), false, 100000, -100000))
        return false;
    SetValue(v);
    return true;
}

QString TStepDouble::CommandName() const { return QStringLiteral("Double"); }

QString TStepDouble::Explanation() const { return QStringLiteral("Real number as a variable"); }

QString TStepDouble::GetParamText() const
{
    return Pop ? QStringLiteral("Pop") : FloatToIni(GetValue(), Decimals());
}

void TStepDouble::SetParamText(const QString &text)
{
    if (text == QLatin1String("Pop")) {
        Pop = true;
        // "Pop" stands in place of a number, so the stored value falls back to 0.
        Value.store(0.0);
        return;
    }
    Pop = false;
    Value.store(IniToFloat(text, 0.0));
}

bool TStepDouble::SetValue(double value)
{
    Value.store(value, std::memory_order_relaxed);
    if (Steps)
        Steps->SetParamsChanged();
    return true;
}

void TStepDouble::Enter(TStepContext &c)
{
    TStepBasic::Enter(c);
    // Pop with no program falls back to the stored value.
    if (Pop && c.Program)
        c.Value = c.Program->PopNumber();
    else
        c.Value = GetValue();
}

std::unique_ptr<TStepBasic> TStepCond::Create() const { return std::make_unique<TStepCond>(); }

bool TStepCond::Test(TStepContext &) { return true; }

bool TStepCond::SimulatedResult(TStepContext &) { return true; }

int TStepCond::ExecuteCondition(TStepContext &c)
{
    // A step that can simulate resets the event, blocks in SimulatedResult and then goes on
    // whatever the result.
    if (WaitMode.load(std::memory_order_relaxed) && CanSimulate()) {
        if (c.Program)
            c.Program->ResetEvent();
        c.Cond = SimulatedResult(c);
        return Line + 1;
    }
    c.Cond = Test(c);
    // In jump mode the step always goes on, and the jump below reads c.Cond; in wait mode a false
    // result repeats the line.
    if (c.Cond || !WaitMode.load(std::memory_order_relaxed))
        return Line + 1;
    return Line; // polled again after the program's interval
}

void TStepCond::Enter(TStepContext &c)
{
    TStepDouble::Enter(c);
    const bool jumpBelow = Steps && dynamic_cast<TStepIfGoto *>(Steps->StepAt(Line + 1));
    WaitMode.store(jumpBelow ? 0 : 1, std::memory_order_relaxed);
}

std::unique_ptr<TStepBasic> TStepDummy::Create() const { return std::make_unique<TStepDummy>(); }
