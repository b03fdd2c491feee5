/*
 * Implements the counter steps and the priority step. TCounterStep, built for both the condition
 * and the double base, parses "value;counter[;m]" texts. A text it cannot read is kept verbatim in
 * raw_ with readable_ false, so Usable refuses to act, and each problem is reported once through
 * TSayOnce until the text changes or the dialog sets new values. Condition steps run through
 * TStepCounterCond::Execute, which makes an unusable line false at once. SetCounter and GetCounter
 * set, map or push a channel position. SetPriority parses on its own, rounds halves to even,
 * clamps to 0..6 and hands the level to the program step at the context's header line.
 */
#include "logic/stepcounter.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "dialogs/numtext.h"
#include "io/counters.h"
#include "logic/allsteps.h"
#include "logic/stepdialogs.h"
#include "logic/stepprogram.h"

namespace {

// Bounds of SetPriority; a value outside them is clamped and reported, not refused.
constexpr int kMinPriority = 0;
constexpr int kMaxPriority = 6;

// Channel numbers from 0 up to, but not including, kEncoderChannels.
bool GoodCounter(qint32 nr) { return nr >= 0 && nr < kEncoderChannels; }

// A whole number within int range, for a finite value.
int ToInt(double value) { return int(std::clamp(RoundHalfEven(value), -1e9, 1e9)); }

// The value field: "Pop" or a number. False when it is neither.
bool ReadValueField(const QString &field, bool *pop, double *value)
{
    // "Pop" is matched exactly after trimming; a pop leaves the value 0.
    const QString f = field.trimmed();
    *pop = f == QLatin1String("Pop");
    *value = 0.0;
    if (*pop)
        return true;
    bool ok = false;
    *value = IniToFloat(f, 0.0, &ok);
    // False when IniToFloat reports that the field did not convert.
    return ok;
}

} // namespace

double RoundHalfEven(double value)
{
    // NaN and infinities pass through unchanged, so the callers' isfinite checks still see them.
    if (!std::isfinite(value))
        return value;
    // Only exact halves take this path: 2.5 gives 2*round(1.25)=2, 3.5 gives 2*round(1.75)=4, and
    // -2.5 gives -2. Other values use std::round, so 2.6 gives 3.
    if (std::fabs(value - std::trunc(value)) == 0.5)
        return 2.0 * std::round(value / 2.0);
    return std::round(value);
}

// --- TCounterStep

template <class Base>
QString TCounterStep<Base>::GetParamText() const
{
    // An unreadable text is written back exactly as read, so saving loses nothing of it.
    if (!readable_)
        return raw_;
    // The base's value text, then the counter, as in "1500.0;1". ";m" is added only by steps that
    // take the map field and have it on.
    QString text = Base::GetParamText() + QLatin1Char(';') + QString::number(CounterNr);
    if (TakesMap() && MapOn())
        text += QStringLiteral(";m");
    return text;
}

template <class Base>
void TCounterStep<Base>::SetParamText(const QString &text)
{
    // A new text lets its problems be reported again.
    reported_.Reset();
    raw_ = text;
    readable_ = true;
    bool pop = false;
    double value = 0.0;
    // Defaults for missing fields. An all-blank text is readable, with value 0 and counter 1.
    qint32 counter = 1;
    bool map = false;
    QString problem;
    const QStringList f = text.split(QLatin1Char(';'));
    // Only the first problem found is kept. The value field is not checked for an all-blank text.
    if (!text.trimmed().isEmpty() && !ReadValueField(f.value(0), &pop, &value))
        problem = QStringLiteral("the value \"%1\" is no number").arg(f.value(0).trimmed());
    if (f.size() > 1 && !f.at(1).trimmed().isEmpty()) {
        bool ok = false;
        counter = f.at(1).trimmed().toInt(&ok);
        if (!ok) {
            // A counter that is not a whole number falls back to 1 but still marks the text
            // unreadable.
            counter = 1;
            if (problem.isEmpty())
                problem = QStringLiteral("the counter \"%1\" is no whole number").arg(f.at(1).trimmed());
        }
    }
    if (f.size() > 2) {
        const QString m = f.at(2).trimmed();
        map = m == QLatin1String("m");
        // A third field is accepted only on map-taking steps, only as "m" or empty, and with
        // nothing after it. For example, "2;3;m;x" gives the problem "\"m;x\" is not understood".
        if (problem.isEmpty() && (!TakesMap() || !(map || m.isEmpty()) || f.size() > 3))
            problem = QStringLiteral("\"%1\" is not understood").arg(f.mid(2).join(QLatin1Char(';')));
    }
    // The parsed fields are stored even for an unreadable text; readable_ keeps the step from
    // acting on them.
    this->Pop = pop;
    this->Value.store(value);
    CounterNr = counter;
    SetMapOn(map);
    if (!problem.isEmpty()) {
        readable_ = false;
        // Reports only when Steps is set; the line is shown as Line + 1.
        if (this->Steps)
            Report(QStringLiteral("%1: %2 (line %3 \"%4\"): kept as written, the step does nothing")
                       .arg(this->CommandName(), problem).arg(this->Line + 1).arg(text));
    } else if (!GoodCounter(counter) && this->Steps) {
        Report(QStringLiteral("%1: counter %2 (line %3) is outside 0 to 200: it reads 0 and sets nothing")
                   .arg(this->CommandName()).arg(counter).arg(this->Line + 1));
    }
}

template <class Base>
bool TCounterStep<Base>::SetValue(double value)
{
    // NaN or infinity never reaches the base setter; the previous value stays.
    if (!std::isfinite(value)) {
        Report(QStringLiteral("%1 (line %2): the value given is no number; it keeps %3")
                   .arg(this->CommandName()).arg(this->Line + 1).arg(this->GetValue()));
        return false;
    }
    return Base::SetValue(value);
}

template <class Base>
bool TCounterStep<Base>::Ask()
{
    TCounterAnswer a;
    a.counterNr = CounterNr;
    a.value = this->GetValue();
    a.pop = this->Pop;
    a.map = MapOn();
    // Map-taking steps ask with 0 decimals because a mapped value is rounded to a counter number
    // anyway; the others use Decimals(), which is 1.
    if (!AskCounter(this->CommandName(), TakesMap(), TakesMap() ? 0 : this->Decimals(), a))
        return false;
    CounterNr = a.counterNr;
    this->Pop = a.pop;
    SetMapOn(a.map);
    // Values from the dialog always form a readable step, and reports may be said afresh.
    readable_ = true;
    reported_.Reset();
    // The value goes through the override, so its finiteness check applies.
    this->SetValue(a.value);
    return true;
}

template <class Base>
bool TCounterStep<Base>::Usable(const TStepContext &c)
{
    // The check uses the context's value, which may come from a pop rather than the step's own
    // field.
    if (!readable_) {
        Report(QStringLiteral("%1 (line %2): \"%3\" cannot be read: nothing done")
                   .arg(this->CommandName()).arg(this->Line + 1).arg(raw_));
        return false;
    }
    if (!std::isfinite(c.Value)) {
        Report(QStringLiteral("%1 (line %2): the value is no number: nothing done")
                   .arg(this->CommandName()).arg(this->Line + 1));
        return false;
    }
    return true;
}

template <class Base>
void TCounterStep<Base>::Report(const QString &text)
{
    reported_.Say(*this, text);
}

// Explicit instantiations matching the extern declarations, so the template bodies are compiled
// only here.
template class TCounterStep<TStepCond>;
template class TCounterStep<TStepDouble>;

// --- Conditions

std::unique_ptr<TStepBasic> TStepCounterCond::Create() const { return std::make_unique<TStepCounterCond>(); }
std::unique_ptr<TStepBasic> TStepCondMeasureGT::Create() const { return std::make_unique<TStepCondMeasureGT>(); }
std::unique_ptr<TStepBasic> TStepCondMeasureLT::Create() const { return std::make_unique<TStepCondMeasureLT>(); }
std::unique_ptr<TStepBasic> TStepCondMove::Create() const { return std::make_unique<TStepCondMove>(); }

int TStepCounterCond::Execute(TStepContext &c)
{
    // An unusable line is made false and moves on rather than being polled again.
    if (!Usable(c)) {
        c.Cond = false;
        return NextLine();
    }
    return ExecuteCondition(c);
}

double TStepCounterCond::Reading() const { return ChannelPosition(CounterNr); }

void TStepCondMove::Enter(TStepContext &c)
{
    TStepCounterCond::Enter(c);
    // Each entry of the line records a new start reading.
    c.Work2 = Reading();
}

bool TStepCondMove::Test(TStepContext &c)
{
    const double now = Reading();
    // A NaN in Work2 means no start has been taken yet.
    if (!std::isfinite(c.Work2)) { // no start yet: this reading is the start
        c.Work2 = now;
        return false;
    }
    // With start 100 and value 50, the condition is true once the reading exceeds 150. With value
    // -50, it is true once the reading is below 50. Value 0 needs any forward move.
    return c.Value >= 0 ? now - c.Work2 > c.Value : c.Work2 - now > -c.Value;
}

// --- Setting and reading

std::unique_ptr<TStepBasic> TStepSetCnt::Create() const { return std::make_unique<TStepSetCnt>(); }
std::unique_ptr<TStepBasic> TStepGetCnt::Create() const { return std::make_unique<TStepGetCnt>(); }

int TStepSetCnt::Execute(TStepContext &c)
{
    if (Usable(c)) {
        // Mapping binds channel CounterNr to the value rounded half to even and bounded to ±1e9 by
        // ToInt, so 2.5 maps to channel 2.
        if (MapMode)
            BindChannel(CounterNr, ToInt(c.Value));
        else
            SetChannelPosition(CounterNr, c.Value);
    }
    return NextLine();
}

int TStepGetCnt::Execute(TStepContext &c)
{
    // The reading is pushed only when a program is attached to the context.
    if (Usable(c) && c.Program)
        c.Program->PushNumber(ChannelPosition(CounterNr));
    return NextLine();
}

// --- Priority

std::unique_ptr<TStepBasic> TStepSetPrio::Create() const { return std::make_unique<TStepSetPrio>(); }

// An unreadable text is written back as read, as in TCounterStep.
QString TStepSetPrio::GetParamText() const { return readable_ ? TStepDouble::GetParamText() : raw_; }

void TStepSetPrio::SetParamText(const QString &text)
{
    reported_.Reset();
    raw_ = text;
    bool pop = false;
    double value = 0.0;
    // An all-blank text counts as readable, with value 0.
    readable_ = text.trimmed().isEmpty() || ReadValueField(text, &pop, &value);
    Pop = pop;
    Value.store(value);
    // The fields are set even without Steps; only the reports need it.
    if (!Steps)
        return;
    if (!readable_)
        Report(QStringLiteral("SetPriority: \"%1\" (line %2) is no number: kept as written, the step does nothing")
                   .arg(text).arg(Line + 1));
    else if (!pop && (RoundHalfEven(value) < kMinPriority || RoundHalfEven(value) > kMaxPriority))
        Report(QStringLiteral("SetPriority: %1 (line %2) is outside 0 to 6: %3 is used")
                   .arg(text.trimmed()).arg(Line + 1).arg(std::clamp(ToInt(value), kMinPriority, kMaxPriority)));
}

bool TStepSetPrio::SetValue(double value)
{
    if (!std::isfinite(value)) {
        Report(QStringLiteral("SetPriority (line %1): the value given is no number; it keeps %2").arg(Line + 1).arg(GetValue()));
        return false;
    }
    return TStepDouble::SetValue(value);
}

void TStepSetPrio::Report(const QString &text)
{
    reported_.Say(*this, text);
}

int TStepSetPrio::Execute(TStepContext &c)
{
    if (!readable_) {
        Report(QStringLiteral("SetPriority (line %1): \"%2\" cannot be read: nothing done").arg(Line + 1).arg(raw_));
        return NextLine();
    }
    if (!std::isfinite(c.Value)) {
        Report(QStringLiteral("SetPriority (line %1): the value is no number: nothing done").arg(Line + 1));
        return NextLine();
    }
    // 2.5 becomes 2; 9 becomes 6 with a report.
    const int asked = ToInt(c.Value);
    const int level = std::clamp(asked, kMinPriority, kMaxPriority);
    if (level != asked)
        Report(QStringLiteral("SetPriority (line %1): %2 is outside 0 to 6: %3 is used").arg(Line + 1).arg(asked).arg(level));
    // The level goes to the step at c.HeaderLine; if that is not a TStepProgram, nothing is set.
    auto *program = Steps ? dynamic_cast<TStepProgram *>(Steps->StepAt(c.HeaderLine)) : nullptr;
    if (program)
        program->SetPriorityLevel(level);
    return NextLine();
}
