// The calculation steps of the logic programs:
// - "Calc" / "ParamCond": arithmetic on and tests of a program parameter (a step whose id holds
//   "?"), "p Count? + 1.0000", "p Count? Push", "p Count? >= 6.0000";
// - "CalcStack" / "StackCond": the program's number stack in reverse Polish style,
//   "s Push 5.0000", "s +", "s == 3.0000";
// - "CalcQParam" / "QParamCond": arithmetic on and tests of a window control (counter, ini
//   check box, speed button; counterlike.h), "p FormQ7100.Frame1.Counter1 * 2.0000".
//
// The value text is "Pop" (taken from the number stack when the line is entered) or the number
// with 4 decimals. Texts are cut at single blanks (two blanks make an empty field); the first
// field is the form's letter. An unknown operator becomes the table's first (number 0), an
// unreadable or missing value 0; either is said once in one line, and the text is written back
// as read. Comparisons are exact. Rounding to a whole number halves to even.
//
// An operator that pops an empty stack takes 0, and the step says so once per start of its
// program. "StackCond" pops once per evaluation, also on every poll while it waits.
//
// Threads: Enter, Execute and Test run on the program's thread. The control steps find and
// set their control on the GUI thread through RunOnGuiThread with the program's cancel flag.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

#include "logic/stepbasic.h"

class TCounterLike;
class TOneProgStep;

// The operator tables, in their fixed order: the position is the number a step keeps.
// "+", "-", "*", "/", "=", "Push", "Pop"
const QStringList &ParamOperators();
// "<", "<=", "=", "!=", ">=", ">"
const QStringList &ParamConditions();
// "<", "<=", "==", "!=", ">=", ">"
const QStringList &StackConditions();
// "+", "-", "*", "/", "+/-", "Swap", "Dup", "Push", "PopNext", "Abs", "Rotate", "Pop", "Time",
// "And", "Or", "Xor", "Not", "+=", "*="
const QStringList &StackOperators();

enum TParamOperator { poAdd, poSub, poMul, poDiv, poSet, poPush, poPop };
enum TCondOperator { coLess, coLessEqual, coEqual, coNotEqual, coGreaterEqual, coGreater };
enum TStackOperator { soAdd, soSub, soMul, soDiv, soNeg, soSwap, soDup, soPush, soPopNext, soAbs, soRotate,
                      soPop, soTime, soAnd, soOr, soXor, soNot, soAddValue, soMulValue };

// What a stack operator takes: values popped before it works, and whether the step's own
// value takes part (and is written in the file).
struct TCI
{
    qint32 Pops = 0;
    quint8 UsesValue = 0;
};
// The descriptor of a stack operator; {0, 0} outside the table.
TCI StackOperatorInfo(int op);

// The local date and time as days since 30 December 1899, the time of day as the fraction.
double DayCountNow();
// A number as a 64-bit whole number: halves to even, NaN 0, beyond the range the nearest end.
qint64 SaturatedInt64(double value);
// x compared with 0 by a condition operator (exactly).
bool CompareWithZero(int op, double x);

// The operand of "Calc" and "ParamCond".
struct TCalcValue
{
    QString ParamId;
    QString OperatorText;
    qint32 Operator = 0;

    // The parameter's line (the first parameter step of that id); nullptr when none.
    TOneProgStep *FindParam(const class TAllSteps *steps) const;

private:
    mutable std::atomic<TOneProgStep *> cached_{nullptr};
    mutable std::atomic<int> cachedIndex_{-1};
};

struct TCalcSValue
{
    QString OperatorText;
    qint32 Operator = 0;
};

// The operand of "CalcQParam" and "QParamCond": the window and the control's dotted path, and
// the adapter found on the line's last entry.
struct TCalcPValue
{
    QString ControlPath;
    QString FormName;
    QString OperatorText;
    qint32 Operator = 0;

    std::shared_ptr<TCounterLike> Adapter() const;
    void SetAdapter(std::shared_ptr<TCounterLike> adapter);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<TCounterLike> adapter_;
};

// What the calculation steps share, on either base (TStepDouble or TStepCond).
template <class Base>
class TCalcStep : public Base
{
public:
    int Decimals() const override { return 4; }
    // The text as read could not be taken whole (said once).
    bool Readable() const { return readable_; }

protected:
    // "Pop" or the number with 4 decimals.
    QString ValueText() const;
    // Reads the value field into Value and Pop; a problem is added to `problems`.
    void ReadValue(const QString &field, bool present, QStringList *problems);
    // Starts reading a text: the report may be said again.
    void BeginRead();
    // Says the problems of a text read from a file (once).
    void EndRead(const QString &text, const QStringList &problems);
    // One line for the operator about the text, once until the text changes.
    void Report(const QString &text);
    // One line about running the step (a missing parameter or control), once until the text
    // changes.
    void ReportRun(const QString &text);
    // The top of the number stack; 0 from an empty stack, said once per start of the program.
    double PopChecked(TStepContext &context);
    // The value as TStepDouble takes it (checked pop) when `usesValue`, else only the reset.
    void EnterValue(TStepContext &context, bool usesValue);

private:
    bool readable_ = true;
    TSayOnce reported_;
    TSayOnce runReported_;
    std::atomic<quint64> emptySaid_{0}; // start number + 1 of the last empty-stack line, per program
    std::atomic<const void *> emptyProgram_{nullptr};
};

extern template class TCalcStep<TStepDouble>;
extern template class TCalcStep<TStepCond>;

class TStepCalc : public TCalcStep<TStepDouble>
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    TCalcValue Calc;

    QString CommandName() const override { return QStringLiteral("Calc"); }
    QString Explanation() const override { return QStringLiteral("Operates to the parameter"); }
    QString GetParamText() const override;
    void SetParamText(const QString &text) override;
    bool Ask() override;
    void Enter(TStepContext &context) override;
    int Execute(TStepContext &context) override;
};

class TStepParamCondition : public TCalcStep<TStepCond>
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    TCalcValue Calc;

    QString CommandName() const override { return QStringLiteral("ParamCond"); }
    QString Explanation() const override { return QStringLiteral("Condition for parameter"); }
    QString GetParamText() const override;
    void SetParamText(const QString &text) override;
    bool Ask() override;
    void Enter(TStepContext &context) override;
    bool Test(TStepContext &context) override;
};

class TStepCalcStack : public TCalcStep<TStepDouble>
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    TCalcSValue Calc;

    QString CommandName() const override { return QStringLiteral("CalcStack"); }
    QString Explanation() const override { return QStringLiteral("Operates to the stack"); }
    QString GetParamText() const override;
    void SetParamText(const QString &text) override;
    bool Ask() override;
    void Enter(TStepContext &context) override;
    int Execute(TStepContext &context) override;
};

class TStepStackCondition : public TCalcStep<TStepCond>
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    TCalcSValue Calc;

    QString CommandName() const override { return QStringLiteral("StackCond"); }
    QString Explanation() const override { return QStringLiteral("Condition for stack"); }
    QString GetParamText() const override;
    void SetParamText(const QString &text) override;
    bool Ask() override;
    void Enter(TStepContext &context) override;
    bool Test(TStepContext &context) override;
};

class TStepCalcParam : public TCalcStep<TStepDouble>
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    TCalcPValue Calc;

    QString CommandName() const override { return QStringLiteral("CalcQParam"); }
    QString Explanation() const override { return QStringLiteral("Operates to the QParam"); }
    QString GetParamText() const override;
    void SetParamText(const QString &text) override;
    bool Ask() override;
    void Enter(TStepContext &context) override;
    int Execute(TStepContext &context) override;
};

class TStepParamQCondition : public TCalcStep<TStepCond>
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    TCalcPValue Calc;

    QString CommandName() const override { return QStringLiteral("QParamCond"); }
    QString Explanation() const override { return QStringLiteral("Condition for QParam"); }
    QString GetParamText() const override;
    void SetParamText(const QString &text) override;
    bool Ask() override;
    void Enter(TStepContext &context) override;
    bool Test(TStepContext &context) override;
};
