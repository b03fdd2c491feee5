/*
 * Implements six program step kinds: arithmetic on and tests of a program parameter, a number
 * stack, and a window control. SetParamText turns a text into an operator number and a value,
 * collecting problems that EndRead says once. Ask fills the step from a dialog, first clearing it
 * with SetParamText on an empty text. Enter takes the step's value, popping it when it is "Pop",
 * and finds the target: a cached parameter line put in c.WorkRef, or a control adapter found on
 * the GUI thread. Execute and Test rely on what Enter left, so Enter must run first.
 */
#include "logic/stepcalc.h"

#include <QDateTime>
#include <cmath>
#include <limits>

#include "dialogs/numtext.h"
#include "logic/allsteps.h"
#include "logic/calcdialogs.h"
#include "logic/counterlike.h"
#include "logic/findcontrol.h"
#include "logic/stepcounter.h"
#include "logic/stepprogram.h"
#include "toolkit/handles.h"

namespace {

// The longest control path a line keeps.
constexpr int kMaxControlPath = 100;
// A control step off a program's thread gives up finding its control after this long.
constexpr int kFindTimeoutMs = 5000;

// One row of the stack operator table. A row's position must equal its TStackOperator number,
// because StackOperatorInfo indexes this table by that number.
struct TStackOperatorRow
{
    const char *name;
    TCI ci;
};

// Pops is how many numbers Execute takes before working. UsesValue says whether the step's own
// value takes part: "+=" {1, 1} pops one number and adds the value, and "Rotate" {0, 1} pops
// nothing and hands the value to RotateNumbers.
constexpr TStackOperatorRow kStackOperators[] = {
    {"+", {2, 0}},      {"-", {2, 0}},    {"*", {2, 0}},   {"/", {2, 0}},   {"+/-", {1, 0}},
    {"Swap", {2, 0}},   {"Dup", {1, 0}},  {"Push", {0, 1}}, {"PopNext", {1, 0}}, {"Abs", {1, 0}},
    {"Rotate", {0, 1}}, {"Pop", {1, 0}},  {"Time", {0, 0}}, {"And", {2, 0}}, {"Or", {2, 0}},
    {"Xor", {2, 0}},    {"Not", {1, 0}},  {"+=", {1, 1}},  {"*=", {1, 1}},
};

QStringList Table(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *n : names)
        list << QString::fromLatin1(n);
    return list;
}

// The operator's number in the table; 0 with a problem when it is not there.
int LookUp(const QStringList &table, const QString &text, QStringList *problems)
{
    // The match is exact and case-sensitive. A missing field arrives as an empty string, is not
    // found, and falls back to number 0.
    const int index = table.indexOf(text);
    if (index >= 0)
        return index;
    *problems << QStringLiteral("unknown operator \"%1\" taken as \"%2\"").arg(text, table.first());
    return 0;
}

// Push writes the parameter to the stack and Pop takes the new value from it, so neither reads nor
// writes the step's value.
bool ParamOperatorUsesValue(int op) { return op != poPush && op != poPop; }

// The text cut at single blanks, its ends trimmed first.
QStringList Fields(const QString &text) { return text.trimmed().split(QLatin1Char(' ')); }

} // namespace

// --- Tables

const QStringList &ParamOperators()
{
    // The table is built once, and its order matches TParamOperator.
    static const QStringList table = Table({"+", "-", "*", "/", "=", "Push", "Pop"});
    return table;
}

const QStringList &ParamConditions()
{
    // This table uses "=" while StackConditions uses "==". Both are indexed by TCondOperator, so
    // "==" is unknown in a parameter condition.
    static const QStringList table = Table({"<", "<=", "=", "!=", ">=", ">"});
    return table;
}

const QStringList &StackConditions()
{
    static const QStringList table = Table({"<", "<=", "==", "!=", ">=", ">"});
    return table;
}

const QStringList &StackOperators()
{
    // Built from kStackOperators so that the names and the descriptors cannot drift apart.
    static const QStringList table = [] {
        QStringList list;
        for (const TStackOperatorRow &r : kStackOperators)
            list << QString::fromLatin1(r.name);
        return list;
    }();
    return table;
}

TCI StackOperatorInfo(int op)
{
    // Out of range it returns no pops and no value. Execute's default branch then pushes nothing.
    return op >= 0 && op < int(std::size(kStackOperators)) ? kStackOperators[op].ci : TCI{};
}

double DayCountNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Whole days since 30 Dec 1899 plus the elapsed part of the local day. Noon on 31 Dec 1899
    // gives 1 + 43200000 / 86400000 = 1.5.
    return double(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

qint64 SaturatedInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // Rounds half to even, so 2.5 becomes 2 and 3.5 becomes 4.
    const double r = RoundHalfEven(value);
    // 2^63 is exactly representable as a double. Converting anything at or above it to qint64
    // would be out of range, so it clamps to max.
    if (r >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (r <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    // Here r is whole and inside the range, so the conversion keeps it unchanged.
    return qint64(r);
}

bool CompareWithZero(int op, double x)
{
    // Callers pass operand minus value, so the operator compares operand with value. With a
    // parameter of 5, a value of 6 and coLess, 5 - 6 = -1 < 0 gives true. An unknown op gives
    // false.
    switch (op) {
    case coLess: return x < 0;
    case coLessEqual: return x <= 0;
    case coEqual: return x == 0;
    case coNotEqual: return x != 0;
    case coGreaterEqual: return x >= 0;
    case coGreater: return x > 0;
    default: return false;
    }
}

// --- Operands

TOneProgStep *TCalcValue::FindParam(const TAllSteps *steps) const
{
    // With no list it returns nullptr and leaves the cache as it is.
    if (!steps)
        return nullptr;
    // The line found last, while it is still where it was and keeps the id.
    TOneProgStep *cached = cached_.load(std::memory_order_relaxed);
    const int index = cachedIndex_.load(std::memory_order_relaxed);
    // The cache counts only if the same line still sits at the stored index and is still a
    // parameter step with this id. Any mismatch, such as an edited list or a race between the two
    // relaxed stores, just leads to a fresh search.
    if (cached && steps->At(index) == cached && cached->Step() && cached->Step()->IsParam() &&
        cached->Step()->Id == ParamId)
        return cached;
    TOneProgStep *line = steps->FindParamStep(ParamId);
    // The index is stored before the pointer, and -1 is stored when nothing was found. A null
    // cache makes the next call search again.
    cachedIndex_.store(line ? line->Line : -1, std::memory_order_relaxed);
    cached_.store(line, std::memory_order_relaxed);
    return line;
}

std::shared_ptr<TCounterLike> TCalcPValue::Adapter() const
{
    // The mutex is needed because Enter replaces the adapter while Execute or Test read it. The
    // caller gets its own shared_ptr, so the adapter stays alive during use even if it is
    // replaced.
    std::lock_guard lock(mutex_);
    return adapter_;
}

void TCalcPValue::SetAdapter(std::shared_ptr<TCounterLike> adapter)
{
    std::lock_guard lock(mutex_);
    adapter_ = std::move(adapter);
}

// --- TCalcStep

template <class Base>
QString TCalcStep<Base>::ValueText() const
{
    return this->Pop ? QStringLiteral("Pop") : FloatToIni(this->GetValue(), 4);
}

template <class Base>
void TCalcStep<Base>::ReadValue(const QString &field, bool present, QStringList *problems)
{
    // Pop and Value are cleared first, so every early return or failed parse leaves Pop false and
    // 0.
    this->Pop = false;
    this->Value.store(0.0);
    if (!present) {
        *problems << QStringLiteral("no value, 0 taken");
        return;
    }
    // Only the exact word "Pop" selects the stack. Anything else is read as a number.
    if (field == QLatin1String("Pop")) {
        this->Pop = true;
        return;
    }
    bool ok = false;
    const double v = IniToFloat(field, 0.0, &ok);
    if (!ok)
        *problems << QStringLiteral("the value \"%1\" is no number, 0 taken").arg(field);
    this->Value.store(v);
}

template <class Base>
void TCalcStep<Base>::BeginRead()
{
    // Both once-reporters are cleared, so problems with the new text can be said again.
    reported_.Reset();
    runReported_.Reset();
    readable_ = true;
}

template <class Base>
void TCalcStep<Base>::EndRead(const QString &text, const QStringList &problems)
{
    // Without problems readable_ stays true and nothing is said.
    if (problems.isEmpty())
        return;
    readable_ = false;
    // A step that is not in a list has no Steps and parses silently. Line + 1 makes the reported
    // line number start at 1.
    if (this->Steps)
        Report(QStringLiteral("%1: \"%2\" (line %3): %4")
                   .arg(this->CommandName(), text)
                   .arg(this->Line + 1)
                   .arg(problems.join(QStringLiteral("; "))));
}

template <class Base>
void TCalcStep<Base>::Report(const QString &text)
{
    // Parse reports and run reports have separate TSayOnce objects, so a parse problem does not
    // silence a run problem.
    reported_.Say(*this, text);
}

template <class Base>
void TCalcStep<Base>::ReportRun(const QString &text)
{
    runReported_.Say(*this, text);
}

template <class Base>
double TCalcStep<Base>::PopChecked(TStepContext &c)
{
    TStepProgram *program = c.Program;
    // Without a program it returns 0 and says nothing.
    if (!program)
        return 0.0;
    double value = 0.0;
    if (program->TryPopNumber(&value))
        return value;
    // Adding 1 keeps the stored start from matching emptySaid_'s initial 0, even on the first
    // start where Starts() may be 0.
    const quint64 start = quint64(program->Starts()) + 1;
    const bool newStart = emptySaid_.exchange(start) != start;
    // Both exchanges always run, so the start and the program are each stored on every empty pop.
    // The message repeats only on a new start or a different program.
    const bool otherProgram = emptyProgram_.exchange(program) != program;
    if (newStart || otherProgram)
        this->Say(QStringLiteral("%1 (line %2, program %3): the number stack is empty, 0 taken")
                      .arg(this->CommandName())
                      .arg(this->Line + 1)
                      .arg(program->Id));
    return 0.0;
}

template <class Base>
void TCalcStep<Base>::EnterValue(TStepContext &c, bool usesValue)
{
    if (!usesValue) { // never a condition: every condition compares with its value
        TStepBasic::Enter(c);
        return;
    }
    if (this->Pop && c.Program && c.Program->NumberCount() == 0)
        c.Program->PushNumber(PopChecked(c)); // says so once; the base takes the 0 pushed
    Base::Enter(c);
}

// These explicit instantiations match the extern declarations in the header, so the member
// definitions exist only in this file.
template class TCalcStep<TStepDouble>;
template class TCalcStep<TStepCond>;

namespace {

// "p <operand> <operator> [<value>]": the parts of a parameter or control text.
struct TPForm
{
    QString operand;
    QString op;
    QString value;
    // Marks that a fourth field exists, even an empty one. For "p Count? +" the field count is 3,
    // so hasValue is false.
    bool hasValue = false;
};

TPForm ReadPForm(const QString &text, QStringList *problems)
{
    // Field 0 is the form's letter and is ignored. In "p Count?  + 1", the double blank gives "p",
    // "Count?", "", "+", "1": the operator is empty and "1" is left over.
    const QStringList f = Fields(text);
    TPForm p;
    p.operand = f.value(1);
    p.op = f.value(2);
    p.hasValue = f.size() > 3;
    p.value = f.value(3);
    // Fields past the end come back empty from value(), so a short text still yields a TPForm.
    if (f.size() < 3)
        *problems << QStringLiteral("operand or operator missing");
    if (f.size() > 4)
        *problems << QStringLiteral("\"%1\" left over").arg(f.mid(4).join(QLatin1Char(' ')));
    return p;
}

void SplitOperand(const QString &operand, TCalcPValue &calc, QStringList *problems)
{
    SplitControlAddress(operand, &calc.FormName, &calc.ControlPath);
    // Paths longer than kMaxControlPath are cut and the cut is reported.
    if (calc.ControlPath.size() > kMaxControlPath) {
        *problems << QStringLiteral("the control path is cut to %1 characters").arg(kMaxControlPath);
        calc.ControlPath.truncate(kMaxControlPath);
    }
}

// Builds the text that ReadPForm reads: ("Count?", "+", true, "1.0000") gives "p Count? + 1.0000".
QString PText(const QString &operand, const QString &op, bool withValue, const QString &value)
{
    QString t = QStringLiteral("p ") + operand + QLatin1Char(' ') + op;
    if (withValue)
        t += QLatin1Char(' ') + value;
    return t;
}

// For example, FormQ7100 and Frame1.Counter1 give "FormQ7100.Frame1.Counter1".
QString ControlOperand(const TCalcPValue &calc) { return calc.FormName + QLatin1Char('.') + calc.ControlPath; }

// The adapter of the step's control, found on the GUI thread.
std::shared_ptr<TCounterLike> FindAdapter(const TCalcPValue &calc, TStepContext &c)
{
    // A program's cancel flag can stop the find. In that case -1 is passed instead of
    // kFindTimeoutMs.
    const std::atomic_bool *cancel = c.Program ? c.Program->CancelFlag() : nullptr;
    std::shared_ptr<TCounterLike> adapter;
    // The names are copied into the lambda by value. The adapter stays null if the lambda never
    // runs.
    const QString form = calc.FormName;
    const QString path = calc.ControlPath;
    RunOnGuiThread([&adapter, form, path, cancel] { adapter = MakeCounterLike(FindQControl(form, path), cancel); },
                   cancel, cancel ? -1 : kFindTimeoutMs);
    return adapter;
}

// The ids of every program parameter of the list, each once, in file order.
QStringList ParamIds(const TAllSteps *steps)
{
    QStringList ids;
    // A repeated id is listed only once, at its first position.
    for (int i = 0; steps && i < steps->Count(); ++i)
        if (const TStepBasic *s = steps->StepAt(i); s && s->IsParam() && !ids.contains(s->Id))
            ids << s->Id;
    return ids;
}

QList<bool> ParamUses()
{
    QList<bool> uses;
    // The per-operator flag tells the dialog whether to offer a value: false for Push and Pop.
    for (int i = 0; i < ParamOperators().size(); ++i)
        uses << ParamOperatorUsesValue(i);
    return uses;
}

// Every condition compares with its value, so every entry is true.
QList<bool> AllUse(int count) { return QList<bool>(count, true); }

// The answer of a parameter or control dialog applied to a step.
template <class Step>
void ApplyValue(Step &step, const TFormulaAnswer &a, bool usesValue)
{
    // An operator that does not use the value gets Pop false and 0, the same as SetParamText
    // leaves it, so the written text carries no value.
    step.Pop = usesValue && a.pop;
    step.SetValue(usesValue && !a.pop ? a.value : 0.0);
}

} // namespace

// --- "Calc"

std::unique_ptr<TStepBasic> TStepCalc::Create() const { return std::make_unique<TStepCalc>(); }

QString TStepCalc::GetParamText() const
{
    // Push and Pop are written without a value, which matches SetParamText not reading one for
    // them.
    return PText(Calc.ParamId, Calc.OperatorText, ParamOperatorUsesValue(Calc.Operator), ValueText());
}

void TStepCalc::SetParamText(const QString &text)
{
    // Everything is reset before parsing. An empty text therefore leaves operator "+", an empty id
    // and 0, and reports nothing, which is how Ask clears the step.
    BeginRead();
    QStringList problems;
    Calc.Operator = 0;
    Calc.ParamId.clear();
    Pop = false;
    Value.store(0.0);
    if (!text.trimmed().isEmpty()) {
        const TPForm p = ReadPForm(text, &problems);
        Calc.ParamId = p.operand;
        Calc.Operator = LookUp(ParamOperators(), p.op, &problems);
        if (ParamOperatorUsesValue(Calc.Operator))
            ReadValue(p.value, p.hasValue, &problems);
    }
    // OperatorText is taken from the table, not from the text, so an unknown "p X? foo 1" is
    // written back with "+".
    Calc.OperatorText = ParamOperators().at(Calc.Operator);
    EndRead(text, problems);
}

void TStepCalc::Enter(TStepContext &c)
{
    // The value is taken first, then the parameter line is looked up and left in WorkRef for
    // Execute.
    EnterValue(c, ParamOperatorUsesValue(Calc.Operator));
    c.WorkRef = Calc.FindParam(Steps);
}

int TStepCalc::Execute(TStepContext &c)
{
    auto *line = static_cast<TOneProgStep *>(c.WorkRef);
    TStepBasic *param = line ? line->Step() : nullptr;
    // The problem is said once, and the step then runs on with 0 as the parameter and stores
    // nothing.
    if (!param)
        ReportRun(QStringLiteral("Calc (line %1): no program parameter \"%2\": 0 used, nothing stored")
                   .arg(Line + 1)
                   .arg(Calc.ParamId));
    const double a = param ? param->GetValue() : 0.0;
    const double v = c.Value;
    double r = 0.0;
    switch (Calc.Operator) {
    case poAdd: r = a + v; break;
    case poSub: r = a - v; break;
    case poMul: r = a * v; break;
    // Dividing by 0 gives 0, not infinity.
    case poDiv: r = v == 0 ? 0.0 : a / v; break;
    case poSet: r = v; break;
    // r stays 0 here, so Cond becomes false after a Push.
    case poPush:
        if (c.Program)
            c.Program->PushNumber(a);
        break;
    // The stack top, or 0 from an empty stack, becomes the parameter's new value.
    case poPop: r = PopChecked(c); break;
    default: break;
    }
    // The list is marked changed only when SetValue returns true.
    if (Calc.Operator != poPush && param && param->SetValue(r) && Steps)
        Steps->SetParamsChanged();
    // A zero result makes Cond false. Count? = 3 with "- 3" gives 0, so false.
    c.Cond = r != 0;
    return NextLine();
}

// --- "ParamCond"

std::unique_ptr<TStepBasic> TStepParamCondition::Create() const { return std::make_unique<TStepParamCondition>(); }

QString TStepParamCondition::GetParamText() const
{
    return PText(Calc.ParamId, Calc.OperatorText, true, ValueText());
}

void TStepParamCondition::SetParamText(const QString &text)
{
    BeginRead();
    QStringList problems;
    Calc.Operator = 0;
    Calc.ParamId.clear();
    Pop = false;
    Value.store(0.0);
    if (!text.trimmed().isEmpty()) {
        const TPForm p = ReadPForm(text, &problems);
        Calc.ParamId = p.operand;
        // Here "==" is not in the table, so it becomes "<" (number 0) and is reported.
        Calc.Operator = LookUp(ParamConditions(), p.op, &problems);
        ReadValue(p.value, p.hasValue, &problems);
    }
    Calc.OperatorText = ParamConditions().at(Calc.Operator);
    EndRead(text, problems);
}

void TStepParamCondition::Enter(TStepContext &c)
{
    EnterValue(c, true);
    c.WorkRef = Calc.FindParam(Steps);
}

bool TStepParamCondition::Test(TStepContext &c)
{
    auto *line = static_cast<TOneProgStep *>(c.WorkRef);
    TStepBasic *param = line ? line->Step() : nullptr;
    // A missing parameter is said once, and the condition stays false.
    if (!param) {
        ReportRun(QStringLiteral("ParamCond (line %1): no program parameter \"%2\": condition false")
                   .arg(Line + 1)
                   .arg(Calc.ParamId));
        return false;
    }
    // Count? = 7 with ">= 6" gives 7 - 6 = 1, which is >= 0, so true.
    return CompareWithZero(Calc.Operator, param->GetValue() - c.Value);
}

// --- "CalcStack"

std::unique_ptr<TStepBasic> TStepCalcStack::Create() const { return std::make_unique<TStepCalcStack>(); }

QString TStepCalcStack::GetParamText() const
{
    QString t = QStringLiteral("s ") + Calc.OperatorText;
    // Gives "s +" without a value and "s Push 5.0000" with one.
    if (StackOperatorInfo(Calc.Operator).UsesValue)
        t += QLatin1Char(' ') + ValueText();
    return t;
}

void TStepCalcStack::SetParamText(const QString &text)
{
    BeginRead();
    QStringList problems;
    Calc.Operator = 0;
    Pop = false;
    Value.store(0.0);
    if (!text.trimmed().isEmpty()) {
        // Field 1 is the operator and field 2 the value.
        const QStringList f = Fields(text);
        Calc.Operator = LookUp(StackOperators(), f.value(1), &problems);
        const bool uses = StackOperatorInfo(Calc.Operator).UsesValue;
        if (uses)
            ReadValue(f.value(2), f.size() > 2, &problems);
        // "s + 3" has no value slot, so its 3 fields exceed 2 and "3" is reported as left over.
        if (f.size() > (uses ? 3 : 2))
            problems << QStringLiteral("\"%1\" left over").arg(f.mid(uses ? 3 : 2).join(QLatin1Char(' ')));
    }
    Calc.OperatorText = StackOperators().at(Calc.Operator);
    EndRead(text, problems);
}

// The value is taken on entry only for operators that use it, so "s +" never pops a "Pop" value.
void TStepCalcStack::Enter(TStepContext &c) { EnterValue(c, StackOperatorInfo(Calc.Operator).UsesValue); }

int TStepCalcStack::Execute(TStepContext &c)
{
    const int op = Calc.Operator;
    const TCI ci = StackOperatorInfo(op);
    double e = 0.0;
    double d = 0.0;
    // e is the top and d the one beneath. For "s -" on a stack of 10 then 3 (3 on top), the result
    // is 10 - 3 = 7.
    if (ci.Pops == 2)
        e = PopChecked(c);
    if (ci.Pops >= 1)
        d = PopChecked(c);
    TStepProgram *program = c.Program;
    // Without a program, pushes are dropped.
    const auto push = [program](double x) {
        if (program)
            program->PushNumber(x);
    };
    double r = 0.0;
    bool pushed = true;
    switch (op) {
    case soAdd: r = d + e; break;
    case soSub: r = d - e; break;
    case soMul: r = d * e; break;
    case soDiv: r = e == 0 ? 0.0 : d / e; break;
    case soNeg: r = -d; break;
    // The old top e goes back first and d is pushed last, so [a, b] becomes [b, a].
    case soSwap:
        push(e);
        r = d;
        break;
    // d was popped, so pushing it twice leaves two copies on the stack.
    case soDup:
        push(d);
        r = d;
        break;
    // c.Value is the step's value taken on Enter, which may itself have come from the stack.
    case soPush: r = c.Value; break;
    case soPopNext:
        // The popped number becomes the next line's value instead of going back on the stack. The
        // last line has no next step and nothing is set.
        if (TStepBasic *next = Steps ? Steps->StepAt(Line + 1) : nullptr)
            next->SetValue(d);
        r = d;
        pushed = false;
        break;
    case soAbs: r = std::fabs(d); break;
    case soRotate:
        // RotateNumbers' result only sets Cond and is not pushed.
        r = program ? program->RotateNumbers(c.Value) : 0.0;
        pushed = false;
        break;
    case soPop:
        // The top is dropped, and Cond reports whether it was nonzero.
        r = d;
        pushed = false;
        break;
    case soTime: r = DayCountNow(); break;
    // Works on the rounded, clamped whole numbers: 6 And 3 gives 2, and Not 0 gives -1.
    case soAnd: r = double(SaturatedInt64(d) & SaturatedInt64(e)); break;
    case soOr: r = double(SaturatedInt64(d) | SaturatedInt64(e)); break;
    case soXor: r = double(SaturatedInt64(d) ^ SaturatedInt64(e)); break;
    case soNot: r = double(~SaturatedInt64(d)); break;
    // With a value of 1, a top of 4 becomes 5.
    case soAddValue: r = d + c.Value; break;
    case soMulValue: r = d * c.Value; break;
    default: pushed = false; break;
    }
    if (pushed)
        push(r);
    // Cond reflects the result even when nothing was pushed.
    c.Cond = r != 0;
    return NextLine();
}

// --- "StackCond"

std::unique_ptr<TStepBasic> TStepStackCondition::Create() const { return std::make_unique<TStepStackCondition>(); }

QString TStepStackCondition::GetParamText() const { return QStringLiteral("s ") + Calc.OperatorText + QLatin1Char(' ') + ValueText(); }

void TStepStackCondition::SetParamText(const QString &text)
{
    BeginRead();
    QStringList problems;
    Calc.Operator = 0;
    Pop = false;
    Value.store(0.0);
    if (!text.trimmed().isEmpty()) {
        const QStringList f = Fields(text);
        // Uses "==", not the "=" of the parameter conditions.
        Calc.Operator = LookUp(StackConditions(), f.value(1), &problems);
        ReadValue(f.value(2), f.size() > 2, &problems);
        if (f.size() > 3)
            problems << QStringLiteral("\"%1\" left over").arg(f.mid(3).join(QLatin1Char(' ')));
    }
    Calc.OperatorText = StackConditions().at(Calc.Operator);
    EndRead(text, problems);
}

void TStepStackCondition::Enter(TStepContext &c) { EnterValue(c, true); }

bool TStepStackCondition::Test(TStepContext &c)
{
    // Each test consumes the top. With a top of 3, "s == 3.0000" gives 0, so true, and the 3 is
    // gone.
    return CompareWithZero(Calc.Operator, PopChecked(c) - c.Value);
}

// --- "CalcQParam"

std::unique_ptr<TStepBasic> TStepCalcParam::Create() const { return std::make_unique<TStepCalcParam>(); }

QString TStepCalcParam::GetParamText() const
{
    return PText(ControlOperand(Calc), Calc.OperatorText, ParamOperatorUsesValue(Calc.Operator), ValueText());
}

void TStepCalcParam::SetParamText(const QString &text)
{
    BeginRead();
    QStringList problems;
    Calc.Operator = 0;
    Calc.FormName.clear();
    Calc.ControlPath.clear();
    Pop = false;
    Value.store(0.0);
    if (!text.trimmed().isEmpty()) {
        const TPForm p = ReadPForm(text, &problems);
        // Fills FormName and ControlPath, cutting an overlong path.
        SplitOperand(p.operand, Calc, &problems);
        Calc.Operator = LookUp(ParamOperators(), p.op, &problems);
        if (ParamOperatorUsesValue(Calc.Operator))
            ReadValue(p.value, p.hasValue, &problems);
    }
    Calc.OperatorText = ParamOperators().at(Calc.Operator);
    EndRead(text, problems);
}

void TStepCalcParam::Enter(TStepContext &c)
{
    EnterValue(c, ParamOperatorUsesValue(Calc.Operator));
    // The control is found again on every entry, replacing the earlier adapter, so a control
    // created or removed since then is seen.
    Calc.SetAdapter(FindAdapter(Calc, c));
    // Control steps work through the adapter, so WorkRef is cleared.
    c.WorkRef = nullptr;
}

int TStepCalcParam::Execute(TStepContext &c)
{
    const std::shared_ptr<TCounterLike> control = Calc.Adapter();
    // Without a control the problem is said once, and the work still runs locally with 0: nothing
    // is set, and a Push pushes 0.
    if (!control)
        ReportRun(QStringLiteral("CalcQParam (line %1): no counter, check box or speed button \"%2\": nothing set")
                   .arg(Line + 1)
                   .arg(ControlOperand(Calc)));
    const int op = Calc.Operator;
    const double v = c.Value;
    // The stack is popped here, before the GUI call, so the lambda never touches the stack.
    const double popped = op == poPop ? PopChecked(c) : 0.0;
    double a = 0.0;
    double r = 0.0;
    bool set = false;
    // Read, reckon and set in one go on the GUI thread: nothing changes the control between.
    const auto work = [&] {
        a = control ? control->GetValue() : 0.0;
        switch (op) {
        case poAdd: r = a + v; break;
        case poSub: r = a - v; break;
        case poMul: r = a * v; break;
        case poDiv: r = v == 0 ? 0.0 : a / v; break;
        case poSet: r = v; break;
        case poPop: r = popped; break;
        default: break;
        }
        // The control is set only when the value would change. Setting an equal value does not
        // mark the list changed.
        if (op != poPush && control && r != a) {
            control->SetValue(r);
            set = true;
        }
    };
    // Without a control there is nothing on the GUI side, so the work runs right here.
    if (control) {
        const std::atomic_bool *cancel = c.Program ? c.Program->CancelFlag() : nullptr;
        RunOnGuiThread(work, cancel, cancel ? -1 : kFindTimeoutMs);
    } else {
        work();
    }
    // The read value a is pushed after the GUI work.
    if (op == poPush && c.Program)
        c.Program->PushNumber(a);
    if (set && Steps)
        Steps->SetParamsChanged();
    c.Cond = r != 0;
    return NextLine();
}

// --- "QParamCond"

std::unique_ptr<TStepBasic> TStepParamQCondition::Create() const { return std::make_unique<TStepParamQCondition>(); }

QString TStepParamQCondition::GetParamText() const
{
    return PText(ControlOperand(Calc), Calc.OperatorText, true, ValueText());
}

void TStepParamQCondition::SetParamText(const QString &text)
{
    BeginRead();
    QStringList problems;
    Calc.Operator = 0;
    Calc.FormName.clear();
    Calc.ControlPath.clear();
    Pop = false;
    Value.store(0.0);
    if (!text.trimmed().isEmpty()) {
        const TPForm p = ReadPForm(text, &problems);
        SplitOperand(p.operand, Calc, &problems);
        Calc.Operator = LookUp(ParamConditions(), p.op, &problems);
        ReadValue(p.value, p.hasValue, &problems);
    }
    Calc.OperatorText = ParamConditions().at(Calc.Operator);
    EndRead(text, problems);
}

void TStepParamQCondition::Enter(TStepContext &c)
{
    EnterValue(c, true);
    Calc.SetAdapter(FindAdapter(Calc, c));
    c.WorkRef = nullptr;
}

bool TStepParamQCondition::Test(TStepContext &c)
{
    const std::shared_ptr<TCounterLike> control = Calc.Adapter();
    if (!control) {
        ReportRun(QStringLiteral("QParamCond (line %1): no counter, check box or speed button \"%2\": condition false")
                   .arg(Line + 1)
                   .arg(ControlOperand(Calc)));
        return false;
    }
    // A control value of 2 with "< 3" gives -1, so true.
    return CompareWithZero(Calc.Operator, control->GetValue() - c.Value);
}

// --- Edit dialogs

bool TStepCalc::Ask()
{
    // The dialog starts from the current step.
    TFormulaAnswer a{Calc.ParamId, {}, {}, Calc.Operator, GetValue(), Pop};
    // On cancel it returns false and the step stays as it was.
    if (!AskParamFormula(QStringLiteral("Give formula"), ParamIds(Steps), ParamOperators(), ParamUses(), a))
        return false;
    SetParamText(QString()); // fresh: nothing left of a text that could not be read
    Calc.ParamId = a.operand;
    Calc.Operator = a.op;
    // The operator text comes from the table at the chosen number, so it matches the number.
    Calc.OperatorText = ParamOperators().at(a.op);
    ApplyValue(*this, a, ParamOperatorUsesValue(a.op));
    return true;
}

bool TStepParamCondition::Ask()
{
    TFormulaAnswer a{Calc.ParamId, {}, {}, Calc.Operator, GetValue(), Pop};
    if (!AskParamFormula(QStringLiteral("Give condition for parameter"), ParamIds(Steps), ParamConditions(),
                         AllUse(int(ParamConditions().size())), a))
        return false;
    SetParamText(QString());
    Calc.ParamId = a.operand;
    Calc.Operator = a.op;
    Calc.OperatorText = ParamConditions().at(a.op);
    ApplyValue(*this, a, true);
    return true;
}

bool TStepCalcStack::Ask()
{
    QList<int> pops;
    QList<bool> uses;
    for (int i = 0; i < StackOperators().size(); ++i) {
        // The dialog gets each operator's pop count and whether it uses a value.
        pops << StackOperatorInfo(i).Pops;
        uses << bool(StackOperatorInfo(i).UsesValue);
    }
    TFormulaAnswer a{{}, {}, {}, Calc.Operator, GetValue(), Pop};
    if (!AskStackFormula(QStringLiteral("Give formula"), StackOperators(), pops, uses, a))
        return false;
    SetParamText(QString());
    Calc.Operator = a.op;
    Calc.OperatorText = StackOperators().at(a.op);
    ApplyValue(*this, a, uses.at(a.op));
    return true;
}

bool TStepStackCondition::Ask()
{
    const int n = int(StackConditions().size());
    TFormulaAnswer a{{}, {}, {}, Calc.Operator, GetValue(), Pop};
    // Every stack condition pops exactly one number, so every count is 1.
    if (!AskStackFormula(QStringLiteral("Give condition for parameter"), StackConditions(), QList<int>(n, 1), AllUse(n), a))
        return false;
    SetParamText(QString());
    Calc.Operator = a.op;
    Calc.OperatorText = StackConditions().at(a.op);
    ApplyValue(*this, a, true);
    return true;
}

bool TStepCalcParam::Ask()
{
    TFormulaAnswer a{{}, Calc.FormName, Calc.ControlPath, Calc.Operator, GetValue(), Pop};
    if (!AskControlFormula(QStringLiteral("Give formula for QParam"), ParamOperators(), ParamUses(), a))
        return false;
    SetParamText(QString());
    Calc.FormName = a.form;
    // The path is cut to kMaxControlPath here without a report, unlike SplitOperand.
    Calc.ControlPath = a.control.left(kMaxControlPath);
    Calc.Operator = a.op;
    Calc.OperatorText = ParamOperators().at(a.op);
    ApplyValue(*this, a, ParamOperatorUsesValue(a.op));
    return true;
}

bool TStepParamQCondition::Ask()
{
    TFormulaAnswer a{{}, Calc.FormName, Calc.ControlPath, Calc.Operator, GetValue(), Pop};
    if (!AskControlFormula(QStringLiteral("Give condition for parameter"), ParamConditions(),
                           AllUse(int(ParamConditions().size())), a))
        return false;
    SetParamText(QString());
    Calc.FormName = a.form;
    // The same cut applies to condition paths.
    Calc.ControlPath = a.control.left(kMaxControlPath);
    Calc.Operator = a.op;
    Calc.OperatorText = ParamConditions().at(a.op);
    ApplyValue(*this, a, true);
    return true;
}
